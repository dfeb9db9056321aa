/*
 * Tests how PlayerDataManager loads, saves and converts player progress, mostly against an
 * in-memory preference store that logs its writes. The fixture gives each test an empty store and
 * a reset singleton; a typical test seeds the store, runs the start-up calls (conversion before
 * loading) and compares a snapshot of the getters, the saved text or the write log with literals.
 * The current preference store and the singleton are shared by the whole process, so the fixture
 * resets one and puts the other back afterwards. The last test swaps in SQLite stores to cover a
 * restart on disk.
 */
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/SqlitePreferenceStore.h"
#include "progress/PlayerDataManager.h"
#include "progress/SkinCatalog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

namespace {

// Compared byte for byte with what SaveAll writes for untouched progress, so member order, spacing
// and number format all count. The empty revealed set is written as null, not as [].
constexpr const char* kFirstRunDocument =
    R"({"GameCoin":0,"GameLevel":0,"GameAttempt":0,"GameMotor":1,"PrizeProgress":0.5,)"
    R"("SkinMotorReveal":0,"SkinMotorRevealed":null,"SkinMotorUnlocked":[1]})";

// The text form of kPlayed. One test loads it and expects the identical text back, so the ids must
// stay ascending and the members in the writer's order.
constexpr const char* kPlayedDocument =
    R"({"GameCoin":1234,"GameLevel":41,"GameAttempt":97,"GameMotor":7,"PrizeProgress":0.8334,)"
    R"("SkinMotorReveal":1,"SkinMotorRevealed":[3,7],"SkinMotorUnlocked":[1,7,9]})";

// Remembers the order of writes, which matters for crash safety.
class RecordingStore : public eng::MemoryPreferenceStore {
public:
    // One entry per call, "set KEY" or "delete KEY". Tests recover the key with substr(4), so the
    // length of the "set " prefix matters.
    std::vector<std::string> writes;

    void setString(std::string_view key, std::string_view value) override {
        writes.push_back("set " + std::string(key));
        MemoryPreferenceStore::setString(key, value);
    }
    void deleteKey(std::string_view key) override {
        writes.push_back("delete " + std::string(key));
        MemoryPreferenceStore::deleteKey(key);
    }
};

// The defaults are the values of a first run, so a test case sets only the members that differ.
// snapshot() and kPlayed fill the struct by position, so reordering members means changing both.
struct Progress {
    int coin = 0;
    int level = 0;
    int attempt = 0;
    int motor = 1;
    float prize = 0.5f; // as reported, clamped
    int reveal = 0;
    std::set<int> unlocked{1};
    std::set<int> revealed{};

    // Compares prize as an exact float: an expected value has to be the very float that loading
    // yields, such as 0.8334f for the text 0.8334.
    bool operator==(const Progress&) const = default;
};

// Has to stand before the Progress printer. Argument-dependent lookup for a std::set searches
// namespace std and not this one, so only ordinary lookup finds this overload.
std::ostream& operator<<(std::ostream& out, const std::set<int>& set) {
    out << '{';
    for (int id : set) out << ' ' << id;
    return out << " }";
}

// GoogleTest picks this up to print both sides of a failed comparison, which would otherwise show
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const Progress& p) {
    return out << "coin " << p.coin << ", level " << p.level << ", attempts " << p.attempt << ", motor " << p.motor
               << ", prize " << p.prize << ", reveal " << p.reveal << ", unlocked " << p.unlocked << ", revealed "
               << p.revealed;
}

// Goes through the public getters, so it holds what the game would be told and not what is stored:
// a prize progress of 1.0001 appears here as 1.
Progress snapshot(const PlayerDataManager& s) {
    return {s.GetCoin(),           s.GetCurrentLevel(),        s.GetTotalAttempt(),
            s.GetCurrentMotorSkinID(), s.GetPrizeProgress(),   s.GetMotorSkinRevealIndex(),
            s.GetUnlockedMotorSkins(), s.GetRevealedMotorSkins()};
}

const Progress kPlayed{1234, 41, 97, 7, 0.8334f, 1, {1, 7, 9}, {3, 7}};

} // namespace

class ProgressStore : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        PlayerDataManager::ResetForTests();
        eng::Prefs::setCurrent(mPrevious);
    }

    // A new run of the application on an empty preference store.
    void reset() {
        // Table tests call this again for each row. setCurrent then hands back the previous row's
        // recording store, and the check on mPrevious keeps that from replacing the store already
        // remembered for TearDown.
        prefs = std::make_shared<RecordingStore>();
        auto previous = eng::Prefs::setCurrent(prefs);
        if (!mPrevious) mPrevious = previous;
        PlayerDataManager::ResetForTests();
    }

    static PlayerDataManager& store() { return PlayerDataManager::Instance(); }

    // What the game controller does on creation.
    static void startUp() {
        // Conversion comes first, so progress under the old keys is already merged and saved when
        // the unforced load runs.
        store().ConvertOldSave();
        store().LoadAll(false);
    }

    // Not a plain read: it runs SaveAll first, which overwrites both copies and adds to the write
    // log.
    std::string savedText() {
        store().SaveAll();
        return prefs->getString(PlayerDataManager::SAVED_DATA_KEY);
    }

    std::shared_ptr<RecordingStore> prefs;

private:
    std::shared_ptr<eng::PreferenceStore> mPrevious;
};

TEST_F(ProgressStore, FirstRunKeepsInitialValuesAndWritesNothing) {
    startUp();
    EXPECT_EQ(snapshot(store()), Progress{});
    // Neither converting nor loading may create a key when there is nothing to convert or load.
    EXPECT_EQ(prefs->size(), 0u);
}

TEST_F(ProgressStore, SaveAllWritesBackupThenMainByteExact) {
    startUp();
    store().SaveAll();
    // With the backup written first, a kill between the two writes leaves a complete new backup
    // beside the earlier main copy.
    EXPECT_EQ(prefs->writes, (std::vector<std::string>{"set BackupData", "set SavedData"}));
    EXPECT_EQ(prefs->getString("BackupData"), kFirstRunDocument);
    EXPECT_EQ(prefs->getString("SavedData"), kFirstRunDocument);
}

TEST_F(ProgressStore, SaveAllThenLoadRestoresEveryField) {
    prefs->setString("SavedData", kPlayedDocument);
    startUp();
    ASSERT_EQ(snapshot(store()), kPlayed);
    EXPECT_EQ(savedText(), kPlayedDocument);
}

// The main copy wins as a whole if it is readable, even when it lacks keys; the two copies are not
// merged. A member of the wrong kind makes an intact backup win instead, but with no backup to
// fall back on, the main copy's good members are applied and the bad ones skipped.
TEST_F(ProgressStore, LoadPicksTheCopyAndAppliesWhatItHolds) {
    Progress initial;
    Progress coinOnly;
    coinOnly.coin = 40;
    // 4294967396 is 2^32 + 100 and gives 100, -4294967295 is -2^32 + 1 and gives 1, and the skin
    // id 4294967297 gives 1.
    Progress wideInts;
    wideInts.coin = 100;
    wideInts.level = 1;
    wideInts.unlocked = {1, 7};
    Progress levelOnly;
    levelOnly.level = 3;
    Progress unlockedReplaced;
    unlockedReplaced.unlocked = {7, 9};
    // The reveal order has five entries, so a stored 7 becomes 2 and a stored -1 becomes 4.
    Progress revealWrapped;
    revealWrapped.reveal = 2;
    Progress revealNegative;
    revealNegative.reveal = 4;

    // For both copies, nullopt leaves the key unset while "" stores an empty text; the two must
    // lead to the same fallback.
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        std::optional<std::string> backup;
        Progress expected;
    } cases[] = {
        {"main empty: backup", "", kPlayedDocument, kPlayed},
        {"main absent: backup", std::nullopt, kPlayedDocument, kPlayed},
        {"main truncated: backup", R"({"GameCoin":12,"GameLev)", kPlayedDocument, kPlayed},
        {"main is the text null: backup", "null", kPlayedDocument, kPlayed},
        {"main is a bare number: backup", "5", kPlayedDocument, kPlayed},
        {"main lacks keys: only its keys, backup ignored", R"({"GameCoin":40})", kPlayedDocument, coinOnly},
        {"main and backup unreadable", "x", "{", initial},
        {"null members leave fields", R"({"GameCoin":null,"SkinMotorRevealed":null,"SkinMotorUnlocked":null})",
         std::nullopt, initial},
        {"unlocked array without skin 1 replaces the set", R"({"SkinMotorUnlocked":[7,9]})", std::nullopt,
         unlockedReplaced},
        {"integers keep their low 32 bits",
         R"({"GameCoin":4294967396,"GameLevel":-4294967295,"SkinMotorUnlocked":[4294967297,7]})", std::nullopt,
         wideInts},
        {"members of another kind are ignored",
         R"({"GameCoin":"12","PrizeProgress":"x","SkinMotorRevealed":5,"GameMotor":true,"GameLevel":3})",
         std::nullopt, levelOnly},
        {"reveal index beyond the order wraps", R"({"SkinMotorReveal":7})", std::nullopt, revealWrapped},
        {"negative reveal index wraps", R"({"SkinMotorReveal":-1})", std::nullopt, revealNegative},
        {"main holds a wrong type: the intact backup", R"({"GameCoin":5000,"GameLevel":"40"})", kPlayedDocument,
         kPlayed},
        {"main holds a number beyond int64: the intact backup", R"({"GameLevel":1e300})", kPlayedDocument, kPlayed},
        {"main holds a set of strings: the intact backup", R"({"SkinMotorUnlocked":["1","7"]})", kPlayedDocument,
         kPlayed},
        {"member order does not matter",
         R"({"SkinMotorUnlocked":[9,7,1],"SkinMotorRevealed":[7,3],"SkinMotorReveal":1,"PrizeProgress":0.8334,)"
         R"("GameMotor":7,"GameAttempt":97,"GameLevel":41,"GameCoin":1234})",
         std::nullopt, kPlayed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.saved) prefs->setString("SavedData", *c.saved);
        if (c.backup) prefs->setString("BackupData", *c.backup);
        // The seeding calls above were recorded too; only writes made by startUp may count.
        prefs->writes.clear();
        startUp();
        EXPECT_EQ(snapshot(store()), c.expected);
        EXPECT_TRUE(prefs->writes.empty()) << "loading must not write";
    }
}

TEST_F(ProgressStore, LaterLoadsReadOnlyWhenForced) {
    prefs->setString("SavedData", R"({"GameCoin":10,"GameLevel":2})");
    startUp();
    store().ChangeCoin(5);
    store().IncrementLevel();

    store().LoadAll(false); // a later scene load: memory stays authoritative
    EXPECT_EQ(store().GetCoin(), 15);
    EXPECT_EQ(store().GetCurrentLevel(), 3);

    // Nothing was saved since the seed, so a forced load drops the unsaved 15 and 3 and returns to
    // 10 and 2.
    store().LoadAll(true);
    EXPECT_EQ(store().GetCoin(), 10);
    EXPECT_EQ(store().GetCurrentLevel(), 2);
}

// A load marks the progress as loaded even if the store was empty, so a save that turns up later
// is ignored until a load is forced.
TEST_F(ProgressStore, AFirstLoadThatFindsNothingStillCounts) {
    startUp();
    prefs->setString("SavedData", R"({"GameCoin":10})");
    store().LoadAll(false);
    EXPECT_EQ(store().GetCoin(), 0);
    store().LoadAll(true);
    EXPECT_EQ(store().GetCoin(), 10);
}

// Either old key alone triggers the conversion, and both deletions are issued even if only one key
// existed. With no old level the result is level 1, unlike the 0 of a first run, whereas a stored
// 0 stays 0.
TEST_F(ProgressStore, ConvertOldSaveImportsSavesThenDeletes) {
    struct Case {
        const char* name;
        std::optional<int> level;
        std::optional<int> attempts;
        int expectedLevel;
        int expectedAttempts;
    } cases[] = {
        {"level only", 7, std::nullopt, 7, 0},
        {"attempts only", std::nullopt, 12, 1, 12},
        {"both", 3, 40, 3, 40},
        {"level zero taken as stored", 0, 5, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.level) prefs->setInt("LEVEL", *c.level);
        if (c.attempts) prefs->setInt("game.attempt", *c.attempts);
        prefs->writes.clear();
        startUp();

        EXPECT_EQ(store().GetCurrentLevel(), c.expectedLevel);
        EXPECT_EQ(store().GetTotalAttempt(), c.expectedAttempts);
        EXPECT_FALSE(prefs->hasKey("LEVEL"));
        EXPECT_FALSE(prefs->hasKey("game.attempt"));
        // Saving first means a kill at any point leaves the level in one save or the other.
        EXPECT_EQ(prefs->writes,
                  (std::vector<std::string>{"set BackupData", "set SavedData", "delete LEVEL", "delete game.attempt"}));
        std::string saved = prefs->getString("SavedData");
        EXPECT_EQ(prefs->getString("BackupData"), saved);
        // Parses the saved text itself, since the getters above would pass even if the converted
        // values were held only in memory.
        auto document = eng::json::parse(saved);
        EXPECT_EQ(eng::json::toInt32(*eng::json::member(document, "GameLevel")), c.expectedLevel);
        EXPECT_EQ(eng::json::toInt32(*eng::json::member(document, "GameAttempt")), c.expectedAttempts);
        EXPECT_EQ(eng::json::toInt32(*eng::json::member(document, "GameCoin")), 0);
    }
}

// Level and attempts are each merged by taking the larger value: an old level of 2 loses to 41 and
// 60 beats it, with attempts staying at 97 in both rows. The remaining fields come from the newer
// save. An old value that is no number counts for nothing, yet its key is still deleted.
TEST_F(ProgressStore, ConvertOldSaveKeepsANewerSavesCoinsSkinsAndFurthestProgress) {
    // kPlayed is at level 41 with 97 attempts.
    struct Case {
        const char* name;
        // A function rather than a value because the rows store the old key as different kinds:
        // int, text or float.
        std::function<void(eng::PreferenceStore&)> oldKeys;
        int expectedLevel;
        int expectedAttempts;
    } cases[] = {
        {"an older level beside the save", [](auto& p) { p.setInt("LEVEL", 2); }, 41, 97},
        {"a further level beside the save", [](auto& p) { p.setInt("LEVEL", 60); }, 60, 97},
        {"killed between the two deletions", [](auto& p) { p.setInt("game.attempt", 12); }, 41, 97},
        {"more attempts in the old keys", [](auto& p) { p.setInt("game.attempt", 150); }, 41, 150},
        {"an old level stored as text", [](auto& p) { p.setString("LEVEL", "70"); }, 70, 97},
        {"an old level stored as a float", [](auto& p) { p.setFloat("LEVEL", 80.0f); }, 80, 97},
        {"an old level that is no number", [](auto& p) { p.setString("LEVEL", "forty"); }, 41, 97},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        prefs->setString("SavedData", kPlayedDocument);
        prefs->setString("BackupData", kPlayedDocument);
        c.oldKeys(*prefs);
        startUp();
        Progress expected = kPlayed;
        expected.level = c.expectedLevel;
        expected.attempt = c.expectedAttempts;
        EXPECT_EQ(snapshot(store()), expected);
        EXPECT_FALSE(prefs->hasKey("LEVEL"));
        EXPECT_FALSE(prefs->hasKey("game.attempt"));

        // What the next run finds.
        PlayerDataManager::ResetForTests();
        // The old keys are gone by now, so this run can only get the merged values from the saved
        // text.
        startUp();
        EXPECT_EQ(snapshot(store()), expected);
    }
}

// Surrounding spaces and a plus sign are accepted, but the whole text must be a number: "12abc" is
// not read as 12. The expected 1 arises in two ways: 4294967297 keeps its low 32 bits, while the
// last three texts are unusable and fall back to level 1.
TEST_F(ProgressStore, AnOldLevelStoredAsTextIsReadAsItsNumber) {
    struct Case {
        const char* text;
        int expectedLevel;
    } cases[] = {{"40", 40}, {" 40 ", 40}, {"+7", 7}, {"4294967297", 1}, {"", 1}, {"4O", 1}, {"12abc", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        reset();
        prefs->setString("LEVEL", c.text);
        startUp();
        EXPECT_EQ(store().GetCurrentLevel(), c.expectedLevel);
        EXPECT_FALSE(prefs->hasKey("LEVEL"));
    }
}

// A copy counts as unreadable if it is truncated, is no JSON or holds a wrong type, even when the
// other copy was loaded in its place. An empty copy has nothing worth keeping. Loading only notes
// such texts; the first SaveAll stores them under new keys before overwriting the originals.
TEST_F(ProgressStore, UnreadableCopiesAreKeptAsideByTheFirstSave) {
    const std::string truncated = R"({"GameCoin":5000,"GameLevel":40,"GameAtt)";
    const std::string wrongType = R"({"GameCoin":5000,"GameLevel":"40"})";
    struct Case {
        const char* name;
        std::optional<std::string> saved;
        std::optional<std::string> backup;
        std::vector<std::string> keptAside; // texts, main copy first
    } cases[] = {
        {"both unreadable", truncated, "garbage", {truncated, "garbage"}},
        {"main unreadable, no backup", truncated, std::nullopt, {truncated}},
        {"main of a wrong type beside an intact backup", wrongType, kPlayedDocument, {wrongType}},
        {"both intact", kPlayedDocument, kPlayedDocument, {}},
        {"main empty, backup intact", "", kPlayedDocument, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (c.saved) prefs->setString("SavedData", *c.saved);
        if (c.backup) prefs->setString("BackupData", *c.backup);
        prefs->writes.clear();
        startUp();
        EXPECT_TRUE(prefs->writes.empty()) << "loading must not write";

        // Created after startUp so that only lines logged by the save are counted.
        eng::LogCapture log;
        store().SaveAll();
        std::vector<std::string> aside;
        for (const std::string& w : prefs->writes)
            if (w.find(".unreadable-") != std::string::npos) aside.push_back(prefs->getString(w.substr(4)));
        EXPECT_EQ(aside, c.keptAside);
        // The two extra writes are the ordinary backup and main copies. This is an ASSERT because
        // the lines below index into the log.
        ASSERT_EQ(prefs->writes.size(), aside.size() + 2);
        EXPECT_EQ(prefs->writes[aside.size()], "set BackupData") << "kept aside before the first overwrite";
        if (!aside.empty()) {
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // rest of the key is left open.
            EXPECT_EQ(prefs->writes[0].rfind("set SavedData.unreadable-20", 0), 0u) << prefs->writes[0];
            // One line is logged per save, even when two copies are kept aside, and it must name
            // the main copy's new key.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].text.find(prefs->writes[0].substr(4)), std::string::npos) << log.lines()[0].text;
        } else {
            EXPECT_TRUE(log.lines().empty());
        }

        prefs->writes.clear();
        store().SaveAll();
        EXPECT_EQ(prefs->writes, (std::vector<std::string>{"set BackupData", "set SavedData"})) << "kept once";
    }
}

TEST_F(ProgressStore, PrizeProgressIsStoredUnclampedAndReportedClamped) {
    startUp();
    store().ChangePrizeProgress(0.1667f);
    // The comma in the pattern ends the number, so extra digits such as 0.66670001 would fail. The
    // value is the initial 0.5 plus 0.1667.
    EXPECT_NE(savedText().find(R"("PrizeProgress":0.6667,)"), std::string::npos);
    store().ChangePrizeProgress(0.1667f);
    store().ChangePrizeProgress(0.1667f);
    // Three steps give 0.5 + 0.5001 = 1.0001: the getter reports 1, the saved text keeps the
    // excess.
    EXPECT_EQ(store().GetPrizeProgress(), 1.0f);
    EXPECT_NE(savedText().find(R"("PrizeProgress":1.0001,)"), std::string::npos);

    store().LoadAll(true); // read back from the text just saved
    EXPECT_EQ(store().GetPrizeProgress(), 1.0f);
    EXPECT_NE(savedText().find(R"("PrizeProgress":1.0001,)"), std::string::npos);

    // Resets to 0, not to the 0.5 of a first run.
    store().ResetPrizeProgress();
    EXPECT_NE(savedText().find(R"("PrizeProgress":0,)"), std::string::npos);
    store().ChangePrizeProgress(-0.25f);
    EXPECT_EQ(store().GetPrizeProgress(), 0.0f);
    EXPECT_NE(savedText().find(R"("PrizeProgress":-0.25,)"), std::string::npos);
}

TEST_F(ProgressStore, CountersWrapAt32BitsAndHaveNoBounds) {
    startUp();
    store().ChangeCoin(-300);
    EXPECT_EQ(store().GetCoin(), -300);
    store().ChangeCoin(300);
    // The coins are back at 0 here, so this reaches INT_MAX exactly and the next coin wraps to
    // INT_MIN.
    store().ChangeCoin(INT_MAX);
    store().ChangeCoin(1);
    EXPECT_EQ(store().GetCoin(), INT_MIN);
    store().CheatDecrementLevel();
    EXPECT_EQ(store().GetCurrentLevel(), -1);
    store().SetMotorSkin(15); // not owned: no check here
    EXPECT_EQ(store().GetCurrentMotorSkinID(), 15);
    EXPECT_FALSE(store().IsMotorSkinUnlocked(15));
}

TEST_F(ProgressStore, RevealIndexCyclesThroughTheOrder) {
    startUp();
    std::vector<int> visited;
    for (int i = 0; i < 6; ++i) {
        store().IncrementMotorSkinReveal();
        visited.push_back(store().GetMotorSkinRevealIndex());
    }
    // Five steps lead from index 0 back to 0, and the sixth starts the next round.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 0, 1}));
}

TEST_F(ProgressStore, AllNonPricedUnlockedNeedsExactlyTheRevealSkins) {
    startUp();
    // Owning all the priced skins must not be enough, so the first check in the loop below still
    // expects false.
    for (const auto& [id, price] : PlayerDataManager::MOTOR_SKIN_PRICE) store().UnlockMotorSkin(id);
    for (int id : PlayerDataManager::MOTOR_SKIN_REVEAL_ORDER) {
        EXPECT_FALSE(store().IsAllNonPricedMotorUnlocked()) << "before unlocking " << id;
        store().RevealMotorSkin(id);
        EXPECT_FALSE(store().IsAllNonPricedMotorUnlocked()) << "revealed is not owned: " << id;
        store().UnlockMotorSkin(id);
    }
    EXPECT_TRUE(store().IsAllNonPricedMotorUnlocked());

    reset();
    startUp();
    // These are the five reveal skins, unlocked this time without any priced one.
    for (int id : {7, 3, 4, 13, 10}) store().UnlockMotorSkin(id);
    EXPECT_TRUE(store().IsAllNonPricedMotorUnlocked()) << "priced skins do not matter";
}

TEST_F(ProgressStore, SkinTablesDescribeTwelveDistinctSkins) {
    std::set<int> all(SKIN_MOTOR_IDS.begin(), SKIN_MOTOR_IDS.end());
    EXPECT_EQ(all.size(), 12u);
    std::set<int> byKind{PlayerDataManager::STARTING_MOTOR_SKIN};
    // insert reports false for an id already present, so a skin listed under two kinds fails here
    // or in the loop below. One starting, five reveal and six priced skins make up the twelve.
    for (int id : PlayerDataManager::MOTOR_SKIN_REVEAL_ORDER) EXPECT_TRUE(byKind.insert(id).second) << id;
    for (const auto& [id, price] : PlayerDataManager::MOTOR_SKIN_PRICE) {
        EXPECT_TRUE(byKind.insert(id).second) << id;
        EXPECT_GT(price, 0);
    }
    EXPECT_EQ(byKind, all) << "every skin is the starting, a reveal or a priced one";
    EXPECT_EQ(PlayerDataManager::MOTOR_SKIN_PRICE.at(9), 2500);
    EXPECT_EQ(PlayerDataManager::MOTOR_SKIN_PRICE.at(15), 9500);
}

TEST_F(ProgressStore, ProgressSurvivesARestartOnDisk) {
    std::string pattern = (std::filesystem::temp_directory_path() / "padride-progress-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and dir can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    std::filesystem::path dir = pattern;

    eng::Prefs::setCurrent(eng::SqlitePreferenceStore::open(dir));
    startUp();
    store().ChangeCoin(250);
    store().RevealMotorSkin(7);
    store().ChangePrizeProgress(0.1667f);
    store().SaveAll();
    // Taken before the reset below, which discards the progress held in memory.
    Progress before = snapshot(store());

    PlayerDataManager::ResetForTests();
    eng::Prefs::setCurrent(nullptr); // closes the first store: one open store per folder
    eng::Prefs::setCurrent(eng::SqlitePreferenceStore::open(dir));
    startUp();
    EXPECT_EQ(snapshot(store()), before);

    // Makes the recording store current again, so the SQLite store is no longer the current one
    // when its folder is deleted.
    eng::Prefs::setCurrent(prefs);
    std::filesystem::remove_all(dir);
}
