// TweenTarget: the object a tween or delayed call acts on, held weakly. Once the object
// (or component) is destroyed the target is dead and the tween is dropped unrun.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

#include <memory>
#include <type_traits>

namespace eng {

class World;

class TweenTarget {
public:
    TweenTarget() = default;
    TweenTarget(GameObject& object);
    TweenTarget(Transform& transform);
    TweenTarget(Component& component);
    // An empty Ref gives a dead target: whatever is tied to it never runs.
    TweenTarget(const Ref<GameObject>& object);
    TweenTarget(const Ref<Transform>& transform);
    template <class T>
        requires std::is_base_of_v<Component, T>
    TweenTarget(const Ref<T>& component) {
        mSet = true;
        if (T* c = component.get()) *this = TweenTarget(static_cast<Component&>(*c));
    }

    bool empty() const { return !mSet; }
    // False once the object or component is destroyed (or was never there).
    bool alive() const;
    // Identity for killTweensOf: a transform and its object are the same target.
    const void* key() const { return mKey; }
    // The world the object lives in; nullptr when dead or outside any world.
    World* world() const;

private:
    std::weak_ptr<GameObject> mObject;
    std::weak_ptr<Component> mComponent;
    const void* mKey = nullptr;
    bool mSet = false;
};

} // namespace eng
