#include "ui/UserInterfaceManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

int UserInterfaceManager::PullUserInputID() {
    int id = mInputID;
    mInputID = 0;
    return id;
}

void UserInterfaceManager::Update() {
    const float dt = mWorld ? mWorld->time().deltaTime() : 0.0f;
    UpdateFlyingCoins(dt);
    UpdateCoinCountUp(dt);
    if (mGiftParent && mGiftParent->gameObject().activeInHierarchy()) UpdateGift(dt);
    if (mCoinParent && mCoinParent->gameObject().activeInHierarchy()) UpdateCoinPanel(dt);
    if (IsWardrobeShown()) UpdateWardrobe(dt);
    if (IsPrizeShown()) UpdateOffer(dt);
}

void UserInterfaceManager::ShowButtonWardrobe() {
    if (mButtonWardrobe) mButtonWardrobe->setActive(true);
}

void UserInterfaceManager::HideButtonWardrobe() {
    if (mButtonWardrobe) mButtonWardrobe->setActive(false);
}

// Filled in by the prize panel feature; no prize bar opens until then.
void UserInterfaceManager::StartShowingGift(float, float, float, float) {}
void UserInterfaceManager::ShowGiftAgain() {}
void UserInterfaceManager::UpdateGift(float) {}

void UserInterfaceManager::HideGift() {
    if (mGiftParent) mGiftParent->gameObject().setActive(false);
}

// Filled in by the prize panel feature; no offer opens until then.
void UserInterfaceManager::ShowOffer(int) {}
void UserInterfaceManager::HideOfferClaimButton() {}
void UserInterfaceManager::ShowOfferUnlocked() {}
void UserInterfaceManager::UpdateOffer(float) {}

void UserInterfaceManager::HideOffer() {
    if (mPrizeOffer) mPrizeOffer->setActive(false);
    if (mBackground) mBackground->setActive(false);
    mSkipTimer = -1;
}

bool UserInterfaceManager::IsPrizeShown() const { return mPrizeOffer && mPrizeOffer->activeInHierarchy(); }
