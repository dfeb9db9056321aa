/*
 * Converts between world space and screen pixels for one camera. The view and projection matrices
 * serve drawing and worldToScreenPoint(), while screenPointToRay() builds its ray directly from
 * the same transform, aspect and lens fields, so a change to one path must be matched in the
 * other. screenToWorldPoint() goes through that ray.
 */
#include "engine/render/Camera.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderScene.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace eng {

Vec2 Camera::screenSize() const {
    World* w = world();
    Vec2 s = w ? w->input().screenSize : Vec2(540, 960);
    // At least one pixel each way, since aspect() and the pixel conversions divide by this size.
    return glm::max(s, Vec2(1));
}

float Camera::aspect() const {
    if (aspectOverride > 0) return aspectOverride;
    Vec2 s = screenSize();
    return s.x / s.y;
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    // Built from position and rotation alone, so the object's scale does not distort the view.
    Mat4 camToWorld = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    // The flip comes after the inverse, turning the camera's forward +z into the -z that GL
    // projections look along.
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(camToWorld);
}

Mat4 Camera::projectionMatrix() const {
    float a = aspect();
    if (orthographic) {
        float h = orthographicSize, w = h * a;
        return glm::ortho(-w, w, -h, h, nearClip, farClip);
    }
    return glm::perspective(fieldOfView * math::kDeg2Rad, a, nearClip, farClip);
}

math::Ray Camera::screenPointToRay(const Vec2& pixel) const {
    Vec2 s = screenSize();
    // Maps pixels to -1..1: on a width of 540, pixel 405 gives 0.5.
    Vec2 ndc(2 * pixel.x / s.x - 1, 2 * pixel.y / s.y - 1);
    const Transform& t = transform();
    Quat r = t.rotation();
    float a = aspect();
    if (orthographic) {
        Vec3 local(ndc.x * orthographicSize * a, ndc.y * orthographicSize, nearClip);
        return math::Ray(t.position() + r * local, r * Vec3(0, 0, 1));
    }
    float tanHalf = std::tan(fieldOfView * math::kDeg2Rad / 2);
    // The z of 1 makes dir * nearClip end exactly on the near plane, so dir must not be normalized
    // before that product.
    Vec3 dir(ndc.x * tanHalf * a, ndc.y * tanHalf, 1);
    return math::Ray(t.position() + r * (dir * nearClip), r * dir);
}

Vec3 Camera::worldToScreenPoint(const Vec3& world) const {
    Vec4 clip = viewProjection() * Vec4(world, 1);
    Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
    // A point in the camera's own plane has no projection under perspective; only its depth is
    // returned.
    if (std::abs(clip.w) < 1e-12f) return Vec3(0, 0, local.z);
    Vec2 ndc = Vec2(clip) / clip.w;
    Vec2 s = screenSize();
    return Vec3((ndc.x + 1) / 2 * s.x, (ndc.y + 1) / 2 * s.y, local.z);
}

Vec3 Camera::screenToWorldPoint(const Vec3& p) const {
    math::Ray ray = screenPointToRay(Vec2(p));
    Vec3 fwd = transform().forward();
    // Walk the ray until the point lies p.z in front of the camera.
    float along = glm::dot(ray.direction, fwd);
    float startDepth = glm::dot(ray.origin - transform().position(), fwd);
    if (std::abs(along) < 1e-9f) return ray.origin;
    // Dividing by along turns depth into ray length: 9.7 of depth left with along 0.97 takes 10
    // units.
    return ray.point((p.z - startDepth) / along);
}

Camera* Camera::main(World& world) {
    // The first enabled match in the order of the world's search wins.
    for (GameObject* g : world.findAllWithTag("MainCamera"))
        if (Camera* c = g->getComponent<Camera>(); c && c->enabled()) return c;
    return nullptr;
}

void Camera::onEnable() { RenderScene::of(*world()).add(*this); }
void Camera::onDisable() { RenderScene::of(*world()).remove(*this); }

} // namespace eng
