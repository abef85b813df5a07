#pragma once

namespace kelto {
// Registers every component and record type of every module with the level-data loader.
// Called once at start-up by every subcommand that reads content.
void RegisterAllTypes();
}  // namespace kelto
