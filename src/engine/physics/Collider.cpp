/*
 * Answers point queries on colliders, passes collider changes on to the physics world, and turns a
 * mesh collider's outline into triangles. For a point query, frameOf splits the collider into a
 * pose and an absolute scale, the point is moved into that pose, and closestLocal works there on
 * scaled sizes. The setters store their value first and then call shapeChanged, which reaches the
 * world only while the collider has a proxy. buildTriangles copies the given vertices when there
 * are any; otherwise it closes and extrudes the outline, with triangulate filling the caps.
 */
#include "engine/physics/BulletBridge.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace eng {
using namespace detail;

namespace {
struct LocalFrame {
    btTransform pose;
    Vec3 scale;
};

LocalFrame frameOf(const Collider& c) {
    Vec3 s = c.transform().lossyScale();
    return {colliderWorldPose(c), {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}};
}

// Closest point to q (local, unscaled space of the shape) on or in the convex shape.
Vec3 closestLocal(const Collider& c, const Vec3& s, const Vec3& q, bool& inside) {
    switch (c.shape()) {
    case Collider::Shape::Box: {
        Vec3 h = static_cast<const BoxCollider&>(c).size * s * 0.5f;
        Vec3 r = glm::clamp(q, -h, h);
        // The clamp leaves a point within the box unchanged, so equality means inside, faces
        // included. With size (2, 1, 1) and scale (1, 2, 1) the half extents are (1, 1, 0.5), and
        // q = (3, 0, 0) yields (1, 0, 0).
        inside = r == q;
        return r;
    }
    case Collider::Shape::Sphere: {
        // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 at scale
        // (1, 2, 1) becomes 1.
        float r = static_cast<const SphereCollider&>(c).radius * std::max({s.x, s.y, s.z});
        float d = glm::length(q);
        inside = d <= r;
        return inside ? q : q * (r / d);
    }
    case Collider::Shape::Capsule: {
        const auto& cap = static_cast<const CapsuleCollider&>(c);
        // The clamp keeps the axis usable as an index into s, q and onAxis.
        int axis = std::clamp(cap.direction, 0, 2);
        float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = cap.radius * across;
        // Half the length of the straight part, since height includes both caps: height 2 and
        // radius 0.5 at scale 1 leave 0.5. A capsule shorter than its two caps gets 0 and behaves
        // as a sphere.
        float half = std::max(0.0f, cap.height * s[axis] * 0.5f - r);
        Vec3 onAxis(0);
        onAxis[axis] = std::clamp(q[axis], -half, half);
        // From the nearest point on the inner segment, the rest is the sphere case.
        Vec3 off = q - onAxis;
        float d = glm::length(off);
        inside = d <= r;
        return inside ? q : onAxis + off * (r / d);
    }
    // Both callers deal with meshes before they get here.
    case Collider::Shape::Mesh:
        inside = false;
        return Vec3(0);
    }
    inside = false;
    return q;
}
} // namespace

bool detail::containsPoint(const Collider& c, const Vec3& p) {
    if (c.shape() == Collider::Shape::Mesh) return false; // back faces are never hit instead
    LocalFrame f = frameOf(c);
    Vec3 q = toVec(f.pose.inverse() * toBt(p));
    bool inside = false;
    closestLocal(c, f.scale, q, inside);
    return inside;
}

Vec3 Collider::closestPoint(const Vec3& p) const {
    LocalFrame f = frameOf(*this);
    if (mShape == Shape::Mesh) return toVec(f.pose.getOrigin());
    Vec3 q = toVec(f.pose.inverse() * toBt(p));
    bool inside = false;
    Vec3 r = closestLocal(*this, f.scale, q, inside);
    // Returning p itself avoids the rounding of a trip through local space.
    return inside ? p : toVec(f.pose * toBt(r));
}

void Collider::onEnable() {
    if (auto* impl = implOf(*this)) impl->addCollider(*this);
}

void Collider::onDisable() {
    if (auto* impl = implOf(*this)) impl->removeCollider(*this);
}

void Collider::setTrigger(bool trigger) {
    if (isTrigger == trigger) return;
    isTrigger = trigger;
    shapeChanged();
}

void Collider::setCenter(const Vec3& c) {
    center = c;
    shapeChanged();
}

void Collider::shapeChanged() {
    // Without a proxy there is nothing to update; the fields are read when the collider is
    // enabled.
    if (mProxy)
        if (auto* impl = implOf(*this)) impl->colliderChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const { return mProxy && mProxy->body ? mProxy->body->rb : nullptr; }

// --- meshes ---

void MeshCollider::setTriangles(std::vector<Vec3> v, std::vector<int> t) {
    vertices = std::move(v);
    triangles = std::move(t);
    // An outline left here would be used by buildTriangles if v were empty.
    outline.clear();
    shapeChanged();
}

void MeshCollider::setExtrudedPolygon(std::vector<Vec2> polygon, float extrusionDepth) {
    vertices.clear();
    triangles.clear();
    outline = std::move(polygon);
    depth = extrusionDepth;
    shapeChanged();
}

namespace {
// Twice the signed area of triangle o, a, b, positive when counter-clockwise: (0,0), (1,0), (0,1)
// gives 1.
float cross2(const Vec2& o, const Vec2& a, const Vec2& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool insideTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
    return cross2(a, b, p) > 0 && cross2(b, c, p) > 0 && cross2(c, a, p) > 0;
}

// Ear clipping of a simple counter-clockwise polygon; indices into `poly`. False when
// the outline is not simple and part of it stays open.
bool triangulate(const std::vector<Vec2>& poly, std::vector<int>& out) {
    std::vector<int> idx(poly.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    size_t guard = 0;
    while (idx.size() > 3 && guard++ < poly.size() * poly.size()) {
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            // Adding the size before subtracting 1 keeps the unsigned index from wrapping below
            // zero at i = 0.
            int a = idx[(i + idx.size() - 1) % idx.size()], b = idx[i], c = idx[(i + 1) % idx.size()];
            float turn = cross2(poly[a], poly[b], poly[c]);
            if (std::fabs(turn) < 1e-9f) { // a point on a straight run adds no triangle
                idx.erase(idx.begin() + static_cast<long>(i));
                clipped = true;
                break;
            }
            // A clockwise turn is a reflex corner, which cannot be an ear.
            if (turn < 0) continue;
            bool ear = true;
            for (int k : idx)
                if (k != a && k != b && k != c && insideTriangle(poly[k], poly[a], poly[b], poly[c])) {
                    ear = false;
                    break;
                }
            if (!ear) continue;
            // For the square (0,0), (1,0), (1,1), (0,1) the first ear is {3, 0, 1}, and the
            // remaining three corners give {1, 2, 3}.
            out.insert(out.end(), {a, b, c});
            idx.erase(idx.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        // No corner could be clipped, so more than three remain and the result is false; triangles
        // already in `out` stay there.
        if (!clipped) break;
    }
    if (idx.size() == 3) {
        if (cross2(poly[idx[0]], poly[idx[1]], poly[idx[2]]) > 0) out.insert(out.end(), {idx[0], idx[1], idx[2]});
        return true;
    }
    return idx.size() < 3;
}
} // namespace

void MeshCollider::buildTriangles(std::vector<Vec3>& outVertices, std::vector<int>& outTriangles) const {
    if (!vertices.empty() || outline.size() < 3) {
        outVertices = vertices;
        outTriangles = triangles;
        return;
    }
    std::vector<Vec2> poly = outline;
    float area = 0;
    for (size_t i = 0; i < poly.size(); ++i) area += cross2(Vec2(0), poly[i], poly[(i + 1) % poly.size()]);
    // The sum is twice the signed area. Clockwise outlines are reversed because both triangulate
    // and the side faces below rely on counter-clockwise order.
    if (area < 0) std::reverse(poly.begin(), poly.end());
    int n = static_cast<int>(poly.size());
    float z = depth * 0.5f;
    outVertices.clear();
    outTriangles.clear();
    // The first n vertices lie at -z and the next n at +z, so i and i + n are the same outline
    // corner.
    for (const Vec2& p : poly) outVertices.emplace_back(p.x, p.y, -z);
    for (const Vec2& p : poly) outVertices.emplace_back(p.x, p.y, z);
    std::vector<int> caps;
    if (!triangulate(poly, caps))
        Log::warningOnce("physics", "polygon:" + gameObject().name(),
                         "polygon of \"" + gameObject().name() + "\" is not simple; its caps are incomplete");
    // Outward faces: the -z cap seen from -z, the +z cap from +z.
    for (size_t i = 0; i + 2 < caps.size(); i += 3) {
        outTriangles.insert(outTriangles.end(), {caps[i], caps[i + 2], caps[i + 1]});
        outTriangles.insert(outTriangles.end(), {caps[i] + n, caps[i + 1] + n, caps[i + 2] + n});
    }
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        // Two triangles per outline edge, wrapping at the end: with n = 4 and i = 3 they are {3,
        // 0, 4} and {3, 4, 7}.
        outTriangles.insert(outTriangles.end(), {i, j, j + n, i, j + n, i + n});
    }
}

} // namespace eng
