// PointerRay: the pointer's ray through the main camera and every collider it meets,
// triggers included (pads and the drawing surface are trigger panels), as plain hits
// that the drawing controller and the level bot read.
#pragma once

#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <string>
#include <vector>

namespace eng {
class Camera;
class World;
} // namespace eng

struct PointerHit {
    std::string tag;           // the tag of the collider's own object
    eng::Transform* transform; // valid for the current frame only
    eng::Vec3 point;           // world hit point
};

class PointerRay {
public:
    static constexpr float MAX_DISTANCE = 100;

    // Every surface met within `maxDistance` of the camera, in the order found (not sorted).
    static std::vector<PointerHit> CastAll(eng::World& world, const eng::Camera& camera, const eng::Vec2& pixel,
                                           float maxDistance = MAX_DISTANCE);
    // The same for a ray given in world space.
    static std::vector<PointerHit> CastAll(eng::World& world, const eng::math::Ray& ray, float maxDistance);
};
