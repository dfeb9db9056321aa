/*
 * Keeps a toggle's flag, its check graphic and its group in step. Clicks and both setters go
 * through set(), which applies the group's rule, stores the flag, updates the graphic, has the
 * group switch the others off and notifies listeners last. The group holds raw pointers, so a
 * toggle has to unregister before it goes away; onDisable() and setGroup() do that.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/ToggleGroup.h"

#include <algorithm>

namespace eng {

void Toggle::awake() {
    Selectable::awake();
    showGraphic();
}

void Toggle::onEnable() {
    if (ToggleGroup* g = group.get()) {
        g->registerToggle(*this);
        if (on) g->notifyToggleOn(*this);
    }
}

void Toggle::onDisable() {
    if (ToggleGroup* g = group.get()) g->unregisterToggle(*this);
}

void Toggle::setGroup(ToggleGroup* g) {
    if (ToggleGroup* old = group.get()) old->unregisterToggle(*this);
    group = g ? g->refAs<ToggleGroup>() : Ref<ToggleGroup>();
    // A toggle that is not enabled only stores the group; onEnable() registers it later.
    if (g && isActiveAndEnabled()) {
        g->registerToggle(*this);
        if (on) g->notifyToggleOn(*this);
    }
}

void Toggle::setIsOn(bool value) { set(value, true); }
void Toggle::setIsOnWithoutNotify(bool value) { set(value, false); }

void Toggle::set(bool value, bool notify) {
    ToggleGroup* g = group.get();
    // The one that is on in a strict group stays on.
    if (!value && on && g && !g->allowSwitchOff && isActiveAndEnabled() &&
        std::count(g->toggles().begin(), g->toggles().end(), this))
        value = true;
    bool changed = value != on;
    on = value;
    showGraphic();
    if (on && g && isActiveAndEnabled()) g->notifyToggleOn(*this);
    if (changed && notify) onValueChanged.invoke(on);
}

void Toggle::onClick() { setIsOn(!on); }

void Toggle::showGraphic() {
    if (Graphic* g = graphic.get()) {
        Color tint = g->stateTint();
        // Only alpha carries the on state; the tint's other channels stay as they were.
        tint.a = on ? 1.0f : 0.0f;
        g->setStateTint(tint);
    }
}

void ToggleGroup::registerToggle(Toggle& t) {
    if (std::find(mToggles.begin(), mToggles.end(), &t) == mToggles.end()) mToggles.push_back(&t);
}

void ToggleGroup::unregisterToggle(Toggle& t) { std::erase(mToggles, &t); }

void ToggleGroup::notifyToggleOn(Toggle& t) {
    // Walks a copy, because the listeners called below may change mToggles.
    for (Toggle* other : std::vector<Toggle*>(mToggles))
        if (other != &t && other->isOn()) {
            // Switching off through the group is always allowed.
            other->on = false;
            // The flag is already false, so set() neither applies the strict group rule nor sees a
            // change. This call only refreshes the graphic, and the listeners are told on the next
            // line.
            other->setIsOnWithoutNotify(false);
            other->onValueChanged.invoke(false);
        }
}

bool ToggleGroup::anyTogglesOn() const {
    return std::any_of(mToggles.begin(), mToggles.end(), [](Toggle* t) { return t->isOn(); });
}

} // namespace eng
