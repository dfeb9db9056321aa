#include "progress/PlayerDataManager.h"

#include "engine/json/Json.h"
#include "engine/prefs/PreferenceStore.h"

#include <algorithm>
#include <cmath>
#include <string>

static_assert(sizeof(int) == 4, "the save format's integers are 32-bit");

namespace {

using eng::json::Value;

// Save-format integers are 32-bit and wrap, never overflow.
int WrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }

void ReadInt(const Value& document, std::string_view key, int& field) {
    if (const Value* value = eng::json::member(document, key))
        if (auto number = eng::json::toInt32(*value)) field = *number;
}

void ReadFloat(const Value& document, std::string_view key, float& field) {
    if (const Value* value = eng::json::member(document, key))
        if (auto number = eng::json::toFloat(*value)) field = *number;
}

// Only an array replaces the set; null, absent or another kind of value leaves it.
void ReadSet(const Value& document, std::string_view key, std::set<int>& field) {
    const Value* value = eng::json::member(document, key);
    if (!value || !value->is_array()) return;
    field.clear();
    for (const Value& element : *value)
        if (auto number = eng::json::toInt32(element)) field.insert(*number);
}

Value ArrayOf(const std::set<int>& set) {
    Value array; // stays null when nothing is appended
    for (int id : set) array.push_back(id);
    return array;
}

Value ParseEntry(std::string_view key) { return eng::json::parse(eng::Prefs::current().getString(key)); }

} // namespace

const std::map<int, int> PlayerDataManager::MOTOR_SKIN_PRICE{
    {9, 2500}, {11, 5000}, {5, 7500}, {6, 7500}, {14, 9500}, {15, 9500},
};

std::unique_ptr<PlayerDataManager> PlayerDataManager::instance;

PlayerDataManager::PlayerDataManager() { mUnlockedMotorSkin.insert(STARTING_MOTOR_SKIN); }

PlayerDataManager& PlayerDataManager::Instance() {
    if (!instance) instance.reset(new PlayerDataManager());
    return *instance;
}

void PlayerDataManager::ResetForTests() { instance.reset(); }

bool PlayerDataManager::ReadStoredDocument() {
    Value document = ParseEntry(SAVED_DATA_KEY);
    if (!document.is_object()) document = ParseEntry(BACKUP_DATA_KEY);
    if (!document.is_object()) return false;

    ReadInt(document, GAME_COIN_KEY, mCoin);
    ReadInt(document, GAME_LEVEL_KEY, mCurrentLevel);
    ReadInt(document, GAME_MOTOR_KEY, mCurrentMotorSkin);
    ReadInt(document, GAME_ATTEMPT_KEY, mTotalAttempt);
    ReadFloat(document, PRIZE_PROGRESS_KEY, mPrizeProgress);
    ReadInt(document, SKIN_MOTOR_REVEAL_INDEX_KEY, mMotorSkinRevealIndex);
    ReadSet(document, SKIN_MOTOR_REVEALED_KEY, mRevealedMotorSkin);
    ReadSet(document, SKIN_MOTOR_UNLOCKED_KEY, mUnlockedMotorSkin);

    // Callers index the reveal order with this; a stored value out of range must not
    // reach them.
    constexpr int n = static_cast<int>(MOTOR_SKIN_REVEAL_ORDER.size());
    mMotorSkinRevealIndex = (mMotorSkinRevealIndex % n + n) % n;
    return true;
}

void PlayerDataManager::LoadAll(bool force) {
    if (force || !mLoaded) ReadStoredDocument();
    mLoaded = true;
}

void PlayerDataManager::SaveAll() {
    Value unlocked = ArrayOf(mUnlockedMotorSkin);
    Value revealed = ArrayOf(mRevealedMotorSkin);

    Value document = Value::object();
    document[std::string(GAME_COIN_KEY)] = mCoin;
    document[std::string(GAME_LEVEL_KEY)] = mCurrentLevel;
    document[std::string(GAME_ATTEMPT_KEY)] = mTotalAttempt;
    document[std::string(GAME_MOTOR_KEY)] = mCurrentMotorSkin;
    document[std::string(PRIZE_PROGRESS_KEY)] = mPrizeProgress;
    document[std::string(SKIN_MOTOR_REVEAL_INDEX_KEY)] = mMotorSkinRevealIndex;
    document[std::string(SKIN_MOTOR_REVEALED_KEY)] = std::move(revealed);
    document[std::string(SKIN_MOTOR_UNLOCKED_KEY)] = std::move(unlocked);

    eng::PreferenceStore& prefs = eng::Prefs::current();
    prefs.setString(BACKUP_DATA_KEY, eng::json::print(document));
    prefs.setString(SAVED_DATA_KEY, eng::json::print(document));
}

bool PlayerDataManager::LoadOldVersion1() {
    const eng::PreferenceStore& prefs = eng::Prefs::current();
    if (!prefs.hasKey(OLD1_LEVEL_KEY) && !prefs.hasKey(OLD1_ATTEMPT_KEY)) return false;
    mCurrentLevel = prefs.getInt(OLD1_LEVEL_KEY, 1);
    mTotalAttempt = prefs.getInt(OLD1_ATTEMPT_KEY, 0);
    return true;
}

void PlayerDataManager::ConvertOldSave() {
    eng::PreferenceStore& prefs = eng::Prefs::current();
    if (!prefs.hasKey(OLD1_LEVEL_KEY) && !prefs.hasKey(OLD1_ATTEMPT_KEY)) return;
    // Old keys next to a newer save (a run that stopped mid-conversion, or a reinstall
    // of the first version): keep that save's coins and skins rather than reset them.
    if (!mLoaded) ReadStoredDocument();
    LoadOldVersion1();
    // Save before deleting, so that no moment exists at which neither save holds the level.
    SaveAll();
    prefs.deleteKey(OLD1_LEVEL_KEY);
    prefs.deleteKey(OLD1_ATTEMPT_KEY);
}

float PlayerDataManager::GetPrizeProgress() const {
    if (std::isnan(mPrizeProgress)) return 0;
    return std::clamp(mPrizeProgress, 0.0f, 1.0f);
}

void PlayerDataManager::ChangeCoin(int change) { mCoin = WrapAdd(mCoin, change); }
void PlayerDataManager::IncrementLevel() { mCurrentLevel = WrapAdd(mCurrentLevel, 1); }
void PlayerDataManager::CheatDecrementLevel() { mCurrentLevel = WrapAdd(mCurrentLevel, -1); }
void PlayerDataManager::IncrementAttempt() { mTotalAttempt = WrapAdd(mTotalAttempt, 1); }

void PlayerDataManager::IncrementMotorSkinReveal() {
    constexpr int n = static_cast<int>(MOTOR_SKIN_REVEAL_ORDER.size());
    mMotorSkinRevealIndex = (mMotorSkinRevealIndex + 1) % n;
}

bool PlayerDataManager::IsAllNonPricedMotorUnlocked() const {
    return std::all_of(MOTOR_SKIN_REVEAL_ORDER.begin(), MOTOR_SKIN_REVEAL_ORDER.end(),
                       [this](int id) { return IsMotorSkinUnlocked(id); });
}
