/*
 * Flattens the active widget tree into quads and text runs, and finds the graphics under a point
 * with the same walk. VisitWidgets goes depth-first through the root canvases and hands over each
 * object with its mask clip, before and again after its children. BuildUiDrawList gives graphics a
 * UiDrawContext whose Quad and Text append to the list; RaycastGraphics collects hits and reverses
 * them. Sharing the walk keeps the topmost hit equal to the graphic drawn last, overlays aside.
 */
#include "platform/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"

namespace kelto {

// The pointers lead into commands, so they hold only until that vector grows or is destroyed.
std::vector<const UiDrawCommand*> UiDrawList::From(const GameObject* source) const {
  std::vector<const UiDrawCommand*> out;
  for (auto& c : commands)
    if (c.source.Get() == source) out.push_back(&c);
  return out;
}

// Nothing is put between runs: "Play" and "Quit" give "PlayQuit".
std::string UiDrawList::AllText() const {
  std::string out;
  for (auto& c : commands)
    if (c.kind == UiDrawCommand::Kind::Text) out += c.text;
  return out;
}

Vec2 UiDrawContext::ToScreen(Vec2 local) const {
  glm::vec3 p = localToScreen * glm::vec3(local, 1);
  return {p.x, p.y};
}

// Column 1 is where the local y axis lands, and its length ignores rotation: (0, 2) gives 2, so a
// 14-unit font becomes 28 pixels.
float UiDrawContext::Scale() const {
  return glm::length(glm::vec2(localToScreen[1]));
}

void UiDrawContext::Quad(const UiRect& r, const Color& color, const std::string& sprite,
                         UiTextureId texture, Vec2 uvMin, Vec2 uvMax) {
  if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
  UiDrawCommand c;
  c.kind = UiDrawCommand::Kind::Quad;
  // Each corner is transformed on its own, so a rotated widget stays a rotated quad instead of its
  // bounding box.
  c.corners = {ToScreen({r.x, r.y}), ToScreen({r.x + r.width, r.y}),
               ToScreen({r.x + r.width, r.y + r.height}), ToScreen({r.x, r.y + r.height})};
  c.color = color;
  c.sprite = sprite;
  c.texture = texture;
  c.uvMin = uvMin;
  c.uvMax = uvMax;
  c.clipped = clipped;
  c.clip = clip;
  c.source = source;
  list.commands.push_back(std::move(c));
}

void UiDrawContext::Text(Vec2 topLeft, float size, float width, const std::string& text,
                         const Color& color, const std::string& font, bool bold) {
  if (color.a <= 0 || text.empty()) return;
  UiDrawCommand c;
  c.kind = UiDrawCommand::Kind::Text;
  // The box hangs down from topLeft: y 50 and size 14 span 36 to 50, in the same corner order as a
  // quad.
  c.corners = {ToScreen({topLeft.x, topLeft.y - size}),
               ToScreen({topLeft.x + width, topLeft.y - size}),
               ToScreen({topLeft.x + width, topLeft.y}), ToScreen(topLeft)};
  c.color = color;
  c.text = text;
  c.font = font;
  c.fontSize = size * Scale();
  c.bold = bold;
  c.clipped = clipped;
  c.clip = clip;
  c.source = source;
  list.commands.push_back(std::move(c));
}

namespace {

// Depth-first over the active widgets of the root canvases in drawing order, with the clip
// rectangle of the masks above each object.
void VisitWidgets(World& world,
                  const std::function<void(GameObject&, bool clipped, const UiRect& clip)>& enter,
                  const std::function<void(GameObject&, bool clipped, const UiRect& clip)>& leave) {
  // clip and clipped are passed by value, so a mask narrows only its own subtree and siblings keep
  // the parent's clip.
  std::function<void(GameObject&, bool, UiRect)> visit = [&](GameObject& o, bool clipped,
                                                             UiRect clip) {
    if (!o.ActiveInHierarchy()) return;
    if (auto* mask = o.GetComponent<RectMask>(); mask && mask->Enabled()) {
      if (auto* rt = o.GetComponent<RectTransform>()) {
        // A mask clips its own object too, since this runs before enter. Nested masks intersect: 0
        // to 100 with 50 to 150 leaves 50 to 100.
        UiRect r = rt->ScreenRect();
        clip = clipped ? clip.Intersect(r) : r;
        clipped = true;
      }
    }
    enter(o, clipped, clip);
    // Children may be added while drawing (never in practice); iterate over a copy.
    std::vector<GameObject*> children = o.Children();
    for (GameObject* child : children) visit(*child, clipped, clip);
    if (leave) leave(o, clipped, clip);
  };
  for (Canvas* canvas : RootCanvases(world)) visit(canvas->gameObject(), false, UiRect{});
}

}  // namespace

UiDrawList BuildUiDrawList(World& world) {
  World::Scope scope(world);
  UiDrawList list;
  auto contextFor = [&list](GameObject& o, bool clipped, const UiRect& clip) {
    UiDrawContext context(list);
    if (auto* rt = o.GetComponent<RectTransform>()) context.localToScreen = rt->LocalToScreen();
    context.clipped = clipped;
    context.clip = clip;
    context.source = &o;
    return context;
  };
  VisitWidgets(
      world,
      [&](GameObject& o, bool clipped, const UiRect& clip) {
        if (!o.GetComponent<RectTransform>()) return;
        UiDrawContext context = contextFor(o, clipped, clip);
        for (auto& c : o.Components())
          if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->Enabled()) g->Draw(context);
      },
      [&](GameObject& o, bool clipped, const UiRect& clip) {
        // This runs after the children, which puts an overlay above what its subtree drew.
        for (auto& c : o.Components()) {
          auto* overlay = dynamic_cast<UiOverlayDrawer*>(c.get());
          if (!overlay || !c->Enabled()) continue;
          UiDrawContext context = contextFor(o, clipped, clip);
          overlay->DrawOverlay(context);
        }
      });
  return list;
}

std::vector<Graphic*> RaycastGraphics(World& world, Vec2 point) {
  World::Scope scope(world);
  std::vector<Graphic*> hits;
  VisitWidgets(
      world,
      [&](GameObject& o, bool clipped, const UiRect& clip) {
        // Children are still visited, but their clip can only be the same or smaller, so they fail
        // here too.
        if (clipped && !clip.Contains(point)) return;
        auto* rt = o.GetComponent<RectTransform>();
        if (!rt) return;
        // The rectangle test is made once per object, and only if an enabled raycast target needs
        // it.
        bool inside = false, tested = false;
        for (auto& c : o.Components()) {
          auto* g = dynamic_cast<Graphic*>(c.get());
          if (!g || !g->Enabled() || !g->RaycastTarget) continue;
          if (!tested) {
            inside = rt->ContainsScreenPoint(point);
            tested = true;
          }
          if (inside) hits.push_back(g);
        }
      },
      nullptr);
  std::reverse(hits.begin(), hits.end());
  return hits;
}

}  // namespace kelto
