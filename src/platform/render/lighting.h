#pragma once
// Light of a scene: directional lights (shining along their object's forward; the first four
// enabled ones count; the first, the sun, casts shadows when CastShadows) and, from the scene's
// RenderSettings, the ambient light, the sky gradient cameras clear to, the sun's disc and the
// clouds drawn on it, and fog.
//
// Ambient light is AmbientColor from every side, or with HemisphereAmbient a blend from
// AmbientColor on faces turned up (light from the sky) to AmbientGroundColor on faces turned
// down (light thrown back by the ground).
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

class Light : public Component {
  KELTO_COMPONENT(Light, Component)
 public:
  static void Describe(TypeBuilder<Light>& type);

  kelto::Color Color{1, 0.96f, 0.9f, 1};
  float Intensity = 1;
  bool CastShadows = true;   // the first light only
  float ShadowStrength = 1;  // 0: shadows do not darken at all

  void OnEnable() override;
  void OnDisable() override;
  int renderSlot = -1;
};

constexpr int kMaxDirectionalLights = 4;

enum class FogMode { Linear, Exponential, ExponentialSquared };
template <>
struct EnumNames<FogMode> {
  static constexpr std::pair<std::string_view, FogMode> values[] = {
      {"Linear", FogMode::Linear},
      {"Exponential", FogMode::Exponential},
      {"ExponentialSquared", FogMode::ExponentialSquared}};
};

class RenderSettings : public Component {
  KELTO_COMPONENT(RenderSettings, Component)
 public:
  static void Describe(TypeBuilder<RenderSettings>& type);

  kelto::Color AmbientColor{0.36f, 0.38f, 0.44f, 1};
  bool HemisphereAmbient = false;
  kelto::Color AmbientGroundColor{0.30f, 0.28f, 0.24f, 1};
  kelto::Color SkyColor{0.38f, 0.58f, 0.86f, 1};
  kelto::Color HorizonColor{0.78f, 0.85f, 0.92f, 1};
  kelto::Color GroundColor{0.42f, 0.40f, 0.37f, 1};
  bool Fog = false;
  kelto::Color FogColor{0.7f, 0.75f, 0.8f, 1};
  FogMode Mode = FogMode::ExponentialSquared;
  float FogDensity = 0.01f;
  float FogStartDistance = 0;
  float FogEndDistance = 300;
  // The sun's disc on the sky, in the first light's colour: its size in degrees across (0:
  // none) and a glow around it.
  float SunSize = 0;
  // Clouds on the sky: how many (0: none) and their colour (their undersides a little greyer).
  int Clouds = 0;
  kelto::Color CloudColor{1, 1, 1, 0.9f};

  // How much of an object's colour survives the fog at a distance (1: clear).
  float FogFactor(float distance) const;
  // The same for every mode in one form without branches (a software rasteriser's shader
  // would work out every branch): clamp(x + y d, 0, 1) * 2^-(z d + w d^2).
  Vec4 FogTerms() const;
  static float FogFromTerms(const Vec4& terms, float distance);

  void OnEnable() override;
  void OnDisable() override;
  int renderSlot = -1;
};

}  // namespace kelto
