// Selectable: the part of buttons and toggles that takes presses. It is pressable
// while interactable, enabled and active; its target graphic shows the state with a
// tint: normal, pressed (darker while held on it) or disabled (greyed, half faded).
// Depends on Graphic and core.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"

namespace eng {

class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.75f, 0.75f, 0.75f, 1};
    Color disabledColor{0.75f, 0.75f, 0.75f, 0.5f};

    bool isInteractable() const { return interactable && isActiveAndEnabled(); }
    void setInteractable(bool on) { interactable = on; }
    bool pressed() const { return mPressed; }

    // Called by the interface's routing.
    void setPressed(bool pressed) { mPressed = pressed; }
    virtual void onClick() {}
    // Applies the state tint to the target graphic.
    void refreshState();

    void awake() override;

private:
    bool mPressed = false;
};

} // namespace eng
