// The services against loopback servers: the connectivity probes, the country look-up
// behind the consent window, the analytics client and its collector's faults, and the
// developer services end to end. Nothing leaves 127.0.0.1.
#include "FreshGame.h"
#include "DevServices.h"
#include "LoopbackServer.h"

#include "drawing/LevelBot.h"
#include "game/CountryReply.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"
#include "services/AnalyticsClient.h"
#include "services/BrowserLink.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"
#include "services/SocialBootstrap.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/outbox/Outbox.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the network services over real sockets on the loopback, which means two clocks: game time
// moves only when a world runs a frame, while replies, timeouts and retries take real time.
// Eventually joins the two by repeating a condition, often one that also runs a frame. A held
// reply stays at the server until the test releases it, which fixes the order of a slow answer and
// a game step. Analytics events pass through a queue file and leave it only once the collector has
// accepted them, so the failure and crash tests reopen the same file and look at what is left.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer and the
        // finished path is read back from the same string.
        std::string pattern = (fs::temp_directory_path() / "padride-services-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        mPath = pattern;
    }
    ~TempDir() {
        // The form with an error code is used so that a failed removal is not thrown out of the
        // destructor, which would end the process.
        std::error_code ec;
        fs::remove_all(mPath, ec);
    }
    const fs::path& path() const { return mPath; }

private:
    fs::path mPath;
};

// Real time passes for the network; the bound only keeps a broken build from hanging, and is
// generous because a loaded machine (sanitizers, parallel tests) can take seconds.
template <class F>
bool Eventually(F done, double seconds = 30) {
    // The steady clock is not moved by changes to the system time, so the bound stays the length
    // asked for.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition runs before the deadline is looked at, so it is called at least once. Callers
    // rely on its side effects, such as a world frame for each try.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Gives a port on which a connection is refused: the kernel picks a free one, its number is read
// back, and the socket is closed without ever listening. This holds as long as nothing else takes
// the port in the meantime.
int RefusedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure leaves the port at 0, which asks the kernel to choose one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// --- connectivity probes ---

class Probes : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;
    using R = LoopbackServer::Reply;

    void Start(const std::string& a, const std::string& b) {
        RegisterGameComponents();
        world = std::make_unique<eng::World>(1);
        ServiceSettings s;
        s.probeA = a;
        s.probeB = b;
        // No SDKs are passed in, so the probes are the only thing under test here.
        ExternalManager::SetInstanceForTests(ExternalManager::Create(s, {}));
        services = &ExternalManager::Instance();
        // No scene is loaded; this one component is what links the world's frames to the manager,
        // and without it the probes would not advance.
        world->createObject("Services").addComponent<SocialBootstrap>();
    }
    void TearDown() override {
        // The world, whose bootstrap works with the manager, goes before the manager does.
        world.reset();
        ExternalManager::SetInstanceForTests(nullptr);
    }
    void Frame() { world->frame(kFrame); }
    // Frames, with real time for the replies, until both probes have answered.
    bool UntilAnswered() {
        return Eventually([&] {
            Frame();
            // A probe that has not been sent yet has no connection either, so a running timer is
            // needed as well to tell an answered probe from an unsent one.
            return !services->mProbeAConnection && !services->mProbeBConnection && services->mProbeATimer > 0 &&
                   services->mProbeBTimer > 0;
        });
    }

    LoopbackServer server;
    std::unique_ptr<eng::World> world;
    ExternalManager* services = nullptr;
};

TEST_F(Probes, EachProbeAnswersForItselfAndEitherSuccessMeansOnline) {
    server.route("GET", "/up", [](const auto&) { return R(200, "<html></html>"); });
    server.route("GET", "/down", [](const auto&) { return R(503, "no"); });
    struct Case {
        const char* name;
        std::string a, b;
        bool online;
    };
    // The two kinds of failure differ: /down answers with an error status, while this address
    // accepts no connection at all.
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
    const std::vector<Case> cases = {
        {"both answer", server.url("/up"), server.url("/up"), true},
        {"A fails, B answers", server.url("/down"), server.url("/up"), true},
        {"A answers, B refused", server.url("/up"), refused, true},
        {"both fail", server.url("/down"), refused, false},
        {"no probes configured", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.a, c.b);
        EXPECT_FALSE(services->IsConnectedToInternet()) << "offline until the first answer";
        // Without probes no timer would ever start and the wait would run to its bound, so that
        // case gets a fixed sixty frames, one second of game time.
        if (!c.a.empty()) {
            ASSERT_TRUE(UntilAnswered());
        } else {
            for (int i = 0; i < 60; ++i) Frame();
        }
        EXPECT_EQ(services->IsConnectedToInternet(), c.online);
        // Called by hand so that each case starts without a world or a manager. The framework
        // calls it once more at the end, when there is nothing left to clear.
        TearDown();
    }
}

TEST_F(Probes, AHangingProbeIsNotResentAndGoesAgainFifteenSecondsAfterItsAnswer) {
    // This reply is held back until release is called, so probe A stays in flight for as long as
    // the test needs.
    server.route("GET", "/slow", [](const auto&) { return R::Held(200, "late"); });
    server.route("GET", "/up", [](const auto&) { return R(200, "ok"); });
    Start(server.url("/slow"), server.url("/up"));
    ASSERT_TRUE(Eventually([&] {
        Frame();
        return services->mProbeBConnected;
    })) << "the other probe does not wait for the hanging one";
    // Twenty seconds is more than one interval of fifteen but less than two, so probe B is due
    // again while probe A must still be waiting.
    for (int i = 0; i < 20 * 60; ++i) Frame(); // twenty seconds of game time
    // The frames above may run much faster than the request travels, so its arrival is awaited in
    // real time without further frames.
    EXPECT_TRUE(Eventually([&] { return server.count("/up") >= 2; })) << "B went on, 15 s after its answer";
    EXPECT_EQ(server.count("/slow"), 1u) << "no resend while in flight";
    EXPECT_FALSE(services->mProbeAConnected);
    server.release();
    ASSERT_TRUE(Eventually([&] {
        Frame();
        return services->mProbeAConnected;
    }));
    int frames = 0;
    // Counts game frames from probe A's answer to its second request; the limit of 1200 frames
    // keeps a probe that is never resent from looping for ever.
    while (server.count("/slow") < 2 && frames < 20 * 60) {
        Frame();
        ++frames;
        // While nothing has been sent, the loop just runs on. Once a connection exists, the server
        // gets up to a second of real time to notice the request with the game standing still;
        // otherwise the travel time would be counted as extra frames.
        if (server.count("/slow") < 2 && !services->mProbeAConnection) continue;
        Eventually([&] { return server.count("/slow") >= 2; }, 1);
    }
    // Fifteen seconds are 900 frames; the tolerance of 0.1 s allows six frames either way.
    EXPECT_NEAR(frames * kFrame, ExternalManager::PROBE_INTERVAL, 0.1f);
}

// --- the country look-up and the consent window ---

class Consent : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;
    using R = LoopbackServer::Reply;

    void SetUp() override {
        RegisterGameComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        // Addresses are recorded instead of opening a browser, and the opener reports success. It
        // captures the fixture, so TearDown has to take it out again before the fixture goes.
        BrowserLink::SetOpenerForTests([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        world.reset();
        ExternalManager::SetInstanceForTests(nullptr);
        ServiceSettings::SetCurrent({});
        BrowserLink::SetOpenerForTests(nullptr);
        GameManager::ResetStaticsForTests();
        eng::Resources::setRoot("assets");
    }
    void StartGame(const std::string& reply, int status = 200, bool hold = false) {
        // The handler outlives this call, so the reply, the status and the hold flag are captured
        // by copy; a captured reference would dangle by the time a request arrives.
        server.route("GET", CountryReply::PATH, [=](const auto&) {
            R r(status, reply);
            r.hold = hold;
            return r;
        });
        ServiceSettings s;
        s.countryService = server.url("");
        // The address is only compared as text, since the opener merely records it.
        s.privacyPolicy = "http://127.0.0.1:9/privacy";
        ServiceSettings::SetCurrent(s);
        // Together with the new manager and world this stands for a fresh start of the
        // application. The player data and the preferences are left alone, as they would be on a
        // device, and a later test depends on that.
        GameManager::ResetStaticsForTests();
        ExternalManager::SetInstanceForTests(nullptr);
        world.reset();
        world = std::make_unique<eng::World>(1);
        ASSERT_TRUE(world->loadSceneNow("Scene1"));
        Frame(); // the scene starts
    }
    void Frame() { world->frame(kFrame); }
    // Game seconds until the wait ends (the dark screen turns translucent or goes).
    float UntilWaitEnds() {
        GameManager& game = *GameManager::Instance;
        int frames = 0;
        // The bound is 600 frames, ten seconds of game time. A full wait of two seconds is 120
        // frames, which at 10 ms each gives the reply at least 1.2 s of real time.
        while (game.mCountryTimer > 0 && frames < 600) {
            // Each frame lets the reply some real time, less than a phone's frame would.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Frame();
            ++frames;
        }
        // Counted in frames, so the result is game time however slowly the machine runs.
        return frames * kFrame;
    }
    eng::GameObject* Overlay() { return GameManager::Instance->darkOverlay.get(); }
    float OverlayAlpha() { return Overlay()->getComponent<eng::Image>()->color.a; }
    // The window counts as shown when its object can be found in the world at all.
    bool WindowShown() { return world->find("GDPRParent") != nullptr; }

    LoopbackServer server;
    std::unique_ptr<eng::World> world;
    std::vector<std::string> opened;
};

TEST_F(Consent, TheRepliesThatOpenTheWindowAndThoseThatLiftTheDarkScreen) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool window;
    };
    // Spaces and line ends around the code are ignored, but letter case is not, and the whole text
    // has to be one code. The 404 case carries a listed code to show that the status decides
    // before the body does.
    const std::vector<Case> cases = {
        {"DE and a line break", "DE\n", 200, true},
        {"spaces round GB", "  GB \r\n", 200, true},
        {"lower case de", "de", 200, false},
        {"US", "US", 200, false},
        {"garbage", "\x01\xff<html>", 200, false},
        {"an empty body", "", 200, false},
        {"a 404 with a listed code as its body", "DE", 404, false},
        {"two codes", "DE FR", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held until the dark screen is checked: a slow first frame must not let the reply in early.
        const size_t asked = server.count(CountryReply::PATH);
        StartGame(c.body, c.status, true);
        ASSERT_TRUE(Overlay() && Overlay()->activeSelf()) << "the dark screen waits for the look-up";
        EXPECT_FLOAT_EQ(OverlayAlpha(), 1.0f);
        ASSERT_TRUE(server.waitFor(CountryReply::PATH, asked + 1));
        // Released only after the request has arrived, so the reply being let go is the one this
        // case asked for.
        server.release();
        const float waited = UntilWaitEnds();
        // Only the successful replies are held to a time; how long the wait lasts after an error
        // status is left open.
        if (c.status == 200) {
            EXPECT_LT(waited, 1.9f) << "an answer ends the wait when it comes";
        }
        EXPECT_EQ(WindowShown(), c.window);
        // The overlay becomes translucent in both outcomes; whether it is still active is what
        // tells them apart.
        EXPECT_NEAR(OverlayAlpha(), 0.627451f, 1e-6f);
        EXPECT_EQ(Overlay()->activeSelf(), c.window) << "the overlay stays only as the window's backdrop";
    }
}

TEST_F(Consent, AServiceThatNeverAnswersIsGivenTwoSecondsAndNothingBlocks) {
    // The held body is a listed code, so the window stays shut only because the answer has not
    // come.
    StartGame("DE", 200, true);
    const float waited = UntilWaitEnds();
    // The timer runs in whole frames, so the end may fall a frame or two beside the exact two
    // seconds.
    EXPECT_NEAR(waited, 2.0f, 2 * kFrame);
    EXPECT_FALSE(WindowShown());
    EXPECT_FALSE(Overlay()->activeSelf());
    server.release();
    // A late answer is recorded and changes nothing on screen.
    Eventually([&] {
        Frame();
        return GameManager::Instance->mCountryLocated;
    });
    // The same code would have opened the window in time; arriving after the wait it must not
    // interrupt a player who has already gone on.
    EXPECT_FALSE(WindowShown());
}

TEST_F(Consent, AcceptClosesBothAndThePrivacyLinkOpensThePage) {
    StartGame("DE\n");
    UntilWaitEnds();
    ASSERT_TRUE(WindowShown());
    GameManager::Instance->OnClickGDPRLink();
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/privacy"});
    EXPECT_TRUE(WindowShown()) << "the link leaves the window up";
    GameManager::Instance->OnClickGDPRAccept();
    // The window is looked for one frame after accepting, so its removal has had a frame to take
    // effect.
    Frame();
    EXPECT_FALSE(WindowShown());
    EXPECT_FALSE(Overlay()->activeSelf());
}

// While the window is up it is the only thing that takes a press: the title's Play and
// sound toggles lie under the overlay, and a tap where Play still shows does nothing.
TEST_F(Consent, TheOpenWindowIsTheOnlyThingThatTakesPresses) {
    // Collects the name of whatever takes a press at each point of a grid over the screen.
    // Controls covered everywhere do not appear, so comparing the whole set also catches a control
    // nobody thought to name.
    auto takers = [&] {
        eng::UiSystem& ui = eng::UiSystem::of(*world);
        ui.layout();
        std::set<std::string> names;
        for (float y = 4; y < 960; y += 8)
            for (float x = 4; x < 540; x += 8)
                if (eng::Selectable* s = ui.hit({x, y})) names.insert(s->gameObject().name());
        return names;
    };
    // A frame down and a frame up on the same pixel, which is a full tap.
    auto tap = [&](eng::Vec2 pixel) {
        world->frame(kFrame, {true, pixel});
        world->frame(kFrame, {false, pixel});
    };
    StartGame("DE\n", 200, true);
    EXPECT_EQ(takers(), std::set<std::string>{}) << "the dark wait covers the title";
    ASSERT_TRUE(server.waitFor(CountryReply::PATH, 1));
    server.release();
    UntilWaitEnds();
    ASSERT_TRUE(WindowShown());
    EXPECT_EQ(takers(), (std::set<std::string>{"ButtonLink", "ButtonAccept"}));
    // This reference is kept past the accept below, which hides and moves the overlay but does not
    // destroy it.
    const eng::Transform& overlay = Overlay()->transform();
    // Siblings are drawn in order, later ones on top, so an overlay after Play dims it.
    EXPECT_GT(overlay.siblingIndex(), world->find("ButtonPlay")->transform().siblingIndex()) << "Play is dimmed";
    // The window follows directly after the overlay, so nothing can be drawn between the backdrop
    // and the window.
    EXPECT_EQ(overlay.siblingIndex() + 1, world->find("GDPRParent")->transform().siblingIndex());
    // Play lies wholly under the window: no cut-off part of it shows around the window.
    eng::UiSystem& ui = eng::UiSystem::of(*world);
    auto* play = world->find("ButtonPlay")->getComponent<eng::RectTransform>();
    auto* window = world->find("GDPRParent")->getComponent<eng::RectTransform>();
    int underPlay = 0, outside = 0;
    for (float y = 1; y < 960; y += 2)
        for (float x = 1; x < 540; x += 2)
            if (ui.contains(*play, {x, y})) {
                ++underPlay;
                if (!ui.contains(*window, {x, y})) ++outside;
            }
    // Without this the next check would pass emptily if Play had no area at all.
    EXPECT_GT(underPlay, 0);
    EXPECT_EQ(outside, 0) << "pixels of Play outside the consent window";
    // Where Play's foot showed before the window grew over it, and the sound toggles below it.
    for (eng::Vec2 pixel : {eng::Vec2(270, 190), eng::Vec2(200, 120), eng::Vec2(340, 120), eng::Vec2(20, 20)}) {
        tap(pixel);
        // A press that reached Play would have left the title, and one that reached a toggle would
        // have switched it off.
        EXPECT_TRUE(GameManager::sShowTitle) << pixel.x << "," << pixel.y;
        EXPECT_TRUE(WindowShown()) << pixel.x << "," << pixel.y;
        for (const char* name : {"ToggleMusic", "ToggleSound"})
            EXPECT_TRUE(world->find(name)->getComponent<eng::Toggle>()->isOn()) << name;
    }
    GameManager::Instance->OnClickGDPRAccept();
    Frame();
    EXPECT_TRUE(takers().count("ButtonPlay")) << "accepting uncovers the title";
    // Accepting also puts the overlay back at the bottom of the sibling order, below the controls
    // it was covering.
    EXPECT_EQ(overlay.siblingIndex(), 0);
}

TEST_F(Consent, EveryStartOnTheFirstLevelLooksUpAgainAndLaterLevelsNever) {
    StartGame("DE\n");
    UntilWaitEnds();
    // Nothing is stored about the first start's window, so a second start on the first level makes
    // its own request, the second in the count.
    StartGame("DE\n"); // the next application start
    UntilWaitEnds();
    EXPECT_EQ(server.count(CountryReply::PATH), 2u);
    PlayerDataManager::Instance().IncrementLevel();
    // StartGame begins with new objects, so the raised level is saved before it runs.
    PlayerDataManager::Instance().SaveAll();
    StartGame("DE\n");
    // Half a second of frames in which a look-up could be sent; the count staying at two shows
    // that none was.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(server.count(CountryReply::PATH), 2u);
    EXPECT_FALSE(WindowShown());
}

TEST(ConsentOff, WithoutACountryServiceThereIsNoLookUpAndNoWait) {
    FreshGame();
    ExternalManager::SetInstanceForTests(nullptr);
    ServiceSettings::SetCurrent({});
    {
        // The inner block destroys the world before the manager is cleared below.
        eng::World world(1);
        ASSERT_TRUE(world.loadSceneNow("Scene1"));
        world.frame(1.0f / 60);
        // A zero timer means the title is usable from the first frame, with no dark screen to wait
        // behind.
        EXPECT_FLOAT_EQ(GameManager::Instance->mCountryTimer, 0);
        EXPECT_FALSE(world.find("Overlay"));
    }
    ExternalManager::SetInstanceForTests(nullptr);
    eng::Resources::setRoot("assets");
}

// The HTTP library is opened at the first request, so the shipped settings (no
// address anywhere) never map it: the title, its probes' period and a played level.
TEST(ShippedSettings, NeverOpenTheHttpLibrary) {
    auto curlMapped = [] {
        // On Linux this file lists everything mapped into the process, so a library shows up here
        // once it has been loaded.
        std::ifstream maps("/proc/self/maps");
        std::stringstream all;
        all << maps.rdbuf();
        return all.str().find("libcurl") != std::string::npos;
    };
    // A library opened by an earlier test may stay mapped, and then this process can no longer
    // show who opened it.
    if (curlMapped()) GTEST_SKIP() << "an earlier test of this process opened it";
    FreshGame();
    ExternalManager::SetInstanceForTests(nullptr);
    ServiceSettings::SetCurrent(ServiceSettings::Load(fs::path(PADRIDE_ASSET_DIR) / "settings.json"));
    {
        eng::World world(1);
        ASSERT_TRUE(world.loadSceneNow("Scene1"));
        // Twenty seconds of frames go past the probes' interval of fifteen, so a repeated probe
        // would have had its turn as well.
        for (int i = 0; i < 20 * 60; ++i) world.frame(1.0f / 60);
    }
    {
        // The level is played only after the first world is gone, and it has to be won so that the
        // finish is reported too.
        LevelBot bot(1);
        EXPECT_TRUE(bot.Play(0, LevelBot::Plan::HintRoute).Won());
    }
    EXPECT_FALSE(curlMapped());
    ExternalManager::SetInstanceForTests(nullptr);
    ServiceSettings::SetCurrent({});
    eng::Resources::setRoot("assets");
}

TEST(CountryReplyText, TrimAndExactMatch) {
    struct Case {
        std::string reply;
        bool consent;
    };
    // Only the exact codes count: GB is accepted but UK and EU are not. The last reply is built
    // with length 3 so that its NUL is part of the text, and a NUL is not trimmed away like a
    // space.
    const std::vector<Case> cases = {
        {"AT", true},   {"GB", true},    {"SE\n", true},  {"\t ES \r\n", true}, {"de", false}, {"De", false},
        {"US", false},  {"", false},     {"   ", false},  {"DEU", false},       {"D E", false}, {"EU", false},
        {"UK", false},  {std::string("DE\0", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(CountryReply::NeedsConsent(c.reply), c.consent) << '"' << c.reply << '"';
    // The slash at the end of the service address is not doubled when the path is added. An empty
    // service gives an empty address, so there is nothing to ask.
    EXPECT_EQ(CountryReply::LookupUrl("http://127.0.0.1:8931/"), "http://127.0.0.1:8931/csv?fields=countryCode");
    EXPECT_EQ(CountryReply::LookupUrl(""), "");
}

// --- the analytics client and its collector ---

class Collector : public ::testing::Test {
protected:
    using R = LoopbackServer::Reply;

    void SetUp() override {
        server.route("POST", "/batch/", [this](const LoopbackServer::Request& r) {
            // The handler runs while the test thread reads and changes the same members, so both
            // sides take this mutex.
            std::lock_guard lock(mutex);
            // The body is stored before the mode is looked at, so batches the collector turns down
            // are kept as well. Tests that count deliveries have to clear the list first.
            bodies.push_back(r.body);
            if (mode == "down") return R(500, "{\"error\":\"down\"}");
            // A success status with a body that is not JSON must still count as a failure for the
            // client.
            if (mode == "garbage") return R(200, "<html>not json</html>");
            if (mode == "hang") return R::Held(200, "{\"status\":1}");
            return R(200, "{\"status\":1}", "application/json");
        });
    }
    std::shared_ptr<AnalyticsClient> Client(const std::string& collector = {}) {
        AnalyticsClient::Options o;
        o.collector = collector.empty() ? server.url("/batch/") : collector;
        o.key = "test-key";
        // Every client of a test uses the same file, so a later one takes over what an earlier one
        // left in the queue.
        o.file = dir.path() / AnalyticsClient::FILE_NAME;
        // An hour is far longer than any test, so a batch never goes merely because time has
        // passed.
        o.batchInterval = 3600; // only a flush or a full batch sends
        o.firstBackoff = 0.05;
        o.maxBackoff = 0.2;
        // Short enough for a reply that never comes to count as failed within a test, where the
        // backoffs above then lead to another try.
        o.timeout = 0.3;
        return AnalyticsClient::Create(o);
    }
    void SetMode(const std::string& m) {
        std::lock_guard lock(mutex);
        mode = m;
    }
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex);
        return bodies;
    }
    // Every event of every batch the collector kept, parsed.
    std::vector<eng::json::Value> Events() {
        std::vector<eng::json::Value> out;
        for (const std::string& b : Bodies()) {
            eng::json::Value v = eng::json::parse(b);
            // Bodies without a batch member add nothing to the result.
            if (const eng::json::Value* batch = eng::json::member(v, "batch"))
                for (const auto& e : *batch) out.push_back(e);
        }
        return out;
    }

    TempDir dir;
    LoopbackServer server;
    std::mutex mutex;
    std::string mode = "ok";
    std::vector<std::string> bodies;
};

TEST_F(Collector, AFlushSendsOneBatchCarryingTheParametersByteForByte) {
    auto client = Client();
    // The escaped letter and the key order would be free to change if the client parsed the
    // parameters and wrote them again; the test wants them inserted as the text they are.
    const std::string params = R"({"level_number":3,"level_name":"Level Caf\u00E9","result":"win","connection":true})";
    client->ReportEvent("level_finish", params);
    client->ReportEvent("video_ads_watch", "{}");
    client->Flush();
    // The queue empties only when the collector has accepted the batch, so the recorded bodies are
    // complete from here on.
    ASSERT_TRUE(Eventually([&] { return client->Queued() == 0; }));
    const std::vector<std::string> b = Bodies();
    ASSERT_EQ(b.size(), 1u);
    // rfind with position 0 looks only at the start of the body, so this checks a prefix,
    // including the order of the first keys.
    EXPECT_EQ(b[0].rfind(R"({"api_key":"test-key","batch":[{"event":"level_finish","distinct_id":")", 0), 0u) << b[0];
    EXPECT_NE(b[0].find(",\"properties\":" + params + "}"), std::string::npos) << b[0];
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["event"], "video_ads_watch");
    EXPECT_EQ(events[0]["distinct_id"], client->InstallId());
    EXPECT_NE(events[0]["uuid"], events[1]["uuid"]);
    const std::string ts = events[0]["timestamp"].get<std::string>();
    EXPECT_EQ(ts.size(), 24u) << ts; // 2026-12-24T05:10:00.123Z
    EXPECT_EQ(server.requests().at(0).headers.at("content-type"), "application/json");
    // The install id is made once and kept.
    const std::string id = client->InstallId();
    // The first client is closed before the second opens the same file, so the identifier can only
    // have come from what was stored.
    client.reset();
    EXPECT_EQ(Client()->InstallId(), id);
}

TEST_F(Collector, FiftyWaitingEventsGoWithoutAFlush) {
    auto client = Client();
    for (int i = 0; i < 49; ++i) client->ReportEvent("e", "{\"i\":" + std::to_string(i) + "}");
    // That nothing is sent cannot be waited for as a condition, so a fixed pause has to do before
    // the bodies are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Bodies().empty());
    // The fiftieth event fills a batch, and the whole batch goes although nobody asked for a
    // flush.
    client->ReportEvent("e", "{\"i\":49}");
    ASSERT_TRUE(Eventually([&] { return client->Queued() == 0; }));
    ASSERT_EQ(Events().size(), 50u);
    EXPECT_EQ(Events()[49]["properties"]["i"], 49) << "in order";
}

TEST_F(Collector, EventsStayQueuedThroughEveryKindOfFailureAndGoLaterExactlyOnce) {
    struct Case {
        const char* name;
        std::string mode;
        bool refused;
    };
    // For the refused case the collector itself works and the client is pointed at a closed port;
    // in the other three the server answers badly or not at all.
    const std::vector<Case> cases = {
        {"collector down (refused)", "ok", true},
        {"500", "down", false},
        {"garbage reply", "garbage", false},
        {"a reply that never comes", "hang", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.mode);
        {
            std::lock_guard lock(mutex);
            bodies.clear();
        }
        const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/batch/";
        {
            // The client lives only in this block. It is destroyed with its event undelivered, and
            // the file carries that event to the next client.
            auto client = Client(c.refused ? refused : "");
            client->ReportEvent("level_start", "{\"case\":\"" + c.mode + "\"}");
            client->Flush();
            // Two failures rather than one show that the client tried again by itself after the
            // single flush.
            ASSERT_TRUE(Eventually([&] { return client->Failures() >= 2; })) << "it tries again after a while";
            EXPECT_EQ(client->Queued(), 1u);
            EXPECT_EQ(client->Delivered(), 0u);
        }
        // Lets go of replies still held from the hanging case before the collector is set to
        // answer properly.
        server.release();
        SetMode("ok");
        {
            std::lock_guard lock(mutex);
            // The failed tries were recorded too, so the list is emptied here; what it holds
            // afterwards was sent by the second client.
            bodies.clear();
        }
        auto client = Client();
        client->Flush();
        ASSERT_TRUE(Eventually([&] { return client->Queued() == 0; }));
        ASSERT_EQ(Events().size(), 1u) << "sent once the collector takes it";
        // The property names the mode the event was queued under, so an event left over from an
        // earlier case would be noticed.
        EXPECT_EQ(Events()[0]["properties"]["case"], c.mode);
    }
}

TEST_F(Collector, AFailingCollectorIsNotHammered) {
    SetMode("down");
    auto client = Client();
    client->ReportEvent("e", "{}");
    client->Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Waits of 0.05, 0.1, 0.2, 0.2 s ... allow at most a handful of tries in 0.6 s.
    EXPECT_GE(Bodies().size(), 2u);
    // With instant replies the tries fall at about 0, 0.05, 0.15, 0.35 and 0.55 s, five in all;
    // the limit of six leaves room for one more.
    EXPECT_LE(Bodies().size(), 6u);
}

TEST_F(Collector, RowsInFlightAtACrashGoAgainAfterTheNextStart) {
    {
        auto outbox = eng::Outbox::open(dir.path() / AnalyticsClient::FILE_NAME, 100);
        ASSERT_TRUE(outbox);
        outbox->push(AnalyticsClient::EncodeEvent("level_start", "id", "u1", "t", "{\"n\":1}"));
        outbox->push(AnalyticsClient::EncodeEvent("level_start", "id", "u2", "t", "{\"n\":2}"));
        // Taking rows marks them as in flight without removing them, so nothing is pending
        // although both are still in the file. The block then ends without acknowledging them, as
        // a crash would.
        ASSERT_EQ(outbox->take(10).size(), 2u); // a post was on its way when the process died
        EXPECT_EQ(outbox->pendingCount(), 0u);
    }
    // Opening the file again makes the unacknowledged rows pending, and they go out under their
    // old uuids, which lets a receiver recognise a repeat.
    auto client = Client();
    client->Flush();
    ASSERT_TRUE(Eventually([&] { return client->Queued() == 0; }));
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0]["uuid"], "u1");
}

TEST_F(Collector, AFullQueueDropsItsOldestEventsAndSaysHowMany) {
    eng::LogCapture log;
    AnalyticsClient::Options o;
    o.collector = server.url("/batch/");
    o.file = dir.path() / AnalyticsClient::FILE_NAME;
    o.capacity = 5;
    o.batchInterval = 3600;
    auto client = AnalyticsClient::Create(o);
    for (int i = 0; i < 8; ++i) client->ReportEvent("e", "{\"i\":" + std::to_string(i) + "}");
    // Eight events into five places push out numbers 0, 1 and 2, so the log counts three dropped
    // and the first one sent is number 3.
    EXPECT_EQ(client->Queued(), 5u);
    EXPECT_TRUE(log.contains("3 dropped so far"));
    client->Flush();
    ASSERT_TRUE(Eventually([&] { return client->Queued() == 0; }));
    ASSERT_EQ(Events().size(), 5u);
    EXPECT_EQ(Events()[0]["properties"]["i"], 3);
    for (const eng::LogLine& line : log.lines()) EXPECT_EQ(line.text.find("test-key"), std::string::npos);
}

// Without the collector's loopback server: the forked writer allocates, and a lock that
// another thread held at the fork is never released in the child, which then hangs.
TEST(OutboxFile, AKillAtAnyMomentLosesNoQueuedEvent) {
    TempDir dir;
    const fs::path file = dir.path() / "kill.db";
    // A fixed seed gives the same series of delays on each run.
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> delayMicros(0, 8000);
    // The first number not yet seen in the file. It carries over between trials, which all use the
    // same file.
    int next = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // The pipe carries one byte for each finished push, so counting bytes after the kill tells
        // how many pushes the writer saw succeed.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // From here on this is the child. It never returns from its loop and leaves only by
            // the kill or by _exit, which skips the exit handlers and stream buffers it inherited
            // from the test process.
            eng::Log::setQuiet(true);
            auto outbox = eng::Outbox::open(file, 1000000);
            for (int i = next;; ++i) {
                if (!outbox->push(std::to_string(i))) ::_exit(3);
                const char ack = 'a';
                // Written only after push has returned, so a byte in the pipe always stands for an
                // event already accepted.
                if (::write(fds[1], &ack, 1) != 1) ::_exit(4);
            }
        }
        ::close(fds[1]);
        char first = 0;
        // Waits for the first push, so the kill cannot fall before the writer has begun. The byte
        // read here is why the count below starts at 1.
        ASSERT_EQ(::read(fds[0], &first, 1), 1) << "the writer never wrote";
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        int acks = 1;
        char buf[4096];
        // Bytes the dead writer left behind can still be read. The loop ends at end of file, which
        // comes only because the parent has closed its own copy of the write end.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) acks += static_cast<int>(n);
        ::close(fds[0]);
        auto outbox = eng::Outbox::open(file, 1000000);
        ASSERT_TRUE(outbox);
        const auto rows = outbox->take(10000000);
        // Every acknowledged push is there, in order, once; the one in flight may be too.
        ASSERT_GE(static_cast<int>(rows.size()), acks);
        // The kill may fall after a push was stored but before its byte was written, so 17 bytes
        // mean 17 or 18 rows.
        ASSERT_LE(static_cast<int>(rows.size()), acks + 1);
        for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i].payload, std::to_string(next + int(i)));
        std::vector<int64_t> ids;
        for (const auto& r : rows) ids.push_back(r.id);
        // Acknowledged rows leave the file, so the next trial starts from an empty queue.
        outbox->acknowledge(ids);
        // Advanced by the rows found, not by the bytes counted: after rows 0 to 17 the next writer
        // starts at 18, even if only 17 were confirmed.
        next += static_cast<int>(rows.size());
    }
}

TEST(OutboxFile, AFileThatIsNotADatabaseIsKeptAsideAndAFreshQueueStarts) {
    TempDir dir;
    const fs::path file = dir.path() / AnalyticsClient::FILE_NAME;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the queue tries to open the file.
    std::ofstream(file) << "this is not a database, it is a note";
    eng::LogCapture log;
    auto outbox = eng::Outbox::open(file, 10);
    ASSERT_TRUE(outbox);
    EXPECT_TRUE(outbox->push("x"));
    // Only the new event counts; nothing from the unreadable file is carried into the fresh queue.
    EXPECT_EQ(outbox->size(), 1u);
    EXPECT_TRUE(log.contains("kept aside"));
    // The old file must still exist under a changed name, exactly once, beside the new one.
    size_t aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, 1u);
}

// --- the developer services, end to end ---

TEST(DevServicesEndToEnd, APlayedLevelsEventsReachTheCollectorFileByteForByte) {
    TempDir dir;
    DevServices::Options o;
    o.country = "FR";
    o.collectFile = (dir.path() / "batches.jsonl").string();
    DevServices dev(o);
    ASSERT_TRUE(dev.ok());
    std::string level; // the start of the played level's parameters

    FreshGame();
    std::ifstream in(fs::path(PADRIDE_ASSET_DIR).parent_path() / "tools" / "devservices.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string settingsText = text.str();
    // The settings file names a fixed port, while this server runs on whichever one it was given,
    // so every mention is exchanged before parsing.
    for (size_t at; (at = settingsText.find("8931")) != std::string::npos;)
        settingsText.replace(at, 4, std::to_string(dev.port()));
    std::vector<std::string> messages;
    ServiceSettings s = ServiceSettings::Parse(settingsText, &messages);
    // A message would mean the parser objected to something in the settings file that developers
    // use.
    EXPECT_TRUE(messages.empty());
    // Keeps the event queue in the temporary directory, so the test neither reads nor leaves data
    // elsewhere.
    s.dataDir = dir.path();
    ServiceSettings::SetCurrent(s);
    ExternalManager::SetInstanceForTests(nullptr);
    {
        eng::World world(1);
        ASSERT_TRUE(world.loadSceneNow("Scene1"));
        ASSERT_TRUE(Eventually([&] {
            world.frame(1.0f / 60);
            // All three have to hold in the same pass: a batch has arrived, a probe has answered,
            // and the country wait is over.
            return dev.Batches() >= 1 && ExternalManager::Instance().IsConnectedToInternet() &&
                   GameManager::Instance->mCountryTimer <= 0;
        }));
        EXPECT_TRUE(world.find("GDPRParent")) << "France asks for consent";
        // The expected text is built now because the restart below replaces this GameManager and
        // the identity belongs to it.
        const LevelIdentity& id = GameManager::Instance->GetLevelIdentity();
        level = "{\"level_number\":" + std::to_string(id.levelIndex) + ",\"level_name\":\"" + id.levelName +
                "\",\"level_count\":1,\"level_loop\":1,\"level_type\":\"normal\",";
        GameManager::Instance->OnClickGameRestart(); // a level_finish with "restart", then a fresh level_start
        ASSERT_TRUE(Eventually([&] {
            world.frame(1.0f / 60);
            // Opened anew on each pass, because the collector goes on writing while the test
            // waits.
            std::ifstream collected(o.collectFile);
            const std::string got((std::istreambuf_iterator<char>(collected)), std::istreambuf_iterator<char>());
            // A first and a last occurrence at different places mean at least two level starts,
            // the second from the restarted level.
            return got.find("\"result\":\"restart\"") != std::string::npos &&
                   got.find("level_start") != got.rfind("level_start");
        }));
    }
    ExternalManager::SetInstanceForTests(nullptr);
    ServiceSettings::SetCurrent({});
    GameManager::ResetStaticsForTests();
    eng::Resources::setRoot("assets");

    std::ifstream batches(o.collectFile);
    std::string all((std::istreambuf_iterator<char>(batches)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find(R"("event":"level_start")"), std::string::npos);
    // The two closing braces end the properties and then the event, so level_diff is shown to be
    // the last key with nothing added after it.
    EXPECT_NE(all.find("\"properties\":" + level + "\"level_diff\":\"medium\"}}"), std::string::npos) << all;
    // The match stops at the time key, because its value depends on how many frames ran before the
    // restart.
    EXPECT_NE(all.find("\"properties\":" + level + "\"result\":\"restart\",\"time\":"), std::string::npos) << all;
}

} // namespace
