// Menu and result actions. Every handler but Play ends by reloading the game scene;
// the interstitial rule decides whether an advertisement is asked for on the way.
#include "game/GameManager.h"

#include "audio/SoundEffectsHelper.h"
#include "levels/LevelPack.h"
#include "levels/ThemeManager.h"
#include "progress/PlayerDataManager.h"
#include "services/BrowserLink.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace {
constexpr int BACKGROUND_OFFSETS = 4;
}

// Both limits are exclusive: level 2 is refused, and so is level 3 with a wait of exactly 40.
bool GameManager::InterstitialAllowed(int levelNumber, float wait) {
    return levelNumber > INTERSTITIAL_MIN_LEVEL && wait > INTERSTITIAL_COOLDOWN;
}

// Reports the placement before checking readiness, so that call is made even when no advertisement
// is ready. When the rule refuses, no service is called.
void GameManager::ApplyInterstitialRule(const std::string& placement) {
    if (!InterstitialAllowed(PlayerDataManager::Instance().GetCurrentLevel(), interstitialWait)) return;
    ExternalManager& services = ExternalManager::Instance();
    services.OnInterstitialReady(placement);
    if (!services.IsInterstitialAdReady()) return;
    // The cooldown restarts only when an advertisement is about to show; if none was ready, the
    // wait is kept and the next action can ask again.
    interstitialWait = 0;
    services.ShowInterstitialAd(placement);
}

void GameManager::ReloadScene() {
    world()->loadScene(GAME_SCENE);
}

void GameManager::PlayClick() {
    if (SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeSound(SoundEffectsHelper::Instance->buttonClip);
}

void GameManager::OnClickTitlePlay() {
    PlayClick();
    sShowTitle = false;
    SetActive(titleLogo, false);
    SetActive(buttonPlay, false);
}

// Reports the attempt as a restart with progress 0 and saves before the rule runs. sHelpActivated
// is left alone, so an earned hint carries over the reload.
void GameManager::OnClickGameRestart() {
    PlayClick();
    ReportLevelFinish(0.0f, true);
    PlayerDataManager::Instance().SaveAll();
    ApplyInterstitialRule(AD_PLACEMENT_INTERSTITIAL_RETRY);
    sHelpHighlighted = true;
    ReloadScene();
}

void GameManager::OnClickResultRestart() {
    PlayClick();
    ApplyInterstitialRule(AD_PLACEMENT_INTERSTITIAL_RETRY);
    ReloadScene();
}

// The intent is static and set before the reload, so the next scene can still pay it through
// ConsumeAdRewards. The reload does not wait for the advertisement.
void GameManager::OnClickResultRestartHelp() {
    PlayClick();
    sRewardedForHelp = true;
    ExternalManager& services = ExternalManager::Instance();
    services.OnRewardedReady(AD_PLACEMENT_REWARDED_RETRY);
    services.ShowRewardedAd(AD_PLACEMENT_REWARDED_RETRY);
    ReloadScene();
}

// The level is raised before the rule runs, so the rule judges the level being entered: leaving
// level 2 is tested as level 3.
void GameManager::OnClickNextLevel() {
    PlayClick();
    PlayerDataManager& progress = PlayerDataManager::Instance();
    progress.IncrementLevel();
    progress.SaveAll();
    // Static flags outlive the reload; left set, they would carry the old level's hint into the
    // new one.
    sHelpActivated = false;
    sHelpHighlighted = false;
    ApplyInterstitialRule(AD_PLACEMENT_INTERSTITIAL_NEXTLEVEL);
    ReloadScene();
}

// --- consent ---

void GameManager::OnClickGDPRAccept() {
    PlayClick();
    SetActive(darkOverlay, false);
    SetActive(mGDPRWindow, false);
}

void GameManager::OnClickGDPRLink() {
    PlayClick();
    BrowserLink::Open(ServiceSettings::Current().privacyPolicy);
}

// --- developer shortcuts ---

void GameManager::OnClickCheatNext() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    progress.IncrementLevel();
    progress.SaveAll();
    sHelpActivated = false;
    sHelpHighlighted = false;
    ReloadScene();
}

void GameManager::OnClickCheatPrev() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    // Level 1 is the floor: nothing is saved or reloaded there.
    if (progress.GetCurrentLevel() <= 1) return;
    progress.CheatDecrementLevel();
    progress.SaveAll();
    sHelpActivated = false;
    sHelpHighlighted = false;
    ReloadScene();
}

void GameManager::OnClickCheatBackground() {
    // Wraps from 3 back to 0; the theme changes at once, without a reload.
    sBackgroundIndex = (sBackgroundIndex + 1) % BACKGROUND_OFFSETS;
    ApplyTheme(PlayerDataManager::Instance().GetCurrentLevel() + sBackgroundIndex);
}
