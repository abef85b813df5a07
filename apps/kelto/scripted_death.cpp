#include "apps/kelto/scripted_death.h"

#include "characters/character_system.h"
#include "characters/player_manager.h"
#include "core/kelto.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"

namespace kelto {

namespace {
std::string Place(const CharacterSystem& character) {
  Vec3 p = character.gameObject().Position();
  return Cat("(", int(p.x), ", ", int(p.y), ", ", int(p.z), ")");
}
}  // namespace

void ScriptedDeath::Frame(CharacterSystem* character, int64_t frame) {
  if (!character) return;
  if (startFrame < 0) startFrame = frame;
  double t = double(frame - startFrame) / 60.0;
  if (step == 0 && t >= 1) {
    if (PlayerManager* players = Kelto::Current().playerManager.Get()) players->AutoRespawn = true;
    // The master client's health setter (the offline player is the master): the free play on
    // the island starts no battle, and before one damage does not reach humans.
    character->SetHP(0);
    Log::Info(Cat("[Play] Death: the character dies at ", Place(*character), " from frame ", frame,
                  "; the spectator camera films the body."));
    step = 1;
  } else if (step == 1 && character->IsAlive) {
    Log::Info(Cat("[Play] Death: the character respawned at ", Place(*character), " on frame ",
                  frame, "."));
    step = 2;
  }
}

}  // namespace kelto
