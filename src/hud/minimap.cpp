/*
 * Turns world positions into offsets on a map picture and each late frame moves the player marker,
 * or the picture under it, along with the zone circles and the shrink clock. OnEnable first takes
 * the world span and the picture from the current level; WorldPositionToMap divides by that span,
 * so marker and circles share one scale. The zone comes from the network match object, and without
 * one the late update leaves everything as it is.
 */
#include "hud/minimap.h"

#include <algorithm>
#include <cmath>

#include "characters/player_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "hud/minimap_picture.h"
#include "match/network_gameplay_manager.h"
#include "platform/engine/strings.h"
#include "platform/render/camera.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void Minimap::Describe(TypeBuilder<Minimap>& type) {
  type.Field("FixedPlayer", &Minimap::FixedPlayer)
      .Field("WorldRealSize", &Minimap::WorldRealSize)
      .Field("MiniMap", &Minimap::MiniMap)
      .Field("Player", &Minimap::Player)
      .Field("SafeArea", &Minimap::SafeArea)
      .Field("DeadArea", &Minimap::DeadArea)
      .Field("PlayerIndicator", &Minimap::PlayerIndicator)
      .Field("TimeText", &Minimap::TimeText)
      .Field("MapScale", &Minimap::MapScale)
      .Field("Fallback", &Minimap::Fallback)
      .Message("Zoom", &Minimap::Zoom);
}

// World x and z scale by picture size over world span: with a span of 1000 and a picture 200 wide,
// x 250 lands 50 right of the centre. A span of 0 counts as 1, which avoids a division by zero.
Vec2 Minimap::WorldPositionToMap(Vec2 minimap, Vec3 realposition) const {
  Vec2 size{WorldRealSize.x != 0 ? WorldRealSize.x : 1, WorldRealSize.y != 0 ? WorldRealSize.y : 1};
  return {realposition.x * minimap.x / size.x, realposition.z * minimap.y / size.y};
}

void Minimap::Zoom(float zoom) {
  MapScale += zoom;
  RectTransform* picture = MiniMap.Get();
  // The offset is reset only when the scale falls below 1: from 1.5, a zoom of -1 gives 0.5, which
  // becomes 1 and centred.
  if (MapScale < 1) {
    MapScale = 1;
    if (picture) picture->AnchoredPosition = {0, 0};
  }
  if (picture) picture->gameObject().SetLocalScale({MapScale, MapScale, 1});
}

void Minimap::OnEnable() {
  LevelManager* levels = Kelto::Current().levelManager.Get();
  const LevelPreset* level = levels ? levels->GetCurrentLevel() : nullptr;
  if (!level) return;
  WorldRealSize = {level->MinimapSize, level->MinimapSize};
  RectTransform* picture = MiniMap.Get();
  auto* image = picture ? picture->gameObject().GetComponent<Image>() : nullptr;
  if (!image) return;
  bool pictured = false;
  if (level->Minimap.IsSet()) {
    image->Sprite = level->Minimap;
    pictured = true;
  } else if ((drawnPicture = MinimapPicture(GetWorld(), *level))) {
    image->SetTexture(drawnPicture->UiTexture());
    image->Color = {1, 1, 1, 1};  // the picture's own colours
    pictured = true;
  }
  if (pictured)
    for (const Handle<GameObject>& part : Fallback)
      if (GameObject* o = part.Get()) o->SetActive(false);
}

namespace {

void Show(GameObject& object, bool shown) {
  if (object.ActiveSelf() != shown) object.SetActive(shown);
}

}  // namespace

std::string ShrinkTimeText(float seconds) {
  // Rounds to the nearest second before splitting, so 59.6 reads "1:0" and not "0:60"; negative
  // times count as 0.
  int whole = int(std::lround(std::max(seconds, 0.0f)));
  return Cat(whole / 60, ":", whole % 60);
}

void Minimap::PlaceCircle(const Handle<RectTransform>& mark,
                          const std::optional<NetworkGameplayManager::SafeCircle>& circle,
                          Vec2 picture) const {
  RectTransform* rect = mark.Get();
  if (!rect) return;
  // A picture without size hides the circle too: OnLateFrame passes (0, 0) when there is no
  // picture.
  bool shown = circle && circle->radius > 0 && picture.x > 0 && picture.y > 0;
  Show(rect->gameObject(), shown);
  if (!shown) return;
  Vec2 span{WorldRealSize.x != 0 ? WorldRealSize.x : 1, WorldRealSize.y != 0 ? WorldRealSize.y : 1};
  rect->AnchoredPosition = WorldPositionToMap(picture, circle->centre);
  float diameter = 2 * circle->radius;
  // Width and height scale separately; radius 100 on a 200 by 200 picture of a 1000 span gives 40
  // by 40.
  rect->SizeDelta = {picture.x / span.x * diameter, picture.y / span.y * diameter};
}

void Minimap::OnLateFrame() {
  Kelto& kelto = Kelto::Current();
  NetworkGameplayManager* match = kelto.NetworkGameplay.Get();
  if (!match) return;
  RectTransform* picture = MiniMap.Get();
  Vec2 size = picture ? picture->Rect().Size() : Vec2(0, 0);
  // The zone of a match that has one: the safe circle, the boundary the damage starts at and
  // the time to the next shrink; all hidden in a match without.
  auto safe = match->SafeArea();
  auto boundary = match->DamageBoundary();
  PlaceCircle(SafeArea, safe, size);
  PlaceCircle(DeadArea, boundary, size);
  if (Text* time = TimeText.Get()) {
    bool zone = safe || boundary;
    Show(time->gameObject(), zone);
    if (zone) time->Content = ShrinkTimeText(match->TimeToNextArea());
  }

  // The playing character is looked up only while Player is empty, so a character set from outside
  // wins.
  if (!Player)
    if (PlayerManager* players = kelto.playerManager.Get())
      if (Component* playing = players->PlayingCharacter.Get()) Player = &playing->gameObject();
  RectTransform* marker = PlayerIndicator.Get();
  GameObject* player = Player.Get();
  if (!picture || !marker || !player) return;
  // The negated size moves the picture opposite to the player: size 200, MapScale 2, span 1000 and
  // player x 250 give -100.
  if (FixedPlayer) {
    // The picture as drawn, zoom included, so the player's point stays under the marker.
    picture->AnchoredPosition = WorldPositionToMap(-size * MapScale, player->Position());
    marker->AnchoredPosition = {0, 0};
  } else {
    marker->AnchoredPosition = WorldPositionToMap(size, player->Position());
  }
  Vec3 own = marker->gameObject().LocalEulerAngles();
  marker->gameObject().SetLocalEulerAngles({own.x, own.y, -player->EulerAngles().y});
}

}  // namespace kelto
