// Private to the physics module: the Bullet side of the bridge. Components hold an
// opaque proxy; everything that touches Bullet lives behind PhysicsWorld::Impl.
#pragma once

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace eng {
namespace detail {

inline btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 toVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat toQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform toBt(const Vec3& p, const Quat& q) { return btTransform(toBt(q), toBt(p)); }

struct BodyProxy;
struct Chunk;

// Shortcuts that give the same answers as the plain searches; off only to compare the two.
extern bool gShortcuts;
// Closed-form tests for spheres, capsules and boxes in place of Bullet's iterative ones;
// off only to compare the two.
extern bool gClosedForms;

struct ColliderProxy {
    enum class Place { None, Compound, Chunk, Own };
    Collider* collider = nullptr;
    BodyProxy* body = nullptr; // the body it belongs to, also while packed
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btCollisionObject> own; // mesh colliders get their own object
    Place place = Place::None;
    Chunk* chunk = nullptr;
    int child = -1;
    Vec3 builtScale{0};
    uint64_t relStamp = 0; // newest stamp between this collider and its body
    std::vector<const Transform*> watchChain;
    bool pending = false;
    bool dirty = false;
    bool quiet = false; // packed where no trigger event of it can be heard
};

struct BodyProxy {
    Rigidbody* rb = nullptr;
    std::vector<ColliderProxy*> colliders;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> bt;
    int activeIndex = -1;
    bool inWorld = false;
    bool parked = false;
    bool pending = false;
    bool massDirty = true;
    uint64_t stamp = 0;
    int stillSteps = 0;
    Vec3 dv{0}, dw{0};
    // Settings as last applied to Bullet.
    bool kinematic = false, detect = true;
    int constraints = 0;
    float mass = 1;
};

struct Chunk {
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    bool dirty = false;
    short group = 0, mask = 0;
};

struct PairKey {
    Collider* a;
    Collider* b;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        return std::hash<const void*>()(k.a) * 31 ^ std::hash<const void*>()(k.b);
    }
};
inline PairKey makeKey(Collider* x, Collider* y) { return x < y ? PairKey{x, y} : PairKey{y, x}; }

// An ordered set of pairs: exits and enters go out in the order found.
struct PairSet {
    std::vector<PairKey> order;
    std::unordered_set<PairKey, PairKeyHash> set;
    bool insert(const PairKey& k) {
        if (!set.insert(k).second) return false;
        order.push_back(k);
        return true;
    }
    bool contains(const PairKey& k) const { return set.count(k) != 0; }
    void clear() {
        order.clear();
        set.clear();
    }
    void eraseCollider(const Collider* c);
};

// A collider a sweep may meet: its shape and world pose, and the earliest fraction at
// which the sweep's bounds reach its bounds.
struct SweepCandidate {
    float enter;
    int order; // found order, for a stable choice between equal entries
    ColliderProxy* proxy;
    const btCollisionObject* object;
    const btCollisionShape* shape;
    btTransform pose;
};

struct SweepHit {
    ColliderProxy* proxy;
    float fraction;
    Vec3 point, normal;
    bool atStart; // overlapped where the sweep starts
};

} // namespace detail

namespace detail {
class Dispatcher;
}

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    World* world = nullptr;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> boxCapsule; // outlives the dispatcher
    std::unique_ptr<detail::Dispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
    Vec3 gravity{0, -9.81f, 0};
    bool stepping = false;

    std::vector<detail::BodyProxy*> active;
    std::vector<detail::BodyProxy*> pendingBodies;
    std::vector<detail::ColliderProxy*> pendingColliders;
    std::vector<detail::ColliderProxy*> dirty;
    std::unordered_map<int64_t, std::unique_ptr<detail::Chunk>> chunks;
    std::vector<detail::Chunk*> dirtyChunks;
    std::unordered_map<const Transform*, int> watch;
    std::vector<WheelCollider*> wheels;
    std::vector<Joint*> joints;
    int packedCount = 0;

    // Contacts of the current step, then the state they are compared against.
    detail::PairSet stepOverlaps, stepTouches, overlaps;
    // Touching pairs by steps since last seen: Bullet drops a compound child pair for a
    // step when two shapes rest exactly face to face, which must not read as a new contact.
    std::unordered_map<detail::PairKey, int, detail::PairKeyHash> touchAge;
    std::unordered_map<detail::PairKey, std::vector<ContactPoint>, detail::PairKeyHash> stepContacts;

    // --- lifecycle from components ---
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb);
    void wake(detail::BodyProxy& b);
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void colliderChanged(Collider& c);
    void addWheel(WheelCollider& w);
    void removeWheel(WheelCollider& w);
    void addJoint(Joint& j);
    void removeJoint(Joint& j);

    // --- the step ---
    void sync(bool stepping);
    void step(float dt);
    void afterNarrowphase();
    void dispatchEvents();
    void onTouched(Transform& t);

    // --- helpers ---
    detail::ColliderProxy* resolve(const btCollisionObject* o, int index) const;
    detail::BodyProxy* findOwner(Collider& c) const;
    void place(detail::ColliderProxy& c);
    void unplace(detail::ColliderProxy& c);
    void buildShape(detail::ColliderProxy& c, const Vec3& scale);
    void makeActive(detail::BodyProxy& b);
    void makeInactive(detail::BodyProxy& b);
    void park(detail::BodyProxy& b);
    bool canPark(const detail::BodyProxy& b) const;
    void syncBody(detail::BodyProxy& b, bool stepping);
    void applySettings(detail::BodyProxy& b);
    void updateMass(detail::BodyProxy& b);
    void addToWorld(detail::BodyProxy& b);
    void removeFromWorld(detail::BodyProxy& b);
    void watchCollider(detail::ColliderProxy& c);
    void unwatchCollider(detail::ColliderProxy& c);
    void flushChunks();
    void purgePairs(const Collider* c);
    bool heard(const detail::ColliderProxy& c) const;
    void hearerAdded(Component& c);
    void applyWheels(float dt);
    void applyWheel(WheelCollider& w, detail::BodyProxy& b, float dt);
    // The closest hit of a convex shape swept from one pose to another among the colliders
    // `accept` takes; nullptr when none. Fraction 0 to 1 along the sweep, world point.
    void sweepCandidates(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                         const std::function<bool(detail::ColliderProxy&)>& accept,
                         std::vector<detail::SweepCandidate>& out) const;
    // What bounds [lo, hi] moved by d may meet up to fraction `reach` of the move.
    void boundsCandidates(const btVector3& lo, const btVector3& hi, const btVector3& d,
                          const std::function<bool(detail::ColliderProxy&)>& accept, float reach,
                          std::vector<detail::SweepCandidate>& out) const;
    detail::ColliderProxy* closestRay(const btVector3& from, const btVector3& to,
                                      const std::function<bool(detail::ColliderProxy&)>& accept, float& fraction,
                                      Vec3& normal) const;
    std::vector<detail::SweepHit> everySweepHit(const btConvexShape& shape, const btTransform& from,
                                                const btTransform& to,
                                                const std::function<bool(detail::ColliderProxy&)>& accept, bool first);
    // `hint`, when given (a wheel's ground of the last step), bounds the search: whatever
    // the sweep surely meets only after it is never gathered. The answer is the same.
    detail::ColliderProxy* closestSweep(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                                        const std::function<bool(detail::ColliderProxy&)>& accept, float& fraction,
                                        Vec3& point, detail::ColliderProxy* hint = nullptr) const;
    // A placed collider as a sweep candidate (its object, shape and world pose); false when
    // it is not in the world.
    bool candidateOf(detail::ColliderProxy& p, detail::SweepCandidate& out) const;
    void addImpulseAt(detail::BodyProxy& b, const Vec3& impulse, const Vec3& point);
    void integrateForces(float dt);
    void writeBack();
    void rebuildJoints();
    void destroyConstraint(Joint& j);
    void invalidateJoints(const detail::BodyProxy& b);
    bool queryAccepts(const detail::ColliderProxy* c, uint32_t mask, QueryTriggers triggers) const;
    RaycastHit makeHit(const detail::ColliderProxy& c, const Vec3& point, const Vec3& normal, float distance) const;
    std::vector<detail::ColliderProxy*> overlapping(const btCollisionShape& shape, const btTransform& pose);
    std::vector<detail::ColliderProxy*> overlappingAt(const btCollisionShape& shape, const btTransform& pose,
                                                      const btCollisionObject* other);
};

namespace detail {
// Removes trigger contacts before the solver sees them and records the step's pairs.
class Dispatcher : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, PhysicsWorld::Impl& impl) : btCollisionDispatcher(config), mImpl(impl) {}
    void dispatchAllCollisionPairs(btOverlappingPairCache* cache, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override {
        btCollisionDispatcher::dispatchAllCollisionPairs(cache, info, dispatcher);
        mImpl.afterNarrowphase();
    }

private:
    PhysicsWorld::Impl& mImpl;
};

// Absolute world scale of a transform.
Vec3 absScale(const Transform& t);
// The world pose a collider's shape is built for.
btTransform colliderWorldPose(const Collider& c);
// Whether a world point lies inside a convex collider.
bool containsPoint(const Collider& c, const Vec3& p);
PhysicsWorld::Impl* implOf(const Component& c);
} // namespace detail

} // namespace eng
