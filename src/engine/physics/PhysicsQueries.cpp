// Ray casts, box sweeps and sphere overlaps against the Bullet world, reported as plain
// hit records naming our own colliders.
#include "engine/physics/BulletBridge.h"
#include "engine/physics/ShapeBounds.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace eng {
using namespace detail;

namespace {
constexpr float kFarAway = 1e4f; // stands in for an infinite distance

// Infinity and NaN become kFarAway, and longer finite distances are cut to it too: 50000 gives
// 10000. Bullet needs a finite end point for the ray.
float finiteDistance(float d) { return std::isfinite(d) ? std::min(d, kFarAway) : kFarAway; }

// Gathers every hit of a ray rather than the closest. Returning the unchanged m_closestHitFraction
// keeps the ray at full length, so a near hit does not hide those behind it. No layer or trigger
// filter is applied here; raycastAll does that afterwards.
struct AllRays : btCollisionWorld::RayResultCallback {
    struct Raw {
        ColliderProxy* proxy;
        float fraction;
        Vec3 normal;
    };
    const PhysicsWorld::Impl& impl;
    std::vector<Raw> hits;
    explicit AllRays(const PhysicsWorld::Impl& i) : impl(i) {
        // Back faces are skipped so that a ray starting inside a mesh does not hit it on the way
        // out. containsPoint relies on this when it answers false for meshes.
        m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound, Bullet passes the child's number in m_triangleIndex, which lets resolve
        // find the collider among several on one body. -1 means no such detail was given.
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderProxy* p = impl.resolve(r.m_collisionObject, index);
        if (!p) return m_closestHitFraction;
        // Bullet may report the normal in the object's own space; only the rotation is applied, as
        // a direction has no position.
        Vec3 n = toVec(normalInWorldSpace ? r.m_hitNormalLocal
                                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
        m_collisionObject = r.m_collisionObject; // marks hasHit()
        hits.push_back({p, r.m_hitFraction, n});
        return m_closestHitFraction; // keep collecting
    }
};

// One collider's hits as Bullet's own ray test reports them.
struct ProxyRays : btCollisionWorld::RayResultCallback {
    // The collider is known beforehand because a single shape is tested, so resolve is not needed.
    ColliderProxy* proxy;
    // Refers to the caller's list, so hits are appended straight to it in the order they are
    // found.
    std::vector<AllRays::Raw>& hits;
    ProxyRays(ColliderProxy* p, std::vector<AllRays::Raw>& h) : proxy(p), hits(h) {
        m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        hits.push_back({proxy, r.m_hitFraction,
                        toVec(normalInWorldSpace ? r.m_hitNormalLocal
                                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal)});
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

// Every hit of a ray in the order Bullet's own ray test finds them (the broadphase's tree,
// then each compound's tree), with spheres, capsules and boxes answered in closed form.
// What the query leaves out is never tested.
struct OrderedRays : btBroadphaseRayCallback {
    const PhysicsWorld::Impl& impl;
    uint32_t mask;
    QueryTriggers triggers;
    btTransform from, to;
    std::vector<AllRays::Raw> hits;
    OrderedRays(const PhysicsWorld::Impl& i, uint32_t m, QueryTriggers t, const btVector3& a, const btVector3& b)
        : impl(i), mask(m), triggers(t), from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b) {
        // Needs two distinct end points; raycastAll has already turned away zero directions and
        // distances.
        btVector3 dir = (b - a).normalized();
        for (int k = 0; k < 3; ++k) {
            // The broadphase reads the inverse direction, signs and length set here for its ray
            // against box tests. A zero component gets a huge value instead of a division by zero.
            m_rayDirectionInverse[k] = dir[k] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[k];
            m_signs[k] = m_rayDirectionInverse[k] < 0;
        }
        m_lambda_max = dir.dot(b - a);
    }
    void test(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose, ColliderProxy* p) {
        // Filtering comes before any geometry, and also drops a null proxy.
        if (!impl.queryAccepts(p, mask, triggers)) return;
        float fraction = 1;
        btVector3 normal;
        bool inside = false;
        const CastAnswer answer = rayHit(*shape, pose, from.getOrigin(), to.getOrigin(), fraction, normal, inside);
        if (answer == CastAnswer::Miss) return;
        // A hit from outside is final. A hit flagged as inside is dropped if containsPoint agrees;
        // otherwise it goes on to Bullet's own test, as does any answer that is neither Hit nor
        // Miss.
        if (answer == CastAnswer::Hit && !inside) {
            hits.push_back({p, fraction, toVec(normal)});
            return;
        }
        if (answer == CastAnswer::Hit && containsPoint(*p->collider, toVec(from.getOrigin()))) return;
        ProxyRays cb(p, hits);
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(o), shape, pose, cb);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        // The same two-way group and mask check Bullet makes for a ray with its default filter
        // values.
        if (!(proxy->m_collisionFilterGroup & btBroadphaseProxy::AllFilter) ||
            !(btBroadphaseProxy::DefaultFilter & proxy->m_collisionFilterMask))
            return true;
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const btCollisionShape* shape = o->getCollisionShape();
        const btTransform& pose = o->getWorldTransform();
        if (!shape->isCompound()) {
            // A lone convex shape has no child number, hence -1.
            if (shape->isConvex()) test(o, shape, pose, impl.resolve(o, -1));
            else rayTestSingleAll(o, shape, pose);
            return true;
        }
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        // Tests one child of the compound: its pose is the object's pose times the child's own
        // transform, and its user pointer holds the collider's proxy.
        auto leaf = [&](int i) {
            if (i < 0 || i >= compound->getNumChildShapes()) return;
            const btCollisionShape* child = compound->getChildShape(i);
            test(o, child, pose * compound->getChildTransform(i), static_cast<ColliderProxy*>(child->getUserPointer()));
        };
        // The tree's leaves store child numbers. Without a tree, each child is tested in turn.
        if (const btDbvt* tree = compound->getDynamicAabbTree()) {
            struct Leaves : btDbvt::ICollide {
                decltype(leaf)& f;
                explicit Leaves(decltype(leaf)& l) : f(l) {}
                void Process(const btDbvtNode* n) override { f(n->dataAsInt); }
            } leaves(leaf);
            // The tree is kept in the compound's local space, so both ray ends are taken there
            // first. The leaf test itself still uses the world ray.
            btDbvt::rayTest(tree->m_root, pose.inverseTimes(from).getOrigin(), pose.inverseTimes(to).getOrigin(), leaves);
        } else {
            for (int i = 0; i < compound->getNumChildShapes(); ++i) leaf(i);
        }
        return true;
    }
    // Meshes and any other shape: Bullet's own test, naming the collider as before.
    void rayTestSingleAll(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& pose) {
        AllRays cb(impl);
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(o), shape, pose, cb);
        // These hits have not been checked against the mask or trigger rule; raycastAll checks the
        // whole list.
        hits.insert(hits.end(), cb.hits.begin(), cb.hits.end());
    }
};

// Collects each collider touching the probe once. Bullet reports a contact per point, so one
// collider can come up several times; `seen` drops the repeats while `found` keeps the order of
// first contact.
struct Overlaps : btCollisionWorld::ContactResultCallback {
    const PhysicsWorld::Impl& impl;
    const btCollisionObject* probe;
    std::vector<ColliderProxy*> found;
    std::unordered_set<ColliderProxy*> seen;
    Overlaps(const PhysicsWorld::Impl& i, const btCollisionObject* p) : impl(i), probe(p) {}
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet can report pairs that are close but still apart. A positive distance is a gap, so
        // only contacts that touch or overlap, within a small tolerance, count.
        if (cp.getDistance() > 1e-4f) return 0;
        // The probe may be on either side of the pair, so the other object and its matching child
        // index have to be picked together.
        bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        ColliderProxy* p = impl.resolve(other, firstIsProbe ? index1 : index0);
        if (p && seen.insert(p).second) found.push_back(p);
        return 0;
    }
};
} // namespace

// The common filter for rays, sweeps and overlaps. It goes by the layer of the collider's own
// object, not that of its body, and a body with `detect` off hides all its colliders.
bool PhysicsWorld::Impl::queryAccepts(const ColliderProxy* p, uint32_t mask, QueryTriggers triggers) const {
    if (!p) return false;
    const Collider& c = *p->collider;
    if (!(Layers::mask(c.gameObject().layer()) & mask)) return false;
    if (p->body && !p->body->detect) return false;
    if (c.isTrigger) {
        // Collide accepts triggers whatever the global flag says, Ignore rejects them, and
        // UseGlobal follows Physics::queriesHitTriggers.
        bool hitTriggers = triggers == QueryTriggers::Collide ||
                           (triggers == QueryTriggers::UseGlobal && Physics::queriesHitTriggers);
        if (!hitTriggers) return false;
    }
    return true;
}

RaycastHit PhysicsWorld::Impl::makeHit(const ColliderProxy& p, const Vec3& point, const Vec3& normal, float distance) const {
    RaycastHit h;
    h.collider = p.collider;
    h.rigidbody = p.collider->attachedRigidbody();
    h.transform = h.rigidbody ? &h.rigidbody->transform() : &p.collider->transform();
    h.point = point;
    // A zero normal is passed on as it is, since normalizing it would divide by zero. A box cast
    // without a direction produces one for overlaps at the start.
    h.normal = glm::length(normal) > 0 ? glm::normalize(normal) : normal;
    h.distance = distance;
    return h;
}

std::vector<ColliderProxy*> PhysicsWorld::Impl::overlapping(const btCollisionShape& shape, const btTransform& pose) {
    // A temporary object that is never added to the world; the contact test needs just its shape
    // and pose. The callback compares addresses with it to tell the two sides apart.
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    probe.setWorldTransform(pose);
    Overlaps cb(*this, &probe);
    dynamics->contactTest(&probe, cb);
    return cb.found;
}

std::vector<ColliderProxy*> PhysicsWorld::Impl::overlappingAt(const btCollisionShape& shape, const btTransform& pose,
                                                              const btCollisionObject* other) {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    probe.setWorldTransform(pose);
    Overlaps cb(*this, &probe);
    // Tests the probe against this one object, without searching the rest of the world.
    dynamics->contactPairTest(&probe, const_cast<btCollisionObject*>(other), cb);
    return cb.found;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 uint32_t layerMask, QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    float len = glm::length(direction);
    // Written as a negated comparison so that a NaN distance is refused along with zero and
    // negative ones.
    if (len < 1e-8f || !(maxDistance > 0)) return out;
    // Must come before the world is read, so that colliders moved or changed since the last step
    // are seen where they are now.
    mImpl->sync(false);
    // Normalizing makes distances world units whatever the length of `direction`.
    Vec3 dir = direction / len;
    float dist = finiteDistance(maxDistance);
    btVector3 from = toBt(origin), to = toBt(origin + dir * dist);
    std::vector<AllRays::Raw> hits;
    // Both branches deliver the same raw records. The first tests simple shapes in closed form and
    // filters most colliders early; the second leaves the whole ray test to Bullet.
    if (gClosedForms) {
        OrderedRays cb(*mImpl, layerMask, triggers, from, to);
        mImpl->broadphase->rayTest(from, to, cb);
        hits = std::move(cb.hits);
    } else {
        AllRays cb(*mImpl);
        mImpl->dynamics->rayTest(from, to, cb);
        hits = std::move(cb.hits);
    }
    for (const auto& h : hits) {
        // Needed for hits collected by AllRays, which takes colliders of any layer.
        if (!mImpl->queryAccepts(h.proxy, layerMask, triggers)) continue;
        if (containsPoint(*h.proxy->collider, origin)) continue; // a ray starting inside misses it
        // A fraction runs from 0 at the origin to 1 at the far end: with maxDistance 20, a
        // fraction of 0.25 is a hit 5 units away.
        out.push_back(mImpl->makeHit(*h.proxy, origin + dir * (dist * h.fraction), h.normal, dist * h.fraction));
    }
    return out;
}

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers) {
    auto all = raycastAll(origin, direction, maxDistance, layerMask, triggers);
    if (all.empty()) return false;
    // Hits come unsorted, so the nearest is searched for; of equal distances the first found wins.
    // `hit` is left alone when there is none.
    hit = *std::min_element(all.begin(), all.end(),
                            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return true;
}

namespace {
// Prepares a box sweep shared by boxCastAll and boxCastAny: the shape, its start and end poses,
// and the unit direction and length needed to turn fractions into distances.
struct BoxSweep {
    btBoxShape box;
    btTransform start, end;
    Vec3 dir;
    float dist = 0;
    BoxSweep(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, const Quat& orientation,
             float maxDistance)
        : box(toBt(glm::max(glm::abs(halfExtents), Vec3(1e-4f)))) {
        // Negative half extents are made positive and flat ones get a minimum thickness, as in the
        // initializer above.
        Vec3 h = glm::max(glm::abs(halfExtents), Vec3(1e-4f));
        // The margin is kept well below the thinnest side: half extents (0.5, 0.5, 0.02) give
        // 0.004 instead of 0.01.
        box.setMargin(std::min(0.01f, 0.2f * std::min({h.x, h.y, h.z})));
        start = toBt(center, glm::normalize(orientation));
        end = start;
        float len = glm::length(direction);
        dir = len > 1e-8f ? direction / len : Vec3(0);
        // Without a usable direction or distance, `end` stays equal to `start` and dist stays 0,
        // so the sweep becomes a test of the box where it stands.
        if (len >= 1e-8f && maxDistance > 0) {
            dist = finiteDistance(maxDistance);
            end.setOrigin(toBt(center + dir * dist));
        }
    }
};
} // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                           const std::function<bool(const Collider&)>& wanted, uint32_t layerMask,
                           QueryTriggers triggers) {
    float len = glm::length(direction);
    if (len < 1e-8f || !(maxDistance > 0)) return false;
    mImpl->sync(false);
    Vec3 dir = direction / len;
    float dist = finiteDistance(maxDistance);
    // `wanted` is called last, so the caller's function sees only colliders that already pass the
    // layer, trigger and detection rules.
    auto accepts = [&](ColliderProxy& p) { return mImpl->queryAccepts(&p, layerMask, triggers) && wanted(*p.collider); };
    float fraction = 1;
    Vec3 normal(0);
    // The filter goes into the search itself, so the result is the nearest collider that is
    // wanted, not the nearest one overall. fraction and normal are filled in for the hit.
    ColliderProxy* p = mImpl->closestRay(toBt(origin), toBt(origin + dir * dist), accepts, fraction, normal);
    if (!p) return false;
    hit = mImpl->makeHit(*p, origin + dir * (dist * fraction), normal, dist * fraction);
    return true;
}

std::vector<RaycastHit> PhysicsWorld::boxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                                                 const Quat& orientation, float maxDistance, uint32_t layerMask,
                                                 QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    mImpl->sync(false);
    BoxSweep s(center, halfExtents, direction, orientation, maxDistance);
    auto accepts = [&](ColliderProxy& p) { return mImpl->queryAccepts(&p, layerMask, triggers); };
    // The final false asks for every hit; boxCastAny passes true to stop at the first.
    for (const SweepHit& hit : mImpl->everySweepHit(s.box, s.start, s.end, accepts, false)) {
        // An overlap at the start has no point or distance of travel, so it gets fixed values.
        // Callers must not read the zero point as a real position.
        if (hit.atStart) out.push_back(mImpl->makeHit(*hit.proxy, Vec3(0), -s.dir, 0));
        else out.push_back(mImpl->makeHit(*hit.proxy, hit.point, hit.normal, s.dist * hit.fraction));
    }
    return out;
}

bool PhysicsWorld::boxCastAny(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                              const Quat& orientation, float maxDistance,
                              const std::function<bool(const Collider&)>& wanted, uint32_t layerMask,
                              QueryTriggers triggers) {
    mImpl->sync(false);
    BoxSweep s(center, halfExtents, direction, orientation, maxDistance);
    auto accepts = [&](ColliderProxy& p) { return mImpl->queryAccepts(&p, layerMask, triggers) && wanted(*p.collider); };
    return !mImpl->everySweepHit(s.box, s.start, s.end, accepts, true).empty();
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& center, float radius, uint32_t layerMask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    // Refuses negative and NaN radii. Zero is allowed and is raised below to a tiny sphere, which
    // acts as a point probe.
    if (!(radius >= 0)) return out;
    mImpl->sync(false);
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The overlap test ignores layers and triggers, so its results are filtered here.
    for (ColliderProxy* p : mImpl->overlapping(sphere, btTransform(btQuaternion::getIdentity(), toBt(center))))
        if (mImpl->queryAccepts(p, layerMask, triggers)) out.push_back(p->collider);
    return out;
}

// --- the static front on the current world ---

namespace {
// Finds the physics world for the static functions. Calling them without a current world is
// allowed: it warns once, and each caller then returns an empty or default result.
PhysicsWorld* currentPhysics() {
    World* w = World::current();
    if (!w) {
        Log::warningOnce("physics", "no-world", "physics query without a world; returning no hits");
        return nullptr;
    }
    // Creates the physics system if this world does not have one yet.
    return &PhysicsWorld::of(*w);
}
} // namespace

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggers triggers) {
    PhysicsWorld* p = currentPhysics();
    return p ? p->raycastAll(origin, direction, maxDistance, layerMask, triggers) : std::vector<RaycastHit>{};
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
    PhysicsWorld* p = currentPhysics();
    // Without a world this is false and `hit` keeps its old contents.
    return p && p->raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      const std::function<bool(const Collider&)>& wanted, uint32_t layerMask, QueryTriggers triggers) {
    PhysicsWorld* p = currentPhysics();
    return p && p->raycast(origin, direction, hit, maxDistance, wanted, layerMask, triggers);
}

std::vector<RaycastHit> Physics::boxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                                            const Quat& orientation, float maxDistance, uint32_t layerMask,
                                            QueryTriggers triggers) {
    PhysicsWorld* p = currentPhysics();
    return p ? p->boxCastAll(center, halfExtents, direction, orientation, maxDistance, layerMask, triggers)
             : std::vector<RaycastHit>{};
}

bool Physics::boxCastAny(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, const Quat& orientation,
                         float maxDistance, const std::function<bool(const Collider&)>& wanted, uint32_t layerMask,
                         QueryTriggers triggers) {
    PhysicsWorld* p = currentPhysics();
    return p && p->boxCastAny(center, halfExtents, direction, orientation, maxDistance, wanted, layerMask, triggers);
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
    PhysicsWorld* p = currentPhysics();
    return p ? p->overlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

Vec3 Physics::gravity() {
    PhysicsWorld* p = currentPhysics();
    // Without a world, callers still get ordinary earth gravity along -y.
    return p ? p->gravity() : Vec3(0, -9.81f, 0);
}

void Physics::setGravity(const Vec3& g) {
    // Without a world the value is dropped, not kept for a world made later.
    if (PhysicsWorld* p = currentPhysics()) p->setGravity(g);
}

} // namespace eng
