/*
 * Builds the parameter list of each level or advertisement event and passes it, encoded, to the
 * SDK. Everything ends in Send; the advertisement methods get there through SendAdEvent, which
 * adds the connection state. Level events are flushed at once, while advertisement events wait for
 * the SDK's own batching. The order of the entries in each list is the order in the JSON that is
 * sent.
 */
#include "services/AnalyticsHandler.h"

#include "services/ExternalManager.h"

#include <algorithm>

// Ordered from easiest to hardest because DifficultyName uses the position as index; "medium" must
// stay at DIFFICULTY_MEDIUM.
const std::array<const char*, 5> AnalyticsHandler::LEVEL_DIFFICULTY{"very_easy", "easy", "medium", "hard",
                                                                     "very-hard"};

AnalyticsHandler::AnalyticsHandler(std::shared_ptr<AnalyticsSdk> sdk) : mSdk(std::move(sdk)) {}

// Shifts the step so that 0 means "medium": -1 gives index 1, "easy", and 5 gives 7, clamped to 4,
// "very-hard". The sum is done in long long so that an extreme int cannot overflow.
const char* AnalyticsHandler::DifficultyName(int levelDifficulty) {
    const long long i = std::clamp(static_cast<long long>(levelDifficulty) + DIFFICULTY_MEDIUM, 0LL,
                                   static_cast<long long>(LEVEL_DIFFICULTY.size() - 1));
    return LEVEL_DIFFICULTY[static_cast<size_t>(i)];
}

void AnalyticsHandler::Send(const char* name, const AnalyticsEncoder::Parameters& parameters, bool flush) {
    if (!mSdk) return;
    mSdk->ReportEvent(name, AnalyticsEncoder::Encode(parameters));
    if (flush) mSdk->Flush();
}

void AnalyticsHandler::TrackLevelStart(int levelIndex, int loopIndex, int levelDifficulty,
                                       const std::string& levelName, const std::string& levelType,
                                       int totalAttempt) {
    // The difficulty name is wrapped in std::string because older variant rules would turn a bare
    // const char* into the bool alternative.
    Send("level_start",
         {{"level_number", levelIndex},
          {"level_name", levelName},
          {"level_count", totalAttempt},
          {"level_loop", loopIndex},
          {"level_type", levelType},
          {"level_diff", std::string(DifficultyName(levelDifficulty))}},
         true);
}

void AnalyticsHandler::TrackLevelFinish(int levelIndex, int loopIndex, int levelDifficulty,
                                        const std::string& levelName, const std::string& levelType,
                                        int totalAttempt, float duration, float progress, bool restart) {
    // A restart outranks the progress, so a restarted level is never a "win" or a "lose". The test
    // uses the unrounded value: 0.999 is a "lose" although its progress is sent as 100.
    const char* result = restart ? "restart" : progress >= 1.0f ? "win" : "lose";
    // Sent as a whole percentage with halves going to the even neighbour: 0.125 gives 12.5 and is
    // sent as 12.
    const float percent = progress * 100.0f;
    Send("level_finish",
         {{"level_number", levelIndex},
          {"level_name", levelName},
          {"level_count", totalAttempt},
          {"level_loop", loopIndex},
          {"level_type", levelType},
          {"result", std::string(result)},
          {"time", AnalyticsEncoder::RoundHalfEven(duration)},
          {"progress", AnalyticsEncoder::RoundHalfEven(percent)},
          {"level_diff", std::string(DifficultyName(levelDifficulty))}},
         true);
}

void AnalyticsHandler::TrackInterstitialReady(const std::string& placement, bool isReady) {
    TrackAdReady(AD_TYPE_INTERSTITIAL, placement, isReady);
}
void AnalyticsHandler::TrackRewardedReady(const std::string& placement, bool isReady) {
    TrackAdReady(AD_TYPE_REWARDED, placement, isReady);
}
void AnalyticsHandler::TrackInterstitialDisplay(const std::string& placement, bool isStarted) {
    TrackAdDisplay(AD_TYPE_INTERSTITIAL, placement, isStarted);
}
void AnalyticsHandler::TrackRewardedDisplay(const std::string& placement, bool isStarted) {
    TrackAdDisplay(AD_TYPE_REWARDED, placement, isStarted);
}
void AnalyticsHandler::TrackInterstitialWatched(const std::string& placement) {
    TrackAdWatch(AD_TYPE_INTERSTITIAL, placement);
}
void AnalyticsHandler::TrackRewardedWatched(const std::string& placement) { TrackAdWatch(AD_TYPE_REWARDED, placement); }
// A ready banner is sent as "video_ads_watch" with the result "watched", under a fixed placement
// name.
void AnalyticsHandler::TrackBannerReady() { TrackAdWatch(AD_TYPE_BANNER, "bottom_banner"); }

void AnalyticsHandler::SendAdEvent(const char* name, const std::string& type, const std::string& placement,
                                   const char* result) {
    // Tested here as well as in Send, because the list below is built before Send runs and would
    // call ExternalManager::Instance(), which may create the manager.
    if (!mSdk) return;
    Send(name,
         {{"ad_type", type},
          {"placement", placement},
          {"result", std::string(result)},
          {"connection", ExternalManager::Instance().IsConnectedToInternet()}},
         false);
}

void AnalyticsHandler::TrackAdReady(const std::string& type, const std::string& placement, bool result) {
    SendAdEvent("video_ads_available", type, placement, result ? "success" : "not_available");
}
void AnalyticsHandler::TrackAdDisplay(const std::string& type, const std::string& placement, bool isStarted) {
    SendAdEvent("video_ads_started", type, placement, isStarted ? "start" : "cancel");
}
void AnalyticsHandler::TrackAdWatch(const std::string& type, const std::string& placement) {
    SendAdEvent("video_ads_watch", type, placement, "watched");
}
