// Rigidbody: puts an object under physics. It owns every collider on its object and
// below, up to the next Rigidbody (a compound). Each step, after the step's forces,
// the velocity is multiplied by max(0, 1 - drag * dt) (angular drag likewise; angular
// speed is capped at 50 rad/s); Bullet's own damping stays 0.
//
// A kinematic body is moved only by setting its pose and is never pushed by contacts.
// Setting the object's Transform teleports the body. The center of mass is the
// object's origin. Forces added between steps accumulate and apply at the next step.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <cstdint>

namespace eng {

namespace detail {
struct BodyProxy;
}

enum class ForceMode {
    Force,         // adds F / m * dt at the next step (N)
    Acceleration,  // adds a * dt at the next step (m/s^2)
    Impulse,       // adds J / m at once (N s)
    VelocityChange // adds the vector at once (m/s)
};

// World-axis freezes, combinable.
namespace RigidbodyConstraints {
constexpr int None = 0;
constexpr int FreezePositionX = 2;
constexpr int FreezePositionY = 4;
constexpr int FreezePositionZ = 8;
constexpr int FreezeRotationX = 16;
constexpr int FreezeRotationY = 32;
constexpr int FreezeRotationZ = 64;
constexpr int FreezePosition = 14;
constexpr int FreezeRotation = 112;
constexpr int FreezeAll = 126;
} // namespace RigidbodyConstraints

class Rigidbody : public Component {
public:
    // Read every step, so plain writes work for these three.
    float mass = 1.0f;         // kg
    float drag = 0.0f;         // 1/s
    float angularDrag = 0.05f; // 1/s
    // Read when enabled; at run time use the setters.
    bool isKinematic = false;
    bool detectCollisions = true;
    bool useGravity = true;
    int constraints = RigidbodyConstraints::None;

    void setKinematic(bool kinematic);
    void setDetectCollisions(bool detect);
    void setUseGravity(bool use);
    void setConstraints(int freezeFlags);
    void setMass(float kg) { mass = kg; }
    void setDrag(float d) { drag = d; }
    void setAngularDrag(float d) { angularDrag = d; }

    Vec3 velocity() const;                 // m/s
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;          // rad/s, world axes
    void setAngularVelocity(const Vec3& w);

    // The body's pose (the object's world pose). Setting it teleports the body.
    Vec3 position() const;
    Quat rotation() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);

    void addForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    // Explosion push toward the closest point p of the body's colliders (the centre of mass
    // when the centre lies inside): nothing when d = |p - centre| > radius; size
    // force * (1 - d / radius), or force when radius is 0; direction from
    // centre - (0, upwardsModifier, 0) to p.
    void addExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);
    // World point of the body's colliders nearest to p (its position without colliders).
    Vec3 closestPointOnBounds(const Vec3& p) const;

    void onEnable() override;
    void onDisable() override;

private:
    friend struct detail::BodyProxy;
    friend class PhysicsWorld;
    detail::BodyProxy* mProxy = nullptr;
    // Kept while the body is out of the Bullet world (parked or disabled).
    Vec3 mVelocity{0};
    Vec3 mAngularVelocity{0};
};

} // namespace eng
