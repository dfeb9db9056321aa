/*
 * Tells the resource system how to load four render types by string, and the component registry
 * which fields each render component exposes under which key. Each registration binds a string to
 * a member pointer, so the registry can reach a field without knowing the component's class.
 * Fields declared in the shared Renderer base go through a small cast helper first.
 */
#include "engine/render/RenderComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Resources.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StrokeRenderer.h"
#include "engine/render/TrailRenderer.h"

namespace eng {
namespace {
// Member pointers of the Renderer base, typed for the derived component's builder.
template <class T, class V>
V T::*base(V Renderer::*m) {
    // A pointer to an inherited member has the type of the class that declares it, so even
    // &MeshRenderer::color would be a Renderer pointer. The cast turns it into one of T, which
    // must derive from Renderer. Callers name T because no argument reveals it; V is deduced.
    return static_cast<V T::*>(m);
}
} // namespace

void registerRenderComponents() {
    // Loaders are chosen by resource type, and the string is handed on unchanged. What it means
    // depends on the type's own function: load for materials and controllers, named for sprites,
    // find for shaders.
    Resources::registerLoader<Material>([](const std::string& p) { return Material::load(p); });
    Resources::registerLoader<Sprite>([](const std::string& p) { return Sprite::named(p); });
    Resources::registerLoader<Shader>([](const std::string& p) { return Shader::find(p); });
    Resources::registerLoader<AnimatorController>([](const std::string& p) { return AnimatorController::load(p); });

    // The strings are the file keys and stand apart from the C++ names: "materials" is bound to
    // sharedMaterials. A member can be renamed freely, but changing a string changes what files
    // must say.
    auto& reg = ComponentRegistry::instance();
    // The "clear" field is text that the render system compares with "none", "depth" and "sky";
    // other values clear to the plain background colour.
    reg.add<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("cullingMask", &Camera::cullingMask)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("clear", &Camera::clear)
        .field("depth", &Camera::depth)
        .field("aspectOverride", &Camera::aspectOverride);
    reg.add<Light>("Light")
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("ambient", &Light::ambient);
    reg.add<MeshRenderer>("MeshRenderer")
        .field("materials", base<MeshRenderer>(&Renderer::sharedMaterials))
        .field("color", base<MeshRenderer>(&Renderer::color))
        .field("sortingOrder", base<MeshRenderer>(&Renderer::sortingOrder))
        .field("mesh", &MeshRenderer::mesh)
        .field("size", &MeshRenderer::size)
        .field("radius", &MeshRenderer::radius)
        .field("height", &MeshRenderer::height)
        .field("segments", &MeshRenderer::segments)
        .field("outline", &MeshRenderer::outline)
        .field("depth", &MeshRenderer::depth)
        .field("instanced", &MeshRenderer::instanced);
    reg.add<SpriteRenderer>("SpriteRenderer")
        .field("materials", base<SpriteRenderer>(&Renderer::sharedMaterials))
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", base<SpriteRenderer>(&Renderer::color))
        .field("size", &SpriteRenderer::size)
        .field("flipX", &SpriteRenderer::flipX)
        .field("flipY", &SpriteRenderer::flipY)
        .field("sortingOrder", base<SpriteRenderer>(&Renderer::sortingOrder));
    // A trail exposes no base colour: its quads blend startColor into endColor by age and are then
    // multiplied by the material's colour.
    reg.add<TrailRenderer>("TrailRenderer")
        .field("materials", base<TrailRenderer>(&Renderer::sharedMaterials))
        .field("time", &TrailRenderer::time)
        .field("startWidth", &TrailRenderer::startWidth)
        .field("endWidth", &TrailRenderer::endWidth)
        .field("startColor", &TrailRenderer::startColor)
        .field("endColor", &TrailRenderer::endColor)
        .field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .field("emitting", &TrailRenderer::emitting)
        .field("sortingOrder", base<TrailRenderer>(&Renderer::sortingOrder));
    // No sortingOrder here, because the render system draws strokes as one group before it sorts
    // the transparent items.
    reg.add<StrokeRenderer>("StrokeRenderer")
        .field("materials", base<StrokeRenderer>(&Renderer::sharedMaterials))
        .field("color", base<StrokeRenderer>(&Renderer::color))
        .field("width", &StrokeRenderer::width);
    // Particles expose neither materials nor a sorting order. They draw with their sprite's
    // texture, or the "particle" art without one, and enter the transparent sort with order 0.
    reg.add<ParticleSystem>("ParticleSystem")
        .field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("endSize", &ParticleSystem::endSize)
        .field("startColors", &ParticleSystem::startColors)
        .field("drag", &ParticleSystem::drag)
        .field("rotationSpeed", &ParticleSystem::rotationSpeed)
        .field("startColor", &ParticleSystem::startColor)
        .field("endColor", &ParticleSystem::endColor)
        .field("gravityModifier", &ParticleSystem::gravityModifier)
        .field("rateOverTime", &ParticleSystem::rateOverTime)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("shapeRadius", &ParticleSystem::shapeRadius)
        .field("coneAngle", &ParticleSystem::coneAngle)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("sprite", &ParticleSystem::sprite)
        .field("additive", &ParticleSystem::additive);
    reg.add<Animator>("Animator").field("controller", &Animator::controller).field("speed", &Animator::speed);
}

} // namespace eng
