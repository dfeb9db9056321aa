/*
 * Keeps a scene's trees of objects, tells their components when to wake, start, update and die,
 * and drives all of it one frame at a time. An object enters through place or loadSceneNow, which
 * list its components by phase and then wake it; waking queues a component for its start, and only
 * started, active components get the phase callbacks. Calls to destroy and loadScene during a
 * frame just record the wish, and the end of the frame carries it out, destructions before the
 * load. Callbacks may change the lists being walked, so phase entries are nulled and squeezed out
 * later, and queued work is held by weak references.
 */
#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"

#include <algorithm>
#include <cstring>

namespace eng {
namespace {
// Null until a World is constructed. Each constructor saves the former value, so a world made
// while another is alive can hand it back when it goes.
World* gCurrent = nullptr;

// By index: a hook may add a system (a module made on first use), which moves the list.
template <class F>
void eachSystem(std::vector<std::unique_ptr<World::System>>& systems, F&& f) {
    // The size is read again each round, so a system added by a hook still gets that hook in this
    // pass. Systems are held by pointer, so the one being called stays put when the vector grows.
    for (size_t i = 0; i < systems.size(); ++i) f(*systems[i]);
}

// Xor first, then multiply, as FNV-1a does. The running value h carries over from call to call, so
// the order of calls matters; the product wraps modulo 2^64.
void hashBytes(uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}
} // namespace

World::World(uint64_t seed) : mRandom(seed) {
    mPreviousCurrent = gCurrent;
    gCurrent = this;
}

World::~World() {
    // Systems hear of the unloading while every object still exists, and mSystems is cleared last,
    // so an onDestroy callback can still reach its module.
    eachSystem(mSystems, [&](World::System& s) { s.onSceneUnloading(); });
    // Tear down every object with its callbacks so modules release what they hold.
    auto roots = mRoots;
    // Walks a copy, because destroyNow erases each root from mRoots. Objects marked to outlive
    // scene loads go too.
    for (auto& r : roots) destroyNow(*r);
    mRoots.clear();
    mSystems.clear();
    if (gCurrent == this) gCurrent = mPreviousCurrent;
}

World* World::current() { return gCurrent; }

// --- lifecycle plumbing ---

void World::registerSubtree(GameObject& g) {
    g.mWorld = this;
    for (auto& c : g.mComponents) {
        // Makes a second call on the same subtree harmless: a component already listed is not
        // listed twice.
        if (c->mRegistered) continue;
        c->mRegistered = true;
        for (int p = 0; p < 3; ++p) {
            // One bit per phase: bit 0 for fixed update, 1 for update, 2 for late update. A mask
            // of 5 (binary 101) would list the component for update only.
            if (c->mSkip & (1u << p)) continue;
            // The slot is the index the next push_back fills. It lets unregister clear the entry
            // without a search.
            c->mPhaseSlot[p] = static_cast<uint32_t>(mPhase[p].size());
            mPhase[p].push_back(c.get());
        }
    }
    for (auto& child : g.mTransform.mChildren) registerSubtree(*child);
}

void World::componentAdded(Component& c) {
    eachSystem(mSystems, [&](World::System& s) { s.onComponentAdded(c); });
}

void World::unregister(Component& c) {
    if (!c.mRegistered) return;
    c.mRegistered = false;
    for (int p = 0; p < 3; ++p) {
        if (c.mPhaseSlot[p] == Component::kNoSlot) continue;
        // Nulled rather than erased, so a pass running over this list keeps its indices; the dirty
        // flag has compactPhase close the gap later.
        mPhase[p][c.mPhaseSlot[p]] = nullptr;
        c.mPhaseSlot[p] = Component::kNoSlot;
        mPhaseDirty[p] = true;
    }
}

void World::enableComponent(Component& c) {
    if (c.mEnabledNotified || c.mDestroyed) return;
    // Set before the callback, so a nested call returns at once. The flag also pairs the hooks: no
    // second onEnable without an onDisable between them.
    c.mEnabledNotified = true;
    // A component enabled, disabled and enabled again before its start is queued twice; runStarts
    // checks mStarted, so start still runs once.
    if (!c.mStarted) mStartQueue.push_back(c.weak_from_this());
    c.onEnable();
}

void World::disableComponent(Component& c) {
    if (!c.mEnabledNotified) return;
    c.mEnabledNotified = false;
    c.onDisable();
}

// Awake (first time) and OnEnable for everything in the subtree that is now active.
void World::wake(GameObject& g) {
    // Tests only the object's own flag. place and loadSceneNow check the whole chain of parents
    // first, and the recursion below goes down from an active parent.
    if (!g.mActiveSelf || g.mDestroyed) return;
    // Copy: awake may add components or children.
    auto comps = g.mComponents;
    for (auto& c : comps) {
        // An earlier awake may have destroyed this component or taken it off the object; the
        // copied list still holds it.
        if (c->mDestroyed || c->mGameObject != &g) continue;
        if (!c->mAwoken) {
            // Marked before the call, so a nested wake of the same object cannot run awake twice.
            c->mAwoken = true;
            c->awake();
        }
        if (!g.mActiveSelf || g.mDestroyed) return; // awake deactivated its object
        if (c->mEnabled) enableComponent(*c);
    }
    // Children wake after all of this object's components. The copy may hold a child that an awake
    // has since moved or destroyed; the parent test skips it.
    auto children = g.mTransform.mChildren;
    for (auto& child : children)
        if (child->mTransform.mParent == &g.mTransform) wake(*child);
}

// Children whose own flag is off are skipped with their subtrees. Components that never got
// onEnable are passed over by disableComponent.
void World::sleep(GameObject& g) {
    for (auto& c : g.mComponents) disableComponent(*c);
    for (auto& child : g.mTransform.mChildren)
        if (child->mActiveSelf) sleep(*child);
}

// --- objects ---

GameObject& World::createObject(const std::string& name, Transform* parent) {
    return adopt(std::make_shared<GameObject>(name), parent, false);
}

GameObject& World::adopt(std::shared_ptr<GameObject> object, Transform* parent, bool worldPositionStays) {
    return place(std::move(object), parent, worldPositionStays, worldPositionStays);
}

// The object's current local pose is read as its world pose when `keepWorldPose`
// (and its scale as world scale when `keepWorldScale`), and converted under `parent`.
GameObject& World::place(std::shared_ptr<GameObject> object, Transform* parent, bool keepWorldPose, bool keepWorldScale) {
    // Stays valid after the pointer is moved away below, since the parent's list or mRoots then
    // owns the object.
    GameObject& g = *object;
    if (parent) {
        Vec3 wp = g.transform().localPosition();
        Quat wr = g.transform().localRotation();
        Vec3 ws = g.transform().localScale();
        g.mTransform.mParent = &parent->gameObject().transform();
        parent->mChildren.push_back(std::move(object));
        g.refreshActive();
        if (keepWorldPose) {
            g.mTransform.setPosition(wp);
            g.mTransform.setRotation(wr);
        }
        if (keepWorldScale) {
            // Divides the wanted world scale by the parent's, axis by axis: 6 under a parent of 2
            // gives a local 3. An axis where the parent's scale is 0 keeps the value undivided.
            Vec3 ps = parent->lossyScale();
            auto div = [](float a, float b) { return b != 0 ? a / b : a; };
            g.mTransform.setLocalScale(Vec3(div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)));
        }
    } else {
        mRoots.push_back(std::move(object));
    }
    g.mTransform.touch();
    // Must come before wake: awake may use the object's world, which is set here for the whole
    // subtree.
    registerSubtree(g);
    if (g.activeInHierarchy()) wake(g);
    return g;
}

GameObject& World::instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
    auto copy = cloneHierarchy(original);
    copy->setName(original.name() + "(Clone)");
    // Writes the original's world pose into the copy's local fields, which is the form place
    // expects. An original without a world keeps its local pose, and place then reads that as the
    // world pose.
    if (worldPositionStays && original.world()) {
        copy->transform().setLocalPosition(original.transform().position());
        copy->transform().setLocalRotation(original.transform().rotation());
        copy->transform().setLocalScale(original.transform().lossyScale());
    }
    return place(std::move(copy), parent, worldPositionStays, worldPositionStays);
}

// Position and rotation are world values; the scale stays the original's own.
GameObject& World::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent) {
    auto copy = cloneHierarchy(original);
    copy->setName(original.name() + "(Clone)");
    copy->transform().setLocalPosition(position);
    copy->transform().setLocalRotation(rotation);
    return place(std::move(copy), parent, true, false);
}

void World::destroy(GameObject& object, float delaySeconds) {
    if (object.mDestroyed) return;
    if (delaySeconds > 0) {
        // Due by scaled game time: asked at 10 with a delay of 2.5, it falls due at the end of the
        // first frame whose time reaches 12.5, and a time scale of 0 holds it back.
        // mPendingDestroy stays unset, so an immediate destroy can still overtake it.
        mDelayed.push_back({mTime.time + delaySeconds, object.weak_from_this()});
        return;
    }
    if (object.mPendingDestroy) return;
    object.mPendingDestroy = true;
    mPendingObjects.push_back(object.weak_from_this());
}

void World::destroy(Component& component) {
    if (component.mDestroyed) return;
    // The same component may be queued twice; destroyComponentNow ignores the second request.
    mPendingComponents.push_back(component.weak_from_this());
}

// The mark goes on the root because unloadScene looks at roots only, so the whole tree around the
// object survives.
void World::dontDestroyOnLoad(GameObject& object) { object.transform().root().gameObject().mDontDestroyOnLoad = true; }

void World::destroyComponentNow(Component& c) {
    if (c.mDestroyed) return;
    disableComponent(c);
    // A component that never awoke gets no onDestroy, so the two hooks stay paired. onDisable has
    // already run by now.
    if (c.mAwoken) c.onDestroy();
    c.mDestroyed = true;
    unregister(c);
}

void World::destroyNow(GameObject& g) {
    if (g.mDestroyed) return;
    // Set before any callback: nested calls return at once, and the children destroyed below see
    // that they need not erase themselves from this object's list.
    g.mDestroyed = true;
    auto self = g.shared_from_this(); // keep alive through the callbacks
    for (auto& c : g.mComponents) disableComponent(*c);
    auto children = g.mTransform.mChildren;
    // Children are finished completely before this object's own onDestroy calls, but after its
    // components were disabled.
    for (auto& child : children) destroyNow(*child);
    for (auto& c : g.mComponents) {
        if (c->mDestroyed) continue;
        if (c->mAwoken) c->onDestroy();
        c->mDestroyed = true;
        unregister(*c);
    }
    if (Transform* parent = g.mTransform.mParent) {
        // A parent going down with us clears its whole list at once.
        if (!parent->gameObject().mDestroyed) {
            auto& siblings = parent->mChildren;
            if (auto it = std::find(siblings.begin(), siblings.end(), self); it != siblings.end()) siblings.erase(it);
        }
        g.mTransform.mParent = nullptr;
    } else {
        if (auto it = std::find(mRoots.begin(), mRoots.end(), self); it != mRoots.end()) mRoots.erase(it);
    }
    // Drops the references the destroyed children left here. Those that nothing else holds are
    // freed now.
    g.mTransform.mChildren.clear();
}

void World::applyDestructions() {
    // Destroying may ask for more destruction (OnDestroy); run until settled.
    for (int guard = 0; guard < 64 && (!mPendingObjects.empty() || !mPendingComponents.empty()); ++guard) {
        // Moved out first, so requests made by the callbacks collect in a fresh list for the next
        // round. Components go before objects in each round. After 64 rounds the rest waits for
        // the next frame, which keeps endless requests from hanging this one.
        auto comps = std::move(mPendingComponents);
        mPendingComponents.clear();
        for (auto& w : comps)
            if (auto c = w.lock()) {
                destroyComponentNow(*c);
                if (c->mGameObject) c->mGameObject->detachComponent(*c);
            }
        auto objects = std::move(mPendingObjects);
        mPendingObjects.clear();
        for (auto& w : objects)
            if (auto g = w.lock()) destroyNow(*g);
    }
    // No phase pass is running here, so the gaps left by unregister can be closed.
    for (int p = 0; p < 3; ++p) compactPhase(p);
}

// --- look-ups ---

GameObject* World::firstActive(const std::function<bool(const GameObject&)>& match) const {
    // The visitor's result says whether to go on, so the walk of a tree ends at its first match,
    // and the outer loop then skips the remaining roots.
    GameObject* found = nullptr;
    for (auto& r : mRoots) {
        r->visit(false, [&](GameObject& g) {
            if (!g.mDestroyed && match(g)) found = &g;
            return !found;
        });
        if (found) break;
    }
    return found;
}

GameObject* World::find(const std::string& name) const {
    return firstActive([&](const GameObject& g) { return g.name() == name; });
}

GameObject* World::findWithTag(const std::string& tag) const {
    return firstActive([&](const GameObject& g) { return g.tag() == tag; });
}

std::vector<GameObject*> World::findAllWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    // The predicate refuses every object, so the search never stops early; the matches are
    // gathered as a side effect.
    firstActive([&](const GameObject& g) {
        if (g.tag() == tag) out.push_back(const_cast<GameObject*>(&g));
        return false;
    });
    return out;
}

size_t World::objectCount() const {
    size_t n = 0;
    for (auto& r : mRoots)
        r->visit(true, [&](GameObject&) {
            ++n;
            return true;
        });
    return n;
}

uint64_t World::stateHash() const {
    uint64_t h = 1469598103934665603ull;
    for (auto& r : mRoots)
        r->visit(true, [&](GameObject& g) {
            hashBytes(h, g.name().data(), g.name().size());
            Vec3 p = g.transform().position();
            Quat q = g.transform().rotation();
            // Floats are hashed by their bits, so the smallest drift changes the result, and even
            // 0.0 and -0.0 differ. Inactive objects count too, and the order of the objects
            // matters.
            float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
            hashBytes(h, v, sizeof v);
            bool active = g.activeSelf();
            hashBytes(h, &active, sizeof active);
            return true;
        });
    return h;
}

// --- scenes ---

void World::loadScene(const std::string& name) { mRequestedScene = name; }

void World::unloadScene() {
    eachSystem(mSystems, [&](World::System& s) { s.onSceneUnloading(); });
    auto roots = mRoots;
    for (auto& r : roots)
        if (!r->mDontDestroyOnLoad) destroyNow(*r);
    mPendingObjects.clear();
    mPendingComponents.clear();
    // Entries for objects that outlived the unloading keep their due time.
    mDelayed.erase(std::remove_if(mDelayed.begin(), mDelayed.end(), [](const Delayed& d) { return d.object.expired(); }),
                   mDelayed.end());
}

bool World::loadSceneNow(const std::string& name) {
    std::vector<std::shared_ptr<GameObject>> roots;
    // Read in full before anything is torn down, so a failed load leaves the running scene as it
    // was.
    if (!Resources::readScene("scenes/" + name + ".json", roots)) return false;
    unloadScene();
    mSceneName = name;
    ++mSceneLoads;
    // Register every object first so every Awake runs before any Start.
    std::vector<GameObject*> added;
    for (auto& r : roots) {
        added.push_back(r.get());
        mRoots.push_back(std::move(r));
        registerSubtree(*added.back());
    }
    for (GameObject* g : added)
        if (!g->mDestroyed && g->activeInHierarchy()) wake(*g);
    eachSystem(mSystems, [&](World::System& s) { s.onSceneLoaded(); });
    return true;
}

void World::applySceneLoad() {
    if (!mRequestedScene) return;
    std::string name = std::move(*mRequestedScene);
    // Cleared before loading, so a loadScene call made by an awake or start of the new scene is
    // kept for the end of the next frame. Of several requests in one frame, the last one wins.
    mRequestedScene.reset();
    if (!loadSceneNow(name)) {
        Log::error("scene", "scene \"" + name + "\" could not be loaded; keeping the current one");
        return;
    }
    // Every Start runs now, before the scene's first frame, so that frame draws a level
    // already set up, and systems may prepare what it shows.
    runStarts();
    eachSystem(mSystems, [&](World::System& s) { s.onSceneStarted(); });
}

// --- the frame ---

void World::compactPhase(int phase) {
    if (!mPhaseDirty[phase]) return;
    mPhaseDirty[phase] = false;
    auto& list = mPhase[phase];
    // Closes gaps in place and keeps the order: [A, null, B] becomes [A, B], and B's slot changes
    // from 2 to 1.
    size_t out = 0;
    for (Component* c : list)
        if (c) {
            c->mPhaseSlot[phase] = static_cast<uint32_t>(out);
            list[out++] = c;
        }
    list.resize(out);
}

// A component whose class keeps the default hook leaves that phase's list for good.
template <class F>
void World::forEachLive(int phase, F&& f) {
    const uint8_t skipBit = static_cast<uint8_t>(1u << phase);
    // Indexed rather than iterated, since a callback that adds components can make the vector
    // reallocate. It does not shrink before compactPhase below.
    auto& list = mPhase[phase];
    size_t n = list.size(); // components added during the pass wait for the next
    for (size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (!c || !c->mStarted || !c->isActiveAndEnabled()) continue;
        f(*c);
        // The bit is looked at after the call, so a hook that sets it is dropped from then on. The
        // second test covers a component that was unregistered during its own callback.
        if ((c->mSkip & skipBit) && list[i] == c) {
            list[i] = nullptr;
            c->mPhaseSlot[phase] = Component::kNoSlot;
            mPhaseDirty[phase] = true;
        }
    }
    compactPhase(phase);
}

void World::runStarts() {
    // Taken out whole, so a component enabled by one of these starts waits for the next runStarts
    // call.
    auto queue = std::move(mStartQueue);
    mStartQueue.clear();
    for (auto& w : queue) {
        auto c = w.lock();
        // One that was disabled again is queued anew when next enabled.
        if (!c || c->mStarted || !c->isActiveAndEnabled()) continue;
        c->mStarted = true;
        c->start();
    }
}

void World::runFixedSteps() {
    mAccumulator += mTime.scaledDeltaTime;
    const double step = Time::kFixedStep;
    // The small addition guards the cast: a quotient of 4.9999999 would otherwise be cut to 4
    // steps instead of 5.
    int maxSteps = static_cast<int>(Time::kMaxStepsPerFrame / Time::kFixedStep + 1e-6);
    int steps = 0;
    // The tolerance lets a sum that rounding left just under a step count as a full one. The time
    // scale is read each round, so a callback that pauses the game stops the remaining steps.
    while (mAccumulator + 1e-9 >= step && steps < maxSteps && mTime.timeScale > 0) {
        mAccumulator -= step;
        ++steps;
        mTime.inFixedStep = true;
        forEachLive(0, [](Component& c) { c.fixedUpdate(); });
        eachSystem(mSystems, [&](World::System& s) { s.onFixedStep(Time::kFixedStep); });
        mTime.inFixedStep = false;
        // Advanced after the hooks, so during a step fixedTime still shows the time at which that
        // step begins.
        mTime.fixedTime += step;
    }
    if (steps == maxSteps && mAccumulator >= step) mAccumulator = 0; // drop what we cannot catch up
}

void World::frame(float unscaledDt, const PointerState& pointer, std::vector<std::string> keys) {
    // 1. Input.
    mInput.beginFrame(pointer, std::move(keys));
    // The clock is advanced only below, so these hooks still see the previous frame's times.
    eachSystem(mSystems, [&](World::System& s) { s.onInput(); });
    mTime.unscaledDeltaTime = unscaledDt;
    // A long hitch is capped before scaling, so game time falls behind real time instead of
    // jumping; unscaledTime gets the full amount.
    mTime.scaledDeltaTime = std::min(unscaledDt, Time::kMaxStepsPerFrame) * mTime.timeScale;
    mTime.unscaledTime += unscaledDt;
    mTime.time += mTime.scaledDeltaTime;
    ++mTime.frameCount;

    // Components that appeared since the last frame start before anything else runs.
    runStarts();
    // 2. Physics steps.
    runFixedSteps();
    // 3. Update.
    runStarts();
    // The starts just above take in components enabled by the first starts or by the physics
    // steps, so those are updated in this same frame.
    forEachLive(1, [](Component& c) { c.update(); });
    // 4. Routines. 5. Tweens and delayed calls.
    eachSystem(mSystems, [&](World::System& s) { s.onRoutines(); });
    eachSystem(mSystems, [&](World::System& s) { s.onTweens(); });
    // 6. Late update, render.
    forEachLive(2, [](Component& c) { c.lateUpdate(); });
    eachSystem(mSystems, [&](World::System& s) { s.onRender(); });
    // 7. End of frame: delayed destructions come due, destructions, scene load.
    for (auto it = mDelayed.begin(); it != mDelayed.end();) {
        if (it->at <= mTime.time) {
            // With no delay given, this only queues the object, and applyDestructions below takes
            // it in the same frame, along with whatever the onEndOfFrame hooks ask for.
            if (auto g = it->object.lock()) destroy(*g);
            it = mDelayed.erase(it);
        } else {
            ++it;
        }
    }
    eachSystem(mSystems, [&](World::System& s) { s.onEndOfFrame(); });
    applyDestructions();
    applySceneLoad();
}

} // namespace eng
