#pragma once

namespace kelto {
// Adds the rendering components (meshes, terrain, cameras, lights, render settings, 3D text,
// lines, trails, particles, decals, skid marks) to the level-data registry.
void RegisterRenderTypes();
}  // namespace kelto
