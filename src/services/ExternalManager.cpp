#include "services/ExternalManager.h"

std::unique_ptr<ExternalManager> ExternalManager::instance;

ExternalManager& ExternalManager::Instance() {
    if (!instance) instance.reset(new ExternalManager());
    return *instance;
}

void ExternalManager::SetInstanceForTests(std::unique_ptr<ExternalManager> replacement) {
    instance = std::move(replacement);
}

// Filled in by the advertising feature: starts the ad SDK.
void ExternalManager::OnApplicationStart() {}
// Filled in by the advertising feature and the connectivity probe.
void ExternalManager::Update() {}

// Filled in by the connectivity probe; offline until then.
bool ExternalManager::IsConnectedToInternet() const { return false; }
// Filled in by the advertising feature; no advertisement exists yet, so none shows or is ready.
bool ExternalManager::IsShowingFullscreenAd() const { return false; }
bool ExternalManager::IsRewardedAdReady() const { return false; }
bool ExternalManager::IsInterstitialAdReady() const { return false; }
bool ExternalManager::HasAdReward() const { return false; }

// Filled in by the advertising feature.
void ExternalManager::ShowBannerAd() {}
void ExternalManager::ShowInterstitialAd(const std::string&) {}
void ExternalManager::ShowRewardedAd(const std::string&) {}
void ExternalManager::ConsumeAdReward() {}
void ExternalManager::DisableAd() { mAdEnabled = false; }

// Filled in by the analytics feature.
void ExternalManager::OnInterstitialReady(const std::string&) {}
void ExternalManager::OnRewardedReady(const std::string&) {}
void ExternalManager::OnLevelStart(int, int, int, const std::string&, const std::string&) {}
void ExternalManager::OnLevelFinish(int, int, int, const std::string&, const std::string&, float, float, bool) {}
