#pragma once
// Level data for the health tests: a damageable "Target" (a DamageManager subclass that writes
// every hook call into a world-local log, a pain sound, a name label, a dead body with a rigid
// body) and a breakable crate with a loot item.
//
//   Target                 NetworkView, AudioSource, HookedDamage, MeshRenderer, BoxCollider
//     Torso (0, 1, 0)      MeshRenderer, BoxCollider
//       Arm (0.5, 0, 0)    MeshRenderer
//   Body                   RigidBody, BoxCollider        (the dead body)
//     Torso                  Arm                          (posed like the Target's)
//     Extra (0, 3, 0)                                     (no namesake: keeps its pose)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/breakable_object.h"
#include "characters/damage_manager.h"
#include "characters/register_damage.h"
#include "characters/text3d.h"
#include "core/register.h"
#include "network/register.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/register.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "support/level_json.h"

namespace kelto::testing {

// What the death and respawn hooks did on one peer, in order ("dead", "killed 5 1001 Kill",
// "respawn -1", "body Body", "destroyed").
struct HookLog {
  std::vector<std::string> lines;
  int Count(std::string_view prefix) const {
    int n = 0;
    for (auto& line : lines) n += line.starts_with(prefix);
    return n;
  }
};

class HookedDamage : public DamageManager {
  KELTO_COMPONENT(HookedDamage, DamageManager)
 public:
  void OnKilled(int killer, int me, std::string killtype) override {
    Log().lines.push_back(Cat("killed ", killer, " ", me, " ", killtype));
    DamageManager::OnKilled(killer, me, killtype);
  }
  void OnThisThingDead() override { Log().lines.push_back("dead"); }
  void OnRespawn(int spawner) override {
    Log().lines.push_back(Cat("respawn ", spawner));
    DamageManager::OnRespawn(spawner);
  }
  void OnDestroyed() override { Log().lines.push_back("destroyed"); }
  void OnDeadBodySpawned(GameObject* deadbody) override {
    Log().lines.push_back(Cat("body ", deadbody->name));
  }

 private:
  HookLog& Log() { return GetWorld().Local<HookLog>(); }
};

// Answers the loot spawn's "SetupDrop" the way a world item does.
class LootProbe : public Component {
  KELTO_COMPONENT(LootProbe, Component)
 public:
  static void Describe(TypeBuilder<LootProbe>& type) {
    type.Message("SetupDrop", &LootProbe::SetupDrop);
  }
  void SetupDrop(int tag, int count) {
    numtag = tag;
    num = count;
  }
  int numtag = 0, num = 0;
};

inline void AddDamageContent(ContentLibrary& library) {
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterPhysicsTypes();
  RegisterAudioTypes();
  RegisterRenderTypes();
  (void)HookedDamage::StaticType();
  (void)LootProbe::StaticType();

  auto clip = std::make_shared<AudioClip>();
  clip->name = "test-pain";
  clip->samples.assign(22050, 0.1f);  // half a second
  ClipLibrary::Global().Add("test-pain", clip);

  library.AddTemplate("Target", Json(R"({"name": "Target", "components": [
      {"type": "NetworkView"},
      {"type": "AudioSource", "fields": {"PlayOnAwake": false}},
      {"type": "HookedDamage", "fields": {"SoundPain": ["test-pain"], "DeadReplacement": "Body",
                                          "NameTag": "Label"}},
      {"type": "MeshRenderer"}, {"type": "BoxCollider"}],
    "children": [
      {"name": "Torso", "position": [0, 1, 0], "rotation": [0, 30, 0],
       "components": [{"type": "MeshRenderer"}, {"type": "BoxCollider"}],
       "children": [{"name": "Arm", "position": [0.5, 0, 0], "rotation": [40, 0, 0],
                     "components": [{"type": "MeshRenderer"}]}]}]})"));
  library.AddTemplate("Body", Json(R"({"name": "Body", "components": [
      {"type": "RigidBody", "fields": {"UseGravity": false}}, {"type": "BoxCollider"}],
    "children": [
      {"name": "Torso", "children": [{"name": "Arm"}]},
      {"name": "Extra", "position": [0, 3, 0]}]})"));
  library.AddTemplate("Label", Json(R"({"name": "Label", "components": [
      {"type": "TextMesh"}, {"type": "Text3D", "fields": {"Distance": 50}}]})"));
  library.AddTemplate("Crate", Json(R"({"name": "Crate", "components": [
      {"type": "NetworkView"},
      {"type": "BreakableObject", "fields": {"Drops": [{"Item": "Loot", "Number": 4}]}}]})"));
  library.AddTemplate("Loot", Json(R"({"name": "Loot", "components": [
      {"type": "NetworkView"}, {"type": "LootProbe"}]})"));
  // The game network is only asked for spawns here: disabled, it runs no internet probe.
  library.AddScene("level", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"},
        {"type": "GameNetwork", "enabled": false}]}]})"));
}

// One-shot plays of the pain sound on a world's copy of `target`.
inline int PainPlays(World& world, const DamageManager& target) {
  int n = 0;
  for (auto& voice : world.Local<AudioSystem>().Voices())
    n += voice.oneShot && voice.source.Get() == target.Audiosource.Get();
  return n;
}

}  // namespace kelto::testing
