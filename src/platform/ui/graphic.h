#pragma once
// Widgets that draw: panels and images (Image), texts (Text), and RectMask, which clips the
// drawing and the pointer hits of everything under it to its rectangle. Each needs a
// RectTransform on its object.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/refs.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/rich_text.h"

namespace kelto {

class RectTransform;

class Graphic : public Component {
  KELTO_COMPONENT(Graphic, Component)
 public:
  static void Describe(TypeBuilder<Graphic>& type);

  kelto::Color Color;
  bool RaycastTarget = true;  // takes pointer events (even when transparent)

  // Run-time multipliers other widgets set: a button's state tint, a toggle's hidden mark.
  kelto::Color tint;
  float alpha = 1;

  RectTransform* Rect() const;
  kelto::Color DrawColor() const;
  virtual void Draw(UiDrawContext& context) const = 0;
};

enum class ImageFillMethod { Horizontal, Vertical };
template <>
struct EnumNames<ImageFillMethod> {
  static constexpr std::pair<std::string_view, ImageFillMethod> values[] = {
      {"Horizontal", ImageFillMethod::Horizontal}, {"Vertical", ImageFillMethod::Vertical}};
};

// A coloured rectangle, optionally showing a sprite (content/assets/sprite/) or a renderer
// texture. A filled image shows only FillAmount of itself (a fill bar), from FillOrigin
// (0: left or bottom, 1: right or top).
class Image : public Graphic {
  KELTO_COMPONENT(Image, Graphic)
 public:
  static void Describe(TypeBuilder<Image>& type);

  SpriteRef Sprite;
  bool Filled = false;
  ImageFillMethod FillMethod = ImageFillMethod::Horizontal;
  int FillOrigin = 0;
  float FillAmount = 1;

  // Shows a renderer texture (RenderTexture::UiTexture()) instead of the sprite; 0 clears it.
  void SetTexture(UiTextureId id) { texture = id; }
  UiTextureId Texture() const { return texture; }

  void Draw(UiDrawContext& context) const override;

 private:
  UiTextureId texture = 0;
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
template <>
struct EnumNames<HorizontalWrapMode> {
  static constexpr std::pair<std::string_view, HorizontalWrapMode> values[] = {
      {"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}};
};
template <>
struct EnumNames<VerticalWrapMode> {
  static constexpr std::pair<std::string_view, VerticalWrapMode> values[] = {
      {"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}};
};

// A text in its rectangle; with RichText the tags of rich_text.h colour and style parts of it.
// FontSize is in canvas units (pixels at scale 1).
class Text : public Graphic {
  KELTO_COMPONENT(Text, Graphic)
 public:
  static void Describe(TypeBuilder<Text>& type);

  std::string Content;
  std::string Font;
  int FontSize = 14;
  bool Bold = false;
  TextAnchor Alignment = TextAnchor::UpperLeft;
  bool RichText = true;
  float LineSpacing = 1;
  HorizontalWrapMode HorizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode VerticalOverflow = VerticalWrapMode::Truncate;

  // The runs after tags are applied, and their layout in the own rectangle.
  std::vector<StyledRun> Runs() const;
  TextLayout Layout() const;
  // The text without tags.
  std::string Plain() const { return PlainText(Runs()); }

  void Draw(UiDrawContext& context) const override;
};

class RectMask : public Component {
  KELTO_COMPONENT(RectMask, Component)
};

}  // namespace kelto
