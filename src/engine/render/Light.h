// Light: the scene's directional key light, shining along its transform's forward,
// with the ambient term that keeps faces turned away from it readable. The render
// system uses the first enabled light; without one it uses a default from upper left.
// Depends on core and math.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace eng {

class Light : public Component {
public:
    Color color{1, 1, 1, 1};
    float intensity = 0.8f;
    Color ambient{0.35f, 0.36f, 0.4f, 1};

    Vec3 direction() const; // world direction the light travels

    void onEnable() override;
    void onDisable() override;
};

} // namespace eng
