// Portal: one of a pair of sibling rings. The vehicle moves itself through the pair;
// the portal only pulses its glow, faster while a passage is on.
#pragma once

#include "engine/core/Component.h"

#include <memory>

namespace eng {
class Material;
}

class Portal : public eng::Component {
public:
    bool mActivated = false;
    float mTimer = 0;
    std::shared_ptr<eng::Material> mMaterial; // own copy of the "Light" child's material

    void Activate();
    void Deactivate();

    void start() override;
    void update() override;
};
