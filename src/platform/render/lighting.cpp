#include "platform/render/lighting.h"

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
  if (!Fog) return 1;
  switch (Mode) {
    case FogMode::Linear:
      return FogEndDistance > FogStartDistance
                 ? Clamp01((FogEndDistance - d) / (FogEndDistance - FogStartDistance))
                 : (d < FogEndDistance ? 1.0f : 0.0f);
    case FogMode::Exponential: return std::exp(-FogDensity * d);
    case FogMode::ExponentialSquared: return std::exp(-(FogDensity * d) * (FogDensity * d));
  }
  return 1;
}

void RenderSettings::OnEnable() {
  RenderScene::Of(GetWorld()).settings.Add(this, renderSlot);
}

void RenderSettings::OnDisable() {
  RenderScene::Of(GetWorld()).settings.Remove(renderSlot);
}

}  // namespace kelto
