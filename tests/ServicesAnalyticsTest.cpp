// The analytics events: names, keys in order, values and the byte-exact encoding the
// analytics SDK receives; and the social start-up's activation reaching it.
#include "services/AnalyticsEncoder.h"
#include "services/AnalyticsHandler.h"
#include "services/DesktopSocialSdk.h"
#include "services/ExternalManager.h"
#include "services/SocialHandler.h"

#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "progress/PlayerDataManager.h"

#include <gtest/gtest.h>

namespace {

// Checks what the analytics SDK is handed: the text of each event, its key order and rounded
// numbers, and when a flush is asked for. The encoder tests call static functions directly. The
// Events fixture puts a recorder into a fresh ExternalManager, installs that manager as the shared
// instance and reads the recorded strings back after each call. The manager and the preferences
// are shared by the whole process, so every fixture test replaces both. The last test joins the
// same recorder to the desktop social SDK, which finishes its start only when a world runs a
// frame.
class RecordingAnalytics : public AnalyticsSdk {
public:
    std::vector<std::string> events;
    std::vector<size_t> flushedAfter; // events reported when each flush came
    void ReportEvent(const std::string& name, const std::string& parameters) override {
        // Name and parameters are joined by one space, so a single string comparison covers both,
        // as in app_activate {}.
        events.push_back(name + " " + parameters);
    }
    // Keeping the event count instead of a flag shows where each flush fell: {1, 2} means one
    // flush after the first event and one after the second.
    void Flush() override { flushedAfter.push_back(events.size()); }
};

TEST(AnalyticsEncoding, StringsKeepPrintableAsciiAndEscapeTheRestAsUppercaseUnits) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The expected texts are raw strings, so a backslash there is a character of the output. Input
    // with a NUL needs its explicit length, as a plain literal would end at the NUL. U+1F6B2 shows
    // the surrogate split: less 0x10000 it is 0xF6B2, whose upper bits give D83D and lower ten
    // bits DEB2. Malformed input yields one FFFD for each rejected byte, and the text after it
    // goes on, so the space behind the cut sequence stays.
    const std::vector<Case> cases = {
        {"Level Bridge", R"("Level Bridge")"},
        {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")"},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
        {"Café", R"("Caf\u00E9")"},
        {"€5", R"("\u20AC5")"},
        {"\xF0\x9F\x9A\xB2", R"("\uD83D\uDEB2")"},        // a bicycle, above U+FFFF
        {"bad \xC3 byte", R"("bad \uFFFD byte")"},          // a cut sequence
        {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},        // an encoded surrogate
        {"\xC0\xAF", R"("\uFFFD\uFFFD")"},                  // an overlong slash
        {"", R"("")"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnalyticsEncoder::EncodeString(c.in), c.out) << c.in;
}

TEST(AnalyticsEncoding, ParametersInOrderWithoutWhitespace) {
    EXPECT_EQ(AnalyticsEncoder::Encode({}), "{}");
    // The keys are deliberately out of alphabetical order, so sorting them would fail here. The
    // lowest int32 is written as a difference because 2147483648 does not fit an int before the
    // minus sign applies.
    EXPECT_EQ(AnalyticsEncoder::Encode({{"b", int32_t(-2147483647 - 1)}, {"a", std::string("x")}, {"c", true},
                                        {"d", false}, {"e", int32_t(0)}}),
              R"({"b":-2147483648,"a":"x","c":true,"d":false,"e":0})");
}

TEST(AnalyticsEncoding, RoundingTakesHalvesToTheEvenNeighbour) {
    // Exact halves go to the even side, so 12.5 gives 12 but 13.5 gives 14. Values beyond the
    // int32 range stop at its ends instead of wrapping: 1e12 gives 2147483647.
    const std::vector<std::pair<double, int32_t>> cases = {
        {12.5, 12}, {13.5, 14}, {2.5, 2}, {-2.5, -2}, {0.49, 0}, {99.9, 100}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
    };
    for (auto [in, out] : cases) EXPECT_EQ(AnalyticsEncoder::RoundHalfEven(in), out) << in;
}

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        sdk = std::make_shared<RecordingAnalytics>();
        ExternalManager::Sdks sdks;
        // The manager and the fixture share the recorder, so the tests can still read it after the
        // Sdks struct has been moved away.
        sdks.analytics = sdk;
        ExternalManager::SetInstanceForTests(ExternalManager::Create(ServiceSettings{}, std::move(sdks)));
        // This pointer does not own the manager; it is good only until the shared instance is
        // replaced, which TearDown does.
        services = &ExternalManager::Instance();
    }
    void TearDown() override { ExternalManager::SetInstanceForTests(nullptr); }

    std::shared_ptr<RecordingAnalytics> sdk;
    ExternalManager* services = nullptr;
};

TEST_F(Events, LevelEventsCarryTheirKeysInOrderAndFlushAtOnce) {
    // This single attempt is the level_count of 1 in both events below; the advertisement test
    // makes none and expects 0.
    PlayerDataManager::Instance().IncrementAttempt();
    services->OnLevelStart(9, 1, 1, "Level Canyon", "normal");
    // Traced through: loop 2, difficulty -1 becomes easy, 12.5 s rounds to 12, and a progress of 1
    // without a restart is a win at 100.
    services->OnLevelFinish(9, 2, -1, "Level Canyon", "normal", 12.5f, 1.0f, false);
    EXPECT_EQ(sdk->events.at(0),
              R"(level_start {"level_number":9,"level_name":"Level Canyon","level_count":1,"level_loop":1,"level_type":"normal","level_diff":"hard"})");
    EXPECT_EQ(sdk->events.at(1),
              R"(level_finish {"level_number":9,"level_name":"Level Canyon","level_count":1,"level_loop":2,"level_type":"normal","result":"win","time":12,"progress":100,"level_diff":"easy"})");
    EXPECT_EQ(sdk->flushedAfter, (std::vector<size_t>{1, 2}));
}

TEST_F(Events, ResultTimeProgressAndDifficultyFollowTheirRules) {
    struct Case {
        const char* name;
        int difficulty;
        float duration, progress;
        bool restart;
        std::string tail; // from "result" to the end
    };
    // Only a full progress wins: 0.999 is reported as 100 after rounding and is still a loss. A
    // restart outranks even a full progress. Difficulty steps past either end take the name of
    // that end, so -5 reads like -2.
    const std::vector<Case> cases = {
        {"restart wins over a full progress", 0, 3.5f, 1, true,
         R"("result":"restart","time":4,"progress":100,"level_diff":"medium"})"},
        {"just short of the goal", 0, 13.5f, 0.999f, false,
         R"("result":"lose","time":14,"progress":100,"level_diff":"medium"})"},
        {"a loss", -2, 0.4f, 0, false, R"("result":"lose","time":0,"progress":0,"level_diff":"very_easy"})"},
        {"far below very easy", -5, 2.5f, 0, false,
         R"("result":"lose","time":2,"progress":0,"level_diff":"very_easy"})"},
        {"far above very hard", 7, 1, 1, false, R"("result":"win","time":1,"progress":100,"level_diff":"very-hard"})"},
        {"the largest step", 2147483647, 1, 1, false,
         R"("result":"win","time":1,"progress":100,"level_diff":"very-hard"})"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the event at index 0 belongs to the case being checked.
        sdk->events.clear();
        services->OnLevelFinish(1, 1, c.difficulty, "L", "normal", c.duration, c.progress, c.restart);
        ASSERT_EQ(sdk->events.size(), 1u);
        const std::string& e = sdk->events[0];
        // Only the part from the result key onwards is compared; the keys before it are covered by
        // the previous test.
        EXPECT_EQ(e.substr(e.find("\"result\"")), c.tail) << c.name;
    }
}

TEST_F(Events, AdvertisementEventsCarryTheConnectionAndLevelEventsDoNot) {
    services->OnInterstitialReady("to_next_level");
    services->OnRewardedReady("retry_hint");
    services->OnBannerReady();
    services->OnLevelStart(1, 1, 0, "Level Bridge", "normal");
    // Set directly in place of a network answer. The flag is read when an event is reported, so
    // only the event after this line says true.
    services->mProbeBConnected = true; // one probe answered
    services->OnRewardedDisplay("double_coin", true);
    const std::vector<std::string> expected = {
        R"(video_ads_available {"ad_type":"interstitial","placement":"to_next_level","result":"not_available","connection":false})",
        R"(video_ads_available {"ad_type":"rewarded","placement":"retry_hint","result":"not_available","connection":false})",
        R"(video_ads_watch {"ad_type":"banner","placement":"bottom_banner","result":"watched","connection":false})",
        R"(level_start {"level_number":1,"level_name":"Level Bridge","level_count":0,"level_loop":1,"level_type":"normal","level_diff":"medium"})",
        R"(video_ads_started {"ad_type":"rewarded","placement":"double_coin","result":"start","connection":true})",
    };
    EXPECT_EQ(sdk->events, expected);
    // The level start is the fourth event, so its flush is recorded as 4 and the advertisement
    // events add none.
    EXPECT_EQ(sdk->flushedAfter, std::vector<size_t>{4}) << "only level events flush";
}

TEST(SocialStartUp, InitCompletesAFrameLaterAndActivationIsRecordedThroughAnalytics) {
    eng::World world(1);
    auto analytics = std::make_shared<RecordingAnalytics>();
    auto owned = std::make_unique<DesktopSocialSdk>(analytics);
    // Taken before ownership moves into the handler; it stays usable for as long as the handler
    // lives.
    DesktopSocialSdk* sdk = owned.get();
    SocialHandler handler(std::move(owned));
    handler.Activate(); // not initialised yet: initialise first, report when done
    EXPECT_FALSE(sdk->IsInitialized());
    EXPECT_TRUE(analytics->events.empty());
    // This frame completes the initialisation, and only then is the activation asked for earlier
    // reported.
    world.frame(1.0f / 60);
    EXPECT_TRUE(sdk->IsInitialized());
    EXPECT_EQ(analytics->events, std::vector<std::string>{"app_activate {}"});
    handler.Activate(); // initialised: reported at once
    EXPECT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(sdk->Activations(), 2);
}

} // namespace
