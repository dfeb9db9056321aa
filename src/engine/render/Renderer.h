// Renderer: what every drawn component shares: a material list, a tint and a sort
// order. The list holds shared materials (assets) until material() is asked for,
// which copies the first one for this renderer alone; later calls return that copy.
// Replacing the list with setMaterials() keeps exactly the materials given.
// Depends on Material and core.
#pragma once

#include "engine/core/Component.h"
#include "engine/render/Material.h"

#include <memory>
#include <vector>

namespace eng {

class Renderer : public Component {
public:
    std::vector<std::shared_ptr<Material>> sharedMaterials; // field "materials"
    Color color{1, 1, 1, 1}; // multiplies the material colour
    int sortingOrder = 0;    // among transparent draws, higher draws later

    std::shared_ptr<Material> sharedMaterial() const;
    void setSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy of the first material (made on first access).
    std::shared_ptr<Material> material();
    // Uses `m` as this renderer's own first material, without copying.
    void setMaterial(std::shared_ptr<Material> m);
    // Own copies of every material.
    const std::vector<std::shared_ptr<Material>>& materials();
    void setMaterials(std::vector<std::shared_ptr<Material>> list);

    // The material the renderer draws with in slot `i` (a default one when empty).
    const std::shared_ptr<Material>& drawMaterial(size_t i = 0) const;
    size_t materialCount() const { return sharedMaterials.size(); }

    void onEnable() override;
    void onDisable() override;

protected:
    virtual void materialsChanged() {}

private:
    std::vector<bool> mOwned;
};

} // namespace eng
