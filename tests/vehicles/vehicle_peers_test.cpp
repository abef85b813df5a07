// Vehicles across peers: a room server and worlds in one process on the simulated clock. Ann
// created the room and is the master client; the cars are room objects she created; Bob and
// Carl own a hero each.
#include <functional>

#include "platform/engine/scene_manager.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"
#include "support/captured_log.h"
#include "support/net_harness.h"
#include "vehicles/vehicle_fixture.h"

namespace kelto::testing {
namespace {

constexpr int kAnn = 0, kBob = 1, kCarl = 2;
constexpr const char* kNames[] = {"Ann", "Bob", "Carl"};

class VehiclePeers : public ::testing::Test {
 protected:
  explicit VehiclePeers(int peers = 3) : net(Library()) {
    for (int i = 0; i < peers; ++i) AddPeer(kNames[i]);
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("road"));
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddVehicleContent(*library);
    return library;
  }
  void AddPeer(const char* name) { net.AddPeerInScene(name, "level"); }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  template <class T>
  T* Find(int peer, int viewId) {
    return net.FindByView<T>(peer, viewId);
  }
  // An object of `creator` on every peer, after its start everywhere.
  int Spawn(int creator, const char* name, Vec3 at) {
    int id = net.SpawnEverywhere(creator, name, at);
    EXPECT_NE(id, 0) << name;
    net.Step(3);
    return id;
  }
  CharacterSystem* Hero(int peer, int id) { return Find<CharacterSystem>(peer, id); }
  CharacterDriver* Driver(int peer, int id) { return Find<CharacterDriver>(peer, id); }
  Vehicle* Ride(int peer, int id) { return Find<Vehicle>(peer, id); }
  // The hero sits on `seat` of the vehicle on this peer: seat taken, child of the seat, capsule
  // off, seat remembered.
  bool Seated(int peer, int vehicle, int seat, int hero) {
    Vehicle* v = Ride(peer, vehicle);
    CharacterDriver* d = Driver(peer, hero);
    if (!v || !d) return false;
    Seat* s = v->Seats.at(seat).Get();
    return s->PassengerID == hero && d->gameObject().Parent() == &s->gameObject() &&
           !Hero(peer, hero)->controller->Enabled() && d->DrivingSeat.Get() == s;
  }
  bool Outside(int peer, int hero) {
    CharacterDriver* d = Driver(peer, hero);
    return d && !d->gameObject().Parent() && Hero(peer, hero)->controller->Enabled() &&
           !d->DrivingSeat;
  }
  bool Everywhere(const std::function<bool(int)>& condition) {
    for (int p = 0; p < net.PeerCount(); ++p)
      if (!On(p, [&] { return condition(p); })) return false;
    return true;
  }
  // The owner's interaction from the hero's head along `direction` (the F key).
  void Interact(int owner, int hero, Vec3 direction) {
    On(owner, [&] {
      CharacterSystem* h = Hero(owner, hero);
      h->Interactive(h->gameObject().Position() + Vec3(0, 1.6f, 0), direction);
    });
  }
  void Leave(int owner, int hero) {
    On(owner, [&] { Driver(owner, hero)->OutVehicle(); });
  }

  CapturedLog log;
  NetHarness net;
};

TEST_F(VehiclePeers, TwoRequestsForTheLastSeatWithinReachSeatOnlyTheFirst) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  int bob = Spawn(kBob, "Hero", {-3, 0, 0});
  int carl = Spawn(kCarl, "Hero", {3, 0, 0});
  int ann = Spawn(kAnn, "Hero", {0, 0, 4});

  // Bob looks at the car from beside it and gets in: the first free seat, the driver's.
  Interact(kBob, bob, {1, -0.3f, 0});
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, car, 0, bob); }); }));

  // Carl asks for a seat for Bob's hero: only a character's owner may.
  log.Clear();
  On(kCarl, [&] {
    net.Client(kCarl).Rpc(*LiveView(*Driver(kCarl, bob)), "CmdRequstToGetCar",
                          RpcTarget::MasterClient, int32_t(car));
  });
  net.Step(6);
  EXPECT_TRUE(log.Contains("only the owner"));

  // Far from the car (as the master knows it, from the transforms Carl sends once every two
  // seconds alone), the owner's own request gives no seat.
  On(kCarl, [&] { Hero(kCarl, carl)->gameObject().SetPosition({30, 0, 0}); });
  net.Step(180);
  On(kCarl, [&] { Driver(kCarl, carl)->PickupCarCallback(Ride(kCarl, car)); });
  net.Step(10);
  EXPECT_TRUE(Everywhere([&](int p) { return Outside(p, carl); }));
  EXPECT_EQ(Ride(kAnn, car)->FindOpenSeatID(), 1);
  On(kCarl, [&] { Hero(kCarl, carl)->gameObject().SetPosition({3, 0, 0}); });
  net.Step(180);

  // Carl's and Ann's heroes both want the last seat in the same master frame: the first
  // request wins, the second finds no seat.
  On(kAnn, [&] {
    Driver(kAnn, carl)->PickupCarCallback(Ride(kAnn, car));
    Driver(kAnn, ann)->PickupCarCallback(Ride(kAnn, car));
  });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, car, 1, carl); }); }));
  net.Step(10);
  EXPECT_TRUE(Everywhere([&](int p) { return Seated(p, car, 1, carl) && Outside(p, ann); }));
  EXPECT_TRUE(Everywhere([&](int p) { return Seated(p, car, 0, bob); }));
  EXPECT_EQ(On(kAnn, [&] { return Ride(kAnn, car)->SeatsData(); }), Cat(bob, ",", carl, ","));
}

TEST_F(VehiclePeers, OneSeatTextBeforeAndAfterAndLeavingFreesTheSeat) {
  int kart = Spawn(kAnn, "Kart", {10, 0, 0});
  int bob = Spawn(kBob, "Hero", {8, 0, 0});
  EXPECT_EQ(Ride(kAnn, kart)->SeatsData(), "-1,");
  EXPECT_TRUE(Everywhere([&](int p) { return Ride(p, kart)->SeatsData() == "-1,"; }));

  On(kBob, [&] { Driver(kBob, bob)->PickupCarCallback(Ride(kBob, kart)); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, kart, 0, bob); }); }));
  net.Step(3);
  EXPECT_TRUE(Everywhere([&](int p) { return Ride(p, kart)->SeatsData() == Cat(bob, ","); }));

  Leave(kBob, bob);
  ASSERT_TRUE(net.StepUntil([&] { return Everywhere([&](int p) { return Outside(p, bob); }); }));
  net.Step(3);
  EXPECT_TRUE(Everywhere([&](int p) {
    return Ride(p, kart)->SeatsData() == "-1," && Ride(p, kart)->Seats[0]->PassengerID == -1;
  }));
  // Out beside the seat, not inside the vehicle.
  EXPECT_NEAR(On(kBob, [&] { return Hero(kBob, bob)->gameObject().Position().x; }), 10 - 1.6f,
              1e-3f);

  // Back in; Carl cannot put Bob out, the master can (ejecting everyone).
  On(kBob, [&] { Driver(kBob, bob)->PickupCarCallback(Ride(kBob, kart)); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, kart, 0, bob); }); }));
  log.Clear();
  On(kCarl, [&] { Driver(kCarl, bob)->OutVehicle(); });
  net.Step(10);
  EXPECT_TRUE(log.Contains("only the character's owner or the master may send it"));
  EXPECT_TRUE(Everywhere([&](int p) { return Seated(p, kart, 0, bob); }));
  On(kAnn, [&] { Ride(kAnn, kart)->EjectAllSeat(); });
  EXPECT_TRUE(net.StepUntil([&] { return Everywhere([&](int p) { return Outside(p, bob); }); }));
}

TEST_F(VehiclePeers, ADeadPassengerIsReleasedOnEveryPeerTheNextFrame) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  int bob = Spawn(kBob, "Hero", {-3, 0, 0});
  On(kAnn, [&] { Driver(kAnn, bob)->PickupCarCallback(Ride(kAnn, car)); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, car, 0, bob); }); }));

  On(kAnn, [&] { Hero(kAnn, bob)->SetHP(0); });
  // Each peer sees the death in some frame; by the end of the next one the seat is free and
  // the body is out, its capsule on.
  std::vector<int> diedAt(3, -1), releasedAt(3, -1);
  for (int frame = 0; frame < 60; ++frame) {
    net.Step();
    for (int p = 0; p < 3; ++p) {
      if (diedAt[p] < 0 && !Hero(p, bob)->IsAlive) diedAt[p] = frame;
      if (releasedAt[p] < 0 && On(p, [&] { return Outside(p, bob); }) &&
          Ride(p, car)->Seats[0]->PassengerID == -1)
        releasedAt[p] = frame;
    }
  }
  for (int p = 0; p < 3; ++p) {
    ASSERT_GE(diedAt[p], 0) << p;
    EXPECT_GE(releasedAt[p], diedAt[p]) << p;
    EXPECT_LE(releasedAt[p], diedAt[p] + 1) << p;
  }
}

TEST_F(VehiclePeers, ADeadVehicleLetsEveryPassengerOutAndSeatsNobody) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  int bob = Spawn(kBob, "Hero", {-3, 0, 0});
  On(kAnn, [&] { Driver(kAnn, bob)->PickupCarCallback(Ride(kAnn, car)); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, car, 0, bob); }); }));

  On(kAnn, [&] { Ride(kAnn, car)->SetHP(0); });
  net.Step(30);
  EXPECT_TRUE(Everywhere([&](int p) {
    return Outside(p, bob) && Driver(p, bob)->gameObject().ActiveInHierarchy() &&
           Ride(p, car)->SeatsData() == "-1,-1,";
  }));
  On(kAnn, [&] { Driver(kAnn, bob)->PickupCarCallback(Ride(kAnn, car)); });
  net.Step(10);
  EXPECT_TRUE(Everywhere([&](int p) { return Outside(p, bob); }));
}

TEST_F(VehiclePeers, ThePassengerOfAPlayerWhoLeftFreesItsSeat) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  int carl = Spawn(kCarl, "Hero", {3, 0, 0});
  On(kAnn, [&] { Driver(kAnn, carl)->PickupCarCallback(Ride(kAnn, car)); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, car, 0, carl); }); }));
  net.RemovePeer(kCarl);
  EXPECT_TRUE(net.StepUntil(
      [&] { return Everywhere([&](int p) { return Ride(p, car)->SeatsData() == "-1,-1,"; }); }));
  EXPECT_EQ(Ride(kBob, car)->FindOpenSeatID(), 0);
}

TEST_F(VehiclePeers, OnlyTheDriversOwnBoundedInputDrivesAndSteeringReachesOthers) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  int bob = Spawn(kBob, "Hero", {-3, 0, 0});
  int carl = Spawn(kCarl, "Hero", {3, 0, 0});
  On(kAnn, [&] {
    Driver(kAnn, bob)->PickupCarCallback(Ride(kAnn, car));
    Driver(kAnn, carl)->PickupCarCallback(Ride(kAnn, car));
  });
  ASSERT_TRUE(net.StepUntil([&] {
    return Everywhere([&](int p) { return Seated(p, car, 0, bob) && Seated(p, car, 1, carl); });
  }));
  auto* master = static_cast<Car*>(Ride(kAnn, car));
  CarControl& control = *master->car.Get();
  auto rearTorque = [&] {
    return master->gameObject().Find("RL")->GetComponent<WheelCollider>()->MotorTorque;
  };
  auto drive = [&](int peer, int hero, Vec2 input, bool brake, int frames = 6) {
    for (int i = 0; i < frames; ++i) {
      On(peer, [&] { Driver(peer, hero)->Drive(input, brake); });
      net.Step();
    }
  };

  // Full throttle and lock from the driver: torque on the rear wheels; a throttle beyond full
  // counts as full.
  drive(kBob, bob, {1, 5}, false);
  EXPECT_TRUE(master->incontrol);
  EXPECT_EQ(master->inputTemp, Vec2(1, 1));
  EXPECT_GT(rearTorque(), 0);
  net.Step(6);
  // The others see the steering and the engine's pitch, and leave the motion to the master.
  for (int p : {kBob, kCarl}) {
    auto* seen = static_cast<Car*>(Ride(p, car));
    CarControl& c = *seen->car.Get();
    EXPECT_EQ(c.SteerAngleTemp(), 10) << p;
    EXPECT_EQ(seen->gameObject().Find("FL")->GetComponent<WheelCollider>()->SteerAngle, 10) << p;
    EXPECT_GT(c.Audiopitch(), 1) << p;  // the engine runs faster than idle
    EXPECT_NEAR(c.Audiopitch(), control.Audiopitch(), 0.01f) << p;
    EXPECT_TRUE(seen->gameObject().GetComponent<RigidBody>()->IsKinematic) << p;
  }
  EXPECT_FALSE(master->gameObject().GetComponent<RigidBody>()->IsKinematic);

  // Letting go of every control: the input stops counting and the torque goes.
  drive(kBob, bob, {0, 0}, false);
  EXPECT_FALSE(master->incontrol);
  EXPECT_EQ(rearTorque(), 0);

  // The back seat cannot drive, nor can anyone else for the driver.
  drive(kCarl, carl, {0, 1}, false);
  EXPECT_FALSE(master->incontrol);
  log.Clear();
  On(kCarl, [&] {
    net.Client(kCarl).Rpc(*LiveView(*Driver(kCarl, bob)), "CmdDrive", RpcTarget::MasterClient,
                          Vec3(0, 1, 0), false);
  });
  net.Step(6);
  EXPECT_FALSE(master->incontrol);
  EXPECT_TRUE(log.Contains("only the owner"));

  // A driver who got out drives no more: the master drops its input.
  drive(kBob, bob, {0, 1}, false);
  ASSERT_TRUE(master->incontrol);
  Leave(kBob, bob);
  ASSERT_TRUE(net.StepUntil([&] { return Everywhere([&](int p) { return Outside(p, bob); }); }));
  EXPECT_FALSE(master->incontrol);
  On(kBob, [&] {
    net.Client(kBob).Rpc(*LiveView(*Driver(kBob, bob)), "CmdDrive", RpcTarget::MasterClient,
                         Vec3(0, 1, 0), false);
  });
  net.Step(6);
  EXPECT_FALSE(master->incontrol);
  EXPECT_EQ(rearTorque(), 0);
}

TEST_F(VehiclePeers, ARestingVehicleSendsNoPoseAndAMovedOneReachesTheOthers) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  net.Step(120);  // settles on its wheels
  auto poses = [&] {
    uint64_t n = 0;
    for (const char* call : {"RpcSetPositionSync", "RpcSetRotationSync"})
      if (auto it = net.Client(kBob).Stats().receivedByKind.find(call);
          it != net.Client(kBob).Stats().receivedByKind.end())
        n += it->second.messages;
    return n;
  };
  uint64_t before = poses();
  net.Step(120);
  EXPECT_EQ(poses(), before);

  On(kAnn, [&] {
    Ride(kAnn, car)->gameObject().GetComponent<RigidBody>()->SetPose({20, 0.2f, 5},
                                                                     Euler(0, 90, 0));
  });
  net.Step(90);
  EXPECT_GT(poses(), before);
  GameObject& master = Ride(kAnn, car)->gameObject();
  GameObject& seen = Ride(kBob, car)->gameObject();
  EXPECT_LT(Distance(seen.Position(), master.Position()), 0.02f);
  EXPECT_LT(Angle(seen.Rotation(), master.Rotation()), 0.5f);
}

class LateJoiner : public VehiclePeers {
 protected:
  LateJoiner() : VehiclePeers(2) {}
};

TEST_F(LateJoiner, SeesEveryOccupiedSeatAndTheVehicleAtItsSynchronisedPlace) {
  int car = Spawn(kAnn, "Jeep", {0, 0.2f, 0});
  int bob = Spawn(kBob, "Hero", {-3, 0, 0});
  On(kAnn, [&] { Driver(kAnn, bob)->PickupCarCallback(Ride(kAnn, car)); });
  ASSERT_TRUE(
      net.StepUntil([&] { return Everywhere([&](int p) { return Seated(p, car, 0, bob); }); }));
  // The master moves the car somewhere else and lets it settle there.
  On(kAnn, [&] {
    Ride(kAnn, car)->gameObject().GetComponent<RigidBody>()->SetPose({20, 0.2f, 5},
                                                                     Euler(0, 90, 0));
  });
  net.Step(90);
  Vec3 there = Ride(kAnn, car)->gameObject().Position();
  Quat turned = Ride(kAnn, car)->gameObject().Rotation();

  AddPeer("Carl");
  ASSERT_TRUE(net.Connect(kCarl));
  On(kCarl, [&] { net.Client(kCarl).JoinRoom("road"); });
  ASSERT_TRUE(net.StepUntil([&] { return Ride(kCarl, car) && Hero(kCarl, bob); }));
  ASSERT_TRUE(net.StepUntil([&] { return On(kCarl, [&] { return Seated(kCarl, car, 0, bob); }); }));
  net.Step(20);
  EXPECT_EQ(Ride(kCarl, car)->SeatsData(), Cat(bob, ",-1,"));
  EXPECT_LT(Distance(Ride(kCarl, car)->gameObject().Position(), there), 0.01f);
  EXPECT_GT(std::abs(glm::dot(Ride(kCarl, car)->gameObject().Rotation(), turned)), 0.9999f);
}

}  // namespace
}  // namespace kelto::testing
