// Interface input and rewarded advertisements. Reward intents are static so that an
// advertisement that ends after a reload pays in whichever scene first sees it.
#include "game/GameManager.h"

#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "ui/UserInterfaceManager.h"
#include "vehicle/Motor.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace {
constexpr float CONTINUE_COINS_AT = 0.4f;
constexpr float CONTINUE_BUTTON_AT = 0.8f;

void ReloadSkin() {
    if (Motor::Instance) Motor::Instance->LoadSkin();
}
} // namespace

// Named ids are matched first; any other id from 1 up is taken as a skin id, and the rest are
// ignored. A skin id equal to a named input would therefore never reach OnSkinChosen.
void GameManager::DispatchInput(int id) {
    using UI = UserInterfaceManager;
    PlayerDataManager& progress = PlayerDataManager::Instance();
    ExternalManager& services = ExternalManager::Instance();
    switch (id) {
    case UI::INPUT_ID_WARDROBE:
        PlayClick();
        mUIManager->ShowWardrobe();
        mUIManager->SetCoin(progress.GetCoin());
        // Drawing is off while the garage is open; the back input turns it on again.
        SetDrawingEnabled(false);
        return;
    case UI::INPUT_ID_BACK:
        PlayClick();
        mUIManager->HideWardrobe();
        // Coins earned in the garage may be the first: the play screen's figure shows them.
        if (progress.GetCoin() > 0) mUIManager->ShowGameCoin(progress.GetCoin());
        SetDrawingEnabled(true);
        return;
    case UI::INPUT_ID_COIN:
        PlayClick();
        sRewardedForCoin = true;
        services.OnRewardedReady(AD_PLACEMENT_REWARDED_MORE_COIN);
        services.ShowRewardedAd(AD_PLACEMENT_REWARDED_MORE_COIN);
        return;
    case UI::INPUT_ID_DOUBLE:
        PlayClick();
        // The sign marks whether the amount may be paid. PayRewardIntent accepts values from 1 up,
        // so a stored -320 is ignored until this flip makes it 320.
        sRewardedDoubleCoin = -sRewardedDoubleCoin;
        services.OnRewardedReady(AD_PLACEMENT_REWARDED_DOUBLE_COIN);
        services.ShowRewardedAd(AD_PLACEMENT_REWARDED_DOUBLE_COIN);
        return;
    case UI::INPUT_ID_CLAIM:
        PlayClick();
        // Names the skin on offer by the current reveal index, which ContinueFromOffer later moves
        // on.
        sRewardedSkinID = PlayerDataManager::MOTOR_SKIN_REVEAL_ORDER[progress.GetMotorSkinRevealIndex()];
        services.OnRewardedReady(AD_PLACEMENT_REWARDED_UNLOCK_MOTOR);
        services.ShowRewardedAd(AD_PLACEMENT_REWARDED_UNLOCK_MOTOR);
        mUIManager->HideOfferClaimButton();
        return;
    case UI::INPUT_ID_CONTINUE:
        PlayClick();
        ContinueFromOffer();
        return;
    default:
        if (id >= 1) OnSkinChosen(id);
    }
}

// Leaves the offer and brings the win screen back. Prize progress is reset and the reveal moves on
// whether or not the skin was claimed.
void GameManager::ContinueFromOffer() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    progress.ResetPrizeProgress();
    progress.IncrementMotorSkinReveal();
    mUIManager->HideOffer();
    if (mEmojiParent) mEmojiParent->gameObject().setActive(true);
    SetActive(ribbon, true);
    mUIManager->ShowGiftAgain();
    DelayedCall(CONTINUE_COINS_AT, [this] { AwardLevelCoins(0.1f, 0.3f, 0.15f); });
    DelayedCall(CONTINUE_BUTTON_AT, [this] { ShowNextLevelButton(); });
}

// Takes one of three paths: an unlocked skin is put on, a priced one is bought with coins, and one
// without a price is asked for through a rewarded advertisement.
void GameManager::OnSkinChosen(int skinID) {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    if (progress.IsMotorSkinUnlocked(skinID)) {
        PlayClick();
        progress.SetMotorSkin(skinID);
        ReloadSkin();
        return;
    }
    auto price = PlayerDataManager::MOTOR_SKIN_PRICE.find(skinID);
    if (price != PlayerDataManager::MOTOR_SKIN_PRICE.end()) {
        // Too few coins ends the tap silently, before the click sound; a balance equal to the
        // price is enough.
        if (progress.GetCoin() < price->second) return;
        PlayClick();
        progress.ChangeCoin(-price->second);
        progress.UnlockMotorSkin(skinID);
        progress.SetMotorSkin(skinID);
        // One save after the coins, the unlock and the selection have all changed, so they are
        // stored together.
        progress.SaveAll();
        mUIManager->SetCoin(progress.GetCoin());
        mUIManager->ShowWardrobe();
        ReloadSkin();
        return;
    }
    ExternalManager& services = ExternalManager::Instance();
    services.OnRewardedReady(AD_PLACEMENT_REWARDED_UNLOCK_MOTOR);
    // Returning before the intent is set keeps a later, unrelated reward from unlocking this skin.
    if (!services.IsRewardedAdReady()) return;
    PlayClick();
    sRewardedSkinID = skinID;
    services.ShowRewardedAd(AD_PLACEMENT_REWARDED_UNLOCK_MOTOR);
}

// The reward is consumed only after an intent has been paid. The payment also restarts the
// interstitial cooldown, so a player who has just earned a reward is not soon shown an
// interstitial.
void GameManager::ConsumeAdRewards() {
    if (!ExternalManager::Instance().HasAdReward()) return;
    if (!PayRewardIntent()) return; // no intent yet: the reward waits for the next one
    ExternalManager::Instance().ConsumeAdReward();
    interstitialWait = 0;
}

// Pays the first intent that matches; false when none does.
bool GameManager::PayRewardIntent() {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    // One reward pays one intent, in the order hint, double coins, coins, skin; other intents stay
    // set for later rewards. With a hint already active this branch is passed over and the reward
    // can go to the next intent.
    if (sRewardedForHelp && !sHelpActivated) {
        sHelpActivated = true;
        sRewardedForHelp = false;
        ActivateHelp();
        return true;
    }
    if (sRewardedDoubleCoin >= 1) {
        // Read before the change because the coin effect needs both the old and the new balance.
        const int previous = progress.GetCoin();
        progress.ChangeCoin(sRewardedDoubleCoin);
        progress.SaveAll();
        // Zero falls below the test above, so the same amount cannot be paid twice.
        sRewardedDoubleCoin = 0;
        mUIManager->PlayCoinEffect(previous, progress.GetCoin());
        mUIManager->DisableDoubleCoin();
        return true;
    }
    if (sRewardedForCoin) {
        sRewardedForCoin = false;
        progress.ChangeCoin(PlayerDataManager::REWARDED_COIN_VALUE);
        progress.SaveAll();
        mUIManager->SetCoin(progress.GetCoin());
        return true;
    }
    if (sRewardedSkinID > 0) {
        progress.UnlockMotorSkin(sRewardedSkinID);
        progress.SetMotorSkin(sRewardedSkinID);
        sRewardedSkinID = -1;
        // The same reward can come from the prize offer or from the garage. An open offer is
        // switched to its unlocked state; otherwise the garage is shown again and the motor
        // reloads its skin.
        if (mUIManager->IsPrizeShown()) {
            progress.ResetPrizeProgress();
            mUIManager->ShowOfferUnlocked();
        } else {
            mUIManager->ShowWardrobe();
            ReloadSkin();
        }
        // Placed after both branches so that the save also covers the prize reset.
        progress.SaveAll();
        return true;
    }
    return false;
}
