#include "ui/UserInterfaceManager.h"

int UserInterfaceManager::PullUserInputID() {
    int id = mInputID;
    mInputID = 0;
    return id;
}

// Filled in by the interface set-up feature (widget look-ups and button wiring).
void UserInterfaceManager::InitializeGameObject() {}
// Filled in by the interface features (coin count-up, prize offer clock, preview sway).
void UserInterfaceManager::Update() {}

// Filled in by the wardrobe feature.
void UserInterfaceManager::ShowWardrobe() {}
void UserInterfaceManager::HideWardrobe() {}
void UserInterfaceManager::ShowButtonWardrobe() {}
void UserInterfaceManager::HideButtonWardrobe() {}

// Filled in by the coin counter feature.
void UserInterfaceManager::ShowGameCoin(int) {}
void UserInterfaceManager::HideGameCoin() {}
void UserInterfaceManager::SetCoin(int) {}
void UserInterfaceManager::StartShowingCoin(float, float, float, int, int, int) {}
void UserInterfaceManager::PlayCoinEffect(int, int) {}
void UserInterfaceManager::DisableDoubleCoin() {}

// Filled in by the prize panel feature; no panel opens until then.
void UserInterfaceManager::StartShowingGift(float, float, float, float) {}
void UserInterfaceManager::ShowGiftAgain() {}
void UserInterfaceManager::HideGift() {}
void UserInterfaceManager::ShowOffer(int) {}
void UserInterfaceManager::HideOffer() {}
void UserInterfaceManager::HideOfferClaimButton() {}
void UserInterfaceManager::ShowOfferUnlocked() {}
bool UserInterfaceManager::IsPrizeShown() const { return false; }
