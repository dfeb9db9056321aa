/*
 * Runs the widgets' per-frame work and hands the latest button press to the caller.
 */
#include "ui/UserInterfaceManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

int UserInterfaceManager::PullUserInputID() {
    // Reading clears the slot, so a press is delivered once; of two presses between pulls only the
    // later survives.
    int id = mInputID;
    mInputID = 0;
    return id;
}

void UserInterfaceManager::Update() {
    // Without a world the step is 0, so timers stand still.
    const float dt = mWorld ? mWorld->time().deltaTime() : 0.0f;
    UpdateFlyingCoins(dt);
    UpdateCoinCountUp(dt);
    if (mGiftParent && mGiftParent->gameObject().activeInHierarchy()) UpdateGift(dt);
    if (mCoinParent && mCoinParent->gameObject().activeInHierarchy()) {
        UpdateCoinPanel(dt);
        // Repeated each frame because an advertisement may become ready while the panel is open.
        UpdateDoubleButton();
    }
    if (IsWardrobeShown()) UpdateWardrobe(dt);
    if (IsPrizeShown()) UpdateOffer(dt);
}

void UserInterfaceManager::ShowButtonWardrobe() {
    if (mButtonWardrobe) mButtonWardrobe->setActive(true);
}

void UserInterfaceManager::HideButtonWardrobe() {
    if (mButtonWardrobe) mButtonWardrobe->setActive(false);
}
