#include "apps/kelto/scripted_drive.h"

#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/strings.h"

namespace kelto {

void ScriptedDrive::Frame(CharacterSystem* character, int64_t frame) {
  if (!character) return;
  if (startFrame < 0) startFrame = frame;
  double t = double(frame - startFrame) / 60.0;
  if (t >= 0.5 && t < 1.5) {
    character->MoveTo(Vector3::Forward);
    Announce(0, frame, "walking forward");
  } else if (t >= 1.5 && step < 2) {
    character->MoveTo(Vector3::Zero);
    character->Sit();
    Announce(1, frame, "crouching");
    step = 2;
  } else if (t >= 2.5 && t >= nextShot) {
    // A click of the fire button, through the controls as the mouse's goes; a character
    // without them only plays the firearm's attack animation.
    if (auto* controls = character->gameObject().GetComponent<FPSController>()) {
      controls->Trigger1(true);
      controls->Trigger1(false);
    } else {
      character->AttackAnimation(1);
    }
    Announce(2, frame, "firing");
    nextShot = t + 0.4;
  }
}

void ScriptedDrive::Announce(int which, int64_t frame, const char* what) {
  if (which < step) return;
  step = which + 1;
  Log::Info(Cat("[Play] Drive: ", what, " from frame ", frame, "."));
}

}  // namespace kelto
