// Joints between two rigid bodies (the rider's ragdoll). A joint sits on one body's
// object and links it to `connectedBody`, or to the world when that is empty. The
// anchor is in the local space of the joint's object; the connected side's anchor is
// taken from the poses when the joint is built. Linked bodies do not collide.
// Joints act only while both bodies are simulated; they are rebuilt when a body turns
// dynamic, so a ragdoll kept kinematic until a crash holds together when it falls.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace eng {

class Rigidbody;
class PhysicsWorld;

class Joint : public Component {
public:
    enum class Kind { Hinge, ConeTwist, Spherical, Fixed };

    Ref<Rigidbody> connectedBody;
    Vec3 anchor{0};
    Vec3 axis{1, 0, 0}; // local; the hinge axis, or the cone-twist's twist axis

    explicit Joint(Kind kind) : mKind(kind) {}
    Kind kind() const { return mKind; }
    // True while Bullet holds the constraint.
    bool isActive() const { return mActive; }

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    Kind mKind;
    bool mActive = false;
    void* mConstraint = nullptr; // owned by the physics world
};

class HingeJoint : public Joint {
public:
    bool useLimits = false;
    float minAngle = -45.0f; // degrees
    float maxAngle = 45.0f;
    HingeJoint() : Joint(Kind::Hinge) {}
};

class ConeTwistJoint : public Joint {
public:
    float swingLimit = 30.0f; // degrees, both swing axes
    float twistLimit = 20.0f; // degrees
    ConeTwistJoint() : Joint(Kind::ConeTwist) {}
};

class SphericalJoint : public Joint {
public:
    SphericalJoint() : Joint(Kind::Spherical) {}
};

class FixedJoint : public Joint {
public:
    FixedJoint() : Joint(Kind::Fixed) {}
};

} // namespace eng
