/*
 * Turns a screen pixel into a world ray and copies what the physics raycast returns along it into
 * plain PointerHit values, in the order received.
 */
#include "drawing/PointerRay.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

std::vector<PointerHit> PointerRay::CastAll(eng::World& world, const eng::Camera& camera, const eng::Vec2& pixel,
                                            float maxDistance) {
    return CastAll(world, camera.screenPointToRay(pixel), maxDistance);
}

std::vector<PointerHit> PointerRay::CastAll(eng::World& /*world*/, const eng::math::Ray& ray, float maxDistance) {
    std::vector<PointerHit> hits;
    for (const eng::RaycastHit& h : eng::Physics::raycastAll(ray.origin, ray.direction, maxDistance)) {
        // Skipped because the next line dereferences the collider to read its object's tag.
        if (!h.collider || !h.transform) continue;
        hits.push_back({h.collider->gameObject().tag(), h.transform, h.point});
    }
    return hits;
}
