#pragma once
// The core of every character: human players, bots and animals. It adds to the health of
// DamageManager the movement state, the transform synchronisation, the attacks, interaction,
// the pickup callbacks, save and load, the master's spawning of placed and thrown objects, the
// chat line delivery and the spawn placement.
//
// Control: the owner's peer controls a player's character, the master client a room-owned one
// (bots, animals). The controlling peer runs the motor; every other peer interpolates.
//
// Transform sync: the controlling peer looks at its position and yaw SendRate times a second
// while another player is within SyncDistance, FarSendRate times a second otherwise (the choice
// refreshed once a second), never while dead, and sends them only when they moved more than
// kSyncMoveThreshold or turned more than kSyncTurnThreshold since its last send: a character at
// rest sends nothing, a slow one less often than the rate. The owner sends to the master
// ("CmdUpdateTransform"); the master stores the values in PositionSync / RotationYSync and
// publishes them with the frame's batch of all characters (CharacterTransforms), which the
// others take into the same values. A receiving peer replays the last step (from the sample
// before to the latest one) over the measured time between their arrivals, smoothed by 0.6 a
// frame, and so stops at the latest sample.
//
// Attacks are traced on every peer from the same one-byte seed ("RpcdoDamage",
// "RpcdoDamagebyItemIndex", "RpcdoOverlapDamage"); only the master's trace changes health.
//
// Senders (declared with each call): requests to the master ("Cmd…") that act on this
// character come from its owner (the master itself for a room-owned character), the traced
// attacks from its controlling peer, deliveries from the master. The save requests are taken
// only for records of the sender's own user id; a throw or placement only within the item's
// reach, for an item the character carries on the master's copy of its inventory (which gives
// up the unit the use takes), a placement only where an area takes the item. Everything else
// is refused with a warning.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "characters/damage_manager.h"
#include "items/character_inventory.h"
#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class Animator;
class CharacterController;
class CharacterMotor;
class FPSRayActive;
class ItemBackpack;
class ItemData;
struct ItemUseNumbers;

// One stance: the speeds, the first-person pitch limits and the upper-body pose in it.
struct BodyStatePreset {
  static void Describe(RecordBuilder<BodyStatePreset>& r);

  float MoveSpeed = 3;
  float MoveSpeedMax = 5;
  float FPSCameraMinY = -90;
  float FPSCameraMaxY = 90;
  float UpperChestOffset = -90;  // degrees added to the owner's camera pitch for the aiming pose
  float UpperWeightBlend = 1;    // weight of the animator's upper-body layer (layer 1)
};

class CharacterSystem : public DamageManager, public InventoryCharacter {
  KELTO_COMPONENT(CharacterSystem, DamageManager)
 public:
  static void Describe(TypeBuilder<CharacterSystem>& type);
  CharacterSystem();

  // Stance indices of the default stance cycle (Sit).
  static constexpr uint8_t kStand = 0;
  static constexpr uint8_t kCrouch = 1;
  static constexpr uint8_t kProne = 2;

  Handle<CharacterInventory> inventory;  // found on creation
  Handle<Animator> animator;             // found on creation
  Handle<FPSRayActive> rayActive;        // found on creation
  Handle<CharacterController> controller;
  Handle<CharacterMotor> Motor;  // found on creation; absent on characters without one
  bool Sprint = false;           // set by the controls
  std::vector<BodyStatePreset> MovementPreset{BodyStatePreset{}};
  float CurrentMoveSpeed = 0.9f;
  float CurrentMoveSpeedMax = 1.5f;
  float TurnSpeed = 5;
  Vec3 MoveVelocity{0, 0, 0};  // smoothed world velocity, drives the move animation
  float PrimaryWeaponDistance = 1;
  int PrimaryItemType = 0;
  int AttackType = 0;
  // The built-in attack (DoDamage without arguments).
  uint8_t Damage = 2;
  float DamageLength = 1;
  uint8_t Penetrate = 1;
  Vec3 DamageOffset{0, 1, 0};
  std::vector<SoundRef> DamageSound;  // when this character's attack hits something
  std::vector<SoundRef> SoundIdle;
  // Transform sends per second near a player (5 a second, one every 0.2 s) and when alone
  // (one every 2 s); a player within SyncDistance counts as near.
  float SendRate = 5;
  float FarSendRate = 0.5f;
  float SyncDistance = 10;
  bool isSeeAround = false;  // refreshed at most once a second
  float currentSendingRate = 0;
  bool isServerControl = false;  // the motor runs on a peer that does not own the character
  float spdMovAtkMult = 1;

  // --- sync state (see the banner) ---
  // What this peer last sent of its own character (a sample moves the character at least
  // this far or turns it this much, in metres and degrees).
  static constexpr float kSyncMoveThreshold = 0.03f;
  static constexpr float kSyncTurnThreshold = 1.0f;
  std::optional<Vec3> positionSent;
  float rotationYSent = 0;
  Vec3 positionSyncTmp{0, 0, 0};
  float rotationYSyncTmp = 0;
  Vec3 positionLastTrip{0, 0, 0};
  Vec3 positionLate{0, 0, 0};
  double timeTmpsending = 0;
  double timeLastTrip = 0;
  double latencyTime = 0;
  Vec3 positionInterpolate{0, 0, 0};
  Quat rotationInterpolate = QuatIdentity;
  Vec3 previousPosition{0, 0, 0};
  double updateTimeTmp = 0;
  bool jumped = false;
  float sidevel = 0;

  // --- replicated values (the setters act on the master client only, and only on change) ---
  const std::string& CharacterKey() const { return characterKey; }
  void SetCharacterKey(const std::string& value) { characterKey.Set(value); }
  uint8_t MovementIndex() const { return movementIndex; }
  void SetMovementIndex(uint8_t value) { movementIndex.Set(value); }
  Vec3 PositionSync() const { return positionSync; }
  void SetPositionSync(Vec3 value) { PublishTransform(value, rotationYSync); }
  float RotationYSync() const { return rotationYSync; }
  void SetRotationYSync(float value) { PublishTransform(positionSync, value); }
  // Master client only, and only on change: stores both values and sends them with the
  // frame's batch.
  void PublishTransform(Vec3 position, float rotationY);
  // The values from the master's batch.
  void ReceiveTransform(Vec3 position, float rotationY);

  // The preset of the current stance, or null when the index is outside MovementPreset.
  const BodyStatePreset* CurrentPreset() const;
  // This peer controls the character: its owner, or the master client for a room-owned one.
  bool IsControlledHere() const;
  bool IsSeeAround() const override { return isSeeAround; }

  // --- movement ---
  // Copies the stance preset's speeds (resetting an out-of-range stance to 0) and returns the
  // walking or, while Sprint is set, the sprinting speed.
  float GetCurrentMoveSpeed();
  void Move(Vec3 v);      // the motor's input direction
  void MoveTo(Vec3 dir);  // dir scaled by the stance speed
  void MoveToPosition(Vec3 position);
  void Sit();  // stand → crouch → prone → stand, only while grounded
  void ChangeState(uint8_t state);

  // --- virtual operations, after those of DamageManager ---
  virtual void PlayAttackAnimation(bool /*attacking*/, int /*attacktype*/) {}
  virtual void PlayMoveAnimation(float /*magnitude*/, float /*side*/) {}
  virtual void Jump();
  virtual void Reload();

  // --- attacks ---
  void AttackAnimation(int attacktype);
  void AttackAnimation();
  void AttackTo(Vec3 direction, uint8_t attacktype);
  void DoDamage(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team);
  void DoDamage();  // the built-in attack
  void DoDamageByItemIndex(Vec3 origin, Vec3 direction, int itemid, uint8_t seed);
  void DoOverlapDamage(Vec3 origin, Vec3 direction, uint8_t damage, float distance, float dot,
                       int id, uint8_t team);
  void PlayDamageSound();
  void PlayIdleSound();

  // --- interaction ---
  void Interactive(GameObject* target);
  void Interactive(Vec3 origin, Vec3 direction);
  void Checking(Vec3 origin, Vec3 direction);

  // --- pickup callbacks (called by the picked-up object on the master client) ---
  void PickupItemCallback(ItemData* item);
  void PickupItemBackpackCallback(ItemBackpack* item);
  // `box` is a storage box's object: its ItemStocker and the box's own inventory.
  void PickupStockCallback(GameObject* box);

  // --- save and load through the player-save component (skipped while there is none) ---
  void SaveCharacterData(bool saveToHost);
  void LoadCharacterData(bool saveToHost);
  void RemoveCharacterData();
  // The record suffix of this character: user id, level name, character key, player name.
  std::string SaveKey() const;

  // --- hooks ---
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  // A new master gives this character a row in the player table when the old one had not.
  void OnMasterClientSwitched(const NetPlayer& newMaster) override;

  // --- remote calls ---
  void CmdUpdateTransform(Vec3 position, float rotationY);
  void RpcChangeState(uint8_t state);
  void RpcAttackAnimation(uint8_t attacktype);
  void CmdattackTo(Vec3 direction, uint8_t attacktype);
  void RpcdoDamage(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                   uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team);
  void RpcdoDamagebyItemIndex(Vec3 origin, Vec3 direction, int itemid, uint8_t seed);
  void RpcdoOverlapDamage(Vec3 origin, Vec3 direction, uint8_t damage, float distance, float dot,
                          int id, uint8_t team);
  void CmdDirectObjectInteractive(int viewId);
  void CmdInteractive(Vec3 origin, Vec3 direction);
  void RpcReciveItem(std::string itemid, int numtag, int num);
  void TargetReciveItemBackpack(std::string itemdata);
  void TargetReciveStock(int viewId);
  void CmdSaveCharacterData(std::string savedata);
  void CmdGetSaveData(std::string hasKey);
  void TargetGetData(std::string data);
  void CmdRequestSpawnObject(Vec3 position, Quat rotation, std::string itemID,
                             std::string itemData);
  void CmdRequestThrowObject(Vec3 position, Quat rotation, std::string itemID, Vec3 force);
  void RpcGotMessage(std::string text);
  void RpcOnSpawned(Vec3 position);

 protected:
  // The per-frame work before the hit point clamp (sync, send, interpolate, animate).
  void CharacterUpdate();
  // Where this character (re)spawns: the player manager's spawn point for spawner number
  // `spawner` (-1: any), or where it stands when there is no player manager or the level has
  // no spawners.
  Vec3 SpawnPoint(int spawner) const;
  // Places the character at `position` on every peer ("RpcOnSpawned" from its owner), so every
  // copy stands there at once with nothing to interpolate from its old place.
  void SpawnAt(Vec3 position);
  // Makes the object's current position and yaw the synchronised ones, with nothing left to
  // interpolate (on creation and when spawned somewhere).
  void HoldAtCurrentPlace();
  // Master client: the character's row in the match's player table (its owner's nickname, or
  // "Bot", and its own team). With `onlyIfMissing`, a row it has already is left as it stands.
  void RegisterInPlayerTable(bool onlyIfMissing);
  // Where this peer last knew the character to be: its own position where it runs here, else
  // the latest transform its owner reported.
  Vec3 KnownPosition() const;
  // True when `point` lies within `reach` of KnownPosition, plus what the character's body
  // spans and what it may have moved since its last transform report (its fastest stance over
  // the longest interval between reports). Refuses `call` otherwise.
  bool WithinReach(const Vec3& point, float reach, std::string_view call) const;

  Replicated<std::string, "RpcSetCharacterKey"> characterKey{this, ""};
  Replicated<uint8_t, "RpcSetMovementIndex"> movementIndex{this, 0};
  // Travel in CharacterTransforms' batches, not as replicated values of their own.
  Vec3 positionSync{0, 0, 0};
  float rotationYSync = 0;

 private:
  // The motor's side of the link, kept in one file (character_motor_link.cpp).
  bool HasMotor() const;
  bool MotorActive() const;    // present, active and enabled
  bool MotorGrounded() const;  // false without a motor
  Vec3 MotorGroundNormal() const;
  Vec3 MotorVelocity() const;
  void MotorSetInput(Vec3 direction);
  void MotorFollow(int stance, bool enabled);
  bool MotorEnabled() const;
  void FindMotor();

  // The most one attack of this character may ask for: its built-in attack, or the largest
  // numbers of any firearm its inventory holds. The one in hand is among them; other peers'
  // copies of the inventory do not know which one is in hand.
  struct AttackLimits {
    uint8_t rays = 1;
    uint8_t damage = 0;
    float distance = 0;
    uint8_t penetrate = 1;
  };
  AttackLimits MaxAttack() const;

  void SyncUpdate(float frameTime);
  void AnimationUpdate(float frameTime);
  // The master's checks on a throw or placement this character asks for: the object appears
  // within the item's reach of the character, which carries the item; the unit the use takes
  // leaves the master's copy of a remote owner's inventory here. Refuses `call` otherwise.
  bool AllowsUse(const ItemData& item, const ItemUseNumbers& use, const Vec3& position,
                 std::string_view call);
  void TraceShot(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread, uint8_t seed,
                 uint8_t damage, float distance, uint8_t penetrate, int id, uint8_t team);
};

}  // namespace kelto
