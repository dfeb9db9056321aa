/*
 * Holds the world's tweens in two lists: one that is advanced, and one that collects tweens
 * created during the advance. Finished and killed tweens are only flagged done; sweep() later
 * erases them and moves the newcomers over, so the list keeps its size while onTweens() walks it.
 */
#include "engine/tween/Tweens.h"

#include "engine/tween/TweenState.h"

#include <algorithm>

namespace eng {

Tweens& Tweens::of(World& world) {
    if (auto* t = world.system<Tweens>()) return *t;
    return world.addSystem<Tweens>();
}

void Tweens::add(std::shared_ptr<detail::TweenState> tween) {
    (mAdvancing ? mCreatedDuringAdvance : mActive).push_back(std::move(tween));
}

template <class F>
int Tweens::killWhere(F&& match, bool complete) {
    // Copy: completing runs callbacks, which may create or kill tweens.
    std::vector<std::shared_ptr<detail::TweenState>> hits;
    for (auto* list : {&mActive, &mCreatedDuringAdvance})
        for (auto& t : *list)
            if (!t->done && match(*t)) hits.push_back(t);
    // A callback of one hit may kill a later one; kill() then returns at once, but that hit still
    // counts in the result.
    for (auto& t : hits) t->kill(complete);
    // Erasing during an advance would shift entries under the index in onTweens(), which sweeps
    // when it is through.
    if (!mAdvancing) sweep();
    return static_cast<int>(hits.size());
}

int Tweens::kill(const std::string& id, bool complete) {
    // Tweens without an identifier hold an empty one, so an empty argument would match all of
    // them.
    if (id.empty()) return 0;
    return killWhere([&](const detail::TweenState& t) { return t.id == id; }, complete);
}

int Tweens::killTarget(const void* key, bool complete) {
    if (!key) return 0;
    return killWhere([&](const detail::TweenState& t) { return t.target.key() == key || t.subject.key() == key; }, complete);
}

int Tweens::activeCount() const {
    auto live = [](const auto& list) {
        return std::count_if(list.begin(), list.end(), [](const auto& t) { return !t->done; });
    };
    return static_cast<int>(live(mActive) + live(mCreatedDuringAdvance));
}

void Tweens::onTweens() {
    const Time& time = world()->time();
    mAdvancing = true;
    for (size_t i = 0; i < mActive.size(); ++i) {
        auto t = mActive[i]; // keeps it alive through its own callbacks
        t->advance(t->ignoreTimeScale ? time.unscaledDeltaTime : time.scaledDeltaTime);
    }
    mAdvancing = false;
    sweep();
}

void Tweens::sweep() {
    std::erase_if(mActive, [](const auto& t) { return t->done; });
    for (auto& t : mCreatedDuringAdvance)
        if (!t->done) mActive.push_back(std::move(t));
    mCreatedDuringAdvance.clear();
}

} // namespace eng
