// The progress store: coins, level, attempts, skins and the prize bar, held in memory
// for the whole run and written as one compact JSON text under two keys of the current
// preference store. Operations change memory only; callers save with SaveAll. The one
// exception is ConvertOldSave, which saves the save it converts.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PlayerDataManager {
public:
    static constexpr int STARTING_LEVEL = 0;
    static constexpr int STARTING_MOTOR_SKIN = 1;
    static constexpr float STARTING_PRIZE_PROGRESS = 0.5f;
    static constexpr int REWARDED_COIN_VALUE = 300;

    static constexpr std::string_view GAME_COIN_KEY = "GameCoin";
    static constexpr std::string_view GAME_LEVEL_KEY = "GameLevel";
    static constexpr std::string_view GAME_ATTEMPT_KEY = "GameAttempt";
    static constexpr std::string_view GAME_MOTOR_KEY = "GameMotor";
    static constexpr std::string_view PRIZE_PROGRESS_KEY = "PrizeProgress";
    static constexpr std::string_view SKIN_MOTOR_REVEAL_INDEX_KEY = "SkinMotorReveal";
    static constexpr std::string_view SKIN_MOTOR_REVEALED_KEY = "SkinMotorRevealed";
    static constexpr std::string_view SKIN_MOTOR_UNLOCKED_KEY = "SkinMotorUnlocked";
    static constexpr std::string_view SAVED_DATA_KEY = "SavedData";
    static constexpr std::string_view BACKUP_DATA_KEY = "BackupData";
    static constexpr std::string_view OLD1_LEVEL_KEY = "LEVEL";
    static constexpr std::string_view OLD1_ATTEMPT_KEY = "game.attempt";

    // The skins a full prize bar reveals, in cycle order.
    static constexpr std::array<int, 5> MOTOR_SKIN_REVEAL_ORDER{7, 3, 4, 13, 10};
    // Skins bought with coins, and their prices; every other skin is non-priced.
    static const std::map<int, int> MOTOR_SKIN_PRICE;

    // Created on first use, kept for the whole run.
    static PlayerDataManager& Instance();
    // Test-only: forgets the instance, so the next Instance() starts from the initial values.
    static void ResetForTests();

    void LoadAll(bool force);
    void SaveAll();
    void ConvertOldSave();
    bool LoadOldVersion1();

    int GetCoin() const { return mCoin; }
    int GetCurrentLevel() const { return mCurrentLevel; }
    int GetTotalAttempt() const { return mTotalAttempt; }
    int GetCurrentMotorSkinID() const { return mCurrentMotorSkin; }
    float GetPrizeProgress() const; // clamped to [0, 1]
    int GetMotorSkinRevealIndex() const { return mMotorSkinRevealIndex; }

    void ChangeCoin(int change);
    void IncrementLevel();
    void CheatDecrementLevel();
    void IncrementAttempt();
    void SetMotorSkin(int skinID) { mCurrentMotorSkin = skinID; }
    void ChangePrizeProgress(float change) { mPrizeProgress += change; }
    void ResetPrizeProgress() { mPrizeProgress = 0; }

    void UnlockMotorSkin(int skinID) { mUnlockedMotorSkin.insert(skinID); }
    void RevealMotorSkin(int skinID) { mRevealedMotorSkin.insert(skinID); }
    bool IsMotorSkinUnlocked(int skinID) const { return mUnlockedMotorSkin.contains(skinID); }
    bool IsMotorSkinRevealed(int skinID) const { return mRevealedMotorSkin.contains(skinID); }
    const std::set<int>& GetUnlockedMotorSkins() const { return mUnlockedMotorSkin; }
    const std::set<int>& GetRevealedMotorSkins() const { return mRevealedMotorSkin; }

    void IncrementMotorSkinReveal();
    bool IsAllNonPricedMotorUnlocked() const;

private:
    PlayerDataManager();

    // Applies the main copy when it is intact, else an intact backup, else what reads
    // of a damaged copy; false when neither copy is an object. Copies that are not
    // intact are remembered, to be kept aside by the next save instead of lost.
    bool ReadStoredDocument();
    // The first-version entry as a number, whichever way it was stored; empty when
    // absent or not a number.
    static std::optional<int> ReadOldInt(std::string_view key);
    void KeepUnreadableAside();

    static std::unique_ptr<PlayerDataManager> instance;

    bool mLoaded = false;
    int mCoin = 0;
    int mTotalAttempt = 0;
    int mCurrentLevel = STARTING_LEVEL;
    int mCurrentMotorSkin = STARTING_MOTOR_SKIN;
    int mMotorSkinRevealIndex = 0;
    float mPrizeProgress = STARTING_PRIZE_PROGRESS;
    std::set<int> mUnlockedMotorSkin;
    std::set<int> mRevealedMotorSkin;
    std::vector<std::pair<std::string, std::string>> mUnreadable; // key, stored text
};
