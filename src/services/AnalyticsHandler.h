// AnalyticsHandler: turns level and advertisement moments into named events with
// their parameters, in a fixed order, for the analytics SDK. Its strings are the
// contract with the analytics service and are sent exactly as written here.
#pragma once

#include "services/AnalyticsEncoder.h"
#include "services/AnalyticsSdk.h"

#include <array>
#include <memory>
#include <string>

class AnalyticsHandler {
public:
    static constexpr const char* AD_TYPE_BANNER = "banner";
    static constexpr const char* AD_TYPE_REWARDED = "rewarded";
    static constexpr const char* AD_TYPE_INTERSTITIAL = "interstitial";
    static constexpr int DIFFICULTY_MEDIUM = 2;
    static const std::array<const char*, 5> LEVEL_DIFFICULTY;

    // Without an SDK (analytics off) the events are built and dropped.
    explicit AnalyticsHandler(std::shared_ptr<AnalyticsSdk> sdk);

    void TrackLevelStart(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                         const std::string& levelType, int totalAttempt);
    void TrackLevelFinish(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                          const std::string& levelType, int totalAttempt, float duration, float progress,
                          bool restart);
    void TrackInterstitialReady(const std::string& placement, bool isReady);
    void TrackRewardedReady(const std::string& placement, bool isReady);
    void TrackInterstitialDisplay(const std::string& placement, bool isStarted);
    void TrackRewardedDisplay(const std::string& placement, bool isStarted);
    void TrackInterstitialWatched(const std::string& placement);
    void TrackRewardedWatched(const std::string& placement);
    void TrackBannerReady();
    void TrackAdReady(const std::string& type, const std::string& placement, bool result);
    void TrackAdDisplay(const std::string& type, const std::string& placement, bool isStarted);
    void TrackAdWatch(const std::string& type, const std::string& placement);

    // The difficulty name sent for a step (clamped: below -2 "very_easy", above +2 "very-hard").
    static const char* DifficultyName(int levelDifficulty);
    AnalyticsSdk* Sdk() const { return mSdk.get(); }

private:
    void Send(const char* name, const AnalyticsEncoder::Parameters& parameters, bool flush);
    void SendAdEvent(const char* name, const std::string& type, const std::string& placement, const char* result);

    std::shared_ptr<AnalyticsSdk> mSdk;
};
