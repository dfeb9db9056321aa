// ThemeManager: the per-level look. Ground material, portal material and background
// picture are picked from short scene lists by the level number modulo each list.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <memory>
#include <vector>

namespace eng {
class GameObject;
class Material;
class Sprite;
class SpriteRenderer;
class Transform;
} // namespace eng

class ThemeManager : public eng::Component {
public:
    std::vector<std::shared_ptr<eng::Material>> matLevels;
    std::vector<std::shared_ptr<eng::Material>> portalMaterials;
    std::vector<std::shared_ptr<eng::Sprite>> sprLevels;
    std::vector<eng::Color> helpColors;
    eng::Ref<eng::SpriteRenderer> bg;

    void SetBGTheme(int level);
    void SetMeshLand(eng::GameObject& land, int level);
    void SetPortalColor(eng::Transform& levelTransform, int level);
    // Colours the leaves of a pad's hint graphics; no game path calls it.
    void SetHelpColor(eng::Transform& drawArea, int level);
};
