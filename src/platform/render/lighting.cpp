/*
 * Keeps lights and render settings listed in their world's RenderScene while enabled, and works
 * out how fog thins an object's colour with distance. FogTerms reduces the fog mode and its fields
 * to four numbers, and FogFromTerms evaluates them at a distance; FogFactor does both in one call.
 * Removal goes by renderSlot alone, so the slot must still be the one that belongs to this
 * component's entry.
 */
#include "platform/render/lighting.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/world.h"
#include "platform/render/render_scene.h"

namespace kelto {

void Light::Describe(TypeBuilder<Light>& type) {
  type.Field("Color", &Light::Color)
      .Field("Intensity", &Light::Intensity)
      .Field("CastShadows", &Light::CastShadows)
      .Field("ShadowStrength", &Light::ShadowStrength);
}

void Light::OnEnable() {
  RenderScene::Of(GetWorld()).lights.Add(this, renderSlot);
}

void Light::OnDisable() {
  RenderScene::Of(GetWorld()).lights.Remove(renderSlot);
}

void RenderSettings::Describe(TypeBuilder<RenderSettings>& type) {
  type.Field("AmbientColor", &RenderSettings::AmbientColor)
      .Field("HemisphereAmbient", &RenderSettings::HemisphereAmbient)
      .Field("AmbientGroundColor", &RenderSettings::AmbientGroundColor)
      .Field("SkyColor", &RenderSettings::SkyColor)
      .Field("HorizonColor", &RenderSettings::HorizonColor)
      .Field("GroundColor", &RenderSettings::GroundColor)
      .Field("Fog", &RenderSettings::Fog)
      .Field("FogColor", &RenderSettings::FogColor)
      .Field("Mode", &RenderSettings::Mode)
      .Field("FogDensity", &RenderSettings::FogDensity)
      .Field("FogStartDistance", &RenderSettings::FogStartDistance)
      .Field("FogEndDistance", &RenderSettings::FogEndDistance)
      .Field("SunSize", &RenderSettings::SunSize)
      .Field("Clouds", &RenderSettings::Clouds)
      .Field("CloudColor", &RenderSettings::CloudColor);
}

float RenderSettings::FogFactor(float d) const {
  return FogFromTerms(FogTerms(), d);
}

Vec4 RenderSettings::FogTerms() const {
  // These terms give clamp(1) * 2^0 = 1 at every distance, so no fog needs no branch later.
  if (!Fog) return {1, 0, 0, 0};
  constexpr float kLog2E = 1.44269504f;  // e^-x = 2^-(x log2 e)
  switch (Mode) {
    case FogMode::Linear: {
      // (end - d) / (end - start); with no room between them, clear up to the end.
      float range = std::max(FogEndDistance - FogStartDistance, 1e-4f);
      // Start 100 and end 300 give 1.5 and -0.005: 0.5 at distance 200, and 1.25 clamped to 1 at
      // 50.
      return {FogEndDistance / range, -1 / range, 0, 0};
    }
    case FogMode::Exponential: return {1, 0, FogDensity * kLog2E, 0};
    // Density 0.01 gives about 0.000144, so at distance 100 the factor is 2^-1.44, about 0.37,
    // which is e^-1.
    case FogMode::ExponentialSquared: return {1, 0, 0, FogDensity * FogDensity * kLog2E};
  }
  return {1, 0, 0, 0};
}

float RenderSettings::FogFromTerms(const Vec4& terms, float d) {
  return Clamp01(terms.x + terms.y * d) * std::exp2(-(terms.z * d + terms.w * d * d));
}

void RenderSettings::OnEnable() {
  RenderScene::Of(GetWorld()).settings.Add(this, renderSlot);
}

void RenderSettings::OnDisable() {
  RenderScene::Of(GetWorld()).settings.Remove(renderSlot);
}

}  // namespace kelto
