/*
 * Keeps an object's hit points and turns their changes into being shown, hidden, replaced by a
 * dead body or respawned. Damage may be applied on any peer, but only the master client lowers the
 * health; the others just note the hit direction and play the pain sound. OnHPChanged then hides
 * or shows the object and spawns the body, while RpcOnDead runs the death hooks and the optional
 * destruction. A respawn goes from ReSpawn to the master's CmdRespawn and from there to RpcRespawn
 * on all peers.
 */
#include "characters/damage_manager.h"

#include "characters/character_look.h"
#include "characters/text3d.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

namespace {

// Drawing components: the "...Renderer" types (and their subclasses), 3D text, particles and
// decals.
bool IsDrawing(const ComponentType* type) {
  for (; type; type = type->base)
    if (type->name.ends_with("Renderer") || type->name == "TextMesh" ||
        type->name == "ParticleEmitter" || type->name == "Decal")
      return true;
  return false;
}

// Renderers and colliders of the active part of a hierarchy.
void SetPartsEnabled(GameObject& object, bool enabled) {
  // An inactive branch is skipped whole, so its components keep the enabled state they had.
  if (!object.ActiveInHierarchy()) return;
  for (auto& component : object.Components())
    if (IsDrawing(&component->Type()) || dynamic_cast<Collider*>(component.get()))
      component->SetEnabled(enabled);
  for (GameObject* child : object.Children()) SetPartsEnabled(*child, enabled);
}

}  // namespace

// The sender rules follow the flow of a life: the owner asks for a respawn, while the death and
// the respawn itself are announced by the master alone.
void DamageManager::Describe(TypeBuilder<DamageManager>& type) {
  type.Field("IsAlive", &DamageManager::IsAlive)
      .Field("hp", &DamageManager::hp)
      .Field("HPmax", &DamageManager::HPmax)
      .Field("DeadReplacement", &DamageManager::DeadReplacement)
      .Field("DeadReplaceLifeTime", &DamageManager::DeadReplaceLifeTime)
      .Field("DestroyOnDead", &DamageManager::DestroyOnDead)
      .Field("DestroyDelay", &DamageManager::DestroyDelay)
      .Field("SoundPain", &DamageManager::SoundPain)
      .Field("Audiosource", &DamageManager::Audiosource)
      .Field("NameTag", &DamageManager::NameTag)
      .Field("dieByLifeTime", &DamageManager::dieByLifeTime)
      .Field("team", &DamageManager::team)
      .Message("DirectDamage", &DamageManager::DirectDamage)
      .Remote("RpcOnDead", &DamageManager::RpcOnDead, From::Master)
      .Remote("CmdRespawn", &DamageManager::CmdRespawn, From::Owner)
      .Remote("RpcRespawn", &DamageManager::RpcRespawn, From::Master);
  Replicate(type, &DamageManager::hp);
  Replicate(type, &DamageManager::team);
  Replicate(type, &DamageManager::lastHitByID);
}

DamageManager::DamageManager() {
  hp.onChange = [this] { OnHPChanged(hp.Get()); };
}

// --- identity ---

bool DamageManager::IsMine() const {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  return view && view->IsMine();
}

// Returns -1 both without a network view and while the view still has id 0.
int DamageManager::NetID() const {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  return view && view->ViewId() != 0 ? view->ViewId() : -1;
}

std::string DamageManager::UserID() const {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  const NetPlayer* owner = view ? view->Owner() : nullptr;
  return owner ? owner->userId : "Bot";
}

// --- hooks ---

void DamageManager::OnStart() {
  if (NameTag.IsSet()) {
    if (GameObject* label = GetWorld().Instantiate(NameTag.name, gameObject().Position(),
                                                   gameObject().Rotation(), &gameObject())) {
      label->SetLocalPosition({0, 2.1f, 0});
      nameTag = label->GetComponentInChildren<Text3D>(true);
      if (Text3D* text = nameTag.Get()) text->SetText(UserName());
    }
  }
  if (!Audiosource) Audiosource = gameObject().GetComponent<AudioSource>();
  // Before the first change, the hit points "before the latest change" are the current ones;
  // so a peer that sees a full-health character die in one hit still spawns its dead body.
  lastHP = hp;
  // A copy that starts with 0 hit points is hidden directly instead of through OnHPChanged, so a
  // death from before it started leaves no dead body here.
  if (!Net().IsMasterClient() && hp == 0) SetEnable(false);
}

void DamageManager::OnFrame() {
  if (hp > HPmax && Net().IsMasterClient()) SetHP(HPmax);
}

void DamageManager::DirectDamage(DamagePackage pack) {
  ApplyDamage(pack.Damage, pack.Direction, pack.ID, pack.Team);
}

void DamageManager::ApplyDamage(uint8_t damage, Vec3 direction, int attackerID,
                                uint8_t attackerTeam) {
  // Stored on every peer that applies the hit, not just the master, because each peer pushes its
  // own dead body along this direction.
  directionHit = direction;
  DoApplyDamage(damage, direction, attackerID, attackerTeam);
  AudioSource* source = Audiosource.Get();
  if (source && !SoundPain.empty())
    source->PlayOneShot(SoundPain[GetWorld().random.Range(0, int(SoundPain.size()))], 1);
}

void DamageManager::DoApplyDamage(uint8_t damage, Vec3 direction, int attackerID,
                                  uint8_t attackerTeam) {
  if (!Net().IsMasterClient()) return;
  directionHit = direction;
  lastHP = hp;
  // Team 0 as the attacker's team turns off the friendly-fire check, so such an attack also hurts
  // a target of team 0. An object already at 0 cannot die a second time.
  if ((attackerTeam != 0 && attackerTeam == team) || hp == 0) return;
  // The strict comparison keeps the unsigned subtraction from wrapping: 100 hit points minus 30
  // leaves 70, but with 20 left a hit of 20 or 30 goes to the death branch, where 20 - 30 would
  // have become 246.
  if (hp > damage) {
    SetHP(uint8_t(hp - damage));
    return;
  }
  SetHP(0);
  // Must precede the call below, which reads the killer's id back from lastHitByID.
  SetLastHitByID(attackerID);
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcOnDead", RpcTarget::All, int32_t(lastHitByID), int32_t(NetID()),
              std::string("Kill"));
}

void DamageManager::SetEnable(bool enable) {
  IsAlive = enable;
  // Loops over its own copy of the list, so the loop stays valid even if switching a child changes
  // the hierarchy.
  std::vector<GameObject*> children = gameObject().Children();
  for (GameObject* child : children) child->SetActive(enable);
  // After the children: when hiding, only what is still active is reached.
  SetPartsEnabled(gameObject(), enable);
  // The text may sit deeper than a direct child, so its own object is switched as well.
  if (Text3D* label = nameTag.Get()) label->gameObject().SetActive(enable);
}

// Going from 30 to 0 hides the object and, as lastHP is still 30, spawns the body; lastHP then
// becomes 0, so a repeated 0 spawns nothing. Coming back takes at least HPmax: a dead object given
// fewer hit points stays hidden.
void DamageManager::OnHPChanged(uint8_t value) {
  if (value == 0)
    SetEnable(false);
  else if (value >= HPmax && !IsAlive)
    SetEnable(true);  // a respawn shows the object again on every peer
  if (!IsAlive && lastHP != 0 && !alreadyDead) {
    SpawnDeadBody();
    alreadyDead = true;
  }
  lastHP = value;
}

// --- the dead body ---

void DamageManager::SpawnDeadBody() {
  // No new objects are made while the application shuts down.
  if (isQuitting) return;
  if (!DeadReplacement.IsSet()) {
    // Without a replacement the hook receives this object itself, so an override cannot assume a
    // separate body.
    OnDeadBodySpawned(&gameObject());
    return;
  }
  GameObject* body =
      GetWorld().Instantiate(DeadReplacement.name, gameObject().Position(), QuatIdentity);
  if (!body) return;  // Instantiate said why
  OnDeadBodySpawned(body);
  WearSameLook(gameObject(), *body);
  CopyTransformsRecurse(gameObject(), *body);
  // Overwrites the configured lifetime, so the body is removed after 3 seconds whatever the field
  // held.
  if (dieByLifeTime) DeadReplaceLifeTime = 3;
  GetWorld().Destroy(body, DeadReplaceLifeTime);
}

// Poses the body like the source, matching children by name at each level; the first namesake
// wins, and a child without one keeps its own pose, as does everything below it. A parent is
// placed before its children, since moving it afterwards would shift them.
void DamageManager::CopyTransformsRecurse(const GameObject& src, GameObject& dst) {
  dst.SetPositionAndRotation(src.Position(), src.Rotation());
  // VelocityChange ignores mass, so light and heavy parts gain the same speed: a hit direction of
  // length 1 adds 5 units per second to each matched part that has a rigid body.
  if (RigidBody* body = dst.GetComponent<RigidBody>())
    body->AddForce(directionHit * 5.0f, ForceMode::VelocityChange);
  for (GameObject* child : dst.Children())
    for (GameObject* namesake : src.Children())
      if (namesake->name == child->name) {
        CopyTransformsRecurse(*namesake, *child);
        break;
      }
}

// --- respawn ---

void DamageManager::ReSpawn(uint8_t newTeam, int spawner) {
  // Only a request: nothing changes here until the master answers, and without a live view nothing
  // is sent.
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdRespawn", RpcTarget::MasterClient, newTeam, int32_t(spawner));
}

void DamageManager::CmdRespawn(uint8_t newTeam, int spawner) {
  if (!Net().IsMasterClient()) return;
  // A respawn restores health and may change team: only the dead come back.
  if (hp != 0) {
    RefuseCall(*this, "CmdRespawn", "the object is alive");
    return;
  }
  SetHP(HPmax);
  SetTeam(newTeam);
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcRespawn", RpcTarget::All, newTeam, int32_t(spawner));
}

void DamageManager::RpcRespawn(uint8_t newTeam, int spawner) {
  // Effective on the master; the others got both values through their own calls already.
  SetHP(HPmax);
  SetTeam(newTeam);
  // Runs last, so an override already sees the restored health and the new team.
  OnRespawn(spawner);
}

// --- death ---

void DamageManager::RpcOnDead(int killer, int me, std::string killtype) {
  // The hooks run before the destruction is scheduled, while the object still exists even with a
  // DestroyDelay of 0.
  OnThisThingDead();
  OnKilled(killer, me, killtype);
  if (DestroyOnDead) GetWorld().Destroy(&gameObject(), DestroyDelay);
}

void DamageManager::OnDestroy() {
  // The hook is held back during shutdown, which relies on OnQuit having set isQuitting before the
  // objects are torn down.
  if (!isQuitting) OnDestroyed();
}

void DamageManager::OnQuit() {
  isQuitting = true;
}

}  // namespace kelto
