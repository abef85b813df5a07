// The character core: type description, identity, creation and start, stances and the small
// movement commands, the spawn placement and the chat line. The transform sync lives in
// character_sync.cpp, the attacks in character_attacks.cpp, interaction and the master's spawns
// in character_interaction.cpp, save and load in character_save.cpp, the motor link in
// character_motor_link.cpp.
#include "characters/character_system.h"

#include "characters/character_look.h"
#include "characters/character_transforms.h"
#include "characters/fps_ray_active.h"
#include "characters/player_manager.h"
#include "characters/player_spawner.h"
#include "characters/text3d.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "items/fps_item_equipment.h"
#include "match/chat_log.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "network/sender_checks.h"
#include "platform/animation/animator.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"

namespace kelto {

void BodyStatePreset::Describe(RecordBuilder<BodyStatePreset>& r) {
  r.Field("MoveSpeed", &BodyStatePreset::MoveSpeed)
      .Field("MoveSpeedMax", &BodyStatePreset::MoveSpeedMax)
      .Field("FPSCameraMinY", &BodyStatePreset::FPSCameraMinY)
      .Field("FPSCameraMaxY", &BodyStatePreset::FPSCameraMaxY)
      .Field("UpperChestOffset", &BodyStatePreset::UpperChestOffset)
      .Field("UpperWeightBlend", &BodyStatePreset::UpperWeightBlend);
}

void CharacterSystem::Describe(TypeBuilder<CharacterSystem>& type) {
  type.Field("characterKey", &CharacterSystem::characterKey)
      .Field("inventory", &CharacterSystem::inventory)
      .Field("animator", &CharacterSystem::animator)
      .Field("rayActive", &CharacterSystem::rayActive)
      .Field("controller", &CharacterSystem::controller)
      .Field("Sprint", &CharacterSystem::Sprint)
      .Field("MovementPreset", &CharacterSystem::MovementPreset)
      .Field("CurrentMoveSpeed", &CharacterSystem::CurrentMoveSpeed)
      .Field("CurrentMoveSpeedMax", &CharacterSystem::CurrentMoveSpeedMax)
      .Field("TurnSpeed", &CharacterSystem::TurnSpeed)
      .Field("movementIndex", &CharacterSystem::movementIndex)
      .Field("PrimaryWeaponDistance", &CharacterSystem::PrimaryWeaponDistance)
      .Field("PrimaryItemType", &CharacterSystem::PrimaryItemType)
      .Field("AttackType", &CharacterSystem::AttackType)
      .Field("Damage", &CharacterSystem::Damage)
      .Field("DamageLength", &CharacterSystem::DamageLength)
      .Field("Penetrate", &CharacterSystem::Penetrate)
      .Field("DamageOffset", &CharacterSystem::DamageOffset)
      .Field("DamageSound", &CharacterSystem::DamageSound)
      .Field("SoundIdle", &CharacterSystem::SoundIdle)
      .Field("SendRate", &CharacterSystem::SendRate)
      .Field("FarSendRate", &CharacterSystem::FarSendRate)
      .Field("SyncDistance", &CharacterSystem::SyncDistance)
      .Field("isServerControl", &CharacterSystem::isServerControl)
      .Field("spdMovAtkMult", &CharacterSystem::spdMovAtkMult);
  Replicate(type, &CharacterSystem::characterKey);
  Replicate(type, &CharacterSystem::movementIndex);
  type.Message("PickupItemCallback", &CharacterSystem::PickupItemCallback)
      .Message("PickupItemBackpackCallback", &CharacterSystem::PickupItemBackpackCallback)
      .Message("PickupStockCallback", &CharacterSystem::PickupStockCallback);
  using C = CharacterSystem;
  type.Remote("CmdUpdateTransform", &C::CmdUpdateTransform, From::Owner)
      .Remote("RpcChangeState", &C::RpcChangeState, From::Owner)
      .Remote("RpcAttackAnimation", &C::RpcAttackAnimation, From::Controller)
      .Remote("CmdattackTo", &C::CmdattackTo, From::Controller)
      .Remote("RpcdoDamage", &C::RpcdoDamage, From::Controller)
      .Remote("RpcdoDamagebyItemIndex", &C::RpcdoDamagebyItemIndex, From::Owner)
      .Remote("RpcdoOverlapDamage", &C::RpcdoOverlapDamage, From::Controller)
      .Remote("CmdDirectObjectInteractive", &C::CmdDirectObjectInteractive, From::Owner)
      .Remote("CmdInteractive", &C::CmdInteractive, From::Owner)
      .Remote("RpcReciveItem", &C::RpcReciveItem, From::Master)
      .Remote("TargetReciveItemBackpack", &C::TargetReciveItemBackpack, From::Master)
      .Remote("TargetReciveStock", &C::TargetReciveStock, From::Master)
      .Remote("CmdSaveCharacterData", &C::CmdSaveCharacterData, From::Owner)
      .Remote("CmdGetSaveData", &C::CmdGetSaveData, From::Owner)
      .Remote("TargetGetData", &C::TargetGetData, From::Master)
      .Remote("CmdRequestSpawnObject", &C::CmdRequestSpawnObject, From::Owner)
      .Remote("CmdRequestThrowObject", &C::CmdRequestThrowObject, From::Owner)
      .Remote("RpcGotMessage", &C::RpcGotMessage, From::Owner)
      .Remote("RpcOnSpawned", &C::RpcOnSpawned, From::Owner);
}

CharacterSystem::CharacterSystem() = default;

// --- identity ---

bool CharacterSystem::IsControlledHere() const {
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  if (!view || view->ViewId() == 0) return true;  // not networked: this peer is all there is
  if (view->IsRoomObject()) return Net().IsMasterClient();
  return view->IsMine();
}

const BodyStatePreset* CharacterSystem::CurrentPreset() const {
  return movementIndex < MovementPreset.size() ? &MovementPreset[movementIndex] : nullptr;
}

// --- hooks ---

void CharacterSystem::OnCreate() {
  DamageManager::OnCreate();
  FindMotor();
  controller = gameObject().GetComponent<CharacterController>();
  if (!Audiosource) Audiosource = gameObject().GetComponent<AudioSource>();
  if (!animator) animator = gameObject().GetComponentInChildren<Animator>(true);
  if (!rayActive) rayActive = gameObject().GetComponent<FPSRayActive>();
  if (!inventory) inventory = gameObject().GetComponent<CharacterInventory>();
  spdMovAtkMult = 1;
  WearCreationLook(gameObject());
  HoldAtCurrentPlace();
  // The batches of transforms need their receiver on every peer before the first arrives.
  if (Net().InRoom() && !Net().OfflineMode()) CharacterTransforms::Of(GetWorld());
  if (Animator* anim = animator.Get()) {
    anim->applyRootMotion = false;
    // The master traces every shot against the body's colliders, headless or not: the parts
    // that carry them follow the stance on every peer, whether or not it shows the body.
    for (Collider* part : gameObject().GetComponentsInChildren<Collider>(true))
      if (&part->gameObject() != &gameObject()) anim->KeepPosed(part->gameObject());
  }
}

void CharacterSystem::OnStart() {
  DamageManager::OnStart();
  // A label placed in the character's own template stands in for a NameTag template.
  if (!nameTag) {
    nameTag = gameObject().GetComponentInChildren<Text3D>(true);
    if (Text3D* text = nameTag.Get()) text->SetText(UserName());
  }
  Kelto& registry = Kelto::Current();
  if (IsMine()) {
    gameObject().SendMessage("OnPlayerAuthorized");
    SpawnAt(SpawnPoint(-1));
    if (GameManager* settings = registry.gameManager.Get()) settings->PlayerNetID = NetID();
  }
  RegisterInPlayerTable(false);
}

void CharacterSystem::RegisterInPlayerTable(bool onlyIfMissing) {
  if (!Net().IsMasterClient()) return;
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  PlayersManager* players = match ? match->playersManager.Get() : nullptr;
  if (!players || (onlyIfMissing && players->GetPlayerData(NetID()).ID == NetID())) return;
  // A dead character missing from the table is a body its owner already cleared away there;
  // entering it again would count it as a living one with no deaths.
  if (onlyIfMissing && !IsAlive) return;
  const NetworkView* view = gameObject().GetComponent<NetworkView>();
  const NetPlayer* owner = view ? view->Owner() : nullptr;
  // The table's team tag is the character's own team number; team 0 (no team) is the empty tag.
  std::string team = Team() == 0 ? std::string() : std::to_string(Team());
  players->UpdatePlayerInfo(NetID(), 0, 0, owner ? owner->nickname : "Bot", team, "", true);
}

void CharacterSystem::OnMasterClientSwitched(const NetPlayer& newMaster) {
  DamageManager::OnMasterClientSwitched(newMaster);
  if (newMaster.isLocal) RegisterInPlayerTable(true);
}

void CharacterSystem::OnFrame() {
  CharacterUpdate();
  DamageManager::OnFrame();
}

// --- movement ---

float CharacterSystem::GetCurrentMoveSpeed() {
  if (const BodyStatePreset* preset = CurrentPreset()) {
    CurrentMoveSpeed = preset->MoveSpeed;
    CurrentMoveSpeedMax = preset->MoveSpeedMax;
    // Humans blend an upper-body layer per stance; an animal's controller has none.
    if (Animator* anim = animator.Get(); anim && anim->LayerCount() > 1)
      anim->SetLayerWeight(1, preset->UpperWeightBlend);
  } else {
    SetMovementIndex(0);  // the master puts an unknown stance back to standing
  }
  if (Sprint) CurrentMoveSpeed = CurrentMoveSpeedMax;
  return CurrentMoveSpeed;
}

void CharacterSystem::Move(Vec3 v) {
  if (MotorActive()) MotorSetInput(v);
}

void CharacterSystem::MoveTo(Vec3 dir) {
  Move(dir * GetCurrentMoveSpeed() * spdMovAtkMult);
}

void CharacterSystem::MoveToPosition(Vec3 position) {
  Vec3 d = position - gameObject().Position();
  d.y = 0;
  d = ClampMagnitude(d, 1);
  float length = Magnitude(d);
  Move(Normalized(d) * GetCurrentMoveSpeed() * length * spdMovAtkMult);
  if (length > 0)
    gameObject().SetRotation(
        Slerp(gameObject().Rotation(), LookRotation(d), Clock().deltaTime * length));
}

void CharacterSystem::Sit() {
  if (!MotorGrounded()) return;
  int next = movementIndex + 1;
  ChangeState(uint8_t(next > kProne ? kStand : next));
}

void CharacterSystem::ChangeState(uint8_t state) {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcChangeState", RpcTarget::All, state);
  else
    SetMovementIndex(state);
}

void CharacterSystem::RpcChangeState(uint8_t state) {
  // Only the master applies it; a stance asked for by someone else's peer is refused.
  if (!Net().IsMasterClient()) return;
  SetMovementIndex(state);
}

void CharacterSystem::Jump() {
  if (MotorGroundNormal().y > 0.01f && !jumped) {
    if (Animator* anim = animator.Get()) anim->SetTrigger("Jump");
    jumped = true;
  } else {
    jumped = false;
  }
}

void CharacterSystem::Reload() {
  CharacterInventory* inv = inventory.Get();
  FPSItemEquipment* item = inv ? inv->FPSEquipment.Get() : nullptr;
  if (item && item->Reload())
    if (Animator* anim = animator.Get()) anim->SetTrigger("Reload");
}

// --- spawn placement and chat ---

void CharacterSystem::HoldAtCurrentPlace() {
  Vec3 position = gameObject().Position();
  float yaw = gameObject().EulerAngles().y;
  if (Net().IsMasterClient()) {
    SetPositionSync(position);
    SetRotationYSync(yaw);
  } else {
    // The master's values follow; until then the others hold the character here (a networked
    // character is created where its creator put it, not at the origin).
    positionSync = position;
    rotationYSync = yaw;
  }
  // No interpolation from an old place: the detector sees these values as already taken.
  positionSyncTmp = positionSync;
  rotationYSyncTmp = rotationYSync;
  positionLate = positionLastTrip = positionSync;
  previousPosition = position;
}

Vec3 CharacterSystem::SpawnPoint(int spawner) const {
  // A level without spawners keeps where the character was put: the room's start point on
  // creation, the place of death on a respawn (rather than the origin the search gives).
  PlayerManager* players = Kelto::Current().playerManager.Get();
  if (!players || !GetWorld().FindObjectOfType<PlayerSpawner>()) return gameObject().Position();
  return players->FindASpawnPoint(spawner);
}

void CharacterSystem::SpawnAt(Vec3 position) {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcOnSpawned", RpcTarget::All, position);
  else
    RpcOnSpawned(position);
}

void CharacterSystem::RpcOnSpawned(Vec3 position) {
  // The owner's spawn point places every copy; one outside the level places none.
  if (!InsideLevel(position)) {
    RefuseCall(*this, "RpcOnSpawned", "the position is outside the level");
    return;
  }
  gameObject().SetPosition(position);
  HoldAtCurrentPlace();
}

void CharacterSystem::RpcGotMessage(std::string text) {
  ReceiveChatText(*this, text);
}

}  // namespace kelto
