// Component: behaviour attached to a game object. The world calls the lifecycle hooks:
// awake (once, when the object first becomes active), onEnable/onDisable (each time
// the component becomes or stops being active and enabled), start (once, before the
// first update while enabled), update, fixedUpdate (per physics step), lateUpdate,
// onDestroy. Contact hooks are called by the physics module after each step.
#pragma once

#include "engine/core/Ref.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <string>

namespace eng {

class GameObject;
class Transform;
class World;
class Collider;
struct Collision;

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *mGameObject; }
    Transform& transform() const;
    World* world() const;

    bool enabled() const { return mEnabled; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool destroyed() const { return mDestroyed; }

    // The registered type name ("Coin"), or "" for an unregistered type.
    const std::string& typeName() const;

    template <class T>
        requires std::is_polymorphic_v<T>
    Ref<T> refAs() {
        return Ref<T>(std::dynamic_pointer_cast<T>(shared_from_this()));
    }

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    // The defaults mark the component as not needing the phase, so the world skips it
    // from then on; an override must not call them.
    virtual void update() { mSkip |= kSkipUpdate; }
    virtual void fixedUpdate() { mSkip |= kSkipFixed; }
    virtual void lateUpdate() { mSkip |= kSkipLate; }
    virtual void onDisable() {}
    virtual void onDestroy() {}

    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*collision*/) {}

    // Whether the component's type overrides a trigger hook. The physics world skips
    // trigger pairs that no component on either side can hear.
    bool hearsTriggers() const { return mHearsTriggers; }

    template <class T>
    static constexpr bool typeHearsTriggers() {
        using Hook = void (Component::*)(Collider&);
        if constexpr (requires {
                          &T::onTriggerEnter;
                          &T::onTriggerExit;
                      })
            return !std::is_same_v<decltype(&T::onTriggerEnter), Hook> ||
                   !std::is_same_v<decltype(&T::onTriggerExit), Hook>;
        else
            return true; // hidden or overloaded: an override
    }

    // Every component is made here, where its concrete type is known.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<Component&>(*c).mHearsTriggers = typeHearsTriggers<T>();
        return c;
    }

private:
    friend class GameObject;
    friend class World;
    static constexpr uint8_t kSkipFixed = 1, kSkipUpdate = 2, kSkipLate = 4; // bit = 1 << phase
    uint8_t mSkip = 0;

    GameObject* mGameObject = nullptr;
    bool mEnabled = true;
    bool mAwoken = false;
    bool mStarted = false;
    bool mEnabledNotified = false; // onEnable sent, onDisable not yet
    bool mDestroyed = false;
    bool mRegistered = false; // in the world's phase lists
    bool mHearsTriggers = true; // a type made elsewhere may listen
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    uint32_t mPhaseSlot[3] = {kNoSlot, kNoSlot, kNoSlot}; // fixed update, update, late update
};

} // namespace eng
