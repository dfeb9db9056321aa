// The physics world: Bullet set-up, the bookkeeping of bodies and colliders, packing
// of still geometry into chunks, and the transform listener that wakes it.
#include "engine/physics/BulletBridge.h"
#include "engine/physics/BoxCapsuleAlgorithm.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace detail {

// The keys live twice, in set and in order. The set is emptied by walking order, so order must be
// trimmed last, and a collider found in no pair leaves both untouched.
void PairSet::eraseCollider(const Collider* c) {
    auto hit = [c](const PairKey& k) { return k.a == c || k.b == c; };
    if (std::none_of(order.begin(), order.end(), hit)) return;
    for (const PairKey& k : order)
        if (hit(k)) set.erase(k);
    order.erase(std::remove_if(order.begin(), order.end(), hit), order.end());
}

namespace {
constexpr float kChunkSize = 4.0f;
constexpr int kParkAfterSteps = 25; // half a second still before a kinematic body is packed
// Broadphase groups. Packed bodies still meet static triggers (a kinematic body resting
// in a trigger reports); plain static geometry meets only live bodies. Still geometry
// whose trigger events no component can hear is packed apart ("quiet"), and two quiet
// sides never pair: a drawing surface under thousands of road segments costs nothing.
constexpr short kBodyGroup = 1;
constexpr short kStaticGroup = 2;
constexpr short kPackedGroup = 4;
constexpr short kQuietPackedGroup = 8;
constexpr short kStaticTriggerGroup = 16;
constexpr short kQuietTriggerGroup = 32;
constexpr short kAll = btBroadphaseProxy::AllFilter;

// The values index kChunkGroups and kChunkMasks and also fill the top bits of chunkKey, so a new
// kind needs an entry at the same position in both tables.
enum ChunkKind { kStaticChunk, kPackedChunk, kQuietPackedChunk, kTriggerChunk, kQuietTriggerChunk };
constexpr short kChunkGroups[] = {kStaticGroup, kPackedGroup, kQuietPackedGroup, kStaticTriggerGroup,
                                  kQuietTriggerGroup};
// Bullet pairs two objects when each one's group is in the other's mask. Packed (group 4, mask
// 1+16+32) meets a static trigger (group 16, mask 1+4+8). Quiet packed (group 8, mask 1+16) and a
// quiet trigger (group 32, mask 1+4) miss each other on both sides.
constexpr short kChunkMasks[] = {kBodyGroup, kBodyGroup | kStaticTriggerGroup | kQuietTriggerGroup,
                                 kBodyGroup | kStaticTriggerGroup, kBodyGroup | kPackedGroup | kQuietPackedGroup,
                                 kBodyGroup | kPackedGroup};

// A trigger stays a trigger kind even when a body owns it. Plain static geometry ignores quiet,
// since its mask holds live bodies alone.
int stillKind(bool trigger, bool packed, bool quiet) {
    if (trigger) return quiet ? kQuietTriggerChunk : kTriggerChunk;
    if (packed) return quiet ? kQuietPackedChunk : kPackedChunk;
    return kStaticChunk;
}

std::vector<PhysicsWorld::Impl*> gImpls;

// The listener is one global function for every world, so it looks up the Impl whose world holds
// the object. Objects outside a world are ignored.
void onTransformChanged(Transform& t) {
    World* w = t.gameObject().world();
    if (!w) return;
    for (PhysicsWorld::Impl* impl : gImpls)
        if (impl->world == w) impl->onTouched(t);
}

// Each axis gives a 20-bit cell number and the kind sits above them from bit 60, so different
// kinds never share a chunk. With 4-unit cells, (5, -1, 9) gives floor(1.25) = 1, floor(-0.25) =
// -1 stored as 0xFFFFF, and floor(2.25) = 2.
int64_t chunkKey(const btVector3& p, int kind) {
    auto cell = [](float v) {
        // A far or NaN position must not overflow the conversion; it lands in some cell.
        double c = std::floor(static_cast<double>(v) / kChunkSize);
        c = std::isnan(c) ? 0.0 : std::clamp(c, -1e18, 1e18);
        // The mask wraps cells that lie 2^20 apart onto the same number. Such colliders merely
        // share a chunk; their poses are kept in full, so collisions stay correct.
        return static_cast<int64_t>(c) & 0xFFFFF;
    };
    return (static_cast<int64_t>(kind) << 60) | (cell(p.x()) << 40) | (cell(p.y()) << 20) | cell(p.z());
}


// Newest change between a collider's object and its body's object (exclusive).
uint64_t relativeStamp(const Collider& c, const Rigidbody* body) {
    uint64_t s = 0;
    // With no body the walk runs up to the root. A collider on the body's own object stops at once
    // and yields 0, so moving the body alone does not count as a relative change.
    const Transform* stop = body ? &body->transform() : nullptr;
    for (const Transform* t = &c.transform(); t && t != stop; t = t->parent()) s = std::max(s, t->localStamp());
    return s;
}

// Removes the first match by moving the last element into its place, so the list's order is not
// kept. A pointer that is not in the list is ignored.
template <class T>
void swapErase(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
}

// Bullet fills the gap with the last child, so that child's proxy must learn its new index. With
// children 0 to 4, removing 1 moves child 4 to index 1. Without the update a later unplace would
// take out the wrong shape.
void removeChild(btCompoundShape& compound, int index) {
    int last = compound.getNumChildShapes() - 1;
    compound.removeChildShapeByIndex(index);
    if (index != last) static_cast<ColliderProxy*>(compound.getChildShape(index)->getUserPointer())->child = index;
}
} // namespace

// Mirrored objects have negative scale, while shape sizes must be positive.
Vec3 absScale(const Transform& t) {
    Vec3 s = t.lossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// The centre passes through the whole transform, scale included, but the pose itself carries
// rotation and position alone; buildShape puts the scale into the shape.
btTransform colliderWorldPose(const Collider& c) {
    const Transform& t = c.transform();
    return toBt(t.transformPoint(c.center), t.rotation());
}

// Null when the component is in no world. Otherwise it goes through of(), so asking can create the
// physics system.
PhysicsWorld::Impl* implOf(const Component& c) {
    World* w = c.world();
    if (!w) return nullptr;
    return &PhysicsWorld::of(*w).impl();
}

} // namespace detail

using namespace detail;

// --- the system ---

PhysicsWorld::PhysicsWorld() : mImpl(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Creates the system on first use and stores the world pointer on each call, because
// onTransformChanged matches worlds by that pointer.
PhysicsWorld& PhysicsWorld::of(World& world) {
    PhysicsWorld* p = world.system<PhysicsWorld>();
    if (!p) p = &world.addSystem<PhysicsWorld>();
    p->mImpl->world = &world;
    return *p;
}

// Unlike of(), this does not create the system.
PhysicsWorld* PhysicsWorld::find(const World& world) { return world.system<PhysicsWorld>(); }

Vec3 PhysicsWorld::gravity() const { return mImpl->gravity; }
void PhysicsWorld::setGravity(const Vec3& g) { mImpl->gravity = g; }
void PhysicsWorld::onFixedStep(float dt) { mImpl->step(dt); }
void PhysicsWorld::onComponentAdded(Component& c) { mImpl->hearerAdded(c); }
void PhysicsWorld::step(float dt) { mImpl->step(dt); }

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.bulletObjects = mImpl->dynamics->getNumCollisionObjects();
    s.chunks = static_cast<int>(mImpl->chunks.size());
    s.packedColliders = mImpl->packedCount;
    s.activeBodies = static_cast<int>(mImpl->active.size());
    s.pairs = mImpl->broadphase->getOverlappingPairCache()->getNumOverlappingPairs();
    return s;
}

bool detail::gShortcuts = true;

void PhysicsWorld::setShortcuts(bool on) { detail::gShortcuts = on; }

bool detail::gClosedForms = true;

void PhysicsWorld::setClosedForms(bool on) { detail::gClosedForms = on; }

PhysicsWorld::Impl::Impl() {
    // Bullet writes through every slot of its pools up front (4,096 each, 4.4 MB resident);
    // the heaviest play seen peaks at 183 contact manifolds, and past a pool Bullet allocates
    // one by one.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 256;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<Dispatcher>(config.get(), *this);
    boxCapsule = BoxCapsuleAlgorithm::install(*dispatcher, *config);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    dynamics->setGravity(btVector3(0, 0, 0)); // gravity is added with the step's forces
    // Bullet then refreshes bounds each step for active objects only. Code here that moves or
    // reshapes something has to call updateSingleAabb itself, or the broadphase works with old
    // bounds.
    dynamics->setForceUpdateAllAabbs(false);
    // The change listener is shared by all physics worlds: the first Impl installs it and the last
    // one to go takes it down.
    if (gImpls.empty()) Transform::setChangeListener(&onTransformChanged);
    gImpls.push_back(this);
}

PhysicsWorld::Impl::~Impl() {
    swapErase(gImpls, this);
    if (gImpls.empty()) Transform::setChangeListener(nullptr);
    // Constraints refer to Bullet bodies, so they go before the bodies leave the world.
    for (Joint* j : joints) destroyConstraint(*j);
    // Components that outlive the world (never expected) must not point into it.
    for (BodyProxy* b : active) {
        removeFromWorld(*b);
        b->rb->mProxy = nullptr;
    }
    for (auto& [key, chunk] : chunks)
        if (chunk->inWorld) dynamics->removeCollisionObject(chunk->object.get());
}

// --- bodies ---

void PhysicsWorld::Impl::addBody(Rigidbody& rb) {
    if (rb.mProxy) return;
    auto* b = new BodyProxy;
    b->rb = &rb;
    b->kinematic = rb.isKinematic;
    b->detect = rb.detectCollisions;
    b->constraints = rb.constraints;
    b->mass = rb.mass;
    b->stillSteps = kParkAfterSteps; // a new kinematic body may be packed at once
    b->pending = true;
    rb.mProxy = b;
    pendingBodies.push_back(b);
    // Colliders below that belonged to a body further up (or none) now belong here.
    rb.gameObject().visit(false, [&](GameObject& g) {
        for (Collider* c : g.getComponents<Collider>()) {
            ColliderProxy* p = c->mProxy;
            // Skips colliders without a proxy, those with a nearer body of their own, and those
            // already listed here.
            if (!p || findOwner(*c) != b || p->body == b) continue;
            // Must come before p->body changes, because unplace takes the shape out of the old
            // body's compound.
            unplace(*p);
            if (p->body) swapErase(p->body->colliders, p);
            p->body = b;
            b->colliders.push_back(p);
            // The pending flag mirrors membership of pendingColliders and keeps a proxy from being
            // queued twice.
            if (!p->pending) {
                p->pending = true;
                pendingColliders.push_back(p);
            }
        }
        return true;
    });
}

// Takes the body out and gives its colliders to the next body up the hierarchy, or leaves them as
// static geometry. They are queued and find their new place at the next sync.
void PhysicsWorld::Impl::removeBody(Rigidbody& rb) {
    BodyProxy* b = rb.mProxy;
    if (!b) return;
    // The velocities are saved on the component, where makeActive reads them if the body is added
    // again.
    if (b->bt && b->inWorld) {
        rb.mVelocity = toVec(b->bt->getLinearVelocity());
        rb.mAngularVelocity = toVec(b->bt->getAngularVelocity());
    }
    invalidateJoints(*b);
    bool dying = rb.gameObject().destroyed();
    auto colliders = b->colliders;
    for (ColliderProxy* p : colliders) {
        // Needs p->body still set, as a compound child is removed through it.
        unplace(*p);
        p->body = nullptr;
    }
    rb.mProxy = nullptr; // before re-homing, so findOwner skips this body
    for (ColliderProxy* p : colliders) {
        if (dying) continue; // the colliders go with the object in a moment
        p->body = findOwner(*p->collider);
        if (p->body) p->body->colliders.push_back(p);
        if (!p->pending) {
            p->pending = true;
            pendingColliders.push_back(p);
        }
    }
    makeInactive(*b);
    if (b->pending) swapErase(pendingBodies, b);
    delete b;
}

// The nearest registered Rigidbody wins, starting with the collider's own object. Bodies without a
// proxy or already destroyed are passed over, so the search goes on to their ancestors.
BodyProxy* PhysicsWorld::Impl::findOwner(Collider& c) const {
    for (Transform* t = &c.transform(); t; t = t->parent())
        for (auto& comp : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->mProxy && !rb->destroyed()) return rb->mProxy;
    return nullptr;
}

bool PhysicsWorld::Impl::canPark(const BodyProxy& b) const {
    // Packed geometry collides as static, so bodies that must not collide stay out.
    if (!b.kinematic || !b.detect || b.colliders.empty()) return false;
    // Parking takes the Bullet body out of the world, which would leave a joint without one of its
    // ends.
    for (const Joint* j : joints)
        if (j->gameObject().getComponent<Rigidbody>() == b.rb || j->connectedBody.get() == b.rb) return false;
    for (const ColliderProxy* p : b.colliders)
        if (p->collider->isTrigger) return false;
    for (const WheelCollider* w : wheels)
        if (w->mBody == b.rb) return false;
    return true;
}

// The order matters: unplace needs the old placement, and place reads b.parked to choose chunks
// over the compound. Setting the flag after place would put the shapes straight back into the
// compound.
void PhysicsWorld::Impl::park(BodyProxy& b) {
    for (ColliderProxy* p : b.colliders) unplace(*p);
    makeInactive(b);
    b.parked = true;
    for (ColliderProxy* p : b.colliders) place(*p);
}

// The reverse of park. makeActive has to run before place, which needs the Bullet body's pose to
// work out local offsets. The still count restarts, so the body must rest for kParkAfterSteps
// steps before it is packed again.
void PhysicsWorld::Impl::wake(BodyProxy& b) {
    if (!b.parked) return;
    for (ColliderProxy* p : b.colliders) unplace(*p);
    b.parked = false;
    b.stillSteps = 0;
    makeActive(b);
    for (ColliderProxy* p : b.colliders) place(*p);
}

// Creates the Bullet body on first use and reuses it on later wakes. Pose, settings and velocity
// are taken afresh from the component, since they may have changed while the body was parked.
void PhysicsWorld::Impl::makeActive(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    if (!b.compound) b.compound = std::make_unique<btCompoundShape>(true);
    if (!b.bt) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b.compound.get());
        b.bt = std::make_unique<btRigidBody>(info);
        b.bt->setUserPointer(&b);
        b.bt->setDamping(0, 0);
        b.bt->setFlags(BT_DISABLE_WORLD_GRAVITY); // and no gyroscopic term, as the PhysX engines
        b.bt->setGravity(btVector3(0, 0, 0));
        b.bt->setActivationState(DISABLE_DEACTIVATION);
    }
    btTransform pose = toBt(rb.transform().position(), rb.transform().rotation());
    b.bt->setWorldTransform(pose);
    b.bt->setInterpolationWorldTransform(pose);
    // Recording the stamp here keeps syncBody from taking this pose for a teleport.
    b.stamp = rb.transform().worldStamp();
    b.kinematic = rb.isKinematic;
    b.detect = rb.detectCollisions;
    b.constraints = rb.constraints;
    b.mass = rb.mass;
    b.massDirty = true;
    addToWorld(b);
    b.bt->setLinearVelocity(b.kinematic ? btVector3(0, 0, 0) : toBt(rb.mVelocity));
    b.bt->setAngularVelocity(b.kinematic ? btVector3(0, 0, 0) : toBt(rb.mAngularVelocity));
    if (b.activeIndex < 0) {
        b.activeIndex = static_cast<int>(active.size());
        active.push_back(&b);
    }
}

// The last body takes over the freed slot, so removal needs no search. If b is itself last, it is
// written over itself and popped, which is why its index is set to -1 at the very end.
void PhysicsWorld::Impl::makeInactive(BodyProxy& b) {
    removeFromWorld(b);
    if (b.activeIndex >= 0) {
        BodyProxy* last = active.back();
        active[b.activeIndex] = last;
        last->activeIndex = b.activeIndex;
        active.pop_back();
        b.activeIndex = -1;
    }
}

// Flags, mass and factors are set before the body is added, and group and mask are given at that
// moment. That is why applySettings removes and re-adds the body to change any of them.
void PhysicsWorld::Impl::addToWorld(BodyProxy& b) {
    if (b.inWorld) return;
    int flags = b.bt->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.bt->setCollisionFlags(flags);
    updateMass(b);
    int c = b.constraints;
    using namespace RigidbodyConstraints;
    // A factor of 0 on an axis cancels the solver's effect on it, which freezes that axis.
    b.bt->setLinearFactor(btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    b.bt->setAngularFactor(btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
    // An empty mask lets the body pair with nothing while it still moves.
    dynamics->addRigidBody(b.bt.get(), kBodyGroup, b.detect ? kAll : 0);
    b.inWorld = true;
}

void PhysicsWorld::Impl::removeFromWorld(BodyProxy& b) {
    if (!b.inWorld) return;
    // Joints must let go of the Bullet body before it leaves the world.
    invalidateJoints(b);
    dynamics->removeRigidBody(b.bt.get());
    b.inWorld = false;
}

void PhysicsWorld::Impl::updateMass(BodyProxy& b) {
    b.massDirty = false;
    if (b.kinematic) {
        b.bt->setMassProps(0, btVector3(0, 0, 0));
    } else {
        // Bullet takes mass 0 to mean a static body, so a dynamic one gets at least 1e-4.
        float m = std::max(b.rb->mass, 1e-4f);
        // A solid ball has inertia 0.4 * m * r * r, so a radius of 0.5 gives 0.1 * m.
        btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m); // a 0.5 m ball when there is no shape
        if (b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(m, inertia);
        b.bt->setMassProps(m, inertia);
        // Stores the component's value, not the clamped one. With mass 0 the clamped 1e-4 would
        // differ from the component at each sync and force an update every time.
        b.mass = b.rb->mass;
    }
    b.bt->updateInertiaTensor();
    if (b.inWorld) dynamics->updateSingleAabb(b.bt.get());
}

// Compares the component's fields with the copies in the proxy, so game code can write them at any
// time. A changed flag rebuilds the body's membership in the world; a changed mass alone needs no
// removal.
void PhysicsWorld::Impl::applySettings(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    if (rb.isKinematic != b.kinematic || rb.detectCollisions != b.detect || rb.constraints != b.constraints) {
        removeFromWorld(b);
        b.kinematic = rb.isKinematic;
        b.detect = rb.detectCollisions;
        b.constraints = rb.constraints;
        if (b.kinematic) {
            b.bt->setLinearVelocity(btVector3(0, 0, 0));
            b.bt->setAngularVelocity(btVector3(0, 0, 0));
            // Cleared on the component too, so the old speed does not come back when the body
            // turns dynamic again.
            rb.mVelocity = rb.mAngularVelocity = Vec3(0);
        }
        addToWorld(b);
        if (!b.kinematic) {
            // A velocity set while the switch to dynamic was pending applies now.
            b.bt->setLinearVelocity(toBt(rb.mVelocity) * b.bt->getLinearFactor());
            b.bt->setAngularVelocity(toBt(rb.mAngularVelocity) * b.bt->getAngularFactor());
        }
        // A changed body has to earn its rest again before it can be parked.
        b.stillSteps = 0;
    } else if (!b.kinematic && (rb.mass != b.mass || b.massDirty)) {
        updateMass(b);
    }
}

// --- colliders ---

void PhysicsWorld::Impl::addCollider(Collider& c) {
    if (c.mProxy) return;
    auto* p = new ColliderProxy;
    p->collider = &c;
    p->body = findOwner(c);
    if (p->body) p->body->colliders.push_back(p);
    p->pending = true;
    c.mProxy = p;
    pendingColliders.push_back(p);
}

// Everything that holds a raw pointer to the collider or its proxy is cleared before the delete:
// pairs, Bullet placement, wheels, the body's list and both queues.
void PhysicsWorld::Impl::removeCollider(Collider& c) {
    ColliderProxy* p = c.mProxy;
    if (!p) return;
    purgePairs(&c);
    unplace(*p);
    for (WheelCollider* w : wheels)
        if (w->mGround == p) { // no pointer to it may outlive it
            w->mGround = nullptr;
            w->mGroundCollider = nullptr;
        }
    if (p->body) swapErase(p->body->colliders, p);
    if (p->pending) swapErase(pendingColliders, p);
    if (p->dirty) swapErase(dirty, p);
    c.mProxy = nullptr;
    delete p;
}

// Call when a shape or trigger field changes. A collider already pending needs nothing, unless a
// shape from an earlier build is still held.
void PhysicsWorld::Impl::colliderChanged(Collider& c) {
    ColliderProxy* p = c.mProxy;
    if (!p || p->pending) return;
    if (p->body && p->body->parked && c.isTrigger) wake(*p->body); // packed bodies hold no triggers
    // Must precede the reset, as compounds and collision objects hold a raw pointer to the shape.
    unplace(*p);
    p->shape.reset();
    p->pending = true;
    pendingColliders.push_back(p);
}

// Builds the Bullet shape with scale s baked in and remembers s, so place can tell when a rebuild
// is due. The collider must be unplaced, because the old shape is destroyed here.
void PhysicsWorld::Impl::buildShape(ColliderProxy& p, const Vec3& s) {
    Collider& c = *p.collider;
    p.builtScale = s;
    p.mesh.reset();
    switch (c.shape()) {
    case Collider::Shape::Box: {
        Vec3 h = static_cast<BoxCollider&>(c).size * s * 0.5f;
        // A box of zero thickness still gets a small extent.
        h = glm::max(h, Vec3(1e-4f));
        auto box = std::make_unique<btBoxShape>(toBt(h));
        // The margin shrinks with the thinnest side. Half sizes (1, 0.5, 0.005) give 0.001; (1,
        // 0.5, 0.3) would give 0.06 and are capped at 0.04.
        box->setMargin(std::min(0.04f, 0.2f * std::min({h.x, h.y, h.z})));
        p.shape = std::move(box);
        break;
    }
    case Collider::Shape::Sphere:
        p.shape = std::make_unique<btSphereShape>(
            std::max(1e-4f, static_cast<SphereCollider&>(c).radius * std::max({s.x, s.y, s.z})));
        break;
    case Collider::Shape::Capsule: {
        auto& cap = static_cast<CapsuleCollider&>(c);
        int axis = std::clamp(cap.direction, 0, 2);
        float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = std::max(1e-4f, cap.radius * across);
        // Bullet's height is the distance between the two cap centres, so both radii come off.
        // Radius 0.5, height 2 along y and scale (2, 1, 1) give r = 1 and h = 0: a ball.
        float h = std::max(0.0f, cap.height * s[axis] - 2 * r);
        if (axis == 0) p.shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (axis == 1) p.shape = std::make_unique<btCapsuleShape>(r, h);
        else p.shape = std::make_unique<btCapsuleShapeZ>(r, h);
        break;
    }
    case Collider::Shape::Mesh: {
        std::vector<Vec3> v;
        std::vector<int> t;
        static_cast<MeshCollider&>(c).buildTriangles(v, t);
        p.mesh = std::make_unique<btTriangleMesh>();
        // One or two leftover indices at the end are ignored, and triangles with an index outside
        // the vertex list are skipped.
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            auto at = [&](int k) { return toBt(v[static_cast<size_t>(k)] * s); };
            if (t[i] < 0 || t[i + 1] < 0 || t[i + 2] < 0 || static_cast<size_t>(std::max({t[i], t[i + 1], t[i + 2]})) >= v.size())
                continue;
            p.mesh->addTriangle(at(t[i]), at(t[i + 1]), at(t[i + 2]), true);
        }
        if (p.mesh->getNumTriangles() == 0) {
            Log::warningOnce("physics", "empty-mesh:" + c.gameObject().name(),
                             "mesh collider on \"" + c.gameObject().name() + "\" has no triangles; it collides with nothing");
            p.shape = std::make_unique<btEmptyShape>();
        } else {
            p.shape = std::make_unique<btBvhTriangleMeshShape>(p.mesh.get(), true);
        }
        break;
    }
    }
    // removeChild uses this pointer to get from a moved child shape back to its proxy.
    p.shape->setUserPointer(&p);
}

// Puts an unplaced collider into one of three homes: its own collision object for meshes, a shared
// chunk for still geometry, or the compound of a live body. unplace is the exact way back through
// p.place, p.chunk and p.child.
void PhysicsWorld::Impl::place(ColliderProxy& p) {
    p.pending = false;
    if (p.place != ColliderProxy::Place::None) return;
    Collider& c = *p.collider;
    BodyProxy* b = p.body;
    if (b && b->pending) { // placed with its body at the next sync
        p.pending = true;
        pendingColliders.push_back(&p);
        return;
    }
    Vec3 s = absScale(c.transform());
    if (!p.shape || s != p.builtScale) buildShape(p, s);
    btTransform world = colliderWorldPose(c);
    bool stillGeometry = !b || b->parked;
    p.relStamp = relativeStamp(c, b ? b->rb : nullptr);

    // Quiet matters just for still geometry. It is decided at placing time, so hearerAdded must
    // re-place colliders when a listener arrives later.
    p.quiet = stillGeometry && !heard(p);
    const int kind = stillKind(c.isTrigger, b != nullptr, p.quiet);

    if (c.shape() == Collider::Shape::Mesh) {
        if (!p.own) {
            p.own = std::make_unique<btCollisionObject>();
            p.own->setCollisionShape(p.shape.get());
        }
        // The object is kept between placements while the shape may have been rebuilt, so the
        // pointer is renewed each time.
        p.own->setCollisionShape(p.shape.get());
        p.own->setWorldTransform(world);
        p.own->setCollisionFlags(stillGeometry ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT);
        p.own->forceActivationState(stillGeometry && !c.isTrigger ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        bool detect = !b || b->detect;
        dynamics->addCollisionObject(p.own.get(), stillGeometry ? kChunkGroups[kind] : kBodyGroup,
                                     !detect ? 0 : stillGeometry ? kChunkMasks[kind] : kAll);
        p.place = ColliderProxy::Place::Own;
        if (stillGeometry) watchCollider(p);
        return;
    }
    if (stillGeometry) {
        // The chunk is chosen by the collider's origin alone, so a large shape may reach far
        // beyond its 4-unit cell. The chunk's bounds come from its children, not from the cell.
        auto& slot = chunks[chunkKey(world.getOrigin(), kind)];
        if (!slot) {
            slot = std::make_unique<Chunk>();
            slot->group = kChunkGroups[kind];
            slot->mask = kChunkMasks[kind];
            slot->compound = std::make_unique<btCompoundShape>(true);
            slot->object = std::make_unique<btCollisionObject>();
            slot->object->setCollisionShape(slot->compound.get());
            slot->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            // Asleep, Bullet skips it when refreshing bounds each step; static triggers stay
            // awake so that packed bodies resting in them still pair with them.
            bool trigger = kind == kTriggerChunk || kind == kQuietTriggerChunk;
            slot->object->forceActivationState(trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        }
        Chunk& ch = *slot;
        ch.compound->addChildShape(world, p.shape.get());
        // One small step of tree balancing per added child spreads the cost over the insertions.
        ch.compound->getDynamicAabbTree()->optimizeIncremental(1);
        p.chunk = &ch;
        p.child = ch.compound->getNumChildShapes() - 1;
        p.place = ColliderProxy::Place::Chunk;
        ++packedCount;
        if (!ch.dirty) {
            ch.dirty = true;
            dirtyChunks.push_back(&ch);
        }
        watchCollider(p);
        return;
    }
    // The pose relative to the body: an unrotated body at (10, 0, 0) and a collider at (10, 1, 0)
    // give (0, 1, 0).
    btTransform local = b->bt->getWorldTransform().inverse() * world;
    b->compound->addChildShape(local, p.shape.get());
    p.child = b->compound->getNumChildShapes() - 1;
    p.place = ColliderProxy::Place::Compound;
    // Mass is only marked here, so several colliders placed in one sync share a single updateMass
    // in syncBody, which also refreshes the bounds.
    b->massDirty = true;
}

// Does nothing for an unplaced collider, so callers need not check. The proxy keeps its shape for
// the next place.
void PhysicsWorld::Impl::unplace(ColliderProxy& p) {
    switch (p.place) {
    case ColliderProxy::Place::None:
        return;
    case ColliderProxy::Place::Compound:
        removeChild(*p.body->compound, p.child);
        p.body->massDirty = true;
        if (p.body->inWorld) dynamics->updateSingleAabb(p.body->bt.get());
        break;
    case ColliderProxy::Place::Chunk:
        removeChild(*p.chunk->compound, p.child);
        --packedCount;
        break;
    case ColliderProxy::Place::Own:
        dynamics->removeCollisionObject(p.own.get());
        break;
    }
    unwatchCollider(p);
    p.place = ColliderProxy::Place::None;
    p.chunk = nullptr;
    p.child = -1;
}

// Runs once after all placing, so a chunk that gained a hundred children gets one bounds update. A
// new chunk joins the world here, when it already holds its shapes.
void PhysicsWorld::Impl::flushChunks() {
    for (Chunk* ch : dirtyChunks) {
        ch->dirty = false;
        if (!ch->inWorld) {
            dynamics->addCollisionObject(ch->object.get(), ch->group, ch->mask);
            ch->inWorld = true;
        } else {
            dynamics->updateSingleAabb(ch->object.get());
        }
    }
    dirtyChunks.clear();
}

// --- watching still geometry ---

void PhysicsWorld::Impl::watchCollider(ColliderProxy& p) {
    p.watchChain.clear();
    for (const Transform* t = &p.collider->transform(); t; t = t->parent()) {
        p.watchChain.push_back(t);
        ++watch[t];
    }
}

void PhysicsWorld::Impl::unwatchCollider(ColliderProxy& p) {
    // Uses the recorded chain rather than the current parents, so the right counts drop even if
    // the object was re-parented meanwhile.
    for (const Transform* t : p.watchChain) {
        auto it = watch.find(t);
        if (it != watch.end() && --it->second <= 0) watch.erase(it);
    }
    p.watchChain.clear();
}

// Most work ends at the first lookup when nothing still hangs below the moved transform. Otherwise
// the affected colliders are only queued; sync does the moving, so many changes between syncs cost
// one re-placement.
void PhysicsWorld::Impl::onTouched(Transform& t) {
    if (watch.find(&t) == watch.end()) return;
    t.gameObject().visit(true, [&](GameObject& g) {
        for (auto& comp : g.components()) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (!c || !c->mProxy) continue;
            ColliderProxy& p = *c->mProxy;
            // An empty chain means the collider is not packed; live ones are followed through
            // stamps in syncBody.
            if (p.dirty || p.watchChain.empty()) continue;
            p.dirty = true;
            dirty.push_back(&p);
        }
        return true;
    });
}

// Trigger events go to the collider's object and its body's object.
bool PhysicsWorld::Impl::heard(const ColliderProxy& p) const {
    auto hears = [](const GameObject& g) {
        for (const auto& comp : g.components())
            if (comp->hearsTriggers()) return true;
        return false;
    };
    const GameObject& own = p.collider->gameObject();
    if (hears(own)) return true;
    return p.body && &p.body->rb->gameObject() != &own && hears(p.body->rb->gameObject());
}

// A listener joins still geometry that was packed quiet: it is packed again where its
// pairs are computed, so its first overlap reaches the listener as an enter.
void PhysicsWorld::Impl::hearerAdded(Component& comp) {
    if (!comp.hearsTriggers()) return;
    GameObject& g = comp.gameObject();
    std::vector<ColliderProxy*> affected;
    for (Collider* c : g.getComponents<Collider>())
        if (c->mProxy) affected.push_back(c->mProxy);
    if (auto* rb = g.getComponent<Rigidbody>(); rb && rb->mProxy)
        for (ColliderProxy* p : rb->mProxy->colliders) affected.push_back(p);
    for (ColliderProxy* p : affected) {
        // A collider on the body's own object can be gathered twice. The first pass marks it
        // pending, so the second skips it.
        if (!p->quiet || p->pending || p->place == ColliderProxy::Place::None) continue;
        unplace(*p);
        p->quiet = false;
        p->pending = true;
        pendingColliders.push_back(p);
    }
}

// Pairs hold raw collider pointers, so removeCollider calls this before the collider goes away.
void PhysicsWorld::Impl::purgePairs(const Collider* c) {
    overlaps.eraseCollider(c);
    std::erase_if(touchAge, [c](const auto& e) { return e.first.a == c || e.first.b == c; });
    stepOverlaps.eraseCollider(c);
    stepTouches.eraseCollider(c);
}

// --- sync: game-side changes into Bullet ---

void PhysicsWorld::Impl::sync(bool isStep) {
    // The queue is taken over before the loop, so anything queued meanwhile waits for the next
    // sync instead of disturbing the iteration.
    auto bodies = std::move(pendingBodies);
    pendingBodies.clear();
    for (BodyProxy* b : bodies) {
        b->pending = false;
        b->kinematic = b->rb->isKinematic; // fields may be set right after the component is added
        b->detect = b->rb->detectCollisions;
        // Setting the flag is enough here; the body's queued colliders go into chunks in the loop
        // below.
        if (canPark(*b)) b->parked = true;
        else makeActive(*b);
    }
    auto colliders = std::move(pendingColliders);
    pendingColliders.clear();
    for (ColliderProxy* p : colliders) place(*p);

    auto moved = std::move(dirty);
    dirty.clear();
    for (ColliderProxy* p : moved) {
        p->dirty = false;
        // Moving any part wakes the whole body, which then continues as a live kinematic one. A
        // collider of an unparked body needs nothing here, as syncBody handles it.
        if (p->body && p->body->parked) {
            wake(*p->body);
        } else if (!p->body) {
            unplace(*p);
            place(*p);
        }
    }
    // Parking swaps the last body into slot i. With {A, B, C}, parking A leaves {C, B}, and i
    // stays 0 so that C is synced too.
    for (size_t i = 0; i < active.size();) {
        BodyProxy* b = active[i];
        syncBody(*b, isStep);
        if (i < active.size() && active[i] == b) ++i; // parking removes it from the list
    }
    flushChunks();
    rebuildJoints();
}

void PhysicsWorld::Impl::syncBody(BodyProxy& b, bool isStep) {
    applySettings(b);
    Rigidbody& rb = *b.rb;
    Transform& t = rb.transform();
    uint64_t s = t.worldStamp();
    if (s != b.stamp) { // moved by game code: a teleport
        btTransform pose = toBt(t.position(), t.rotation());
        b.bt->setWorldTransform(pose);
        b.bt->setInterpolationWorldTransform(pose);
        // The world-space inertia depends on the rotation just set.
        b.bt->updateInertiaTensor();
        if (b.inWorld) dynamics->updateSingleAabb(b.bt.get()); // queries before the next step see it
        b.stamp = s;
        b.stillSteps = 0;
        for (ColliderProxy* p : b.colliders) p->relStamp = ~0ull; // re-check scale and offset
    } else if (isStep) {
        ++b.stillSteps;
    }
    bool shapesChanged = false;
    for (size_t i = 0; i < b.colliders.size(); ++i) {
        ColliderProxy* p = b.colliders[i];
        if (p->place == ColliderProxy::Place::None) continue;
        uint64_t r = relativeStamp(*p->collider, &rb);
        if (r == p->relStamp) continue;
        Vec3 sc = absScale(p->collider->transform());
        // A new scale needs a new shape, and a mesh's own object needs its pose set again, so both
        // are placed anew. Any other change just shifts the child within the compound.
        if (sc != p->builtScale || p->place == ColliderProxy::Place::Own) {
            unplace(*p);
            place(*p);
        } else {
            btTransform local = b.bt->getWorldTransform().inverse() * colliderWorldPose(*p->collider);
            b.compound->updateChildTransform(p->child, local, true);
            p->relStamp = r;
        }
        shapesChanged = true;
    }
    // One update after the loop covers all changed shapes, since mass distribution depends on
    // their sizes and offsets.
    if (shapesChanged || b.massDirty) updateMass(b);
    // Still steps are counted and bodies parked only in step syncs, so syncs made between steps
    // cannot hasten packing.
    if (isStep && canPark(b) && b.stillSteps >= kParkAfterSteps) park(b);
}

} // namespace eng
