#pragma once
// Visual effects drawn without lighting, blended over the scene (they test depth but do not
// write it): 3D text labels, lines and trails (tracers), particles (muzzle flash, hit puff) and
// ground decals (skid marks). Their state is plain data updated in the frame, so effects run
// the same headless; the renderer only turns it into geometry (BuildEffectGeometry).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/ui/rich_text.h"

namespace kelto {

class Camera;

// --- 3D text ---

enum class TextAlignment { Left, Center, Right };
template <>
struct EnumNames<TextAlignment> {
  static constexpr std::pair<std::string_view, TextAlignment> values[] = {
      {"Left", TextAlignment::Left},
      {"Center", TextAlignment::Center},
      {"Right", TextAlignment::Right}};
};

// Text in the world, in the object's x-y plane, readable from behind its object (looking
// along its forward). CharacterSize is the height of a line in world units; FontSize only picks
// how sharply the glyphs are drawn. Colour tags as in rich_text.h.
class TextMesh : public Component {
  KELTO_COMPONENT(TextMesh, Component)
 public:
  static void Describe(TypeBuilder<TextMesh>& type);

  std::string Text;
  int FontSize = 32;
  float CharacterSize = 0.5f;
  TextAnchor Anchor = TextAnchor::MiddleCenter;
  TextAlignment Alignment = TextAlignment::Center;
  kelto::Color Color;
  float LineSpacing = 1;
  bool RichText = true;

  void SetText(std::string text) { Text = std::move(text); }

  void OnEnable() override;
  void OnDisable() override;
  int renderSlot = -1;
};

// --- lines and trails ---

// A polyline of camera-facing width, its width and colour blending from start to end.
class LineRenderer : public Component {
  KELTO_COMPONENT(LineRenderer, Component)
 public:
  static void Describe(TypeBuilder<LineRenderer>& type);

  std::vector<Vec3> Positions;
  bool UseWorldSpace = true;  // false: positions are in the object's space
  float StartWidth = 0.1f;
  float EndWidth = 0.1f;
  kelto::Color StartColor;
  kelto::Color EndColor;
  bool Loop = false;

  // The points in world space.
  std::vector<Vec3> WorldPositions() const;

  void OnEnable() override;
  void OnDisable() override;
  int renderSlot = -1;
};

// Leaves a fading ribbon behind its moving object: a point every MinVertexDistance, each living
// Time seconds of game time.
class TrailRenderer : public Component {
  KELTO_COMPONENT(TrailRenderer, Component)
 public:
  static void Describe(TypeBuilder<TrailRenderer>& type);

  float Time = 0.3f;
  float StartWidth = 0.1f;
  float EndWidth = 0;
  kelto::Color StartColor;
  kelto::Color EndColor{1, 1, 1, 0};
  float MinVertexDistance = 0.1f;
  bool Emitting = true;

  struct Point {
    Vec3 position;
    double time;
  };
  const std::vector<Point>& Points() const { return points; }
  void Clear() { points.clear(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnLateFrame() override;
  int renderSlot = -1;

 private:
  std::vector<Point> points;  // oldest first
};

// --- particles ---

enum class EffectStopAction { None, Disable, Destroy };
template <>
struct EnumNames<EffectStopAction> {
  static constexpr std::pair<std::string_view, EffectStopAction> values[] = {
      {"None", EffectStopAction::None},
      {"Disable", EffectStopAction::Disable},
      {"Destroy", EffectStopAction::Destroy}};
};

// Emits Burst particles when it starts (and every Duration while Looping) plus EmissionRate a
// second during Duration, into a cone of ConeAngle degrees about its forward (180: every
// direction). Particles live StartLifetime seconds, slow down with Drag, fall with Gravity
// (1 = 9.81 m/s²), grow from StartSize to EndSize and blend from StartColor to EndColor.
class ParticleEmitter : public Component {
  KELTO_COMPONENT(ParticleEmitter, Component)
 public:
  static void Describe(TypeBuilder<ParticleEmitter>& type);

  bool PlayOnAwake = true;
  bool Looping = false;
  float Duration = 0.2f;
  float EmissionRate = 0;
  int Burst = 12;
  float StartLifetime = 0.4f;
  float StartSpeed = 3;
  float SpeedRandomness = 0.5f;  // fraction of the speed drawn at random
  float StartSize = 0.15f;
  float EndSize = 0.4f;
  kelto::Color StartColor{1, 0.85f, 0.4f, 1};
  kelto::Color EndColor{1, 0.45f, 0.1f, 0};
  float Gravity = 0;
  float Drag = 0;
  float ConeAngle = 25;
  int MaxParticles = 256;
  bool Additive = true;
  EffectStopAction StopAction = EffectStopAction::None;

  struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
  };
  const std::vector<Particle>& Particles() const { return particles; }
  void Play();
  // Stops emitting; the particles in flight finish unless `clear`.
  void Stop(bool clear = false);
  void Emit(int count);
  bool IsPlaying() const { return playing; }
  // Playing, or particles still in flight.
  bool IsAlive() const { return playing || !particles.empty(); }
  // Size and colour of a particle at its age.
  float SizeOf(const Particle& p) const;
  kelto::Color ColorOf(const Particle& p) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
  int renderSlot = -1;

 private:
  std::vector<Particle> particles;
  bool playing = false;
  float cycleTime = 0;
  float emissionCredit = 0;
};

// --- decals ---

// A mark lying on the ground: a Size.x by Size.y rectangle in its object's x-z plane (facing
// its up), showing Sprite (a soft round spot when not set) in Color. With a Lifetime it fades
// out over its last FadeTime seconds and then destroys its object.
class Decal : public Component {
  KELTO_COMPONENT(Decal, Component)
 public:
  static void Describe(TypeBuilder<Decal>& type);

  Vec2 Size{1, 1};
  kelto::Color Color{0.1f, 0.1f, 0.1f, 0.6f};
  SpriteRef Sprite;
  float Lifetime = 0;
  float FadeTime = 1;

  float Age() const { return age; }
  float Opacity() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
  int renderSlot = -1;

 private:
  float age = 0;
};

// Tyre marks: strips of quads along the points a wheel reports, kept in a ring of MaxMarks
// sections (the oldest are overwritten).
class SkidMarks : public Component {
  KELTO_COMPONENT(SkidMarks, Component)
 public:
  static void Describe(TypeBuilder<SkidMarks>& type);

  int MaxMarks = 1024;
  float Width = 0.25f;
  kelto::Color Color{0.08f, 0.08f, 0.08f, 0.8f};
  float GroundOffset = 0.02f;

  struct Section {
    Vec3 left, right;  // the strip's edges at this point
    float intensity = 0;
    int previous = -1;  // section it continues, or -1 (a new strip)
  };
  // Adds a mark at a ground point with its normal; `intensity` (0..1) sets its darkness.
  // `lastIndex` is what the previous call for the same wheel returned (-1: start a strip).
  // Returns the new section's index, or -1 when nothing was added.
  int AddSkidMark(const Vec3& position, const Vec3& normal, float intensity, int lastIndex);
  const std::vector<Section>& Sections() const { return sections; }
  void Clear();

  void OnEnable() override;
  void OnDisable() override;
  int renderSlot = -1;

 private:
  std::vector<Section> sections;
  std::vector<Vec3> centres;
  int next = 0;
};

// --- geometry for the renderer ---

struct EffectVertex {
  Vec3 position;
  Vec2 uv;
  Vec4 color;
};

struct EffectBatch {
  enum class Texture { None, SoftDot, Font, Sprite } texture = Texture::None;
  std::string sprite;  // Texture::Sprite
  bool additive = false;
  bool onGround = false;  // decals: drawn with a depth bias over the surface
  std::vector<EffectVertex> vertices;
  std::vector<uint32_t> indices;

  void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec4& ca,
            const Vec4& cb, const Vec4& cc, const Vec4& cd, Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1});
};

// A ribbon along points facing the eye, with widths and colours per point.
void AppendRibbon(EffectBatch& batch, const std::vector<Vec3>& points,
                  const std::vector<float>& widths, const std::vector<Vec4>& colors,
                  const Vec3& eye);

// Lines, trails, particles, decals and skid marks a camera sees, batched by texture and blend.
// (3D text is laid out by the renderer, which holds the font.)
std::vector<EffectBatch> BuildEffectGeometry(World& world, const Camera& camera);

}  // namespace kelto
