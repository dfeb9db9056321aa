#include "engine/physics/ShapeBounds.h"

#include <algorithm>
#include <cmath>

namespace eng::detail {

namespace {

// Doubles throughout: a bound that comes out too high would hide a real hit.
struct V {
    double x, y, z;
    V(double a, double b, double c) : x(a), y(b), z(c) {}
    explicit V(const btVector3& v) : x(v.x()), y(v.y()), z(v.z()) {}
    V operator+(const V& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
};

constexpr double kTiny = 1e-18;
constexpr float kNever = 2;

// First t in [0, 1] with |m + t d| <= r; kNever when none.
double sphereEntry(const V& m, const V& d, double r) {
    const double c = m.dot(m) - r * r;
    if (c <= 0) return 0;
    const double b = d.dot(m), a = d.dot(d);
    if (b >= 0 || a < kTiny) return kNever;
    const double disc = b * b - a * c;
    if (disc < 0) return kNever;
    const double t = (-b - std::sqrt(disc)) / a;
    return t <= 1 ? t : kNever;
}

// First t in [0, 1] inside the capsule of core [a, b] and radius r: the first entry into
// either end's sphere or the cylinder between them.
double capsuleEntry(const V& o, const V& d, const V& a, const V& b, double r) {
    double best = std::min(sphereEntry(o - a, d, r), sphereEntry(o - b, d, r));
    const V ab = b - a;
    const double h = std::sqrt(ab.dot(ab));
    if (h < 1e-9) return best;
    const V w = ab * (1 / h);
    const V m = o - a;
    const double mw = m.dot(w), dw = d.dot(w);
    double lo = 0, hi = 1;
    // Along the axis: between the two ends.
    if (std::fabs(dw) < 1e-12) {
        if (mw < 0 || mw > h) return best;
    } else {
        double s0 = -mw / dw, s1 = (h - mw) / dw;
        if (s0 > s1) std::swap(s0, s1);
        lo = std::max(lo, s0);
        hi = std::min(hi, s1);
    }
    // Across the axis: within r of it.
    const V mp = m - w * mw, dp = d - w * dw;
    const double A = dp.dot(dp), B = dp.dot(mp), C = mp.dot(mp) - r * r;
    if (A < kTiny) {
        if (C > 0) return best;
    } else {
        const double disc = B * B - A * C;
        if (disc < 0) return best;
        const double root = std::sqrt(disc);
        lo = std::max(lo, (-B - root) / A);
        hi = std::min(hi, (-B + root) / A);
    }
    if (lo <= hi) best = std::min(best, lo);
    return best;
}

} // namespace

bool roundCore(const btCollisionShape& shape, const btTransform& pose, btVector3& a, btVector3& b, float& radius) {
    switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
        a = b = pose.getOrigin();
        radius = static_cast<const btSphereShape&>(shape).getRadius();
        return true;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& capsule = static_cast<const btCapsuleShape&>(shape);
        const btVector3 half = pose.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight();
        a = pose.getOrigin() + half;
        b = pose.getOrigin() - half;
        radius = capsule.getRadius();
        return true;
    }
    default:
        return false;
    }
}

namespace {
// The closest points of segments [p0, p1] and [q0, q1], as p0 + s (p1 - p0) and q0 + t (q1 - q0).
void closestParameters(const V& p, const V& d1, const V& q, const V& d2, double& s, double& t) {
    const V r = p - q;
    const double a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    s = t = 0;
    if (a <= kTiny && e <= kTiny) return; // two points
    if (a <= kTiny) {
        t = std::clamp(f / e, 0.0, 1.0);
        return;
    }
    const double c = d1.dot(r);
    if (e <= kTiny) {
        s = std::clamp(-c / a, 0.0, 1.0);
        return;
    }
    const double b = d1.dot(d2), denom = a * e - b * b;
    s = denom > kTiny ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
    t = (b * s + f) / e;
    if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
    } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
    }
}
} // namespace

float segmentDistance(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1) {
    const V p(p0), q(q0), d1 = V(p1) - p, d2 = V(q1) - q;
    double s, t;
    closestParameters(p, d1, q, d2, s, t);
    const V gap = (p + d1 * s) - (q + d2 * t);
    return static_cast<float>(std::sqrt(gap.dot(gap)));
}

float roundContactBound(const btVector3& a0, const btVector3& a1, float ra, const btVector3& b0, const btVector3& b1,
                        float rb, const btVector3& d, float apart) {
    const V p(a0), q(b0), d1 = V(a1) - p, d2 = V(b1) - q;
    double s, t;
    closestParameters(p, d1, q, d2, s, t);
    const V w = (p + d1 * s) - (q + d2 * t);
    const double reach = double(ra) + rb;
    if (std::sqrt(w.dot(w)) < reach + apart) return kNever;
    // Once that point of the moving core is within both radii of the other's, they touch.
    return static_cast<float>(sphereEntry(w, V(d), reach));
}

float rayEntry(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& to,
               float grow, bool& known) {
    known = true;
    btVector3 a, b;
    float radius = 0;
    if (roundCore(shape, pose, a, b, radius))
        return static_cast<float>(capsuleEntry(V(from), V(to - from), V(a), V(b), double(radius) + grow));
    if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
        const btTransform inverse = pose.inverse();
        const V o(inverse * from), d(inverse.getBasis() * (to - from));
        double lo = 0, hi = 1;
        const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
        for (int i = 0; i < 3; ++i) {
            const double h = double(half[i]) + grow;
            if (std::fabs(ds[i]) < 1e-12) {
                if (os[i] < -h || os[i] > h) return kNever;
                continue;
            }
            double t0 = (-h - os[i]) / ds[i], t1 = (h - os[i]) / ds[i];
            if (t0 > t1) std::swap(t0, t1);
            lo = std::max(lo, t0);
            hi = std::min(hi, t1);
            if (lo > hi) return kNever;
        }
        return static_cast<float>(lo);
    }
    known = false;
    return 0;
}

float boxSegmentGap(const btVector3& half, const btTransform& box, const btVector3& a, const btVector3& b) {
    const btTransform inverse = box.inverse();
    const btVector3 la = inverse * a, lb = inverse * b;
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const double lo = std::min(la[i], lb[i]), hi = std::max(la[i], lb[i]);
        const double g = std::max({0.0, lo - half[i], -double(half[i]) - hi});
        sum += g * g;
    }
    return static_cast<float>(std::sqrt(sum));
}

} // namespace eng::detail
