#pragma once

namespace kelto {
class ComponentType;

// Registers every component and record type of every module with the level-data loader.
// Called once at start-up by every subcommand that reads content; later calls do nothing.
void RegisterAllTypes();

// The subsystem whose frame cost a component type's hooks count for: "physics", "navigation and
// bots", "characters", "network" or "the rest" (also for types no module registered).
const char* SubsystemOf(const ComponentType& type);
}  // namespace kelto
