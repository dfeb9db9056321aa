// Tweens: the world's system that advances tweens and delayed calls at frame step 5.
// Game code uses the Tween API; this class is the per-world list behind it.
#pragma once

#include "engine/core/World.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

namespace detail {
struct TweenState;
}

class Tweens : public World::System {
public:
    // The world's system, created on first use.
    static Tweens& of(World& world);

    void add(std::shared_ptr<detail::TweenState> tween);
    int kill(const std::string& id, bool complete);
    int killTarget(const void* key, bool complete);
    int activeCount() const;

    void onTweens() override;

private:
    template <class F>
    int killWhere(F&& match, bool complete);
    void sweep();

    std::vector<std::shared_ptr<detail::TweenState>> mActive;
    std::vector<std::shared_ptr<detail::TweenState>> mCreatedDuringAdvance;
    bool mAdvancing = false;
};

} // namespace eng
