/*
 * Tells the shared component registry which physics components exist and which of their members
 * can be reached by name. Each add call opens a builder for one type, and the chained field calls
 * bind a string to a pointer to member. Joint types pass their builder through a common helper
 * first, then append whatever fields are their own. The strings are written apart from the C++
 * identifiers, so renaming a member in code leaves its registered name as it was.
 */
#include "engine/core/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace eng {

namespace {
// Binds the fields the joint types share and hands the builder back, so the caller can go on
// chaining. In C++ the type of &J::anchor names the class that declares the member, which for an
// inherited one is not J; the cast turns it into a pointer to a member of J.
template <class J>
ComponentRegistry::Builder<J> jointFields(ComponentRegistry::Builder<J> b) {
    return b.field("connectedBody", static_cast<Ref<Rigidbody> J::*>(&J::connectedBody))
        .field("anchor", static_cast<Vec3 J::*>(&J::anchor))
        .field("axis", static_cast<Vec3 J::*>(&J::axis));
}
} // namespace

void registerPhysicsComponents() {
    auto& r = ComponentRegistry::instance();
    r.add<Rigidbody>("Rigidbody")
        .field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("detectCollisions", &Rigidbody::detectCollisions)
        .field("useGravity", &Rigidbody::useGravity)
        .field("constraints", &Rigidbody::constraints);
    // isTrigger and center are cast to members of the concrete collider for the same reason as in
    // jointFields; size binds directly.
    r.add<BoxCollider>("BoxCollider")
        .field("isTrigger", static_cast<bool BoxCollider::*>(&BoxCollider::isTrigger))
        .field("center", static_cast<Vec3 BoxCollider::*>(&BoxCollider::center))
        .field("size", &BoxCollider::size);
    r.add<SphereCollider>("SphereCollider")
        .field("isTrigger", static_cast<bool SphereCollider::*>(&SphereCollider::isTrigger))
        .field("center", static_cast<Vec3 SphereCollider::*>(&SphereCollider::center))
        .field("radius", &SphereCollider::radius);
    r.add<CapsuleCollider>("CapsuleCollider")
        .field("isTrigger", static_cast<bool CapsuleCollider::*>(&CapsuleCollider::isTrigger))
        .field("center", static_cast<Vec3 CapsuleCollider::*>(&CapsuleCollider::center))
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
    r.add<MeshCollider>("MeshCollider")
        .field("isTrigger", static_cast<bool MeshCollider::*>(&MeshCollider::isTrigger))
        .field("center", static_cast<Vec3 MeshCollider::*>(&MeshCollider::center))
        .field("vertices", &MeshCollider::vertices)
        .field("triangles", &MeshCollider::triangles)
        .field("outline", &MeshCollider::outline)
        .field("depth", &MeshCollider::depth);
    // Unlike the colliders above, center takes no cast here, and no isTrigger is registered.
    r.add<WheelCollider>("WheelCollider")
        .field("center", &WheelCollider::center)
        .field("radius", &WheelCollider::radius)
        .field("suspensionDistance", &WheelCollider::suspensionDistance)
        .field("spring", &WheelCollider::spring)
        .field("damper", &WheelCollider::damper)
        .field("targetPosition", &WheelCollider::targetPosition)
        .field("mass", &WheelCollider::mass)
        .field("forwardFriction", &WheelCollider::forwardFriction)
        .field("sidewaysFriction", &WheelCollider::sidewaysFriction)
        .field("motorTorque", &WheelCollider::motorTorque)
        .field("brakeTorque", &WheelCollider::brakeTorque);
    jointFields(r.add<HingeJoint>("HingeJoint"))
        .field("useLimits", &HingeJoint::useLimits)
        .field("minAngle", &HingeJoint::minAngle)
        .field("maxAngle", &HingeJoint::maxAngle);
    jointFields(r.add<ConeTwistJoint>("ConeTwistJoint"))
        .field("swingLimit", &ConeTwistJoint::swingLimit)
        .field("twistLimit", &ConeTwistJoint::twistLimit);
    // The shared fields are all that this type and FixedJoint register.
    jointFields(r.add<SphericalJoint>("SphericalJoint"));
    jointFields(r.add<FixedJoint>("FixedJoint"));
}

} // namespace eng
