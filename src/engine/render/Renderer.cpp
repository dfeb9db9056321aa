/*
 * Keeps a component's material slots and a parallel flag per slot saying whether this renderer
 * owns that material. The accessors that hand out own copies clone unowned slots first, leaving
 * the shared originals alone. Because the list is a public field, its length can change unseen, so
 * the flags are resized to match before they are read.
 */
#include "engine/render/Renderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderScene.h"

namespace eng {

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials[0];
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials[0] = std::move(m);
    mOwned.resize(sharedMaterials.size(), false);
    mOwned[0] = false;
    materialsChanged();
}

std::shared_ptr<Material> Renderer::material() {
    mOwned.resize(sharedMaterials.size(), false);
    if (sharedMaterials.empty()) {
        sharedMaterials.push_back(std::make_shared<Material>());
        // The resize above saw an empty list, so the new slot needs its flag added here.
        mOwned.push_back(true);
        materialsChanged();
    } else if (!mOwned[0]) {
        sharedMaterials[0] = sharedMaterials[0] ? sharedMaterials[0]->clone() : std::make_shared<Material>();
        mOwned[0] = true;
        materialsChanged();
    }
    return sharedMaterials[0];
}

void Renderer::setMaterial(std::shared_ptr<Material> m) {
    setSharedMaterial(std::move(m));
    // setSharedMaterial() has just made slot 0 and cleared its flag; setting it makes material()
    // return `m` itself, not a clone.
    mOwned[0] = true;
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    mOwned.resize(sharedMaterials.size(), false);
    bool changed = false;
    for (size_t i = 0; i < sharedMaterials.size(); ++i)
        if (!mOwned[i]) {
            sharedMaterials[i] = sharedMaterials[i] ? sharedMaterials[i]->clone() : std::make_shared<Material>();
            mOwned[i] = true;
            changed = true;
        }
    if (changed) materialsChanged();
    return sharedMaterials;
}

void Renderer::setMaterials(std::vector<std::shared_ptr<Material>> list) {
    sharedMaterials = std::move(list);
    // Uses assign because resize would keep old flags and pass off new shared materials as owned.
    mOwned.assign(sharedMaterials.size(), false);
    materialsChanged();
}

const std::shared_ptr<Material>& Renderer::drawMaterial(size_t i) const {
    // Static, so the returned reference outlives the call.
    static const std::shared_ptr<Material> fallback = [] {
        auto m = std::make_shared<Material>(Shader::standard(), "Default");
        m->setColor(Color(1, 1, 1, 1));
        return m;
    }();
    if (i < sharedMaterials.size() && sharedMaterials[i]) return sharedMaterials[i];
    return fallback;
}

void Renderer::onEnable() { RenderScene::of(*world()).add(*this); }
void Renderer::onDisable() { RenderScene::of(*world()).remove(*this); }

} // namespace eng
