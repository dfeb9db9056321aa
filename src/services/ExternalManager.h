// ExternalManager: the one door to advertising, analytics and the social SDK. A plain
// object created on first use and kept for the whole run. Callers ask before they show:
// nothing here is an error, an advertisement that is not ready is simply not shown.
// It adds a switch that turns advertising off, availability reports around every
// advertisement attempt, and two connectivity probes (each sent again 15 s of game
// time after its last answer, never while one is in flight).
//
// The operations are virtual so tests can stand in a fake façade.
#pragma once

#include "services/AdNetwork.h"
#include "services/AnalyticsSdk.h"
#include "services/ServiceSettings.h"
#include "services/SocialSdk.h"

#include <memory>
#include <string>

namespace eng {
class HttpRequest;
}
class AdHandler;
class AnalyticsHandler;
class SocialHandler;

class ExternalManager {
public:
    // The SDKs behind the handlers; a missing one leaves its service off.
    struct Sdks {
        std::unique_ptr<SocialSdk> social;
        std::unique_ptr<AdNetwork> ads;
        std::shared_ptr<AnalyticsSdk> analytics;
    };

    virtual ~ExternalManager();

    static ExternalManager& Instance();
    // Test-only: replaces the instance (nullptr: the next Instance() builds a fresh one).
    static void SetInstanceForTests(std::unique_ptr<ExternalManager> replacement);
    // A façade over the given SDKs, with the probes and ad units of `settings`.
    static std::unique_ptr<ExternalManager> Create(const ServiceSettings& settings, Sdks sdks);
    // The desktop SDKs the settings ask for (the house-ad network, the analytics client).
    static Sdks DesktopSdks(const ServiceSettings& settings);

    std::unique_ptr<SocialHandler> mSocialHandler;
    std::unique_ptr<AnalyticsHandler> mAnalyticsHandler;
    std::unique_ptr<AdHandler> mAdHandler;
    bool mAdEnabled = true;
    float mProbeATimer = 0;
    bool mProbeAConnected = false;
    std::shared_ptr<eng::HttpRequest> mProbeAConnection;
    float mProbeBTimer = 0;
    bool mProbeBConnected = false;
    std::shared_ptr<eng::HttpRequest> mProbeBConnection;

    static constexpr float PROBE_INTERVAL = 15.0f;

    virtual void OnApplicationStart();
    virtual void Update();

    virtual bool IsConnectedToInternet() const;
    virtual bool IsShowingFullscreenAd() const;
    virtual bool IsRewardedAdReady() const;
    virtual bool IsInterstitialAdReady() const;
    virtual bool HasAdReward() const;
    // Screen pixels the banner covers along the bottom, 0 while none shows.
    virtual float BannerHeight() const;

    virtual void ShowBannerAd();
    virtual void ShowInterstitialAd(const std::string& placement);
    virtual void ShowRewardedAd(const std::string& placement);
    virtual void ConsumeAdReward();
    virtual void DisableAd();
    virtual bool PullIsRewardedAdShown();

    virtual void OnInterstitialReady(const std::string& placement);
    virtual void OnRewardedReady(const std::string& placement);
    virtual void OnLevelStart(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                              const std::string& levelType);
    virtual void OnLevelFinish(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                               const std::string& levelType, float duration, float progress, bool isRestart);

    // Callbacks of the advertising wrapper, passed on to analytics.
    virtual void OnBannerReady();
    virtual void OnInterstitialDisplay(const std::string& placement, bool result);
    virtual void OnRewardedDisplay(const std::string& placement, bool result);
    virtual void OnInterstitialWatched(const std::string& placement);
    virtual void OnRewardedWatched(const std::string& placement);

protected:
    // Every service off (the fakes of the tests start from here).
    ExternalManager();
    ExternalManager(const ServiceSettings& settings, Sdks sdks);

private:
    void Probe(const std::string& url, float dt, float& timer, bool& connected,
               std::shared_ptr<eng::HttpRequest>& connection);

    static std::unique_ptr<ExternalManager> instance;
    std::string mProbeAUrl;
    std::string mProbeBUrl;
    bool mStarted = false;
};
