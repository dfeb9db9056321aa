// Camera: a perspective or orthographic view of the scene. The world is presented
// left-handed: the camera looks along its own +z (forward), +x is screen right and
// +y screen up; only the view matrix flips z for GL. Screen points are pixels with
// the origin bottom-left, in the size the platform reports (Input::screenSize).
// Cameras draw in ascending depth; each draws the layers in its culling mask.
// Depends on core (Component, Transform, Layers) and math.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/math/Math.h"

#include <string>

namespace eng {

class Camera : public Component {
public:
    float fieldOfView = 60;      // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height, world units
    float nearClip = 0.3f;
    float farClip = 1000;
    uint32_t cullingMask = Layers::kAll;
    Color backgroundColor{0.8f, 0.9f, 0.98f, 1};
    std::string clear = "sky"; // "sky" (gradient), "color", "depth" or "none"
    float depth = 0;             // drawing order, lowest first
    float aspectOverride = 0;    // > 0 fixes the aspect; else the screen's

    // Width over height.
    float aspect() const;
    Vec2 screenSize() const;
    Mat4 viewMatrix() const;       // world -> GL eye space (z flipped)
    Mat4 projectionMatrix() const; // GL clip space
    Mat4 viewProjection() const { return projectionMatrix() * viewMatrix(); }

    // Through the pixel, starting on the near plane.
    math::Ray screenPointToRay(const Vec2& pixel) const;
    // Pixels (origin bottom-left) and, in z, the distance along forward.
    Vec3 worldToScreenPoint(const Vec3& world) const;
    // The point at `pixel` that lies `distance` in front of the camera (z of the input).
    Vec3 screenToWorldPoint(const Vec3& pixelAndDistance) const;

    bool drawsLayer(int layer) const { return (cullingMask & Layers::mask(layer)) != 0; }

    // The active camera tagged "MainCamera", or nullptr.
    static Camera* main(World& world);

    void onEnable() override;
    void onDisable() override;
};

} // namespace eng
