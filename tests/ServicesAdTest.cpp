// The advertising wrapper against a scripted SDK (start-up order, the event table, the
// doubling retry waits, the reward count), and the house-ad network behind the real
// façade in a running world (its creatives, countdowns and misbehaving modes).
#include "services/AdHandler.h"
#include "services/AnalyticsHandler.h"
#include "services/ExternalManager.h"
#include "services/HouseAdNetwork.h"
#include "services/SocialBootstrap.h"

#include "game/GameComponents.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using K = AdEvent::Kind;

// Records what the wrapper asks of it; the test plays the SDK's part by firing events.
class ScriptedAdNetwork : public AdNetwork {
public:
    // One string per request in the order received, so tests can compare whole sequences. The
    // readiness queries are not logged.
    std::vector<std::string> calls;
    std::function<void()> initialized;
    std::map<K, std::vector<Listener>> listeners;
    // Set by the test by hand. Firing a loaded event does not change either flag.
    bool interstitialReady = false;
    bool rewardedReady = false;

    void SetInitializedListener(std::function<void()> l) override {
        calls.push_back("listen:initialized");
        initialized = std::move(l);
    }
    // Logs the length of the key and not its text; the 86-character test key gives "key:86".
    void SetSdkKey(const std::string& key) override { calls.push_back("key:" + std::to_string(key.size())); }
    void Initialize(const std::vector<std::string>& units) override {
        std::string s = "init";
        for (const auto& u : units) s += ":" + u;
        calls.push_back(s);
    }
    void AddListener(K kind, Listener l) override {
        // The kind is logged as its enum number, and the expected lists build their strings with
        // the same cast, so reordering the enum does not break them.
        calls.push_back("listen:" + std::to_string(static_cast<int>(kind)));
        listeners[kind].push_back(std::move(l));
    }
    void CreateBanner(const std::string& unit, BannerPosition) override { calls.push_back("banner:" + unit); }
    void SetBannerBackgroundColor(const std::string&, const eng::Color& c) override {
        // Channels are cut to whole numbers and joined: opaque black reads "color:0001" and a
        // fully transparent one "color:0000". A fraction such as 0.5 would show as 0.
        calls.push_back("color:" + std::to_string(int(c.r)) + std::to_string(int(c.g)) + std::to_string(int(c.b)) +
                        std::to_string(int(c.a)));
    }
    void ShowBanner(const std::string&) override { calls.push_back("showBanner"); }
    void HideBanner(const std::string&) override { calls.push_back("hideBanner"); }
    void LoadInterstitial(const std::string&) override { calls.push_back("loadInterstitial"); }
    bool IsInterstitialReady(const std::string&) const override { return interstitialReady; }
    void ShowInterstitial(const std::string&) override { calls.push_back("showInterstitial"); }
    void LoadRewarded(const std::string&) override { calls.push_back("loadRewarded"); }
    bool IsRewardedReady(const std::string&) const override { return rewardedReady; }
    void ShowRewarded(const std::string&) override { calls.push_back("showRewarded"); }

    // Calls the listeners of this kind synchronously, so their effects can be checked on the next
    // line. A kind without listeners gets an empty list and nothing happens. Fields of the event
    // other than its kind keep their defaults.
    void Fire(K kind) {
        AdEvent e;
        e.kind = kind;
        for (auto& l : listeners[kind]) l(e);
    }
    // Compares the whole string, so a call logged with an argument, such as "banner:" plus its
    // unit, must be given in full.
    size_t Count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

class RecordingAnalytics : public AnalyticsSdk {
public:
    std::vector<std::string> events; // name + parameters
    int flushes = 0;
    void ReportEvent(const std::string& name, const std::string& parameters) override {
        // The name comes first, followed by one space and the JSON text. Tests compare these lines
        // exactly or search them for the name or for parts of the JSON.
        events.push_back(name + " " + parameters);
    }
    void Flush() override { ++flushes; }
};

// The three unit ids end in different letters, so a logged call shows which unit it was for. Both
// fixtures use these settings.
ServiceSettings AdSettings() {
    ServiceSettings s;
    s.ads.on = true;
    s.ads.sdkKey = std::string(86, 'k');
    s.ads.bannerId = "000000000000000b";
    s.ads.interstitialId = "000000000000000i";
    s.ads.rewardedId = "000000000000000r";
    return s;
}

// Builds a fresh service manager around the scripted network for a test, and keeps raw pointers
// into it. The manager owns the network and the handler, so the pointers hold until another
// instance is set.
class AdWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        auto net = std::make_unique<ScriptedAdNetwork>();
        // The raw pointer is taken before the move below hands the network over; afterwards the
        // unique_ptr is empty.
        network = net.get();
        analytics = std::make_shared<RecordingAnalytics>();
        ExternalManager::Sdks sdks;
        sdks.ads = std::move(net);
        // Shared, so the test can read the recorded events while the manager writes to them.
        sdks.analytics = analytics;
        ExternalManager::SetInstanceForTests(ExternalManager::Create(AdSettings(), std::move(sdks)));
        services = &ExternalManager::Instance();
        ads = services->mAdHandler.get();
    }
    void TearDown() override { ExternalManager::SetInstanceForTests(nullptr); }
    void Start() {
        services->OnApplicationStart();
        // Stands in for the SDK reporting that it is ready, upon which the wrapper registers its
        // listeners and asks for its first loads. Clearing the log afterwards makes later counts
        // start at zero while the listeners stay registered.
        network->initialized();
        network->calls.clear();
    }
    // Seconds of game time (in 0.05 s frames) until the wrapper next asks for `call`.
    float SecondsUntil(const std::string& call, float limit = 100) {
        // Requests logged earlier must not end the search, so it waits for the count to rise above
        // this value.
        const size_t before = network->Count(call);
        // The time starts at one step because Update runs before the check; a request in the first
        // step gives 0.05, not 0.
        for (float t = 0.05f; t < limit; t += 0.05f) {
            ads->Update(0.05f);
            if (network->Count(call) > before) return t;
        }
        // Negative means the limit passed without a request. Tests that expect silence check for a
        // value below zero.
        return -1;
    }

    ScriptedAdNetwork* network = nullptr;
    std::shared_ptr<RecordingAnalytics> analytics;
    ExternalManager* services = nullptr;
    AdHandler* ads = nullptr;
};

TEST_F(AdWrapper, StartsTheSdkThenSetsUpBannerListenersAndFirstLoadsInOrder) {
    services->OnApplicationStart();
    const std::vector<std::string> start = {"listen:initialized", "key:86",
                                            "init:000000000000000b:000000000000000i:000000000000000r"};
    // No banner or load request may appear before the SDK has called back.
    EXPECT_EQ(network->calls, start);
    network->calls.clear();
    network->initialized();
    std::vector<std::string> expected = {"banner:000000000000000b", "color:0001",
                                         "listen:" + std::to_string(int(K::BannerLoaded))};
    // The listeners of a kind are registered before its first load is requested, so even an
    // immediate answer would find them in place.
    for (K k : {K::InterstitialLoaded, K::InterstitialLoadFailed, K::InterstitialDisplayed,
                K::InterstitialDisplayFailed, K::InterstitialClicked, K::InterstitialHidden})
        expected.push_back("listen:" + std::to_string(int(k)));
    expected.push_back("loadInterstitial");
    for (K k : {K::RewardedLoaded, K::RewardedLoadFailed, K::RewardedDisplayed, K::RewardedDisplayFailed,
                K::RewardedClicked, K::RewardedReward, K::RewardedHidden})
        expected.push_back("listen:" + std::to_string(int(k)));
    expected.push_back("loadRewarded");
    EXPECT_EQ(network->calls, expected);
    services->OnApplicationStart();
    EXPECT_EQ(network->Count("loadRewarded"), 1u) << "the SDK starts once per run";
}

TEST_F(AdWrapper, FailedLoadsAreRetriedAfterDoublingWaitsPerKind) {
    Start();
    // The wait doubles up to 64, and the repeated last value checks that it stays there and does
    // not go on to 128.
    const float expected[] = {2, 4, 8, 16, 32, 64, 64};
    for (float wait : expected) {
        network->Fire(K::InterstitialLoadFailed);
        // The tolerance is a little more than one 0.05 s step, because a request can only be seen
        // at the end of a step. The default limit of 100 s leaves room for the longest wait of 64
        // s.
        EXPECT_NEAR(SecondsUntil("loadInterstitial"), wait, 0.06f) << "after a failure waiting " << wait;
    }
    EXPECT_EQ(network->Count("loadRewarded"), 0u) << "interstitial failures leave the rewarded kind alone";
    // A rewarded failure in between starts its own run at 2 s and does not touch the other's wait.
    network->Fire(K::RewardedLoadFailed);
    EXPECT_FLOAT_EQ(ads->RewardedLoadWait(), 2);
    // Still 64 from the last interstitial failure, which shows that the two kinds keep separate
    // waits.
    EXPECT_FLOAT_EQ(ads->InterstitialLoadWait(), 64);
    EXPECT_NEAR(SecondsUntil("loadRewarded"), 2, 0.06f);
    network->Fire(K::RewardedLoadFailed);
    EXPECT_NEAR(SecondsUntil("loadRewarded"), 4, 0.06f);
    // The timer stands at the wait: no further load until the next failure.
    EXPECT_LT(SecondsUntil("loadRewarded", 130), 0);
}

TEST_F(AdWrapper, ALoadedAdThatWasShownStartsItsNextRunOfFailuresAtTwoSeconds) {
    Start();
    network->Fire(K::InterstitialLoadFailed);
    network->Fire(K::InterstitialLoadFailed); // wait 4
    network->Fire(K::InterstitialLoaded);
    // A loaded ad sets the wait to -1, which stops the retry timer. The next line runs 80 s,
    // longer than the largest possible wait, without seeing a request.
    EXPECT_FLOAT_EQ(ads->InterstitialLoadWait(), -1);
    EXPECT_LT(SecondsUntil("loadInterstitial", 80), 0) << "a loaded ad is never reloaded by the timer";
    ads->ShowInterstitialAd("to_next_level");
    network->Fire(K::InterstitialHidden);
    // The end of the show sets the wait back to 0, so the failure below begins at 2 s. Had the
    // earlier run continued from 4, it would be 8.
    EXPECT_FLOAT_EQ(ads->InterstitialLoadWait(), 0);
    EXPECT_EQ(network->Count("loadInterstitial"), 1u) << "a fresh load is asked at the end of a show";
    network->Fire(K::InterstitialLoadFailed);
    EXPECT_NEAR(SecondsUntil("loadInterstitial"), 2, 0.06f);
}

TEST_F(AdWrapper, EventsReachAnalyticsWithTheStoredPlacementAndClearTheShowingFlags) {
    Start();
    services->ShowInterstitialAd("retry_level");
    EXPECT_TRUE(services->IsShowingFullscreenAd());
    network->Fire(K::InterstitialDisplayed);
    // A click is not the end of a show: the flag checked next must still be set, and only the
    // hidden event clears it.
    network->Fire(K::InterstitialClicked);
    EXPECT_TRUE(services->IsShowingFullscreenAd());
    network->Fire(K::InterstitialHidden);
    EXPECT_FALSE(services->IsShowingFullscreenAd());

    services->ShowRewardedAd("more_coin");
    network->Fire(K::RewardedDisplayFailed);
    EXPECT_FALSE(services->IsShowingFullscreenAd());
    EXPECT_EQ(network->Count("loadRewarded"), 1u) << "a failed display starts a fresh load at once";
    network->Fire(K::BannerLoaded);
    // Five events were fired for four lines, since a click and a close together leave a single
    // watch entry. The loaded banner is reported as watched under a fixed placement, and a failed
    // display as a start with the result cancel.
    const std::vector<std::string> expected = {
        R"(video_ads_started {"ad_type":"interstitial","placement":"retry_level","result":"start","connection":false})",
        R"(video_ads_watch {"ad_type":"interstitial","placement":"retry_level","result":"watched","connection":false})",
        R"(video_ads_started {"ad_type":"rewarded","placement":"more_coin","result":"cancel","connection":false})",
        R"(video_ads_watch {"ad_type":"banner","placement":"bottom_banner","result":"watched","connection":false})",
    };
    EXPECT_EQ(analytics->events, expected);
    EXPECT_EQ(analytics->flushes, 0) << "advertisement events leave the flushing to the SDK";
}

TEST_F(AdWrapper, EachRewardedShowPaysAtMostOnceWhateverTheSdkRepeats) {
    struct Case {
        const char* name;
        std::vector<K> events;
        int rewards;
        // Number of watch lines expected in analytics, which differs from the rewards: an ad
        // closed early is reported as watched but pays nothing.
        size_t watched;
    };
    // A reward counts whether it comes before or after the hidden event, but once per show. After
    // a failed display, a late reward event must not pay either.
    const std::vector<Case> cases = {
        {"reward then hidden", {K::RewardedDisplayed, K::RewardedReward, K::RewardedHidden}, 1, 1},
        {"reward after hidden", {K::RewardedDisplayed, K::RewardedHidden, K::RewardedReward}, 1, 1},
        {"closed before the reward", {K::RewardedDisplayed, K::RewardedHidden}, 0, 1},
        {"every event twice",
         {K::RewardedDisplayed, K::RewardedDisplayed, K::RewardedReward, K::RewardedReward, K::RewardedHidden,
          K::RewardedHidden},
         1, 1},
        {"failed to display", {K::RewardedDisplayFailed, K::RewardedReward, K::RewardedHidden}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the manager, network and analytics, so counts and listeners from the previous
        // case cannot leak into this one. The framework has already called it once before the test
        // body, and that first set is simply replaced.
        SetUp();
        Start();
        services->ShowRewardedAd("game_hint");
        for (K k : c.events) network->Fire(k);
        EXPECT_EQ(ads->AdRewardCount(), c.rewards);
        EXPECT_FALSE(services->IsShowingFullscreenAd());
        size_t watched = 0, started = 0;
        for (const auto& e : analytics->events) {
            // rfind with position 0 matches only at the start of the line, and the resulting bool
            // adds 0 or 1.
            watched += e.rfind("video_ads_watch", 0) == 0;
            started += e.find("\"result\":\"start\"") != std::string::npos;
        }
        EXPECT_EQ(watched, c.watched);
        // An upper bound and not an exact count, because the failed display has no start line at
        // all.
        EXPECT_LE(started, 1u);
        TearDown();
    }
}

TEST_F(AdWrapper, TwoPaidShowsBeforeTheGameLooksNeedTwoConsumes) {
    Start();
    for (int i = 0; i < 2; ++i) {
        services->ShowRewardedAd("unlock_motor");
        network->Fire(K::RewardedDisplayed);
        network->Fire(K::RewardedReward);
        network->Fire(K::RewardedHidden);
    }
    // Rewards are held as a count and not as a flag, so the second paid show is not lost when the
    // game has not yet collected the first. One consume takes 2 down to 1, and the next one to 0.
    EXPECT_TRUE(services->HasAdReward());
    services->ConsumeAdReward();
    EXPECT_TRUE(services->HasAdReward());
    services->ConsumeAdReward();
    EXPECT_FALSE(services->HasAdReward());
}

TEST_F(AdWrapper, AShowOfAnUnloadedKindStaysShowingUntilTheSdkAnswers) {
    Start();
    // Neither ready flag was set, yet the request marks the ad as showing. Ten seconds of updates
    // must not clear that mark, since the wrapper has no timeout; a display failure or a close
    // from the SDK does.
    services->ShowInterstitialAd("to_next_level");
    for (int i = 0; i < 100; ++i) ads->Update(0.1f);
    EXPECT_TRUE(services->IsShowingFullscreenAd());
    network->Fire(K::InterstitialDisplayFailed);
    EXPECT_FALSE(services->IsShowingFullscreenAd());
}

TEST_F(AdWrapper, DisabledAdvertisingShowsNothingButStillReportsAvailability) {
    Start();
    // Marks an ad as ready, so that the missing show request below is due to advertising being
    // disabled and not to an empty slot.
    network->rewardedReady = true;
    services->DisableAd();
    // Start cleared the log, so these are the requests made by disabling alone: the banner is
    // hidden first and then made transparent.
    EXPECT_EQ(network->calls, (std::vector<std::string>{"hideBanner", "color:0000"}));
    services->OnRewardedReady("game_hint");
    services->ShowRewardedAd("game_hint");
    services->ShowInterstitialAd("retry_level");
    services->ShowBannerAd();
    EXPECT_EQ(network->Count("showRewarded") + network->Count("showInterstitial") + network->Count("showBanner"), 0u);
    EXPECT_FALSE(services->IsShowingFullscreenAd());
    // The availability report is the single event; the refused shows must add none.
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0],
              R"(video_ads_available {"ad_type":"rewarded","placement":"game_hint","result":"success","connection":false})");
}

TEST_F(AdWrapper, PullIsRewardedAdShownClearsTheFlagAndAnswersFalse) {
    Start();
    services->ShowRewardedAd("game_hint");
    network->Fire(K::RewardedDisplayed);
    EXPECT_FALSE(services->PullIsRewardedAdShown());
    // The flag is cleared: a repeated display event of the same show is now taken as new.
    network->Fire(K::RewardedDisplayed);
    EXPECT_FALSE(services->PullIsRewardedAdShown());
}

TEST(AdWrapperOff, WithoutANetworkNothingIsReadyAndNothingBreaks) {
    // With default settings and no SDKs supplied, the calls below have to work without a network
    // or analytics behind them.
    ExternalManager::SetInstanceForTests(ExternalManager::Create(ServiceSettings{}, {}));
    ExternalManager& s = ExternalManager::Instance();
    s.OnApplicationStart();
    s.Update();
    s.ShowBannerAd();
    s.ShowRewardedAd("game_hint");
    EXPECT_FALSE(s.IsRewardedAdReady());
    EXPECT_FALSE(s.IsInterstitialAdReady());
    EXPECT_TRUE(s.IsShowingFullscreenAd()) << "a show request holds until the SDK answers, and none will";
    // This test has no fixture, so it must clear the global instance itself or the next test would
    // inherit it.
    ExternalManager::SetInstanceForTests(nullptr);
}

// --- the house network in a running world ---

class HouseAds : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    // Called by the tests and not by SetUp, because they choose the failure mode, the share of
    // loads that are filled and the first creative. It may run several times in a test: the world
    // and the manager are replaced each time.
    void Build(const std::string& mode = "none", float fill = 1, uint32_t creativeTurn = 0) {
        RegisterGameComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        world = std::make_unique<eng::World>(1);
        ServiceSettings settings = AdSettings();
        HouseAdNetwork::Options o;
        // The waits in the tests are chosen around these values: loads answer after 0.5 s, an
        // interstitial can be closed after 1 s and a rewarded ad pays after 2 s.
        o.latency = 0.5f;
        o.fillRate = fill;
        o.failureMode = mode;
        o.interstitialCountdown = 1;
        o.rewardedCountdown = 2;
        o.creativeTurn = creativeTurn;
        auto net = std::make_unique<HouseAdNetwork>(o);
        // As in the other fixture, taken before ownership moves into the manager.
        house = net.get();
        analytics = std::make_shared<RecordingAnalytics>();
        ExternalManager::Sdks sdks;
        sdks.ads = std::move(net);
        sdks.analytics = analytics;
        ExternalManager::SetInstanceForTests(ExternalManager::Create(settings, std::move(sdks)));
        services = &ExternalManager::Instance();
        // The tests of this fixture never start or update the services themselves; this component
        // does so as the world is stepped. The manager must therefore be set before the component
        // is added and the first frame runs.
        world->createObject("Services").addComponent<SocialBootstrap>();
        Frames(1);
    }
    void TearDown() override {
        // The world goes first, so its components are destroyed while the manager they work with
        // still exists. Tests that loop over cases call this themselves, and the framework's later
        // call finds the world already empty.
        world.reset();
        ExternalManager::SetInstanceForTests(nullptr);
        eng::Resources::setRoot("assets");
    }
    // Steps the world with one pointer state for all n frames. The default position is the middle
    // of the 540 by 960 screen.
    void Frames(int n, bool held = false, eng::Vec2 at = {270, 480}) {
        for (int i = 0; i < n; ++i) world->frame(kFrame, {held, at});
    }
    // Adding 0.5 rounds to the nearest frame, so a product that falls just short is not cut down:
    // 1.2 s gives 72 frames.
    void Wait(float seconds) { Frames(static_cast<int>(seconds * 60 + 0.5f)); }
    void Tap(eng::Vec2 at) {
        // A tap takes two frames, one pressed and one released at the same place.
        Frames(1, true, at);
        Frames(1, false, at);
    }
    // The close button is expected 64 units in from the corner at (540, 960), that is at (476,
    // 896).
    void PressClose() { Tap({540 - 64, 960 - 64}); }
    int Rewards() const { return services->mAdHandler->AdRewardCount(); }
    size_t Events(const std::string& prefix) const {
        size_t n = 0;
        // The text may match anywhere in the line, despite the parameter's name; callers pass
        // pieces of the JSON.
        for (const auto& e : analytics->events) n += e.find(prefix) != std::string::npos;
        return n;
    }

    std::unique_ptr<eng::World> world;
    HouseAdNetwork* house = nullptr;
    std::shared_ptr<RecordingAnalytics> analytics;
    ExternalManager* services = nullptr;
};

TEST_F(HouseAds, LoadsTakeTheirTimeThenAnInterstitialClosesOnlyAfterItsCountdown) {
    Build();
    EXPECT_FALSE(services->IsInterstitialAdReady()) << "loads take time";
    Wait(1.2f);
    ASSERT_TRUE(services->IsInterstitialAdReady());
    ASSERT_TRUE(services->IsRewardedAdReady());
    services->ShowInterstitialAd("to_next_level");
    Frames(2);
    EXPECT_TRUE(house->View().IsCreativeShown());
    EXPECT_EQ(Events("\"result\":\"start\""), 1u);
    // About two frames into a countdown of 1 s, so this tap must have no effect.
    PressClose();
    EXPECT_TRUE(house->View().IsCreativeShown()) << "no close before the countdown ends";
    // Together with the frames already spent, this takes the show past its 1 s countdown.
    Wait(1.0f);
    PressClose();
    Frames(1);
    EXPECT_FALSE(house->View().IsCreativeShown());
    EXPECT_FALSE(services->IsShowingFullscreenAd());
    EXPECT_EQ(Events(R"("interstitial","placement":"to_next_level","result":"watched")"), 1u);
    // Slightly longer than the 0.5 s latency, which is enough for the load requested when the show
    // ended.
    Wait(0.6f);
    EXPECT_TRUE(services->IsInterstitialAdReady()) << "the next one loads after the show";
}

// Each ad advertises other levels than the one before it, and a run given another turn (the
// game gives one at every start) begins its round of ads elsewhere.
TEST_F(HouseAds, AdsInARowAdvertiseDifferentLevelsAndRunsStartApart) {
    // Builds a whole new world and manager for the given turn, shows six ads and collects the
    // first text in each level panel.
    auto levelsAdvertised = [&](uint32_t turn) {
        Build("none", 1, turn);
        std::vector<std::string> lines;
        for (int i = 0; i < 6; ++i) {
            Wait(1.2f);
            // Interstitial and rewarded ads alternate, so neighbouring entries also compare across
            // the two kinds.
            const bool rewarded = i % 2 == 1;
            if (rewarded) services->ShowRewardedAd("more_coin");
            else services->ShowInterstitialAd("to_next_level");
            Frames(2);
            eng::GameObject* panel = world->find("LevelPanel");
            EXPECT_TRUE(panel && house->View().IsCreativeShown());
            // Leaves the list short when no panel is found, which the size check below then
            // reports.
            if (!panel) break;
            lines.push_back(panel->transform().child(0).gameObject().getComponent<eng::Text>()->text);
            // Just longer than the countdown of the kind on show, so that the close press is
            // accepted.
            Wait(rewarded ? 2.2f : 1.1f);
            PressClose();
            Frames(1);
        }
        return lines;
    };
    const std::vector<std::string> first = levelsAdvertised(0);
    ASSERT_EQ(first.size(), 6u);
    // Only neighbours must differ; a level may return later in the list.
    for (size_t i = 1; i < first.size(); ++i) EXPECT_NE(first[i], first[i - 1]) << "ad " << i;
    EXPECT_NE(levelsAdvertised(1).front(), first.front());
}

TEST_F(HouseAds, TheCreativeTakesEveryPressWhileItShows) {
    Build();
    Wait(1.2f);
    services->ShowRewardedAd("game_hint");
    Frames(1);
    eng::UiSystem& ui = eng::UiSystem::of(*world);
    // The middle and two points near the edges: if the blocker is hit at all of them, no control
    // of the game underneath can receive the press.
    for (eng::Vec2 p : {eng::Vec2(270, 480), eng::Vec2(20, 20), eng::Vec2(520, 100)}) {
        eng::Selectable* s = ui.hit(p);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->gameObject().name(), "Blocker");
    }
    // The frame is fed a held pointer, yet the world's input must report it as not held, so game
    // code that polls input directly is shut out too.
    Frames(1, true, {270, 480});
    EXPECT_FALSE(world->input().pointerHeld()) << "the game's finger reads as lifted";
    Frames(1, false, {270, 480});
}

TEST_F(HouseAds, ARewardedAdPaysOnlyWhenItsCountdownHasRun) {
    Build();
    Wait(1.2f);
    services->ShowRewardedAd("more_coin");
    // Half of the 2 s countdown. Unlike an interstitial, a rewarded ad can be closed this early,
    // at the price of the reward; the show is still reported as watched.
    Wait(1.0f);
    PressClose();
    Frames(1);
    EXPECT_EQ(Rewards(), 0) << "closed early";
    EXPECT_EQ(Events(R"("rewarded","placement":"more_coin","result":"watched")"), 1u);
    Wait(1.0f);
    ASSERT_TRUE(services->IsRewardedAdReady());
    services->ShowRewardedAd("more_coin");
    Wait(2.2f);
    EXPECT_EQ(Rewards(), 1) << "the reward comes when the countdown ends, before the close";
    PressClose();
    Frames(1);
    // The close itself must not pay a second time.
    EXPECT_EQ(Rewards(), 1);
    EXPECT_FALSE(services->IsShowingFullscreenAd());
}

TEST_F(HouseAds, MisbehavingNetworksNeitherDoubleNorLoseARewardAndTheFlagsFollow) {
    struct Case {
        const char* mode;
        int rewards;
        bool showingAfter;
        size_t starts, cancels, watched;
    };
    // Repeated answers and a reward that arrives after the close still give one reward and one
    // line of each kind. A failed display clears the showing flag and logs a cancel, while a
    // network that never answers leaves the flag set and logs nothing.
    const Case cases[] = {
        {"none", 1, false, 1, 0, 1},
        {"answer_twice", 1, false, 1, 0, 1},
        {"reward_after_hidden", 1, false, 1, 0, 1},
        {"display_fail", 0, false, 0, 1, 0},
        {"never_answer", 0, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Build(c.mode);
        Wait(1.2f);
        services->ShowRewardedAd("game_hint");
        Wait(2.5f);
        // Sent in all modes, including those where no creative is up and the tap has nothing to
        // close.
        PressClose();
        Frames(2);
        EXPECT_EQ(Rewards(), c.rewards);
        EXPECT_EQ(services->IsShowingFullscreenAd(), c.showingAfter);
        EXPECT_EQ(Events("\"result\":\"start\""), c.starts);
        EXPECT_EQ(Events("\"result\":\"cancel\""), c.cancels);
        EXPECT_EQ(Events(R"("rewarded","placement":"game_hint","result":"watched")"), c.watched);
        TearDown();
    }
}

TEST_F(HouseAds, NoFillIsRetriedOnTheDoublingWaits) {
    // A fill rate of 0 makes the loads fail, so the first failure has happened within the 1.2 s
    // below and set the wait to 2 s.
    Build("none", 0);
    Wait(1.2f);
    EXPECT_FALSE(services->IsRewardedAdReady());
    EXPECT_FLOAT_EQ(services->mAdHandler->RewardedLoadWait(), 2);
    // Counted from the first failure, the second comes at 2 + 0.5 = 2.5 s and doubles the wait to
    // 4. A third would need another 4.5 s, so the value is still 4 at the check.
    Wait(2.6f); // the retry goes out at 2 s and fails after the latency
    EXPECT_FLOAT_EQ(services->mAdHandler->RewardedLoadWait(), 4);
}

TEST_F(HouseAds, TheBannerShowsAtTheBottomOnceLoadedAndHidesTransparent) {
    Build();
    // The request must be remembered and carried out once the banner exists.
    services->ShowBannerAd(); // asked before the SDK has started
    Wait(1.2f);
    EXPECT_TRUE(house->View().IsBannerShown());
    EXPECT_EQ(Events(R"("banner","placement":"bottom_banner","result":"watched")"), 1u);
    const eng::Color shown = house->View().BannerColor();
    EXPECT_EQ(shown.a, 1);
    services->ShowRewardedAd("game_hint");
    Frames(2);
    EXPECT_FALSE(house->View().IsBannerShown()) << "a full-screen ad covers the banner";
    // The rewarded ad is still up and already covers the banner, so the hidden state alone would
    // prove nothing about disabling; the alpha of 0 does.
    services->DisableAd();
    EXPECT_FALSE(house->View().IsBannerShown());
    EXPECT_EQ(house->View().BannerColor().a, 0);
}

} // namespace
