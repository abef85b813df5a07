/*
 * Registers the animator by calling its StaticType and discarding the result, then adds the
 * module's content check.
 */
#include "platform/animation/register.h"

#include "platform/animation/animation_library.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"

namespace kelto {

void RegisterAnimationTypes() {
  (void)Animator::StaticType();
  AddContentCheck("animation", &CheckAnimationContent);
}

}  // namespace kelto
