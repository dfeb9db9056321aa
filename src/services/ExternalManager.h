// ExternalManager: the one door to advertising, analytics and the social SDK. A plain
// object created on first use and kept for the whole run. Callers ask before they show:
// nothing here is an error, an advertisement that is not ready is simply not shown.
//
// The operations are virtual so tests can stand in a fake façade.
#pragma once

#include <memory>
#include <string>

class ExternalManager {
public:
    virtual ~ExternalManager() = default;

    static ExternalManager& Instance();
    // Test-only: replaces the instance (nullptr: the next Instance() builds a fresh one).
    static void SetInstanceForTests(std::unique_ptr<ExternalManager> replacement);

    bool mAdEnabled = true;

    virtual void OnApplicationStart();
    virtual void Update();

    virtual bool IsConnectedToInternet() const;
    virtual bool IsShowingFullscreenAd() const;
    virtual bool IsRewardedAdReady() const;
    virtual bool IsInterstitialAdReady() const;
    virtual bool HasAdReward() const;

    virtual void ShowBannerAd();
    virtual void ShowInterstitialAd(const std::string& placement);
    virtual void ShowRewardedAd(const std::string& placement);
    virtual void ConsumeAdReward();
    virtual void DisableAd();

    virtual void OnInterstitialReady(const std::string& placement);
    virtual void OnRewardedReady(const std::string& placement);
    virtual void OnLevelStart(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                              const std::string& levelType);
    virtual void OnLevelFinish(int levelIndex, int loopIndex, int levelDifficulty, const std::string& levelName,
                               const std::string& levelType, float duration, float progress, bool isRestart);

protected:
    ExternalManager() = default;

private:
    static std::unique_ptr<ExternalManager> instance;
};
