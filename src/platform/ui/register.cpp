/*
 * Calls StaticType() on each widget component type and drops the results, so the calls matter only
 * for their effect of putting the types in the level-data registry.
 */
#include "platform/ui/register.h"

#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/on_screen_controls.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll.h"
#include "platform/ui/selectable.h"

namespace kelto {

// The list is kept by hand: a component type without a line here is not touched by this function.
void RegisterUiTypes() {
  (void)RectTransform::StaticType();
  (void)Canvas::StaticType();
  (void)CanvasScaler::StaticType();
  (void)Graphic::StaticType();
  (void)Image::StaticType();
  (void)Text::StaticType();
  (void)RectMask::StaticType();
  (void)Selectable::StaticType();
  (void)Button::StaticType();
  (void)Toggle::StaticType();
  (void)InputField::StaticType();
  (void)Dropdown::StaticType();
  (void)DropdownItem::StaticType();
  (void)ScrollRect::StaticType();
  (void)Scroller::StaticType();
  (void)OnScreenStick::StaticType();
  (void)OnScreenButton::StaticType();
  (void)TouchLookArea::StaticType();
}

}  // namespace kelto
