#pragma once

namespace kelto {
// Adds the input module's content check (content/input.json) to `kelto validate`.
void RegisterInputTypes();
}  // namespace kelto
