/*
 * Lays out nested widgets and maps points between widget, canvas and screen space. Rectangles and
 * matrices are computed on demand by walking up the parents, with no cache, so a changed field
 * takes effect at the next query and a query costs more with depth. Canvas units become pixels
 * through the scale factor of the outermost canvas, which its scaler derives from the screen size.
 * Enabled canvases register themselves per world, and the draw order is sorted from that list.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/ui/events.h"

namespace kelto {

namespace {

glm::mat3 Translate(Vec2 t) {
  glm::mat3 m(1.0f);
  // glm matrices are indexed by column, so the third column holds the translation.
  m[2] = glm::vec3(t, 1);
  return m;
}
glm::mat3 Scale(Vec2 s) {
  glm::mat3 m(1.0f);
  m[0][0] = s.x;
  m[1][1] = s.y;
  return m;
}
glm::mat3 Rotate(float radians) {
  glm::mat3 m(1.0f);
  float c = std::cos(radians), s = std::sin(radians);
  // These are the columns, that is, where the x and y axes go; a positive angle turns
  // counter-clockwise with y up.
  m[0] = {c, s, 0};
  m[1] = {-s, c, 0};
  return m;
}
Vec2 Apply(const glm::mat3& m, Vec2 p) {
  glm::vec3 r = m * glm::vec3(p, 1);
  return {r.x, r.y};
}

Vec2 ScreenSize() {
  World* world = World::CurrentOrNull();
  // Without a current world the default Screen is used. Sizes are kept at 1 or more, as they feed
  // divisions and logarithms.
  Screen screen = world ? Screen::Current() : Screen{};
  return {float(std::max(1, screen.width)), float(std::max(1, screen.height))};
}

// The turn of an object about z, from where its x axis points.
float RollRadians(const GameObject& o) {
  // A quarter turn about z sends the x axis to (0, 1), and atan2(1, 0) gives pi / 2.
  Vec3 x = o.LocalRotation() * Vec3(1, 0, 0);
  return std::atan2(x.y, x.x);
}

// Root canvas frame: the whole canvas, origin (pivot) at its centre.
struct CanvasFrame {
  glm::mat3 toCanvas;
  UiRect rect;
};
CanvasFrame FullCanvas(Vec2 size) {
  // For 800 by 600 the rectangle starts at (-400, -300) and the matrix adds (400, 300), so its
  // bottom-left corner lands on the canvas origin.
  return {Translate(size * 0.5f), UiRect{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y}};
}

// Registry of enabled canvases, in the order they were enabled.
struct CanvasRegistry {
  std::vector<Canvas*> canvases;
};

}  // namespace

UiRect UiRect::Intersect(const UiRect& o) const {
  float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  // Spans 0 to 10 and 20 to 30 give x0 = 20 and x1 = 10; the negative width is clamped to 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// --- RectTransform ---

void RectTransform::Describe(TypeBuilder<RectTransform>& type) {
  type.Field("AnchorMin", &RectTransform::AnchorMin)
      .Field("AnchorMax", &RectTransform::AnchorMax)
      .Field("Pivot", &RectTransform::Pivot)
      .Field("AnchoredPosition", &RectTransform::AnchoredPosition)
      .Field("SizeDelta", &RectTransform::SizeDelta);
}

RectTransform* RectTransform::ParentRect() const {
  GameObject* parent = gameObject().Parent();
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::RootCanvas() const {
  Canvas* root = nullptr;
  // Goes on to the top instead of stopping at the first hit, so the outermost canvas wins over
  // nested ones.
  for (GameObject* o = &gameObject(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

RectTransform::Frame RectTransform::Compute() const {
  const GameObject& self = gameObject();
  // This ends the recursion for widgets under a root canvas. A nested canvas does not match and is
  // laid out like a plain widget.
  if (auto* canvas = self.GetComponent<Canvas>(); canvas && canvas->IsRoot()) {
    CanvasFrame f = FullCanvas(canvas->Size());
    return {f.toCanvas, f.rect};
  }
  Frame parent;
  if (RectTransform* p = ParentRect()) {
    parent = p->Compute();
  } else if (auto* canvas = self.Parent() ? self.Parent()->GetComponent<Canvas>() : nullptr) {
    CanvasFrame f = FullCanvas(canvas->Size());
    parent = {f.toCanvas, f.rect};
  } else {
    CanvasFrame f = FullCanvas(ScreenSize());
    parent = {f.toCanvas, f.rect};
  }
  const UiRect& pr = parent.rect;
  // In a centred parent 200 wide, Min().x is -100. Anchors 0 and 1 with SizeDelta -20 give a width
  // of 180, the pivot falls at 0, and with Pivot 0.5 the rectangle runs from -90 to 90.
  Vec2 anchorMin = pr.Min() + AnchorMin * pr.Size();
  Vec2 anchorMax = pr.Min() + AnchorMax * pr.Size();
  Vec2 size = anchorMax - anchorMin + SizeDelta;
  Vec2 pivot = anchorMin + (anchorMax - anchorMin) * Pivot + AnchoredPosition;
  Frame f;
  f.rect = {-size.x * Pivot.x, -size.y * Pivot.y, size.x, size.y};
  Vec3 s = self.LocalScale();
  // Read from right to left: scale and turn about the pivot, which is the local origin, then move
  // to the pivot's place in the parent, then apply the parent's own transform. Another order would
  // make the widget swing around a different point.
  f.toCanvas = parent.toCanvas * Translate(pivot) * Rotate(RollRadians(self)) * Scale({s.x, s.y});
  return f;
}

UiRect RectTransform::Rect() const {
  return Compute().rect;
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
  int i = axis == RectAxis::Horizontal ? 0 : 1;
  float parentSize;
  // The parent size must come from the same choice of parent as in Compute, or the resulting
  // rectangle would miss the requested size.
  if (RectTransform* p = ParentRect()) {
    parentSize = p->Rect().Size()[i];
  } else {
    Canvas* canvas =
        gameObject().Parent() ? gameObject().Parent()->GetComponent<Canvas>() : nullptr;
    parentSize = (canvas ? canvas->Size() : ScreenSize())[i];
  }
  // With a parent 400 wide and anchors 0.25 and 0.75 the span is 200, so asking for 150 stores
  // -50. The stored value does not follow later changes of the parent size or the anchors.
  SizeDelta[i] = size - (AnchorMax[i] - AnchorMin[i]) * parentSize;
}

void RectTransform::SetSize(Vec2 size) {
  SetSizeWithCurrentAnchors(RectAxis::Horizontal, size.x);
  SetSizeWithCurrentAnchors(RectAxis::Vertical, size.y);
}

glm::mat3 RectTransform::LocalToCanvas() const {
  return Compute().toCanvas;
}

glm::mat3 RectTransform::LocalToScreen() const {
  Canvas* canvas = RootCanvas();
  float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  // The uniform scale is applied last and turns canvas units into pixels.
  return Scale({scale, scale}) * LocalToCanvas();
}

std::array<Vec2, 4> RectTransform::ScreenCorners() const {
  // One Compute serves both the rectangle and the matrix, sparing a second walk up the parents.
  Frame f = Compute();
  Canvas* canvas = RootCanvas();
  float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  glm::mat3 m = Scale({scale, scale}) * f.toCanvas;
  const UiRect& r = f.rect;
  return {Apply(m, {r.x, r.y}), Apply(m, {r.x + r.width, r.y}),
          Apply(m, {r.x + r.width, r.y + r.height}), Apply(m, {r.x, r.y + r.height})};
}

UiRect RectTransform::ScreenRect() const {
  auto c = ScreenCorners();
  // All corners are needed since a turned widget reaches further: a 100 by 100 square at 45
  // degrees has bounds about 141 wide.
  Vec2 lo = c[0], hi = c[0];
  for (const Vec2& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

std::optional<Vec2> RectTransform::ScreenToLocal(Vec2 screenPoint) const {
  glm::mat3 m = LocalToScreen();
  // A zero scale on x or y, here or in an ancestor, makes the matrix impossible to invert.
  if (std::abs(glm::determinant(m)) < 1e-12f) return std::nullopt;
  return Apply(glm::inverse(m), screenPoint);
}

std::optional<Vec2> RectTransform::CanvasToParentLocal(Vec2 canvasPoint) const {
  glm::mat3 parentToCanvas;
  if (RectTransform* p = ParentRect()) {
    parentToCanvas = p->LocalToCanvas();
  } else {
    Canvas* canvas =
        gameObject().Parent() ? gameObject().Parent()->GetComponent<Canvas>() : nullptr;
    parentToCanvas = FullCanvas(canvas ? canvas->Size() : ScreenSize()).toCanvas;
  }
  if (std::abs(glm::determinant(parentToCanvas)) < 1e-12f) return std::nullopt;
  return Apply(glm::inverse(parentToCanvas), canvasPoint);
}

bool RectTransform::ContainsScreenPoint(Vec2 screenPoint) const {
  auto local = ScreenToLocal(screenPoint);
  // Testing in own space makes the hit exact for turned widgets, where the screen bounds would be
  // too large.
  return local && Rect().Contains(*local);
}

// --- CanvasScaler ---

void CanvasScaler::Describe(TypeBuilder<CanvasScaler>& type) {
  type.Field("ScaleMode", &CanvasScaler::ScaleMode)
      .Field("ScaleFactor", &CanvasScaler::ScaleFactor)
      .Field("ReferenceResolution", &CanvasScaler::ReferenceResolution)
      .Field("MatchMode", &CanvasScaler::MatchMode)
      .Field("MatchWidthOrHeight", &CanvasScaler::MatchWidthOrHeight);
}

float CanvasScaler::ScaleFor(Vec2 screen) const {
  if (ScaleMode == UiScaleMode::ConstantPixelSize) return ScaleFactor > 0 ? ScaleFactor : 1.0f;
  if (ReferenceResolution.x <= 0 || ReferenceResolution.y <= 0) return 1.0f;
  // For a 1600 by 900 screen and an 800 by 600 reference, sx is 2 and sy is 1.5. Expand takes 1.5,
  // so the canvas is at least the reference on both axes; Shrink takes 2 and gives 800 by 450.
  float sx = screen.x / ReferenceResolution.x, sy = screen.y / ReferenceResolution.y;
  switch (MatchMode) {
    case ScreenMatchMode::Expand: return std::min(sx, sy);
    case ScreenMatchMode::Shrink: return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight: break;
  }
  // Blending in log space keeps a screen twice as wide and half as high at scale 1 at 0.5.
  float t = Clamp01(MatchWidthOrHeight);
  // With sx = 4, sy = 1 and t = 0.5 the logarithms 2 and 0 average to 1, so the scale is 2, where
  // a linear blend would give 2.5.
  return std::exp2(LerpF(std::log2(sx), std::log2(sy), t));
}

// --- Canvas ---

void Canvas::Describe(TypeBuilder<Canvas>& type) {
  type.Field("SortOrder", &Canvas::SortOrder);
}

bool Canvas::IsRoot() const {
  for (GameObject* o = gameObject().Parent(); o; o = o->Parent())
    if (o->GetComponent<Canvas>()) return false;
  return true;
}

float Canvas::ScaleFactor() const {
  // A nested canvas takes the scale of the root canvas above it.
  const Canvas* root = this;
  for (GameObject* o = gameObject().Parent(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  auto* scaler = root->gameObject().GetComponent<CanvasScaler>();
  float scale = scaler ? scaler->ScaleFor(ScreenSize()) : 1.0f;
  // The lower bound keeps the division in Size() finite.
  return scale > 1e-4f ? scale : 1e-4f;
}

Vec2 Canvas::Size() const {
  return ScreenSize() / ScaleFactor();
}

void Canvas::OnEnable() {
  // Pointer events need the event system, which runs after Input in the frame.
  GetWorld().Local<Input>();
  GetWorld().Local<EventSystem>();
  auto& list = GetWorld().Local<CanvasRegistry>().canvases;
  // The list holds plain pointers without owning them, with each canvas entered once; OnDisable
  // takes the entry out again.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::OnDisable() {
  std::erase(GetWorld().Local<CanvasRegistry>().canvases, this);
}

std::vector<Canvas*> RootCanvases(World& world) {
  std::vector<Canvas*> roots;
  // Nested canvases register as well, so they are filtered out here.
  for (Canvas* c : world.Local<CanvasRegistry>().canvases)
    if (c->IsActiveAndEnabled() && c->IsRoot()) roots.push_back(c);
  // Stability matters: canvases with equal SortOrder keep the order in which they were enabled.
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->SortOrder < b->SortOrder; });
  return roots;
}

}  // namespace kelto
