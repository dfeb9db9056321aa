/*
 * Owns the social, advertisement and analytics handlers and is the game's single way to them.
 * Instance builds the manager on first use from the current settings, with DesktopSdks choosing
 * which SDKs exist. Update drives the advertisements and two connection probes, whose results go
 * into the advertisement events. The On... methods pass game and advertisement moments on to
 * analytics, adding the facts that the caller does not supply.
 */
#include "services/ExternalManager.h"

#include "services/AdHandler.h"
#include "services/AnalyticsClient.h"
#include "services/AnalyticsHandler.h"
#include "services/DesktopSocialSdk.h"
#include "services/HouseAdNetwork.h"
#include "services/SocialHandler.h"

#include "progress/PlayerDataManager.h"

#include "engine/core/World.h"
#include "engine/net/Http.h"
#include "engine/prefs/SqlitePreferenceStore.h"

#include <chrono>

std::unique_ptr<ExternalManager> ExternalManager::instance;

ExternalManager& ExternalManager::Instance() {
    if (!instance) {
        const ServiceSettings& settings = ServiceSettings::Current();
        instance = Create(settings, DesktopSdks(settings));
    }
    return *instance;
}

// Destroys the manager held so far, so references from Instance() become invalid. After a null
// replacement the next Instance() builds the desktop one again.
void ExternalManager::SetInstanceForTests(std::unique_ptr<ExternalManager> replacement) {
    instance = std::move(replacement);
}

std::unique_ptr<ExternalManager> ExternalManager::Create(const ServiceSettings& settings, Sdks sdks) {
    return std::unique_ptr<ExternalManager>(new ExternalManager(settings, std::move(sdks)));
}

// An SDK whose settings are off stays null, and the handlers are built with that null.
ExternalManager::Sdks ExternalManager::DesktopSdks(const ServiceSettings& settings) {
    Sdks sdks;
    if (settings.analytics.on) {
        AnalyticsClient::Options o;
        o.collector = settings.analytics.collector;
        o.key = settings.analytics.key;
        std::filesystem::path dir =
            settings.dataDir.empty() ? eng::SqlitePreferenceStore::defaultDataDir() : settings.dataDir;
        // Without a directory from the settings or the platform there is no place for the queue,
        // so analytics stays null.
        if (!dir.empty()) {
            o.file = dir / AnalyticsClient::FILE_NAME;
            sdks.analytics = AnalyticsClient::Create(std::move(o));
        }
    }
    if (settings.ads.on) {
        HouseAdNetwork::Options o;
        o.fillRate = settings.ads.fillRate;
        o.latency = settings.ads.latency;
        o.failureMode = settings.ads.failureMode;
        o.interstitialCountdown = settings.ads.interstitialCountdown;
        o.rewardedCountdown = settings.ads.rewardedCountdown;
        // Takes a start value from the clock and keeps its low 32 bits. The tick length depends on
        // the platform: with nanosecond ticks the division gives milliseconds, with microsecond
        // ticks seconds.
        o.creativeTurn = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count() / 1000000);
        sdks.ads = std::make_unique<HouseAdNetwork>(o);
    }
    // Must follow the analytics block, because the social SDK takes its weak pointer from
    // sdks.analytics at this moment; made earlier, it would stay empty.
    sdks.social = std::make_unique<DesktopSocialSdk>(sdks.analytics);
    return sdks;
}

ExternalManager::ExternalManager() : ExternalManager(ServiceSettings{}, Sdks{}) {}

ExternalManager::ExternalManager(const ServiceSettings& settings, Sdks sdks)
    : mProbeAUrl(settings.probeA), mProbeBUrl(settings.probeB) {
    // The three handlers are created even when their SDK is null, so the methods below call them
    // without a test.
    mSocialHandler = std::make_unique<SocialHandler>(std::move(sdks.social));
    AdHandler::Units units{settings.ads.sdkKey, settings.ads.bannerId, settings.ads.interstitialId,
                           settings.ads.rewardedId};
    mAdHandler = std::make_unique<AdHandler>(std::move(sdks.ads), std::move(units));
    // The shared pointer moves into the handler, which keeps the client alive for the social SDK's
    // weak pointer.
    mAnalyticsHandler = std::make_unique<AnalyticsHandler>(std::move(sdks.analytics));
    mAdEnabled = true;
}

// Defined here, where the includes make the handler types complete, as deleting them through
// unique_ptr requires.
ExternalManager::~ExternalManager() = default;

void ExternalManager::OnApplicationStart() {
    if (mStarted) return;
    mStarted = true;
    mAdHandler->Activate();
}

// Meant to run once per frame. Without a world dt is 0, so the probe timers stand still, but a
// probe that has ended is still collected.
void ExternalManager::Update() {
    eng::World* w = eng::World::current();
    const float dt = w ? w->time().deltaTime() : 0.0f;
    mAdHandler->Update(dt);
    Probe(mProbeAUrl, dt, mProbeATimer, mProbeAConnected, mProbeAConnection);
    Probe(mProbeBUrl, dt, mProbeBTimer, mProbeBConnected, mProbeBConnection);
}

// A probe without an address is never sent, so it never counts as connected.
void ExternalManager::Probe(const std::string& url, float dt, float& timer, bool& connected,
                            std::shared_ptr<eng::HttpRequest>& connection) {
    if (url.empty()) return;
    if (!connection) {
        // The timer runs only while no request is under way, so PROBE_INTERVAL counts from the end
        // of one probe to the start of the next, and a slow probe never overlaps another.
        timer -= dt;
        if (timer <= 0) connection = eng::HttpRequest::get(url);
        return;
    }
    if (!connection->done()) return;
    // Changes only when a probe ends; until then the previous result stands.
    connected = connection->succeeded();
    timer = PROBE_INTERVAL;
    connection.reset();
}

// One reachable address is enough. This is the last known result, not a fresh test, so it can lag
// behind the real connection.
bool ExternalManager::IsConnectedToInternet() const { return mProbeAConnected || mProbeBConnected; }
bool ExternalManager::IsShowingFullscreenAd() const {
    return mAdHandler->IsShowingInterstitial() || mAdHandler->IsShowingRewarded();
}
bool ExternalManager::IsRewardedAdReady() const { return mAdHandler->IsRewardedAdReady(); }
bool ExternalManager::IsInterstitialAdReady() const { return mAdHandler->IsInterstitialAdReady(); }
bool ExternalManager::HasAdReward() const { return mAdHandler->HasAdReward(); }
float ExternalManager::BannerHeight() const { return mAdHandler->BannerHeight(); }

void ExternalManager::ShowBannerAd() {
    if (mAdEnabled) mAdHandler->ShowBannerAd();
}
void ExternalManager::ShowInterstitialAd(const std::string& placement) {
    if (mAdEnabled) mAdHandler->ShowInterstitialAd(placement);
}
void ExternalManager::ShowRewardedAd(const std::string& placement) {
    if (mAdEnabled) mAdHandler->ShowRewardedAd(placement);
}
// Not tied to mAdEnabled, so a reward already earned can still be consumed after DisableAd.
void ExternalManager::ConsumeAdReward() { mAdHandler->ConsumeAdReward(); }
// Blocks later banner, interstitial and rewarded requests alike. Only the banner is taken down
// here; a full-screen advertisement already showing is left alone.
void ExternalManager::DisableAd() {
    mAdEnabled = false;
    mAdHandler->HideBannerAd();
}
bool ExternalManager::PullIsRewardedAdShown() { return mAdHandler->PullIsRewardedAdShown(); }

// Sends the readiness that the handler reports at this moment, so the event can say
// "not_available" if the advertisement is gone by then.
void ExternalManager::OnInterstitialReady(const std::string& placement) {
    mAnalyticsHandler->TrackInterstitialReady(placement, IsInterstitialAdReady());
}
void ExternalManager::OnRewardedReady(const std::string& placement) {
    mAnalyticsHandler->TrackRewardedReady(placement, IsRewardedAdReady());
}

void ExternalManager::OnLevelStart(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                                   const std::string& levelType) {
    // Read at the moment of the event, so a caller that changes the attempt count must do so
    // before this call for the new number to be sent.
    const int totalAttempt = PlayerDataManager::Instance().GetTotalAttempt();
    mAnalyticsHandler->TrackLevelStart(levelIndex, loopIndex, levelDifficulty, levelName, levelType, totalAttempt);
}

void ExternalManager::OnLevelFinish(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                                    const std::string& levelType, float duration, float progress, bool isRestart) {
    const int totalAttempt = PlayerDataManager::Instance().GetTotalAttempt();
    mAnalyticsHandler->TrackLevelFinish(levelIndex, loopIndex, levelDifficulty, levelName, levelType, totalAttempt,
                                        duration, progress, isRestart);
}

void ExternalManager::OnBannerReady() { mAnalyticsHandler->TrackBannerReady(); }
// `result` tells whether the display began: true is sent as "start", false as "cancel".
void ExternalManager::OnInterstitialDisplay(const std::string& placement, bool result) {
    mAnalyticsHandler->TrackInterstitialDisplay(placement, result);
}
void ExternalManager::OnRewardedDisplay(const std::string& placement, bool result) {
    mAnalyticsHandler->TrackRewardedDisplay(placement, result);
}
void ExternalManager::OnInterstitialWatched(const std::string& placement) {
    mAnalyticsHandler->TrackInterstitialWatched(placement);
}
void ExternalManager::OnRewardedWatched(const std::string& placement) {
    mAnalyticsHandler->TrackRewardedWatched(placement);
}
