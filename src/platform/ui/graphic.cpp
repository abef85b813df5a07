/*
 * Turns widgets into draw commands: Draw takes the rectangle of the object's RectTransform and
 * records a quad for an image or one text command per placed run. Text goes through Runs, which
 * applies the tags, then Layout, then Draw. The run-time tint and alpha are multiplied in only at
 * the draw.
 */
#include "platform/ui/graphic.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void Graphic::Describe(TypeBuilder<Graphic>& type) {
  type.Field("Color", &Graphic::Color).Field("RaycastTarget", &Graphic::RaycastTarget);
}

RectTransform* Graphic::Rect() const {
  return gameObject().GetComponent<RectTransform>();
}

kelto::Color Graphic::DrawColor() const {
  return {Color.r * tint.r, Color.g * tint.g, Color.b * tint.b, Color.a * tint.a * alpha};
}

// --- Image ---

void Image::Describe(TypeBuilder<Image>& type) {
  type.Field("Sprite", &Image::Sprite)
      .Field("Filled", &Image::Filled)
      .Field("FillMethod", &Image::FillMethod)
      .Field("FillOrigin", &Image::FillOrigin)
      .Field("FillAmount", &Image::FillAmount);
}

void Image::Draw(UiDrawContext& context) const {
  RectTransform* rt = Rect();
  if (!rt) return;
  UiRect r = rt->Rect();
  Vec2 uvMin{0, 0}, uvMax{1, 1};
  if (Filled) {
    float amount = Clamp01(FillAmount);
    if (amount <= 0) return;
    int axis = FillMethod == ImageFillMethod::Horizontal ? 0 : 1;
    float full = axis == 0 ? r.width : r.height;
    float shown = full * amount;
    // Rectangle and texture window are cut together, so the sprite is cropped and not squeezed. At
    // width 200 and amount 0.25, origin 1 moves x by 150, leaves 50 and starts u at 0.75.
    if (FillOrigin == 1) {
      // Filled from the right (or top): the start moves.
      if (axis == 0)
        r.x += full - shown;
      else
        r.y += full - shown;
      uvMin[axis] = 1 - amount;
    } else {
      uvMax[axis] = amount;
    }
    if (axis == 0)
      r.width = shown;
    else
      r.height = shown;
  }
  context.Quad(r, DrawColor(), Sprite.name, texture, uvMin, uvMax);
}

// --- Text ---

void Text::Describe(TypeBuilder<Text>& type) {
  type.Field("Content", &Text::Content)
      .Field("Font", &Text::Font)
      .Field("FontSize", &Text::FontSize)
      .Field("Bold", &Text::Bold)
      .Field("Alignment", &Text::Alignment)
      .Field("RichText", &Text::RichText)
      .Field("LineSpacing", &Text::LineSpacing)
      .Field("HorizontalOverflow", &Text::HorizontalOverflow)
      .Field("VerticalOverflow", &Text::VerticalOverflow);
}

std::vector<StyledRun> Text::Runs() const {
  // Sizes below 1 are raised to 1. The tint stays out, so the layout does not depend on it.
  TextStyle style{Color, float(std::max(1, FontSize)), Bold, false};
  return ParseRichText(Content, style, RichText);
}

TextLayout Text::Layout() const {
  RectTransform* rt = Rect();
  TextLayoutOptions options;
  options.font = Font;
  options.alignment = Alignment;
  options.wrap = HorizontalOverflow == HorizontalWrapMode::Wrap;
  options.truncate = VerticalOverflow == VerticalWrapMode::Truncate;
  options.lineSpacing = LineSpacing;
  // Without a RectTransform the layout gets a default rectangle, where Image::Draw draws nothing.
  return LayoutText(Runs(), rt ? rt->Rect() : UiRect{}, options);
}

void Text::Draw(UiDrawContext& context) const {
  if (Content.empty()) return;
  TextLayout layout = Layout();
  for (const PlacedRun& run : layout.runs) {
    // DrawColor() would not do here: the run's colour already starts from Color, or comes from a
    // tag, and Color would count twice.
    kelto::Color c{run.color.r * tint.r, run.color.g * tint.g, run.color.b * tint.b,
                   run.color.a * tint.a * alpha};
    context.Text(run.position, run.size, run.width, run.text, c, Font, run.bold);
  }
}

}  // namespace kelto
