// Hints and the tutorial guide: the hint button with and without an advertisement,
// its pop-up, the route held back until the hint marker, and the hand tracing its route.
#include "audio/SoundEffectsHelper.h"
#include "drawing/DrawPhysycs.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "levels/LevelPack.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "vehicle/Motor.h"

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives the game's hint and tutorial logic in a slim scene written as JSON to a temporary folder.
// Load writes a level file, builds a new world from the scene and runs one frame; the tests then
// step more frames and look at objects by name or path. HintServices answers for the
// advertisements and records what the game asked of it. GameManager's statics outlive a world, so
// a second Load acts as a retry, and tests that want a fresh start between cases reset them first.
const bool kQuietAudio = [] {
    // The last argument 0 keeps a value already set in the environment. The lambda runs while the
    // program's globals are initialised, ahead of the tests.
    setenv("PADRIDE_AUDIO", "silent", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// Answers from plain fields the test sets and keeps the placements it was called with, in call
// order. Showing an ad only records it and adds no reward, so a test can look at the time between
// the ad and its payment.
class HintServices : public ExternalManager {
public:
    bool connected = false;
    bool rewardedReady = false;
    // A count, not a flag: one reward pays once, and HasAdReward turns false when it has been
    // consumed.
    int rewards = 0;
    std::vector<std::string> asked, shown;

    bool IsConnectedToInternet() const override { return connected; }
    bool IsRewardedAdReady() const override { return rewardedReady; }
    bool HasAdReward() const override { return rewards > 0; }
    void ConsumeAdReward() override { --rewards; }
    void OnRewardedReady(const std::string& placement) override { asked.push_back(placement); }
    void ShowRewardedAd(const std::string& placement) override { shown.push_back(placement); }
};

// Needs at least one point, since LevelJson reads points[0] without a check. The duration also
// becomes the hand's object name, so a two-second route has its hand at Tutorial("2").
struct Route {
    float duration = 2;
    std::vector<eng::Vec3> points; // the hand's own position, then its children
};

std::string Json(const eng::Vec3& v) {
    std::ostringstream out;
    out << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return out.str();
}

// A level with two pads (the second held back on a two-phase level) and, when a route
// is given, a tutorial hand over it with its three-piece trail.
std::string LevelJson(const Route* tutorial, bool twoPhase, bool trailPrefab = false) {
    // The j delimiter is needed because the name "PadCast (1)" contains a closing bracket followed
    // by a quote, which would end a plain raw string. This first piece leaves the children array
    // open; each optional part begins with its own comma and the last line closes the array.
    std::ostringstream out;
    out << R"j({"version": 1, "root": {"name": "Hints", "components": [{"type": "LevelPack", "fields": {"posPlayer": {"ref": "Start"}}}],
      "children": [
        {"name": "Start", "position": [-5, 1, 0]}, {"name": "Land"},
        {"name": "WinArea", "tag": "WinArea", "position": [5, 0, 0]},
        {"name": "PadCast", "tag": "DrawArea", "scale": [4, 2, 1], "children": [{"name": "Route", "active": false}]},
        {"name": "PadCast (1)", "tag": "DrawArea", "position": [3, 0, 0], "scale": [2, 2, 1],
         "children": [{"name": "Route", "active": false}]})j";
    // This object is the whole difference between a one-phase and a two-phase level.
    if (twoPhase) out << R"j(, {"name": "HelpTrigger", "tag": "Hint", "position": [1, 0, 0]})j";
    if (tutorial) {
        // The name is the one place where the duration enters the level. The stream prints 2.0f as
        // "2" and 1.0f as "1", which the tests use to find the hand.
        out << R"j(, {"name": "Tutorials", "children": [{"name": ")j" << tutorial->duration << R"j(", "position": )j"
            << Json(tutorial->points[0])
            << R"j(, "components": [{"type": "SpriteRenderer", "fields": {"sprite": {"asset": "hand"}}}], "children": [)j";
        // Child positions are relative to the hand, so the first point is subtracted: a route (-2,
        // 0), (0, 0), (0, 2) gives children at (2, 0) and (2, 2).
        for (size_t i = 1; i < tutorial->points.size(); ++i)
            out << (i > 1 ? ", " : "") << R"j({"name": "Point", "position": )j"
                << Json(tutorial->points[i] - tutorial->points[0]) << "}";
        // Takes the trail from the game's own prefab instead of the plain one below, then closes
        // the document and returns early.
        if (trailPrefab) {
            out << R"j(]}, {"prefab": "Prefabs/TutorialTrail", "name": "Trail", "position": )j"
                << Json(tutorial->points[0]) << "}]}";
            out << "]}}";
            return out.str();
        }
        // The order of the children matters: the trail test reads child 1 as the stretch, with the
        // bar inside it, and child 2 as the end.
        out << R"j(]}, {"name": "Trail", "position": )j" << Json(tutorial->points[0]) << R"j(, "children": [
            {"name": "Start", "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere", "radius": 0.1}}]},
            {"name": "Stretch", "children": [{"name": "Bar", "components": [{"type": "MeshRenderer", "fields": {"mesh": "quad"}}]}]},
            {"name": "End", "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere", "radius": 0.1}}]}]}]})j";
    }
    out << "]}}";
    return out.str();
}

// The level list has one entry, the file that Load writes. The overlay, the pop-up and its two
// texts start inactive, so a test that finds them active knows the game switched them on. The
// overlay holds the one Image in this scene, which OverlayColor depends on.
constexpr const char* kScene = R"j({"version": 1, "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -20],
   "components": [{"type": "Camera", "fields": {"fieldOfView": 60, "aspectOverride": 0.5}}]},
  {"name": "LevelManager", "components": [{"type": "LevelManager", "fields": {"listLevel": [{"asset": "Levels/Hints"}]}}]},
  {"name": "LevelPar"},
  {"name": "Motor", "components": [{"type": "Motor"}]},
  {"name": "DrawPhysycs", "components": [{"type": "DrawPhysycs",
     "fields": {"parDrawed": {"ref": "DrawPhysycs/Drawed"}, "tutorText": {"ref": "DrawPhysycs/TutorText"}}}],
   "children": [{"name": "Drawed"}, {"name": "TutorText"}]},
  {"name": "SoundEffectsHelper", "components": [{"type": "SoundEffectsHelper", "fields": {
     "buttonClip": {"asset": "Sounds/click"}, "currentAudioSourceSFX": {"ref": "SoundEffectsHelper/SFX"}}}],
   "children": [{"name": "SFX", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]}]},
  {"name": "Canvas", "children": [
    {"name": "Overlay", "active": false, "components": [{"type": "Image"}]},
    {"name": "ButtonHelp"}, {"name": "ButtonReset"}, {"name": "TextLevel"},
    {"name": "PopupHelp", "active": false, "children": [
      {"name": "TextConnectivity", "active": false}, {"name": "TextAvailability", "active": false}]}]},
  {"name": "GameManager", "components": [{"type": "GameManager", "fields": {
    "camera": {"ref": "Main Camera"}, "motor": {"ref": "Motor"}, "LevelPar": {"ref": "LevelPar"},
    "darkOverlay": {"ref": "Canvas/Overlay"}, "buttonHelp": {"ref": "Canvas/ButtonHelp"},
    "buttonReset": {"ref": "Canvas/ButtonReset"}, "popupHelp": {"ref": "Canvas/PopupHelp"}}}]}]})j";

// SetUp prepares the folder, the services and clean statics but no world; a test must call Load
// before it uses the helpers that look into the scene. Each Load destroys the previous world, so
// references taken from it must be fetched again.
class Hints : public ::testing::Test {
protected:
    // A binary fraction, so the tutorial clocks add up exactly.
    static constexpr float kFrame = 1.0f / 64;

    void SetUp() override {
        ASSERT_TRUE(kQuietAudio);
        log = std::make_unique<eng::LogCapture>(); // the slim scene lacks most of the interface
        eng::AudioEngine::startHeadless();
        RegisterGameComponents();
        // The test name and process id keep tests that run at the same time in separate processes
        // out of each other's folder.
        dir = std::filesystem::temp_directory_path() /
              ("padride-hints-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "Levels");
        for (const char* shared : {"Prefabs", "Motor", "materials", "animations"})
            std::filesystem::copy(std::filesystem::path(PADRIDE_ASSET_DIR) / shared, dir / shared,
                                  std::filesystem::copy_options::recursive); // links out of the folder are refused
        std::ofstream(dir / "scenes" / "Scene1.json") << kScene;
        eng::Resources::setRoot(dir.string());
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        // Reset after the memory store is in place, so the player data of each test starts from an
        // empty store.
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        GameManager::sShowTitle = false;
        auto fake = std::make_unique<HintServices>();
        // The pointer is taken before ownership moves away, and stays good until TearDown replaces
        // the instance.
        services = fake.get();
        ExternalManager::SetInstanceForTests(std::move(fake));
    }
    void TearDown() override {
        // The world goes first, while the services, asset root and audio its objects were built
        // with are still there. The folder is removed once the root no longer points to it, and
        // the log capture ends last so that it covers the rest of the teardown.
        world.reset();
        ExternalManager::SetInstanceForTests(nullptr);
        GameManager::ResetStaticsForTests();
        eng::Resources::setRoot("assets");
        eng::Resources::clearCache();
        eng::AudioEngine::shutdown();
        std::filesystem::remove_all(dir);
        log.reset();
    }

    // Returns the GameManager of the new world, one frame into the scene. The statics are left as
    // they are, which is what lets a test set them before the call or carry them into a retry.
    GameManager& Load(const Route* tutorial = nullptr, bool twoPhase = false, bool trailPrefab = false) {
        std::ofstream(dir / "Levels" / "Hints.json") << LevelJson(tutorial, twoPhase, trailPrefab);
        // The level keeps the same name with new content from one Load to the next, so a cached
        // copy would bring back the previous level.
        eng::Resources::clearCache();
        world = std::make_unique<eng::World>();
        EXPECT_TRUE(world->loadSceneNow("Scene1"));
        world->frame(kFrame);
        // Counts the frame just run, so that RunUntil measures from the start of the scene.
        frames = 1;
        return *GameManager::Instance;
    }
    // Whole frames up to `seconds` of game time since the scene started.
    void RunUntil(float seconds) {
        // The half frame makes it stop at the nearest whole frame: 0.5 s ends after 32 frames,
        // exactly 0.5, and 0.225 s after 14, at 0.21875. It never goes back, so times within one
        // Load must ascend.
        for (; static_cast<float>(frames) * kFrame + kFrame / 2 < seconds; ++frames) world->frame(kFrame);
    }

    eng::Transform& Pad(const char* name) const { return *GameManager::Instance->currentPack->transform().find(name); }
    // Looks at the route's own flag; the route is the pad's first child.
    bool RouteShown(const char* pad) const { return Pad(pad).child(0).gameObject().activeSelf(); }
    eng::Transform& Tutorial(const char* path) const {
        return *GameManager::Instance->currentPack->transform().find(std::string("Tutorials/") + path);
    }
    // Passing true includes inactive objects, so the colour can still be read after the overlay is
    // hidden.
    eng::Color OverlayColor() const { return world->findObjectOfType<eng::Image>(true)->color; }
    // The tests ask for objects that the scene contains, so not being found means inactive. A
    // misspelt name would read as inactive too.
    bool Active(const char* path) const { return world->find(path) != nullptr; }
    // True while the effects source is playing the button clip; false when there is no helper or
    // no source.
    bool Clicked() const {
        auto* sfx = SoundEffectsHelper::Instance ? SoundEffectsHelper::Instance->currentAudioSourceSFX.get() : nullptr;
        return sfx && sfx->isPlaying() && sfx->clip() == SoundEffectsHelper::Instance->buttonClip;
    }

    std::unique_ptr<eng::LogCapture> log;
    std::filesystem::path dir;
    std::unique_ptr<eng::World> world;
    HintServices* services = nullptr;
    int frames = 0;
};

// Being offline decides first: an ad loaded earlier is not shown without a connection, and the
// pop-up then blames the connection rather than the supply of ads.
TEST_F(Hints, HintButtonPlaysAnAdWhenOneIsReadyElseExplainsWhyNot) {
    struct Case {
        const char* name;
        bool connected, ready;
        bool adShown;
        bool connectivityText, availabilityText;
    } cases[] = {
        {"offline", false, false, false, true, false},
        {"offline, an ad loaded before", false, true, false, true, false},
        {"online, nothing loaded", true, false, false, false, true},
        {"online with an ad", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sRewardedForHelp is static and survives Load, so without the reset a case could inherit
        // it from the one before.
        GameManager::ResetStaticsForTests();
        GameManager::sShowTitle = false;
        services->connected = c.connected;
        services->rewardedReady = c.ready;
        services->asked.clear();
        services->shown.clear();
        GameManager& game = Load();
        // Drawing has to be on beforehand, or the check that the pop-up turns it off would prove
        // nothing.
        ASSERT_TRUE(DrawPhysycs::Instance->enabled());
        game.OnClickGameHelp();
        EXPECT_TRUE(Clicked());
        // The placement is reported in all four cases, even offline, before the outcome matters.
        EXPECT_EQ(services->asked, std::vector<std::string>{"game_hint"});
        EXPECT_EQ(services->shown, c.adShown ? std::vector<std::string>{"game_hint"} : std::vector<std::string>{});
        EXPECT_EQ(GameManager::sRewardedForHelp, c.adShown);
        EXPECT_EQ(Active("PopupHelp"), !c.adShown);
        EXPECT_EQ(Active("TextConnectivity"), c.connectivityText);
        EXPECT_EQ(Active("TextAvailability"), c.availabilityText);
        EXPECT_EQ(DrawPhysycs::Instance->enabled(), c.adShown);
        EXPECT_EQ(Active("TutorText"), c.adShown);
        // With an ad there is no pop-up to close, so the rest covers the three refusals.
        if (c.adShown) continue;
        EXPECT_TRUE(Active("Overlay"));
        EXPECT_NEAR(OverlayColor().a, 0.725f, 1e-6f);

        game.OnClickHelpOK();
        EXPECT_FALSE(Active("PopupHelp"));
        EXPECT_FALSE(Active("Overlay"));
        // Closing the pop-up also puts the overlay's alpha back from 0.725 to 0.6, although the
        // overlay is hidden by then.
        EXPECT_NEAR(OverlayColor().a, 0.6f, 1e-6f);
        EXPECT_TRUE(DrawPhysycs::Instance->enabled());
        EXPECT_TRUE(Active("TutorText"));
    }
}

TEST_F(Hints, AnUnlockedHintIgnoresTheButtonSilently) {
    // Connection and ad are both available, so the silence can come only from the hint being
    // unlocked already.
    services->connected = services->rewardedReady = true;
    GameManager::sHelpActivated = true;
    GameManager& game = Load();
    game.OnClickGameHelp();
    EXPECT_FALSE(Clicked());
    EXPECT_TRUE(services->asked.empty());
    EXPECT_TRUE(services->shown.empty());
    EXPECT_FALSE(Active("PopupHelp"));
    EXPECT_FALSE(GameManager::sRewardedForHelp);
}

TEST_F(Hints, TheHintAdPaysIntoRoutesThatStayOverRetries) {
    services->connected = services->rewardedReady = true;
    GameManager& game = Load();
    EXPECT_FALSE(RouteShown("PadCast"));
    game.OnClickGameHelp();
    world->frame(kFrame);
    EXPECT_FALSE(RouteShown("PadCast")) << "no reward yet";
    // The click alone unlocks nothing. The game finds the reward during the next frame, and the
    // routes appear in that same frame.
    services->rewards = 1;
    world->frame(kFrame);
    EXPECT_TRUE(GameManager::sHelpActivated);
    EXPECT_TRUE(RouteShown("PadCast"));
    EXPECT_TRUE(RouteShown("PadCast (1)")) << "a one-phase level shows every route";

    // The statics are not reset here, so sHelpActivated carries over and the new level shows its
    // routes after its first frame.
    Load(); // a retry
    EXPECT_TRUE(RouteShown("PadCast"));
    EXPECT_TRUE(RouteShown("PadCast (1)"));
}

TEST_F(Hints, TwoPhaseLevelHoldsOneRouteBackUntilTheMarker) {
    struct Case {
        const char* name;
        bool unlocked;
        bool unlockAfterMarker; // the marker is met first, the hint paid later
    } cases[] = {{"unlocked before the ride", true, false},
                 {"locked", false, false},
                 {"unlocked after the marker was passed", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager::ResetStaticsForTests();
        GameManager::sShowTitle = false;
        GameManager::sHelpActivated = c.unlocked;
        GameManager& game = Load(nullptr, true);
        // Confirms that the marker in the level was recognised; the checks below depend on it.
        ASSERT_TRUE(game.mHelpMultiplePhase);
        EXPECT_EQ(RouteShown("PadCast"), c.unlocked);
        EXPECT_FALSE(RouteShown("PadCast (1)"));
        world->frame(kFrame);
        EXPECT_FALSE(RouteShown("PadCast (1)")) << "the marker is not met yet";

        // Sets the flag directly, so the bike does not have to ride to the marker.
        Motor::Instance->mTriggeredHelp = true;
        world->frame(kFrame);
        EXPECT_EQ(RouteShown("PadCast (1)"), c.unlocked);
        // While the hint is locked the phase stays 0 even though the marker has been met.
        EXPECT_EQ(game.mHelpPhase, c.unlocked ? 1 : 0);
        if (!c.unlockAfterMarker) continue;
        // Paid once the bike is past the marker: the marker counts for the whole attempt,
        // so both phases show in the frame that pays.
        GameManager::sRewardedForHelp = true;
        // Together with the flag above, this gives the state after a click on the hint button
        // whose ad has paid out.
        services->rewards = 1;
        world->frame(kFrame);
        EXPECT_TRUE(RouteShown("PadCast"));
        EXPECT_TRUE(RouteShown("PadCast (1)"));
        EXPECT_EQ(game.mHelpPhase, 1);
    }
}

// Two seconds over three points: one second a segment, a rest on the last point until
// 2.4 s, hidden until 2.8 s, then round again.
TEST_F(Hints, TutorialHandTracesItsRouteRestsAndHides) {
    const Route route{2, {{-2, 0, -0.3f}, {0, 0, -0.3f}, {0, 2, -0.3f}}};
    Load(&route);
    struct Step {
        // Multiples of 1/64 s, so RunUntil lands on them exactly. 1.984375 is frame 127, the last
        // before the end: 0.984375 of the second segment, two units long, puts the hand at y
        // 1.96875.
        float at;
        eng::Vec3 hand;
        bool shown;
    } steps[] = {
        {0.5f, {-1, 0, -0.3f}, true},    {1.0f, {0, 0, -0.3f}, true},  {1.5f, {0, 1, -0.3f}, true},
        {1.984375f, {0, 1.96875f, -0.3f}, true}, {2.0f, {0, 2, -0.3f}, true}, {2.375f, {0, 2, -0.3f}, true},
        {2.40625f, {0, 2, -0.3f}, false}, {2.75f, {0, 2, -0.3f}, false},
    };
    eng::Transform& hand = Tutorial("2");
    // The hand is hidden by switching off its renderer while its object stays active; the trail is
    // deactivated as a whole. Hence the two different checks in the loop.
    eng::Renderer* renderer = hand.gameObject().getComponent<eng::Renderer>();
    eng::GameObject& trail = Tutorial("Trail").gameObject();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        RunUntil(s.at);
        EXPECT_NEAR(glm::distance(hand.position(), s.hand), 0, 1e-4f);
        EXPECT_EQ(renderer->enabled(), s.shown);
        EXPECT_EQ(trail.activeSelf(), s.shown);
    }
    // 2.8 s closes the cycle; the next frame starts it again from the first point.
    RunUntil(2.8125f);
    // Frame 180 is the first past 2.8 s. The timer keeps the 0.0125 s left over instead of
    // starting at zero, so cycles do not drift.
    EXPECT_NEAR(GameManager::Instance->mTutorialHandTimer, 2.8125f - 2.8f, 1e-4f);
    EXPECT_TRUE(renderer->enabled());
    EXPECT_TRUE(trail.activeSelf());
    // The first segment covers 2 units in a second, so 0.0125 s moves the hand from x -2 to
    // -1.975.
    EXPECT_NEAR(glm::distance(hand.position(), eng::Vec3(-2 + 2 * 0.0125f, 0, -0.3f)), 0, 1e-3f);
}

TEST_F(Hints, TrailStretchesFromTheRouteStartToTheHandAndPulses) {
    struct Case {
        const char* name;
        Route route;
        float at;
        // Degrees and world units at the given time. Uphill, half of (4, 2) is (2, 1): length root
        // 5 and angle 26.565. At the start, one frame of 1/64 s is 1/128 of the two seconds, so
        // the length is root 20 over 128.
        float angle, length;
    } cases[] = {
        {"uphill", {2, {{0, 0, 0}, {4, 2, 0}}}, 1.0f, 26.565f, std::sqrt(5.0f)},
        {"downhill", {2, {{0, 0, 0}, {4, -2, 0}}}, 1.0f, -26.565f, std::sqrt(5.0f)},
        {"straight up", {1, {{0, 0, 0}, {0, 3, 0}}}, 0.5f, 90, 1.5f},
        {"at the start", {2, {{0, 0, 0}, {4, 2, 0}}}, 0.015625f, 26.565f, std::sqrt(20.0f) / 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager::ResetStaticsForTests();
        GameManager::sShowTitle = false;
        Load(&c.route);
        RunUntil(c.at);
        eng::Transform& trail = Tutorial("Trail");
        // Turning the x axis by the trail's rotation gives its direction, from which atan2 yields
        // the angle in radians; 57.29578 converts it to degrees.
        eng::Vec3 along = trail.localRotation() * eng::Vec3(1, 0, 0);
        EXPECT_NEAR(std::atan2(along.y, along.x) * 57.29578f, c.angle, 1e-2f);
        // The bar is stretched by its x scale, while the end piece is moved by the same length
        // without being scaled.
        EXPECT_NEAR(trail.child(1).child(0).localScale().x, c.length, 1e-4f);
        EXPECT_NEAR(trail.child(2).localPosition().x, c.length, 1e-4f);
        EXPECT_NEAR(glm::distance(trail.child(2).position(), Tutorial(c.route.duration == 1 ? "1" : "2").position()),
                    0, 1e-4f);
    }

    // The pulse: 0.9 s around 0.4, swinging 0.15, on every piece of the trail at once.
    GameManager::ResetStaticsForTests();
    GameManager::sShowTitle = false;
    const Route route{2, {{0, 0, 0}, {4, 2, 0}}};
    Load(&route);
    std::vector<eng::Renderer*> pieces =
        Tutorial("Trail").gameObject().getComponentsInChildren<eng::Renderer>(true);
    // Start, bar and end. The count is asserted so that the loop below cannot pass on an empty
    // list.
    ASSERT_EQ(pieces.size(), 3u);
    // A quarter of 0.9 s is the peak, 0.4 + 0.15 = 0.55, three quarters the low point, 0.25, and
    // 1.125 s the next peak. The first two times fall between frames, but the curve is nearly flat
    // there, so the tolerance covers the difference.
    for (auto [at, alpha] : {std::pair{0.225f, 0.55f}, {0.675f, 0.25f}, {1.125f, 0.55f}}) {
        SCOPED_TRACE(at);
        RunUntil(at);
        for (eng::Renderer* piece : pieces) EXPECT_NEAR(piece->drawMaterial()->color().a, alpha, 1e-3f);
    }
}

// The game's own trail: its strip runs from the route's start to the hand, not across the
// start, and its three pieces pulse together.
TEST_F(Hints, TheGameTrailSpansFromTheRouteStartToTheHand) {
    const Route route{2, {{-2, -0.5f, -0.3f}, {2, 1.5f, -0.3f}}};
    Load(&route, false, true);
    eng::Transform& strip = *Tutorial("Trail").find("Stretch/Bar/Strip");
    for (float at : {0.25f, 1.0f, 1.75f}) {
        SCOPED_TRACE(at);
        RunUntil(at);
        const eng::Vec3 start = route.points[0];
        const eng::Vec3 hand = Tutorial("2").position();
        // The strip's local ends at -0.5 and 0.5 taken into the world. At 1 s the hand is at (0,
        // 0.5), 2.236 from the start; a strip centred on the start would begin 1.118 behind it.
        const eng::Vec3 left = strip.transformPoint(eng::Vec3(-0.5f, 0, 0));
        const eng::Vec3 right = strip.transformPoint(eng::Vec3(0.5f, 0, 0));
        EXPECT_NEAR(glm::distance(left, start), 0, 1e-4f);
        EXPECT_NEAR(glm::distance(right, hand), 0, 1e-4f);
    }
    std::vector<eng::Renderer*> pieces = Tutorial("Trail").gameObject().getComponentsInChildren<eng::Renderer>(true);
    ASSERT_EQ(pieces.size(), 3u);
    // The same material object on each piece means one change of alpha reaches all three.
    for (eng::Renderer* piece : pieces) EXPECT_EQ(piece->drawMaterial(), pieces[0]->drawMaterial());
}

TEST_F(Hints, TheFirstSegmentDrawnRemovesTheHandForTheAttempt) {
    const Route route{2, {{-2, 0, 0}, {0, 0, 0}, {0, 2, 0}}};
    GameManager& game = Load(&route);
    EXPECT_FALSE(game.buttonHelp->gameObject().activeSelf()) << "a level with a tutorial has no hint button";
    RunUntil(0.5f);
    // An object under parDrawed is enough to count as a drawn segment, so no pointer input is
    // needed.
    world->createObject("Segment", &DrawPhysycs::Instance->parDrawed->transform());
    world->frame(kFrame);
    EXPECT_FALSE(Tutorial("2").gameObject().activeSelf());
    EXPECT_FALSE(Tutorial("Trail").gameObject().activeSelf());
    const float stopped = game.mTutorialHandTimer;
    // 200 frames are 3.125 s, longer than the 2.8 s cycle, so a hand that was merely resting would
    // have come back.
    for (int i = 0; i < 200; ++i) world->frame(kFrame); // past a whole cycle
    EXPECT_FALSE(Tutorial("2").gameObject().activeSelf());
    EXPECT_FALSE(Tutorial("Trail").gameObject().activeSelf());
    // Compared exactly: the timer must stand still, not run on behind a hidden hand.
    EXPECT_EQ(game.mTutorialHandTimer, stopped);

    // From here the reference game belongs to a destroyed world and must not be used.
    Load(&route); // the next attempt shows it again
    EXPECT_TRUE(Tutorial("2").gameObject().activeSelf());
}

} // namespace
