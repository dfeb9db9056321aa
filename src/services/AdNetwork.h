// AdNetwork: what the advertising wrapper needs of an advertising-mediation SDK, and
// no more, so a phone build can bind a vendor SDK behind it. Events carry the ad unit
// and reach the listeners on the main thread, between frames; listeners take no lock.
#pragma once

#include "engine/math/Math.h"

#include <functional>
#include <string>
#include <vector>

struct AdReward {
    std::string label;
    int amount = 0;
};

struct AdEvent {
    enum class Kind {
        BannerLoaded,
        InterstitialLoaded,
        InterstitialLoadFailed,
        InterstitialDisplayed,
        InterstitialDisplayFailed,
        InterstitialClicked,
        InterstitialHidden,
        RewardedLoaded,
        RewardedLoadFailed,
        RewardedDisplayed,
        RewardedDisplayFailed,
        RewardedClicked,
        RewardedReward,
        RewardedHidden,
    };
    Kind kind = Kind::BannerLoaded;
    std::string adUnit;
    int errorCode = 0;  // the failure events
    AdReward reward;    // the reward event
};

class AdNetwork {
public:
    using Listener = std::function<void(const AdEvent&)>;
    enum class BannerPosition { BottomCenter };

    virtual ~AdNetwork() = default;

    // The SDK-initialised event; the configuration record is not passed on.
    virtual void SetInitializedListener(std::function<void()> listener) = 0;
    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void Initialize(const std::vector<std::string>& adUnits) = 0;
    virtual void AddListener(AdEvent::Kind kind, Listener listener) = 0;

    virtual void CreateBanner(const std::string& adUnit, BannerPosition position) = 0;
    virtual void SetBannerBackgroundColor(const std::string& adUnit, const eng::Color& color) = 0;
    virtual void ShowBanner(const std::string& adUnit) = 0;
    virtual void HideBanner(const std::string& adUnit) = 0;
    // Screen pixels the banner covers along the bottom while it is on screen, else 0.
    virtual float BannerHeight(const std::string& adUnit) const {
        (void)adUnit;
        return 0;
    }

    virtual void LoadInterstitial(const std::string& adUnit) = 0;
    virtual bool IsInterstitialReady(const std::string& adUnit) const = 0;
    virtual void ShowInterstitial(const std::string& adUnit) = 0;

    virtual void LoadRewarded(const std::string& adUnit) = 0;
    virtual bool IsRewardedReady(const std::string& adUnit) const = 0;
    virtual void ShowRewarded(const std::string& adUnit) = 0;
};
