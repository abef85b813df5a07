#pragma once
// Level data for the thrown, used and placed items, on three peers: Ann created the room (the
// master client), Bob holds the items, Carl watches; players who join later see the same.
//
//   catalogue  KT0 Grenade (GrenadeFPS throws Thrown, consuming a Grenade)
//              KT1 Medkit  (MedkitFPS puts Heal on the holder, consuming a Medkit)
//              KT2 Ration  (RationFPS: Heal, but InfinityAmmo)   KT3 Tonic (TonicFPS: Heal, no
//              ItemUsed)   KT4 Wall (WallFPS places WallPlaced on "ground", consuming a Wall)
//   Thrown     NetworkView, Projectile (1 s, then Blast), RigidBody, SphereCollider
//   Heal       ApplyFood (HealthPlus 10, DrinkPlus 10)
//   Holder     tag "Player": NetworkView, AudioSource, HumanCharacter (PillItems Medkit,
//              Ration, Tonic; PillMax 255), CharacterInventory (Pointer "Eye"), FPSController;
//              children Eye (0, 1.5, 0) the aim along +z, Hand and View stickers
//   yard       Ground (top at y 0, PlacingArea "ground"), Plank (a board 3 units to the left with
//              no area), Socket (a snapping "ground" area at (10, 0.5, 10), turned 90°)
#include <memory>
#include <string>

#include "characters/fps_controller.h"
#include "characters/human_character.h"
#include "characters/register.h"
#include "characters/register_controls.h"
#include "characters/register_human.h"
#include "items/character_inventory.h"
#include "items/item_manager.h"
#include "items/object_placing.h"
#include "support/captured_log.h"
#include "support/net_harness.h"
#include "weapons/weapons_fixture.h"

namespace kelto::testing {

inline void AddItemUseContent(ContentLibrary& library) {
  AddWeaponContent(library);
  RegisterCharacterTypes();
  RegisterControlTypes();
  RegisterHumanTypes();
  library.MutableProject().tags.push_back("Player");
  library.MutableProject().tags.push_back("Item");
  auto add = [&](const std::string& name, const std::string& components) {
    library.AddTemplate(
        name, Json(Cat(R"({"name": ")", name, R"(", "components": [)", components, "]}")));
  };
  auto item = [&](const std::string& name) {
    add(name, Cat(R"({"type": "NetworkView"}, {"type": "ItemData", "fields": {"ItemName": ")", name,
                  R"(", "ItemFPS": ")", name, R"(FPS"}})"));
  };
  for (const char* name : {"Grenade", "Medkit", "Ration", "Tonic", "Wall"}) item(name);
  add("GrenadeFPS", R"({"type": "FPSItemThrow", "fields": {"Item": "Thrown",
                        "ItemUsed": "Grenade", "FireRate": 0.1}})");
  add("MedkitFPS", R"({"type": "FPSItemUsing", "fields": {"Item": "Heal", "ItemUsed": "Medkit"}})");
  add("RationFPS", R"({"type": "FPSItemUsing", "fields": {"Item": "Heal", "ItemUsed": "Ration",
                       "InfinityAmmo": true}})");
  add("TonicFPS", R"({"type": "FPSItemUsing", "fields": {"Item": "Heal"}})");
  add("WallFPS", R"({"type": "FPSItemPlacing", "fields": {"Item": "WallPlaced",
                     "ItemUsed": "Wall", "KeyPair": ["ground"], "ItemIndicator": "WallGhost"}})");
  add("WallPlaced", R"({"type": "NetworkView"}, {"type": "ObjectPlacing"})");
  add("WallGhost", "");
  add("Heal", R"({"type": "ApplyFood", "fields": {"HealthPlus": 10, "DrinkPlus": 10}})");
  add("Thrown", R"({"type": "NetworkView"}, {"type": "Projectile", "fields": {"Duration": 1,
                    "Spawn": "Blast"}}, {"type": "RigidBody", "fields": {"Mass": 1}},
                   {"type": "SphereCollider", "fields": {"Radius": 0.1}})");
  library.AddTemplate("Holder", Json(R"({"name": "Holder", "tag": "Player", "components": [
      {"type": "NetworkView"},
      {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
      {"type": "HumanCharacter", "fields": {"DestroyOnDead": false, "PillMax": 255,
        "PillItems": ["Medkit", "Ration", "Tonic"]}},
      {"type": "CharacterInventory", "fields": {"Pointer": "Eye"}},
      {"type": "FPSController"}],
    "children": [
      {"name": "Eye", "position": [0, 1.5, 0]},
      {"name": "Hand", "components": [{"type": "ItemSticker", "fields": {"equipType": "PrimaryUse"}}]},
      {"name": "View", "components": [{"type": "ItemSticker", "fields": {"equipType": "FPSItemView"}}]}]})"));
  library.AddScene("yard", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"},
        {"type": "GameNetwork", "enabled": false},
        {"type": "ItemManager", "fields": {"ItemsList": ["Grenade", "Medkit", "Ration", "Tonic",
                                                          "Wall"]}}]},
      {"name": "Ground", "position": [0, -0.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}},
        {"type": "PlacingArea", "fields": {"KeyPair": ["ground"]}}]},
      {"name": "Plank", "position": [-3, 1.5, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [0.2, 4, 4]}}]},
      {"name": "Socket", "position": [10, 0.5, 10], "rotation": [0, 90, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [1, 1, 1]}},
        {"type": "PlacingArea", "fields": {"Snap": true, "KeyPair": ["ground"]}}]}]})"));
}

// Catalogue indices of the yard's items.
constexpr int kGrenade = 0, kMedkit = 1, kRation = 2, kTonic = 3, kWall = 4;

class ItemUsePeers : public ::testing::Test {
 protected:
  static constexpr int kAnn = 0, kBob = 1, kCarl = 2;

  ItemUsePeers() : net(Library()) {
    for (const char* name : {"Ann", "Bob", "Carl"}) net.AddPeerInScene(name, "yard");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("yard"));
    holderId = net.On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Holder", {0, 0, 0}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] { return Holder(kAnn) && Holder(kCarl); }));
    net.Step(2);
  }
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddItemUseContent(*library);
    return library;
  }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  HumanCharacter* Holder(int peer) {
    NetworkView* view = net.Client(peer).FindView(holderId);
    return view ? view->gameObject().GetComponent<HumanCharacter>() : nullptr;
  }
  CharacterInventory& Inventory(int peer) { return *Holder(peer)->inventory; }
  int Held(int peer, int index) {
    return On(peer, [&] { return Inventory(peer).GetItemNumByIndex(index); });
  }
  // Every copy of Bob's inventory receives `num` of the item (as a pickup delivers it).
  void Give(int index, int num) {
    for (int peer : {kAnn, kBob, kCarl})
      On(peer, [&] {
        Inventory(peer).AddItemByItemData(ItemManager::Current()->GetItem(index), num, -1, -1);
      });
  }
  // Bob takes the item in hand, then waits out its first use's rate.
  void Hold(int index) {
    On(kBob, [&] {
      Inventory(kBob).ToggleUseEquipped(Inventory(kBob).GetItemCollectorByItemIndex(index));
    });
    net.Step(30);
  }
  // Bob turns his aim down by `pitch` degrees (towards the ground ahead).
  void Aim(float pitch, float yaw = 0) {
    On(kBob, [&] {
      Inventory(kBob).Pointer->SetRotation(AngleAxis(yaw, Vector3::Up) *
                                           AngleAxis(pitch, Vector3::Right));
    });
  }
  // One press of Bob's primary (or secondary) trigger.
  void Press(bool secondary = false) {
    On(kBob, [&] {
      auto& controls = *Holder(kBob)->gameObject().GetComponent<FPSController>();
      if (secondary)
        controls.Trigger2(true);
      else
        controls.Trigger1(true);
      net.Step();
      if (secondary)
        controls.Trigger2(false);
      else
        controls.Trigger1(false);
    });
    net.Step(8);
  }
  // The networked objects of a template on a peer.
  std::vector<GameObject*> Spawned(int peer, std::string_view templateName) {
    std::vector<GameObject*> out;
    for (GameObject* o : net.Peer(peer).AllObjects()) {
      auto* view = o->GetComponent<NetworkView>();
      if (view && view->ViewId() != 0 && view->TemplateName() == templateName && !o->IsDestroying())
        out.push_back(o);
    }
    return out;
  }
  // Bob's own call to the master on his holder, as a hostile build of the game could send it.
  template <class... Args>
  void BobSends(const char* call, Args... args) {
    On(kBob, [&] {
      net.Client(kBob).Rpc(*net.Client(kBob).FindView(holderId), call, RpcTarget::MasterClient,
                           args...);
    });
    net.Step(8);
  }

  CapturedLog log;
  NetHarness net;
  int holderId = 0;
};

}  // namespace kelto::testing
