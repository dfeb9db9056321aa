// Convex sweeps that look at each collider on its own, also inside the compounds of
// chunks and bodies, so that a pile of road segments under a wheel or a ground probe
// costs only the few shapes that matter: the closest hit stops at the first shapes the
// sweep can reach, and an all-hits sweep tests what it overlaps at the start once.
#include "engine/physics/BulletBridge.h"
#include "engine/physics/ShapeBounds.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btTransformUtil.h>
#include <algorithm>
#include <cmath>

namespace eng {
using namespace detail;

namespace {

constexpr float kSlack = 1e-3f; // m: bounds keep this much below the exact figure, for the solvers' tolerance

// The first fraction of the sweep at which box [lo, hi] moved by d meets [cLo, cHi]; > 1 never.
float entryFraction(const btVector3& lo, const btVector3& hi, const btVector3& d, const btVector3& cLo,
                    const btVector3& cHi) {
    float first = 0, last = 1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (hi[i] < cLo[i] || lo[i] > cHi[i]) return 2;
            continue;
        }
        float a = (cLo[i] - hi[i]) / d[i], b = (cHi[i] - lo[i]) / d[i];
        if (a > b) std::swap(a, b);
        first = std::max(first, a);
        last = std::min(last, b);
        if (first > last) return 2;
    }
    return first;
}

// A vector borrowed for one query and given back with its capacity, so a warm query
// allocates nothing; a query made from inside a filter borrows its own.
template <class T>
class Scratch {
public:
    Scratch() {
        auto& pool = spare();
        if (!pool.empty()) {
            mItems = std::move(pool.back());
            pool.pop_back();
        }
        mItems.clear();
    }
    ~Scratch() { spare().push_back(std::move(mItems)); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::vector<T>& operator*() { return mItems; }
    std::vector<T>* operator->() { return &mItems; }

private:
    static std::vector<std::vector<T>>& spare() {
        thread_local std::vector<std::vector<T>> pool;
        return pool;
    }
    std::vector<T> mItems;
};

struct CollectObjects : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>& found;
    explicit CollectObjects(std::vector<const btCollisionObject*>& f) : found(f) {}
    bool process(const btBroadphaseProxy* proxy) override {
        // The filter of a query in the default group, as Bullet's own sweeps use.
        if ((proxy->m_collisionFilterGroup & btBroadphaseProxy::AllFilter) &&
            (btBroadphaseProxy::DefaultFilter & proxy->m_collisionFilterMask))
            found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Calls f on every leaf of the tree whose bounds meet `volume`, in the order Bullet's own
// traversal finds them; the stack lives on the call's own stack while the tree is shallow.
template <class F>
void forLeaves(const btDbvtNode* root, const btDbvtVolume& volume, F&& f) {
    constexpr size_t kInline = 128;
    const btDbvtNode* inline_[kInline];
    std::vector<const btDbvtNode*> spill;
    size_t size = 0;
    auto push = [&](const btDbvtNode* n) {
        if (size < kInline) inline_[size] = n;
        else if (size - kInline < spill.size()) spill[size - kInline] = n;
        else spill.push_back(n);
        ++size;
    };
    push(root);
    while (size > 0) {
        --size;
        const btDbvtNode* n = size < kInline ? inline_[size] : spill[size - kInline];
        if (!Intersect(n->volume, volume)) continue;
        if (n->isinternal()) {
            push(n->childs[0]);
            push(n->childs[1]);
        } else {
            f(n);
        }
    }
}

struct ClosestOf : btCollisionWorld::ClosestConvexResultCallback {
    ColliderProxy* current = nullptr;
    ColliderProxy* hit = nullptr;
    ClosestOf(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        hit = current;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};

struct EveryHit : btCollisionWorld::ConvexResultCallback {
    SweepHit* out = nullptr;
    bool found = false;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (!found || r.m_hitFraction < out->fraction) {
            out->fraction = r.m_hitFraction;
            out->point = toVec(r.m_hitPointLocal);
            out->normal = toVec(n);
        }
        found = true;
        return m_closestHitFraction; // keep the whole sweep
    }
};

// Distance between two convex shapes; 0 when they overlap.
float convexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
    btVoronoiSimplexSolver simplex;
    btGjkPairDetector gjk(&a, &b, &simplex, nullptr);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = ta;
    in.m_transformB = tb;
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    // Without a depth solver a deep overlap gives no result at all.
    return out.m_hasResult ? std::max(0.0f, static_cast<float>(out.m_distance)) : 0.0f;
}

// A candidate waiting its turn: its current bound, its place among the candidates, and how
// far that bound has been tightened.
struct Queued {
    float enter;
    int order;
    uint8_t level;
    static bool later(const Queued& a, const Queued& b) {
        return a.enter != b.enter ? a.enter > b.enter : a.order > b.order;
    }
};

// The normal and point Bullet's continuous cast reports once it has advanced `a` from
// `from` towards `to` by `at`: its closest points between the shapes posed as it poses them.
bool contactAt(const btConvexShape& a, const btTransform& from, const btTransform& to, const btConvexShape& b,
               const btTransform& pose, float at, btVector3& normal, btVector3& point) {
    btTransform ta = from, tb = pose;
    if (at > 0) {
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(from, to, 1, linear, angular);
        btTransformUtil::integrateTransform(from, linear, angular, at, ta);
        btTransformUtil::integrateTransform(pose, btVector3(0, 0, 0), btVector3(0, 0, 0), at, tb);
    }
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btGjkPairDetector gjk(&a, &b, &simplex, &depth);
    btGjkPairDetector::ClosestPointInput in;
    in.m_transformA = ta;
    in.m_transformB = tb;
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    if (!out.m_hasResult || out.m_normalOnBInWorld.length2() <= 1e-4f) return false;
    normal = out.m_normalOnBInWorld.normalized();
    point = out.m_pointInWorld;
    return true;
}

bool convexOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
    return convexDistance(a, ta, b, tb) <= 1e-4f;
}

// What closed forms settle for a box swept by d against a sphere, capsule or box: whether
// it overlaps where it starts (as Bullet's distance test within 0.1 mm would say) and
// whether the sweep meets it (as Bullet's GJK cast would). Unsure leaves it to Bullet.
struct Closed {
    enum Answer { Unsure, No, Yes };
    Answer start = Unsure, sweep = Unsure;
};

Closed boxAgainst(const Core& box, const btVector3& sharp, const Core& other, const btCollisionShape& shape,
                  const btTransform& pose, const btVector3& d, bool mayStartInside, bool moves) {
    constexpr float kOverlap = 1e-4f; // what counts as touching where the sweep starts
    constexpr float kClear = 2e-3f;   // beyond the GJK cast's 1 mm
    Closed out;
    if (other.kind != Core::Box) {
        btVector3 onA, onB;
        double between = 0;
        closestToCore(other.a, other.b, box, onA, onB, between);
        out.start = mayStartInside && between - other.radius - box.radius <= kOverlap ? Closed::Yes : Closed::No;
        if (out.start == Closed::Yes || !moves) return out;
        float at = 1;
        // The other shape moving back against the box: the same relative motion.
        const CastAnswer a = castRound(other.a, other.b, other.radius, -d, box, at, 32, true);
        out.sweep = a == CastAnswer::Miss ? Closed::No : a == CastAnswer::Hit ? Closed::Yes : Closed::Unsure;
        return out;
    }
    const btVector3 otherSharp = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
    const btVector3 zero(0, 0, 0), shrink(kClear, kClear, kClear);
    if (!mayStartInside || !boxesMeet(sharp, box.pose, otherSharp, pose, zero, kOverlap)) out.start = Closed::No;
    else if (boxesMeet(box.half, box.pose, other.half, pose, zero, 0)) out.start = Closed::Yes;
    if (out.start != Closed::No || !moves) return out;
    if (!boxesMeet(sharp, box.pose, otherSharp, pose, d, kClear)) out.sweep = Closed::No;
    else if (btVector3 a = box.half - shrink, b = other.half - shrink; a[a.minAxis()] >= 0 && b[b.minAxis()] >= 0 && boxesMeet(a, box.pose, b, pose, d, 0))
        out.sweep = Closed::Yes;
    return out;
}

} // namespace

void PhysicsWorld::Impl::sweepCandidates(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                                         const std::function<bool(ColliderProxy&)>& accept,
                                         std::vector<SweepCandidate>& out) const {
    btVector3 lo, hi;
    shape.getAabb(from, lo, hi);
    boundsCandidates(lo, hi, to.getOrigin() - from.getOrigin(), accept, 1, out);
}

void PhysicsWorld::Impl::boundsCandidates(const btVector3& lo, const btVector3& hi, const btVector3& d,
                                          const std::function<bool(ColliderProxy&)>& accept, float reach,
                                          std::vector<SweepCandidate>& candidates) const {
    btVector3 sweptLo = lo, sweptHi = hi;
    sweptLo.setMin(lo + d * reach);
    sweptHi.setMax(hi + d * reach);
    Scratch<const btCollisionObject*> found;
    CollectObjects objects(*found);
    dynamics->getBroadphase()->aabbTest(sweptLo, sweptHi, objects);
    candidates.clear();
    // The pose is worked out only for what passes the bounds and the filter.
    auto consider = [&](ColliderProxy* p, const btCollisionObject* o, const btCollisionShape* s, const btVector3& cLo,
                        const btVector3& cHi, auto&& pose) {
        float enter = entryFraction(lo, hi, d, cLo, cHi);
        if (enter > reach || !p || !accept(*p)) return;
        candidates.push_back({enter, static_cast<int>(candidates.size()), p, o, s, pose()});
    };
    for (const btCollisionObject* o : objects.found) {
        const btCollisionShape* s = o->getCollisionShape();
        const btTransform& pose = o->getWorldTransform();
        if (!s->isCompound()) {
            btVector3 cLo, cHi;
            s->getAabb(pose, cLo, cHi);
            consider(resolve(o, -1), o, s, cLo, cHi, [&] { return pose; });
            continue;
        }
        auto* compound = static_cast<const btCompoundShape*>(s);
        const btDbvt* tree = compound->getDynamicAabbTree();
        // Chunks sit at the origin: their tree's bounds are world bounds.
        const bool still = pose.getOrigin().isZero() && pose.getBasis() == btMatrix3x3::getIdentity();
        if (!tree || !tree->m_root) {
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                const btCollisionShape* child = compound->getChildShape(i);
                btTransform childPose = pose * compound->getChildTransform(i);
                btVector3 cLo, cHi;
                child->getAabb(childPose, cLo, cHi);
                consider(static_cast<ColliderProxy*>(child->getUserPointer()), o, child, cLo, cHi, [&] { return childPose; });
            }
            continue;
        }
        btVector3 localLo = sweptLo, localHi = sweptHi;
        if (!still) btTransformAabb(sweptLo, sweptHi, 0, pose.inverse(), localLo, localHi);
        auto leaf = [&](const btDbvtNode* node) {
            const int i = node->dataAsInt;
            if (i < 0 || i >= compound->getNumChildShapes()) return;
            const btCollisionShape* child = compound->getChildShape(i);
            btVector3 cLo = node->volume.Mins(), cHi = node->volume.Maxs();
            if (!still) btTransformAabb(node->volume.Mins(), node->volume.Maxs(), 0, pose, cLo, cHi);
            consider(static_cast<ColliderProxy*>(child->getUserPointer()), o, child, cLo, cHi, [&] {
                return still ? compound->getChildTransform(i) : pose * compound->getChildTransform(i);
            });
        };
        forLeaves(tree->m_root, btDbvtVolume::FromMM(localLo, localHi), leaf);
    }
}

bool PhysicsWorld::Impl::candidateOf(ColliderProxy& p, SweepCandidate& out) const {
    const btCollisionObject* o = nullptr;
    const btCompoundShape* compound = nullptr;
    switch (p.place) {
    case ColliderProxy::Place::None:
        return false;
    case ColliderProxy::Place::Chunk:
        if (!p.chunk || !p.chunk->inWorld) return false;
        o = p.chunk->object.get();
        compound = p.chunk->compound.get();
        break;
    case ColliderProxy::Place::Compound:
        if (!p.body || !p.body->inWorld || !p.body->bt) return false;
        o = p.body->bt.get();
        compound = p.body->compound.get();
        break;
    case ColliderProxy::Place::Own:
        if (!p.own) return false;
        o = p.own.get();
        break;
    }
    const btTransform& pose = o->getWorldTransform();
    out = {0, -1, &p, o, p.shape.get(), pose};
    if (!compound) return true;
    if (p.child < 0 || p.child >= compound->getNumChildShapes() || compound->getChildShape(p.child) != p.shape.get())
        return false;
    // The same pose the gathering works out.
    const bool still = pose.getOrigin().isZero() && pose.getBasis() == btMatrix3x3::getIdentity();
    out.pose = still ? compound->getChildTransform(p.child) : pose * compound->getChildTransform(p.child);
    return true;
}

// Shapes are swept in the order the sweep can first reach them, and the search ends once
// the closest hit so far comes before the next: in a pile of road segments only the top
// few are swept. A shape's bound is tightened when it comes up: bounds, then the projection
// on the sweep's direction (for round shapes at once, it is cheap), then the gap at the
// start (nothing closes faster than the sweep), in closed form between round shapes.
ColliderProxy* PhysicsWorld::Impl::closestSweep(const btConvexShape& shape, const btTransform& from,
                                                const btTransform& to, const std::function<bool(ColliderProxy&)>& accept,
                                                float& fraction, Vec3& point, ColliderProxy* hint) const {
    const btVector3 d = to.getOrigin() - from.getOrigin();
    const float length = d.length();
    const btVector3 u = length > 1e-9f ? d / length : btVector3(0, 0, 0);
    // Nothing is met before the leading side of the swept shape reaches the other's nearest side.
    const float lead = (from * shape.localGetSupportingVertex(from.getBasis().transpose() * u)).dot(u);
    btVector3 coreA, coreB;
    float coreRadius = 0;
    const bool round = roundCore(shape, from, coreA, coreB, coreRadius);
    btVector3 lo, hi;
    shape.getAabb(from, lo, hi);
    // A round hint apart at the start gives, in closed form, a fraction by which the sweep
    // surely meets it: nothing that comes later can be the closest hit, so it is never
    // gathered (a little later still, for the cast's tolerance).
    float reach = 1;
    SweepCandidate near;
    btVector3 nearA, nearB;
    float nearRadius = 0;
    if (hint && round && length > 1e-9f && accept(*hint) && candidateOf(*hint, near) &&
        roundCore(*near.shape, near.pose, nearA, nearB, nearRadius)) {
        const float meets = roundContactBound(coreA, coreB, coreRadius, nearA, nearB, nearRadius, d, kSlack);
        if (meets <= 1) reach = std::min(1.0f, meets + 5 * kSlack / length);
    }
    Scratch<SweepCandidate> gathered;
    std::vector<SweepCandidate>& found = *gathered;
    boundsCandidates(lo, hi, d, accept, reach, found);
    if (reach < 1 && std::none_of(found.begin(), found.end(), [&](const SweepCandidate& c) { return c.proxy == hint; }))
        boundsCandidates(lo, hi, d, accept, 1, found); // the hint is nothing the sweep may meet
    ClosestOf cb(from.getOrigin(), to.getOrigin());
    Scratch<Queued> queue;
    std::vector<Queued>& heap = *queue;
    for (const SweepCandidate& c : found) {
        Queued q{c.enter, c.order, 0};
        btVector3 a, b;
        float radius = 0;
        // Round shapes' projections cost next to nothing: worked out for all at once.
        if (length > 1e-9f && roundCore(*c.shape, c.pose, a, b, radius)) {
            q.enter = std::max(q.enter, (std::min(a.dot(u), b.dot(u)) - radius - lead - kSlack) / length);
            q.level = 1;
        }
        heap.push_back(q);
    }
    std::make_heap(heap.begin(), heap.end(), Queued::later);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), Queued::later);
        Queued q = heap.back();
        heap.pop_back();
        if (q.enter >= cb.m_closestHitFraction) break; // only a strictly closer hit replaces the best
        const SweepCandidate& c = found[static_cast<size_t>(q.order)];
        bool raised = false;
        while (q.level < 2 && length > 1e-9f && c.shape->isConvex() && !raised) {
            auto* convex = static_cast<const btConvexShape*>(c.shape);
            float tight;
            if (q.level++ == 0) {
                float nearest = (c.pose * convex->localGetSupportingVertex(c.pose.getBasis().transpose() * -u)).dot(u);
                tight = (nearest - lead - kSlack) / length;
            } else {
                btVector3 a, b;
                float radius = 0;
                Core core;
                float gap;
                if (round && roundCore(*c.shape, c.pose, a, b, radius)) {
                    gap = std::max(0.0f, segmentDistance(coreA, coreB, a, b) - coreRadius - radius);
                } else if (round && gClosedForms && coreOf(*c.shape, c.pose, core)) {
                    btVector3 onA, onB;
                    double between = 0;
                    closestToCore(coreA, coreB, core, onA, onB, between);
                    gap = std::max(0.0f, static_cast<float>(between) - coreRadius - core.radius);
                } else {
                    gap = convexDistance(shape, from, *convex, c.pose);
                }
                tight = (gap - kSlack) / length;
            }
            raised = tight > q.enter;
            if (raised) q.enter = tight;
        }
        if (raised) { // back in line with its better bound
            heap.push_back(q);
            std::push_heap(heap.begin(), heap.end(), Queued::later);
            continue;
        }
        cb.current = c.proxy;
        if (Core core; round && gClosedForms && coreOf(*c.shape, c.pose, core)) {
            float at = 1;
            btVector3 n, p;
            const CastAnswer answer = castRound(coreA, coreB, coreRadius, d, core, at);
            if (answer == CastAnswer::Miss) continue;
            // Where the shapes meet is Bullet's to say: a flat patch on a face touches along
            // a line, and its pick of a point decides how the wheel pushes the body.
            if (answer == CastAnswer::Hit && at < cb.m_closestHitFraction &&
                contactAt(shape, from, to, *static_cast<const btConvexShape*>(c.shape), c.pose, at, n, p)) {
                btCollisionWorld::LocalConvexResult r(c.object, nullptr, n, p, at);
                cb.addSingleResult(r, true);
                continue;
            }
            if (answer == CastAnswer::Hit && at >= cb.m_closestHitFraction) continue;
        }
        btCollisionWorld::objectQuerySingle(&shape, from, to, const_cast<btCollisionObject*>(c.object), c.shape,
                                            c.pose, cb, 0);
    }
    if (!cb.hit) return nullptr;
    fraction = cb.m_closestHitFraction;
    point = toVec(cb.m_hitPointWorld);
    return cb.hit;
}

namespace {
struct RayOf : btCollisionWorld::RayResultCallback {
    float fraction = 1;
    btVector3 normal{0, 0, 0};
    bool hit = false;
    RayOf() { m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        fraction = r.m_hitFraction;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hit = true;
        return m_closestHitFraction;
    }
};
} // namespace

// The nearest hit of a ray among the colliders `accept` takes, those it starts inside left
// out: colliders are tried in the order the ray reaches them (their bounds, then for round
// shapes and boxes the shape itself, a little grown), and the search ends once the nearest
// hit so far comes first, so a ray onto a pile tries its top few.
ColliderProxy* PhysicsWorld::Impl::closestRay(const btVector3& from, const btVector3& to,
                                              const std::function<bool(ColliderProxy&)>& accept, float& fraction,
                                              Vec3& normal) const {
    Scratch<SweepCandidate> gathered;
    const std::vector<SweepCandidate>& found = *gathered;
    boundsCandidates(from, from, to - from, accept, 1, *gathered);
    Scratch<Queued> queue;
    std::vector<Queued>& heap = *queue;
    for (const SweepCandidate& c : found) heap.push_back({c.enter, c.order, 0});
    std::make_heap(heap.begin(), heap.end(), Queued::later);
    const float length = (to - from).length();
    ColliderProxy* best = nullptr;
    float bestFraction = 1;
    const btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), Queued::later);
        Queued q = heap.back();
        heap.pop_back();
        if (q.enter >= bestFraction) break;
        const SweepCandidate& c = found[static_cast<size_t>(q.order)];
        if (q.level != 1 && length > 1e-9f && gClosedForms) {
            // A sphere, capsule or box is answered here: its exact entry takes its place in
            // line, and when it comes up again nothing nearer is left.
            float at = 1;
            btVector3 n;
            bool inside = false;
            const CastAnswer answer = rayHit(*c.shape, c.pose, from, to, at, n, inside);
            if (answer == CastAnswer::Miss) continue;
            if (answer == CastAnswer::Hit && inside && containsPoint(*c.proxy->collider, toVec(from))) continue;
            if (answer == CastAnswer::Hit && !inside) {
                if (q.level == 0 && at > q.enter) {
                    q.enter = at;
                    q.level = 2;
                    heap.push_back(q);
                    std::push_heap(heap.begin(), heap.end(), Queued::later);
                    continue;
                }
                if (at >= bestFraction) continue;
                best = c.proxy;
                bestFraction = at;
                normal = toVec(n);
                continue;
            }
            q.level = 0; // Bullet's test decides
        }
        if (q.level == 0 && length > 1e-9f) {
            q.level = 1;
            bool known = false;
            const float entry = rayEntry(*c.shape, c.pose, from, to, kSlack, known);
            if (known) {
                if (entry > 1) continue; // passes it by
                if (entry > q.enter) {
                    q.enter = entry;
                    heap.push_back(q);
                    std::push_heap(heap.begin(), heap.end(), Queued::later);
                    continue;
                }
            }
        }
        if (containsPoint(*c.proxy->collider, toVec(from))) continue; // a ray starting inside misses it
        RayOf cb;
        cb.m_closestHitFraction = bestFraction;
        btCollisionWorld::rayTestSingle(start, end, const_cast<btCollisionObject*>(c.object), c.shape, c.pose, cb);
        if (!cb.hit || cb.fraction >= bestFraction) continue;
        best = c.proxy;
        bestFraction = cb.fraction;
        normal = toVec(cb.normal);
    }
    fraction = bestFraction;
    return best;
}

// Each collider once: what overlaps the shape where it starts is reported at fraction 0
// without being swept, the rest at the first fraction the sweep meets it; `first` stops
// at the first hit.
std::vector<SweepHit> PhysicsWorld::Impl::everySweepHit(const btConvexShape& shape, const btTransform& from,
                                                        const btTransform& to,
                                                        const std::function<bool(ColliderProxy&)>& accept,
                                                        bool first) {
    std::vector<SweepHit> hits;
    const btVector3 d = to.getOrigin() - from.getOrigin();
    const bool moves = d.length2() > 0;
    Core box;
    const bool closed = gClosedForms && shape.getShapeType() == BOX_SHAPE_PROXYTYPE && coreOf(shape, from, box);
    const btVector3 sharp = closed ? static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin() : btVector3();
    Scratch<SweepCandidate> gathered;
    sweepCandidates(shape, from, to, accept, *gathered);
    for (const SweepCandidate& c : *gathered) {
        SweepHit h{c.proxy, 0, Vec3(0), Vec3(0), true};
        bool atStart = false;
        Core other;
        const Closed known = closed && coreOf(*c.shape, c.pose, other) ? boxAgainst(box, sharp, other, *c.shape, c.pose, d, c.enter == 0, moves) : Closed{};
        if (known.start != Closed::Unsure) {
            atStart = known.start == Closed::Yes;
        } else if (c.enter == 0) {
            if (c.shape->isConvex()) {
                atStart = convexOverlap(shape, from, *static_cast<const btConvexShape*>(c.shape), c.pose);
            } else {
                for (ColliderProxy* p : overlappingAt(shape, from, c.object))
                    if (p == c.proxy) atStart = true;
            }
        }
        if (atStart) {
            hits.push_back(h);
            if (first) break;
            continue;
        }
        if (!moves || known.sweep == Closed::No) continue;
        if (known.sweep == Closed::Yes && first) { // whether alone is asked: no point needed
            h.atStart = false;
            hits.push_back(h);
            break;
        }
        if (c.shape->isConvex()) {
            // A pure translation: a ray against the shapes' difference is enough.
            btVoronoiSimplexSolver simplex;
            btGjkConvexCast caster(&shape, static_cast<const btConvexShape*>(c.shape), &simplex);
            btConvexCast::CastResult r;
            r.m_fraction = 1;
            r.m_allowedPenetration = 0;
            if (!caster.calcTimeOfImpact(from, to, c.pose, c.pose, r) || r.m_normal.length2() <= 1e-4f || !(r.m_fraction < 1))
                continue;
            h.fraction = r.m_fraction;
            h.point = toVec(r.m_hitPoint);
            h.normal = toVec(r.m_normal.normalized());
            h.atStart = false;
            hits.push_back(h);
            if (first) break;
            continue;
        }
        EveryHit cb;
        cb.out = &h;
        btCollisionWorld::objectQuerySingle(&shape, from, to, const_cast<btCollisionObject*>(c.object), c.shape,
                                            c.pose, cb, 0);
        if (!cb.found) continue;
        h.atStart = false;
        hits.push_back(h);
        if (first) break;
    }
    return hits;
}

} // namespace eng
