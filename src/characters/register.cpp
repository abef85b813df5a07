/*
 * Calls StaticType once for each general character type, such as the managers, spawner, cameras
 * and animation, so that the level-data loader knows them. The control, damage and human groups
 * have functions of their own.
 */
#include "characters/register.h"

#include "characters/camera_swing.h"
#include "characters/character_animation.h"
#include "characters/character_foot_step.h"
#include "characters/character_system.h"
#include "characters/character_transforms.h"
#include "characters/fps_fly_camera.h"
#include "characters/onlooker_camera.h"
#include "characters/player_manager.h"
#include "characters/player_spawner.h"
#include "characters/player_view_objects_helper.h"
#include "characters/ragdoll_replace.h"

namespace kelto {

// The calls are made for their registering effect, so the returned type is discarded; the cast to
// void marks that as intended.
void RegisterCharacterTypes() {
  (void)PlayerManager::StaticType();
  (void)CharacterSystem::StaticType();
  (void)CharacterTransforms::StaticType();
  (void)PlayerSpawner::StaticType();
  (void)SpectreCamera::StaticType();
  (void)FPSFlyCamera::StaticType();
  (void)CharacterAnimation::StaticType();
  (void)CharacterFootStep::StaticType();
  (void)RagdollReplace::StaticType();
  (void)CameraSwing::StaticType();
  (void)PlayerViewObjectsHelper::StaticType();
}

}  // namespace kelto
