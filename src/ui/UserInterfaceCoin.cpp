// Coin figures, the level award panel and the flying coins with their count-up.
#include "ui/UserInterfaceManager.h"

#include "audio/SoundEffectsHelper.h"
#include "services/ExternalManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float ICON_GAP = 6;
constexpr float ICON_PER_CHARACTER = 30;
constexpr float COLLECT_COIN_VOLUME = 0.6f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

void SetLabel(const eng::Ref<eng::Transform>& t, const std::string& text) {
    if (!t) return;
    if (auto* label = t->gameObject().getComponent<eng::Text>()) label->setText(text);
}
} // namespace

void UserInterfaceManager::ShowGameCoin(int coin) {
    if (mGameTextCoin) {
        mGameTextCoin->gameObject().setActive(true);
        mGameTextCoin->setText(std::to_string(coin));
    }
    if (mGameIconCoin) mGameIconCoin->gameObject().setActive(true);
}

void UserInterfaceManager::HideGameCoin() {
    if (mGameIconCoin) mGameIconCoin->gameObject().setActive(false);
    if (mGameTextCoin) mGameTextCoin->gameObject().setActive(false);
}

void UserInterfaceManager::SetCoin(int coin) {
    // The play screen's figure follows too, so every balance on screen agrees.
    if (mGameTextCoin) mGameTextCoin->setText(std::to_string(coin));
    if (!mTextCoin) return;
    mTextCoin->setText(std::to_string(coin));
    // The figure grows leftwards from its right edge; the icon keeps to its left.
    if (!mIconCoin || !mTextCoinTransform) return;
    const float characters = static_cast<float>(mTextCoin->text.size());
    mIconCoin->anchoredPosition.x =
        mTextCoinTransform->anchoredPosition.x - ICON_GAP - ICON_PER_CHARACTER * characters;
}

void UserInterfaceManager::StartShowingCoin(float fadeInDuration, float itemDuration, float pause, int currentCoin,
                                            int baseCoin, int bonusCoin) {
    mPreviousCoin = currentCoin;
    // The balance wraps at 32 bits like the progress store's, never overflows.
    mCurrentCoin = static_cast<int>(static_cast<long long>(currentCoin) + baseCoin + bonusCoin);
    mCoinDuration = fadeInDuration;
    mCoinDetailDuration = itemDuration;
    mCoinPause = pause;
    mCoinPanelTimer = 0;
    mDoubleEnabled = true;
    mDoubleAsked = false;
    if (mCoinParent) {
        mCoinParent->gameObject().setActive(true);
        mCoinParent->setLocalScale(eng::Vec3(0));
    }
    if (mIconCoin) mIconCoin->gameObject().setActive(true);
    if (mTextCoin) mTextCoin->gameObject().setActive(true);
    SetCoin(currentCoin);
    SetLabel(mCoinTextGain1, "+" + std::to_string(baseCoin));
    SetLabel(mCoinTextGain2, "+" + std::to_string(bonusCoin));
    mAwardGain = static_cast<long long>(baseCoin) + bonusCoin;
    SetLabel(mCoinTextGainTotal, std::to_string(mAwardGain));
    if (mDoubledMark) mDoubledMark->gameObject().setActive(false);
    UpdateDoubleButton();
}

void UserInterfaceManager::PlayCoinEffect(int prevousCoin, int currentCoin) {
    mCoinTimer = 0;
    mCurrentCoin = currentCoin;
    mPreviousCoin = prevousCoin;
    if (mParticleCoin) mParticleCoin->play();
}

void UserInterfaceManager::DisableDoubleCoin() {
    // The award on the panel has been paid twice: its total and the mark in the button's
    // place say so, as the balance counts up to it.
    if (mDoubleEnabled) {
        SetLabel(mCoinTextGainTotal, std::to_string(2 * mAwardGain));
        if (mDoubledMark) mDoubledMark->gameObject().setActive(true);
    }
    mDoubleEnabled = false;
    UpdateDoubleButton();
}

// The doubling control is there while the award may still be doubled, and takes a press
// only while an advertisement is ready. Once pressed it waits for that advertisement: a
// second press would take the request back and the next reward would not double.
void UserInterfaceManager::UpdateDoubleButton() {
    if (!mButtonDouble) return;
    mButtonDouble->gameObject().setActive(mDoubleEnabled);
    if (!mDoubleEnabled) return;
    const bool usable = !mDoubleAsked && ExternalManager::Instance().IsRewardedAdReady();
    if (mButtonDouble->interactable != usable) mButtonDouble->setInteractable(usable);
    ShowUsable(&mButtonDouble->transform(), usable);
}

void UserInterfaceManager::UpdateFlyingCoins(float dt) {
    if (!mParticleCoin || !mIconCoin) return;
    const int count = mParticleCoin->getParticles(mParticleArray);
    if (count == 0) return;
    // Each coin covers its share of the way left, so all land as their lives end.
    const eng::Vec3 target = mIconCoin->transform().position();
    for (int i = 0; i < count; ++i) {
        eng::Particle& p = mParticleArray[i];
        const float step = p.remainingLifetime > 0 ? Clamp01(dt / p.remainingLifetime) : 1.0f;
        p.position += (target - p.position) * step;
    }
    mParticleCoin->setParticles(mParticleArray, count);
}

void UserInterfaceManager::UpdateCoinCountUp(float dt) {
    if (mCoinTimer < 0) return;
    mCoinTimer += dt;
    const float life = mParticleCoin ? mParticleCoin->startLifetime : 0.0f;
    if (mCoinTimer < life) return;
    const float t = life > 0 ? Clamp01((mCoinTimer - life) / life) : 1.0f;
    // In double: the difference of two balances near the limits does not fit an int.
    const double from = mPreviousCoin, to = mCurrentCoin;
    SetCoin(static_cast<int>(std::floor(from + (to - from) * static_cast<double>(t))));
    if (mCoinTimer >= 2 * life) {
        mCoinTimer = -1;
        if (SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeCollectCoinSound(COLLECT_COIN_VOLUME);
    }
}

void UserInterfaceManager::UpdateCoinPanel(float dt) {
    if (mCoinDuration <= 0 || !mCoinParent) return;
    mCoinPanelTimer += dt;
    mCoinParent->setLocalScale(eng::Vec3(Clamp01(mCoinPanelTimer / mCoinDuration)));
    if (mCoinPanelTimer >= mCoinDuration) {
        mCoinPanelTimer = 0;
        mCoinDuration = 0;
    }
}
