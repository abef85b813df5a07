#pragma once
// Adds the physics component types to the registry and the check of content/physics.json to
// the validator. Call once at start-up.
namespace kelto {
void RegisterPhysicsTypes();
}
