#include "hud/minimap.h"

#include "characters/player_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "match/network_gameplay_manager.h"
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
      .Message("Zoom", &Minimap::Zoom);
}

Vec2 Minimap::WorldPositionToMap(Vec2 minimap, Vec3 realposition) const {
  Vec2 size{WorldRealSize.x != 0 ? WorldRealSize.x : 1, WorldRealSize.y != 0 ? WorldRealSize.y : 1};
  return {realposition.x * minimap.x / size.x, realposition.z * minimap.y / size.y};
}

void Minimap::Zoom(float zoom) {
  MapScale += zoom;
  RectTransform* picture = MiniMap.Get();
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
  if (RectTransform* picture = MiniMap.Get())
    if (auto* image = picture->gameObject().GetComponent<Image>(); image && level->Minimap.IsSet())
      image->Sprite = level->Minimap;
  WorldRealSize = {level->MinimapSize, level->MinimapSize};
}

namespace {

void Hide(const Handle<RectTransform>& circle) {
  if (RectTransform* rect = circle.Get(); rect && rect->gameObject().ActiveSelf())
    rect->gameObject().SetActive(false);
}

}  // namespace

void Minimap::OnLateFrame() {
  Kelto& kelto = Kelto::Current();
  if (!kelto.NetworkGameplay) return;
  // The safe circle, the damage boundary and the shrink timer belong to the battle royale's
  // match, which no level plays yet: outside it both circles hide and the timer keeps its text.
  Hide(SafeArea);
  Hide(DeadArea);
  if (!Player)
    if (PlayerManager* players = kelto.playerManager.Get())
      if (Component* playing = players->PlayingCharacter.Get()) Player = &playing->gameObject();
  RectTransform* picture = MiniMap.Get();
  RectTransform* marker = PlayerIndicator.Get();
  GameObject* player = Player.Get();
  if (!picture || !marker || !player) return;
  Vec2 size = picture->Rect().Size();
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
