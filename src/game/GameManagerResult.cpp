// Win and lose: each resolves the run once, then plays the result screen as a chain
// of delayed calls counted from the outcome in unscaled seconds.
#include "game/GameManager.h"

#include "audio/SoundEffectsHelper.h"
#include "drawing/DrawPhysycs.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "ui/UserInterfaceManager.h"
#include "vehicle/Motor.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/ParticleSystem.h"

namespace {
constexpr float FACES_AT = 2.0f;
constexpr float RIBBON_AT = 2.1f;
constexpr float GIFT_AT = 2.3f;
// Half a second after the gift appears at 2.3, which leaves its progress display on screen before
// the offer replaces it.
constexpr float PRIZE_AT = 2.8f;
constexpr float PRIZE_THRESHOLD = 1.0f;
constexpr float RETRY_AT = 2.0f;
constexpr float CHEERS_VOLUME = 0.4f;
constexpr float LOSE_FACES_AT_ONCE = 10.0f;
} // namespace

// Only the first call during PLAY has an effect beyond hiding the tutorial text: the state changes
// at once, so a second win, or a loss after the win, returns at the guard and nothing is reported
// or paid twice.
void GameManager::SetWin() {
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->HideTutorText();
    if (state != GameState::PLAY) return;
    state = GameState::WIN;
    ReportLevelFinish(1.0f, false);
    PlayerDataManager::Instance().SaveAll();
    HidePlayControls();

    DelayedCall(FACES_AT, [this] { ShowWinFaces(); });
    DelayedCall(RIBBON_AT, [this] { ShowWinRibbon(); });
    ScheduleWinRewards();

    SetDrawingEnabled(false);
    if (SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeCheersSound(CHEERS_VOLUME);
    if (winEffect) {
        winEffect->gameObject().setActive(true);
        winEffect->play();
    }
}

// Picks one of three endings. With all non-priced vehicles unlocked, coins come at 2.3 and the
// next button at 2.8. Otherwise the gift shows at 2.3, followed by coins at 2.7 and the button at
// 3.2 while the prize is incomplete, or by the prize at 2.8 once it is full. A new progress of
// 0.75 takes the coin path, 1.0 the prize path.
void GameManager::ScheduleWinRewards() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    if (progress.IsAllNonPricedMotorUnlocked()) {
        DelayedCall(2.3f, [this] { AwardLevelCoins(0.1f, 0, 0); });
        DelayedCall(2.8f, [this] { ShowNextLevelButton(); });
        return;
    }
    const float previous = progress.GetPrizeProgress();
    progress.ChangePrizeProgress(PRIZE_STEP);
    const float current = progress.GetPrizeProgress();
    // Both values are captured by copy. The stored progress has already moved on when this runs,
    // so the old value could no longer be read back for the display.
    DelayedCall(GIFT_AT, [this, previous, current] { mUIManager->StartShowingGift(0.06f, 0.2f, previous, current); });
    if (current < PRIZE_THRESHOLD) {
        DelayedCall(2.7f, [this] { AwardLevelCoins(0.1f, 0, 0); });
        DelayedCall(3.2f, [this] { ShowNextLevelButton(); });
    } else {
        DelayedCall(PRIZE_AT, [this] { RevealPrize(); });
    }
}

void GameManager::ShowWinFaces() {
    // The timer and the parent's scale both restart from zero, unlike on the lose screen, which
    // begins with the faces at full size.
    mEmojiTimer = 0;
    SetActive(darkOverlay, true);
    if (mEmojiParent) {
        mEmojiParent->gameObject().setActive(true);
        mEmojiParent->setLocalScale(eng::Vec3(0));
    }
    // The chosen number is used as an index, so the range has to end below the list's size. An
    // empty list skips the draw altogether, as there is nothing to pick from.
    const int chosen = happyEmoji.empty() ? -1 : world()->random().range(0, static_cast<int>(happyEmoji.size()));
    for (size_t i = 0; i < happyEmoji.size(); ++i) SetActive(happyEmoji[i], static_cast<int>(i) == chosen);
    for (auto& face : sadEmoji) SetActive(face, false);
}

void GameManager::ShowWinRibbon() {
    if (!ribbon) return;
    ribbon->setActive(true);
    SetImageEnabled(ribbon.get(), true);
    if (ribbon->transform().childCount() > 0) SetText(&ribbon->transform().child(0).gameObject(), "LEVEL\nCOMPLETE!");
}

// Pays the fixed level reward plus a bonus for each coin collected: three coins give
// LEVEL_COIN_REWARD + 3 * COIN_COLLECT_REWARD. Without a vehicle instance the bonus is 0. The
// three times are passed on to the coin display.
void GameManager::AwardLevelCoins(float t1, float t2, float t3) {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    const int collected = Motor::Instance ? Motor::Instance->GetCoinCollected() : 0;
    const int bonus = COIN_COLLECT_REWARD * collected;
    // Must be read before ChangeCoin, because the display and the flying coins both start from the
    // balance without the award.
    const int before = progress.GetCoin();
    mUIManager->StartShowingCoin(t1, t2, t3, before, LEVEL_COIN_REWARD, bonus);
    progress.ChangeCoin(LEVEL_COIN_REWARD + bonus);
    sRewardedDoubleCoin = -(LEVEL_COIN_REWARD + bonus);
    // The award flies to the balance and counts it up, so no figure keeps the old balance.
    mUIManager->PlayCoinEffect(before, progress.GetCoin());
}

void GameManager::ShowNextLevelButton() {
    mButtonTimer = 0;
    SetActive(buttonNext, true);
}

// Moves the reveal index past skins already owned, reveals the one it stops at and offers it to
// the player. Faces, ribbon and gift are then hidden so that they do not compete with the offer.
void GameManager::RevealPrize() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    const auto& order = PlayerDataManager::MOTOR_SKIN_REVEAL_ORDER;
    // Bounded: when every skin of the order is owned the prize branch never runs.
    for (size_t tries = 0; tries < order.size(); ++tries) {
        // The index is read afresh on each pass, since IncrementMotorSkinReveal moves it.
        if (!progress.IsMotorSkinUnlocked(order[progress.GetMotorSkinRevealIndex()])) break;
        progress.IncrementMotorSkinReveal();
    }
    const int skin = order[progress.GetMotorSkinRevealIndex()];
    progress.RevealMotorSkin(skin);
    mUIManager->ShowOffer(skin);
    if (mEmojiParent) mEmojiParent->gameObject().setActive(false);
    SetActive(ribbon, false);
    mUIManager->HideGift();
}

// Mirrors SetWin with the same guard, but shows its screen at once instead of through delayed
// calls. Only the plain retry button can come later.
void GameManager::SetLose() {
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->HideTutorText();
    if (state != GameState::PLAY) return;
    state = GameState::LOSE;
    ReportLevelFinish(0.0f, false);
    PlayerDataManager::Instance().SaveAll();
    ShowLoseScreen();
    HidePlayControls();
    sHelpHighlighted = true;
    SetDrawingEnabled(false);
    if (Motor::Instance && Motor::Instance->motoSound) Motor::Instance->motoSound->stop();

    // The help offer needs all three: a level without its own tutorial, help not yet activated and
    // a rewarded ad ready to play. If one is missing, the round retry button appears immediately
    // and alone.
    const bool offerHint = !mTutorialHand && !sHelpActivated && ExternalManager::Instance().IsRewardedAdReady();
    if (!offerHint) {
        SetActive(buttonRetryCircle, true);
        return;
    }
    SetActive(buttonRetryHelp, true);
    // The help button stands alone for two seconds before the plain retry joins it.
    DelayedCall(RETRY_AT, [this] { SetActive(buttonRetry, true); });
}

void GameManager::ShowLoseScreen() {
    // Starting the timer at 10 instead of 0, with the scale already 1, skips the growing-in that
    // the win screen begins from zero.
    mEmojiTimer = LOSE_FACES_AT_ONCE;
    mButtonTimer = 0;
    SetActive(darkOverlay, true);
    if (mEmojiParent) {
        mEmojiParent->gameObject().setActive(true);
        mEmojiParent->setLocalScale(eng::Vec3(1));
    }
    if (ribbon) {
        ribbon->setActive(true);
        // Only the ribbon's picture is switched off; its object stays active because the caption
        // is a child of it. ShowWinRibbon switches the picture on again.
        SetImageEnabled(ribbon.get(), false);
        if (ribbon->transform().childCount() > 0) SetText(&ribbon->transform().child(0).gameObject(), "LEVEL FAILED");
    }
    const int chosen = sadEmoji.empty() ? -1 : world()->random().range(0, static_cast<int>(sadEmoji.size()));
    for (size_t i = 0; i < sadEmoji.size(); ++i) SetActive(sadEmoji[i], static_cast<int>(i) == chosen);
    for (auto& face : happyEmoji) SetActive(face, false);
}

void GameManager::HidePlayControls() {
    SetActive(buttonReset, false);
    SetActive(mButtonGDPR, false);
    if (buttonHelp) buttonHelp->gameObject().setActive(false);
}

// Sends the identity stored by SetLevel, so that must have run first. The progress is 1 for a win
// and 0 for a loss, and mPlayTimer supplies the time played.
void GameManager::ReportLevelFinish(float progress, bool isRestart) {
    const LevelIdentity& id = mLevelIdentity;
    ExternalManager::Instance().OnLevelFinish(id.levelIndex, id.loopIndex, id.levelDifficulty, id.levelName,
                                              id.levelType, mPlayTimer, progress, isRestart);
}
