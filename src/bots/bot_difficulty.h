#pragma once
// Bot difficulty: how well a bot aims, how long it takes to answer a target it has just seen,
// and how far it sees. Three presets; matches pick one through the spawner (EnemySpawner's
// Difficulty), battle royale's bots play Normal unless the level says otherwise.
#include <optional>
#include <string_view>

namespace kelto {

struct BotDifficulty {
  float Accuracy = 0.5f;   // 1 aims perfectly (the aim error scales with 1 - Accuracy)
  float ReactionTime = 0;  // seconds between first sight and the first burst
  float SightRange = 0;    // metres; 0 sees as far as the rays go
};

// "Easy", "Normal" and "Hard"; none for any other name.
std::optional<BotDifficulty> DifficultyPreset(std::string_view name);

}  // namespace kelto
