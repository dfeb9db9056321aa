// Engine math: vector, quaternion and colour types (GLM underneath), Euler angles in
// the engine's order, and the small numeric rules the game relies on.
//
// Euler angles are degrees and compose as R = Ry(y) * Rx(x) * Rz(z); read-back gives
// each angle in [0, 360). +y is up, the play plane is z = 0.
#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    Vec4 toVec4() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;
};

namespace math {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

inline constexpr Quat identity() { return Quat(1, 0, 0, 0); }

// Degrees, applied z first, then x, then y.
Quat euler(const Vec3& degrees);
inline Quat euler(float x, float y, float z) { return euler(Vec3(x, y, z)); }
// Each component in [0, 360).
Vec3 toEuler(const Quat& q);
Quat angleAxis(float degrees, const Vec3& axis);

inline Vec3 forward(const Quat& q) { return q * Vec3(0, 0, 1); }
inline Vec3 up(const Quat& q) { return q * Vec3(0, 1, 0); }
inline Vec3 right(const Quat& q) { return q * Vec3(1, 0, 0); }

// Unsigned angle in degrees, 0 to 180; 0 when either vector is zero.
float angle(const Vec3& a, const Vec3& b);
// Signed angle in degrees from a to b seen around axis.
float signedAngle(const Vec3& a, const Vec3& b, const Vec3& axis);

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
// Interpolation with the factor clamped to [0, 1].
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * clamp01(t); }
float lerpAngle(float a, float b, float t);
float moveTowards(float current, float target, float maxDelta);
// Wraps into [0, length).
float repeat(float t, float length);
float pingPong(float t, float length);

// Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
int roundToInt(float v);
float round(float v);
int ceilToInt(float v);
int floorToInt(float v);

float magnitude(const Vec3& v);
Vec3 normalized(const Vec3& v); // zero stays zero
float distance(const Vec3& a, const Vec3& b);
Vec3 projectOnPlane(const Vec3& v, const Vec3& normal);

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1}; // kept normalised
    Ray() = default;
    Ray(const Vec3& o, const Vec3& d) : origin(o), direction(normalized(d)) {}
    Vec3 point(float distance) const { return origin + direction * distance; }
};

struct Plane {
    Vec3 normal{0, 0, -1};
    float distance = 0; // plane: dot(normal, p) + distance = 0
    Plane() = default;
    Plane(const Vec3& inNormal, const Vec3& inPoint);
    // Distance along the ray to the plane, or nullopt-like false when parallel or
    // behind; `outDistance` is still set (negative when behind) as the engines do.
    bool raycast(const Ray& ray, float& outDistance) const;
};

} // namespace math
} // namespace eng
