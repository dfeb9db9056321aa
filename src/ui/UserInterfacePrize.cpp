// The prize bar that fills with each win and the prize offer of a revealed skin.
#include "ui/UserInterfaceManager.h"

#include "services/ExternalManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Width of the fill at progress 1, so a progress of 0.5 gives 127.
constexpr float GIFT_BAR_WIDTH = 254;
constexpr float STAR_GROW = 0.2f;
constexpr float PREVIEW_GROW = 0.15f;
constexpr float TURN_DEGREES_PER_SECOND = 50;
constexpr float CLAIM_AT = 0.2f;
constexpr float PULSE_PERIOD = 1.5f;
constexpr float CLAIM_PULSE = 0.05f;
constexpr float CONTINUE_PULSE = 0.03f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void SetActive(eng::Transform* t, bool on) {
    if (t) t->gameObject().setActive(on);
}

// Null for a null parent or an index past the end, so look-ups can be nested and passed straight
// to SetActive.
eng::Transform* Child(eng::Transform* t, size_t index) {
    return t && index < t->childCount() ? &t->child(index) : nullptr;
}

bool IsActive(eng::Transform* t) { return t && t->gameObject().activeSelf(); }
} // namespace

// Takes progress as a fraction. The floor keeps the text from running ahead: 0.999 reads 99%, and
// 100% appears only at 1.
void UserInterfaceManager::ShowGiftFill(float progress) {
    if (mGiftText)
        mGiftText->setText("  " + std::to_string(static_cast<int>(std::floor(progress * 100))) + "%");
    if (mGiftBar) mGiftBar->setSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, progress * GIFT_BAR_WIDTH);
}

// Only arms the animation; UpdateGift plays it. The fade-in time must be above zero, because the
// parent starts at zero scale here and grows only while mGiftDuration is positive.
void UserInterfaceManager::StartShowingGift(float fadeInDuration, float barDuration, float previousProgress,
                                            float currentProgress) {
    mGiftDuration = fadeInDuration;
    mGiftBarDuration = barDuration;
    mPreviousGiftProgress = previousProgress;
    mCurrentGiftProgress = currentProgress;
    mGiftTimer = 0;
    if (mGiftParent) {
        mGiftParent->gameObject().setActive(true);
        mGiftParent->setLocalScale(eng::Vec3(0));
    }
    // Draws the old progress at once, so the bar pops in with the value it will fill from.
    ShowGiftFill(previousProgress);
}

void UserInterfaceManager::ShowGiftAgain() {
    if (mGiftParent) mGiftParent->gameObject().setActive(true);
}

void UserInterfaceManager::HideGift() {
    if (mGiftParent) mGiftParent->gameObject().setActive(false);
}

// Two phases share mGiftTimer, and a duration above zero marks a phase as still to run. With a
// fade-in of 0.5 the parent grows until 0.5 and holds until 1.0; then the timer restarts for the
// bar. A fill from 0.2 to 0.4 stands at 0.3 halfway through.
void UserInterfaceManager::UpdateGift(float dt) {
    if (mGiftDuration > 0) {
        mGiftTimer += dt;
        if (mGiftParent) mGiftParent->setLocalScale(eng::Vec3(Clamp01(mGiftTimer / mGiftDuration)));
        // Held at full size for one more pop-in time before the fill starts.
        if (mGiftTimer >= 2 * mGiftDuration) mGiftTimer = mGiftDuration = 0;
    } else if (mGiftBarDuration > 0) {
        mGiftTimer += dt;
        const float t = Clamp01(mGiftTimer / mGiftBarDuration);
        ShowGiftFill(mPreviousGiftProgress + (mCurrentGiftProgress - mPreviousGiftProgress) * t);
        // The fill was just drawn with t clamped to 1, so it rests exactly on the current progress
        // before the phase ends.
        if (mGiftTimer >= mGiftBarDuration) mGiftTimer = mGiftBarDuration = 0;
    }
}

// Resets whatever an earlier offer left behind: claim and continue hidden, star and preview at
// zero scale, both timers at 0. UpdateOffer brings the parts back in.
void UserInterfaceManager::ShowOffer(int skinID) {
    if (mPrizeOffer) mPrizeOffer->setActive(true);
    if (mBackground) mBackground->setActive(true);
    if (mPrizeUnlocked) mPrizeUnlocked->setActive(false);
    LoadMotorSkin(Child(mPrizePreview.get(), 0), skinID, false);
    if (mButtonClaim) mButtonClaim->gameObject().setActive(false);
    // Children 0 and 1 of the continue button are alternatives; ShowOfferUnlocked swaps them.
    SetActive(Child(mButtonContinue.get(), 0), true);
    SetActive(Child(mButtonContinue.get(), 1), false);
    SetActive(mButtonContinue.get(), false);
    if (mPrizePreview) mPrizePreview->setLocalScale(eng::Vec3(0));
    if (mPrizeStar) mPrizeStar->setLocalScale(eng::Vec3(0));
    mPrizeTimer = 0;
    // Zero starts the wait for the continue button; a negative value means no wait is running.
    mSkipTimer = 0;
}

void UserInterfaceManager::HideOffer() {
    if (mPrizeOffer) mPrizeOffer->setActive(false);
    if (mBackground) mBackground->setActive(false);
    mSkipTimer = -1;
}

void UserInterfaceManager::HideOfferClaimButton() {
    if (mButtonClaim) mButtonClaim->gameObject().setActive(false);
}

void UserInterfaceManager::ShowOfferUnlocked() {
    if (mPrizeUnlocked) mPrizeUnlocked->setActive(true);
    SetActive(Child(mButtonContinue.get(), 0), false);
    SetActive(Child(mButtonContinue.get(), 1), true);
}

bool UserInterfaceManager::IsPrizeShown() const { return mPrizeOffer && mPrizeOffer->activeInHierarchy(); }

void UserInterfaceManager::UpdateOffer(float dt) {
    const float t0 = mPrizeTimer;
    mPrizeTimer += dt;
    const float t = mPrizeTimer;
    if (mPrizeStar) mPrizeStar->setLocalScale(eng::Vec3(Clamp01(t / STAR_GROW)));
    if (mPrizePreview) {
        mPrizePreview->setLocalScale(eng::Vec3(Clamp01(t / PREVIEW_GROW)));
        mPrizePreview->setLocalEulerAngles(eng::Vec3(0, std::fmod(TURN_DEGREES_PER_SECOND * t, 360.0f), 0));
    }

    eng::Transform* claim = mButtonClaim ? &mButtonClaim->transform() : nullptr;
    // A full swing takes 1.5: at t = 0.375 the sine is 1 and the claim button stands at 1.05.
    const float wave = std::sin(2 * std::numbers::pi_v<float> * t / PULSE_PERIOD);
    // One button pulses at a time: continue takes over when claim is not active.
    if (IsActive(claim)) claim->setLocalScale(eng::Vec3(1 + CLAIM_PULSE * wave));
    else if (mButtonContinue) mButtonContinue->setLocalScale(eng::Vec3(1 + CONTINUE_PULSE * wave));

    // True only in the update that crosses CLAIM_AT, so a claim button hidden later by
    // HideOfferClaimButton is not shown again.
    if (t0 < CLAIM_AT && CLAIM_AT <= t) SetActive(claim, true);
    if (mSkipTimer >= 0) {
        mSkipTimer += dt;
        if (mSkipTimer >= SKIP_WAIT_DURATION) {
            SetActive(mButtonContinue.get(), true);
            mSkipTimer = -1;
        }
    }
    if (mButtonClaim) {
        const bool ready = ExternalManager::Instance().IsRewardedAdReady();
        if (mButtonClaim->interactable != ready) mButtonClaim->setInteractable(ready);
    }
}
