// DesktopSocialSdk: the desktop social SDK. Init completes one frame after it is
// asked (from the frame's SDK pump) and reports it; an activation is recorded as the
// event "app_activate" through the analytics client, when there is one.
#pragma once

#include "services/SdkPump.h"
#include "services/SocialSdk.h"

#include <memory>
#include <vector>

class AnalyticsSdk;

class DesktopSocialSdk : public SocialSdk {
public:
    explicit DesktopSocialSdk(std::weak_ptr<AnalyticsSdk> analytics);

    void Init(std::function<void()> onInitComplete, std::function<void(bool)> onHide) override;
    bool IsInitialized() const override { return mInitialized; }
    void ActivateApp() override;

    int Activations() const { return mActivations; }

private:
    class Driver;
    void Pump();

    std::weak_ptr<AnalyticsSdk> mAnalytics;
    std::shared_ptr<Driver> mDriver;
    std::vector<std::function<void()>> mPending;
    std::function<void(bool)> mOnHide;
    bool mInitializing = false;
    bool mInitialized = false;
    int mActivations = 0;
};
