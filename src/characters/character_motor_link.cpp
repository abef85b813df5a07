// The character's link to its motor, in one place. Characters without a motor (props driven by
// the master, animals with their own movement) read as not grounded, standing still and with
// nothing to feed.
#include "characters/character_motor.h"
#include "characters/character_system.h"

namespace kelto {

void CharacterSystem::FindMotor() {
  if (!Motor) Motor = gameObject().GetComponent<CharacterMotor>();
}

bool CharacterSystem::HasMotor() const {
  return bool(Motor);
}

bool CharacterSystem::MotorActive() const {
  CharacterMotor* motor = Motor.Get();
  return motor && motor->IsActiveAndEnabled();
}

bool CharacterSystem::MotorGrounded() const {
  CharacterMotor* motor = Motor.Get();
  return motor && motor->grounded;
}

Vec3 CharacterSystem::MotorGroundNormal() const {
  CharacterMotor* motor = Motor.Get();
  return motor ? motor->groundNormal : Vector3::Zero;
}

Vec3 CharacterSystem::MotorVelocity() const {
  CharacterMotor* motor = Motor.Get();
  return motor ? motor->movement.velocity : Vector3::Zero;
}

bool CharacterSystem::MotorEnabled() const {
  CharacterMotor* motor = Motor.Get();
  return motor && motor->isEnabled;
}

void CharacterSystem::MotorSetInput(Vec3 direction) {
  if (CharacterMotor* motor = Motor.Get()) motor->inputMoveDirection = direction;
}

void CharacterSystem::MotorFollow(int stance, bool enabled) {
  if (CharacterMotor* motor = Motor.Get()) {
    motor->MovementIndex = stance;
    motor->isEnabled = enabled;
  }
}

}  // namespace kelto
