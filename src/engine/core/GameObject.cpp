/*
 * Keeps a scene node's activity, children and components in step with the world that runs it. A
 * change of activity first refreshes the cached flags down the subtree, then wakes the object or
 * puts it to sleep. An object without a world only updates its flags and lists.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

#include <algorithm>

namespace eng {

GameObject::GameObject(std::string name) : mName(std::move(name)), mTransform(*this) {}

GameObject::~GameObject() {
    // Other shared pointers may outlive this object, so components and children must not keep a
    // pointer back to it.
    for (auto& c : mComponents) c->mGameObject = nullptr;
    for (auto& child : mTransform.mChildren) child->mTransform.mParent = nullptr;
}

void GameObject::refreshActive() {
    const Transform* parent = mTransform.parent();
    mActiveInHierarchy = mActiveSelf && (!parent || parent->gameObject().mActiveInHierarchy);
    for (auto& child : mTransform.mChildren) child->refreshActive();
}

void GameObject::setActive(bool active) {
    if (mActiveSelf == active) return;
    // Under an inactive parent the own flag flips, but the world has nothing to wake or put to
    // sleep.
    bool parentActive = !mTransform.parent() || mTransform.parent()->gameObject().activeInHierarchy();
    mActiveSelf = active;
    refreshActive();
    if (!mWorld || !parentActive || mDestroyed) return;
    if (active) mWorld->wake(*this);
    else mWorld->sleep(*this);
}

void GameObject::attach(std::shared_ptr<Component> component) {
    component->mGameObject = this;
    Component& c = *component;
    mComponents.push_back(std::move(component));
    if (!mWorld) return;
    mWorld->registerSubtree(*this);
    mWorld->componentAdded(c);
    if (activeInHierarchy()) {
        if (!c.mAwoken) {
            c.mAwoken = true;
            c.awake();
        }
        // Tested after awake(), which may itself disable or destroy the component.
        if (c.enabled() && !c.mDestroyed) mWorld->enableComponent(c);
    }
}

void GameObject::detachComponent(Component& c) {
    auto it = std::find_if(mComponents.begin(), mComponents.end(), [&](auto& p) { return p.get() == &c; });
    if (it == mComponents.end()) return;
    auto keep = *it; // outlive the erase while fields are reset
    mComponents.erase(it);
    keep->mGameObject = nullptr;
}

} // namespace eng
