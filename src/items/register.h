#pragma once

namespace kelto {
// Registers the item catalogue, world items, equipment, stickers and inventory types with the
// level-data loader, the item records for preset files, and the catalogue's content check.
void RegisterItemTypes();
}  // namespace kelto
