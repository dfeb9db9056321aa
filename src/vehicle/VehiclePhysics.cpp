/*
 * Free functions between the vehicle code and the engine's physics, with no state kept between
 * calls. The short ones forward to a body or wheel and give a neutral value when a read has none.
 * The longer ones query the world with a ray or a box sweep and leave out colliders that belong to
 * the vehicle. WheelDrawPose builds on WheelPose; StripPhysics takes an object's physics
 * components away.
 */
#include "vehicle/VehiclePhysics.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

#include <algorithm>

namespace VehiclePhysics {

// Looks on the object itself, where FirstBodyIn also searches its children. The result is an empty
// Ref when there is no body, so callers test the Ref.
eng::Ref<eng::Rigidbody> BodyOf(eng::GameObject& object) {
    eng::Rigidbody* b = object.getComponent<eng::Rigidbody>();
    return b ? b->refAs<eng::Rigidbody>() : eng::Ref<eng::Rigidbody>();
}

eng::Ref<eng::Rigidbody> FirstBodyIn(eng::GameObject& root) {
    eng::Rigidbody* b = root.getComponentInChildren<eng::Rigidbody>(true);
    return b ? b->refAs<eng::Rigidbody>() : eng::Ref<eng::Rigidbody>();
}

eng::Transform* TransformOf(eng::Rigidbody* body) { return body ? &body->transform() : nullptr; }

// A missing body counts as kinematic, so code that pushes non-kinematic bodies alone skips it
// without a null test of its own.
bool IsKinematic(const eng::Rigidbody* body) { return !body || body->isKinematic; }
void SetKinematic(eng::Rigidbody* body, bool kinematic) {
    if (body) body->setKinematic(kinematic);
}
void SetDetectCollisions(eng::Rigidbody* body, bool detect) {
    if (body) body->setDetectCollisions(detect);
}
void SetDrag(eng::Rigidbody* body, float drag) {
    if (body) body->setDrag(drag);
}
void SetAngularDrag(eng::Rigidbody* body, float drag) {
    if (body) body->setAngularDrag(drag);
}
// Zero stands both for a body at rest and for no body; a caller that must tell them apart has to
// test the pointer.
eng::Vec3 Velocity(const eng::Rigidbody* body) { return body ? body->velocity() : eng::Vec3(0); }
void SetVelocity(eng::Rigidbody* body, const eng::Vec3& velocity) {
    if (body) body->setVelocity(velocity);
}
void AddAcceleration(eng::Rigidbody* body, const eng::Vec3& acceleration) {
    if (body) body->addForce(acceleration, eng::ForceMode::Acceleration);
}
void AddVelocityChange(eng::Rigidbody* body, const eng::Vec3& change) {
    if (body) body->addForce(change, eng::ForceMode::VelocityChange);
}
void AddExplosionVelocity(eng::Rigidbody* body, float strength, const eng::Vec3& centre, float radius, float upward) {
    if (body) body->addExplosionForce(strength, centre, radius, upward, eng::ForceMode::VelocityChange);
}
// Without a body this is the world origin, a valid place, so test the pointer first where that
// matters.
eng::Vec3 Position(const eng::Rigidbody* body) { return body ? body->position() : eng::Vec3(0); }
void SetPosition(eng::Rigidbody* body, const eng::Vec3& position) {
    if (body) body->setPosition(position);
}

void SetMotorTorque(eng::WheelCollider* wheel, float torque) {
    if (wheel) wheel->setMotorTorque(torque);
}
void SetBrakeTorque(eng::WheelCollider* wheel, float torque) {
    if (wheel) wheel->setBrakeTorque(torque);
}
void SetWheelMass(eng::WheelCollider* wheel, float mass) {
    if (wheel) wheel->setMass(mass);
}
// On false, `position` and `rotation` are left as they were; don't read them unless the caller set
// them.
bool WheelPose(const eng::WheelCollider* wheel, eng::Vec3& position, eng::Quat& rotation) {
    if (!wheel) return false;
    wheel->getWorldPose(position, rotation);
    return true;
}

bool WheelDrawPose(const eng::WheelCollider* wheel, const eng::Transform& vehicle, eng::Vec3& position,
                   eng::Quat& rotation) {
    if (!WheelPose(wheel, position, rotation)) return false;
    // A wheel in the air keeps its plain pose: there is no ground to lift it onto.
    if (!wheel->isGrounded()) return true;
    const eng::Vec3 up = wheel->transform().up();
    const float r = wheel->radius;
    // The nearest ground alone, so a pile of road under the wheel costs its top segments.
    auto outside = [&vehicle](const eng::Collider& c) {
        // A collider with a body is judged by the body's transform, one without by its own, so a
        // collider attached to the vehicle's body is passed over too.
        const eng::Rigidbody* body = c.attachedRigidbody();
        const eng::Transform* t = body ? &body->transform() : &c.transform();
        return t != &vehicle && !t->isChildOf(vehicle);
    };
    // The ray runs from the wheel's centre down its own axis for one radius, so a hit means ground
    // inside the wheel. With r = 0.35 and a hit at 0.25 the wheel rises by 0.10; the min keeps the
    // lift from going negative. No hit leaves the pose alone and still returns true.
    eng::RaycastHit hit;
    if (eng::Physics::raycast(position, -up, hit, r, outside, eng::Layers::mask(0), eng::QueryTriggers::Ignore))
        position += up * (r - std::min(r, hit.distance));
    return true;
}

eng::GameObject* ObjectOf(eng::Collider& collider) { return &collider.gameObject(); }
eng::GameObject* ObjectOf(const eng::Collision& collision) {
    return collision.collider ? &collision.collider->gameObject() : nullptr;
}
bool IsEnabled(const eng::Collider& collider) { return collider.enabled(); }
eng::Ref<eng::Collider> RefOf(eng::Collider& collider) { return collider.refAs<eng::Collider>(); }

// The box keeps the identity rotation however the vehicle leans, so `halfExtents` are along the
// world axes.
bool UntaggedBelow(const eng::GameObject& from, const eng::Vec3& centre, const eng::Vec3& halfExtents,
                   float distance) {
    return eng::Physics::boxCastAny(centre, halfExtents, eng::Vec3(0, -1, 0), eng::math::identity(), distance,
                                    [&](const eng::Collider& c) {
                                        const eng::Transform& t = c.transform();
                                        // The sweep starts inside the vehicle; its own chassis is no ground.
                                        if (&t == &from.transform() || t.isChildOf(from.transform())) return false;
                                        // Objects with another tag don't count, so retagging a
                                        // piece of road changes the answer.
                                        return c.gameObject().compareTag("Untagged");
                                    });
}

std::vector<eng::Collider*> VolumesTouching(const eng::GameObject& vehicle, eng::GameObject& object) {
    std::vector<eng::Collider*> volumes;
    for (eng::BoxCollider* box : object.getComponents<eng::BoxCollider>()) {
        // A disabled box can't touch anything, so it adds no volumes.
        if (!box->enabled()) continue;
        const eng::Transform& t = box->transform();
        // The box's local centre is scaled, turned, then moved: centre (0,1,0), scale 2, no turn
        // and position (5,0,0) give (5,2,0). Half extents scale likewise: size 1 becomes 1 * 2 *
        // 0.5 = 1.
        const eng::Vec3 centre = t.position() + t.rotation() * (box->center * t.lossyScale());
        const eng::Vec3 half = box->size * t.lossyScale() * 0.5f;
        // A sweep this short reports what the box overlaps where it stands.
        for (const eng::RaycastHit& hit : eng::Physics::boxCastAll(centre, half, eng::Vec3(0, -1, 0), t.rotation(),
                                                                   1e-3f, eng::Layers::kAll,
                                                                   eng::QueryTriggers::Collide)) {
            eng::Collider* c = hit.collider;
            // The query also returns solid colliders and the vehicle's own sensors; both are
            // dropped here.
            if (!c || !c->isTrigger || c->transform().isChildOf(vehicle.transform())) continue;
            // Two boxes of the object can overlap the same volume; it is listed once, at its first
            // hit. The pointers are not owned.
            if (std::find(volumes.begin(), volumes.end(), c) == volumes.end()) volumes.push_back(c);
        }
    }
    return volumes;
}

void StripPhysics(eng::GameObject& object) {
    eng::World* w = object.world();
    // An object outside a world has nothing to destroy its components with, so it is left as it
    // is.
    if (!w) return;
    for (auto* c : object.getComponents<eng::Collider>()) w->destroy(*c);
    for (auto* j : object.getComponents<eng::Joint>()) w->destroy(*j);
    for (auto* b : object.getComponents<eng::Rigidbody>()) w->destroy(*b);
}

} // namespace VehiclePhysics
