// Private to the physics module: closed-form figures for round shapes (spheres and
// capsules) and boxes, cheap enough to rule shapes out before Bullet's iterative tests,
// or to stand in for them. Each is exact up to rounding; callers add their own slack.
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

// A convex shape as Bullet's distance tests see it: a core grown by a radius (its margin).
// A sphere is a point, a capsule a segment, a box its box shrunk by the margin.
struct Core {
    enum Kind { Point, Segment, Box } kind = Point;
    btVector3 a{0, 0, 0}, b{0, 0, 0}; // world points; a segment is [a, b]
    btTransform pose;                 // a box: its pose and half extents without margin
    btVector3 half{0, 0, 0};
    float radius = 0;
};
// False for shapes other than spheres, capsules and boxes.
bool coreOf(const btCollisionShape& shape, const btTransform& pose, Core& out);

// The closest points between segment [a0, a1] and core `b`'s core, and their distance.
void closestToCore(const btVector3& a0, const btVector3& a1, const Core& b, btVector3& onA, btVector3& onB,
                   double& distance);

enum class CastAnswer { Miss, Hit, Unknown };
// The fraction of the move d at which the round shape of core [a0, a1] and radius ra meets
// core `b`, as Bullet's continuous convex cast finds it for a translation: the same steps
// of conservative advancement, each from the exact distance instead of an iterative one.
// Unknown when the cores touch on the way (a depth would be needed).
// `maxSteps` and `endApproaching` (the last step must still close in) follow Bullet's GJK
// cast, which a box sweep uses, instead.
CastAnswer castRound(const btVector3& a0, const btVector3& a1, float ra, const btVector3& d, const Core& b,
                     float& fraction, int maxSteps = 64, bool endApproaching = false);

// Whether box A (half extents ha, pose ta) moved by d meets box B (hb, tb) at some
// fraction in [0, 1]: the separating axis test over the 15 axes, as intervals of the
// fraction; with d zero, whether they overlap. Exact for `grow` 0; with each box grown by
// a ball of radius `grow`, false still proves them that far apart.
bool boxesMeet(const btVector3& ha, const btTransform& ta, const btVector3& hb, const btTransform& tb,
               const btVector3& d, float grow);

// The ray from `from` to `to` against a sphere, capsule or box: the first fraction in
// [0, 1] at which it meets the surface and the outward normal there. Unknown for other
// shapes; a ray that starts inside reports Hit at fraction 0 with `inside` set.
CastAnswer rayHit(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& to,
                  float& fraction, btVector3& normal, bool& inside);

} // namespace eng::detail
