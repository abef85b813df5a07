#pragma once
// Footsteps spaced by distance: one random clip of FoodSteps through the character's audio
// source for every Delay units the character moves (its MoveVelocity), only while it is
// enabled, alive and on the ground (a character without a motor counts as grounded). Standing
// still or flying through the air plays nothing; the distance walked carries over, so a step
// plays at the first grounded frame after a jump once Delay units have gathered.
#include <vector>

#include "platform/audio/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"

namespace kelto {

class CharacterSystem;

class CharacterFootStep : public Component {
  KELTO_COMPONENT(CharacterFootStep, Component)
 public:
  static void Describe(TypeBuilder<CharacterFootStep>& type);

  std::vector<SoundRef> FoodSteps;
  float Delay = 3;                    // units walked between steps
  float delay = 0;                    // units walked since the last step
  Handle<AudioSource> audioSource;    // found on start
  Handle<CharacterSystem> character;  // found on start

  // One frame of `frameTime` seconds (the frame hook runs it).
  void Step(float frameTime);
  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kelto
