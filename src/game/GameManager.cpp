/*
 * Runs the game scene from the title screen through the camera's flight into play. awake()
 * publishes Instance and loads the progress, start() finds the objects and chooses the title or
 * play screen, and update() then takes its steps in a fixed order. The static members outlive a
 * scene reload and carry choices into the next load, while the other fields begin afresh with each
 * new component. Scene references such as camera and darkOverlay may be empty and are tested
 * before use.
 */
#include "game/GameManager.h"

#include "audio/SoundEffectsHelper.h"
#include "drawing/DrawPhysycs.h"
#include "levels/LevelManager.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"
#include "ui/UserInterfaceManager.h"
#include "vehicle/Motor.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

GameManager* GameManager::Instance = nullptr;
// These values last as long as the program. A new one also needs a line in ResetStaticsForTests(),
// with the same starting value.
float GameManager::interstitialWait = 0;
bool GameManager::sHelpActivated = false;
bool GameManager::sHelpHighlighted = false;
bool GameManager::sRewardedForHelp = false;
bool GameManager::sRewardedForCoin = false;
int GameManager::sRewardedDoubleCoin = -1;
int GameManager::sRewardedSkinID = -1;
bool GameManager::sShowTitle = true;
int GameManager::sBackgroundIndex = 0;

namespace {
constexpr float DEG2RAD = 0.017453292f;
constexpr float RAD2DEG = 57.29578f;
// Degrees by which the title view is narrower than the play view.
constexpr float TITLE_FOV_OFFSET = 30.0f;
// This and the next four constants are in seconds.
constexpr float TITLE_TRANSITION = 0.4f;
constexpr float EMOJI_POP_IN = 0.15f;
constexpr float COUNTRY_WAIT = 2.0f;
constexpr float PULSE_PERIOD = 1.5f;
constexpr float HELP_PULSE_PERIOD = 1.4f;
constexpr float TWO_PI = 6.2831853f;
} // namespace

GameManager::GameManager() = default;
GameManager::~GameManager() = default;

void GameManager::ResetStaticsForTests() {
    interstitialWait = 0;
    sHelpActivated = false;
    sHelpHighlighted = false;
    sRewardedForHelp = false;
    sRewardedForCoin = false;
    sRewardedDoubleCoin = -1;
    sRewardedSkinID = -1;
    sShowTitle = true;
    sBackgroundIndex = 0;
}

void GameManager::awake() {
    Instance = this;
    world()->time().targetFrameRate = 60;
    PlayerDataManager& progress = PlayerDataManager::Instance();
    // Converting comes before loading, so that LoadAll() sees the converted progress.
    progress.ConvertOldSave();
    progress.LoadAll(false);
    // The scene loads beside the window: the level to be played is read there, not in
    // the first frame.
    if (LevelManager::Instance) LevelManager::Instance->GetLevelPack();
}

void GameManager::onDestroy() {
    // During a reload the next controller may already have set Instance; the test keeps the old
    // one from clearing it.
    if (Instance == this) Instance = nullptr;
}

// Keeps the width of the view on screens narrower than ASPECT_RATIO by opening the vertical angle.
// At half that ratio, 60 degrees become 2 * atan(tan(30) * 2), about 98 degrees.
float GameManager::WidenedFoV(float fov, float aspect) {
    // Written as a negation so that an aspect that is not a number also returns fov unchanged, as
    // zero and negative ones do.
    if (!(aspect < ASPECT_RATIO) || aspect <= 0) return fov;
    return 2.0f * std::atan(std::tan(fov / 2.0f * DEG2RAD) * ASPECT_RATIO / aspect) * RAD2DEG;
}

// --- scene start ---

void GameManager::start() {
    world()->time().timeScale = 1;
    FindNamedObjects();
    // Has to come before the title or play screen is shown and before the first update(), which
    // use mUIManager without a null test.
    CreateInterface();
    WireConsentButton();
    if (!happyEmoji.empty() && happyEmoji[0]) mEmojiParent = happyEmoji[0]->transform().parent();
    state = GameState::WAITING;
    if (Motor::Instance) {
        Motor::Instance->Initialize();
        Motor::Instance->LoadSkin();
    }
    SetLevel();
    if (winEffect) winEffect->gameObject().setActive(false);
    // Reads the motor's position, so it follows the motor and level set-up, and it fills the
    // framings that the two Show functions read.
    FrameCamera();
    if (sShowTitle) ShowTitleScreen();
    else ShowPlayScreen();
    // The flag survives a reload, so help switched on before it takes effect in the fresh scene.
    if (sHelpActivated) ActivateHelp();
}

void GameManager::FindNamedObjects() {
    eng::World& w = *world();
    mGDPRWindow = w.find("GDPRParent");
    mButtonGDPR = w.find("ButtonGDPR");
    mTextLevel = w.find("TextLevel");
    SetActive(mGDPRWindow, false);
    if (darkOverlay) {
        // PlaceOverlay() puts the overlay back at this index when no pop-up is open.
        mOverlayHome = darkOverlay->transform().siblingIndex();
        // Whatever the overlay covers must not take presses through it.
        if (auto* image = darkOverlay->getComponent<eng::Image>()) image->raycastTarget = true;
    }
}

void GameManager::CreateInterface() {
    mUIManager = std::make_unique<UserInterfaceManager>();
    mUIManager->InitializeGameObject();
    mUIManager->HideWardrobe();
    mUIManager->HideOffer();
}

void GameManager::WireConsentButton() {
    // A scene with an object named "TextCheat" gets no consent listener from here.
    if (world()->find("TextCheat") || !mButtonGDPR) return;
    // Holds a reference that can be tested in place of this, so a click after the controller is
    // gone does nothing.
    AddClickListener(mButtonGDPR.get(), [self = refAs<GameManager>()] {
        if (!self) return;
        self->PlayClick();
        SetActive(self->darkOverlay, true);
        SetActive(self->mGDPRWindow, true);
    });
}

// Works out the play and title framings from the camera as the scene placed it, without moving it.
// It must therefore run before ShowTitleScreen() changes the camera.
void GameManager::FrameCamera() {
    if (!camera) return;
    eng::Transform& view = camera->transform();
    const eng::Vec3 forward = view.forward();
    mCameraGameFoV = WidenedFoV(camera->fieldOfView, camera->aspect());
    mCameraGamePosition = view.position();

    // The game is played on the plane z = 0. The distance is measured along the view direction: a
    // camera at z = -10 looking along +z gets 10.
    eng::math::Plane playPlane(eng::Vec3(0, 0, -1), eng::Vec3(0));
    float distance = 0;
    playPlane.raycast(eng::math::Ray(mCameraGamePosition, forward), distance);

    mCameraTitleFoV = mCameraGameFoV - TITLE_FOV_OFFSET;
    eng::Vec3 motorPosition = motor ? motor->transform().position() : eng::Vec3(0);
    // Steps back from a point one unit above the motor, so that this point is in the centre of the
    // title view. A motor at (2, 1, 0), a distance of 10 and a forward of (0, 0, 1) give (2, 2,
    // -10).
    mCameraTitlePosition = motorPosition + eng::Vec3(0, 1, 0) - distance * forward;
}

void GameManager::ShowTitleScreen() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    if (camera) {
        camera->fieldOfView = mCameraTitleFoV;
        camera->transform().setPosition(mCameraTitlePosition);
    }
    SetDrawingEnabled(false);
    SetActive(titleLogo, true);
    SetActive(buttonPlay, true);
    SetActive(buttonReset, false);
    SetActive(mButtonGDPR, false);
    if (buttonHelp) buttonHelp->gameObject().setActive(false);
    SetActive(mTextLevel, false);
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->HideTutorText();
    mUIManager->HideButtonWardrobe();
    mUIManager->HideGameCoin();

    // Without a country service there is nothing to wait for.
    if (progress.GetCurrentLevel() != 0 || ServiceSettings::Current().countryService.empty()) {
        ExternalManager::Instance().ShowBannerAd();
        return;
    }
    SetActive(darkOverlay, true);
    if (darkOverlay) SetImageColor(darkOverlay.get(), eng::Color(0, 0, 0, 1));
    // A timer above zero puts AdvanceTimers() into its waiting branch and makes PlaceOverlay()
    // keep the black overlay over the title.
    mCountryTimer = COUNTRY_WAIT;
    RequestCountry();
}

void GameManager::ShowPlayScreen() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    if (camera) camera->fieldOfView = mCameraGameFoV;
    // An infinite timer makes AdvanceTitleTransition() return at once, so there is no flight and
    // the camera stays where the scene put it.
    mTitleTimer = std::numeric_limits<float>::infinity();
    if (progress.GetCoin() >= 1) mUIManager->ShowGameCoin(progress.GetCoin());
    if (progress.GetCurrentLevel() <= 2) mUIManager->HideButtonWardrobe();
}

// --- the frame ---

void GameManager::update() {
    const float dt = world()->time().deltaTime();
    AdvanceTimers(dt);             // 1
    ConsumeAdRewards();            // 2
    AdvanceHelpPhase();            // 3
    HideMenusWhileDrawing();       // 4
    AnimateTutorial(dt);           // 5
    PopInFaces(dt);                // 6
    PulseButtons(dt);              // 7
    RunInterface();                // 8
    // While the title is up mTitleTimer does not advance, so the flight begins only after
    // sShowTitle has been cleared.
    if (sShowTitle) return;        // 9
    AdvanceTitleTransition(dt);    // 10
}

void GameManager::AdvanceTimers(float dt) {
    // Time spent waiting for the country, or below under a full-screen advertisement, counts
    // neither as play nor towards interstitialWait.
    if (mCountryTimer > 0) {
        AdvanceCountryWait(dt);
        return;
    }
    if (ExternalManager::Instance().IsShowingFullscreenAd()) return;
    interstitialWait += dt;
    mPlayTimer += dt;
}

void GameManager::AdvanceCountryWait(float dt) {
    mCountryTimer -= dt;
    // An answer ends the wait early: the timer drops to zero and the closing steps below run in
    // the same frame. With the timer at zero AdvanceTimers() no longer comes here, so they run
    // once per wait.
    if (mCountryLocated) {
        mCountryTimer = 0;
        if (mCountryGDPR) SetActive(mGDPRWindow, true);
    }
    if (mCountryTimer > 0) return;
    if (darkOverlay) SetImageColor(darkOverlay.get(), eng::Color(0, 0, 0, 0.627451f));
    // The overlay stays on behind an open consent window. After a wait without an answer that
    // window is still hidden and the overlay goes.
    if (!IsActive(mGDPRWindow)) SetActive(darkOverlay, false);
    ExternalManager::Instance().ShowBannerAd();
}

void GameManager::HideMenusWhileDrawing() {
    if (!DrawPhysycs::Instance || !DrawPhysycs::Instance->HasLine()) return;
    mUIManager->HideButtonWardrobe();
    mUIManager->HideGameCoin();
}

void GameManager::PopInFaces(float dt) {
    if (!mEmojiParent || !mEmojiParent->gameObject().activeInHierarchy()) return;
    // The timer moves only while the faces are visible and stops at its limit: 0.075 s gives half
    // size, 0.15 s and later full size.
    mEmojiTimer = std::min(mEmojiTimer + dt, EMOJI_POP_IN);
    mEmojiParent->setLocalScale(eng::Vec3(mEmojiTimer / EMOJI_POP_IN));
}

void GameManager::PulseButtons(float dt) {
    auto pulse = [this](eng::Transform& button, float period, float amplitude) {
        button.setLocalScale(eng::Vec3(1 + std::sin(mButtonTimer / period * TWO_PI) * amplitude));
    };
    auto advance = [this, dt](float period) {
        mButtonTimer += dt;
        // Subtracting the period keeps the remainder, so the pulse does not jump when it wraps.
        if (mButtonTimer > period) mButtonTimer -= period;
    };
    // The buttons share one timer and only one is pulsed in a frame: next, then retry with help,
    // then play, which holds still under the overlay. The help button gets its turn only when none
    // of these is active.
    if (IsActive(buttonNext) || IsActive(buttonRetryHelp) || IsActive(buttonPlay)) {
        advance(PULSE_PERIOD);
        // A quarter of the way through, at 0.375 s, the sine is 1 and the button is 1.07 times its
        // size.
        if (IsActive(buttonNext)) pulse(buttonNext->transform(), PULSE_PERIOD, 0.07f);
        else if (IsActive(buttonRetryHelp)) pulse(buttonRetryHelp->transform(), PULSE_PERIOD, 0.05f);
        else if (!IsActive(darkOverlay)) pulse(buttonPlay->transform(), PULSE_PERIOD, 0.07f);
        return;
    }
    bool helpShown = buttonHelp && buttonHelp->gameObject().activeInHierarchy();
    if (helpShown && sHelpHighlighted && !sHelpActivated && ExternalManager::Instance().IsRewardedAdReady()) {
        advance(HELP_PULSE_PERIOD);
        pulse(*buttonHelp, HELP_PULSE_PERIOD, 0.03f);
    }
}

void GameManager::RunInterface() {
    mUIManager->Update();
    DispatchInput(mUIManager->PullUserInputID());
    // Comes after the input is handled, so a pop-up opened or closed by it has the overlay in the
    // right place in the same frame.
    PlaceOverlay();
    // The interface keeps above the banner while one shows, so it hides no control.
    eng::UiSystem::of(*world()).setBottomInset(ExternalManager::Instance().BannerHeight());
}

void GameManager::PlaceOverlay() {
    if (!darkOverlay) return;
    eng::Transform& overlay = darkOverlay->transform();
    // The country wait covers the whole title; a pop-up stands on it, everything else under it.
    if (mCountryTimer > 0) {
        overlay.setAsLastSibling();
        return;
    }
    eng::Transform* top = nullptr;
    for (const eng::Ref<eng::GameObject>& panel : {popupHelp, mGDPRWindow}) {
        // Sibling indices compare only under the same parent, so a panel elsewhere in the tree is
        // passed over.
        if (!IsActive(panel) || panel->transform().parent() != overlay.parent()) continue;
        if (!top || panel->transform().siblingIndex() > top->siblingIndex()) top = &panel->transform();
    }
    if (!top) {
        overlay.setSiblingIndex(mOverlayHome);
        return;
    }
    // Aims for the place just below the panel. With the overlay at 2 and the panel at 5, taking
    // the overlay out shifts the panel to 4, so the overlay goes in at 4 and the panel returns to
    // 5. With the overlay at 7, inserting at 5 pushes the panel up to 6.
    const int at = top->siblingIndex();
    overlay.setSiblingIndex(overlay.siblingIndex() < at ? at - 1 : at);
}

void GameManager::AdvanceTitleTransition(float dt) {
    // Also true for a finished flight, whose timer stays at or above the limit, so
    // FinishTitleTransition() runs once per flight.
    if (!(mTitleTimer < TITLE_TRANSITION)) return;
    mTitleTimer += dt;
    if (mTitleTimer < TITLE_TRANSITION) {
        // Runs from 0 to just under 1: 0.1 s into the flight it is 0.25.
        float t = mTitleTimer / TITLE_TRANSITION;
        if (camera) {
            camera->fieldOfView = eng::math::lerp(mCameraTitleFoV, mCameraGameFoV, t);
            camera->transform().setPosition(eng::math::lerp(mCameraTitlePosition, mCameraGamePosition, t));
        }
        return;
    }
    FinishTitleTransition();
}

void GameManager::FinishTitleTransition() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    if (camera) {
        // The last blended step falls short of the end, so the exact play framing is set here.
        camera->fieldOfView = mCameraGameFoV;
        camera->transform().setPosition(mCameraGamePosition);
    }
    SetActive(buttonReset, true);
    SetActive(mButtonGDPR, true);
    SetActive(mTextLevel, true);
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->ShowTutorText();
    // While a tutorial hand exists the help button is not brought up here.
    if (!mTutorialHand && buttonHelp) buttonHelp->gameObject().setActive(true);
    if (progress.GetCoin() > 0) mUIManager->ShowGameCoin(progress.GetCoin());
    if (progress.GetCurrentLevel() > 2) mUIManager->ShowButtonWardrobe();
    // Drawing was switched off by ShowTitleScreen() and returns only now that the camera has
    // arrived.
    SetDrawingEnabled(true);
}

// --- delayed calls ---

void GameManager::DelayedCall(float seconds, std::function<void()> call) {
    // Tied to this component: a call whose scene was reloaded before it fired never runs.
    eng::Tween::delayedCall(*this, seconds, std::move(call));
}
