#include "drawing/PointerRay.h"

#include "engine/core/World.h"
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const CAST_TAGS[] = {"DrawArea", "DrawScreen"};

// Pads and the drawing surface are panels: their own x-y rectangle, scaled by the
// object's world scale, with no depth, so both report points on the same plane.
bool HitBox(const eng::Transform& t, const eng::math::Ray& ray, float maxDistance, float& outDistance) {
    const eng::Quat inv = glm::inverse(t.rotation());
    const eng::Vec3 o = inv * (ray.origin - t.position());
    const eng::Vec3 d = inv * ray.direction;
    eng::Vec3 half = glm::abs(t.lossyScale()) * 0.5f;
    half.z = 0;
    float near = 0, far = maxDistance;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-8f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        float a = (-half[i] - o[i]) / d[i], b = (half[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        near = std::max(near, a);
        far = std::min(far, b);
        if (near > far) return false;
    }
    // A ray that starts inside a collider does not hit it.
    if (near <= 0) return false;
    outDistance = near;
    return true;
}

} // namespace

std::vector<PointerHit> PointerRay::CastAll(eng::World& world, const eng::Camera& camera, const eng::Vec2& pixel,
                                            float maxDistance) {
    return CastAll(world, camera.screenPointToRay(pixel), maxDistance);
}

// Boxes of the tagged surfaces until the physics ray cast serves this.
std::vector<PointerHit> PointerRay::CastAll(eng::World& world, const eng::math::Ray& ray, float maxDistance) {
    std::vector<PointerHit> hits;
    for (const char* tag : CAST_TAGS) {
        for (eng::GameObject* g : world.findAllWithTag(tag)) {
            float distance = 0;
            if (HitBox(g->transform(), ray, maxDistance, distance))
                hits.push_back({g->tag(), &g->transform(), ray.point(distance)});
        }
    }
    return hits;
}
