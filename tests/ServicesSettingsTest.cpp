// The deployment settings: the shipped file talks to nobody, every malformed value is
// named in one message and switches its service off, and the keys never reach the log.
#include "services/ServiceSettings.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Feeds JSON text, and files on disk, to ServiceSettings and checks the returned settings together
// with the list of messages. WithAds builds an ads section that is valid except for one field, so
// a case can blame its message on that field alone. The table test runs each such text through
// Parse inside a log capture, and KEY is one repeated letter so that a long run of it in a log
// line gives a leak away. The last test calls the form checks directly, at the edges of what they
// accept.
const std::string KEY(86, 'Q');

// The value goes in as raw JSON, so a text value must bring its own quotes while 1.5 goes in bare.
// For a field already in the base, such as sdkKey, the object then holds that name twice, and the
// cases count on the later one taking effect.
std::string WithAds(const std::string& field, const std::string& value) {
    std::string ads = R"({"sdkKey": ")" + KEY +
                      R"(", "bannerId": "0123456789abcdef", "interstitialId": "fedcba9876543210", "rewardedId": "00000000000000aa")";
    ads += ", \"" + field + "\": " + value + "}";
    return R"({"ads": )" + ads + "}";
}

TEST(Settings, TheShippedFileTalksToNobodyAndTheDeveloperFileToLoopbackOnly) {
    const std::filesystem::path assets = PADRIDE_ASSET_DIR;
    std::vector<std::string> messages;
    const ServiceSettings shipped = ServiceSettings::Load(assets / "settings.json", &messages);
    EXPECT_TRUE(messages.empty());
    // The joined text is empty only if all four addresses are.
    EXPECT_EQ(shipped.probeA + shipped.probeB + shipped.countryService + shipped.privacyPolicy, "");
    EXPECT_FALSE(shipped.analytics.on);
    EXPECT_TRUE(shipped.ads.on) << "the house network runs on the machine itself";

    const ServiceSettings dev = ServiceSettings::Load(assets.parent_path() / "tools" / "devservices.json", &messages);
    EXPECT_TRUE(messages.empty());
    for (const std::string& url : {dev.probeA, dev.probeB, dev.countryService, dev.privacyPolicy, dev.analytics.collector}) {
        // rfind with position 0 is a prefix test. The colon before the port is part of the prefix,
        // so a longer host name that merely starts with localhost fails, and so does an address
        // left empty.
        EXPECT_TRUE(url.rfind("http://127.0.0.1:", 0) == 0 || url.rfind("http://localhost:", 0) == 0) << url;
    }
    EXPECT_TRUE(dev.analytics.on);
}

TEST(Settings, AMalformedValueIsNamedOnceAndSwitchesOnlyItsServiceOff) {
    struct Case {
        const char* name;
        std::string text;
        std::string key; // named in the one message
        // A service with no section in the text counts as off, which is why adsOn is false in the
        // probe and collector cases too.
        bool adsOn, analyticsOn;
        bool probeA;
    };
    // A valid section next to a bad probe shows that the fault stays local: analytics must still
    // come out on.
    const std::string okAnalytics = R"("analytics": {"collector": "http://127.0.0.1:1/batch/", "key": "k"})";
    const std::vector<Case> cases = {
        {"a short ad key", WithAds("sdkKey", "\"" + std::string(85, 'Q') + "\""), "ads.sdkKey", false, false, false},
        {"an ad key with a dot", WithAds("sdkKey", "\"" + std::string(85, 'Q') + ".\""), "ads.sdkKey", false, false,
         false},
        {"an upper-case unit id", WithAds("bannerId", "\"0123456789ABCDEF\""), "ads.bannerId", false, false, false},
        {"a unit id of 15 digits", WithAds("rewardedId", "\"0123456789abcde\""), "ads.rewardedId", false, false, false},
        {"a fill rate above 1", WithAds("fillRate", "1.5"), "ads.fillRate", false, false, false},
        {"a latency as text", WithAds("latency", "\"soon\""), "ads.latency", false, false, false},
        {"an unknown failure mode", WithAds("failureMode", "\"sometimes\""), "ads.failureMode", false, false, false},
        {"a probe over https", R"({"probeA": "https://127.0.0.1/", )" + okAnalytics + "}", "probeA", false, true,
         false},
        {"a probe that is not an address", R"({"probeA": "127.0.0.1", )" + okAnalytics + "}", "probeA", false, true,
         false},
        {"a collector with a space", R"({"probeA": "http://127.0.0.1/", "analytics": {"collector": "http://a b/"}})",
         "analytics.collector", false, false, true},
        {"a collector key with a quote", R"({"analytics": {"collector": "http://127.0.0.1/", "key": "a\"b"}})",
         "analytics.key", false, false, false},
        {"a country service as a number", R"({"countryService": 5})", "countryService", false, false, false},
        {"an unknown setting", R"({"probeC": "http://127.0.0.1/"})", "probeC", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to exist before Parse runs, or the lines Parse logs would be missed.
        eng::LogCapture log;
        std::vector<std::string> messages;
        const ServiceSettings s = ServiceSettings::Parse(c.text, &messages);
        // ASSERT, because the next line reads messages[0]; a wrong count ends the whole test, not
        // just this case.
        ASSERT_EQ(messages.size(), 1u);
        // The quotes in the search make the full dotted path match, so a message naming only
        // "sdkKey" fails.
        EXPECT_NE(messages[0].find("\"" + c.key + "\""), std::string::npos) << messages[0];
        EXPECT_EQ(s.ads.on, c.adsOn);
        EXPECT_EQ(s.analytics.on, c.analyticsOn);
        EXPECT_EQ(!s.probeA.empty(), c.probeA);
        for (const eng::LogLine& line : log.lines()) {
            // Forty letters are fewer than the 85 in the bad keys, so a shortened key in the log
            // is caught as well.
            EXPECT_EQ(line.text.find(std::string(40, 'Q')), std::string::npos) << "the ad key was logged";
            EXPECT_EQ(line.text.find("a\"b"), std::string::npos) << "the collector key was logged";
        }
    }
}

TEST(Settings, WellFormedValuesAreReadAndAFileThatIsNotSettingsTurnsEverythingOff) {
    const ServiceSettings s = ServiceSettings::Parse(WithAds("failureMode", "\"reward_after_hidden\""));
    EXPECT_TRUE(s.ads.on);
    EXPECT_EQ(s.ads.failureMode, "reward_after_hidden");
    EXPECT_EQ(s.ads.bannerId, "0123456789abcdef");
    // The last text is valid JSON but not an object, and the third breaks off before its value.
    for (const char* text : {"", "[1, 2]", "{\"ads\": ", "null"}) {
        std::vector<std::string> messages;
        const ServiceSettings off = ServiceSettings::Parse(text, &messages);
        EXPECT_EQ(messages.size(), 1u) << text;
        EXPECT_FALSE(off.ads.on);
        EXPECT_FALSE(off.analytics.on);
    }
    std::vector<std::string> messages;
    ServiceSettings::Load("/nonexistent/settings.json", &messages);
    EXPECT_EQ(messages.size(), 1u);
}

TEST(Settings, AddressAndKeyForms) {
    // 43 + 42 + 1 = 86 characters, the accepted length, with dash and underscore allowed.
    EXPECT_TRUE(ServiceSettings::IsAdSdkKey(std::string(43, 'a') + std::string(42, '-') + "_"));
    EXPECT_FALSE(ServiceSettings::IsAdSdkKey(std::string(87, 'a')));
    // In UTF-8 the accented letter takes two bytes, giving 87 bytes for 86 visible characters.
    EXPECT_FALSE(ServiceSettings::IsAdSdkKey(std::string(85, 'a') + "é"));
    EXPECT_TRUE(ServiceSettings::IsAdUnitId("0123456789abcdef"));
    // Sixteen characters, but g lies just past the hex digits.
    EXPECT_FALSE(ServiceSettings::IsAdUnitId("0123456789abcdeg"));
    EXPECT_TRUE(ServiceSettings::IsWebAddress("http://127.0.0.1:8931/", true));
    EXPECT_FALSE(ServiceSettings::IsWebAddress("http://user@127.0.0.1/", true));
    // The host between the slashes is empty.
    EXPECT_FALSE(ServiceSettings::IsWebAddress("http:///path", true));
    EXPECT_FALSE(ServiceSettings::IsWebAddress("file:///etc/passwd", false));
    EXPECT_TRUE(ServiceSettings::IsWebAddress("https://127.0.0.1/privacy", false));
}

} // namespace
