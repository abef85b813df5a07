#include "bots/bot_difficulty.h"

namespace kelto {

std::optional<BotDifficulty> DifficultyPreset(std::string_view name) {
  // Easy misses by up to 0.7 m a metre up close and answers after a second within 40 m; Hard
  // is within 0.15 m, answers in a fifth of a second and sees 150 m.
  if (name == "Easy") return BotDifficulty{0.3f, 1.0f, 40};
  if (name == "Normal") return BotDifficulty{0.5f, 0.5f, 80};
  if (name == "Hard") return BotDifficulty{0.85f, 0.2f, 150};
  return std::nullopt;
}

}  // namespace kelto
