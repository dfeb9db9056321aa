// Toggle: an on/off switch. A click flips it; in a group, switching one on switches
// the group's others off, and the one that is on stays on when clicked unless the
// group allows switching off. Value-changed listeners hear every change of the flag
// with the new value. Its `graphic` (a check mark) shows only while on.
// Depends on Selectable, Graphic and core.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace eng {

class ToggleGroup;

class Toggle : public Selectable {
public:
    bool on = true;   // field "isOn"
    Ref<ToggleGroup> group;
    Ref<Graphic> graphic;
    UiEvent<bool> onValueChanged;

    bool isOn() const { return on; }
    void setIsOn(bool value);
    void setIsOnWithoutNotify(bool value);
    void setGroup(ToggleGroup* g);

    void onClick() override;
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    void set(bool value, bool notify);
    void showGraphic();
};

} // namespace eng
