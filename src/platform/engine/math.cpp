/*
 * Builds, converts and blends rotations, vectors and angles on top of glm. Angles are degrees at
 * the interface and become radians just before the trigonometry. Many functions test for
 * zero-length or coinciding input before dividing, so they return a defined value such as the
 * identity. The blends pass their factor through Clamp01, so they stop at the end points.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

namespace kelto {

Quat Euler(const Vec3& degrees) {
  // Roll about z first, then pitch about x, then yaw about y: q = Ry * Rx * Rz.
  Quat yaw = glm::angleAxis(degrees.y * Deg2Rad, Vector3::Up);
  Quat pitch = glm::angleAxis(degrees.x * Deg2Rad, Vector3::Right);
  Quat roll = glm::angleAxis(degrees.z * Deg2Rad, Vector3::Forward);
  return yaw * pitch * roll;
}

Vec3 EulerAngles(const Quat& rotation) {
  glm::mat4 m = glm::mat4_cast(rotation);
  float yaw = 0, pitch = 0, roll = 0;
  // The YXZ extraction matches the product order in Euler; another order would not give back the
  // same rotation.
  glm::extractEulerAngleYXZ(m, yaw, pitch, roll);
  auto wrap = [](float radians) {
    float d = std::fmod(radians * Rad2Deg, 360.0f);
    if (d < 0) d += 360.0f;
    // Adding 360 to a tiny negative angle can round to exactly 360, which must become 0 to stay
    // below 360.
    if (d >= 360.0f) d -= 360.0f;
    return d;
  };
  return {wrap(pitch), wrap(yaw), wrap(roll)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  if (SqrMagnitude(forward) < 1e-12f) return QuatIdentity;
  Vec3 f = glm::normalize(forward);
  // The operand order fixes the handedness: up (0,1,0) cross forward (0,0,1) gives right (1,0,0).
  Vec3 r = glm::cross(up, f);
  if (SqrMagnitude(r) < 1e-12f) {
    // Looking straight along `up`: any right vector perpendicular to forward will do.
    r = glm::cross(std::abs(f.y) < 0.99f ? Vector3::Up : Vector3::Forward, f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 basis(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(basis));
}

Quat AngleAxis(float degrees, const Vec3& axis) {
  if (SqrMagnitude(axis) < 1e-12f) return QuatIdentity;
  return glm::angleAxis(degrees * Deg2Rad, glm::normalize(axis));
}

Quat FromToRotation(const Vec3& from, const Vec3& to) {
  if (SqrMagnitude(from) < 1e-12f || SqrMagnitude(to) < 1e-12f) return QuatIdentity;
  return glm::rotation(glm::normalize(from), glm::normalize(to));
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
  return glm::slerp(a, b, Clamp01(t));
}

float Angle(const Quat& a, const Quat& b) {
  // A quaternion and its negation are the same rotation, hence the absolute value; the cap keeps
  // rounding from pushing acos out of its domain.
  float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
  // The dot product is the cosine of half the angle, hence the doubling. Differences below about
  // 0.16 degrees read as 0.
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Rad2Deg;
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  float angle = Angle(from, to);
  // Avoids dividing by zero and snaps the last sliver onto the target.
  if (angle == 0.0f) return to;
  return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

float Angle(const Vec3& from, const Vec3& to) {
  float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
  if (denom < 1e-15f) return 0.0f;
  return std::acos(Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * Rad2Deg;
}

float Distance(const Vec3& a, const Vec3& b) {
  return glm::length(a - b);
}
float Magnitude(const Vec3& v) {
  return glm::length(v);
}
float SqrMagnitude(const Vec3& v) {
  return glm::dot(v, v);
}

Vec3 Normalized(const Vec3& v) {
  float m = Magnitude(v);
  return m > 1e-5f ? v / m : Vector3::Zero;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return a + (b - a) * Clamp01(t);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
  Vec3 delta = target - current;
  float d = Magnitude(delta);
  if (d <= maxDistance || d == 0.0f) return target;
  return current + delta / d * maxDistance;
}

Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) {
  float sqr = SqrMagnitude(planeNormal);
  if (sqr < 1e-15f) return v;
  // Dividing by the squared length lets the normal have any length: (1,1,0) with normal (0,2,0)
  // gives (1,0,0).
  return v - planeNormal * (glm::dot(v, planeNormal) / sqr);
}

Vec3 ClampMagnitude(const Vec3& v, float maxLength) {
  float sqr = SqrMagnitude(v);
  if (sqr <= maxLength * maxLength) return v;
  return v / std::sqrt(sqr) * maxLength;
}

float Clamp(float v, float lo, float hi) {
  return std::min(std::max(v, lo), hi);
}
float Clamp01(float v) {
  return Clamp(v, 0.0f, 1.0f);
}
float LerpF(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
float InverseLerp(float a, float b, float v) {
  // Also works for a descending range: from 10 to 0, the value 2.5 gives 0.75.
  return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}

float MoveTowardsF(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

float Repeat(float t, float length) {
  // floor makes negative input wrap upwards: -30 with length 360 gives 330. Rounding can still
  // yield `length` itself.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float DeltaAngle(float current, float target) {
  // From 350 to 10 the raw difference -340 wraps to 20; from 10 to 350 it is 340, returned as -20.
  float delta = Repeat(target - current, 360.0f);
  return delta > 180.0f ? delta - 360.0f : delta;
}

float LerpAngle(float a, float b, float t) {
  // The result is not wrapped: from 350 to 10 it ends at 370.
  return a + DeltaAngle(a, b) * Clamp01(t);
}

bool IsFinite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace kelto
