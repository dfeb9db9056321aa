// The progress store's loader on arbitrary stored copies. Whatever it reads, a load
// must not crash, a save must write both keys as one intact document, and reading that
// document back must give exactly the values saved.
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "progress/PlayerDataManager.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

namespace {

// Everything but the prize progress, which the format prints with 7 significant
// digits: a float does not always come back bit for bit from those.
auto Snapshot(const PlayerDataManager& p) {
    return std::make_tuple(p.GetCoin(), p.GetCurrentLevel(), p.GetTotalAttempt(), p.GetCurrentMotorSkinID(),
                           p.GetMotorSkinRevealIndex(), p.GetUnlockedMotorSkins(), p.GetRevealedMotorSkins());
}

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

// Input: a flags byte, then the main copy, a 0xFF byte, the backup copy, a 0xFF byte and
// the text of an old "LEVEL" entry. Bit 0: old keys present; bit 1: "LEVEL" stored as an
// integer read from the text instead of as the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (eng::Log::setSink([](const eng::LogLine&) {}), true); // copies kept aside say so
    (void)quiet;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        size_t cut = rest.find('\xff');
        parts[i] = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    parts[2] = rest;

    auto prefs = std::make_shared<eng::MemoryPreferenceStore>();
    if (!parts[0].empty()) prefs->setString(PlayerDataManager::SAVED_DATA_KEY, parts[0]);
    if (!parts[1].empty()) prefs->setString(PlayerDataManager::BACKUP_DATA_KEY, parts[1]);
    if (flags & 1) {
        if (flags & 2) prefs->setInt(PlayerDataManager::OLD1_LEVEL_KEY, std::atoi(std::string(parts[2]).c_str()));
        else prefs->setString(PlayerDataManager::OLD1_LEVEL_KEY, parts[2]);
        prefs->setInt(PlayerDataManager::OLD1_ATTEMPT_KEY, flags >> 2);
    }
    eng::Prefs::setCurrent(prefs);
    PlayerDataManager::ResetForTests();
    PlayerDataManager& store = PlayerDataManager::Instance();
    store.ConvertOldSave();
    store.LoadAll(false);
    Check(store.GetMotorSkinRevealIndex() >= 0 &&
          store.GetMotorSkinRevealIndex() < static_cast<int>(PlayerDataManager::MOTOR_SKIN_REVEAL_ORDER.size()));
    const float prize = store.GetPrizeProgress();
    Check(prize >= 0 && prize <= 1);
    Check(!prefs->hasKey(PlayerDataManager::OLD1_LEVEL_KEY) && !prefs->hasKey(PlayerDataManager::OLD1_ATTEMPT_KEY));

    store.SaveAll();
    const std::string saved = prefs->getString(PlayerDataManager::SAVED_DATA_KEY);
    Check(saved == prefs->getString(PlayerDataManager::BACKUP_DATA_KEY));
    Check(eng::json::parse(saved).is_object());
    const auto before = Snapshot(store);
    store.LoadAll(true);
    Check(Snapshot(store) == before);

    PlayerDataManager::ResetForTests();
    eng::Prefs::setCurrent(nullptr);
    return 0;
}
