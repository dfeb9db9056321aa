#include "vehicle/BikeShadow.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float RESTING_HEIGHT = 0.45f; // the bike's origin above the ground when it stands
constexpr float FACE_GAP = 0.02f;       // in front of the face, so it is not hidden by it

// The nearest collider along the ray that is not part of `bike`.
bool NearestOutside(const eng::Vec3& from, const eng::Vec3& direction, float distance, const eng::Transform& bike,
                    eng::RaycastHit& nearest) {
    // Asked for the nearest alone, so a pile of road under the bike costs its top segments.
    auto outside = [&bike](const eng::Collider& c) {
        const eng::Rigidbody* body = c.attachedRigidbody();
        const eng::Transform* t = body ? &body->transform() : &c.transform();
        return t != &bike && !t->isChildOf(bike);
    };
    return eng::Physics::raycast(from, direction, nearest, distance, outside, eng::Layers::mask(0),
                                 eng::QueryTriggers::Ignore);
}
} // namespace

void BikeShadow::Hide() {
    if (auto* sprite = gameObject().getComponent<eng::SpriteRenderer>()) sprite->color.a = 0;
}

void BikeShadow::lateUpdate() {
    eng::Transform* bike = transform().parent();
    auto* sprite = gameObject().getComponent<eng::SpriteRenderer>();
    if (!bike || !sprite) return;
    const eng::Vec3 origin = bike->position() + eng::Vec3(0, 0.3f, 0);
    eng::RaycastHit ground;
    if (!NearestOutside(origin, eng::Vec3(0, -1, 0), reach, *bike, ground)) return Hide();
    // The ground's front face: where a ray from the camera's side meets the same collider
    // just under the touching line.
    const eng::Vec3 under = ground.point - eng::Vec3(0, 0.05f, 0);
    eng::RaycastHit face;
    float z = ground.point.z;
    if (NearestOutside(eng::Vec3(under.x, under.y, under.z - 30), eng::Vec3(0, 0, 1), 30, *bike, face) &&
        face.collider == ground.collider)
        z = face.point.z;
    const float height = origin.y - 0.3f - ground.point.y;
    const float fade = std::clamp(1 - (height - RESTING_HEIGHT) / fadeHeight, 0.0f, 1.0f);
    // The picture's top edge is the shadow's centre line; it lies on the touching line.
    const float scale = std::max(transform().lossyScale().y, 1e-3f);
    transform().setPositionAndRotation(eng::Vec3(ground.point.x, ground.point.y - 0.5f * depth * scale, z - FACE_GAP),
                                       eng::math::identity());
    sprite->size = eng::Vec2(width, depth);
    sprite->color.a = strength * fade;
}
