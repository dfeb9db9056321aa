#include "progress/PlayerDataManager.h"

#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/prefs/PreferenceStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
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

bool IsInt(const Value& value) { return value.is_null() || (value.is_number() && eng::json::toInt64(value)); }

bool IsIntSet(const Value& value) {
    if (value.is_null()) return true;
    if (!value.is_array()) return false;
    return std::all_of(value.begin(), value.end(), [](const Value& e) { return e.is_number() && eng::json::toInt64(e); });
}

// A document as a save writes it: an object whose members, where present, have their
// types. Missing members are fine (older saves lack some); unknown ones are ignored.
bool IsIntact(const Value& document) {
    if (!document.is_object()) return false;
    auto check = [&](std::string_view key, bool (*ok)(const Value&)) {
        const Value* value = eng::json::member(document, key);
        return !value || ok(*value);
    };
    return check(PlayerDataManager::GAME_COIN_KEY, IsInt) && check(PlayerDataManager::GAME_LEVEL_KEY, IsInt) &&
           check(PlayerDataManager::GAME_ATTEMPT_KEY, IsInt) && check(PlayerDataManager::GAME_MOTOR_KEY, IsInt) &&
           check(PlayerDataManager::PRIZE_PROGRESS_KEY, [](const Value& v) { return v.is_null() || v.is_number(); }) &&
           check(PlayerDataManager::SKIN_MOTOR_REVEAL_INDEX_KEY, IsInt) &&
           check(PlayerDataManager::SKIN_MOTOR_REVEALED_KEY, IsIntSet) &&
           check(PlayerDataManager::SKIN_MOTOR_UNLOCKED_KEY, IsIntSet);
}

// UTC, to name what is kept aside: "20261224T041010Z".
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
    return buffer;
}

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
    std::string mainText = eng::Prefs::current().getString(SAVED_DATA_KEY);
    std::string backupText = eng::Prefs::current().getString(BACKUP_DATA_KEY);
    Value main = eng::json::parse(mainText);
    Value backup = eng::json::parse(backupText);
    bool mainIntact = IsIntact(main), backupIntact = IsIntact(backup);

    mUnreadable.clear();
    if (!mainText.empty() && !mainIntact) mUnreadable.emplace_back(SAVED_DATA_KEY, std::move(mainText));
    if (!backupText.empty() && !backupIntact) mUnreadable.emplace_back(BACKUP_DATA_KEY, std::move(backupText));

    // A damaged main copy beside an intact backup (a wrong type from a faulty writer
    // or an editing player) loses to the backup; with no intact copy, what reads is
    // still better than starting over.
    const Value* document = mainIntact ? &main : backupIntact ? &backup : main.is_object() ? &main
                                                                   : backup.is_object() ? &backup : nullptr;
    if (!document) return false;

    ReadInt(*document, GAME_COIN_KEY, mCoin);
    ReadInt(*document, GAME_LEVEL_KEY, mCurrentLevel);
    ReadInt(*document, GAME_MOTOR_KEY, mCurrentMotorSkin);
    ReadInt(*document, GAME_ATTEMPT_KEY, mTotalAttempt);
    ReadFloat(*document, PRIZE_PROGRESS_KEY, mPrizeProgress);
    ReadInt(*document, SKIN_MOTOR_REVEAL_INDEX_KEY, mMotorSkinRevealIndex);
    ReadSet(*document, SKIN_MOTOR_REVEALED_KEY, mRevealedMotorSkin);
    ReadSet(*document, SKIN_MOTOR_UNLOCKED_KEY, mUnlockedMotorSkin);

    // Callers index the reveal order with this; a stored value out of range must not
    // reach them.
    constexpr int n = static_cast<int>(MOTOR_SKIN_REVEAL_ORDER.size());
    mMotorSkinRevealIndex = (mMotorSkinRevealIndex % n + n) % n;
    return true;
}

void PlayerDataManager::KeepUnreadableAside() {
    if (mUnreadable.empty()) return;
    eng::PreferenceStore& prefs = eng::Prefs::current();
    std::string stamp = TimeStamp();
    std::string kept;
    for (const auto& [key, text] : mUnreadable) {
        std::string aside = key + ".unreadable-" + stamp;
        for (int n = 2; prefs.hasKey(aside); ++n) aside = key + ".unreadable-" + stamp + "-" + std::to_string(n);
        prefs.setString(aside, text);
        kept += (kept.empty() ? "" : ", ") + ("\"" + key + "\" as \"" + aside + "\"");
    }
    eng::Log::warning("progress", "a stored copy of the progress could not be read; kept " + kept);
    mUnreadable.clear();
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
    // Before the first overwrite, so that nothing the player had is lost unseen.
    KeepUnreadableAside();
    prefs.setString(BACKUP_DATA_KEY, eng::json::print(document));
    prefs.setString(SAVED_DATA_KEY, eng::json::print(document));
}

std::optional<int> PlayerDataManager::ReadOldInt(std::string_view key) {
    const eng::PreferenceStore& prefs = eng::Prefs::current();
    if (!prefs.hasKey(key)) return std::nullopt;
    // Two different defaults tell an integer entry from an entry of another type.
    int asInt = prefs.getInt(key, 0);
    if (asInt != 0 || prefs.getInt(key, 1) == 0) return asInt;
    std::string text = prefs.getString(key);
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    if (first != std::string::npos) {
        long long number = 0;
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        if (*begin == '+') ++begin;
        auto [ptr, error] = std::from_chars(begin, end, number);
        if (error == std::errc() && ptr == end) return static_cast<int>(static_cast<unsigned long long>(number));
    }
    float asFloat = prefs.getFloat(key, std::numeric_limits<float>::quiet_NaN());
    if (asFloat >= -2147483648.0f && asFloat < 2147483648.0f) return static_cast<int>(asFloat);
    return std::nullopt;
}

bool PlayerDataManager::LoadOldVersion1() {
    const eng::PreferenceStore& prefs = eng::Prefs::current();
    if (!prefs.hasKey(OLD1_LEVEL_KEY) && !prefs.hasKey(OLD1_ATTEMPT_KEY)) return false;
    mCurrentLevel = ReadOldInt(OLD1_LEVEL_KEY).value_or(1);
    mTotalAttempt = ReadOldInt(OLD1_ATTEMPT_KEY).value_or(0);
    return true;
}

void PlayerDataManager::ConvertOldSave() {
    eng::PreferenceStore& prefs = eng::Prefs::current();
    if (!prefs.hasKey(OLD1_LEVEL_KEY) && !prefs.hasKey(OLD1_ATTEMPT_KEY)) return;
    // Old keys next to a newer save (a run that stopped mid-conversion, or a reinstall
    // of the first version): keep that save's coins and skins rather than reset them,
    // and the furthest of the two progresses.
    bool newer = mLoaded || ReadStoredDocument();
    if (newer) {
        if (auto level = ReadOldInt(OLD1_LEVEL_KEY)) mCurrentLevel = std::max(mCurrentLevel, *level);
        if (auto attempts = ReadOldInt(OLD1_ATTEMPT_KEY)) mTotalAttempt = std::max(mTotalAttempt, *attempts);
    } else {
        LoadOldVersion1();
    }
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
