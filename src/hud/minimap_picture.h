#pragma once
// The level's picture for the maps when its preset brings none: the level drawn once from above
// into a texture by an orthographic camera over the world origin, looking straight down, its
// view MinimapSize across with world x to the right and world z up, as the maps read it. The
// camera draws in the frame it is made and the next, then goes. Pictures are kept per world and
// level name, so a level loaded again in the same game shows its picture without drawing it
// again. A world no window draws (headless) gets none: the maps keep their drawn stand-in.
#include <memory>

namespace kelto {

class RenderTexture;
class World;
struct LevelPreset;

// The picture of `level`, drawn on first request; null in a world no window draws.
std::shared_ptr<RenderTexture> MinimapPicture(World& world, const LevelPreset& level);

}  // namespace kelto
