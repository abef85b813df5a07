/*
 * Calls StaticType on each rendering component and discards the result, since the calls are made
 * for their effect of entering the types in the level-data registry. Each type listed needs its
 * full class definition from the headers included here.
 */
#include "platform/render/register.h"

#include "platform/render/camera.h"
#include "platform/render/color_swatch.h"
#include "platform/render/effects.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/prop_scatter.h"
#include "platform/render/terrain.h"

namespace kelto {

void RegisterRenderTypes() {
  (void)MeshRenderer::StaticType();
  (void)Terrain::StaticType();
  (void)PropScatter::StaticType();
  (void)ColorSwatch::StaticType();
  (void)Camera::StaticType();
  (void)Light::StaticType();
  (void)RenderSettings::StaticType();
  (void)TextMesh::StaticType();
  (void)LineRenderer::StaticType();
  (void)TrailRenderer::StaticType();
  (void)ParticleEmitter::StaticType();
  (void)Decal::StaticType();
  (void)SkidMarks::StaticType();
}

}  // namespace kelto
