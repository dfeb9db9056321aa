// One physics step: forces and wheels in, Bullet step, poses out, then the step's
// trigger and collision events, dispatched after Bullet is done with its data.
#include "engine/physics/BulletBridge.h"
#include "engine/physics/Collision.h"

#include "engine/core/GameObject.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <algorithm>
#include <cmath>

namespace eng {
using namespace detail;

namespace {
constexpr float kMaxAngularSpeed = 50.0f; // rad/s
// The two distances form a hysteresis band: a pair 0.01 m apart does not start a contact, but one
// that already exists survives there, so jitter around one limit does not restart it.
constexpr float kTouchDistance = 0.005f;  // m: closer than this starts a contact
constexpr float kKeepDistance = 0.02f;    // m: a contact lasts until this far apart

// Gives a factor per world axis, 0 where frozen and 1 where free, to multiply into a velocity.
// With only FreezePositionY set, the position mask is (1, 0, 1).
Vec3 freezeMask(int c, bool rotation) {
    using namespace RigidbodyConstraints;
    if (rotation) return {c & FreezeRotationX ? 0.f : 1.f, c & FreezeRotationY ? 0.f : 1.f, c & FreezeRotationZ ? 0.f : 1.f};
    return {c & FreezePositionX ? 0.f : 1.f, c & FreezePositionY ? 0.f : 1.f, c & FreezePositionZ ? 0.f : 1.f};
}

// A collider without a body, or with a kinematic or parked one, does not count as dynamic.
bool isDynamic(const ColliderProxy* p) { return p->body && !p->body->kinematic && !p->body->parked; }

// Deliveries go to the collider's object and, when different, its body's object.
template <class F>
void deliver(Collider& self, F&& call) {
    auto send = [&](GameObject& g) {
        auto comps = g.components(); // callbacks may add components
        for (auto& c : comps)
            if (!c->destroyed()) call(*c);
    };
    send(self.gameObject());
    Rigidbody* rb = self.attachedRigidbody();
    // Comparing the objects keeps a collider that sits on its body's own object from being called
    // twice.
    if (rb && &rb->gameObject() != &self.gameObject()) send(rb->gameObject());
}
} // namespace

// The order matters: the contact sets must be empty before Bullet runs because afterNarrowphase
// only adds to them, wheels must leave their impulses in dv and dw before integrateForces consumes
// them, and poses are written back before callbacks can read them.
void PhysicsWorld::Impl::step(float dt) {
    sync(true);
    stepOverlaps.clear();
    stepTouches.clear();
    stepContacts.clear();
    applyWheels(dt);
    integrateForces(dt);
    stepping = true;
    // With zero substeps allowed, Bullet advances once by dt itself instead of splitting it into
    // fixed steps.
    dynamics->stepSimulation(dt, 0, dt);
    stepping = false;
    writeBack();
    dispatchEvents();
}

// Collects the velocity change in dv and dw rather than touching Bullet's velocities;
// integrateForces applies it later. An impulse of (0, 10, 0) through the centre of mass with
// inverse mass 0.5 adds (0, 5, 0) to dv and nothing to dw, since the lever arm is zero.
void PhysicsWorld::Impl::addImpulseAt(BodyProxy& b, const Vec3& impulse, const Vec3& point) {
    btRigidBody& bt = *b.bt;
    Vec3 com = toVec(bt.getCenterOfMassPosition());
    b.dv += impulse * bt.getInvMass();
    btVector3 dw = bt.getInvInertiaTensorWorld() * toBt(glm::cross(point - com, impulse));
    b.dw += toVec(dw);
}

void PhysicsWorld::Impl::integrateForces(float dt) {
    for (BodyProxy* b : active) {
        // Pending impulses are dropped here, so they cannot pile up and fire once the body stops
        // being kinematic.
        if (b->kinematic) {
            b->dv = b->dw = Vec3(0);
            continue;
        }
        Rigidbody& rb = *b->rb;
        btRigidBody& bt = *b->bt;
        Vec3 v = toVec(bt.getLinearVelocity()) + b->dv;
        Vec3 w = toVec(bt.getAngularVelocity()) + b->dw;
        if (rb.useGravity) v += gravity * dt;
        // Drag 2 at dt 0.02 keeps 0.96 of the speed. The floor at zero stops the body when drag *
        // dt exceeds 1, where the factor would otherwise reverse it.
        v *= std::max(0.0f, 1.0f - rb.drag * dt);
        w *= std::max(0.0f, 1.0f - rb.angularDrag * dt);
        v *= freezeMask(b->constraints, false);
        w *= freezeMask(b->constraints, true); // before the cap, so frozen axes do not eat into it
        float speed = glm::length(w);
        // Scales the whole vector, so the spin axis is kept: 100 rad/s is multiplied by 0.5.
        if (speed > kMaxAngularSpeed) w *= kMaxAngularSpeed / speed;
        bt.setLinearVelocity(toBt(v));
        bt.setAngularVelocity(toBt(w));
        b->dv = b->dw = Vec3(0);
    }
}

void PhysicsWorld::Impl::writeBack() {
    for (BodyProxy* b : active) {
        if (b->kinematic) continue;
        const btTransform& pose = b->bt->getWorldTransform();
        Transform& t = b->rb->transform();
        t.setPositionAndRotation(toVec(pose.getOrigin()), toQuat(pose.getRotation()));
        // Read after the pose is set, so the stamp covers this write too.
        b->stamp = t.worldStamp();
        for (ColliderProxy* p : b->colliders)
            if (p->place == ColliderProxy::Place::Own) {
                // Colliders with a collision object of their own are placed by hand from the
                // collider's pose, which is why the transform above has to be updated first.
                p->own->setWorldTransform(colliderWorldPose(*p->collider));
                // The broadphase keeps a cached box per object, which would stay at the old place
                // without this.
                dynamics->updateSingleAabb(p->own.get());
            }
    }
}

// --- contacts ---

void PhysicsWorld::Impl::afterNarrowphase() {
    int n = dispatcher->getNumManifolds();
    for (int m = 0; m < n; ++m) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        // Runs backwards because removeContactPoint fills the freed slot with the last point,
        // which has then been handled already. For the same reason pt must not be read after its
        // removal.
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
            btManifoldPoint& pt = manifold->getContactPoint(i);
            ColliderProxy* a = resolve(manifold->getBody0(), pt.m_index0);
            ColliderProxy* b = resolve(manifold->getBody1(), pt.m_index1);
            if (!a || !b || a == b) {
                manifold->removeContactPoint(i);
                continue;
            }
            PairKey key = makeKey(a->collider, b->collider);
            float d = pt.getDistance();
            if (a->collider->isTrigger || b->collider->isTrigger) {
                // At 0.01 m apart the pair counts only if it overlapped in the previous step. An
                // overlap also needs a body on at least one side, though a kinematic one is
                // enough.
                bool overlapping = d <= kTouchDistance || (d <= kKeepDistance && overlaps.contains(key));
                if (overlapping && (a->body || b->body)) stepOverlaps.insert(key);
                manifold->removeContactPoint(i);
                continue;
            }
            if (!isDynamic(a) && !isDynamic(b)) { // nothing to push: no response, no event
                manifold->removeContactPoint(i);
                continue;
            }
            // Such a point is not counted as a touch, but it stays in the manifold for Bullet's
            // solver.
            if (d > kTouchDistance && !(d <= kKeepDistance && touchAge.count(key))) continue;
            stepTouches.insert(key);
            // Stored as seen from key.a: normal from b toward a.
            Vec3 normal = toVec(pt.m_normalWorldOnB);
            // makeKey may order the pair differently from the manifold, in which case a normal of
            // (0, 1, 0) becomes (0, -1, 0).
            if (key.a != a->collider) normal = -normal;
            stepContacts[key].push_back({toVec(pt.getPositionWorldOnB()), normal, pt.getDistance()});
        }
    }
}

// Compares this step's pairs with the remembered ones, then updates that memory before the first
// callback runs. Events go out as exits, then enters, then collisions.
void PhysicsWorld::Impl::dispatchEvents() {
    struct Event {
        enum Kind { Enter, Exit, Collide } kind;
        PairKey key;
        std::vector<ContactPoint> contacts;
    };
    std::vector<Event> events;
    for (const PairKey& k : overlaps.order)
        if (!stepOverlaps.contains(k)) events.push_back({Event::Exit, k, {}});
    for (const PairKey& k : stepOverlaps.order)
        if (!overlaps.contains(k)) events.push_back({Event::Enter, k, {}});
    // touchAge still describes earlier steps here, so only a pair that is new to it raises an
    // event; the updates below must come after this loop.
    for (const PairKey& k : stepTouches.order)
        if (!touchAge.count(k)) events.push_back({Event::Collide, k, std::move(stepContacts[k])});
    overlaps = stepOverlaps;
    // The age counts steps without a touch. A pair touched in step 1 has age 0; missing step 2
    // makes it 1 and it stays, so touching again in step 3 raises no new event. A second miss in a
    // row makes it 2 and removes it.
    for (auto it = touchAge.begin(); it != touchAge.end();)
        it = ++it->second > 1 ? touchAge.erase(it) : std::next(it);
    for (const PairKey& k : stepTouches.order) touchAge[k] = 0;
    if (events.empty()) return;

    auto velocityOf = [](Collider& c) {
        Rigidbody* rb = c.attachedRigidbody();
        return rb ? rb->velocity() : Vec3(0);
    };
    // Builds the collision as `self` sees it. Contacts are stored from key.a's side, so the other
    // side needs its normals flipped. The relative velocity is other minus self: falling at (0,
    // -3, 0) onto something at rest gives (0, 3, 0).
    auto collisionFor = [&](Collider& self, Collider& other, const std::vector<ContactPoint>& pts, bool flip) {
        Collision col;
        col.collider = &other;
        col.rigidbody = other.attachedRigidbody();
        col.transform = col.rigidbody ? &col.rigidbody->transform() : &other.transform();
        col.contacts = pts;
        if (flip)
            for (auto& p : col.contacts) p.normal = -p.normal;
        col.relativeVelocity = velocityOf(other) - velocityOf(self);
        return col;
    };
    for (const Event& e : events) {
        Collider& a = *e.key.a;
        Collider& b = *e.key.b;
        switch (e.kind) {
        case Event::Enter:
            deliver(a, [&](Component& c) { c.onTriggerEnter(b); });
            deliver(b, [&](Component& c) { c.onTriggerEnter(a); });
            break;
        case Event::Exit:
            deliver(a, [&](Component& c) { c.onTriggerExit(b); });
            deliver(b, [&](Component& c) { c.onTriggerExit(a); });
            break;
        case Event::Collide: {
            // Both views are built before either is delivered, so a velocity changed in a's
            // callbacks does not alter what b is told.
            Collision forA = collisionFor(a, b, e.contacts, false);
            Collision forB = collisionFor(b, a, e.contacts, true);
            deliver(a, [&](Component& c) { c.onCollisionEnter(forA); });
            deliver(b, [&](Component& c) { c.onCollisionEnter(forB); });
            break;
        }
        }
    }
}

// Finds the collider behind a contact. In a compound the index selects the child shape, and one
// out of range gives null; for a single shape the index is ignored, so -1 will do.
ColliderProxy* PhysicsWorld::Impl::resolve(const btCollisionObject* o, int index) const {
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(shape);
        if (index < 0 || index >= compound->getNumChildShapes()) return nullptr;
        return static_cast<ColliderProxy*>(compound->getChildShape(index)->getUserPointer());
    }
    return static_cast<ColliderProxy*>(shape->getUserPointer());
}

// --- wheels ---

void PhysicsWorld::Impl::applyWheels(float dt) {
    for (WheelCollider* w : wheels) {
        if (!w->mBody) w->mBody = w->gameObject().getComponentInParent<Rigidbody>(); // added after the wheel
        Rigidbody* rb = w->mBody;
        if (!rb || !rb->mProxy || !rb->mProxy->bt || !rb->mProxy->inWorld) {
            w->mGrounded = false;
            w->mForce = 0;
            continue;
        }
        applyWheel(*w, *rb->mProxy, dt);
    }
}

// Sweeps a patch down the body's axis to find the ground, turns the compression into a spring
// force, then adds tyre friction. Impulses go to dv and dw only, so each wheel sees what the
// wheels before it have added.
void PhysicsWorld::Impl::applyWheel(WheelCollider& w, BodyProxy& b, float dt) {
    btRigidBody& bt = *b.bt;
    Quat bodyRot = toQuat(bt.getWorldTransform().getRotation());
    Vec3 up = bodyRot * Vec3(0, 1, 0);
    Vec3 fwd = bodyRot * Vec3(0, 0, 1);
    Vec3 top = w.transform().position() + w.transform().rotation() * w.center;
    float r = std::max(w.radius, 0.01f);
    float travelMax = std::max(w.suspensionDistance, 0.0f);

    // The patch: a capsule along the rolling direction whose flat bottom is the wheel's
    // bottom; longer than the road's 0.2 m spacing so it always rests on a crest.
    float patchRadius = 0.4f * r;
    // For a wheel of radius 0.1 the floor applies and the straight part is 0.24 m long, still more
    // than the spacing.
    float patchHalf = std::max(0.12f, 0.5f * r);
    btCapsuleShapeZ patch(patchRadius, 2 * patchHalf);
    float lift = patchRadius; // start above the top to catch a compressed wheel
    // Without the lift, the patch's bottom sits exactly a wheel radius below the mount: with r =
    // 0.5 its radius is 0.2 and its centre lies 0.3 below, so the bottom is at 0.5.
    Vec3 from = top - up * (r - patchRadius) + up * lift;
    Vec3 to = from - up * (travelMax + lift);
    btQuaternion orient = toBt(bodyRot);
    // The closest solid hit, skipping the wheel's own body and triggers.
    auto solid = [&](ColliderProxy& p) { return !p.collider->isTrigger && p.body != &b && (!p.body || p.body->detect); };
    float fraction = 1;
    Vec3 point(0);
    ColliderProxy* hit = closestSweep(patch, btTransform(orient, toBt(from)), btTransform(orient, toBt(to)), solid,
                                      fraction, point, gShortcuts ? w.mGround : nullptr);
    // Serves as the next step's hint, with which closestSweep can shorten its search.
    w.mGround = hit;

    // Inertia of a solid disc, floored because the spin update divides by it.
    float inertia = std::max(0.5f * w.mass * r * r, 1e-4f);
    if (!hit) {
        w.mGrounded = false;
        w.mForce = 0;
        w.mCompression = 0;
        w.mTravel = travelMax;
        w.mGroundCollider = nullptr;
        // The brake is limited to the torque that stops the wheel within this step, so braking
        // alone cannot spin it backwards. At zero speed that limit is zero and the sign chosen
        // does not matter.
        float spinTorque = w.motorTorque - (w.mAngularSpeed > 0 ? 1.f : -1.f) * std::min(w.brakeTorque, std::fabs(w.mAngularSpeed) * inertia / dt);
        w.mAngularSpeed += spinTorque / inertia * dt;
        w.mSpinAngle = std::fmod(w.mSpinAngle + w.mAngularSpeed * dt * math::kRad2Deg, 360.0f);
        return;
    }
    // Turns the sweep fraction into suspension travel. With travelMax 0.3, lift 0.14 and fraction
    // 0.5, travel is 0.08 and compression 0.22; a hit within the lift gives a negative travel,
    // clamped to full compression.
    float travel = fraction * (travelMax + lift) - lift;
    float compression = travelMax - std::clamp(travel, 0.0f, travelMax);
    // The damper reads how fast the mount moves along the suspension, not the change of the
    // cast distance, and friction acts along the body's own axes, not the hit normal: at
    // segment seams both carry noise that speed turns into force spikes.
    Vec3 com = toVec(bt.getCenterOfMassPosition());
    Vec3 vMount = toVec(bt.getLinearVelocity()) + glm::cross(toVec(bt.getAngularVelocity()), top - com);
    // On a moving body the damper should see only the relative motion; the ground's linear
    // velocity alone is taken off, not its spin.
    if (Rigidbody* groundBody = hit->collider->attachedRigidbody()) vMount -= groundBody->velocity();
    float compressionSpeed = b.kinematic ? 0.0f : -glm::dot(vMount, up);
    // targetPosition is the share of the travel at which the spring is at rest. With spring 30000,
    // travelMax 0.3, target 0.5 and compression 0.2, the spring gives 30000 * (0.2 - 0.15) = 1500.
    float force = w.spring * (compression - w.targetPosition * travelMax) + w.damper * compressionSpeed;
    // A rebounding suspension may push the body up but not pull it down.
    force = std::max(force, 0.0f);
    w.mGrounded = true;
    w.mCompression = compression;
    w.mTravel = std::clamp(travel, 0.0f, travelMax);
    w.mForce = force;
    w.mGroundCollider = hit->collider;

    if (!b.kinematic) {
        addImpulseAt(b, up * force * dt, point);
        // Tyre friction along the ground plane, limited by friction * load.
        Vec3 along = fwd;
        Vec3 side = glm::cross(up, fwd);
        // Includes the pending dv and dw, so friction answers the suspension impulse just added
        // and those of earlier wheels.
        Vec3 vPoint = toVec(bt.getLinearVelocity()) + b.dv + glm::cross(toVec(bt.getAngularVelocity()) + b.dw, point - com);
        float vLong = glm::dot(vPoint, along);
        float vLat = glm::dot(vPoint, side);
        // Wheels later in the list still carry last step's grounded state. This one is already
        // marked, so it is counted.
        int grounded = 0;
        for (WheelCollider* o : wheels)
            if (o->mBody == b.rb && o->mGrounded) ++grounded;
        float share = b.rb->mass / static_cast<float>(std::max(grounded, 1));
        float drive = w.motorTorque / r;
        // Capped at the force that stops this wheel's share of the mass in one step: 300 kg at 1
        // m/s with dt 0.02 gives 15000 N.
        float brake = std::min(w.brakeTorque / r, share * std::fabs(vLong) / dt) * (vLong > 0 ? -1.f : 1.f);
        float maxLong = w.forwardFriction * force;
        float fLong = std::clamp(drive + brake, -maxLong, maxLong);
        float maxLat = w.sidewaysFriction * force;
        // Aims to cancel the sideways slip within one step; beyond the friction limit the tyre
        // slides.
        float fLat = std::clamp(-share * vLat / dt, -maxLat, maxLat);
        addImpulseAt(b, (along * fLong + side * fLat) * dt, point);
        // On the ground the wheel rolls at the speed of the surface, even when the friction limit
        // was reached.
        w.mAngularSpeed = vLong / r;
    } else {
        w.mAngularSpeed = 0;
    }
    w.mSpinAngle = std::fmod(w.mSpinAngle + w.mAngularSpeed * dt * math::kRad2Deg, 360.0f);
}

// --- joints ---

namespace {
// Builds a right-handed basis whose x column is the axis, falling back to world X for a near-zero
// one. The helper switches away from Y when the axis is close to it, as their cross product would
// vanish. The matrix constructor takes rows, hence the interleaved arguments.
btMatrix3x3 basisFromAxis(const Vec3& axis) {
    Vec3 x = glm::length(axis) > 1e-6f ? glm::normalize(axis) : Vec3(1, 0, 0);
    Vec3 helper = std::fabs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    Vec3 z = glm::normalize(glm::cross(x, helper));
    Vec3 y = glm::cross(z, x);
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}
} // namespace

// Takes the constraint out of the world before deleting it. The cleared pointer is what makes
// rebuildJoints create a new one.
void PhysicsWorld::Impl::destroyConstraint(Joint& j) {
    if (!j.mConstraint) return;
    auto* c = static_cast<btTypedConstraint*>(j.mConstraint);
    dynamics->removeConstraint(c);
    delete c;
    j.mConstraint = nullptr;
    j.mActive = false;
}

// Bullet constraints hold references to their bodies, so those using this body on either side are
// destroyed. The joints stay listed and can be rebuilt.
void PhysicsWorld::Impl::invalidateJoints(const BodyProxy& b) {
    for (Joint* j : joints) {
        if (!j->mConstraint) continue;
        auto* c = static_cast<btTypedConstraint*>(j->mConstraint);
        if (&c->getRigidBodyA() == b.bt.get() || &c->getRigidBodyB() == b.bt.get()) destroyConstraint(*j);
    }
}

// Creates constraints for joints that have none. A joint whose bodies are not ready is skipped and
// gets another try at the next call.
void PhysicsWorld::Impl::rebuildJoints() {
    for (Joint* j : joints) {
        if (j->mConstraint) continue;
        Rigidbody* own = j->gameObject().getComponent<Rigidbody>();
        Rigidbody* other = j->connectedBody.get();
        if (!own || !own->mProxy || (other && !other->mProxy)) continue;
        // Parked bodies are woken before the inWorld test below, which decides whether the joint
        // can be built now.
        if (own->mProxy->parked) wake(*own->mProxy);
        if (other && other->mProxy->parked) wake(*other->mProxy);
        BodyProxy& a = *own->mProxy;
        if (!a.inWorld || (other && !other->mProxy->inWorld)) continue;
        btRigidBody& ra = *a.bt;
        // Without a connected body the joint is tied to Bullet's fixed body, and the identity pose
        // makes frameB a world frame.
        btRigidBody& rbB = other ? *other->mProxy->bt : btTypedConstraint::getFixedBody();
        btTransform bPose = other ? rbB.getWorldTransform() : btTransform::getIdentity();
        btTransform frameA(basisFromAxis(j->axis), toBt(j->anchor * absScale(j->transform())));
        // Chosen so that both frames coincide in the world right now, which makes the current
        // relative pose the joint's rest pose. With unrotated bodies at (0, 2, 0) and (1, 0, 0)
        // and a zero anchor, frameB's origin is (-1, 2, 0).
        btTransform frameB = bPose.inverse() * ra.getWorldTransform() * frameA;
        btTypedConstraint* c = nullptr;
        switch (j->kind()) {
        case Joint::Kind::Hinge: {
            auto* h = new btHingeConstraint(ra, rbB, frameA, frameB);
            auto& hinge = static_cast<HingeJoint&>(*j);
            if (hinge.useLimits) h->setLimit(hinge.minAngle * math::kDeg2Rad, hinge.maxAngle * math::kDeg2Rad);
            c = h;
            break;
        }
        case Joint::Kind::ConeTwist: {
            auto* ct = new btConeTwistConstraint(ra, rbB, frameA, frameB);
            auto& cone = static_cast<ConeTwistJoint&>(*j);
            ct->setLimit(cone.swingLimit * math::kDeg2Rad, cone.swingLimit * math::kDeg2Rad, cone.twistLimit * math::kDeg2Rad);
            c = ct;
            break;
        }
        case Joint::Kind::Spherical:
            // Only the anchor points are tied, so the axis has no effect on this kind.
            c = new btPoint2PointConstraint(ra, rbB, frameA.getOrigin(), frameB.getOrigin());
            break;
        case Joint::Kind::Fixed:
            c = new btFixedConstraint(ra, rbB, frameA, frameB);
            break;
        }
        // The flag turns off collisions between the two linked bodies.
        dynamics->addConstraint(c, true);
        j->mConstraint = c;
        j->mActive = true;
    }
}

// Only lists the joint and wakes its bodies; the constraint itself comes from rebuildJoints.
// Adding a joint twice does nothing.
void PhysicsWorld::Impl::addJoint(Joint& j) {
    if (std::find(joints.begin(), joints.end(), &j) != joints.end()) return;
    joints.push_back(&j);
    for (Rigidbody* rb : {j.gameObject().getComponent<Rigidbody>(), j.connectedBody.get()})
        if (rb && rb->mProxy) wake(*rb->mProxy);
}

void PhysicsWorld::Impl::removeJoint(Joint& j) {
    auto it = std::find(joints.begin(), joints.end(), &j);
    if (it == joints.end()) return;
    destroyConstraint(j);
    joints.erase(it);
}

void PhysicsWorld::Impl::addWheel(WheelCollider& w) {
    if (std::find(wheels.begin(), wheels.end(), &w) == wheels.end()) wheels.push_back(&w);
    // Looked up again even for a wheel already listed, so a repeated call picks up a changed
    // parent body.
    w.mBody = w.gameObject().getComponentInParent<Rigidbody>();
    if (w.mBody && w.mBody->mProxy) wake(*w.mBody->mProxy);
}

void PhysicsWorld::Impl::removeWheel(WheelCollider& w) {
    auto it = std::find(wheels.begin(), wheels.end(), &w);
    if (it != wheels.end()) wheels.erase(it);
    w.mBody = nullptr;
    w.mGrounded = false;
    // Cleared so that a wheel added again does not start with an old collider as its sweep hint.
    w.mGround = nullptr;
}

} // namespace eng
