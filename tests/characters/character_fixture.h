#pragma once
// Level data and peers for the character core tests: a room server with Ann (creator, master
// client), Bob (owns the character under test) and Carl (a third peer, or a late joiner).
//
//   Hero        NetworkView, AudioSource, CharacterController, CharacterMotor, CharacterSystem,
//               FPSRayActive, CharacterInventory (one slot)        tag "Player"
//   level       managers (registry, disabled game network for spawns, AI tag cache, a
//               catalogue: Rifle (firearm), Ammo, Pistol, Wall (placeable)), a floor that
//               takes placed objects, and a wall across +z at z = 10 that records every hit
//               on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/register.h"
#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/damage_types.h"
#include "characters/register.h"
#include "characters/register_damage.h"
#include "core/kelto.h"
#include "core/register.h"
#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "items/register.h"
#include "network/register.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/register.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "support/net_harness.h"
#include "weapons/register.h"

namespace kelto::testing {

// Where shots landed on one peer, in order.
struct ShotLog {
  std::vector<Vec3> points;
};

class ShotProbe : public Component {
  KELTO_COMPONENT(ShotProbe, Component)
 public:
  static void Describe(TypeBuilder<ShotProbe>& type) { type.Message("OnHit", &ShotProbe::OnHit); }
  void OnHit(DamagePackage pack) { GetWorld().Local<ShotLog>().points.push_back(pack.Position); }
};

inline void AddCharacterContent(ContentLibrary& library) {
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterCharacterTypes();
  RegisterItemTypes();
  RegisterWeaponTypes();
  RegisterAITypes();
  RegisterPhysicsTypes();
  RegisterAudioTypes();
  RegisterRenderTypes();
  (void)CharacterMotor::StaticType();
  (void)ShotProbe::StaticType();
  library.MutableProject().tags.push_back("Player");
  library.MutableProject().tags.push_back("Item");

  auto clip = std::make_shared<AudioClip>();
  clip->name = "test-pickup";
  clip->samples.assign(22050, 0.1f);
  ClipLibrary::Global().Add("test-pickup", clip);

  library.AddTemplate("Hero", Json(R"({"name": "Hero", "tag": "Player", "layer": 8,
    "components": [
      {"type": "NetworkView"},
      {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
      {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
        "Center": [0, 0.9, 0], "StepOffset": 0.3}},
      {"type": "CharacterMotor"},
      {"type": "CharacterSystem", "fields": {"DestroyOnDead": false, "MovementPreset": [
        {"MoveSpeed": 3, "MoveSpeedMax": 5}, {"MoveSpeed": 1.5, "MoveSpeedMax": 2},
        {"MoveSpeed": 0.5, "MoveSpeedMax": 0.5}]}},
      {"type": "FPSRayActive"},
      {"type": "CharacterInventory", "fields": {"Limited": true, "LimitedSlot": 1}}]})"));
  auto item = [&](const char* name, const char* fields) {
    library.AddTemplate(name, Json(Cat(R"({"name": ")", name, R"(", "tag": "Item", "components": [
        {"type": "NetworkView"}, {"type": "ItemData", "fields": )",
                                       fields, "}]}")));
  };
  item("Rifle", R"({"ItemName": "Rifle", "Stack": false, "ItemFPS": "RifleFPS",
                    "SoundPickup": "test-pickup"})");
  item("Ammo", R"({"ItemName": "Ammo", "SoundPickup": "test-pickup"})");
  item("Pistol", R"({"ItemName": "Pistol", "Stack": false, "SoundPickup": "test-pickup"})");
  item("Wall", R"({"ItemName": "Wall", "ItemFPS": "WallFPS"})");
  library.AddTemplate("RifleFPS", Json(R"({"name": "RifleFPS", "components": [
      {"type": "FPSWeaponEquipment", "fields": {"BulletNum": 3, "Spread": 30, "Damage": 1,
                                                "Distance": 50}}]})"));
  library.AddTemplate("WallFPS", Json(R"({"name": "WallFPS", "components": [
      {"type": "FPSItemPlacing", "fields": {"Item": "WallPlaced"}}]})"));
  library.AddTemplate("WallPlaced", Json(R"({"name": "WallPlaced", "components": [
      {"type": "NetworkView"}, {"type": "ObjectPlacing"}]})"));
  library.AddScene("level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"},
        {"type": "GameNetwork", "enabled": false}, {"type": "AIManager"},
        {"type": "ItemManager", "fields": {"ItemsList": ["Rifle", "Ammo", "Pistol", "Wall"]}}]},
      {"name": "Floor", "layer": 8, "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [200, 1, 200]}},
                      {"type": "PlacingArea"}]},
      {"name": "Wall", "position": [0, 5, 10.5],
       "components": [{"type": "BoxCollider", "fields": {"Size": [40, 10, 1]}},
                      {"type": "ShotProbe"}]}]})"));
}

constexpr int kAnn = 0, kBob = 1, kCarl = 2;

class CharacterPeers : public ::testing::Test {
 protected:
  explicit CharacterPeers(int peers = 3) : net(Library()) {
    for (int i = 0; i < peers; ++i) AddPeer(kNames[i]);
    EXPECT_TRUE(net.ConnectAll());
    // Like the game's rooms, this one publishes user ids (the save requests are checked on them).
    RoomOptions options;
    options.publishUserId = true;
    {
      World::Scope scope(net.Peer(kAnn));
      net.Client(kAnn).CreateRoom("arena", options);
    }
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(kAnn).InRoom(); }));
    for (int p = 1; p < peers; ++p) {
      {
        World::Scope scope(net.Peer(p));
        net.Client(p).JoinRoom("arena");
      }
      EXPECT_TRUE(net.StepUntil([&] { return net.Client(p).InRoom(); }));
    }
  }
  static constexpr const char* kNames[] = {"Ann", "Bob", "Carl"};
  static std::shared_ptr<ContentLibrary> Library() {
    auto library = std::make_shared<ContentLibrary>();
    AddCharacterContent(*library);
    return library;
  }
  void AddPeer(const char* name) { net.AddPeerInScene(name, "level"); }
  template <class F>
  auto On(int peer, F&& f) {
    return net.On(peer, std::forward<F>(f));
  }
  // A hero of `owner` (or another character template), on every peer in the room, after its
  // start everywhere.
  int SpawnHero(int owner, Vec3 position, const char* templateName = "Hero") {
    int viewId = On(owner, [&] {
      return net.Client(owner)
          .Instantiate(templateName, position, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] {
      for (int p = 0; p < net.PeerCount(); ++p)
        if (!Hero(p, viewId)) return false;
      return true;
    }));
    net.Step(2);
    return viewId;
  }
  // The master delivers a catalogue item to the hero on every peer (as a pickup does).
  void GiveItem(int viewId, const char* itemId) {
    On(kAnn, [&] {
      ItemData* item = Kelto::Current().itemManager->GetItemDataByID(itemId);
      Hero(kAnn, viewId)->PickupItemCallback(item);
    });
    net.Step(8);
  }
  void GiveRifle(int viewId) { GiveItem(viewId, "KT0"); }
  CharacterSystem* Hero(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<CharacterSystem>() : nullptr;
  }
  // Samples that reached the master from Bob's hero during `seconds` while Bob moves it by
  // `stepPerFrame` along x every frame (0: at rest).
  int SamplesOnMaster(int id, double seconds, float stepPerFrame = 0.01f) {
    int samples = 0;
    double last = Hero(kAnn, id)->timeLastTrip;
    for (int frame = 0; frame < int(seconds / net.frameTime + 0.5); ++frame) {
      On(kBob, [&] { Hero(kBob, id)->gameObject().Translate({stepPerFrame, 0, 0}); });
      net.Step();
      double now = Hero(kAnn, id)->timeLastTrip;
      samples += now != last;
      last = now;
    }
    return samples;
  }
  ShotLog& Shots(int peer) { return net.Peer(peer).Local<ShotLog>(); }
  void StepSeconds(double seconds) { net.Step(int(seconds / net.frameTime + 0.5)); }

  CapturedLog log;
  NetHarness net;
};

}  // namespace kelto::testing
