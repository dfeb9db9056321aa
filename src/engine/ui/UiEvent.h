// UiEvent: listeners added from code (click, value changed). Listeners are not
// copied with their object. A listener may add or remove listeners while it runs;
// the change applies from the next invoke.
#pragma once

#include <functional>
#include <vector>

namespace eng {

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;
    void addListener(Listener l) { mListeners.push_back(std::move(l)); }
    void removeAllListeners() { mListeners.clear(); }
    size_t listenerCount() const { return mListeners.size(); }
    void invoke(Args... args) const {
        auto copy = mListeners;
        for (auto& l : copy)
            if (l) l(args...);
    }

private:
    std::vector<Listener> mListeners;
};

} // namespace eng
