#pragma once

namespace kelto {
// Adds the widget components (rectangles, canvases, images, texts, buttons, toggles, input
// fields, drop-downs, scroll views, on-screen controls) to the level-data registry.
void RegisterUiTypes();
}  // namespace kelto
