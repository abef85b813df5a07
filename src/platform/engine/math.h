#pragma once
// Vectors, rotations and colours in the game's conventions: y up, z forward, x right, Euler
// angles in degrees applied in the order z, then x, then y (roll, pitch, yaw), left-handed.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kelto {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // note: glm's constructor takes (w, x, y, z)

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace Vector3 {
inline constexpr Vec3 Zero{0, 0, 0};
inline constexpr Vec3 One{1, 1, 1};
inline constexpr Vec3 Up{0, 1, 0};
inline constexpr Vec3 Down{0, -1, 0};
inline constexpr Vec3 Forward{0, 0, 1};
inline constexpr Vec3 Back{0, 0, -1};
inline constexpr Vec3 Right{1, 0, 0};
inline constexpr Vec3 Left{-1, 0, 0};
}  // namespace Vector3

inline const Quat QuatIdentity{1, 0, 0, 0};

// Rotation from Euler degrees (x pitch, y yaw, z roll) and back; EulerAngles returns each
// angle in [0, 360).
Quat Euler(const Vec3& degrees);
inline Quat Euler(float x, float y, float z) {
  return Euler(Vec3{x, y, z});
}
Vec3 EulerAngles(const Quat& rotation);

// Rotation whose forward (+z) points along `forward` with `up` as close to up as possible.
// A zero forward gives the identity.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vector3::Up);
Quat AngleAxis(float degrees, const Vec3& axis);
// Shortest rotation from one direction to another.
Quat FromToRotation(const Vec3& from, const Vec3& to);
Quat Slerp(const Quat& a, const Quat& b, float t);  // t clamped to [0, 1]
float Angle(const Quat& a, const Quat& b);          // degrees
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees);

float Angle(const Vec3& from, const Vec3& to);  // unsigned, degrees
float Distance(const Vec3& a, const Vec3& b);
float Magnitude(const Vec3& v);
float SqrMagnitude(const Vec3& v);
Vec3 Normalized(const Vec3& v);                    // zero for a (near) zero vector
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);  // t clamped to [0, 1]
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDistance);
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);
Vec3 ClampMagnitude(const Vec3& v, float maxLength);

float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float LerpF(float a, float b, float t);  // t clamped to [0, 1]
float InverseLerp(float a, float b, float v);
float MoveTowardsF(float current, float target, float maxDelta);
float DeltaAngle(float current, float target);  // shortest signed difference, degrees
float LerpAngle(float a, float b, float t);
float Repeat(float t, float length);
bool IsFinite(const Vec3& v);

inline constexpr float Deg2Rad = 0.017453292519943295f;
inline constexpr float Rad2Deg = 57.29577951308232f;

}  // namespace kelto
