/*
 * Connects a game object's body settings and motion calls to its Bullet body through mProxy.
 * Enabling and disabling register and remove the body with the physics world. Velocity calls reach
 * Bullet directly while the body is simulated and otherwise rely on the stored members, whereas
 * forces and torques only add to the proxy's dv and dw. Pose calls go through the Transform.
 */
#include "engine/physics/BulletBridge.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

#include <limits>

namespace eng {
using namespace detail;

namespace {
// Accepts a null proxy, so callers can use this one test before touching bt.
bool simulated(const BodyProxy* b) { return b && b->inWorld && !b->kinematic; }
} // namespace

void Rigidbody::onEnable() {
    if (auto* impl = implOf(*this)) impl->addBody(*this);
}

void Rigidbody::onDisable() {
    if (auto* impl = implOf(*this)) impl->removeBody(*this);
}

// The field is written before wake, so a parked body is woken with the new value already in place.
void Rigidbody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (mProxy && mProxy->parked) implOf(*this)->wake(*mProxy);
}

void Rigidbody::setDetectCollisions(bool detect) {
    detectCollisions = detect;
    if (mProxy && mProxy->parked) implOf(*this)->wake(*mProxy);
}

void Rigidbody::setUseGravity(bool use) { useGravity = use; }

void Rigidbody::setConstraints(int freezeFlags) {
    constraints = freezeFlags;
    if (mProxy && mProxy->parked) implOf(*this)->wake(*mProxy);
}

// Pushes still waiting in dv are not included. Outside the simulation a kinematic body reports
// zero, even if mVelocity holds something else.
Vec3 Rigidbody::velocity() const {
    if (simulated(mProxy)) return toVec(mProxy->bt->getLinearVelocity());
    return isKinematic ? Vec3(0) : mVelocity;
}

void Rigidbody::setVelocity(const Vec3& v) {
    mVelocity = v;
    // The linear factor scales each axis, so an axis with factor 0 gets no speed, while mVelocity
    // keeps the full vector.
    if (simulated(mProxy)) mProxy->bt->setLinearVelocity(toBt(v) * mProxy->bt->getLinearFactor());
}

Vec3 Rigidbody::angularVelocity() const {
    if (simulated(mProxy)) return toVec(mProxy->bt->getAngularVelocity());
    return isKinematic ? Vec3(0) : mAngularVelocity;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    mAngularVelocity = w;
    if (simulated(mProxy)) mProxy->bt->setAngularVelocity(toBt(w) * mProxy->bt->getAngularFactor());
}

Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }
void Rigidbody::setPosition(const Vec3& p) { transform().setPosition(p); }
void Rigidbody::setRotation(const Quat& q) { transform().setRotation(q); }

void Rigidbody::addForce(const Vec3& f, ForceMode mode) {
    if (!mProxy || isKinematic) return;
    const float dt = Time::kFixedStep;
    // The floor keeps a zero or negative mass from dividing by zero or flipping the push. An
    // Impulse of 10 on 2 kg adds 5 m/s to dv.
    const float m = std::max(mass, 1e-4f);
    switch (mode) {
    case ForceMode::Force: mProxy->dv += f / m * dt; break;
    case ForceMode::Acceleration: mProxy->dv += f * dt; break;
    case ForceMode::Impulse: mProxy->dv += f / m; break;
    case ForceMode::VelocityChange: mProxy->dv += f; break;
    }
}

void Rigidbody::addTorque(const Vec3& t, ForceMode mode) {
    if (!mProxy || isKinematic) return;
    const float dt = Time::kFixedStep;
    // Only Force and Impulse use this value. Without a simulated body there is no world inertia to
    // read, so mass stands in for it.
    Vec3 perInertia = simulated(mProxy) ? toVec(mProxy->bt->getInvInertiaTensorWorld() * toBt(t)) : t / std::max(mass, 1e-4f);
    switch (mode) {
    case ForceMode::Force: mProxy->dw += perInertia * dt; break;
    case ForceMode::Acceleration: mProxy->dw += t * dt; break;
    case ForceMode::Impulse: mProxy->dw += perInertia; break;
    case ForceMode::VelocityChange: mProxy->dw += t; break;
    }
}

Vec3 Rigidbody::closestPointOnBounds(const Vec3& p) const {
    if (!mProxy || mProxy->colliders.empty()) return position();
    Vec3 best = position();
    float bestDistance = std::numeric_limits<float>::max();
    for (const ColliderProxy* c : mProxy->colliders) {
        // Triggers don't count as surface; a body with nothing else returns its position.
        if (c->collider->isTrigger) continue;
        Vec3 q = c->collider->closestPoint(p);
        float d = glm::length(q - p);
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

void Rigidbody::addExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier, ForceMode mode) {
    Vec3 point = closestPointOnBounds(centre);
    float d = glm::length(point - centre);
    // d is left near 0, so the push keeps almost full size and only its direction comes from the
    // body's position.
    if (d < 1e-6f) point = position(); // the centre lies inside the body
    if (radius > 0 && d > radius) return;
    // Lowering the origin tilts the push upwards without changing d. With force 100, radius 10 and
    // d 4, the size is 60.
    Vec3 dir = math::normalized(point - (centre - Vec3(0, upwardsModifier, 0)));
    float size = radius > 0 ? force * (1.0f - d / radius) : force;
    addForce(dir * size, mode);
}

} // namespace eng
