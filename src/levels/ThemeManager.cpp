/*
 * Gives a level its look by choosing one entry from each list with Pick() and writing it to the
 * background, the ground meshes, the portals or a hint's sprites. The setters share no state
 * beyond those lists and can run in any order. An empty list makes its setter return without
 * touching the scene.
 */
#include "levels/ThemeManager.h"

#include "objects/Portal.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"

#include <vector>

namespace {
// Entry `level` mod the list's length; null for an empty list (the look stays authored).
template <class T>
const T* Pick(const std::vector<T>& list, int level) {
    if (list.empty()) return nullptr;
    const int n = static_cast<int>(list.size());
    // The second modulo brings a negative level into range: with four entries, level -1 gives -1,
    // then 3, while level 6 gives 2 both times.
    return &list[((level % n) + n) % n];
}

void SetMeshMaterial(eng::Transform& t, const std::shared_ptr<eng::Material>& material) {
    if (auto* mesh = t.gameObject().getComponent<eng::MeshRenderer>()) mesh->setSharedMaterial(material);
}
} // namespace

void ThemeManager::SetBGTheme(int level) {
    const auto* sprite = Pick(sprLevels, level);
    if (sprite && bg) bg->sprite = *sprite;
}

void ThemeManager::SetMeshLand(eng::GameObject& land, int level) {
    const auto* material = Pick(matLevels, level);
    if (!material) return;
    for (eng::MeshRenderer* mesh : land.getComponentsInChildren<eng::MeshRenderer>()) mesh->setMaterials({*material});
}

void ThemeManager::SetPortalColor(eng::Transform& levelTransform, int level) {
    const auto* material = Pick(portalMaterials, level);
    if (!material) return;
    for (eng::Transform* child : levelTransform.children()) {
        for (Portal* portal : child->gameObject().getComponentsInChildren<Portal>()) {
            eng::Transform& t = portal->transform();
            // Just the first two children take the material; the childCount() test covers a portal
            // with fewer.
            for (size_t i = 0; i < 2 && i < t.childCount(); ++i) SetMeshMaterial(t.child(i), *material);
        }
    }
}

void ThemeManager::SetHelpColor(eng::Transform& drawArea, int level) {
    const eng::Color* color = Pick(helpColors, level);
    if (!color) return;
    std::vector<eng::Transform*> leaves{&drawArea};
    // An entry with children is swapped for them at the list's end. The erase moves the next entry
    // into slot i, so i advances on leaves alone.
    for (size_t i = 0; i < leaves.size();) {
        eng::Transform* entry = leaves[i];
        for (eng::Transform* child : entry->children()) leaves.push_back(child);
        if (entry->childCount() > 0) leaves.erase(leaves.begin() + static_cast<long>(i));
        else ++i;
    }
    for (eng::Transform* leaf : leaves)
        if (auto* sprite = leaf->gameObject().getComponent<eng::SpriteRenderer>()) sprite->color = *color;
}
