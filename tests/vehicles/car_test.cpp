// The car on one offline peer (the local player is the master client): the controller's engine,
// torque and brakes, the clash damage and the fuel can.
#include "platform/engine/scene_manager.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"
#include "support/captured_log.h"
#include "vehicles/car_damage.h"
#include "vehicles/fuel_applying.h"
#include "vehicles/vehicle_fixture.h"

namespace kelto::testing {
namespace {

class CarTest : public ::testing::Test {
 protected:
  CarTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddVehicleContent(*library);
    EXPECT_TRUE(world.Scenes().LoadSceneNow("level"));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
    Step(2);
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  Car& SpawnCar(Vec3 at = {0, 0.2f, 0}) {
    GameObject* o = Net().InstantiateRoomObject("Jeep", at, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step(2);
    return *o->GetComponent<Car>();
  }
  CharacterSystem& SpawnHero(Vec3 at) {
    GameObject* o = Net().Instantiate("Hero", at, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step(2);
    return *o->GetComponent<CharacterSystem>();
  }
  // Seats the hero on seat `seat` of the vehicle, as the master's assignment does.
  void Seat(Vehicle& vehicle, CharacterSystem& hero, int seat) {
    vehicle.RpcGetInVehicle(hero.NetID(), seat);
    Step(1);
  }
  CarControl& Control(Car& car) { return *car.car.Get(); }
  std::vector<float> Torques(Car& car) {
    std::vector<float> out;
    for (const char* name : {"FL", "FR", "RL", "RR"}) out.push_back(WheelOf(car, name).MotorTorque);
    return out;
  }
  std::vector<float> Brakes(Car& car) {
    std::vector<float> out;
    for (const char* name : {"FL", "FR", "RL", "RR"}) out.push_back(WheelOf(car, name).BrakeTorque);
    return out;
  }

  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

using ::testing::ElementsAre;

TEST_F(CarTest, WithoutAnyoneAboardTheEngineIsOffAndTheRearWheelsHoldTheCar) {
  Car& car = SpawnCar();
  Control(car).Controller({0, 1}, false);  // input without a driver is not an engine
  Step(3);
  EXPECT_FALSE(Control(car).IsEngineStarted);
  EXPECT_EQ(Control(car).EngineRPM, 0);
  EXPECT_THAT(Torques(car), ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(Brakes(car), ElementsAre(0, 0, 1000, 1000));

  // A passenger on the back seat starts the engine: the brakes let go.
  CharacterSystem& hero = SpawnHero({3, 0, 0});
  Seat(car, hero, 1);
  Step(2);
  EXPECT_TRUE(Control(car).IsEngineStarted);
  EXPECT_THAT(Brakes(car), ElementsAre(0, 0, 0, 0));
}

TEST_F(CarTest, DrivenWheelsGetEngineTorqueOverTheGearRatioTimesTheThrottle) {
  struct Case {
    MortorType type;
    float throttle;
    std::vector<float> torques;  // FL, FR, RL, RR
  };
  // At a standstill in first gear, ratio 4: 600 / 4 × throttle.
  for (const Case& c :
       {Case{MortorType::Front, 1, {150, 150, 0, 0}}, Case{MortorType::Rear, 1, {0, 0, 150, 150}},
        Case{MortorType::FourWheel, -0.5f, {-75, -75, -75, -75}}}) {
    float x = float(int(c.type)) * 10;
    Car& car = SpawnCar({x, 0.2f, 0});
    Seat(car, SpawnHero({x + 3, 0, 0}), 0);
    Control(car).MotorType = c.type;
    car.Drive({0, c.throttle}, false);
    Step(2);
    EXPECT_EQ(Control(car).CurrentGear, 0);
    EXPECT_EQ(Torques(car), c.torques) << int(c.type);
    EXPECT_EQ(Control(car).inputAxis, Vec2(0, 0)) << "the input lasts one master frame";
  }
}

TEST_F(CarTest, AboveMaxSpeedTheMotorGivesNoTorqueUntilTheCarSlowsDown) {
  Car& car = SpawnCar();
  CharacterSystem& hero = SpawnHero({3, 0, 0});
  Seat(car, hero, 0);
  RigidBody& body = *car.gameObject().GetComponent<RigidBody>();
  auto driveOneFrame = [&](Vec3 velocity) {
    body.SetVelocity(velocity);
    car.Drive({0, 1}, false);
    world.Frame(1.0f / 60);
  };
  driveOneFrame({0, 0, 45});  // 162 km/h
  EXPECT_GT(Control(car).Speed, 150);
  EXPECT_THAT(Torques(car), ElementsAre(0, 0, 0, 0));
  driveOneFrame({0, 0, 1});
  EXPECT_LT(Control(car).Speed, 150);
  EXPECT_GT(Torques(car)[2], 0);
  EXPECT_EQ(Torques(car)[2], Torques(car)[3]);
}

TEST_F(CarTest, AClashSendsSpeedTimesClashDamageCappedAtAByteFromTheFirstSeatsDriver) {
  Car& car = SpawnCar({0, 0.2f, -20});
  CharacterSystem& driver = SpawnHero({3, 0, -20});
  Seat(car, driver, 0);
  CharacterSystem& victim = SpawnHero({0, 0, 0});
  auto& clashes = world.Local<ClashLog>().packages;
  clashes.clear();

  // The car's own driver never counts as hit; a car at 10 m/s reaching the victim does.
  RigidBody& body = *car.gameObject().GetComponent<RigidBody>();
  Control(car).SetEnabled(false);  // no drag, no brakes
  body.UseGravity = false;
  body.Drag = 0;
  car.gameObject().SetPosition({0, 0.5f, -5});
  body.SetVelocity({0, 0, 10});
  for (int frame = 0; frame < 60 && clashes.empty(); ++frame) {
    body.SetVelocity({0, 0, 10});
    Step();
  }
  ASSERT_EQ(clashes.size(), 1u);
  EXPECT_EQ(clashes[0].Damage, 50);
  EXPECT_EQ(clashes[0].ID, driver.NetID());
  EXPECT_EQ(clashes[0].Team, 3);
  EXPECT_EQ(clashes[0].Direction, Vec3(0, 0, 20));
  EXPECT_EQ(clashes[0].Normal, Vec3(0, 0, 1));
  EXPECT_EQ(victim.HP(), 50);
  EXPECT_EQ(driver.HP(), 100);

  // 60 m/s × 5 = 300 is more than a byte holds: the blow is the heaviest one, 255.
  CarDamage& clash = *car.gameObject().Find("Clash")->GetComponent<CarDamage>();
  EXPECT_EQ(clash.Clash({0, 0, 60}).Damage, 255);
  // With the first seat empty, nobody is the attacker.
  car.Seats[0]->PassengerID = -1;
  EXPECT_EQ(clash.Clash({0, 0, 10}).ID, -1);
}

TEST_F(CarTest, FuelGoesToACarStrictlyWithinMinDistanceAndTheCanAlwaysRemovesItself) {
  SpawnCar({0, 0.2f, 0});
  auto& fuel = world.Local<FuelLog>().amounts;
  // The car settles on its wheels; distances are measured to its object.
  for (float x : {2.5f, 1.5f}) {
    GameObject* can = world.Instantiate("Can", {x, 0.2f, 0}, QuatIdentity);
    ASSERT_NE(can, nullptr);
    Handle<GameObject> handle = can;
    Step(2);
    EXPECT_FALSE(handle) << x;
  }
  EXPECT_THAT(fuel, ElementsAre(100));
}

}  // namespace
}  // namespace kelto::testing
