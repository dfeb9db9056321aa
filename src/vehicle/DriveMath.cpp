#include "vehicle/DriveMath.h"

#include <algorithm>
#include <cmath>

namespace DriveMath {

float ThrottleHeld(float throttle, float dt, float rise) { return std::min(throttle + rise * dt, 1.0f); }

float ThrottleReleased(float throttle, float dt, float recovery) {
    return std::min(throttle + recovery * dt, 0.0f);
}

eng::Vec3 SpringVelocity(const eng::Vec3& velocity, const eng::Vec3& up, float speed) {
    const eng::Vec3 n = eng::math::normalized(up);
    return velocity + n * speed - n * glm::dot(velocity, n);
}

eng::Vec3 PortalJump(const eng::Vec3& body, const eng::Vec3& previous, const eng::Vec3& current) {
    return current + (body - previous);
}

bool PastPortal(const eng::Vec3& portalPosition, const eng::Vec3& portalRight, const eng::Vec3& position) {
    // The sign of the dot product: an angle compared with 90 degrees goes through acos,
    // whose last bit differs between maths libraries right where the sides meet.
    return glm::dot(portalRight, position - portalPosition) > 0;
}

eng::Vec3 DistinctSum(const std::vector<eng::Vec3>& directions) {
    std::vector<eng::Vec3> seen;
    eng::Vec3 sum(0);
    for (const eng::Vec3& d : directions) {
        // Volumes of one fan share a direction up to rounding.
        auto same = [&](const eng::Vec3& s) { return glm::dot(s - d, s - d) < 1e-8f; };
        if (std::any_of(seen.begin(), seen.end(), same)) continue;
        seen.push_back(d);
        sum += d;
    }
    return sum;
}

float DistanceToPlayPlane(const eng::Vec3& origin, const eng::Vec3& forward) {
    // The plane through (0,0,0), (0,1,0) and (1,0,0).
    const eng::Vec3 normal = glm::cross(eng::Vec3(0, 1, 0), eng::Vec3(1, 0, 0));
    const eng::Vec3 dir = eng::math::normalized(forward);
    const float denom = glm::dot(dir, normal);
    if (std::fabs(denom) < 1e-6f) return 0;
    return -glm::dot(origin, normal) / denom;
}

} // namespace DriveMath
