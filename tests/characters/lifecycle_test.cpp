// The player's lifecycle on one peer in offline mode (the local player is the master): the
// player manager's automatic respawn and lose page, spawn point choice and spawn areas, the
// spectator cameras, footsteps spaced by distance and dead bodies that settle.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "characters/character_foot_step.h"
#include "characters/character_system.h"
#include "characters/fps_fly_camera.h"
#include "characters/motor_fixture.h"
#include "characters/player_manager.h"
#include "characters/player_spawner.h"
#include "characters/ragdoll_replace.h"
#include "characters/register.h"
#include "characters/register_damage.h"
#include "characters/register_human.h"
#include "characters/onlooker_camera.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/register.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/register.h"
#include "platform/input/input.h"
#include "platform/input/input_config.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/register.h"
#include "support/captured_log.h"

namespace kelto::testing {
namespace {

// Stands in for the player save: the manager only asks whether one exists.
class SaveStandIn : public Component {
  KELTO_COMPONENT(SaveStandIn, Component)
 public:
  static void Describe(TypeBuilder<SaveStandIn>&) {}
};

// Adds a Person template and the managers to the walking course, then joins an offline room, so a
// test body starts with a running game. Character tests call Playing first; spawn point tests need
// only Spawner and the player manager.
class LifecycleTest : public MotorCourse {
 protected:
  LifecycleTest() {
    RegisterCoreTypes();
    RegisterDamageTypes();
    RegisterCharacterTypes();
    RegisterHumanTypes();
    RegisterAudioTypes();
    RegisterRenderTypes();
    (void)SaveStandIn::StaticType();
    (void)NetworkView::StaticType();
    auto clip = std::make_shared<AudioClip>();
    clip->name = "test-step";
    clip->samples.assign(2205, 0.1f);
    ClipLibrary::Global().Add("test-step", clip);
    // DestroyOnDead is false, so the reference a test holds to the character stays usable through
    // death and respawn. The footstep test depends on MoveSpeed 3 together with Delay 3.
    library->AddTemplate("Person", Json(R"({"name": "Person", "layer": 8, "components": [
        {"type": "NetworkView"},
        {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
        {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
          "Center": [0, 0.9, 0], "StepOffset": 0.3}},
        {"type": "CharacterMotor", "fields": {"maxForwardSpeed": 1, "maxSidewaysSpeed": 1,
                                               "maxBackwardsSpeed": 1}},
        {"type": "HumanCharacter", "fields": {"DestroyOnDead": false,
          "MovementPreset": [{"MoveSpeed": 3, "MoveSpeedMax": 3}]}},
        {"type": "CharacterFootStep", "fields": {"FoodSteps": ["test-step"], "Delay": 3}}],
      "children": [{"name": "Body", "position": [0, 1, 0]}]})"));
    GameObject* managers = world.CreateObject("Managers");
    settings = managers->AddComponent<GameManager>();
    settings->IsPlaying = true;
    players = managers->AddComponent<PlayerManager>();
    hud = managers->AddComponent<HudInterface>();
    // The base class has already entered the world's scope. The managers are published here,
    // before the room is joined and the first frame runs, so that both find them set.
    Kelto& kelto = Kelto::Current();
    kelto.gameManager.Set(settings);
    kelto.playerManager.Set(players);
    kelto.Hud.Set(hud);
    kelto.playerSave.Set(managers->AddComponent<SaveStandIn>());
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
    Step();
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }

  // The local player's character, once the manager has found it.
  CharacterSystem& Playing(Vec3 position) {
    // The given position holds only when the world has no spawners; otherwise the first spawn
    // moves the character to one of them. Five frames let the manager find it, and the check below
    // reports a manager that follows another character.
    GameObject* o = Net().Instantiate("Person", position, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step(5);
    EXPECT_EQ(players->PlayingCharacter.Get(), o->GetComponent<CharacterSystem>());
    return *o->GetComponent<CharacterSystem>();
  }
  // Spawners have to stand before Playing is called if they are to decide the first spawn. The
  // scale is the size of the area; the default of one unit keeps each point at the spawner's own x
  // and z.
  GameObject* Spawner(Vec3 position, int index, Vec3 scale = {1, 1, 1}) {
    GameObject* o = world.CreateObject(Cat("Spawner ", index));
    o->SetPosition(position);
    o->SetLocalScale(scale);
    o->AddComponent<PlayerSpawner>()->Index = index;
    return o;
  }
  double Now() const { return world.time.time; }

  CapturedLog log;
  GameManager* settings = nullptr;
  PlayerManager* players = nullptr;
  HudInterface* hud = nullptr;
};

TEST_F(LifecycleTest, AutoRespawnAfterExactlyTheDelayAsTheTimerRunsDown) {
  players->AutoRespawn = true;
  CharacterSystem& person = Playing({0, 0.1f, 0});
  person.SetHP(0);
  ASSERT_FALSE(person.IsAlive);
  // The manager saw it alive last in the frame before the death.
  const double lastAlive = players->timeAlivetmp;
  // The delay counts from the last frame in which the manager saw the character alive, not from
  // SetHP, so the expected moment is computed from that time.
  const double due = lastAlive + players->AutoRespawnDelay;
  float lastTimer = players->AutoRespawnDelay + 1;
  while (Now() <= due) {
    Step();
    // The step may carry the clock past the due moment, and in that frame the respawn is
    // requested. The checks therefore apply only while time is left.
    if (Now() <= due) {
      ASSERT_FALSE(person.IsAlive) << "at " << Now();
      EXPECT_NEAR(players->respawnTimer, due - Now(), 1e-4);
      EXPECT_LT(players->respawnTimer, lastTimer);
      lastTimer = players->respawnTimer;
    }
  }
  // The last reading was taken less than one frame before the due moment: at 50 frames a second at
  // most 0.02 s is left, which fits under 0.03.
  EXPECT_LT(lastTimer, 0.03f) << "the timer ran down to zero";
  EXPECT_TRUE(log.Contains("[PlayerManager] Chaacter respawned ("));
  Step(2);  // the request reaches the master (this peer) and comes back
  EXPECT_TRUE(person.IsAlive);
  EXPECT_EQ(person.HP(), person.HPmax);
}

struct LosePageCase {
  const char* name;
  bool showDeadUI;
  bool spectatorMode;
  const char* pageWhileDead;  // "" for none
};

class LosePageTest : public LifecycleTest, public ::testing::WithParamInterface<LosePageCase> {};

TEST_P(LosePageTest, DeathOpensTheAllowedPageLifeClosesLose) {
  const LosePageCase& c = GetParam();
  players->ShowDeadUI = c.showDeadUI;
  CharacterSystem& person = Playing({0, 0.1f, 0});
  // Spectator mode is entered while the character still lives, so the death itself has to choose
  // between the two pages. ShowDeadUI is true in that case, and still Spectre is expected rather
  // than Lose.
  if (c.spectatorMode) players->SpectreMode(true);
  person.SetHP(0);
  Step(3);
  EXPECT_EQ(hud->OpenPanel(), c.pageWhileDead);
  players->Respawn(-1);
  Step(3);
  ASSERT_TRUE(person.IsAlive);
  EXPECT_FALSE(hud->IsPanelOpened("Lose"));
}

INSTANTIATE_TEST_SUITE_P(Rules, LosePageTest,
                         ::testing::Values(LosePageCase{"Shown", true, false, "Lose"},
                                           LosePageCase{"Hidden", false, false, ""},
                                           LosePageCase{"Spectator", true, true, "Spectre"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpawnCase {
  const char* name;
  std::vector<int> indices;  // one spawner per index, at x = 10 × its place in the list
  int chosen;
  std::set<float> expectedX;  // the x positions the search may return (0: the origin)
};

class SpawnPointTest : public LifecycleTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnPointTest, NumberMatchesIndex) {
  const SpawnCase& c = GetParam();
  for (std::size_t i = 0; i < c.indices.size(); ++i)
    Spawner({10.0f * float(i + 1), 0, 5}, c.indices[i]);
  // Keyed by exact x: spawners of unit scale return their own whole-number position, so the draws
  // fall on 10, 20, 30 or, without a match, 0.
  std::map<float, int> seen;
  const int draws = 300;
  for (int draw = 0; draw < draws; ++draw) {
    Vec3 point = players->FindASpawnPoint(c.chosen);
    ++seen[point.x];
    // The origin is the answer when no spawner matches, and its z is 0, so only points of a real
    // spawner are checked for z 5.
    if (point.x != 0) {
      EXPECT_EQ(point.z, 5);
    }
  }
  std::set<float> xs;
  for (auto& [x, n] : seen) xs.insert(x);
  EXPECT_EQ(xs, c.expectedX);
  // A random choice among several spreads evenly (each about a third here).
  if (c.expectedX.size() > 1) {
    // With three candidates each expects 100 of the 300 draws; the bound of 300 / 3 / 2 = 50 is
    // loose enough for chance and still catches a lopsided choice.
    for (auto& [x, n] : seen) EXPECT_GT(n, draws / int(c.expectedX.size()) / 2) << x;
  }
}

// A choice of -1, or one at or past the count, means a random number below the count. With indices
// 5 and 6 that number is 0 or 1, matches neither, and the search falls back to the origin, as it
// does with no spawners.
INSTANTIATE_TEST_SUITE_P(Indices, SpawnPointTest,
                         ::testing::Values(SpawnCase{"AnyOf012", {0, 1, 2}, -1, {10, 20, 30}},
                                           SpawnCase{"PastCount", {0, 1, 2}, 3, {10, 20, 30}},
                                           SpawnCase{"Chosen1", {2, 1, 0}, 1, {20}},
                                           SpawnCase{"AnyOf56", {5, 6}, -1, {0}},
                                           SpawnCase{"None", {}, -1, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, ASpawnAreaOfThreeByFiveDropsWholeUnitOffsetsToTheGround) {
  // The scale is the area: offsets run from minus half the side, rounded down, up to but excluding
  // plus half. A side of 3 gives -1 and 0, a side of 5 gives -2 to 1.
  PlayerSpawner& area = *Spawner({10, 20, -10}, 0, {3, 1, 5})->GetComponent<PlayerSpawner>();
  Step();
  std::set<float> xs, zs;
  for (int i = 0; i < 400; ++i) {
    Vec3 point = area.SpawnPoint();
    // Taking off the centre leaves the offset. With 400 draws over eight cells, a missing value
    // points to the range and not to bad luck.
    xs.insert(point.x - 10);
    zs.insert(point.z + 10);
    EXPECT_NEAR(point.y, 1, 1e-3) << "the ground (y 0) plus the offset";
  }
  EXPECT_EQ(xs, (std::set<float>{-1, 0}));
  EXPECT_EQ(zs, (std::set<float>{-2, -1, 0, 1}));
}

TEST_F(LifecycleTest, TheFirstSpawnAndARespawnStandAtTheChosenSpawner) {
  Spawner({-30, 0.1f, 12}, 0);
  Spawner({30, 0.1f, -12}, 1);
  CharacterSystem& person = Playing({0, 0.1f, 0});
  EXPECT_EQ(std::abs(person.gameObject().Position().x), 30);
  person.SetHP(0);
  Step();
  person.ReSpawn(1);
  Step(3);
  ASSERT_TRUE(person.IsAlive);
  EXPECT_LT(Distance(person.gameObject().Position(), {30, 0.1f, -12}), 0.05f);
}

TEST_F(LifecycleTest, TheOnlookerCameraFilmsTheDeadAndFliesInSpectatorMode) {
  GameObject* cameraObject = world.CreateObject("Spectre");
  Camera* camera = cameraObject->AddComponent<Camera>();
  SpectreCamera* spectre = cameraObject->AddComponent<SpectreCamera>();
  FPSFlyCamera* fly = cameraObject->AddComponent<FPSFlyCamera>();
  fly->SetEnabled(false);
  CharacterSystem& person = Playing({4, 0.1f, 4});
  EXPECT_NEAR(person.gameObject().Position().x, 4, 1e-3f) << "no spawners: it stays put";
  EXPECT_EQ(players->Spectre.Get(), spectre) << "it registered on start";
  EXPECT_FALSE(camera->Enabled());
  EXPECT_EQ(spectre->LookAtPosition, person.gameObject().Position());

  // Without a dead-body template the character's own hidden object is its body.
  person.SetHP(0);
  StepSeconds(1);
  EXPECT_TRUE(camera->Enabled());
  GameObject& body = person.gameObject();
  EXPECT_EQ(spectre->LookAtObject.Get(), &body);
  EXPECT_EQ(cameraObject->Position(), body.Position() + spectre->PositionOffset);
  // Both vectors have length one, so 0.99 allows an angle of about 8 degrees between the view and
  // the body.
  EXPECT_GT(
      glm::dot(cameraObject->Forward(), Normalized(body.Position() - cameraObject->Position())),
      0.99f);

  players->SpectreMode(true);
  EXPECT_FALSE(spectre->Enabled());
  EXPECT_TRUE(fly->Enabled());
  // Flying forward for a second, then with left Shift held: twice as far.
  Input& input = world.Local<Input>();
  std::vector<std::string> errors;
  input.Configure(LoadInputConfig(ContentLibrary::DefaultDirectory(), errors));
  ASSERT_TRUE(errors.empty());
  input.SetVirtualAxis("Vertical", 1);
  Vec3 start = cameraObject->Position();
  StepSeconds(1);
  EXPECT_NEAR(Distance(cameraObject->Position(), start), fly->Speed, 0.5f);
  input.InjectKey(Key::LeftShift, true);
  // One frame passes before the start is taken, so the measured second is flown with Shift already
  // held.
  Step();
  start = cameraObject->Position();
  StepSeconds(1);
  EXPECT_NEAR(Distance(cameraObject->Position(), start), 2 * fly->Speed, 0.5f);

  players->Reset();
  EXPECT_TRUE(spectre->Enabled());
  EXPECT_FALSE(fly->Enabled());
  EXPECT_FALSE(players->spectreMode);
}

TEST_F(LifecycleTest, FootstepsAreSpacedByDistanceAndNeedGround) {
  CharacterSystem& person = Playing({0, 0.1f, 0});
  CharacterFootStep& steps = *person.gameObject().GetComponent<CharacterFootStep>();
  // Walking at 3 units a second with a step every 3 units: one a second.
  std::vector<double> times;
  // The test recognises a step by a drop in delay: the value climbs as ground is covered and falls
  // back when a step sounds.
  float before = steps.delay;
  for (int frame = 0; frame < 250; ++frame) {
    person.MoveTo(Vector3::Forward);
    Step();
    if (steps.delay < before) times.push_back(Now());
    before = steps.delay;
  }
  ASSERT_GE(times.size(), 3u);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_NEAR(times[i] - times[i - 1], 1.0, 0.05) << i;

  auto stepsDuring = [&](float seconds, Vec3 walk) {
    int count = 0;
    float last = steps.delay;
    for (int frame = 0; frame < int(seconds * 50); ++frame) {
      person.MoveTo(walk);
      Step();
      count += steps.delay < last;
      last = steps.delay;
    }
    return count;
  };
  EXPECT_EQ(stepsDuring(3, Vector3::Zero), 0) << "standing";
  person.gameObject().SetPosition({0, 60, 0});
  EXPECT_EQ(stepsDuring(2, Vector3::Forward), 0) << "falling fast through the air";
}

TEST_F(LifecycleTest, ADeadBodySettlesFrozenAndWithoutCollidersOnceAtRest) {
  GameObject* body = world.CreateObject("DeadBody");
  body->SetPosition({0, 2, 0});
  GameObject* limb = world.CreateObject("Limb", body);
  limb->AddComponent<BoxCollider>();
  RigidBody* rigid = limb->AddComponent<RigidBody>();
  RagdollReplace* settle = body->AddComponent<RagdollReplace>();
  settle->DisableDelay = 1;
  // The spectator camera frames a body that settles by its ragdoll's root.
  SpectreCamera* spectre = world.CreateObject("Spectre")->AddComponent<SpectreCamera>();
  spectre->LookingAtObject(body);
  Step();
  EXPECT_EQ(settle->RootRagdoll.Get(), limb);
  // At half a second the delay of 1 has not run out; after three more the body has had time to
  // land, come to rest and freeze.
  StepSeconds(0.5f);
  ASSERT_FALSE(rigid->IsKinematic) << "falling, and before the delay";
  EXPECT_TRUE(spectre->useragdoll);
  EXPECT_LT(limb->Position().y, 1.9f);
  EXPECT_LT(Distance(spectre->LookAtPosition, limb->Position()), 0.2f) << "within a frame's fall";
  StepSeconds(3);
  EXPECT_TRUE(rigid->IsKinematic);
  EXPECT_EQ(limb->GetComponent<BoxCollider>(), nullptr);
  // The component is gone once the body has settled, so settle must not be used from here on.
  EXPECT_EQ(body->GetComponent<RagdollReplace>(), nullptr);
  // A centre at 0.5 is what a box one unit high has when it lies flat on the ground at y 0.
  EXPECT_NEAR(limb->Position().y, 0.5f, 0.1f) << "it lay on the ground when it froze";
  // Once the body is gone the camera keeps the last place of the root.
  Vec3 last = limb->Position();
  // The limb is destroyed with its parent, so its position had to be copied first; afterwards the
  // camera has nothing left to read.
  world.Destroy(body);
  Step(2);
  EXPECT_EQ(spectre->LookAtPosition, last);
}

}  // namespace
}  // namespace kelto::testing
