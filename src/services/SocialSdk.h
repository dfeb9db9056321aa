// SocialSdk: what the social start-up needs of a social-network SDK: initialise it
// with a completion and a hide callback, ask whether it is initialised, and report
// that the application was activated. Callbacks come on the main thread between frames.
#pragma once

#include <functional>

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    virtual void Init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHide) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void ActivateApp() = 0;
};
