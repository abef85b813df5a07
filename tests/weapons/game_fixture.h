#pragma once
// The game's own content on two peers: Ann created the room (master client), Bob's Player
// stands at the origin on a ground that takes buildings, as the island's terrain does. Bob
// takes items in hand with the number keys' command.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "characters/fps_controller.h"
#include "characters/human_character.h"
#include "items/character_inventory.h"
#include "items/item_manager.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"

namespace kelto::testing {

inline constexpr int kAnn = 0, kBob = 1;

inline std::shared_ptr<ContentLibrary> GameContent() {
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) ADD_FAILURE() << e;
  // The game's catalogue (an empty list takes content/catalogue.json) on a ground that takes
  // buildings, as the island's terrain does.
  library->AddScene("game_yard", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "AIManager"},
        {"type": "GameManager", "fields": {"IsBattleStart": true}},
        {"type": "GameNetwork", "enabled": false}, {"type": "ItemManager"}]},
      {"name": "Floor", "layer": "Terrain", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}},
        {"type": "PlacingArea", "fields": {"KeyPair": ["ground"]}}]}]})"));
  return library;
}

class GamePeers : public ::testing::Test {
 protected:
  GamePeers() : net(GameContent()) {
    for (const char* name : {"Ann", "Bob"}) {
      World& world = net.AddPeer(name);
      World::Scope scope(world);
      EXPECT_TRUE(world.Scenes().LoadSceneNow("game_yard"));
    }
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("arena"));
    playerId = net.On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Player", {0, 0.05f, 0}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] { return Player(kAnn) && Player(kBob); }));
    StepSeconds(0.5);
  }
  HumanCharacter* Player(int peer) {
    NetworkView* view = net.Client(peer).FindView(playerId);
    return view ? view->gameObject().GetComponent<HumanCharacter>() : nullptr;
  }
  FPSController& Controls() { return *Player(kBob)->gameObject().GetComponent<FPSController>(); }
  int Held(int peer, const char* templateName) {
    return net.On(peer, [&] {
      ItemManager* catalogue = ItemManager::Current();
      return Player(peer)->inventory->GetItemNumByIndex(catalogue->IndexOfTemplate(templateName));
    });
  }
  // Bob presses a number key (1 the rifle, 2 the grenades, 3 the food, 4 the walls).
  template <class Item>
  Item* TakeInHand(int key) {
    net.On(kBob, [&] { Controls().HoldItem(key - 1); });
    StepSeconds(1.2);  // past the item's rate
    return dynamic_cast<Item*>(Player(kBob)->inventory->FPSEquipment.Get());
  }
  void Click() {
    net.On(kBob, [&] {
      Controls().Trigger1(true);
      net.Step();
      Controls().Trigger1(false);
    });
  }
  // Objects named `name` that the network created, on a peer.
  int Networked(int peer, std::string_view name) {
    int n = 0;
    for (GameObject* o : net.Peer(peer).AllObjects()) {
      auto* view = o->GetComponent<NetworkView>();
      n += o->name == name && view && view->ViewId() != 0 && !o->IsDestroying();
    }
    return n;
  }
  void StepSeconds(double seconds) { net.Step(int(seconds / net.frameTime + 0.5)); }

  CapturedLog log;
  NetHarness net;
  int playerId = 0;
};

}  // namespace kelto::testing
