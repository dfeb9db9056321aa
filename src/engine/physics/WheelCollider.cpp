/*
 * Registers wheels and joints with the physics implementation while they are enabled, doing
 * nothing if there is none, and derives a wheel's pose and rpm from its stored state.
 */
#include "engine/physics/BulletBridge.h"

#include "engine/core/GameObject.h"

namespace eng {

void WheelCollider::onEnable() {
    // Starts at full extension, so getWorldPose has a hanging wheel to show before a step has run.
    mTravel = suspensionDistance;
    if (auto* impl = detail::implOf(*this)) impl->addWheel(*this);
}

void WheelCollider::onDisable() {
    if (auto* impl = detail::implOf(*this)) impl->removeWheel(*this);
}

void WheelCollider::getWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    Quat frame = mBody ? mBody->transform().rotation() : t.rotation();
    position = t.position() + t.rotation() * center - (frame * Vec3(0, 1, 0)) * mTravel;
    rotation = t.rotation() * math::angleAxis(mSpinAngle, Vec3(1, 0, 0));
}

float WheelCollider::rpm() const { return mAngularSpeed * 60.0f / (2.0f * math::kPi); }

void Joint::onEnable() {
    if (auto* impl = detail::implOf(*this)) impl->addJoint(*this);
}

void Joint::onDisable() {
    if (auto* impl = detail::implOf(*this)) impl->removeJoint(*this);
}

} // namespace eng
