/*
 * Builds the engine's degree-based rotation, vector and scalar rules on GLM as functions that keep
 * no state. euler and toEuler are a pair, so the matrix entries read back in one depend on the
 * multiplication order in the other. Near-zero vectors and parallel rays are caught by small
 * thresholds before a division.
 */
#include "engine/math/Math.h"

#include <cmath>

namespace eng::math {

Quat euler(const Vec3& d) {
    Quat qx = glm::angleAxis(d.x * kDeg2Rad, Vec3(1, 0, 0));
    Quat qy = glm::angleAxis(d.y * kDeg2Rad, Vec3(0, 1, 0));
    Quat qz = glm::angleAxis(d.z * kDeg2Rad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

// fmod keeps the sign of its input, so -30 stays -30 and becomes 330. A tiny negative such as
// -1e-6 rounds to exactly 360 after the addition, which the second test turns into 0.
static float wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 toEuler(const Quat& q) {
    // For R = Ry Rx Rz: R12 = -sin x, R02 = sin y cos x, R22 = cos y cos x,
    // R10 = cos x sin z, R11 = cos x cos z (row, column).
    Mat3 m = glm::mat3_cast(glm::normalize(q)); // m[column][row]
    float r12 = m[2][1];
    float x, y, z;
    // Past about 89.74 degrees of x, cos x is so small that both atan2 calls below would work on
    // rounding noise.
    if (std::fabs(r12) < 0.99999f) {
        x = std::asin(clamp(-r12, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold z into y.
        x = r12 < 0 ? kPi / 2 : -kPi / 2;
        // With z fixed at 0, R00 is cos y and R20 is -sin y, so this recovers the whole remaining
        // turn as y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(x * kRad2Deg), wrap360(y * kRad2Deg), wrap360(z * kRad2Deg)};
}

Quat angleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDeg2Rad, normalized(axis)); }

float magnitude(const Vec3& v) { return std::sqrt(glm::dot(v, v)); }

Vec3 normalized(const Vec3& v) {
    float m = magnitude(v);
    return m > 1e-5f ? v / m : Vec3(0);
}

float distance(const Vec3& a, const Vec3& b) { return magnitude(a - b); }

Vec3 projectOnPlane(const Vec3& v, const Vec3& normal) {
    float sq = glm::dot(normal, normal);
    if (sq < 1e-12f) return v;
    // Dividing by the squared length lets the normal have any length: (1, 2, 0) against (0, 2, 0)
    // gives (1, 0, 0).
    return v - normal * (glm::dot(v, normal) / sq);
}

float angle(const Vec3& a, const Vec3& b) {
    float denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denom < 1e-15f) return 0;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    return std::acos(clamp(glm::dot(a, b) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

float signedAngle(const Vec3& a, const Vec3& b, const Vec3& axis) {
    float unsignedAngle = angle(a, b);
    float sign = glm::dot(axis, glm::cross(a, b)) < 0 ? -1.0f : 1.0f;
    return unsignedAngle * sign;
}

float repeat(float t, float length) {
    if (length <= 0) return 0;
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float pingPong(float t, float length) {
    t = repeat(t, length * 2);
    // pingPong(5, 3) wraps 5 within 6, then gives 3 - |5 - 3| = 1.
    return length - std::fabs(t - length);
}

float lerpAngle(float a, float b, float t) {
    // Takes the shorter way round: from 350 to 10 the difference -340 wraps to 20, so t = 0.5
    // gives 360. The result is not wrapped again.
    float delta = repeat(b - a, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return a + delta * clamp01(t);
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

float round(float v) { return std::nearbyint(v); } // default FE_TONEAREST: halves to even
int roundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
int ceilToInt(float v) { return static_cast<int>(std::ceil(v)); }
int floorToInt(float v) { return static_cast<int>(std::floor(v)); }

Plane::Plane(const Vec3& inNormal, const Vec3& inPoint) : normal(normalized(inNormal)) {
    distance = -glm::dot(normal, inPoint);
}

bool Plane::raycast(const Ray& ray, float& outDistance) const {
    float vdot = glm::dot(ray.direction, normal);
    // Solves dot(normal, origin + t * direction) + distance = 0 for t.
    float ndot = -glm::dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-12f) {
        outDistance = 0;
        return false;
    }
    outDistance = ndot / vdot;
    return outDistance > 0;
}

} // namespace eng::math
