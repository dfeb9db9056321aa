/*
 * Turns an object, transform or component into a weak reference plus an identity key, and answers
 * whether it still lives and in which world.
 */
#include "engine/tween/TweenTarget.h"

namespace eng {

TweenTarget::TweenTarget(GameObject& object) : mObject(object.weak_from_this()), mKey(&object), mSet(true) {}

TweenTarget::TweenTarget(Transform& transform) : TweenTarget(transform.gameObject()) {}

TweenTarget::TweenTarget(Component& component)
    : mComponent(component.weak_from_this()), mKey(&component), mSet(true) {}

TweenTarget::TweenTarget(const Ref<GameObject>& object) : mSet(true) {
    // mSet is already true, so an empty Ref leaves a target that is neither empty nor alive.
    if (GameObject* g = object.get()) *this = TweenTarget(*g);
}

TweenTarget::TweenTarget(const Ref<Transform>& transform) : mSet(true) {
    if (Transform* t = transform.get()) *this = TweenTarget(*t);
}

bool TweenTarget::alive() const {
    if (!mKey) return false;
    if (auto c = mComponent.lock()) return !c->destroyed();
    if (auto g = mObject.lock()) return !g->destroyed();
    return false;
}

World* TweenTarget::world() const {
    if (!alive()) return nullptr;
    if (auto c = mComponent.lock()) return c->world();
    // alive() has passed and no component is held, so it was the object that answered.
    return mObject.lock()->world();
}

} // namespace eng
