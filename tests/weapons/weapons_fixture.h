#pragma once
// Level data and probes for the hit-detection tests.
//
//   HitProbe      records every hit and interaction message its object receives, in order, into
//                 a world-local HitLog (so the order of hits along a ray can be checked)
//   CrosshairProbe counts "Hit" (the crosshair's hit marker)
//
// Templates:
//   Probe         BoxCollider (1 × 1 × 0.2) + HitProbe: a thin hit target facing along z
//   Dummy         a character: NetworkView, DamageManager, and
//                   Vest  (ItemSticker, Armor) with Plate (ItemEquipment, Armor 0.5) when worn
//                   Chest (0, 1, 0)   hit box, DamageMult 2, armour from Vest
//                   Head  (0, 1.8, 0) hit box, DamageMult 1
//   Spark         the hit effect (an empty object)
//   Blast         Explosion (Damage 10, Radius 8, Duration 1)
//   Grenade       NetworkView + Projectile (Duration 1, Spawn Blast)
//   Tracer        ProjectileMove (Speed 10, lifeTime 0.5)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "characters/damage_manager.h"
#include "characters/fps_ray_active.h"
#include "characters/register_damage.h"
#include "core/register.h"
#include "items/register.h"
#include "network/register.h"
#include "platform/audio/register.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"
#include "support/level_json.h"
#include "weapons/explosion.h"
#include "weapons/hit_mark.h"
#include "weapons/projectile.h"
#include "weapons/register.h"

namespace kelto::testing {

struct HitRecord {
  std::string object;   // the receiving object's name
  std::string message;  // "OnHit", "OnHitTest", "Pickup", "PickupLocal", "GetInfo"
  DamagePackage pack;
  std::string sender;  // the object handed with "Pickup" / "PickupLocal"
};

struct HitLog {
  std::vector<HitRecord> hits;
  std::vector<std::string> Objects() const {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.object);
    return out;
  }
  std::vector<Vec3> Directions() const {
    std::vector<Vec3> out;
    for (auto& h : hits) out.push_back(h.pack.Direction);
    return out;
  }
};

class HitProbe : public Component {
  KELTO_COMPONENT(HitProbe, Component)
 public:
  static void Describe(TypeBuilder<HitProbe>& type) {
    type.Message("OnHit", &HitProbe::OnHit)
        .Message("OnHitTest", &HitProbe::OnHitTest)
        .Message("Pickup", &HitProbe::Pickup)
        .Message("PickupLocal", &HitProbe::PickupLocal)
        .Message("GetInfo", &HitProbe::GetInfo);
  }
  void OnHit(DamagePackage pack) { Record("OnHit", pack); }
  void OnHitTest(DamagePackage pack) { Record("OnHitTest", pack); }
  void Pickup(GameObject* by) { Record("Pickup", {}, by); }
  void PickupLocal(GameObject* by) { Record("PickupLocal", {}, by); }
  void GetInfo() { Record("GetInfo", {}); }

 private:
  void Record(const char* message, DamagePackage pack, GameObject* by = nullptr) {
    GetWorld().Local<HitLog>().hits.push_back(
        {gameObject().name, message, pack, by ? by->name : ""});
  }
};

class CrosshairProbe : public Component {
  KELTO_COMPONENT(CrosshairProbe, Component)
 public:
  static void Describe(TypeBuilder<CrosshairProbe>& type) {
    type.Message("Hit", &CrosshairProbe::Hit);
  }
  void Hit() { ++hits; }
  int hits = 0;
};

// A scene object with a thin box collider and a HitProbe, as level-data text.
inline std::string ProbeObject(std::string_view name, Vec3 at, std::string_view tag = "Untagged") {
  return Cat(R"({"name": ")", name, R"(", "tag": ")", tag, R"(", "position": [)", at.x, ", ", at.y,
             ", ", at.z, R"(], "components": [{"type": "BoxCollider", "fields": {"Size":
             [1, 1, 0.2]}}, {"type": "HitProbe"}]})");
}

inline void AddWeaponContent(ContentLibrary& library) {
  RegisterCoreTypes();
  RegisterNetworkTypes();
  RegisterDamageTypes();
  RegisterItemTypes();
  RegisterWeaponTypes();
  RegisterPhysicsTypes();
  RegisterAudioTypes();
  RegisterRenderTypes();
  (void)HitProbe::StaticType();
  (void)CrosshairProbe::StaticType();

  library.AddTemplate("Probe", Json(R"({"name": "Probe", "components": [
      {"type": "BoxCollider", "fields": {"Size": [1, 1, 0.2]}}, {"type": "HitProbe"}]})"));
  library.AddTemplate("Dummy", Json(R"({"name": "Dummy", "components": [
      {"type": "NetworkView"}, {"type": "DamageManager"}],
    "children": [
      {"name": "Vest", "components": [{"type": "ItemSticker", "fields": {"equipType": "Armor"}}]},
      {"name": "Chest", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [0.6, 0.6, 0.3]}},
        {"type": "HitMark", "fields": {"DamageMult": 2, "Armor": "Vest", "HitFX": "Spark"}}]},
      {"name": "Head", "position": [0, 1.8, 0], "components": [
        {"type": "BoxCollider", "fields": {"Size": [0.3, 0.3, 0.3]}}, {"type": "HitMark"}]}]})"));
  library.AddTemplate("Plate", Json(R"({"name": "Plate", "components": [
      {"type": "ItemEquipment", "fields": {"Armor": 0.5}}]})"));
  library.AddTemplate("Spark", Json(R"({"name": "Spark"})"));
  library.AddTemplate("Blast", Json(R"({"name": "Blast", "components": [
      {"type": "Explosion", "fields": {"Damage": 10, "Radius": 8, "Duration": 1}}]})"));
  library.AddTemplate("Grenade", Json(R"({"name": "Grenade", "components": [
      {"type": "NetworkView"}, {"type": "Projectile", "fields": {"Duration": 1, "Spawn": "Blast"}}]})"));
  library.AddTemplate("Tracer", Json(R"({"name": "Tracer", "components": [
      {"type": "ProjectileMove", "fields": {"Speed": 10, "lifeTime": 0.5}}]})"));
}

// The shooter of the ray tests: the ray component on the root at the origin, looking along +z,
// with a collider of its own 2 units behind it (centre offset, so rays from the origin start
// outside it) and one hit box of its own ("OwnBox", 1 unit ahead); both record their hits.
inline constexpr std::string_view kShooterObject = R"({"name": "Shooter", "tag": "Untagged",
    "components": [{"type": "FPSRayActive"}, {"type": "HitProbe"},
                   {"type": "BoxCollider", "fields": {"Size": [0.4, 0.4, 0.4], "Center": [0, 0, -2]}}],
    "children": [{"name": "OwnBox", "position": [0, 0, 1], "components": [
      {"type": "BoxCollider", "fields": {"Size": [1, 1, 0.2]}}, {"type": "HitProbe"}]}]})";

inline constexpr std::string_view kManagersObject = R"({"name": "Managers", "components": [
    {"type": "KeltoManager"}, {"type": "GameManager"}]})";

constexpr Vec3 kOrigin{0, 0, 0};
constexpr Vec3 kAhead{0, 0, 1};

// One world in offline mode (the local player is the master client) on the simulated clock.
class WeaponsTest : public ::testing::Test {
 protected:
  WeaponsTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddWeaponContent(*library);
  }
  // The managers, the shooter and `objects` (level-data text), in an offline room.
  void Load(const std::string& objects = "") {
    std::string all =
        Cat(kManagersObject, ", ", kShooterObject, objects.empty() ? "" : ", ", objects);
    ASSERT_TRUE(
        world.Scenes().LoadSceneFromValue("range", Json(Cat(R"({"objects": [)", all, "]}"))));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
    Step(2);  // past a physics step, so every collider stands where it was placed
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  void StepSeconds(float seconds) { Step(int(seconds * 60 + 0.5f)); }
  FPSRayActive& Ray() { return *world.Find("Shooter")->GetComponent<FPSRayActive>(); }
  HitLog& Hits() { return world.Local<HitLog>(); }
  // A networked Dummy of the local player, after its start.
  DamageManager& SpawnDummy(Vec3 at = {0, 0, 5}) {
    GameObject* o = Net().Instantiate("Dummy", at, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step(2);
    return *o->GetComponent<DamageManager>();
  }
  HitMark& Box(DamageManager& dummy, std::string_view part) {
    return *dummy.gameObject().Find(part)->GetComponent<HitMark>();
  }
  int Count(std::string_view name) {
    int n = 0;
    for (GameObject* o : world.AllObjects()) n += o->name == name && !o->IsDestroying();
    return n;
  }

  LogCapture log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

}  // namespace kelto::testing
