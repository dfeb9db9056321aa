// UserInterfaceManager: the menu widgets (coin figures, award panel, prize bar, prize
// offer, wardrobe). A plain object the game controller builds at every scene start.
// It never acts on its own buttons: a press posts an input identifier that the game
// controller pulls once per frame and carries out; it never changes the progress store.
#pragma once

#include "progress/SkinCatalog.h"
#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class Button;
class Camera;
class GameObject;
class RectTransform;
class Shader;
class Text;
class Transform;
class World;
} // namespace eng

class UserInterfaceManager {
public:
    static constexpr int INPUT_ID_BACK = -2;
    static constexpr int INPUT_ID_COIN = -3;
    static constexpr int INPUT_ID_CLAIM = -4;
    static constexpr int INPUT_ID_CONTINUE = -5;
    static constexpr int INPUT_ID_DOUBLE = -6;
    static constexpr int INPUT_ID_WARDROBE = -7;
    static constexpr float SKIP_WAIT_DURATION = 2.0f;
    // The wardrobe's cells in order: cell i shows SKIN_MOTOR_IDS[i].
    static constexpr std::array<int, 12> SKIN_MOTOR_IDS = ::SKIN_MOTOR_IDS;
    static constexpr size_t PARTICLE_BUFFER = 100;

    // Works on the world the game runs in (or the one given, in tests).
    explicit UserInterfaceManager(eng::World* world = nullptr);

    void InitializeGameObject();
    void Update();

    // The last press since the previous pull (0: none since then, -1: none yet).
    int PullUserInputID();
    // What every button of the interface does when pressed.
    void PostUserInputID(int id) { mInputID = id; }

    void ShowWardrobe();
    void HideWardrobe();
    bool IsWardrobeShown() const;
    void ShowButtonWardrobe();
    void HideButtonWardrobe();
    void LoadMotorSkin(eng::Transform* motorParent, int skinID, bool addClipping);

    void ShowGameCoin(int coin);
    void HideGameCoin();
    void SetCoin(int coin);
    void StartShowingCoin(float fadeInDuration, float itemDuration, float pause, int currentCoin, int baseCoin,
                          int bonusCoin);
    void PlayCoinEffect(int prevousCoin, int currentCoin);
    void DisableDoubleCoin();
    bool IsDoubleEnabled() const { return mDoubleEnabled; }

    void StartShowingGift(float fadeInDuration, float barDuration, float previousProgress, float currentProgress);
    void ShowGiftAgain();
    void HideGift();
    void ShowOffer(int skinID);
    void HideOffer();
    void HideOfferClaimButton();
    void ShowOfferUnlocked();
    bool IsPrizeShown() const;

    int GetWardrobePreviewID() const { return mWardrobePreviewID; }
    // The wardrobe's cells, built first if the grid waits still.
    const std::vector<eng::Ref<eng::Transform>>& GetSkinButtons();

private:
    void FindWidgets();
    void BuildSkinGrid();
    void SetUpSkinCell(eng::Transform& cell, int skin);
    void ShowSkinCell(eng::Transform& cell, int skin);
    void WireButtons();
    void OnSkinCellClick(int skin);
    void OnSkinCellToggle(int skin, bool on);
    void ShowPreviewSkin(int skin);

    void UpdateFlyingCoins(float dt);
    void UpdateCoinCountUp(float dt);
    void UpdateCoinPanel(float dt);
    void UpdateDoubleButton();
    void UpdateGift(float dt);
    void ShowGiftFill(float progress);
    void UpdateWardrobe(float dt);
    void UpdateOffer(float dt);

    // Controls that cannot act now look it; their interactable flag is the caller's.
    static void ShowUsable(eng::Transform* control, bool usable);
    // A named object, or null with a log line naming what the scene lacks.
    eng::GameObject* FindTop(const std::string& name) const;
    eng::Transform* FindUnder(eng::GameObject* parent, const std::string& path) const;
    // Set-up wires presses through this, so a press always reaches the slot.
    void OnPress(eng::GameObject* object, int id);

    eng::World* mWorld = nullptr;

    eng::Ref<eng::Text> mGameTextCoin;
    eng::Ref<eng::RectTransform> mGameIconCoin;
    eng::Ref<eng::Text> mTextCoin;
    eng::Ref<eng::RectTransform> mIconCoin;
    eng::Ref<eng::RectTransform> mTextCoinTransform;
    eng::Ref<eng::ParticleSystem> mParticleCoin;
    std::vector<eng::Particle> mParticleArray;
    eng::Ref<eng::GameObject> mButtonWardrobe;
    eng::Ref<eng::Text> mGiftText;
    eng::Ref<eng::Transform> mGiftParent;
    eng::Ref<eng::RectTransform> mGiftBar;
    eng::Ref<eng::Transform> mCoinParent;
    eng::Ref<eng::Transform> mCoinTextGain1;
    eng::Ref<eng::Transform> mCoinTextGain2;
    eng::Ref<eng::Transform> mCoinTextGainTotal;
    eng::Ref<eng::Camera> mUICamera;
    eng::Ref<eng::GameObject> mWardrobe;
    eng::Ref<eng::GameObject> mBackground;
    eng::Ref<eng::Transform> mWardrobePreview;
    eng::Ref<eng::Transform> mButtonUnlock;
    eng::Ref<eng::Transform> mButtonBuy;
    eng::Ref<eng::Button> mButtonCoin;
    eng::Ref<eng::Button> mButtonDouble;
    eng::Ref<eng::Transform> mDoubledMark;
    eng::Ref<eng::GameObject> mPrizeOffer;
    eng::Ref<eng::Transform> mPrizeStar;
    eng::Ref<eng::Transform> mPrizePreview;
    eng::Ref<eng::GameObject> mPrizeUnlocked;
    eng::Ref<eng::Transform> mButtonContinue;
    eng::Ref<eng::Button> mButtonClaim;
    float mPrizeTimer = 0;
    float mPreviewTimer = 0;
    int mInputID = -1;
    float mSkipTimer = -1;
    int mWardrobePreviewID = -1;
    std::vector<eng::Ref<eng::Transform>> mSkinButtons;
    bool mSkinGridBuilt = false;
    std::map<int, std::shared_ptr<eng::GameObject>> mMotorSkinPrefab;
    float mGiftTimer = 0;
    float mGiftDuration = 0;
    float mGiftBarDuration = 0;
    float mPreviousGiftProgress = 0;
    float mCurrentGiftProgress = 0;
    int mCurrentCoin = 0;
    int mPreviousCoin = 0;
    float mCoinTimer = -1;
    bool mDoubleEnabled = false;
    bool mDoubleAsked = false; // pressed; the advertisement has not paid yet
    long long mAwardGain = 0;  // what the award panel shows as its total
    float mCoinPause = 0;
    float mCoinDuration = 0;
    float mCoinDetailDuration = 0;
    float mCoinPanelTimer = 0;
    static std::shared_ptr<eng::Shader> sClipShader;
};
