/*
 * Answers distance, ray and sweep questions about spheres, capsules and boxes from their geometry.
 * A sphere or capsule is first reduced to a core segment and a radius, so one segment routine and
 * one sphere entry formula serve both; rays and segments are taken into a box's own frame, where
 * its faces are axis aligned. Fractions are measured along the whole ray or move, so 0 is its
 * start and 1 its end. castRound alone advances in steps, asking closestToCore for a fresh
 * distance at each one. Nothing is kept between calls.
 */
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
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    btVector3 bt() const { return {static_cast<btScalar>(x), static_cast<btScalar>(y), static_cast<btScalar>(z)}; }
};

// Compared with squared lengths and products of them, so a vector shorter than 1e-9 counts as a
// point.
constexpr double kTiny = 1e-18;
// Lies above the valid range of 0 to 1, so callers can test for > 1 and std::min prefers a real
// entry.
constexpr float kNever = 2;

// First t in [0, 1] with |m + t d| <= r; kNever when none.
double sphereEntry(const V& m, const V& d, double r) {
    // Solves |m + t d|^2 = r^2 as a t^2 + 2 b t + c = 0 and takes the smaller root, where the
    // sphere is entered. With m = (-3, 0, 0), d = (4, 0, 0) and r = 1: c = 8, b = -12, a = 16,
    // disc = 16, so t = (12 - 4) / 16 = 0.5. A start inside gives 0, and b >= 0 means the point is
    // not getting closer.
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
    // The capsule is the union of two spheres and a cylinder, so its first entry is the earliest
    // of the three. The early returns below drop only the cylinder and keep what the spheres gave;
    // a core of almost no length has no axis to divide by and is covered by its ends.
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
        // The fractions at which the ray crosses the planes through the two ends. A ray running
        // against the axis meets them in reverse order, hence the swap.
        double s0 = -mw / dw, s1 = (h - mw) / dw;
        if (s0 > s1) std::swap(s0, s1);
        lo = std::max(lo, s0);
        hi = std::min(hi, s1);
    }
    // Across the axis: within r of it.
    const V mp = m - w * mw, dp = d - w * dw;
    // The same quadratic as for a sphere, with the parts along the axis removed. Here both roots
    // matter, because the time within the radius must overlap the time between the ends; lo starts
    // at 0, so a start inside the cylinder enters at 0.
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
        // Bullet's half height leaves out the round caps, so a and b are the centres of the end
        // spheres. A sphere gives a == b, which the segment routines accept as a segment of zero
        // length.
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
    // Minimises the squared distance over both parameters. Zero-length segments are handled first,
    // since the divisions by a and e below need real lengths.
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
    // Parallel segments leave s undetermined, so 0 is taken and the clamping of t below corrects
    // it where the ends matter.
    s = denom > kTiny ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
    t = (b * s + f) / e;
    // A t outside its segment is moved to the nearer end, and s must then be found again for that
    // end. For (0,0,0)-(2,0,0) and (3,1,0)-(3,3,0), s clamps to 1 and t comes out as -0.5; t
    // becomes 0, s stays 1, and the distance is the square root of 2.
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
    // Follows just the pair of points closest at the start. Both lie in their shapes, so contact
    // happens no later than when these two come within the summed radii, but another pair may
    // touch sooner. For w = (5, 0, 0), d = (-8, 0, 0) and a reach of 1 the bound is 0.5.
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
        // The direction is turned by the basis alone, as the translation applies to points only. A
        // rigid pose keeps fractions along the ray unchanged, so lo needs no conversion back.
        const V o(inverse * from), d(inverse.getBasis() * (to - from));
        double lo = 0, hi = 1;
        const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
        for (int i = 0; i < 3; ++i) {
            // Growing the half extents keeps the corners square, so the grown box contains the one
            // with rounded edges and its entry is never the later of the two.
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
        // Compares the box with the segment's axis-aligned bounds in the box's frame. Those bounds
        // contain the segment, so the result can be too small but not too large: from (2, 0, 0) to
        // (0, 2, 0) against half extents of 0.9 it gives 0, while the true gap is about 0.14.
        const double lo = std::min(la[i], lb[i]), hi = std::max(la[i], lb[i]);
        const double g = std::max({0.0, lo - half[i], -double(half[i]) - hi});
        sum += g * g;
    }
    return static_cast<float>(std::sqrt(sum));
}

bool coreOf(const btCollisionShape& shape, const btTransform& pose, Core& out) {
    if (roundCore(shape, pose, out.a, out.b, out.radius)) {
        out.kind = shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE ? Core::Point : Core::Segment;
        return true;
    }
    if (shape.getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    const auto& box = static_cast<const btBoxShape&>(shape);
    out.kind = Core::Box;
    out.pose = pose;
    // The margin goes into the radius instead, so that it is not counted twice.
    out.half = box.getHalfExtentsWithoutMargin();
    out.radius = box.getMargin();
    return true;
}

namespace {
// The parameter s in [0, 1] of the point of segment p + s d nearest to the box [-e, e], and
// the squared distance. Along the segment the squared distance is a convex quadratic
// between the points where a coordinate crosses a face's plane: each piece's minimum is
// in closed form.
double segmentBoxParameter(const V& p, const V& d, const V& e, double& best) {
    const auto squared = [&](double s) {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            const double g = std::max(0.0, std::fabs(p[i] + s * d[i]) - e[i]);
            sum += g * g;
        }
        return sum;
    };
    // Room for the two ends and at most two crossings for each of three axes.
    double cuts[8];
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        for (double side : {-e[i], e[i]}) {
            const double s = (side - p[i]) / d[i];
            if (s > 0 && s < 1) cuts[n++] = s;
        }
    }
    for (int k = 1; k < n; ++k) // a handful: sorted in place
        for (int j = k; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
    double bestS = 0;
    best = squared(0);
    if (const double end = squared(1); end < best) {
        best = end;
        bestS = 1;
    }
    for (int k = 0; k + 1 < n; ++k) {
        const double s0 = cuts[k], s1 = cuts[k + 1];
        if (!(s1 > s0)) continue;
        // No coordinate crosses a face plane within a piece, so its midpoint tells which axes lie
        // outside for the whole piece. For the segment (2, 0, 0) to (0, 2, 0) and e = 0.5 the cuts
        // are 0, 0.25, 0.75 and 1; in the middle piece x and y are outside, a = 8 and b = -4,
        // giving s = 0.5 and a squared distance of 0.5.
        const double mid = 0.5 * (s0 + s1);
        double a = 0, b = 0;
        for (int i = 0; i < 3; ++i) {
            const double x = p[i] + mid * d[i];
            if (x > e[i]) b += d[i] * (p[i] - e[i]);
            else if (x < -e[i]) b += d[i] * (p[i] + e[i]);
            else continue;
            a += d[i] * d[i];
        }
        // The distance is constant here, and the ends or the neighbouring pieces already reach the
        // same value.
        if (a <= kTiny) continue;
        const double s = std::clamp(-b / a, s0, s1);
        if (const double v = squared(s); v < best) {
            best = v;
            bestS = s;
        }
    }
    return bestS;
}

V clampToBox(const V& x, const V& e) {
    return {std::clamp(x.x, -e.x, e.x), std::clamp(x.y, -e.y, e.y), std::clamp(x.z, -e.z, e.z)};
}

// The parameter on segment [a, b] nearest to point x.
double pointSegmentParameter(const V& x, const V& a, const V& b) {
    const V ab = b - a;
    const double len2 = ab.dot(ab);
    // A core without length yields 0, its first end, which makes this work for spheres too.
    return len2 > kTiny ? std::clamp((x - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
}
} // namespace

void closestToCore(const btVector3& a0, const btVector3& a1, const Core& b, btVector3& onA, btVector3& onB,
                   double& distance) {
    const V p(a0), d = V(a1) - p;
    if (b.kind == Core::Box) {
        const btTransform inverse = b.pose.inverse();
        const V lp(inverse * a0), ld = V(inverse * a1) - lp, e(b.half);
        double squared = 0;
        // The parameter is found in the box's frame but also applies to the world segment, so onA
        // needs no transform; only the point on the box is taken back. The distance is between
        // cores, with no radius subtracted.
        const double s = segmentBoxParameter(lp, ld, e, squared);
        const V x = lp + ld * s;
        onA = (p + d * s).bt();
        onB = b.pose * clampToBox(x, e).bt();
        distance = std::sqrt(squared);
        return;
    }
    const V q(b.a), d2 = V(b.b) - q;
    double s, t;
    closestParameters(p, d, q, d2, s, t);
    const V x = p + d * s, y = q + d2 * t, gap = x - y;
    onA = x.bt();
    onB = y.bt();
    distance = std::sqrt(gap.dot(gap));
}

CastAnswer castRound(const btVector3& a0, const btVector3& a1, float ra, const btVector3& d, const Core& b,
                     float& fraction, int maxSteps, bool endApproaching) {
    constexpr float kNear = 0.001f; // the cast ends once this near, as Bullet's does
    btVector3 n;
    float dist = 0;
    const auto measure = [&](float at) {
        const btVector3 shift = d * at;
        btVector3 onA, onB;
        double core = 0;
        closestToCore(a0 + shift, a1 + shift, b, onA, onB, core);
        // Written as a negation so that a NaN distance is refused as well.
        if (!(core > 1e-6)) return false; // the cores touch: no direction to go by
        n = (onA - onB) / static_cast<btScalar>(core);
        dist = static_cast<float>(core - ra - b.radius);
        return true;
    };
    if (!measure(0)) return CastAnswer::Unknown;
    const btVector3 closing = -d; // the other's motion relative to the moving shape
    // Tested before the distance, so shapes that already overlap but are not closing in give Miss,
    // while overlapping ones that are closing give Hit at 0.
    if (closing.dot(n) <= SIMD_EPSILON) return CastAnswer::Miss;
    float lambda = 0, last = 0;
    int steps = 0;
    while (dist > kNear) {
        const float projected = closing.dot(n);
        if (projected <= SIMD_EPSILON) return CastAnswer::Miss; // moving apart
        // Along n the gap closes at the rate `projected`, so this step cannot pass the first
        // contact. Unit spheres 5 apart with d = 6 straight towards the other: dist = 3, projected
        // = 6, and lambda = 0.5 touches exactly.
        lambda += dist / projected;
        if (lambda > 1 || lambda < 0 || lambda <= last) return CastAnswer::Miss;
        last = lambda;
        if (!measure(lambda)) return CastAnswer::Unknown;
        // Counted before the loop tests the distance again, so with maxSteps 64 the 65th advance
        // is a Miss even if it came near enough.
        if (++steps > maxSteps) return CastAnswer::Miss;
    }
    // The last measure may have turned n, so the earlier check does not cover this direction.
    if (endApproaching && closing.dot(n) <= 0) return CastAnswer::Miss;
    fraction = lambda;
    return CastAnswer::Hit;
}

bool boxesMeet(const btVector3& ha, const btTransform& ta, const btVector3& hb, const btTransform& tb,
               const btVector3& d, float grow) {
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    const V gap = V(tb.getOrigin()) - V(ta.getOrigin()), move(d);
    double lo = 0, hi = 1;
    // Narrows the shared interval [lo, hi] to the fractions at which the boxes overlap along l;
    // they meet only if some fraction survives the whole set of axes. The axis needs no unit
    // length, because reach, s and v scale with it alike. Cubes of half extent 1, 4 apart on x and
    // moved by 8, overlap on x from 0.25 to 0.75.
    const auto axis = [&](const V& l) {
        const double len2 = l.dot(l);
        if (len2 < 1e-12) return true; // parallel edges: the face axes decide
        double reach = 2 * grow * std::sqrt(len2);
        for (int i = 0; i < 3; ++i) {
            reach += ha[i] * std::fabs(l.dot(V(ra.getColumn(i))));
            reach += hb[i] * std::fabs(l.dot(V(rb.getColumn(i))));
        }
        // Apart along l while |gap.l - t move.l| > reach.
        const double s = gap.dot(l), v = move.dot(l);
        // The move does not change the gap along this axis, so it either rules out contact for the
        // whole move or sets no limit.
        if (std::fabs(v) < 1e-15) return std::fabs(s) <= reach;
        double t0 = (s - reach) / v, t1 = (s + reach) / v;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        return lo <= hi;
    };
    const auto column = [](const btMatrix3x3& m, int i) { return V(m.getColumn(i)); };
    const auto cross = [](const V& a, const V& b) {
        return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    for (int i = 0; i < 3; ++i)
        if (!axis(column(ra, i)) || !axis(column(rb, i))) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!axis(cross(column(ra, i), column(rb, j)))) return false;
    return true;
}

CastAnswer rayHit(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& to,
                  float& fraction, btVector3& normal, bool& inside) {
    inside = false;
    const V o(from), d = V(to) - o;
    btVector3 a, b;
    float radius = 0;
    if (roundCore(shape, pose, a, b, radius)) {
        const V va(a), vb(b);
        const auto nearestOnCore = [&](const V& x) { return va + (vb - va) * pointSegmentParameter(x, va, vb); };
        const V gap = o - nearestOnCore(o);
        // A start inside has no entry point, so `normal` is left unwritten; callers must look at
        // `inside` first.
        if (gap.dot(gap) <= double(radius) * radius) {
            inside = true;
            fraction = 0;
            return CastAnswer::Hit;
        }
        const double t = capsuleEntry(o, d, va, vb, radius);
        if (!(t < 1)) return CastAnswer::Miss;
        const V x = o + d * t, out = x - nearestOnCore(x);
        const double len = std::sqrt(out.dot(out));
        // With a zero radius the hit lies on the core itself, and no outward direction can be
        // derived.
        if (!(len > 0)) return CastAnswer::Unknown;
        fraction = static_cast<float>(t);
        normal = (out * (1 / len)).bt();
        return CastAnswer::Hit;
    }
    if (shape.getShapeType() != BOX_SHAPE_PROXYTYPE) return CastAnswer::Unknown;
    const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
    const btTransform inverse = pose.inverse();
    const V lo(inverse * from), ld(inverse.getBasis() * (to - from));
    // Not limited to [0, 1], so that a negative enter can show a start inside and a negative leave
    // a box behind the ray.
    double enter = -1e300, leave = 1e300;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        const double h = half[i];
        if (std::fabs(ld[i]) < 1e-12) {
            if (lo[i] < -h || lo[i] > h) return CastAnswer::Miss;
            continue;
        }
        double t0 = (-h - lo[i]) / ld[i], t1 = (h - lo[i]) / ld[i];
        if (t0 > t1) std::swap(t0, t1);
        // The last slab entered is the face that is hit; on a tie the lower axis keeps it. A
        // positive enter implies that axis was set, so the indexing below is valid.
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
    }
    if (enter > leave || leave < 0) return CastAnswer::Miss;
    if (enter <= 0) {
        inside = true;
        fraction = 0;
        return CastAnswer::Hit;
    }
    if (!(enter < 1)) return CastAnswer::Miss;
    btVector3 local(0, 0, 0);
    // The face hit looks back against the ray: going from x = -3 to 1 at a half extent of 1 gives
    // enter = 0.5 and a local normal of -1 on x.
    local[axis] = ld[axis] > 0 ? -1 : 1;
    fraction = static_cast<float>(enter);
    normal = pose.getBasis() * local;
    return CastAnswer::Hit;
}

} // namespace eng::detail
