// Private to the physics module: closed-form figures for round shapes (spheres and
// capsules) and boxes, cheap enough to rule shapes out before Bullet's iterative tests.
// Each is exact up to rounding; callers add their own slack.
#pragma once

#include <btBulletCollisionCommon.h>

namespace eng::detail {

// A sphere or capsule as its core segment [a, b] and radius, in world space; false for
// other shapes.
bool roundCore(const btCollisionShape& shape, const btTransform& pose, btVector3& a, btVector3& b, float& radius);

// Distance between segments [p0, p1] and [q0, q1].
float segmentDistance(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1);

// A fraction of the move d by which the round shape of core [a0, a1] and radius ra surely
// meets the one of core [b0, b1] and radius rb (it may meet it sooner); > 1 when the
// closest points at the start never come that near, or the shapes start less than
// `apart` from each other.
float roundContactBound(const btVector3& a0, const btVector3& a1, float ra, const btVector3& b0, const btVector3& b1,
                        float rb, const btVector3& d, float apart);

// The first fraction of the ray from `from` to `to` at which it is inside the shape grown
// by `grow` (0 when it starts inside); > 1 when it never is. Only for spheres, capsules and
// boxes: `known` is false for other shapes.
float rayEntry(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& to,
               float grow, bool& known);

// A lower bound of the distance between segment [a, b] and the box of half extents `half`
// centred at the origin of `box` (the segment in world space).
float boxSegmentGap(const btVector3& half, const btTransform& box, const btVector3& a, const btVector3& b);

} // namespace eng::detail
