/*
 * Adds the human part to the character core: animation, pills and healing, kill reports and
 * respawn. Each override does its own step first and then hands over to CharacterSystem; only the
 * damage gate can keep that call from happening. Pill and heal requests travel from UsePill and
 * UseHeal to CmdUsepill and CmdUseheal on the master, which charges a remote owner one item and
 * changes the replicated values, and PillUpdate then turns the stock into health over time. A
 * consumable must ask for its heal before its pill gain, because pillPaidByHeal carries the
 * payment from one to the other.
 */
#include "characters/human_character.h"

#include <algorithm>
#include <utility>

#include "characters/character_motor.h"
#include "characters/fps_controller.h"
#include "characters/onlooker_camera.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "match/score_manager.h"
#include "network/sender_checks.h"
#include "platform/animation/animator.h"
#include "platform/engine/component_type.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/character_controller.h"

namespace kelto {

namespace {
// The pill tick: first a second after start, then every second.
constexpr float kPillPeriod = 1;
}  // namespace

// --- shared by the human characters ---

namespace human {

void SetStanceParameters(CharacterSystem& character, bool falling) {
  Animator* anim = character.animator.Get();
  if (!anim) return;
  // Set whether or not there is a motor; without one, only "Falling" keeps its last value.
  anim->SetInt("BodyState", character.MovementIndex());
  if (falling)
    if (CharacterMotor* motor = character.Motor.Get()) anim->SetBool("Falling", motor->IsFalling());
}

void SetMoveParameters(CharacterSystem& character, float magnitude, float side) {
  if (Animator* anim = character.animator.Get()) {
    anim->SetFloat("Velocity", magnitude);
    anim->SetFloat("SideVelocity", side);
  }
}

void SetAttackParameters(CharacterSystem& character, bool attacking, int attacktype) {
  Animator* anim = character.animator.Get();
  if (!anim) return;
  // With attacking false only the attack type changes and no recoil is triggered.
  if (attacking) anim->SetTrigger("Shoot");
  anim->SetInt("Shoot_Type", attacktype);
}

bool BattleAllowsDamage() {
  GameManager* settings = Kelto::Current().gameManager.Get();
  return !settings || settings->IsBattleStart;
}

void SetControlsEnabled(CharacterSystem& character, bool enable) {
  GameObject& self = character.gameObject();
  // Looked up by type name, so this code does not depend on the view's class.
  if (Component* view = self.GetComponentByTypeName("PlayerView")) view->SetEnabled(enable);
  if (auto* controls = self.GetComponent<FPSController>()) controls->SetEnabled(enable);
  if (CharacterMotor* motor = character.Motor.Get()) {
    motor->SetEnabled(enable);
    // The reset runs on disabling as well as on enabling.
    motor->Reset();
  }
  if (CharacterController* capsule = character.controller.Get()) capsule->SetEnabled(enable);
  if (!enable) self.SendMessage("NoVehicle");  // a hidden character sits in no vehicle
}

void ReportKill(CharacterSystem& character, int killer, int me) {
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  ScoreManager* scores = match ? match->scoreManager.Get() : nullptr;
  // Without a score manager nothing is reported, not even the owner's death to the match.
  if (!scores) return;
  const NetworkView* view = character.gameObject().GetComponent<NetworkView>();
  // A character with no network view or no owner skips this step, but its kill is still scored
  // below.
  if (const NetPlayer* owner = view ? view->Owner() : nullptr) match->PlayerKilled(*owner);
  scores->UpdateScore(killer, me, 1);
}

void RemoveFromPlayers(CharacterSystem& character) {
  // Every peer destroys its own copy, so the master check leaves a single removal. RemovePlayer is
  // keyed by NetID, and -1 is treated as having no row.
  if (!NetworkClient::Of(character.GetWorld()).IsMasterClient() || character.NetID() == -1) return;
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  if (PlayersManager* players = match ? match->playersManager.Get() : nullptr)
    players->RemovePlayer(character.NetID());
}

uint8_t AddBounded(uint8_t value, uint8_t num, uint8_t max) {
  // 200 + 100 with max 100 gives 100, where an 8-bit sum would wrap to 44. A value already above
  // max comes back lowered to max.
  return uint8_t(std::min<int>(max, int(value) + int(num)));
}

}  // namespace human

// --- HumanCharacter ---

void HumanCharacter::Describe(TypeBuilder<HumanCharacter>& type) {
  type.Field("pill", &HumanCharacter::pill)
      .Field("PillMax", &HumanCharacter::PillMax)
      .Field("RegetRate", &HumanCharacter::RegetRate)
      .Field("SpectreOnDead", &HumanCharacter::SpectreOnDead)
      .Field("PillItems", &HumanCharacter::PillItems)
      .Message("OnEquipChanged", &HumanCharacter::OnEquipChanged);
  Replicate(type, &HumanCharacter::pill);
  type.Remote("CmdUsepill", &HumanCharacter::CmdUsepill, From::Owner)
      .Remote("CmdUseheal", &HumanCharacter::CmdUseheal, From::Owner);
}

HumanCharacter::HumanCharacter() = default;

void HumanCharacter::OnStart() {
  // Gives the animator the current attack type before the first attack or equipment change would
  // set it.
  if (Animator* anim = animator.Get()) anim->SetInt("Shoot_Type", AttackType);
  // The timer runs on every peer and PillUpdate checks for the master at each tick, so a peer that
  // becomes master later carries on without starting a timer.
  InvokeRepeating([this] { PillUpdate(); }, kPillPeriod, kPillPeriod);
  CharacterSystem::OnStart();
}

void HumanCharacter::OnFrame() {
  // The stance and fall go to the animator before the core's work, which sets the move values;
  // a character without an animator still syncs, moves and clamps its health.
  human::SetStanceParameters(*this, true);
  CharacterSystem::OnFrame();
}

void HumanCharacter::PillUpdate() {
  // The check for an empty stock also keeps pill - 1 below from wrapping to 255.
  if (!Net().IsMasterClient() || pill == 0 || hp == 0) return;
  // A pill is spent even at full health. With hp 98, HPmax 100, RegetRate 1 and 5 pills, two ticks
  // heal to 100 and the other three use up the stock without effect.
  if (hp < HPmax) SetHP(human::AddBounded(hp, RegetRate, HPmax));
  SetPill(uint8_t(pill - 1));
}

// --- pills and healing ---

void HumanCharacter::UsePill(uint8_t num) {
  // Without a live view the handler runs directly on this peer, where its own master check still
  // applies.
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdUsepill", RpcTarget::MasterClient, num);
  else
    CmdUsepill(num);
}

void HumanCharacter::UseHeal(uint8_t num) {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdUseheal", RpcTarget::MasterClient, num);
  else
    CmdUseheal(num);
}

// The order of the payment tests matters. A call sent from this peer is free and leaves
// pillPaidByHeal alone; otherwise the exchange reads and clears that flag in one step, so one heal
// covers one pill gain; an item is taken only when neither applies.
void HumanCharacter::CmdUsepill(uint8_t num) {
  if (!Net().IsMasterClient()) return;
  // A consumable that heals first has paid for its pill gain with that heal.
  bool paid = SentFromHere(*this) || std::exchange(pillPaidByHeal, false) || TakePillItem();
  if (!paid) {
    RefuseCall(*this, "CmdUsepill", "the character holds no pill");
    return;
  }
  SetPill(human::AddBounded(pill, num, PillMax));
}

void HumanCharacter::CmdUseheal(uint8_t num) {
  if (!Net().IsMasterClient()) return;
  // Checked before any item is taken, so a heal refused for a dead character costs nothing.
  if (hp == 0) {
    Log::Warning(Cat("[Character] CmdUseheal on ", Name(), " ignored: the character is dead."));
    return;
  }
  // A remote owner heals only by using up one of its consumables on the master's copy; the
  // pill gain the same consumable asks for next is then already paid.
  if (!SentFromHere(*this)) {
    if (!TakePillItem()) {
      RefuseCall(*this, "CmdUseheal", "the character holds nothing to heal with");
      return;
    }
    // A flag, not a counter: two heals in a row still prepay a single pill gain. A consumable
    // asking for a heal of 20 and then 30 pills thus removes one item in total.
    pillPaidByHeal = true;
  }
  SetHP(human::AddBounded(hp, num, HPmax));
}

// A request carries only an amount, so the order of PillItems decides: the first listed item found
// in the inventory is the one removed.
bool HumanCharacter::TakePillItem() {
  ItemManager* catalogue = Kelto::Current().itemManager.Get();
  CharacterInventory* inv = inventory.Get();
  if (!catalogue || !inv) return false;
  for (const TemplateRef& pillItem : PillItems) {
    ItemData* entry = catalogue->GetItem(catalogue->IndexOfTemplate(pillItem.name));
    // The result of the removal is final; if it fails, later entries are not tried.
    if (entry && inv->CheckItem(entry, 1)) return inv->RemoveItem(entry, 1);
  }
  return false;
}

// --- damage, death and respawn ---

void HumanCharacter::DoApplyDamage(uint8_t damage, Vec3 direction, int attackerID,
                                   uint8_t attackerTeam) {
  // Returning here drops the hit entirely, so the core never sees the damage or the attacker.
  if (!human::BattleAllowsDamage()) return;
  CharacterSystem::DoApplyDamage(damage, direction, attackerID, attackerTeam);
}

void HumanCharacter::SetEnable(bool enable) {
  human::SetControlsEnabled(*this, enable);
  CharacterSystem::SetEnable(enable);
}

void HumanCharacter::OnKilled(int killer, int me, std::string killtype) {
  // The report goes out before the core handles the kill. killtype is moved into the core call and
  // must not be read after it.
  human::ReportKill(*this, killer, me);
  CharacterSystem::OnKilled(killer, me, std::move(killtype));
}

// The drop message has to go out while the inventory is still filled, since OnRespawn empties it
// and anything not dropped by then is gone.
void HumanCharacter::OnThisThingDead() {
  if (NetID() != -1) RemoveCharacterData();
  // The body's item droppers (loot module) leave its inventory and loot in the world.
  gameObject().SendMessage("DropItem");
  CharacterSystem::OnThisThingDead();
}

void HumanCharacter::OnRespawn(int spawner) {
  // The controlling peer chooses the spawn point and places every copy there at once, so all
  // peers agree on it (a point drawn on each peer would differ until the next transform).
  if (IsControlledHere()) SpawnAt(SpawnPoint(spawner));
  if (CharacterInventory* inv = inventory.Get()) {
    // Clearing comes first; in the reverse order the starter items would be wiped as well.
    inv->RemoveAllItem();
    inv->SetupStarterItem();
  }
  gameObject().SendMessage("Respawn");
  CharacterSystem::OnRespawn(spawner);
}

void HumanCharacter::OnDestroyed() {
  // Needs the character's NetID and world, so it runs ahead of the core's teardown.
  human::RemoveFromPlayers(*this);
  CharacterSystem::OnDestroyed();
}

void HumanCharacter::OnDeadBodySpawned(GameObject* deadbody) {
  if (SpectreCamera* spectre = GetWorld().FindObjectOfType<SpectreCamera>(true))
    if (SpectreOnDead && IsMine()) spectre->LookingAtObject(deadbody);
  CharacterSystem::OnDeadBodySpawned(deadbody);
}

// --- animation ---

void HumanCharacter::PlayAttackAnimation(bool attacking, int attacktype) {
  human::SetAttackParameters(*this, attacking, attacktype);
  CharacterSystem::PlayAttackAnimation(attacking, attacktype);
}

void HumanCharacter::PlayMoveAnimation(float magnitude, float side) {
  human::SetMoveParameters(*this, magnitude, side);
  CharacterSystem::PlayMoveAnimation(magnitude, side);
}

void HumanCharacter::OnEquipChanged(int type) {
  // Changes the pose as soon as the equipment does; the next attack overwrites the value with its
  // own type.
  if (Animator* anim = animator.Get()) anim->SetInt("Shoot_Type", type);
}

}  // namespace kelto
