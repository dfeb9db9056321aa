// ToggleGroup: toggles of which at most one is on (exactly one when switching off is
// not allowed and one is on).
// Depends on core.
#pragma once

#include "engine/core/Component.h"

#include <vector>

namespace eng {

class Toggle;

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    void registerToggle(Toggle& t);
    void unregisterToggle(Toggle& t);
    // Switches every other member off (with notification).
    void notifyToggleOn(Toggle& t);
    bool anyTogglesOn() const;
    const std::vector<Toggle*>& toggles() const { return mToggles; }

private:
    std::vector<Toggle*> mToggles;
};

} // namespace eng
