// GameObject: a named node of the scene with a tag, a layer, an own active flag, one
// transform and a list of components. Objects belong to a world (the running scene)
// or to none (templates held by resources, which never receive lifecycle calls).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class World;

class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }
    const std::string& tag() const { return mTag; }
    void setTag(std::string tag) { mTag = std::move(tag); }
    bool compareTag(const std::string& tag) const { return mTag == tag; }
    int layer() const { return mLayer; }
    void setLayer(int layer) { mLayer = layer; }

    bool activeSelf() const { return mActiveSelf; }
    // Kept up to date on every activity and parent change (read every frame per component).
    bool activeInHierarchy() const { return mActiveInHierarchy; }
    void setActive(bool active);

    Transform& transform() { return mTransform; }
    const Transform& transform() const { return mTransform; }
    World* world() const { return mWorld; }
    bool destroyed() const { return mDestroyed; }

    template <class T>
        requires(std::is_same_v<T, GameObject> || std::is_same_v<T, Transform>)
    Ref<T> refAs() {
        if constexpr (std::is_same_v<T, GameObject>) return Ref<T>(shared_from_this());
        else return Ref<T>(std::shared_ptr<T>(shared_from_this(), &mTransform));
    }

    // Adds a component; in a world it is awoken at once when the object is active.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = Component::make<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    void attach(std::shared_ptr<Component> component);

    template <class T>
    T* getComponent() const {
        for (auto& c : mComponents)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : mComponents)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        return out;
    }
    // This object, then its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) {
        T* found = nullptr;
        visit(includeInactive, [&](GameObject& g) {
            if (!found) found = g.getComponent<T>();
            return !found;
        });
        return found;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        visit(includeInactive, [&](GameObject& g) {
            for (T* t : g.getComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T>
    T* getComponentInParent() {
        for (Transform* t = &mTransform; t; t = t->parent())
            if (T* c = t->gameObject().getComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return mComponents; }

    // Depth-first walk; the visitor returns false to stop.
    template <class F>
    bool visit(bool includeInactive, F&& f) {
        if (!includeInactive && !mActiveSelf) return true;
        if (!f(*this)) return false;
        for (auto& child : mTransform.mChildren)
            if (!child->visit(includeInactive, f)) return false;
        return true;
    }

private:
    friend class World;
    friend class Transform;
    void detachComponent(Component& c);
    // Recomputes the cached activity of this object and its descendants.
    void refreshActive();

    std::string mName;
    std::string mTag = "Untagged";
    int mLayer = 0;
    bool mActiveSelf = true;
    bool mActiveInHierarchy = true;
    bool mDestroyed = false;
    bool mPendingDestroy = false;
    bool mDontDestroyOnLoad = false;
    World* mWorld = nullptr;
    Transform mTransform;
    std::vector<std::shared_ptr<Component>> mComponents;
};

template <class T>
    requires(std::is_same_v<T, GameObject> || std::is_same_v<T, Transform>)
Ref<T> Transform::refAs() {
    return mOwner->refAs<T>();
}

} // namespace eng
