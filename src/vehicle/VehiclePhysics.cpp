// Empty until the physics module lands: the vehicle then has no body to drive, and
// every call here is a no-op that reports nothing.
#include "vehicle/VehiclePhysics.h"

namespace VehiclePhysics {

eng::Ref<eng::Rigidbody> BodyOf(eng::GameObject&) { return {}; }
eng::Ref<eng::Rigidbody> FirstBodyIn(eng::GameObject&) { return {}; }
eng::Transform* TransformOf(eng::Rigidbody*) { return nullptr; }
bool IsKinematic(const eng::Rigidbody*) { return true; }
void SetKinematic(eng::Rigidbody*, bool) {}
void SetDetectCollisions(eng::Rigidbody*, bool) {}
void SetDrag(eng::Rigidbody*, float) {}
void SetAngularDrag(eng::Rigidbody*, float) {}
eng::Vec3 Velocity(const eng::Rigidbody*) { return eng::Vec3(0); }
void SetVelocity(eng::Rigidbody*, const eng::Vec3&) {}
void AddAcceleration(eng::Rigidbody*, const eng::Vec3&) {}
void AddVelocityChange(eng::Rigidbody*, const eng::Vec3&) {}
void AddExplosionVelocity(eng::Rigidbody*, float, const eng::Vec3&, float, float) {}
eng::Vec3 Position(const eng::Rigidbody*) { return eng::Vec3(0); }
void SetPosition(eng::Rigidbody*, const eng::Vec3&) {}
void SetMotorTorque(eng::WheelCollider*, float) {}
void SetBrakeTorque(eng::WheelCollider*, float) {}
void SetWheelMass(eng::WheelCollider*, float) {}
bool WheelPose(const eng::WheelCollider*, eng::Vec3&, eng::Quat&) { return false; }
eng::GameObject* ObjectOf(eng::Collider&) { return nullptr; }
bool IsEnabled(const eng::Collider&) { return false; }
eng::GameObject* ObjectOf(const eng::Collision&) { return nullptr; }
eng::Ref<eng::Collider> RefOf(eng::Collider&) { return {}; }
bool UntaggedBelow(const eng::GameObject&, const eng::Vec3&, const eng::Vec3&, float) { return false; }
void StripPhysics(eng::GameObject&) {}

} // namespace VehiclePhysics
