// PrefabRef<C>: the component C at the root of a prefab asset, built when first asked
// for, or a plain reference to a live or template object. A scene that lists many
// templates ({"asset": "Levels/Hill"}) then holds only those in use: the rest stay a
// path until their turn comes. A file read checks the prefab builds, so a broken one
// still fails its scene's load with the loader's message; the check keeps nothing.
#pragma once

#include "engine/core/Ref.h"
#include "engine/core/Resources.h"

#include <string>

namespace eng {

template <class C>
class PrefabRef {
public:
    PrefabRef() = default;
    PrefabRef(std::nullptr_t) {}
    PrefabRef(Ref<C> target) : mTarget(std::move(target)) {}

    static PrefabRef asset(std::string path) {
        PrefabRef r;
        r.mPath = std::move(path);
        return r;
    }

    // Builds the template on first use (Resources keeps it); nullptr when it cannot be
    // built or its root has no C.
    C* get() const {
        if (C* c = mTarget.get()) return c;
        if (mPath.empty()) return nullptr;
        auto root = Resources::loadPrefab(mPath);
        C* c = root ? root->getComponent<C>() : nullptr;
        if (c) mTarget = c->template refAs<C>();
        return c;
    }
    C* operator->() const { return get(); }
    explicit operator bool() const { return !mPath.empty() || mTarget.alive(); }

    const std::string& path() const { return mPath; }
    // Lets go of a built asset template; the next get() reads its file again.
    void release() const {
        if (mPath.empty()) return;
        mTarget.reset();
        Resources::forgetPrefab(mPath);
    }

    Ref<C>& target() { return mTarget; }

private:
    std::string mPath;
    mutable Ref<C> mTarget;
};

} // namespace eng
