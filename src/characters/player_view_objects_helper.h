#pragma once
// A set-up aid for character templates (nothing calls it while the game runs): fills the
// view's PlayerObjects, the parts first person hides, with every drawn body part of the
// character and every item sticker that is not the first-person item view's holder.
//
// Body parts are the objects with a mesh renderer below the character, outside the camera rig
// (which first person shows), outside item stickers (each of which counts as one part) and
// outside the name label.
#include "platform/engine/component.h"

namespace kelto {

class PlayerViewObjectsHelper : public Component {
  KELTO_COMPONENT(PlayerViewObjectsHelper, Component)
 public:
  static void Describe(TypeBuilder<PlayerViewObjectsHelper>& type);

  // Replaces the PlayerObjects of the view on this object; nothing without a view.
  void SetObjects();
};

}  // namespace kelto
