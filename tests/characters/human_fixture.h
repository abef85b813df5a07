#pragma once
// The game's own Player template (HumanCharacter with the human animator) on three peers: Ann
// (creator of the room, master client), Bob (owns the character under test) and Carl (a
// remote peer that neither owns nor controls it). The level is a floor on the terrain layer
// and the managers the character asks for (registry, AI tag cache, game settings).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "characters/character_motor.h"
#include "characters/human_character.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"

namespace kelto::testing {

inline std::shared_ptr<ContentLibrary> HumanContent() {
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) ADD_FAILURE() << e;
  library->AddScene("human_level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"},
        {"type": "GameManager", "fields": {"IsBattleStart": true}},
        {"type": "ItemManager", "fields": {"ItemsList": ["Pills"]}}]},
      {"name": "Floor", "layer": "Terrain", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}}]}]})"));
  return library;
}

constexpr int kAnn = 0, kBob = 1, kCarl = 2;

class HumanPeers : public ::testing::Test {
 protected:
  HumanPeers() : net(HumanContent()) {
    for (const char* name : {"Ann", "Bob", "Carl"}) {
      World& world = net.AddPeer(name);
      World::Scope scope(world);
      EXPECT_TRUE(world.Scenes().LoadSceneNow("human_level"));
    }
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
  }

  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  // A Player of `owner` standing on the floor, on every peer, after its start everywhere.
  int SpawnPlayer(int owner, Vec3 position = {0, 0.05f, 0}) {
    int viewId = On(owner, [&] {
      return net.Client(owner)
          .Instantiate("Player", position, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] {
      for (int p = 0; p < net.PeerCount(); ++p)
        if (!Human(p, viewId)) return false;
      return true;
    }));
    StepSeconds(0.5);  // lands, and the first samples reach everyone
    return viewId;
  }
  HumanCharacter* Human(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<HumanCharacter>() : nullptr;
  }
  Animator& AnimatorOf(int peer, int viewId) { return *Human(peer, viewId)->animator.Get(); }
  GameObject& Bone(int peer, int viewId, const char* path) {
    GameObject* bone = Human(peer, viewId)->gameObject().Find(path);
    EXPECT_NE(bone, nullptr) << path;
    return *bone;
  }
  GameManager& Settings(int peer) {
    return *On(peer, [] { return Kelto::Current().gameManager.Get(); });
  }
  void StepSeconds(double seconds) { net.Step(int(seconds / net.frameTime + 0.5)); }

  CapturedLog log;
  NetHarness net;
};

}  // namespace kelto::testing
