#pragma once
// Health of everything that can be hurt or killed: characters (the character core derives from
// this), vehicles, loot boxes and breakable props.
//
// Authority: the master client alone subtracts damage and writes the replicated values (HP,
// Team, LastHitByID); every other peer applies what the master sends. The same hit reaches
// every peer (each peer traces every shot), so ApplyDamage runs everywhere: each peer plays the
// pain sound, only the master's call changes health.
//
// Life cycle: alive → a hit takes hp to 0 on the master → "RpcSetHp" 0 everywhere → hidden
// (SetEnable(false)) and the dead body spawned once per death → "RpcOnDead" runs the death hooks
// on every peer and, with DestroyOnDead, destroys the object locally after DestroyDelay → or the
// owner asks for a respawn ("CmdRespawn" → "RpcRespawn"): hp = HPmax re-enables the object on
// every peer and OnRespawn clears the dead-body flag.
//
// Senders (declared with each call): the replicated values, "RpcOnDead" and "RpcRespawn" come
// from the master client, "CmdRespawn" from the object's owner. The replicated values reach late
// joiners too, so a dead character is dead, on its team, for a player who enters afterwards.
//
// Subclasses override the virtual hooks; their order below is the order the game's classes
// extend them in (creation, start, frame, then the damage and death hooks).
#include <cstdint>
#include <string>
#include <vector>

#include "characters/damage_types.h"
#include "network/replicated.h"
#include "platform/audio/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class Text3D;

class DamageManager : public NetworkCallbacks {
  KELTO_COMPONENT(DamageManager, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<DamageManager>& type);
  DamageManager();

  bool IsAlive = true;              // written only by SetEnable
  uint8_t HPmax = 100;              // also what a respawn restores
  TemplateRef DeadReplacement;      // none: this object itself is the dead body
  float DeadReplaceLifeTime = 180;  // seconds the spawned dead body lives
  bool DestroyOnDead = true;
  float DestroyDelay = 3;           // seconds from the death message to the destruction
  std::vector<SoundRef> SoundPain;  // one, at random, on every hit
  Handle<AudioSource> Audiosource;  // found on start when empty
  TemplateRef NameTag;              // a Text3D template, created above the object on start
  bool dieByLifeTime = false;       // the dead body lives 3 s whatever DeadReplaceLifeTime says
  Vec3 directionHit{0, 0, 0};       // the last hit's direction; throws the dead body
  Handle<Text3D> nameTag;
  uint8_t lastHP = 0;        // hit points before the latest change
  bool alreadyDead = false;  // this death's dead body was spawned
  bool isQuitting = false;

  // --- replicated values (the setters act on the master client only, and only on change) ---
  uint8_t HP() const { return hp; }
  void SetHP(uint8_t value) { hp.Set(value); }
  uint8_t Team() const { return team; }
  void SetTeam(uint8_t value) { team.Set(value); }
  int LastHitByID() const { return lastHitByID; }
  void SetLastHitByID(int value) { lastHitByID.Set(value); }

  // --- identity ---
  // This peer's own player owns the object (room objects are never "mine", even on the master).
  bool IsMine() const;
  // The object's network id, the id of a character, attacker or victim everywhere; -1 without one.
  int NetID() const;
  // The owning player's user id, or "Bot" when no player owns the object.
  std::string UserID() const;
  std::string UserName() const { return {}; }

  // --- hooks, in the order subclasses extend them ---
  void OnCreate() override {}
  void OnStart() override;
  // On the master, hit points above HPmax are pulled back to HPmax.
  void OnFrame() override;
  virtual void DirectDamage(DamagePackage pack);
  // The entry point of every damage source (hit boxes, the safe area, starvation). Runs on
  // whichever peer calls it; plays the pain sound there whether or not health changed.
  virtual void ApplyDamage(uint8_t damage, Vec3 direction, int attackerID, uint8_t attackerTeam);
  // The master's health rule: no friendly fire inside a team (team 0 hurts and is hurt by all),
  // nothing once at 0, and a killing blow records the attacker and announces the death.
  virtual void DoApplyDamage(uint8_t damage, Vec3 direction, int attackerID, uint8_t attackerTeam);
  // Shows or hides the object (direct children, renderers, colliders, the label); sets IsAlive.
  virtual void SetEnable(bool enable);
  virtual void OnKilled(int /*killer*/, int /*me*/, std::string /*killtype*/) {}
  virtual void OnThisThingDead() {}
  virtual void OnRespawn(int /*spawner*/) { alreadyDead = false; }
  virtual void OnDestroyed() {}
  virtual void OnDeadBodySpawned(GameObject* /*deadbody*/) {}

  // --- respawn (the owner's peer asks the master) ---
  void ReSpawn(uint8_t newTeam, int spawner);
  void ReSpawn(int spawner) { ReSpawn(Team(), spawner); }

  // Puts dst (and its children, matched by name to src's) where src is, and throws dst's rigid
  // bodies along the killing hit (a velocity change of 5 × directionHit).
  void CopyTransformsRecurse(const GameObject& src, GameObject& dst);

  // --- remote calls ---
  void RpcOnDead(int killer, int me, std::string killtype);
  void CmdRespawn(uint8_t newTeam, int spawner);
  void RpcRespawn(uint8_t newTeam, int spawner);

  void OnDestroy() override;
  void OnQuit() override;

 protected:
  // Runs on the master inside the HP setter and on every other peer on "RpcSetHp".
  void OnHPChanged(uint8_t value);
  void SpawnDeadBody();

  Replicated<uint8_t, "RpcSetHp"> hp{this, 100};
  Replicated<uint8_t, "RpcSetTeam"> team{this, 0};
  Replicated<int, "RpcSetLastHitByID"> lastHitByID{this, -1};
};

}  // namespace kelto
