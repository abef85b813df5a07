#pragma once
// The jump out of the aeroplane, the free fall, the parachute and the landing of a player
// character (on every player character; idle until its character is put out of a vehicle that
// needs a parachute).
//
// Sky states: on board (seated) → falling (movement state 3) → parachute open (`released`,
// movement state 4) → landed (movement state 0) → reset when the character respawns. The master
// client decides every change; each peer shows the parachute while `released` and keeps the
// falling camera far out; the owner's peer slows the fall (UpForce) while the parachute is open.
// The master opens the parachute by itself TimeReleaseParachute seconds after the jump and
// recognises a landing only after more than two seconds of falling (the first frames out of the
// seat may still touch the aeroplane or report the ground).
//
// Requests and who may send them (the master checks what it knows itself):
//   "CmdJumpOutThePlane": every peer that sees the character put out asks; the master jumps the
//     character once, and only after it has itself seen the character leave a parachute vehicle
//     since its last respawn.
//   "CmdReleaseParachute": the character's owner; only while the master has the character
//     falling.
//   "CmdLanded": the master to itself.
//   "CmdResetParachute": the character's owner after a respawn; refused while the master still
//     has the character in the air (its own copy resets on the respawn first).
// "RpcJumpOutThePlane", "RpcLanded" and "RpcSetReleased" come from the master; a player who
// joins later is sent "RpcSetReleased" with the current value.
#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class CharacterSystem;
class GameObject;
class PlayerView;

class CharacterSkyDriving : public Component {
  KELTO_COMPONENT(CharacterSkyDriving, Component)
 public:
  static void Describe(TypeBuilder<CharacterSkyDriving>& type);
  CharacterSkyDriving();

  // Movement presets of the character's sky states.
  static constexpr uint8_t kFalling = 3;
  static constexpr uint8_t kParachute = 4;
  static constexpr uint8_t kLanded = 0;

  Handle<GameObject> Parachute;       // shown exactly while released
  Handle<CharacterSystem> character;  // on the same object, found on creation
  Handle<PlayerView> view;            // on the same object, found on creation
  float UpForce = 10;                 // units a second the open parachute lifts the character
  float ViewDistance = 10;            // orbit camera distance while in the air
  float BoardedViewDistance = 30;     // orbit camera distance while seated in the aeroplane
  bool isJumpped = false;
  bool isGrounded = false;
  Replicated<bool, "RpcSetReleased"> released{this, false};
  double timeTmp = 0;  // game time of the jump, on the master
  float TimeReleaseParachute = 5;
  double timeReleaseTmp = 0;
  bool parachuteActive = false;

  bool IsJumped() const { return isJumpped; }
  bool IsGrounded() const { return isGrounded; }
  bool Released() const { return released; }
  bool IsMine() const;

  // CharacterDriver's message when the character leaves a vehicle.
  void OnOutOfVehicle(bool needparachute);
  // The leave-vehicle control, and the master's automatic opening.
  void ReleaseParachute();
  // On respawn.
  void ResetParachute();

  void OnCreate() override;
  void OnFrame() override;

  // --- remote calls ---
  void CmdJumpOutThePlane();
  void RpcJumpOutThePlane();
  void CmdReleaseParachute();
  void CmdLanded();
  void RpcLanded();
  void CmdResetParachute();

 private:
  bool IsMaster() const;
  // Sends `call` to the master client, or runs `self` at once on the master.
  void AskMaster(const char* call, void (CharacterSkyDriving::*self)());
  void OpenParachute();
  void ShowParachute();
  void FallUpdate();
  void BoardedViewUpdate();

  // The master saw the character put out of a vehicle that needs a parachute since its last
  // reset: the one thing that lets a jump start.
  bool leftParachuteVehicle = false;
};

}  // namespace kelto
