#pragma once
// Lists of rows under a container, built from a row template: the lobby's rooms, the waiting
// room's players, the character roster. Rows stack downwards from the container's top-left
// corner (row templates anchor and pivot at their top-left), `gap` canvas units apart.
#include <string_view>

#include "platform/engine/game_object.h"

namespace kelto {

class RectTransform;

// Destroys every child of `container`, last to first.
void ClearRows(GameObject& container);
// A new row from `rowTemplate` under `container`; null (with the world's error line) when the
// template does not exist.
GameObject* AddRow(GameObject& container, std::string_view rowTemplate);
// Puts `row` at place `index`: (x, -(row height + gap) * index). Returns the row's height.
float PlaceRow(GameObject& row, int index, float x = 5, float gap = 5);
// Makes the container tall enough for `count` rows of `rowHeight`.
void FitRows(GameObject& container, int count, float rowHeight, float gap = 5);

}  // namespace kelto
