// UserInterfaceManager: the menu widgets (coin figures, award panel, prize bar, prize
// offer, wardrobe). A plain object the game controller builds at every scene start.
// It never acts on its own buttons: a press posts an input identifier that the game
// controller pulls once per frame and carries out; it never changes the progress store.
#pragma once

class UserInterfaceManager {
public:
    static constexpr int INPUT_ID_BACK = -2;
    static constexpr int INPUT_ID_COIN = -3;
    static constexpr int INPUT_ID_CLAIM = -4;
    static constexpr int INPUT_ID_CONTINUE = -5;
    static constexpr int INPUT_ID_DOUBLE = -6;
    static constexpr int INPUT_ID_WARDROBE = -7;
    static constexpr float SKIP_WAIT_DURATION = 2.0f;

    UserInterfaceManager() = default;

    void InitializeGameObject();
    void Update();

    // The last press since the previous pull (0: none since then, -1: none yet).
    int PullUserInputID();
    // What every button of the interface does when pressed.
    void PostUserInputID(int id) { mInputID = id; }

    void ShowWardrobe();
    void HideWardrobe();
    void ShowButtonWardrobe();
    void HideButtonWardrobe();
    void ShowGameCoin(int coin);
    void HideGameCoin();
    void SetCoin(int coin);

    void StartShowingCoin(float fadeInDuration, float itemDuration, float pause, int currentCoin, int baseCoin,
                          int bonusCoin);
    void PlayCoinEffect(int previousCoin, int currentCoin);
    void DisableDoubleCoin();

    void StartShowingGift(float fadeInDuration, float barDuration, float previousProgress, float currentProgress);
    void ShowGiftAgain();
    void HideGift();
    void ShowOffer(int skinID);
    void HideOffer();
    void HideOfferClaimButton();
    void ShowOfferUnlocked();
    bool IsPrizeShown() const;

private:
    int mInputID = -1;
};
