// World: the running scene. Owns the root objects, runs the frame loop in the order
// the game relies on, and applies destructions and scene loads at the end of a frame.
//
// One frame: input -> physics steps (FixedUpdate, step, contact events) -> Update ->
// routines -> tweens and delayed calls -> LateUpdate, render -> destructions -> scene load.
// Engine modules (physics, tweens, routines, rendering) hook in as Systems.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace eng {

class World {
public:
    // A module's part of the frame. Every hook is optional.
    class System {
    public:
        virtual ~System() = default;
        virtual void onInput() {} // after the frame's input is read, before anything else runs
        virtual void onFixedStep(float /*dt*/) {} // after every component's FixedUpdate
        virtual void onRoutines() {}
        virtual void onTweens() {}
        virtual void onRender() {} // after LateUpdate
        virtual void onEndOfFrame() {}
        virtual void onSceneUnloading() {} // before the scene's objects are destroyed
        virtual void onSceneLoaded() {}
        virtual void onSceneStarted() {} // a scene loaded at the end of a frame has run its Starts
        virtual void onComponentAdded(Component& /*c*/) {} // to an object already in the world

    protected:
        World* world() const { return mWorld; }

    private:
        friend class World;
        World* mWorld = nullptr;
    };

    explicit World(uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world the game code runs in (the last one constructed and still alive).
    static World* current();

    Time& time() { return mTime; }
    const Time& time() const { return mTime; }
    Random& random() { return mRandom; }
    Input& input() { return mInput; }

    template <class S>
    S* system() const {
        for (auto& s : mSystems)
            if (auto* t = dynamic_cast<S*>(s.get())) return t;
        return nullptr;
    }
    template <class S, class... Args>
    S& addSystem(Args&&... args) {
        auto s = std::make_unique<S>(std::forward<Args>(args)...);
        S& ref = *s;
        s->mWorld = this;
        mSystems.push_back(std::move(s));
        return ref;
    }

    // --- objects ---
    GameObject& createObject(const std::string& name, Transform* parent = nullptr);
    // Takes a worldless object (built by a loader) into the scene and wakes it.
    GameObject& adopt(std::shared_ptr<GameObject> object, Transform* parent = nullptr, bool worldPositionStays = false);
    // Copies a template with its hierarchy; the copy is named "<name>(Clone)". Under a
    // parent it keeps the original's world pose (position, rotation and scale) when
    // worldPositionStays, else its local pose.
    GameObject& instantiate(const GameObject& original, Transform* parent = nullptr, bool worldPositionStays = false);
    GameObject& instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    void destroy(GameObject& object, float delaySeconds = 0);
    void destroy(Component& component);
    void dontDestroyOnLoad(GameObject& object);

    const std::vector<std::shared_ptr<GameObject>>& roots() const { return mRoots; }
    // Active objects only, depth-first over the roots in order.
    GameObject* find(const std::string& name) const;
    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findAllWithTag(const std::string& tag) const;
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const {
        for (auto& r : mRoots)
            if (T* t = r->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    // --- scenes ---
    // Loads "scenes/<name>.json" at the end of this frame.
    void loadScene(const std::string& name);
    // Loads at once (start-up, tests). False with a logged message on failure.
    bool loadSceneNow(const std::string& name);
    const std::string& sceneName() const { return mSceneName; }
    int sceneLoadCount() const { return mSceneLoads; }

    // --- the frame ---
    // Runs one frame of `unscaledDt` real seconds with the given input.
    void frame(float unscaledDt, const PointerState& pointer = {}, std::vector<std::string> keys = {});

    // A hash of every live object's name and world pose (determinism checks).
    uint64_t stateHash() const;
    size_t objectCount() const;

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    GameObject& place(std::shared_ptr<GameObject> object, Transform* parent, bool keepWorldPose, bool keepWorldScale);
    void registerSubtree(GameObject& g);
    void componentAdded(Component& c);
    // The first active, live object (depth-first over the roots) that matches.
    GameObject* firstActive(const std::function<bool(const GameObject&)>& match) const;
    void wake(GameObject& g);
    void sleep(GameObject& g);
    void enableComponent(Component& c);
    void disableComponent(Component& c);
    void destroyNow(GameObject& g);
    void destroyComponentNow(Component& c);
    void unregister(Component& c);
    void runFixedSteps();
    void runStarts();
    template <class F>
    void forEachLive(int phase, F&& f);
    void applyDestructions();
    void applySceneLoad();
    void unloadScene();

    Time mTime;
    Random mRandom;
    Input mInput;
    double mAccumulator = 0;
    std::vector<std::unique_ptr<System>> mSystems;
    std::vector<std::shared_ptr<GameObject>> mRoots;
    // Per phase (fixed update, update, late update), the components that may need it;
    // nullptr marks a removed entry until the list is compacted after its pass.
    std::vector<Component*> mPhase[3];
    bool mPhaseDirty[3] = {false, false, false};
    void compactPhase(int phase);
    std::vector<std::weak_ptr<Component>> mStartQueue; // enabled, not yet started
    std::vector<std::weak_ptr<GameObject>> mPendingObjects;
    std::vector<std::weak_ptr<Component>> mPendingComponents;
    struct Delayed {
        double at;
        std::weak_ptr<GameObject> object;
    };
    std::vector<Delayed> mDelayed;
    std::optional<std::string> mRequestedScene;
    std::string mSceneName;
    int mSceneLoads = 0;
    World* mPreviousCurrent = nullptr;
};

} // namespace eng
