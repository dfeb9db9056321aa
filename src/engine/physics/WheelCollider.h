// WheelCollider: a wheel hanging from the nearest Rigidbody above it. Each step it
// casts its suspension along the body's local -y from the wheel's centre, pushes the
// body with spring and damper, and applies forward and sideways tyre friction.
//
// Torques are N m at the wheel: drive force = motorTorque / radius and brake force
// = brakeTorque / radius, each limited by friction * suspension force. The cast uses a
// short flat contact patch instead of a ray, longer than the road's segment spacing, so
// a road of small round segments reads as one smooth surface. Trigger volumes and the
// wheel's own body are ignored by the cast.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace eng {

class Collider;
class Rigidbody;
namespace detail {
struct ColliderProxy;
}

class WheelCollider : public Component {
public:
    Vec3 center{0};               // local to the wheel's object: the suspension's top
    float radius = 0.5f;          // m
    float suspensionDistance = 0.3f; // m of travel below the top
    float spring = 35000.0f;      // N/m
    float damper = 4500.0f;       // N s/m
    float targetPosition = 0.5f;  // fraction of travel, from full extension, where the spring is relaxed
    float mass = 20.0f;           // kg, spin inertia 0.5 m r^2
    float forwardFriction = 1.0f; // coefficient along the rolling direction
    float sidewaysFriction = 1.0f; // coefficient across it
    float motorTorque = 0.0f;     // N m
    float brakeTorque = 0.0f;     // N m

    void setMotorTorque(float t) { motorTorque = t; }
    void setBrakeTorque(float t) { brakeTorque = t; }
    void setMass(float kg) { mass = kg; }

    // Centre of the wheel where the suspension rests it, and its rotation with spin.
    void getWorldPose(Vec3& position, Quat& rotation) const;
    bool isGrounded() const { return mGrounded; }
    float suspensionForce() const { return mForce; } // N, last step
    float rpm() const;
    Collider* groundCollider() const { return mGroundCollider; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    Rigidbody* mBody = nullptr;
    bool mGrounded = false;
    float mForce = 0;
    float mTravel = 0;        // m below the top, last step
    float mCompression = 0;   // m, last step
    float mSpinAngle = 0;     // degrees
    float mAngularSpeed = 0;  // rad/s
    Collider* mGroundCollider = nullptr;
    detail::ColliderProxy* mGround = nullptr; // tried first by the next step's cast
};

} // namespace eng
