// The player's lifecycle across peers (Ann the master, Bob the owner of the character under
// test, Carl a third peer): the first spawn and a respawn stand at the owner's chosen spawner
// on every peer, and the aiming pose reaches the other peers at the character's own rate.
#include "characters/character_animation.h"
#include "characters/character_fixture.h"
#include "characters/human_character.h"
#include "characters/player_manager.h"
#include "characters/player_spawner.h"
#include "characters/register_human.h"
#include "platform/animation/animator.h"
#include "platform/animation/register.h"

namespace kelto::testing {
namespace {

class LifecyclePeers : public CharacterPeers {
 protected:
  LifecyclePeers() {
    RegisterHumanTypes();
    RegisterAnimationTypes();
    net.Content()->AddTemplate("Aimer", Json(R"({"name": "Aimer", "tag": "Player", "layer": 8,
      "components": [
        {"type": "NetworkView"},
        {"type": "Animator"},
        {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
          "Center": [0, 0.9, 0], "StepOffset": 0.3}},
        {"type": "CharacterMotor"},
        {"type": "HumanCharacter", "fields": {"DestroyOnDead": false,
          "MovementPreset": [{"UpperChestOffset": 0}]}},
        {"type": "CharacterAnimation", "fields": {"Axis": "X", "Speed": 1,
                                                   "headCamera": "Head"}}],
      "children": [{"name": "Head", "position": [0, 1.7, 0]}]})"));
  }
  int SpawnAimer(int owner, Vec3 position) { return SpawnHero(owner, position, "Aimer"); }
  CharacterAnimation* Pose(int peer, int viewId) {
    CharacterSystem* c = Hero(peer, viewId);
    return c ? c->gameObject().GetComponent<CharacterAnimation>() : nullptr;
  }
  // Bob's player manager and two spawners in Bob's world only: the owner alone chooses.
  void GiveBobSpawners() {
    On(kBob, [&] {
      GameObject* managers = net.Peer(kBob).CreateObject("Players");
      Kelto::Current().playerManager.Set(managers->AddComponent<PlayerManager>());
      for (int index : {0, 1}) {
        GameObject* o = net.Peer(kBob).CreateObject("Spawner");
        o->SetPosition(kSpawners[index]);
        o->AddComponent<PlayerSpawner>()->Index = index;
      }
    });
  }
  static constexpr Vec3 kSpawners[] = {{-6, 0.1f, 3}, {6, 0.1f, -3}};
};

TEST_F(LifecyclePeers, FirstSpawnAndRespawnStandAtTheOwnersSpawnerOnEveryPeer) {
  GiveBobSpawners();
  int id = SpawnAimer(kBob, {0, 0.1f, 0});
  net.Step(10);
  Vec3 first = Hero(kBob, id)->gameObject().Position();
  EXPECT_TRUE(Distance(first, kSpawners[0]) < 0.05f || Distance(first, kSpawners[1]) < 0.05f)
      << first.x;
  for (int p : {kAnn, kCarl})
    EXPECT_LT(Distance(Hero(p, id)->gameObject().Position(), first), 0.05f) << p;

  On(kAnn, [&] { Hero(kAnn, id)->SetHP(0); });
  net.Step(5);
  ASSERT_FALSE(Hero(kBob, id)->IsAlive);
  On(kBob, [&] { Hero(kBob, id)->ReSpawn(1); });
  net.Step(10);
  for (int p : {kAnn, kBob, kCarl}) {
    EXPECT_TRUE(Hero(p, id)->IsAlive) << p;
    EXPECT_LT(Distance(Hero(p, id)->gameObject().Position(), kSpawners[1]), 0.05f) << p;
  }

  // A spawn point outside the level places no copy.
  On(kBob, [&] {
    net.Client(kBob).Rpc(*net.Client(kBob).FindView(id), "RpcOnSpawned", RpcTarget::Others,
                         Vec3(0, 0, 5000));
  });
  net.Step(8);
  EXPECT_LT(Distance(Hero(kCarl, id)->gameObject().Position(), kSpawners[1]), 0.05f);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "RpcOnSpawned on Aimer from player 2 refused: the position is outside "
                           "the level."));
}

TEST_F(LifecyclePeers, ThePitchReachesOtherPeersAtTheCharactersOwnRate) {
  int id = SpawnAimer(kBob, {0, 0.1f, 0});
  // Bob looks a little further down every frame; each change Carl sees is one sent pitch.
  auto changesOnCarl = [&](double seconds) {
    int changes = 0;
    float last = Pose(kCarl, id)->CameraRotationSync();
    static float pitch = 1;
    for (int frame = 0; frame < int(seconds / net.frameTime + 0.5); ++frame) {
      pitch += 0.05f;
      On(kBob,
         [&] { Hero(kBob, id)->gameObject().Find("Head")->SetLocalRotation(Euler(pitch, 0, 0)); });
      net.Step();
      float now = Pose(kCarl, id)->CameraRotationSync();
      changes += now != last;
      last = now;
    }
    return changes;
  };
  StepSeconds(1.5);
  EXPECT_NEAR(changesOnCarl(8), 4, 1) << "alone: one every 2 s";
  float sent = Pose(kAnn, id)->CameraRotationSync();
  EXPECT_GT(sent, 1);
  EXPECT_EQ(Pose(kCarl, id)->CameraRotationSync(), sent);

  SpawnHero(kAnn, {3, 0.1f, 0});  // a player within 10 units
  StepSeconds(1.5);
  EXPECT_NEAR(changesOnCarl(4), 20, 2) << "near a player: five a second";

  // Carl's copy eases its chest towards the replicated pitch; Bob's follows his own camera.
  net.Step(30);
  float pitchOnCarl = EulerAngles(Pose(kCarl, id)->UpperBodyRotation).x;
  EXPECT_NEAR(pitchOnCarl, Pose(kCarl, id)->CameraRotationSync(), 0.5f);
}

}  // namespace
}  // namespace kelto::testing
