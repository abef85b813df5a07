#pragma once
// Rectangles of the widget layer. A widget is a game object with a RectTransform under a root
// Canvas; its rectangle follows from its parent's:
//
//   anchors   AnchorMin / AnchorMax are fractions of the parent's rectangle (equal: a point,
//             different: the widget stretches with the parent);
//   size      the anchors' span plus SizeDelta;
//   position  the Pivot (a fraction of the widget's own rectangle) sits at the anchors'
//             reference point (the anchors interpolated by the pivot) plus AnchoredPosition.
//
// The object's LocalScale (x, y) scales and its LocalRotation (about z) turns the widget about
// its pivot, children included; its LocalPosition is not used. Units are canvas units: screen
// pixels divided by the canvas's scale factor (CanvasScaler). Screen coordinates have their
// origin at the bottom-left with y up, like every y in this layer.
//
// A root canvas (a Canvas with no canvas above it) always covers the whole screen; its own
// RectTransform fields are ignored. A RectTransform outside any canvas is laid out against the
// screen at scale 1.
#include <array>
#include <glm/mat3x3.hpp>
#include <optional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class Canvas;

// An axis-aligned rectangle: (x, y) is the bottom-left corner.
struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;

  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Size() const { return {width, height}; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vec2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  // The overlap of two rectangles (empty: zero size).
  UiRect Intersect(const UiRect& other) const;
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

enum class RectAxis { Horizontal, Vertical };

class RectTransform : public Component {
  KELTO_COMPONENT(RectTransform, Component)
 public:
  static void Describe(TypeBuilder<RectTransform>& type);

  Vec2 AnchorMin{0.5f, 0.5f};
  Vec2 AnchorMax{0.5f, 0.5f};
  Vec2 Pivot{0.5f, 0.5f};
  Vec2 AnchoredPosition{0, 0};
  Vec2 SizeDelta{100, 100};

  // The rectangle in the widget's own space: the origin is the pivot (canvas units).
  UiRect Rect() const;
  float Width() const { return Rect().width; }
  float Height() const { return Rect().height; }
  // Sets the size along one axis whatever the anchors (adjusts SizeDelta).
  void SetSizeWithCurrentAnchors(RectAxis axis, float size);
  void SetSize(Vec2 size);

  // The RectTransform of the parent object, if it has one.
  RectTransform* ParentRect() const;
  // The root canvas above (or on) this object, or null.
  Canvas* RootCanvas() const;

  // Own space → canvas space (origin at the screen's bottom-left, canvas units), and → screen
  // pixels. As 2D affine matrices (column vectors, homogeneous).
  glm::mat3 LocalToCanvas() const;
  glm::mat3 LocalToScreen() const;
  // Corners on screen: bottom-left, bottom-right, top-right, top-left (of the unturned widget).
  std::array<Vec2, 4> ScreenCorners() const;
  // The screen-aligned bounds of the corners.
  UiRect ScreenRect() const;
  bool ContainsScreenPoint(Vec2 screenPoint) const;
  // A screen point in own space (none when the widget is squashed to nothing).
  std::optional<Vec2> ScreenToLocal(Vec2 screenPoint) const;
  // A canvas-space point in the parent's own space (used to move widgets under the pointer).
  std::optional<Vec2> CanvasToParentLocal(Vec2 canvasPoint) const;

 private:
  struct Frame {
    glm::mat3 toCanvas{1.0f};
    UiRect rect;
  };
  Frame Compute() const;
};

enum class UiScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

template <>
struct EnumNames<UiScaleMode> {
  static constexpr std::pair<std::string_view, UiScaleMode> values[] = {
      {"ConstantPixelSize", UiScaleMode::ConstantPixelSize},
      {"ScaleWithScreenSize", UiScaleMode::ScaleWithScreenSize}};
};
template <>
struct EnumNames<ScreenMatchMode> {
  static constexpr std::pair<std::string_view, ScreenMatchMode> values[] = {
      {"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
      {"Expand", ScreenMatchMode::Expand},
      {"Shrink", ScreenMatchMode::Shrink}};
};

// Sets the scale factor of the canvas on its object: canvas units per screen pixel.
class CanvasScaler : public Component {
  KELTO_COMPONENT(CanvasScaler, Component)
 public:
  static void Describe(TypeBuilder<CanvasScaler>& type);

  UiScaleMode ScaleMode = UiScaleMode::ConstantPixelSize;
  float ScaleFactor = 1;               // ConstantPixelSize
  Vec2 ReferenceResolution{800, 600};  // ScaleWithScreenSize
  ScreenMatchMode MatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float MatchWidthOrHeight = 0;  // 0: match the width, 1: the height, between: a log blend

  float ScaleFor(Vec2 screenSize) const;
};

// The root of a widget tree drawn over the screen. Canvases draw in SortOrder (higher on top,
// ties in the order they were enabled); inside a canvas, later objects in the hierarchy draw
// over earlier ones (depth first).
class Canvas : public Component {
  KELTO_COMPONENT(Canvas, Component)
 public:
  static void Describe(TypeBuilder<Canvas>& type);

  int SortOrder = 0;

  bool IsRoot() const;
  float ScaleFactor() const;
  // The canvas's size in canvas units (the screen divided by the scale factor).
  Vec2 Size() const;

  void OnEnable() override;
  void OnDisable() override;
};

// The enabled root canvases of the current world, in drawing order (bottom first).
std::vector<Canvas*> RootCanvases(World& world);

}  // namespace kelto
