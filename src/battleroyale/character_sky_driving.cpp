/*
 * Carries a character from leaving a parachute vehicle through free fall and open parachute to the
 * ground, with the master client deciding each step. Requests go through AskMaster; the master
 * checks its own flags, changes the stance and `released`, and broadcasts the jump and the landing
 * so that peers update their flags and camera. OnFrame then drives the fall: the master times the
 * landing and the automatic opening, while the owner's peer applies the lift. A reset must come
 * between two jumps, since isJumpped blocks a second one.
 */
#include "battleroyale/character_sky_driving.h"

#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/player_view.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"

namespace kelto {

namespace {

// Seconds of falling before a grounded motor counts as a landing.
constexpr double kMinFallTime = 2;

}  // namespace

void CharacterSkyDriving::Describe(TypeBuilder<CharacterSkyDriving>& type) {
  using S = CharacterSkyDriving;
  type.Field("Parachute", &S::Parachute)
      .Field("character", &S::character)
      .Field("view", &S::view)
      .Field("UpForce", &S::UpForce)
      .Field("ViewDistance", &S::ViewDistance)
      .Field("BoardedViewDistance", &S::BoardedViewDistance)
      .Field("TimeReleaseParachute", &S::TimeReleaseParachute)
      .Message("OnOutOfVehicle", &S::OnOutOfVehicle)
      .Message("ReleaseParachute", &S::ReleaseParachute)
      .Message("ResetParachute", &S::ResetParachute)
      // The character's respawn on every peer (its human character sends it).
      .Message("Respawn", &S::ResetParachute)
      .Remote("CmdJumpOutThePlane", &S::CmdJumpOutThePlane,
              From::Anyone("every peer that sees the character put out of the aeroplane asks; "
                           "the master jumps it once, after seeing that itself"))
      .Remote("RpcJumpOutThePlane", &S::RpcJumpOutThePlane, From::Master)
      .Remote("CmdReleaseParachute", &S::CmdReleaseParachute, From::Owner)
      .Remote("CmdLanded", &S::CmdLanded, From::Master)
      .Remote("RpcLanded", &S::RpcLanded, From::Master)
      .Remote("CmdResetParachute", &S::CmdResetParachute, From::Owner);
  Replicate(type, &S::released);
}

CharacterSkyDriving::CharacterSkyDriving() {
  released.onChange = [this] { ShowParachute(); };
}

void CharacterSkyDriving::OnCreate() {
  GameObject& self = gameObject();
  if (!character) character = self.GetComponent<CharacterSystem>();
  if (!view) view = self.GetComponent<PlayerView>();
  ShowParachute();
}

bool CharacterSkyDriving::IsMine() const {
  const CharacterSystem* c = character.Get();
  return c && c->IsMine();
}

bool CharacterSkyDriving::IsMaster() const {
  return NetworkClient::Of(GetWorld()).IsMasterClient();
}

// On the master the handler runs before this returns, so any state it checks must be set first.
// Elsewhere the request is dropped when the object has no live network view.
void CharacterSkyDriving::AskMaster(const char* call, void (CharacterSkyDriving::*self)()) {
  if (IsMaster()) {
    (this->*self)();
    return;
  }
  if (NetworkView* v = LiveView(*this))
    NetworkClient::Of(GetWorld()).Rpc(*v, call, RpcTarget::MasterClient);
}

void CharacterSkyDriving::ShowParachute() {
  if (GameObject* p = Parachute.Get()) p->SetActive(released);
}

// --- the jump ---

void CharacterSkyDriving::OnOutOfVehicle(bool needparachute) {
  if (!needparachute) return;
  // Set before asking, because on the master AskMaster runs CmdJumpOutThePlane at once, and that
  // refuses while the flag is false.
  if (IsMaster()) leftParachuteVehicle = true;
  AskMaster("CmdJumpOutThePlane", &CharacterSkyDriving::CmdJumpOutThePlane);
}

void CharacterSkyDriving::CmdJumpOutThePlane() {
  // Several peers ask for the same jump, so requests after the first are dropped silently. One
  // that arrives before the master has seen the exit is refused, and the master's own exit message
  // starts the jump.
  if (!IsMaster() || isJumpped) return;
  if (!leftParachuteVehicle) {
    RefuseCall(*this, "CmdJumpOutThePlane", "the character has not left a parachute vehicle");
    return;
  }
  CharacterSystem* c = character.Get();
  if (!c) return;
  // The master sets the replicated stance itself: the stance request ("RpcChangeState") is
  // the owner's, and a player's character is not the master's.
  c->SetMovementIndex(kFalling);
  double now = Clock().time;
  if (NetworkView* v = LiveView(*this))
    NetworkClient::Of(GetWorld()).Rpc(*v, "RpcJumpOutThePlane", RpcTarget::All);
  else
    RpcJumpOutThePlane();
  timeTmp = now;
  isJumpped = true;
  isGrounded = false;
  timeReleaseTmp = now;
}

void CharacterSkyDriving::RpcJumpOutThePlane() {
  isJumpped = true;
  isGrounded = false;
  timeReleaseTmp = Clock().time;
  parachuteActive = true;
  if (PlayerView* v = view.Get()) {
    v->View = PlayerViewType::FreeView;
    v->OrbitDistance = ViewDistance;
  }
}

// --- the parachute ---

void CharacterSkyDriving::ReleaseParachute() {
  if (released || !isJumpped || isGrounded) return;
  AskMaster("CmdReleaseParachute", &CharacterSkyDriving::CmdReleaseParachute);
}

void CharacterSkyDriving::CmdReleaseParachute() {
  // A repeated request, such as the owner's crossing the automatic opening, ends here without
  // being reported as refused.
  if (!IsMaster() || released) return;
  if (!isJumpped || isGrounded) {
    RefuseCall(*this, "CmdReleaseParachute", "the character is not falling");
    return;
  }
  OpenParachute();
}

void CharacterSkyDriving::OpenParachute() {
  released.Set(true);
  if (CharacterSystem* c = character.Get()) c->SetMovementIndex(kParachute);
}

// --- the landing ---

void CharacterSkyDriving::CmdLanded() {
  if (!IsMaster() || !isJumpped || isGrounded) return;
  isGrounded = true;
  if (CharacterSystem* c = character.Get()) c->SetMovementIndex(kLanded);
  if (NetworkView* v = LiveView(*this))
    NetworkClient::Of(GetWorld()).Rpc(*v, "RpcLanded", RpcTarget::All);
  else
    RpcLanded();
}

void CharacterSkyDriving::RpcLanded() {
  isGrounded = true;
  released.Set(false);  // the master's copy decides and replicates it
  // Only the free view of the fall is changed back, so a camera already in another view keeps it.
  if (PlayerView* v = view.Get(); v && v->View == PlayerViewType::FreeView)
    v->View = PlayerViewType::FirstVeiw;
}

// --- respawn ---

void CharacterSkyDriving::ResetParachute() {
  // Clearing isJumpped on the master is what lets the owner's later CmdResetParachute through, and
  // clearing leftParachuteVehicle makes the next jump wait for a new exit.
  parachuteActive = false;
  isJumpped = false;
  isGrounded = false;
  leftParachuteVehicle = false;
  if (IsMaster()) {
    released.Set(false);
  } else if (IsMine()) {
    if (NetworkView* v = LiveView(*this))
      NetworkClient::Of(GetWorld()).Rpc(*v, "CmdResetParachute", RpcTarget::MasterClient);
  }
  if (GameObject* p = Parachute.Get()) p->SetActive(false);
}

void CharacterSkyDriving::CmdResetParachute() {
  if (!IsMaster()) return;
  // The respawn reaches the master first (it sends it), so a character still in the air here
  // has not respawned.
  if (isJumpped) {
    RefuseCall(*this, "CmdResetParachute", "the character has not respawned");
    return;
  }
  released.Set(false);
  if (GameObject* p = Parachute.Get()) p->SetActive(false);
}

// --- every frame ---

void CharacterSkyDriving::OnFrame() {
  ShowParachute();
  // Has to come before the early return below: a passenger still on board has not jumped, so
  // parachuteActive is false.
  if (IsMine()) BoardedViewUpdate();
  CharacterSystem* c = character.Get();
  if (!c || !c->Motor || !parachuteActive) return;
  FallUpdate();
}

void CharacterSkyDriving::BoardedViewUpdate() {
  // A passenger of the aeroplane sees it from outside, and the island below, not the inside of
  // the cabin; the jump keeps the free view, and the landing returns to first person.
  auto* driver = gameObject().GetComponent<CharacterDriver>();
  PlayerView* v = view.Get();
  if (!driver || !v || !driver->DrivingSeat || !driver->NeedParachute) return;
  v->View = PlayerViewType::FreeView;
  v->OrbitDistance = BoardedViewDistance;
}

void CharacterSkyDriving::FallUpdate() {
  bool inAir = isJumpped && !isGrounded;
  double now = Clock().time;
  if (!IsMaster()) {
    if (PlayerView* v = view.Get(); v && inAir) v->OrbitDistance = ViewDistance;
  } else if (inAir) {
    // With a jump at time 100, ground contact counts only after 102, and the parachute opens at
    // 105 with the default delay of 5 seconds. Landing is tested first, so a character on the
    // ground in that frame lands instead of opening.
    if (now > timeTmp + kMinFallTime && character->Motor->grounded)
      CmdLanded();
    else if (!released && now >= timeReleaseTmp + TimeReleaseParachute)
      ReleaseParachute();
  }
  // Runs on the owner's peer, whether or not that is the master. At the default 10 units a second,
  // a frame of 0.02 seconds lifts the character 0.2 units, so the rate does not depend on the
  // frame rate.
  if (IsMine() && released) gameObject().Translate(Vector3::Up * (UpForce * Clock().deltaTime));
}

}  // namespace kelto
