#include "engine/ui/Selectable.h"

#include "engine/core/GameObject.h"

namespace eng {

void Selectable::awake() {
    // Like the common engines: without a target set, the graphic on the same object.
    if (!targetGraphic)
        if (Graphic* g = gameObject().getComponent<Graphic>()) targetGraphic = g->refAs<Graphic>();
}

void Selectable::refreshState() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    if (!interactable) g->setStateTint(disabledColor);
    else if (mPressed) g->setStateTint(pressedColor);
    else g->setStateTint(normalColor);
}

} // namespace eng
