// AdHandler: the advertising wrapper. Starts the ad SDK, owns the bottom banner, keeps
// one interstitial and one rewarded advertisement loaded (a failed load is retried
// after a wait that doubles from 2 to 64 seconds of game time, per kind), shows them
// on request, counts the rewards the SDK grants and turns every SDK event into a call
// on the services façade. Placements are the game's own words and never reach the SDK.
//
// Against an SDK that misbehaves: a reward counts once per rewarded show (a repeated
// reward event pays nothing more; one that comes after the hidden event still pays),
// and display or hidden events for a kind that is not showing are ignored, so neither
// a reward nor an analytics event is doubled.
#pragma once

#include "services/AdNetwork.h"

#include <memory>
#include <string>

class AdHandler {
public:
    struct Units {
        std::string sdkKey;
        std::string banner;
        std::string interstitial;
        std::string rewarded;
    };

    // Without a network (advertising off in the settings) nothing ever loads or shows.
    AdHandler(std::unique_ptr<AdNetwork> network, Units units);

    void Activate();
    // `dt`: the last frame's duration in game seconds.
    void Update(float dt);

    bool IsRewardedAdReady() const;
    bool IsInterstitialAdReady() const;
    bool IsShowingInterstitial() const { return mInterstitialShowing; }
    bool IsShowingRewarded() const { return mRewardedShowing; }
    bool HasAdReward() const { return mAdReward > 0; }
    void ConsumeAdReward() { mAdReward -= 1; }
    int AdRewardCount() const { return mAdReward; }

    void ShowBannerAd();
    void HideBannerAd();
    // Screen pixels the banner covers along the bottom, 0 while none shows.
    float BannerHeight() const;
    void ShowInterstitialAd(const std::string& placement);
    void ShowRewardedAd(const std::string& placement);
    bool PullIsRewardedAdShown();

    // The retry waits, for the tests: -1 loaded, 0 a load pending after a show, 2..64.
    float InterstitialLoadWait() const { return mInterstitialLoadWait; }
    float RewardedLoadWait() const { return mRewardedLoadWait; }
    AdNetwork* Network() const { return mNetwork.get(); }

private:
    void OnInitialized();
    void OnBannerLoaded(const AdEvent& e);
    void OnInterstitialLoadSuccess(const AdEvent& e);
    void OnInterstitialLoadFail(const AdEvent& e);
    void OnInterstitialDisplaySuccess(const AdEvent& e);
    void OnInterstitialDisplayFail(const AdEvent& e);
    void OnInterstitialClicked(const AdEvent& e);
    void OnInterstitialHidden(const AdEvent& e);
    void OnRewardedLoadSuccess(const AdEvent& e);
    void OnRewardedLoadFail(const AdEvent& e);
    void OnRewardedDisplaySuccess(const AdEvent& e);
    void OnRewardedDisplayFail(const AdEvent& e);
    void OnRewardedClicked(const AdEvent& e);
    void OnRewardedRewardSuccess(const AdEvent& e);
    void OnRewardedHidden(const AdEvent& e);
    void Listen(AdEvent::Kind kind, void (AdHandler::*handler)(const AdEvent&));
    static float NextWait(float wait);

    std::unique_ptr<AdNetwork> mNetwork;
    Units mUnits;

    bool mInterstitialShowing = false;
    bool mInterstitialShown = false; // displayed since the last show request
    float mInterstitialLoadWait = 0;
    float mInterstitialLoadTimer = 0;
    std::string mInterstitialPlacement;
    int mAdReward = 0;
    bool mRewardOwed = false; // the last rewarded show has not paid yet
    bool mRewardedShown = false;
    bool mRewardedShowing = false;
    float mRewardedLoadWait = 0;
    float mRewardedLoadTimer = 0;
    std::string mRewardedPlacement;
};
