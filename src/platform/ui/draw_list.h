#pragma once
// What the widget layer and the GUI pass draw, as plain data: quads (a colour, optionally a
// sprite or a renderer texture) and text runs, in screen pixels with the origin at the
// bottom-left. The window's backend turns the list into Dear ImGui draw calls; tests read it
// directly. Lists are rebuilt every frame from the widgets' state.
#include <array>
#include <cstdint>
#include <glm/mat3x3.hpp>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

class GameObject;
class World;
class Graphic;

// A texture made by the renderer (a render texture's picture), shown by an Image. 0: none.
using UiTextureId = uint32_t;

struct UiDrawCommand {
  enum class Kind { Quad, Text };
  Kind kind = Kind::Quad;
  // Quads: bottom-left, bottom-right, top-right, top-left. Text: corners[3] is the run's
  // top-left corner (the others follow the run's width and size).
  std::array<Vec2, 4> corners{};
  Color color;
  std::string sprite;             // quads: a sprite asset, empty for a plain colour
  UiTextureId texture = 0;        // quads: a renderer texture instead of a sprite
  Vec2 uvMin{0, 0}, uvMax{1, 1};  // (0, 0) is the image's bottom-left
  std::string text;
  std::string font;
  float fontSize = 0;  // screen pixels
  bool bold = false;
  bool clipped = false;
  UiRect clip;  // screen pixels, when clipped
  Handle<GameObject> source;
};

struct UiDrawList {
  std::vector<UiDrawCommand> commands;
  // Everything `source` drew (tests).
  std::vector<const UiDrawCommand*> From(const GameObject* source) const;
  // All text drawn, in order, joined.
  std::string AllText() const;
};

// Where a widget draws: its own space to screen, the clip rectangle of masks above it.
struct UiDrawContext {
  explicit UiDrawContext(UiDrawList& list, const glm::mat3& localToScreen = glm::mat3(1.0f),
                         bool clipped = false, const UiRect& clip = {},
                         Handle<GameObject> source = {})
      : list(list), localToScreen(localToScreen), clipped(clipped), clip(clip), source(source) {}

  UiDrawList& list;
  glm::mat3 localToScreen{1.0f};
  bool clipped = false;
  UiRect clip;
  Handle<GameObject> source;

  void Quad(const UiRect& localRect, const Color& color, const std::string& sprite = {},
            UiTextureId texture = 0, Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1});
  void Text(Vec2 localTopLeft, float localSize, float width, const std::string& text,
            const Color& color, const std::string& font, bool bold);
  Vec2 ToScreen(Vec2 local) const;
  // Screen pixels per local unit (vertical).
  float Scale() const;
};

// Widgets that draw something over their object's subtree (a text field's caret).
class UiOverlayDrawer {
 public:
  virtual ~UiOverlayDrawer() = default;
  virtual void DrawOverlay(UiDrawContext& context) const = 0;
};

// Draws every enabled root canvas of the world, in order.
UiDrawList BuildUiDrawList(World& world);

// The raycast targets under a screen point, topmost first (masks clip them too).
std::vector<Graphic*> RaycastGraphics(World& world, Vec2 screenPoint);

}  // namespace kelto
