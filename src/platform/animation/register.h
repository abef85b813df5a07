#pragma once
// Registers the animation module's component types and its content check (clips and
// controllers under content/animations, and the controllers that Animators name).
namespace kelto {

void RegisterAnimationTypes();

}  // namespace kelto
