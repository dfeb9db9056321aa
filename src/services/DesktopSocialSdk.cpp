/*
 * Collects Init callbacks and runs them from the SDK pump, which reaches Pump through Driver;
 * mInitializing and mInitialized let the start-up happen once.
 */
#include "services/DesktopSocialSdk.h"

#include "services/AnalyticsSdk.h"

#include "engine/core/World.h"

class DesktopSocialSdk::Driver : public SdkPump::Client {
public:
    explicit Driver(DesktopSocialSdk& owner) : mOwner(owner) {}
    void Pump(eng::World&, float) override { mOwner.Pump(); }

private:
    DesktopSocialSdk& mOwner;
};

DesktopSocialSdk::DesktopSocialSdk(std::weak_ptr<AnalyticsSdk> analytics)
    : mAnalytics(std::move(analytics)), mDriver(std::make_shared<Driver>(*this)) {}

void DesktopSocialSdk::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHide) {
    if (onHide) mOnHide = std::move(onHide);
    if (onInitComplete) mPending.push_back(std::move(onInitComplete));
    // A repeated Init still stores its callbacks above but does not join the pump again.
    if (mInitialized || mInitializing) return;
    mInitializing = true;
    if (eng::World* w = eng::World::current()) SdkPump::Of(*w).Add(mDriver);
}

void DesktopSocialSdk::Pump() {
    if (!mInitializing) return;
    mInitializing = false;
    mInitialized = true;
    std::vector<std::function<void()>> callbacks;
    // Swapped out first, so a callback that calls Init cannot change the vector being walked.
    callbacks.swap(mPending);
    for (auto& callback : callbacks) callback();
}

void DesktopSocialSdk::ActivateApp() {
    if (!mInitialized) return;
    mActivations += 1;
    // The weak pointer does not keep the client alive; lock gives null once it is gone.
    if (auto analytics = mAnalytics.lock()) analytics->ReportEvent("app_activate", "{}");
}
