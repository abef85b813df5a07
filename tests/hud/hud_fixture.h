/*
 * Builds a world in which the HUD can be tested without a level or a server. The constructor puts
 * the managers into the registry, joins an offline room and only then instantiates the canvas, so
 * the HUD finds what it reads from its first frame. A test then calls Person() for a character,
 * changes its state, steps frames and inspects the canvas through Part(), Shown() and TextOf().
 */
#pragma once
// One offline peer with the game's own HUD canvas (the PlayerHUD template) and the managers it
// reads: the local player's person (a human character with an inventory and controls) is what
// the HUD follows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "characters/human_character.h"
#include "characters/player_input_controller.h"
#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "hud/player_hud_canvas.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "support/captured_log.h"
#include "support/level_json.h"

namespace kelto::testing {

// The content is loaded once per process and shared by every HudWorld, so a template added or
// changed by one test would be seen by later ones.
inline std::shared_ptr<ContentLibrary> HudContent() {
  static std::shared_ptr<ContentLibrary> library = [] {
    RegisterAllTypes();
    std::vector<std::string> errors;
    auto content = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // DestroyOnDead is off so that the body remains after SetHP(0) and tests can go on using it.
    // The capsule is 1.8 high and centred at 0.9, which puts its foot at the object's origin.
    content->AddTemplate("Person", Json(R"({"name": "Person", "tag": "Player", "layer": 8,
      "components": [
        {"type": "NetworkView"},
        {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
        {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
          "Center": [0, 0.9, 0]}},
        {"type": "CharacterMotor"},
        {"type": "HumanCharacter", "fields": {"DestroyOnDead": false,
          "MovementPreset": [{"MoveSpeed": 3, "MoveSpeedMax": 3}]}},
        {"type": "CharacterInventory"},
        {"type": "FPSController"}],
      "children": [{"name": "Hand", "components": [{"type": "FPSItemEquipment"}]}]})"));
    return content;
  }();
  return library;
}

class HudWorld : public ::testing::Test {
 protected:
  HudWorld() : world(HudContent()), scope(world) {
    GameObject* managers = world.CreateObject("Managers");
    settings = managers->AddComponent<GameManager>();
    settings->IsPlaying = true;
    players = managers->AddComponent<PlayerManager>();
    managers->AddComponent<PlayerInputController>();
    Kelto& kelto = Kelto::Current();
    // There is no KeltoManager in this world to fill the registry, so the entries are set by hand.
    kelto.gameManager.Set(settings);
    kelto.playerManager.Set(players);
    NetworkClient::Of(world).SetOfflineMode(true);
    NetworkClient::Of(world).JoinRandomRoom();
    Step();
    GameObject* canvas = world.Instantiate("PlayerHUD");
    EXPECT_TRUE(canvas);
    hud = canvas->GetComponent<PlayerHUDCanvas>();
    Step();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  // Runs whole frames until the time has passed, so it may overshoot by part of a frame.
  // StepSeconds(0.05) takes three frames of 1/60; the small tolerance keeps rounding from adding a
  // fourth.
  void StepSeconds(double seconds) {
    double end = world.time.time + seconds;
    while (world.time.time < end - 1e-9) Step();
  }
  // The local player's person, found by the player manager, with its item in hand.
  HumanCharacter& Person() {
    GameObject* o = NetworkClient::Of(world).Instantiate("Person", {0, 0.1f, 0}, QuatIdentity);
    EXPECT_TRUE(o);
    auto* inventory = o->GetComponent<CharacterInventory>();
    // The template does not link the inventory to the item, so InHand() works only after this line
    // has run.
    inventory->FPSEquipment = o->Find("Hand")->GetComponent<FPSItemEquipment>();
    Step(3);
    auto* person = o->GetComponent<HumanCharacter>();
    EXPECT_EQ(players->PlayingCharacter.Get(), person);
    return *person;
  }
  FPSItemEquipment& InHand(HumanCharacter& person) {
    return *person.gameObject().GetComponent<CharacterInventory>()->FPSEquipment.Get();
  }
  GameObject& Part(const std::string& path) {
    GameObject* o = hud->gameObject().Find(path);
    EXPECT_TRUE(o) << path;
    return *o;
  }
  // A part counts as shown only if its parents are active too. Transparency is not considered.
  bool Shown(const std::string& path) { return Part(path).ActiveInHierarchy(); }
  std::string TextOf(const std::string& path) { return Part(path).GetComponent<Text>()->Plain(); }

  CapturedLog log;
  World world;
  // Declared after the world so that it is destroyed first, while the world still exists.
  World::Scope scope;
  GameManager* settings = nullptr;
  PlayerManager* players = nullptr;
  PlayerHUDCanvas* hud = nullptr;
};

}  // namespace kelto::testing
