/*
 * Holds the state of the world's visual effects and turns lines, trails, particles, decals and
 * skid marks into textured triangles; text is only registered here. Components join a RenderScene
 * list when enabled and leave it when disabled. Trails, particles and decals age in their frame
 * callbacks, and skid marks grow by calls to AddSkidMark. BuildEffectGeometry then reads all this
 * for one camera and groups the triangles into batches. Ribbons and particles are turned towards
 * that camera, so the result fits no other view.
 */
#include "platform/render/effects.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/render/render_scene.h"

namespace kelto {

namespace {
Vec4 ToVec(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}
// A t outside 0..1 gives the colour of the nearer end.
Vec4 Mix(const Color& a, const Color& b, float t) {
  return glm::mix(ToVec(a), ToVec(b), Clamp01(t));
}
}  // namespace

// --- TextMesh ---

void TextMesh::Describe(TypeBuilder<TextMesh>& type) {
  type.Field("Text", &TextMesh::Text)
      .Field("FontSize", &TextMesh::FontSize)
      .Field("CharacterSize", &TextMesh::CharacterSize)
      .Field("Anchor", &TextMesh::Anchor)
      .Field("Alignment", &TextMesh::Alignment)
      .Field("Color", &TextMesh::Color)
      .Field("LineSpacing", &TextMesh::LineSpacing)
      .Field("RichText", &TextMesh::RichText);
}

void TextMesh::OnEnable() {
  RenderScene::Of(GetWorld()).texts.Add(this, renderSlot);
}
void TextMesh::OnDisable() {
  RenderScene::Of(GetWorld()).texts.Remove(renderSlot);
}

// --- LineRenderer ---

void LineRenderer::Describe(TypeBuilder<LineRenderer>& type) {
  type.Field("Positions", &LineRenderer::Positions)
      .Field("UseWorldSpace", &LineRenderer::UseWorldSpace)
      .Field("StartWidth", &LineRenderer::StartWidth)
      .Field("EndWidth", &LineRenderer::EndWidth)
      .Field("StartColor", &LineRenderer::StartColor)
      .Field("EndColor", &LineRenderer::EndColor)
      .Field("Loop", &LineRenderer::Loop);
}

// Points in world space are returned as stored; local ones follow the object's transform at the
// time of the call.
std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (UseWorldSpace) return Positions;
  std::vector<Vec3> out;
  out.reserve(Positions.size());
  for (const Vec3& p : Positions) out.push_back(gameObject().TransformPoint(p));
  return out;
}

void LineRenderer::OnEnable() {
  RenderScene::Of(GetWorld()).lines.Add(this, renderSlot);
}
void LineRenderer::OnDisable() {
  RenderScene::Of(GetWorld()).lines.Remove(renderSlot);
}

// --- TrailRenderer ---

void TrailRenderer::Describe(TypeBuilder<TrailRenderer>& type) {
  type.Field("Time", &TrailRenderer::Time)
      .Field("StartWidth", &TrailRenderer::StartWidth)
      .Field("EndWidth", &TrailRenderer::EndWidth)
      .Field("StartColor", &TrailRenderer::StartColor)
      .Field("EndColor", &TrailRenderer::EndColor)
      .Field("MinVertexDistance", &TrailRenderer::MinVertexDistance)
      .Field("Emitting", &TrailRenderer::Emitting);
}

void TrailRenderer::OnEnable() {
  RenderScene::Of(GetWorld()).trails.Add(this, renderSlot);
}
void TrailRenderer::OnDisable() {
  RenderScene::Of(GetWorld()).trails.Remove(renderSlot);
  // Without this, enabling the trail again elsewhere could draw a streak from the place where it
  // was disabled.
  points.clear();
}

void TrailRenderer::OnLateFrame() {
  double now = Clock().time;
  // Old points are dropped even when not emitting, so a stopped trail still shrinks away.
  std::erase_if(points, [&](const Point& p) { return now - p.time > double(Time); });
  if (!Emitting) return;
  Vec3 here = gameObject().Position();
  // Points are stored only after enough movement, so an object at rest adds none until its last
  // one has expired. They stay ordered oldest first.
  if (points.empty() || Distance(points.back().position, here) >= MinVertexDistance)
    points.push_back({here, now});
}

// --- ParticleEmitter ---

void ParticleEmitter::Describe(TypeBuilder<ParticleEmitter>& type) {
  type.Field("PlayOnAwake", &ParticleEmitter::PlayOnAwake)
      .Field("Looping", &ParticleEmitter::Looping)
      .Field("Duration", &ParticleEmitter::Duration)
      .Field("EmissionRate", &ParticleEmitter::EmissionRate)
      .Field("Burst", &ParticleEmitter::Burst)
      .Field("StartLifetime", &ParticleEmitter::StartLifetime)
      .Field("StartSpeed", &ParticleEmitter::StartSpeed)
      .Field("SpeedRandomness", &ParticleEmitter::SpeedRandomness)
      .Field("StartSize", &ParticleEmitter::StartSize)
      .Field("EndSize", &ParticleEmitter::EndSize)
      .Field("StartColor", &ParticleEmitter::StartColor)
      .Field("EndColor", &ParticleEmitter::EndColor)
      .Field("Gravity", &ParticleEmitter::Gravity)
      .Field("Drag", &ParticleEmitter::Drag)
      .Field("ConeAngle", &ParticleEmitter::ConeAngle)
      .Field("MaxParticles", &ParticleEmitter::MaxParticles)
      .Field("Additive", &ParticleEmitter::Additive)
      .Field("StopAction", &ParticleEmitter::StopAction);
}

void ParticleEmitter::OnEnable() {
  RenderScene::Of(GetWorld()).particles.Add(this, renderSlot);
  if (PlayOnAwake) Play();
}

void ParticleEmitter::OnDisable() {
  RenderScene::Of(GetWorld()).particles.Remove(renderSlot);
  Stop(true);
}

// Restarts the cycle and fires the burst at once; particles already in flight are kept.
void ParticleEmitter::Play() {
  playing = true;
  cycleTime = 0;
  emissionCredit = 0;
  Emit(Burst);
}

// Without `clear` only the emission ends, and the living particles run out their lifetime.
void ParticleEmitter::Stop(bool clear) {
  playing = false;
  if (clear) particles.clear();
}

// Adds up to `count` particles at the object's position, independent of whether the emitter is
// playing. Once MaxParticles are alive the rest are dropped, not postponed.
void ParticleEmitter::Emit(int count) {
  Random& random = GetWorld().random;
  const GameObject& o = gameObject();
  Vec3 origin = o.Position();
  Quat rotation = o.Rotation();
  // Uniform over the cone's solid angle: cos of the angle from the axis is uniform.
  float cosMax = std::cos(glm::radians(std::clamp(ConeAngle, 0.0f, 180.0f)));
  for (int i = 0; i < count && int(particles.size()) < MaxParticles; ++i) {
    // ConeAngle is measured from the axis to the cone's edge. At 60 degrees cosMax is 0.5, so a
    // random value of 0.5 gives a cosine of 0.75, about 41 degrees off the axis.
    float cosTheta = LerpF(1, cosMax, random.Value());
    // The floor guards against a tiny negative value from rounding, whose root would be NaN.
    float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
    float phi = random.Range(0.0f, 6.2831853f);
    // The cone opens along local +z, which the rotation turns to the object's forward.
    Vec3 local{sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    // Randomness only slows particles down: 0.2 gives speeds between 80 and 100 percent of
    // StartSpeed.
    float speed = StartSpeed * (1 - Clamp01(SpeedRandomness) * random.Value());
    // The minimum lifetime keeps SizeOf and ColorOf from dividing by zero.
    particles.push_back({origin, rotation * local * speed, 0, std::max(0.001f, StartLifetime)});
  }
}

float ParticleEmitter::SizeOf(const Particle& p) const {
  return LerpF(StartSize, EndSize, p.age / p.lifetime);
}

Color ParticleEmitter::ColorOf(const Particle& p) const {
  Vec4 c = Mix(StartColor, EndColor, p.age / p.lifetime);
  return {c.x, c.y, c.z, c.w};
}

// Emits first, then moves and ages all particles, so new ones already take a full step in their
// first frame.
void ParticleEmitter::OnFrame() {
  float dt = Clock().deltaTime;
  // Taken before the update, so that StopAction runs in the frame in which the emitter dies and
  // not in each frame after it.
  bool wasAlive = IsAlive();
  if (playing) {
    if (cycleTime < Duration) emissionCredit += EmissionRate * dt;
    // Only whole particles can be emitted; the fraction is carried over. At 50 per second and
    // 0.016 s a frame earns 0.8: the first emits none, the second reaches 1.6, emits one and keeps
    // 0.6.
    int whole = int(emissionCredit);
    emissionCredit -= float(whole);
    Emit(whole);
    cycleTime += dt;
    if (cycleTime >= Duration) {
      if (Looping) {
        // Subtracting instead of resetting keeps the overshoot, so that cycles do not drift with
        // the frame rate.
        cycleTime -= Duration;
        Emit(Burst);
      } else {
        // Ends the emission only; the particles still in flight delay the StopAction.
        playing = false;
      }
    }
  }
  // Gravity is a multiple of 9.81 m/s², so 1 falls as on earth and a negative value rises.
  float fall = Gravity * 9.81f * dt;
  // Drag 2 over 0.1 s keeps 0.8 of the speed. The floor stops a strong drag or a long frame from
  // reversing the motion.
  float keep = std::max(0.0f, 1 - Drag * dt);
  for (Particle& p : particles) {
    p.age += dt;
    p.velocity.y -= fall;
    p.velocity *= keep;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });
  if (wasAlive && !IsAlive()) {
    if (StopAction == EffectStopAction::Disable) SetEnabled(false);
    // Destroys the whole game object, with its other components, not just the emitter.
    if (StopAction == EffectStopAction::Destroy) GetWorld().Destroy(&gameObject());
  }
}

// --- Decal ---

void Decal::Describe(TypeBuilder<Decal>& type) {
  type.Field("Size", &Decal::Size)
      .Field("Color", &Decal::Color)
      .Field("Sprite", &Decal::Sprite)
      .Field("Lifetime", &Decal::Lifetime)
      .Field("FadeTime", &Decal::FadeTime);
}

void Decal::OnEnable() {
  RenderScene::Of(GetWorld()).decals.Add(this, renderSlot);
}
void Decal::OnDisable() {
  RenderScene::Of(GetWorld()).decals.Remove(renderSlot);
}

// A Lifetime of 0 or less means the decal stays for good. Otherwise it fades over the last
// FadeTime seconds: with Lifetime 10 and FadeTime 2 it is full up to age 8 and at half by 9.
float Decal::Opacity() const {
  if (Lifetime <= 0) return 1;
  if (FadeTime <= 0) return age < Lifetime ? 1.0f : 0.0f;
  return Clamp01((Lifetime - age) / FadeTime);
}

void Decal::OnFrame() {
  age += Clock().deltaTime;
  if (Lifetime > 0 && age >= Lifetime) GetWorld().Destroy(&gameObject());
}

// --- SkidMarks ---

void SkidMarks::Describe(TypeBuilder<SkidMarks>& type) {
  type.Field("MaxMarks", &SkidMarks::MaxMarks)
      .Field("Width", &SkidMarks::Width)
      .Field("Color", &SkidMarks::Color)
      .Field("GroundOffset", &SkidMarks::GroundOffset);
}

void SkidMarks::OnEnable() {
  RenderScene::Of(GetWorld()).skidMarks.Add(this, renderSlot);
}
void SkidMarks::OnDisable() {
  RenderScene::Of(GetWorld()).skidMarks.Remove(renderSlot);
}

// Indices returned earlier no longer name their marks after this, so strips have to start again
// with -1.
void SkidMarks::Clear() {
  sections.clear();
  centres.clear();
  next = 0;
}

// Adds a mark and returns its index, to be passed as `lastIndex` next time to continue the strip.
// A result of -1 means nothing was laid, and passing it on starts a new strip. `sections` and
// `centres` run in parallel and must change together.
int SkidMarks::AddSkidMark(const Vec3& position, const Vec3& normal, float intensity,
                           int lastIndex) {
  if (intensity <= 0 || MaxMarks <= 0) return -1;
  Vec3 up = Normalized(normal);
  // A zero normal has no direction, so the ground is taken as level.
  if (up == Vec3(0)) up = Vector3::Up;
  Vec3 centre = position + up * GroundOffset;
  bool continues = lastIndex >= 0 && lastIndex < int(sections.size());
  // Marks closer than 10 cm to the last one add nothing (fewer, longer quads).
  if (continues && Distance(centres[std::size_t(lastIndex)], centre) < 0.1f) return lastIndex;
  // The strip runs from the last mark to this one. A first mark has no direction yet and gets a
  // provisional one, corrected when the second arrives.
  Vec3 forward =
      continues ? Normalized(centre - centres[std::size_t(lastIndex)]) : Vector3::Forward;
  Vec3 side = Normalized(glm::cross(up, forward));
  // The cross product vanishes when the strip runs along the normal; any width direction is better
  // than a mark of no width.
  if (side == Vec3(0)) side = Vector3::Right;
  side *= Width * 0.5f;

  int index = next;
  // Indices go round as in a ring: with MaxMarks 3 they are 0, 1, 2, 0, so the oldest mark is
  // replaced first.
  next = (next + 1) % MaxMarks;
  Section s{centre - side, centre + side, std::min(1.0f, intensity), continues ? lastIndex : -1};
  if (index < int(sections.size())) {
    // Overwriting the oldest section: nothing may continue it any more.
    for (Section& other : sections)
      if (other.previous == index) other.previous = -1;
    sections[std::size_t(index)] = s;
    centres[std::size_t(index)] = centre;
  } else {
    sections.push_back(s);
    centres.push_back(centre);
  }
  // A strip's first section only now knows which way the strip runs.
  if (continues && sections[std::size_t(lastIndex)].previous < 0) {
    // Turns the first mark's edge to match the second, or the strip would start with a twisted
    // quad.
    Section& first = sections[std::size_t(lastIndex)];
    first.left = centres[std::size_t(lastIndex)] - side;
    first.right = centres[std::size_t(lastIndex)] + side;
  }
  return index;
}

// --- geometry ---

void EffectBatch::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec4& ca,
                       const Vec4& cb, const Vec4& cc, const Vec4& cd, Vec2 uv0, Vec2 uv1) {
  // Indices count from the vertices already in the batch. The corners must go round the quad in
  // order, since the two triangles a-b-c and a-c-d share the diagonal from a to c.
  uint32_t base = uint32_t(vertices.size());
  vertices.push_back({a, {uv0.x, uv0.y}, ca});
  vertices.push_back({b, {uv1.x, uv0.y}, cb});
  vertices.push_back({c, {uv1.x, uv1.y}, cc});
  vertices.push_back({d, {uv0.x, uv1.y}, cd});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Adds a strip that faces the eye, with two vertices per point, one on either side of the line.
// Nothing is added for fewer than two points or when widths or colours are missing for some of
// them.
void AppendRibbon(EffectBatch& batch, const std::vector<Vec3>& points,
                  const std::vector<float>& widths, const std::vector<Vec4>& colors,
                  const Vec3& eye) {
  std::size_t n = points.size();
  if (n < 2 || widths.size() < n || colors.size() < n) return;
  uint32_t base = uint32_t(batch.vertices.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The direction at a point is taken between its two neighbours, which smooths the bends; the
    // ends use their single neighbour.
    Vec3 tangent = Normalized(points[std::min(i + 1, n - 1)] - points[i == 0 ? 0 : i - 1]);
    Vec3 toEye = Normalized(eye - points[i]);
    Vec3 side = Normalized(glm::cross(tangent, toEye));
    // Seen end-on, the line runs parallel to the view and the cross product is zero. World up
    // takes over, and a fixed axis if the line is vertical too.
    if (side == Vec3(0)) side = Normalized(glm::cross(tangent, Vector3::Up));
    if (side == Vec3(0)) side = Vector3::Right;
    side *= widths[i] * 0.5f;
    // Texture v goes by point number, not by length, so uneven spacing stretches it.
    float v = float(i) / float(n - 1);
    batch.vertices.push_back({points[i] - side, {0, v}, colors[i]});
    batch.vertices.push_back({points[i] + side, {1, v}, colors[i]});
  }
  for (uint32_t i = 0; i + 1 < n; ++i) {
    // Point i owns vertices base + 2i and base + 2i + 1, so the segment to the next point uses a
    // to a + 3. Five points give ten vertices and eight triangles.
    uint32_t a = base + 2 * i;
    batch.indices.insert(batch.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
}

// Collects what the camera can see, on active objects and unmasked layers, and returns the batches
// that are not empty.
std::vector<EffectBatch> BuildEffectGeometry(World& world, const Camera& camera) {
  RenderScene& scene = RenderScene::Of(world);
  const GameObject& eyeObject = camera.gameObject();
  Vec3 eye = eyeObject.Position();
  Vec3 right = eyeObject.Right(), up = eyeObject.Up();
  using Key = std::tuple<int, std::string, bool, bool>;
  // Effects that agree in texture, sprite, blending and ground flag share a batch. References into
  // a std::map survive later insertions, so a batch can be held while others are added.
  std::map<Key, EffectBatch> batches;
  auto batchFor = [&](EffectBatch::Texture texture, const std::string& sprite, bool additive,
                      bool ground) -> EffectBatch& {
    EffectBatch& b = batches[{int(texture), sprite, additive, ground}];
    b.texture = texture;
    b.sprite = sprite;
    b.additive = additive;
    b.onGround = ground;
    return b;
  };
  auto visible = [&](const Component& c) {
    return c.gameObject().ActiveInHierarchy() && camera.SeesLayer(c.gameObject().layer);
  };

  // Decals first: they lie on the ground under everything else.
  for (Decal* d : scene.decals.Items()) {
    if (!visible(*d)) continue;
    const GameObject& o = d->gameObject();
    Vec4 c = ToVec(d->Color);
    c.w *= d->Opacity();
    if (c.w <= 0) continue;
    // The decal lies in its object's local xz plane, so Size.y is its length along z.
    float hx = d->Size.x * 0.5f, hz = d->Size.y * 0.5f;
    EffectBatch& b =
        batchFor(d->Sprite.IsSet() ? EffectBatch::Texture::Sprite : EffectBatch::Texture::SoftDot,
                 d->Sprite.name, false, true);
    b.Quad(o.TransformPoint({-hx, 0, -hz}), o.TransformPoint({hx, 0, -hz}),
           o.TransformPoint({hx, 0, hz}), o.TransformPoint({-hx, 0, hz}), c, c, c, c);
  }
  for (SkidMarks* marks : scene.skidMarks.Items()) {
    if (!visible(*marks)) continue;
    EffectBatch& b = batchFor(EffectBatch::Texture::None, {}, false, true);
    const auto& sections = marks->Sections();
    for (const SkidMarks::Section& s : sections) {
      // A section without a predecessor starts a strip: it draws nothing itself and only lends its
      // edge to the next one.
      if (s.previous < 0 || s.previous >= int(sections.size())) continue;
      const SkidMarks::Section& p = sections[std::size_t(s.previous)];
      Vec4 cp = ToVec(marks->Color), cs = ToVec(marks->Color);
      cp.w *= p.intensity;
      cs.w *= s.intensity;
      // Goes round from the previous edge to this one; swapping the last two corners would cross
      // the quad over itself. Opacity blends from one mark's intensity to the other's.
      b.Quad(p.left, p.right, s.right, s.left, cp, cp, cs, cs);
    }
  }
  for (LineRenderer* line : scene.lines.Items()) {
    if (!visible(*line)) continue;
    std::vector<Vec3> points = line->WorldPositions();
    // Repeats the first point to close the loop. Two points are left open, as the way back would
    // cover the same segment.
    if (line->Loop && points.size() > 2) points.push_back(points.front());
    std::vector<float> widths;
    std::vector<Vec4> colors;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Width and colour change by point number: three points get 0, 0.5 and 1. The extra point of
      // a loop counts too.
      float t = points.size() > 1 ? float(i) / float(points.size() - 1) : 0.0f;
      widths.push_back(LerpF(line->StartWidth, line->EndWidth, t));
      colors.push_back(Mix(line->StartColor, line->EndColor, t));
    }
    AppendRibbon(batchFor(EffectBatch::Texture::None, {}, false, false), points, widths, colors,
                 eye);
  }
  double now = world.time.time;
  for (TrailRenderer* trail : scene.trails.Items()) {
    // The age below is divided by Time, so it has to be positive.
    if (!visible(*trail) || trail->Time <= 0) continue;
    std::vector<Vec3> points;
    std::vector<float> widths;
    std::vector<Vec4> colors;
    // Newest first: the head sits on the object, the tail fades.
    auto add = [&](const Vec3& p, double time) {
      // Runs from 0 at the head to 1 for a point about to expire.
      float t = Clamp01(float(now - time) / trail->Time);
      points.push_back(p);
      widths.push_back(LerpF(trail->StartWidth, trail->EndWidth, t));
      colors.push_back(Mix(trail->StartColor, trail->EndColor, t));
    };
    // The newest stored point can lag by up to MinVertexDistance; this extra one keeps the trail
    // attached to the object.
    if (trail->Emitting) add(trail->gameObject().Position(), now);
    const auto& stored = trail->Points();
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) add(it->position, it->time);
    AppendRibbon(batchFor(EffectBatch::Texture::None, {}, false, false), points, widths, colors,
                 eye);
  }
  for (ParticleEmitter* emitter : scene.particles.Items()) {
    if (!visible(*emitter) || emitter->Particles().empty()) continue;
    EffectBatch& b = batchFor(EffectBatch::Texture::SoftDot, {}, emitter->Additive, false);
    for (const auto& p : emitter->Particles()) {
      float h = emitter->SizeOf(p) * 0.5f;
      Color pc = emitter->ColorOf(p);
      Vec4 c = ToVec(pc);
      // Particles use the camera's own right and up, so all of them lie parallel to the screen
      // rather than each turning to the eye.
      Vec3 r = right * h, u = up * h;
      b.Quad(p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u, c, c,
             c, c);
    }
  }
  // Batches can be empty, for example from a line with a single point, and are dropped. The order
  // follows the map's key, and the stable partition below keeps it within the ground and the other
  // batches.
  std::vector<EffectBatch> out;
  for (auto& [key, batch] : batches)
    if (!batch.indices.empty()) out.push_back(std::move(batch));
  // Ground marks first, then the rest.
  std::stable_partition(out.begin(), out.end(), [](const EffectBatch& b) { return b.onGround; });
  return out;
}

}  // namespace kelto
