/*
 * Connects a component to its object and world; setEnabled() stores the flag and tells the world
 * only when the component is attached, not destroyed and active in the hierarchy.
 */
#include "engine/core/Component.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace eng {

// Needs an attached component, unlike world(), which gives null without one.
Transform& Component::transform() const { return mGameObject->transform(); }

World* Component::world() const { return mGameObject ? mGameObject->world() : nullptr; }

bool Component::isActiveAndEnabled() const { return mEnabled && !mDestroyed && mGameObject && mGameObject->activeInHierarchy(); }

void Component::setEnabled(bool enabled) {
    if (mEnabled == enabled) return;
    mEnabled = enabled;
    World* w = world();
    if (!w || mDestroyed || !mGameObject->activeInHierarchy()) return;
    if (enabled) w->enableComponent(*this);
    else w->disableComponent(*this);
}

const std::string& Component::typeName() const {
    // Static, so the reference returned for an unregistered type stays valid.
    static const std::string kNone;
    const auto* info = ComponentRegistry::instance().find(*this);
    return info ? info->name : kNone;
}

} // namespace eng
