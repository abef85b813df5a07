/*
 * Step tests the distance gathered on earlier frames before adding this frame's, so a footstep
 * sounds on a later frame than the one that completes Delay.
 */
#include "characters/character_foot_step.h"

#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

void CharacterFootStep::Describe(TypeBuilder<CharacterFootStep>& type) {
  type.Field("FoodSteps", &CharacterFootStep::FoodSteps)
      .Field("Delay", &CharacterFootStep::Delay)
      .Field("delay", &CharacterFootStep::delay);
}

void CharacterFootStep::OnStart() {
  if (!audioSource) audioSource = gameObject().GetComponent<AudioSource>();
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
}

void CharacterFootStep::OnFrame() {
  Step(Clock().deltaTime);
}

void CharacterFootStep::Step(float frameTime) {
  CharacterSystem* c = character.Get();
  if (!c) return;
  CharacterMotor* motor = c->Motor.Get();
  bool grounded = !motor || motor->grounded;
  if (c->Enabled() && c->IsAlive && grounded && delay >= Delay) {
    AudioSource* source = audioSource.Get();
    if (source && !FoodSteps.empty())
      source->PlayOneShot(FoodSteps[GetWorld().random.Range(0, int(FoodSteps.size()))], 1);
    // Resets even when no clip could play, and drops the overshoot: 3.2 units gathered against a
    // Delay of 3 start again from 0.
    delay = 0;
  }
  // Gathering stops at Delay, so a long jump ends in one footstep, not several.
  if (delay < Delay) delay += Magnitude(c->MoveVelocity) * frameTime;
}

}  // namespace kelto
