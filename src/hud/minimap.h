#pragma once
// The map of the level: its picture, the local player's marker turned to the heading, and the
// zone where the match has one (the safe circle, the damage boundary, the time to the next
// shrink, from NetworkGameplayManager; all hidden in a match without). One component serves both
// views: the corner map (FixedPlayer: the picture slides under a marker fixed at the centre)
// and the full map (the marker moves over a fixed picture). The picture is centred on the world
// origin with world x to the right and world z up; WorldRealSize is the world span it covers,
// taken from the current level preset's MinimapSize when the map shows. The picture is the
// preset's own, else the level drawn from above (minimap_picture.h) where a window draws the
// world; with either, the drawn stand-in (Fallback: the sea, land and town rectangles of the
// HUD's layout) hides.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/network_gameplay_manager.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class Image;
class RectTransform;
class RenderTexture;
class Text;

// Seconds to the next shrink as minutes and seconds without leading zeros: 65 reads "1:5".
std::string ShrinkTimeText(float seconds);

class Minimap : public Component {
  KELTO_COMPONENT(Minimap, Component)
 public:
  static void Describe(TypeBuilder<Minimap>& type);

  bool FixedPlayer = false;
  Vec2 WorldRealSize{1000, 1000};
  Handle<RectTransform> MiniMap;  // the picture
  Handle<GameObject> Player;      // the local player's playing character when empty
  Handle<RectTransform> SafeArea, DeadArea, PlayerIndicator;
  Handle<Text> TimeText;
  float MapScale = 1;
  std::vector<Handle<GameObject>> Fallback;  // shown only while the level has no picture

  // A world position on a picture of the given size (canvas units from its centre).
  Vec2 WorldPositionToMap(Vec2 minimap, Vec3 realposition) const;
  // Zooms in by `zoom` (out when negative); below scale 1 the picture snaps back to 1, centred.
  void Zoom(float zoom);

  void OnEnable() override;
  void OnLateFrame() override;

 private:
  // Places `mark` over `circle` on a picture of size `picture`, or hides it without a circle.
  void PlaceCircle(const Handle<RectTransform>& mark,
                   const std::optional<NetworkGameplayManager::SafeCircle>& circle,
                   Vec2 picture) const;

  std::shared_ptr<RenderTexture> drawnPicture;
};

}  // namespace kelto
