/*
 * Registers the light with its world's RenderScene while enabled, and derives its direction from
 * the transform on request.
 */
#include "engine/render/Light.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderScene.h"

namespace eng {

Vec3 Light::direction() const { return transform().forward(); }
void Light::onEnable() { RenderScene::of(*world()).add(*this); }
void Light::onDisable() { RenderScene::of(*world()).remove(*this); }

} // namespace eng
