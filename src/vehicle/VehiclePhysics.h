// The physics calls of the vehicle, kept in one place: bodies, wheels, colliders and
// the ground sweep. Every call accepts an empty body or wheel and then does nothing.
#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <vector>

namespace eng {
class Collider;
struct Collision;
class GameObject;
class Rigidbody;
class Transform;
class WheelCollider;
} // namespace eng

namespace VehiclePhysics {

eng::Ref<eng::Rigidbody> BodyOf(eng::GameObject& object);
// Depth-first from `root`, root included, inactive objects too.
eng::Ref<eng::Rigidbody> FirstBodyIn(eng::GameObject& root);
eng::Transform* TransformOf(eng::Rigidbody* body);

bool IsKinematic(const eng::Rigidbody* body);
void SetKinematic(eng::Rigidbody* body, bool kinematic);
void SetDetectCollisions(eng::Rigidbody* body, bool detect);
void SetDrag(eng::Rigidbody* body, float drag);
void SetAngularDrag(eng::Rigidbody* body, float drag);
eng::Vec3 Velocity(const eng::Rigidbody* body);
void SetVelocity(eng::Rigidbody* body, const eng::Vec3& velocity);
void AddAcceleration(eng::Rigidbody* body, const eng::Vec3& acceleration);
void AddVelocityChange(eng::Rigidbody* body, const eng::Vec3& change);
void AddExplosionVelocity(eng::Rigidbody* body, float strength, const eng::Vec3& centre, float radius, float upward);
eng::Vec3 Position(const eng::Rigidbody* body);
void SetPosition(eng::Rigidbody* body, const eng::Vec3& position);

void SetMotorTorque(eng::WheelCollider* wheel, float torque);
void SetBrakeTorque(eng::WheelCollider* wheel, float torque);
void SetWheelMass(eng::WheelCollider* wheel, float mass);
// False when the wheel is missing.
bool WheelPose(const eng::WheelCollider* wheel, eng::Vec3& position, eng::Quat& rotation);
// Where to draw the wheel: its pose, raised onto the ground when that lies above the
// wheel's bottom (the suspension cannot reach there: a body held low at the start, the
// instant of a hard landing). Colliders of `vehicle` and its descendants are not ground.
bool WheelDrawPose(const eng::WheelCollider* wheel, const eng::Transform& vehicle, eng::Vec3& position,
                   eng::Quat& rotation);

// The object a collider sits on; nullptr when unknown.
eng::GameObject* ObjectOf(eng::Collider& collider);
bool IsEnabled(const eng::Collider& collider);
// The object of the other collider of a collision.
eng::GameObject* ObjectOf(const eng::Collision& collision);
eng::Ref<eng::Collider> RefOf(eng::Collider& collider);

// Whether a world-aligned box swept straight down meets any collider tagged "Untagged".
bool UntaggedBelow(const eng::GameObject& from, const eng::Vec3& centre, const eng::Vec3& halfExtents,
                   float distance);

// Trigger volumes outside `vehicle` that the box colliders on `object` overlap now.
std::vector<eng::Collider*> VolumesTouching(const eng::GameObject& vehicle, eng::GameObject& object);

// Removes every collider, then every joint, then every rigid body of the object.
void StripPhysics(eng::GameObject& object);

} // namespace VehiclePhysics
