// SocialHandler: reports the application's activation to the social SDK, first
// initialising the SDK when needed. Nothing in the game's flow calls Activate.
#pragma once

#include "services/SocialSdk.h"

#include <functional>
#include <memory>

class SocialHandler {
public:
    explicit SocialHandler(std::unique_ptr<SocialSdk> sdk);

    void Activate();
    SocialSdk* Sdk() const { return mSdk.get(); }

private:
    std::unique_ptr<SocialSdk> mSdk;
    std::function<void()> mOnInitialized; // made once, reused
};
