#pragma once
// A bar that shows a value out of a maximum: the bar's width is that share of its background's
// width, and its text the value (or a text of its own). The HUD's health and drink bars.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class RectTransform;
class Text;

class ValueBar : public Component {
  KELTO_COMPONENT(ValueBar, Component)
 public:
  static void Describe(TypeBuilder<ValueBar>& type);

  Handle<RectTransform> Bar, BarBG;
  float Value = 50;
  float ValueMax = 100;
  Handle<Text> ValueText;
  std::string CustomText;  // shown instead of the value when not empty

  void Set(float value, float valueMax) {
    Value = value;
    ValueMax = valueMax;
  }
  // Lays the bar out now (it does every late frame, after the frame's writers).
  void Refresh();
  void OnLateFrame() override { Refresh(); }
};

}  // namespace kelto
