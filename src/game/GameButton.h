// GameButton: ties the Button on its object to the game controller's handler named in
// the scene ("OnClickNextLevel"), so the scene file says which button does what. The
// controller is looked up at the click, so a button outlives no controller.
#pragma once

#include "engine/core/Component.h"

#include <string>

class GameManager;

class GameButton : public eng::Component {
public:
    using Handler = void (GameManager::*)();

    std::string onClick;

    void awake() override;

    // The controller's handler of that name; null when there is none.
    static Handler Find(const std::string& name);
};
