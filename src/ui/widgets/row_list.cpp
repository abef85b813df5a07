/*
 * Clears, fills and measures a container's list of rows, with positions worked out from row index,
 * height and gap.
 */
#include "ui/widgets/row_list.h"

#include "platform/engine/world.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void ClearRows(GameObject& container) {
  // The loop walks its own copy of the child list, so destroying a child cannot disturb the
  // iteration.
  std::vector<GameObject*> children = container.Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) container.GetWorld().Destroy(*it);
}

GameObject* AddRow(GameObject& container, std::string_view rowTemplate) {
  return container.GetWorld().Instantiate(rowTemplate, {}, QuatIdentity, &container);
}

float PlaceRow(GameObject& row, int index, float x, float gap) {
  RectTransform* rect = row.GetComponent<RectTransform>();
  if (!rect) return 0;
  float height = rect->SizeDelta.y;
  // With height 30 and gap 5, row 0 sits at y 0 and row 2 at y -70.
  rect->AnchoredPosition = {x, -(height + gap) * float(index)};
  return height;
}

void FitRows(GameObject& container, int count, float rowHeight, float gap) {
  // Each row counts with its gap, the last included: three rows of 30 with gap 5 give 105.
  if (RectTransform* rect = container.GetComponent<RectTransform>())
    rect->SetSizeWithCurrentAnchors(RectAxis::Vertical, (rowHeight + gap) * float(count));
}

}  // namespace kelto
