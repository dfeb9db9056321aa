// LevelPack: the root of a level template. Names the start marker and finds the
// template's goal and pad areas among its direct children.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

#include <vector>

class LevelPack : public eng::Component {
public:
    eng::Ref<eng::Transform> posPlayer; // the vehicle's start marker

    // The direct child named "WinArea", or nullptr.
    eng::Transform* GetCurrentGoal() const;
    // Direct children tagged "DrawArea", in child order; a new list on every call.
    std::vector<eng::Transform*> GetPadArea() const;
};
