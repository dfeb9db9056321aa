// The vehicle's formulas that need no scene: throttle, spring launch, portal jump,
// wind sum and the camera's distance to the play plane.
#pragma once

#include "engine/math/Math.h"

#include <vector>

namespace DriveMath {

// Throttle while the finger is held: climbs toward 1.
float ThrottleHeld(float throttle, float dt, float rise);
// Throttle after release: recovers toward 0 from below, never above it.
float ThrottleReleased(float throttle, float dt, float recovery);
// Velocity after a spring: the component along `up` becomes `speed`, the rest stays.
eng::Vec3 SpringVelocity(const eng::Vec3& velocity, const eng::Vec3& up, float speed);
// The body's position after crossing from `previous` to `current` portal.
eng::Vec3 PortalJump(const eng::Vec3& body, const eng::Vec3& previous, const eng::Vec3& current);
// Whether a pivot at `position` has passed the portal plane toward its right direction.
bool PastPortal(const eng::Vec3& portalPosition, const eng::Vec3& portalRight, const eng::Vec3& position);
// Sum of the distinct directions; equal ones count once.
eng::Vec3 DistinctSum(const std::vector<eng::Vec3>& directions);
// Signed distance along a camera ray to the plane z = 0; 0 when parallel.
float DistanceToPlayPlane(const eng::Vec3& origin, const eng::Vec3& forward);

} // namespace DriveMath
