/*
 * Recomputes the bar's width and label from the plain fields at each late frame, so a writer has
 * nothing to call after changing them.
 */
#include "hud/value_bar.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/strings.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void ValueBar::Describe(TypeBuilder<ValueBar>& type) {
  type.Field("Bar", &ValueBar::Bar)
      .Field("BarBG", &ValueBar::BarBG)
      .Field("Value", &ValueBar::Value)
      .Field("ValueMax", &ValueBar::ValueMax)
      .Field("ValueText", &ValueBar::ValueText)
      .Field("CustomText", &ValueBar::CustomText);
}

void ValueBar::Refresh() {
  RectTransform* bar = Bar.Get();
  RectTransform* background = BarBG.Get();
  if (bar && background) {
    // A maximum of nothing shows an empty bar, and the bar never leaves its background.
    float share = ValueMax > 0 ? std::clamp(Value / ValueMax, 0.0f, 1.0f) : 0.0f;
    // 30 of 120 is a share of 0.25, so a background 200 wide gives a bar of 50.
    bar->SetSizeWithCurrentAnchors(RectAxis::Horizontal, background->Width() * share);
  }
  if (Text* text = ValueText.Get()) {
    // A custom text wins; otherwise 50.0 goes through the integer cast to print as a whole number.
    if (!CustomText.empty())
      text->Content = CustomText;
    else if (Value == std::floor(Value))
      text->Content = Cat(static_cast<long long>(Value));
    else
      text->Content = Cat(Value);
  }
}

}  // namespace kelto
