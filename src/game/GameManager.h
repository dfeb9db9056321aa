// GameManager: the game controller, one per game scene. Every attempt at a level is
// one load of the scene, so instance fields start fresh each attempt while the static
// fields carry the run's state (title shown, reward intents, interstitial cooldown,
// hint unlocked) from one attempt to the next.
//
// Parts of the class live in their own files: level set-up (GameManagerLevel.cpp),
// win and lose (GameManagerResult.cpp), button handlers and the interstitial rule
// (GameManagerActions.cpp), interface input and ad rewards (GameManagerInput.cpp),
// hints (GameManagerHelp.cpp) and the widget helpers (GameManagerWidgets.cpp).
#pragma once

#include "game/GameState.h"
#include "game/LevelIdentity.h"

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Camera;
class GameObject;
class Material;
class ParticleSystem;
class Renderer;
class Transform;
} // namespace eng
class Fan;
class LevelPack;
class ThemeManager;
class UserInterfaceManager;

class GameManager : public eng::Component {
public:
    static GameManager* Instance;

    GameManager();
    ~GameManager() override;

    // Scene fields.
    eng::Ref<eng::Camera> camera;
    eng::Ref<LevelPack> currentPack;
    eng::Ref<eng::GameObject> motor;
    eng::Ref<eng::GameObject> padDrawLine;
    eng::Ref<eng::GameObject> padDraw;
    eng::Ref<eng::GameObject> LevelPar;
    eng::Ref<eng::ParticleSystem> winEffect;
    static float interstitialWait;
    GameState state = GameState::WAITING;
    eng::Ref<ThemeManager> theme;
    eng::Ref<eng::GameObject> darkOverlay;
    eng::Ref<eng::GameObject> titleLogo;
    eng::Ref<eng::GameObject> buttonNext;
    eng::Ref<eng::GameObject> buttonPlay;
    eng::Ref<eng::GameObject> buttonRetry;
    eng::Ref<eng::GameObject> buttonRetryCircle;
    eng::Ref<eng::GameObject> buttonRetryHelp;
    std::vector<eng::Ref<eng::GameObject>> happyEmoji;
    std::vector<eng::Ref<eng::GameObject>> sadEmoji;
    eng::Ref<eng::GameObject> ribbon;
    eng::Ref<eng::Transform> buttonHelp;
    eng::Ref<eng::GameObject> buttonReset;
    eng::Ref<eng::GameObject> popupHelp;

    // Code fields, fresh every attempt.
    eng::Ref<eng::Transform> mEmojiParent;
    std::unique_ptr<UserInterfaceManager> mUIManager;
    eng::Ref<eng::GameObject> mGDPRWindow;
    eng::Ref<eng::GameObject> mButtonGDPR;
    eng::Ref<eng::GameObject> mTextLevel;
    std::vector<eng::Ref<Fan>> mFan;
    int mHelpPhase = 0;
    bool mHelpMultiplePhase = false;
    float mEmojiTimer = 0;
    float mButtonTimer = 0;
    eng::Ref<eng::Transform> mTutorialHand;
    eng::Ref<eng::Transform> mTutorialLine;
    std::shared_ptr<eng::Material> mTutorialMaterial;
    eng::Ref<eng::Renderer> mTutorialRenderer;
    std::vector<eng::Vec3> mTutorialRoute;
    float mTutorialHandTimer = 0;
    float mTutorialLineTimer = 0;
    float mTutorialDuration = 0;
    float mCameraGameFoV = 60;
    float mCameraTitleFoV = 30;
    eng::Vec3 mCameraGamePosition{0};
    eng::Vec3 mCameraTitlePosition{0};
    float mPlayTimer = 0;
    bool mCountryGDPR = false;
    bool mCountryLocated = false;
    float mCountryTimer = 0;
    int mOverlayHome = 0;
    float mTitleTimer = 0;

    // Run state, kept across scene loads.
    static bool sHelpActivated;
    static bool sHelpHighlighted;
    static bool sRewardedForHelp;
    static bool sRewardedForCoin;
    static int sRewardedDoubleCoin;
    static int sRewardedSkinID;
    static bool sShowTitle;
    static int sBackgroundIndex;

    static constexpr int INTERSTITIAL_MIN_LEVEL = 2;
    static constexpr int LEVEL_COIN_REWARD = 320;
    static constexpr int COIN_COLLECT_REWARD = 90;
    static constexpr float INTERSTITIAL_COOLDOWN = 40.0f;
    static constexpr float PRIZE_STEP = 0.1667f;
    static constexpr float ASPECT_RATIO = 0.5625f;
    static constexpr const char* AD_PLACEMENT_REWARDED_HINT = "game_hint";
    static constexpr const char* AD_PLACEMENT_REWARDED_RETRY = "retry_hint";
    static constexpr const char* AD_PLACEMENT_REWARDED_MORE_COIN = "more_coin";
    static constexpr const char* AD_PLACEMENT_REWARDED_DOUBLE_COIN = "double_coin";
    static constexpr const char* AD_PLACEMENT_REWARDED_UNLOCK_MOTOR = "unlock_motor";
    static constexpr const char* AD_PLACEMENT_INTERSTITIAL_RETRY = "retry_level";
    static constexpr const char* AD_PLACEMENT_INTERSTITIAL_NEXTLEVEL = "to_next_level";
    static constexpr const char* GAME_SCENE = "Scene1";
    static const std::array<const char*, 28> EU_COUNTRY;

    // Test-only: puts every static field back to its value at application start.
    static void ResetStaticsForTests();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    float GetCameraFoV() const { return mCameraGameFoV; }
    void CheckFanObstruction();
    void SetLevel();
    const LevelIdentity& GetLevelIdentity() const { return mLevelIdentity; }

    void SetWin();
    void SetLose();

    void OnClickTitlePlay();
    void OnClickGameRestart();
    void OnClickResultRestart();
    void OnClickResultRestartHelp();
    void OnClickNextLevel();
    void OnClickGameHelp();
    void OnClickHelpOK();
    void OnClickGDPRAccept();
    void OnClickGDPRLink();
    void OnClickCheatNext();
    void OnClickCheatPrev();
    void OnClickCheatBackground();

    void ActivateHelp();
    void RequestCountry();

    // The vertical field of view that gives a screen of `aspect` the horizontal view
    // of a 9:16 screen at `fov`; unchanged at 9:16 or wider.
    static float WidenedFoV(float fov, float aspect);
    // Whether the interstitial rule lets an action ask for one.
    static bool InterstitialAllowed(int levelNumber, float wait);

    // Delayed calls of the result screens, in unscaled seconds.
    void DelayedCall(float seconds, std::function<void()> call);

private:
    // Scene start.
    void FindNamedObjects();
    void CreateInterface();
    void WireConsentButton();
    void FrameCamera();
    void ShowTitleScreen();
    void ShowPlayScreen();

    // Frame loop steps.
    void AdvanceTimers(float dt);
    void AdvanceCountryWait(float dt);
    void HideMenusWhileDrawing();
    void PopInFaces(float dt);
    void PulseButtons(float dt);
    void RunInterface();
    // Keeps the dark overlay right under the topmost open pop-up, so that it covers
    // and blocks everything else.
    void PlaceOverlay();
    void AdvanceTitleTransition(float dt);
    void FinishTitleTransition();

    // Level set-up.
    void DressPads(LevelPack& copy);
    void DressPad(eng::Transform& pad);
    void CollectFans(LevelPack& copy);
    void PrepareClone(LevelPack& copy);
    void ReadTutorial(LevelPack& copy, int levelNumber);
    void PlaceMotor(const LevelPack& original);
    void ApplyTheme(int themeNumber);

    // Result screens.
    void ShowWinFaces();
    void ShowWinRibbon();
    void ScheduleWinRewards();
    void AwardLevelCoins(float t1, float t2, float t3);
    void ShowNextLevelButton();
    void RevealPrize();
    void ShowLoseScreen();
    void HidePlayControls();
    void ReportLevelFinish(float progress, bool isRestart);

    // Actions.
    void ApplyInterstitialRule(const std::string& placement);
    void ReloadScene();
    void PlayClick();

    // Interface input and rewards.
    void ConsumeAdRewards();
    bool PayRewardIntent();
    void DispatchInput(int id);
    void OnSkinChosen(int skinID);
    void ContinueFromOffer();

    // Hints and tutorial.
    void AdvanceHelpPhase();
    void AnimateTutorial(float dt);

    // Widgets: the ui module's text, image and button, reached through one place.
    static void SetText(eng::GameObject* widget, const std::string& text);
    static void SetImageColor(eng::GameObject* widget, const eng::Color& color);
    static void SetImageEnabled(eng::GameObject* widget, bool enabled);
    static void AddClickListener(eng::GameObject* widget, std::function<void()> listener);
    static void SetActive(const eng::Ref<eng::GameObject>& object, bool active);
    static bool IsActive(const eng::Ref<eng::GameObject>& object);
    void SetDrawingEnabled(bool enabled);

    LevelIdentity mLevelIdentity;
};
