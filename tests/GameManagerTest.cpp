// The game controller: level identity, camera framing, the interstitial rule, the
// run's resolution and the statics that carry over scene loads.
#include "FreshGame.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "game/LevelIdentity.h"
#include "levels/LevelPack.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"
#include "ui/UserInterfaceManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderComponents.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// One row for the name parser: the name as it reads on the placed copy of a level, then the
// difficulty and the display name expected from that same text.
struct IdentityCase {
    const char* placedName;
    int difficulty;
    const char* levelName;
};

// The difficulty counts only when the whole text between the brackets is one integer; a single
// sign and surrounding spaces are accepted. Text such as "2x" or "+-2", an empty pair, a missing
// bracket or a number too large for an int gives 0 rather than an error. The name is whatever
// stands before the first "[" or, without one, before the seven-character "(Clone)", with "Level "
// put in front. That is why "Ramp]2[(Clone)" keeps its "]2".
TEST(GameManagerLevelIdentity, DifficultyAndNameFromThePlacedCopy) {
    const IdentityCase cases[] = {
        {"Canyon[3](Clone)", 3, "Level Canyon"},
        {"Canyon(Clone)", 0, "Level Canyon"},
        {"Canyon[x](Clone)", 0, "Level Canyon"},
        {"Ramp[-2](Clone)", -2, "Level Ramp"},
        {"Ramp[+1](Clone)", 1, "Level Ramp"},
        {"Ramp[ 2 ](Clone)", 2, "Level Ramp"},
        {"Ramp[](Clone)", 0, "Level Ramp"},
        {"Ramp[2x](Clone)", 0, "Level Ramp"},
        {"Ramp[+-2](Clone)", 0, "Level Ramp"},
        {"Ramp[99999999999](Clone)", 0, "Level Ramp"},
        {"Ramp[2(Clone)", 0, "Level Ramp"},          // no closing bracket
        {"Ramp]2[(Clone)", 0, "Level Ramp]2"},       // brackets the wrong way round
        {"Gap", 0, "Level "},                        // shorter than the copy suffix
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.placedName);
        EXPECT_EQ(level_identity::ParseDifficulty(c.placedName), c.difficulty);
        EXPECT_EQ(level_identity::ParseName(c.placedName), c.levelName);
    }
}

// The caption is the zero-based index plus one, and the sum has to be made in a type wider than
// int: 2147483647 must give 2147483648.
TEST(GameManagerLevelIdentity, CaptionCountsFromOne) {
    EXPECT_EQ(level_identity::Caption(0), "LEVEL 1");
    EXPECT_EQ(level_identity::Caption(41), "LEVEL 42");
    EXPECT_EQ(level_identity::Caption(2147483647), "LEVEL 2147483648") << "the next number, not a wrapped one";
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so it
    // cannot simply be negated as an int literal. Adding one gives -2147483647.
    EXPECT_EQ(level_identity::Caption(-2147483647 - 1), "LEVEL -2147483647");
}

// The two numbers pass through unchanged, while difficulty and name are parsed from the placed
// name: "Canyon[1](Clone)" gives 1 and "Level Canyon".
TEST(GameManagerLevelIdentity, MakeCarriesCatalogueNumbersAndNormalType) {
    LevelIdentity id = level_identity::Make(13, 2, "Canyon[1](Clone)");
    EXPECT_EQ(id.levelIndex, 13);
    EXPECT_EQ(id.loopIndex, 2);
    EXPECT_EQ(id.levelDifficulty, 1);
    EXPECT_EQ(id.levelName, "Level Canyon");
    EXPECT_EQ(id.levelType, "normal");
}

// --- a small game scene ---

// Records what the controller asks of the services and answers as told.
class FakeServices : public ExternalManager {
public:
    // The three flags are plain switches for a test to set. Showing an ad does not clear them, so
    // a ready ad stays ready until the test says otherwise.
    bool interstitialReady = false;
    bool rewardedReady = false;
    bool showingFullscreen = false;
    // Rewards earned but not yet collected. HasAdReward is true while this is above zero and each
    // ConsumeAdReward takes one off, so a test can tell a paid reward (0 left) from a waiting one
    // (1 left).
    int rewards = 0;
    // Reports and shows are kept apart because the controller can report an interstitial
    // opportunity without showing an ad, which the cooldown test checks.
    std::vector<std::string> interstitialReports, interstitialsShown, rewardedShown;
    struct Finish {
        int levelIndex;
        std::string levelName;
        float progress;
        bool isRestart;
    };
    std::vector<Finish> finishes;
    std::vector<LevelIdentity> starts;
    int banners = 0;

    bool IsShowingFullscreenAd() const override { return showingFullscreen; }
    bool IsRewardedAdReady() const override { return rewardedReady; }
    bool IsInterstitialAdReady() const override { return interstitialReady; }
    bool HasAdReward() const override { return rewards > 0; }
    void ConsumeAdReward() override { --rewards; }
    void ShowBannerAd() override { ++banners; }
    void ShowInterstitialAd(const std::string& p) override { interstitialsShown.push_back(p); }
    void ShowRewardedAd(const std::string& p) override { rewardedShown.push_back(p); }
    void OnInterstitialReady(const std::string& p) override { interstitialReports.push_back(p); }
    // The arguments fill LevelIdentity by position, so the order here must follow the order of
    // that struct's fields.
    void OnLevelStart(int index, int loop, int difficulty, const std::string& name, const std::string& type) override {
        starts.push_back({index, loop, difficulty, name, type});
    }
    // Only the index, the name, the progress and the restart flag are kept; the unnamed parameters
    // are dropped because no test looks at them.
    void OnLevelFinish(int index, int, int, const std::string& name, const std::string&, float, float progress,
                       bool isRestart) override {
        finishes.push_back({index, name, progress, isRestart});
    }
};

// One level (a 4 x 2 pad, goal, land, a start marker pitched 20 degrees) and the game
// scene around it, written to a scratch asset folder so reloads read it back.
constexpr const char* kLevel = R"({"version": 1, "root": {
  "name": "Test[2]", "components": [{"type": "LevelPack", "fields": {"posPlayer": {"ref": "Start"}}}],
  "children": [
    {"name": "Start", "position": [-5, 1, 0], "rotation": [0, 0, 20]},
    {"name": "Land"},
    {"name": "WinArea", "tag": "WinArea", "position": [5, 0, 0]},
    {"name": "PadCast", "tag": "DrawArea", "scale": [4, 2, 1], "rotation": [0, 0, 10],
     "children": [{"name": "Route"}]}]}})";

// The objects the controller refers to, wired by path. The camera's fixed aspect of 0.5 is
// narrower than 9:16, so the 60 degree view is widened to about 66.01 in every test that loads
// this scene. Panels and buttons that must appear later start inactive, which lets a test see them
// being switched on. The level list has a single entry, so tests can raise the level number
// without needing more level files.
constexpr const char* kScene = R"({"version": 1, "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -20],
   "components": [{"type": "Camera", "fields": {"fieldOfView": 60, "aspectOverride": 0.5}}]},
  {"name": "LevelManager", "components": [{"type": "LevelManager",
     "fields": {"listLevel": [{"asset": "Levels/Test"}]}}]},
  {"name": "LevelPar"},
  {"name": "Motor"},
  {"name": "PadLine", "active": false}, {"name": "Pad", "active": false},
  {"name": "Canvas", "children": [
    {"name": "Overlay", "active": false}, {"name": "Logo", "active": false},
    {"name": "ButtonNext", "active": false}, {"name": "ButtonPlay", "active": false},
    {"name": "ButtonRetry", "active": false}, {"name": "ButtonRetryCircle", "active": false},
    {"name": "ButtonRetryHelp", "active": false}, {"name": "ButtonReset"}, {"name": "ButtonHelp"},
    {"name": "Ribbon", "active": false, "children": [{"name": "Text"}]},
    {"name": "Faces", "active": false, "children": [
      {"name": "Happy0"}, {"name": "Happy1"}, {"name": "Sad0"}]},
    {"name": "GDPRParent"}, {"name": "ButtonGDPR"}, {"name": "TextLevel"}]},
  {"name": "GameManager", "components": [{"type": "GameManager", "fields": {
    "camera": {"ref": "Main Camera"}, "motor": {"ref": "Motor"}, "LevelPar": {"ref": "LevelPar"},
    "padDrawLine": {"ref": "PadLine"}, "padDraw": {"ref": "Pad"},
    "darkOverlay": {"ref": "Canvas/Overlay"}, "titleLogo": {"ref": "Canvas/Logo"},
    "buttonNext": {"ref": "Canvas/ButtonNext"}, "buttonPlay": {"ref": "Canvas/ButtonPlay"},
    "buttonRetry": {"ref": "Canvas/ButtonRetry"}, "buttonRetryCircle": {"ref": "Canvas/ButtonRetryCircle"},
    "buttonRetryHelp": {"ref": "Canvas/ButtonRetryHelp"}, "buttonReset": {"ref": "Canvas/ButtonReset"},
    "buttonHelp": {"ref": "Canvas/ButtonHelp"}, "ribbon": {"ref": "Canvas/Ribbon"},
    "happyEmoji": [{"ref": "Canvas/Faces/Happy0"}, {"ref": "Canvas/Faces/Happy1"}],
    "sadEmoji": [{"ref": "Canvas/Faces/Sad0"}]}}]}]})";

// Fixture that runs the controller in a real world against scratch assets, an in-memory preference
// store and the fake services. A test usually calls Load, sets the state or presses a button,
// steps frames, and then reads the scene, the statics and the player data.
class GameFlow : public ::testing::Test {
protected:
    // Fixed step handed to the world, so delays are measured in simulated time and do not depend
    // on the speed of the machine.
    static constexpr float kFrame = 1.0f / 60;

    // Component types are registered and the asset root is set before any scene is loaded, since
    // the scene file names its components by type and its level by asset path. Store, player data
    // and controller statics are all replaced because they live outside the world and would carry
    // over from the previous test.
    void SetUp() override {
        eng::registerRenderComponents();
        RegisterGameComponents();
        // The test name and the process id keep the folders of tests running in parallel processes
        // apart.
        dir = std::filesystem::temp_directory_path() /
              ("padride-flow-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "Levels");
        std::ofstream(dir / "scenes" / "Scene1.json") << kScene;
        std::ofstream(dir / "Levels" / "Test.json") << kLevel;
        eng::Resources::setRoot(dir.string());
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        auto fake = std::make_unique<FakeServices>();
        // The raw pointer has to be taken before the move, which leaves the local owner empty. The
        // fake then belongs to ExternalManager and the pointer holds until TearDown replaces the
        // instance.
        services = fake.get();
        ExternalManager::SetInstanceForTests(std::move(fake));
    }
    void TearDown() override {
        // The world goes first, so its components are destroyed while the fake services and the
        // scratch assets still exist.
        world.reset();
        ExternalManager::SetInstanceForTests(nullptr);
        GameManager::ResetStaticsForTests();
        eng::Resources::setRoot("assets");
        std::filesystem::remove_all(dir);
    }

    // Loads the scene and runs its first frame (every start, then one update).
    GameManager& Load() {
        // The assignment destroys the previous world before the scene is loaded, so a test can
        // call Load once per case. References into the earlier scene, including the earlier
        // GameManager, dangle from here on.
        world = std::make_unique<eng::World>();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(world->loadSceneNow("Scene1"));
        world->frame(kFrame);
        return *GameManager::Instance;
    }
    // Runs whole frames until the summed steps reach the given time, so the time is rounded up:
    // 1.98 s is 119 frames, about 1.983 s. Rounding in the float sum can add one frame more, which
    // is why the tests check a little before or after a deadline and not right on it.
    void Frames(float seconds) {
        for (float t = 0; t < seconds; t += kFrame) world->frame(kFrame);
    }
    // Lets a reload asked for during the last frame happen, then starts the new scene.
    GameManager& AfterReload() {
        // The count is read on entry, so the reload must still be pending at the call. The limit
        // of three frames turns a reload that never comes into a failed check instead of an
        // endless loop.
        const int loads = world->sceneLoadCount();
        for (int i = 0; i < 3 && world->sceneLoadCount() == loads; ++i) world->frame(kFrame);
        EXPECT_GT(world->sceneLoadCount(), loads);
        world->frame(kFrame);
        return *GameManager::Instance;
    }
    // Only raises the level, one step at a time. To reach a lower number, reset the player data
    // first.
    static void SetLevelNumber(int level) {
        PlayerDataManager& progress = PlayerDataManager::Instance();
        while (progress.GetCurrentLevel() < level) progress.IncrementLevel();
    }
    // The world's look-up by name passes over inactive objects, so a hidden object reads as not
    // active. A name that is not in the scene gives the same answer, so spell names as in kScene.
    bool Active(const char* name) const { return world->find(name) != nullptr; }

    std::filesystem::path dir;
    std::unique_ptr<eng::World> world;
    // Not owned; ExternalManager holds the object this points to.
    FakeServices* services = nullptr;
};

// --- camera framing ---

TEST(GameManagerCamera, NarrowScreensWidenTheViewToThatOfNineBySixteen) {
    // Below 9:16 the vertical angle grows until the horizontal extent equals that of a 9:16
    // screen: the tangent of the half angle is multiplied by 0.5625 / aspect. For 60 degrees at
    // 0.5 that is 0.57735 * 1.125 = 0.6495, a half angle of 33.005 and a view of 66.01. At 9:16 or
    // wider the angle is left alone.
    struct Case {
        float aspect, fov, expected;
    } cases[] = {
        {0.5f, 60, 2 * std::atan(std::tan(30 * 0.017453292f) * 1.125f) * 57.29578f}, // about 66.0
        {0.5625f, 60, 60},
        {0.75f, 60, 60},
        {0.45f, 50, 2 * std::atan(std::tan(25 * 0.017453292f) * 1.25f) * 57.29578f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        EXPECT_NEAR(GameManager::WidenedFoV(c.fov, c.aspect), c.expected, 1e-3f);
    }
    // A plain number beside the formula above, so that a mistake shared by the formula and the
    // code would still show.
    EXPECT_NEAR(GameManager::WidenedFoV(60, 0.5f), 66.01f, 0.01f);
}

TEST_F(GameFlow, TitleViewLooksAtTheBikeFromThePlayDistance) {
    GameManager& game = Load();
    EXPECT_NEAR(game.GetCameraFoV(), 66.01f, 0.01f);
    // The title view is the play view narrowed by 30 degrees, here about 36.01, and the camera
    // already uses it after the first frame.
    EXPECT_NEAR(game.mCameraTitleFoV, game.GetCameraFoV() - 30, 1e-4f);
    EXPECT_NEAR(game.camera->fieldOfView, game.mCameraTitleFoV, 1e-4f);
    const eng::Vec3 bike = game.motor->transform().position();
    // One unit above the bike and 20 units back along z, the same distance at which kScene places
    // the camera for play.
    const eng::Vec3 expected = bike + eng::Vec3(0, 1, 0) - 20.0f * eng::Vec3(0, 0, 1);
    EXPECT_NEAR(eng::math::distance(game.mCameraTitlePosition, expected), 0, 1e-4f);
    EXPECT_NEAR(eng::math::distance(game.mCameraGamePosition, eng::Vec3(0, 2, -20)), 0, 1e-4f);
}

TEST_F(GameFlow, PlayMovesTheCameraToThePlayViewInFourTenths) {
    GameManager& game = Load();
    EXPECT_TRUE(Active("Logo"));
    EXPECT_FALSE(Active("ButtonReset"));
    game.OnClickTitlePlay();
    // Half way through the move the angle must lie strictly between the two views, and the in-game
    // buttons have not appeared yet.
    Frames(0.2f);
    EXPECT_GT(game.camera->fieldOfView, game.mCameraTitleFoV);
    EXPECT_LT(game.camera->fieldOfView, game.GetCameraFoV());
    EXPECT_FALSE(Active("ButtonReset"));
    // About 0.45 s in total, just past the end of the move. The angle is compared at float
    // precision, so the move must finish on the play view itself and not merely near it.
    Frames(0.25f);
    EXPECT_FLOAT_EQ(game.camera->fieldOfView, game.GetCameraFoV());
    EXPECT_NEAR(eng::math::distance(game.camera->transform().position(), game.mCameraGamePosition), 0, 1e-5f);
    EXPECT_TRUE(Active("ButtonReset"));
    EXPECT_TRUE(Active("ButtonGDPR"));
    EXPECT_TRUE(Active("ButtonHelp"));
    EXPECT_FALSE(Active("Logo"));
}

// --- level set-up ---

TEST_F(GameFlow, LevelIsPlacedAndReported) {
    GameManager& game = Load();
    ASSERT_TRUE(game.currentPack);
    EXPECT_EQ(game.currentPack->gameObject().name(), "Test[2](Clone)");
    ASSERT_EQ(services->starts.size(), 1u);
    // The fresh save stands at level 0, so the index sent to the services counts from one.
    EXPECT_EQ(services->starts[0].levelIndex, 1);
    // Taken from the "[2]" in the level's own name, not from the level number.
    EXPECT_EQ(services->starts[0].levelDifficulty, 2);
    EXPECT_EQ(services->starts[0].levelName, "Level Test");
    // The attempt is counted while the level is set up, before the player does anything.
    EXPECT_EQ(PlayerDataManager::Instance().GetTotalAttempt(), 1);

    const eng::Vec3 euler = game.motor->transform().eulerAngles();
    // The start marker is turned 20 degrees about z. On a bike that faces 90 degrees about y, the
    // same tilt is -20 about its x axis, and Euler angles come back as 0 to 360, hence 340.
    EXPECT_NEAR(euler.x, 340, 1e-2f); // -20
    EXPECT_NEAR(euler.y, 90, 1e-2f);
    // The marker stands at a height of 1; the bike is placed 0.22 above it.
    EXPECT_NEAR(game.motor->transform().position().y, 1.22f, 1e-4f);
    EXPECT_NEAR(game.motor->transform().localScale().x, 1.8f, 1e-6f);

    eng::Transform* pad = game.currentPack->transform().find("PadCast");
    ASSERT_TRUE(pad);
    EXPECT_FALSE(pad->child(0).gameObject().activeSelf()); // the hint route waits
    ASSERT_EQ(pad->childCount(), 3u);                      // route and the two pad sprites
    EXPECT_NEAR(pad->localEulerAngles().z, 10, 1e-3f);
    EXPECT_TRUE(pad->child(1).gameObject().activeSelf());
    EXPECT_NEAR(game.currentPack->GetCurrentGoal()->localScale().y, 1.2f, 1e-6f);
}

// --- win and lose ---

TEST_F(GameFlow, RunResolvesOnceAndOnlyFromPlay) {
    GameManager& game = Load();
    // After Load the state is WAITING, and there both outcomes must be ignored: no change of state
    // and no report.
    game.SetWin();
    game.SetLose();
    EXPECT_EQ(game.state, GameState::WAITING);
    EXPECT_TRUE(services->finishes.empty());

    // Setting the state by hand is enough to start a run here, because SetWin and SetLose look at
    // the state. The first outcome leaves PLAY, so the later calls do nothing and a single finish
    // is reported.
    game.state = GameState::PLAY;
    game.SetWin();
    game.SetLose();
    game.SetWin();
    EXPECT_EQ(game.state, GameState::WIN);
    ASSERT_EQ(services->finishes.size(), 1u);
    EXPECT_FLOAT_EQ(services->finishes[0].progress, 1.0f);
    EXPECT_FALSE(services->finishes[0].isRestart);
    EXPECT_FALSE(Active("ButtonReset"));
}

TEST_F(GameFlow, FirstWinFillsThePrizeBarThenPaysThenOffersNext) {
    GameManager& game = Load();
    game.state = GameState::PLAY;
    game.SetWin();
    PlayerDataManager& progress = PlayerDataManager::Instance();
    // Read before any frame has run: the bar's stored value changes inside SetWin itself, and only
    // the display and the coins follow later.
    EXPECT_NEAR(progress.GetPrizeProgress(), 0.6667f, 1e-4f);
    // From here the checks bracket the win sequence: overlay and face by 2.05 s, coins between
    // 2.65 and 2.75 s, the next button between 2.75 and 3.25 s.
    Frames(2.05f);
    EXPECT_TRUE(Active("Overlay"));
    // Exactly one of the two happy faces may show. Which one is left open, so the test does not
    // depend on the choice.
    EXPECT_TRUE(Active("Happy0") != Active("Happy1"));
    EXPECT_FALSE(Active("Sad0"));
    Frames(0.6f); // 2.65 s
    EXPECT_EQ(progress.GetCoin(), 0);
    Frames(0.1f); // 2.75 s
    EXPECT_EQ(progress.GetCoin(), 320);
    // A negative amount is a doubling offer that has not been asked for; it holds the size of the
    // award just paid.
    EXPECT_EQ(GameManager::sRewardedDoubleCoin, -320);
    EXPECT_FALSE(Active("ButtonNext"));
    Frames(0.5f); // 3.25 s
    EXPECT_TRUE(Active("ButtonNext"));
}

TEST_F(GameFlow, ThirdWinOffersThePrizeInsteadOfCoins) {
    // Two steps are filled in beforehand, so the win below adds the one that completes the bar.
    // The data sits outside the world and is still there after the scene loads.
    PlayerDataManager::Instance().ChangePrizeProgress(2 * GameManager::PRIZE_STEP);
    GameManager& game = Load();
    game.state = GameState::PLAY;
    game.SetWin();
    Frames(4.0f);
    PlayerDataManager& progress = PlayerDataManager::Instance();
    // The reveal holds the rest of the sequence back. Even at 4 s, well past the usual 2.7 s
    // award, there are no coins and no next button, since the player has not answered the offer.
    EXPECT_TRUE(progress.IsMotorSkinRevealed(7));
    EXPECT_EQ(progress.GetCoin(), 0);
    EXPECT_FALSE(Active("ButtonNext"));
    EXPECT_FALSE(Active("Ribbon"));
}

TEST_F(GameFlow, OutcomesRestartAndNextLevelSaveAtOnce) {
    struct Case {
        const char* name;
        std::function<void(GameManager&)> act;
        bool saves;
        int level;
    } cases[] = {
        {"win", [](GameManager& g) { g.state = GameState::PLAY; g.SetWin(); }, true, 0},
        {"loss", [](GameManager& g) { g.state = GameState::PLAY; g.SetLose(); }, true, 0},
        {"restart during the attempt", [](GameManager& g) { g.OnClickGameRestart(); }, true, 0},
        {"next level", [](GameManager& g) { g.OnClickNextLevel(); }, true, 1},
        {"retry after a loss saves nothing more", [](GameManager& g) { g.OnClickResultRestart(); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty store of its own, so the presence of the key shows whether this
        // one action saved.
        auto prefs = std::make_shared<eng::MemoryPreferenceStore>();
        eng::Prefs::setCurrent(prefs);
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        GameManager& game = Load();
        PlayerDataManager::Instance().ChangeCoin(45); // in memory only, like the attempt counted at set-up
        ASSERT_FALSE(prefs->hasKey("SavedData"));
        // No frame runs after the action. The delayed 320 coins of a win have therefore not
        // arrived, and the saved balance is 45 in each case that saves.
        c.act(game);
        ASSERT_EQ(prefs->hasKey("SavedData"), c.saves);
        if (!c.saves) continue;
        // Both keys are written by the same save and must hold identical text.
        EXPECT_EQ(prefs->getString("BackupData"), prefs->getString("SavedData"));
        eng::json::Value saved = eng::json::parse(prefs->getString("SavedData"));
        EXPECT_EQ(eng::json::toInt32(*eng::json::member(saved, "GameCoin")), 45);
        EXPECT_EQ(eng::json::toInt32(*eng::json::member(saved, "GameAttempt")), 1);
        EXPECT_EQ(eng::json::toInt32(*eng::json::member(saved, "GameLevel")), c.level);
    }
}

TEST_F(GameFlow, FacesPopInAtAWinAndShowAtOnceAtALoss) {
    GameManager& game = Load();
    // The search goes through the canvas transform because the faces start inactive, and the
    // world's own look-up would not find them.
    eng::Transform& faces = world->find("Canvas")->transform().find("Faces")->gameObject().transform();
    game.state = GameState::PLAY;
    game.SetWin();
    // 119 frames, about 1.983 s: still one frame short of the 2.0 s call.
    Frames(1.98f);
    EXPECT_FALSE(faces.gameObject().activeSelf());
    // The 2.0 s call shows them after this frame's pop-in step: they start from nothing
    // and each later frame adds its time, up to 0.15 s.
    while (!faces.gameObject().activeSelf()) world->frame(kFrame);
    EXPECT_FLOAT_EQ(faces.localScale().x, 0);
    for (int frame = 1; frame <= 12; ++frame) {
        world->frame(kFrame);
        // The scale is elapsed time over 0.15 s. Frame 3 gives 0.05 / 0.15 = 0.333, frame 9
        // reaches 1, and frames 10 to 12 check that it stops there.
        EXPECT_NEAR(faces.localScale().x, std::min(frame * kFrame, 0.15f) / 0.15f, 1e-4f) << "frame " << frame;
    }

    // A second world replaces the first, so the references taken above must not be used any more.
    GameManager& again = Load();
    again.state = GameState::PLAY;
    again.SetLose();
    eng::Transform& sad = world->find("Canvas")->transform().find("Faces")->gameObject().transform();
    EXPECT_FLOAT_EQ(sad.localScale().x, 1);
    world->frame(kFrame);
    EXPECT_FLOAT_EQ(sad.localScale().x, 1) << "a loss shows them at full size at once";
}

TEST_F(GameFlow, TimersHoldDuringTheCountryWait) {
    // A look-up that cannot be answered: nothing listens on that port of this machine.
    ServiceSettings settings;
    settings.countryService = "http://127.0.0.1:1";
    ServiceSettings::SetCurrent(settings);
    // Restores the default settings from a destructor, because a failed ASSERT leaves the test
    // early and would otherwise pass the dead address on to later tests.
    struct Restore {
        ~Restore() { ServiceSettings::SetCurrent({}); }
    } restore;
    GameManager& game = Load(); // level 0, first load: the dark screen waits for the country
    // The wait starts near 2 s. After another 1.5 s more than 0.4 s must be left, with both timers
    // still at zero; 0.6 s later it has run out.
    ASSERT_GT(game.mCountryTimer, 1.9f);
    Frames(1.5f);
    EXPECT_FLOAT_EQ(game.mPlayTimer, 0);
    EXPECT_FLOAT_EQ(GameManager::interstitialWait, 0);
    EXPECT_GT(game.mCountryTimer, 0.4f);
    Frames(0.6f); // the wait has run out
    EXPECT_LE(game.mCountryTimer, 0);
    // The wait ends partway through the previous step, so some frames may already have counted.
    // The next second is measured from this value, not from zero.
    const float played = game.mPlayTimer;
    Frames(1.0f);
    EXPECT_NEAR(game.mPlayTimer, played + 1.0f, 2 * kFrame);
    // Both timers start from zero and are held by the same wait, so they stay equal within this
    // first scene.
    EXPECT_NEAR(GameManager::interstitialWait, game.mPlayTimer, 1e-4f);
}

// The cases show a fixed order of five skins that begins 7, 3, 4 and ends with 10. The search
// starts at the stored index and steps past owned skins. In the last case index 4 is skin 10
// (owned), index 0 is 7 (owned), and index 1 offers skin 3.
TEST_F(GameFlow, ARevealSkipsOwnedSkinsAndContinueAdvancesTheIndex) {
    struct Case {
        const char* name;
        std::vector<int> owned;
        int revealIndex;  // before the win
        int offered;
        int offeredIndex; // after the reveal
    } cases[] = {
        {"first skin locked", {}, 0, 7, 0},
        {"owned skins are skipped", {7, 3}, 0, 4, 2},
        {"skipping wraps around the order", {10, 7}, 4, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        PlayerDataManager& progress = PlayerDataManager::Instance();
        for (int id : c.owned) progress.UnlockMotorSkin(id);
        while (progress.GetMotorSkinRevealIndex() != c.revealIndex) progress.IncrementMotorSkinReveal();
        progress.ChangePrizeProgress(2 * GameManager::PRIZE_STEP);
        GameManager& game = Load();
        game.state = GameState::PLAY;
        game.SetWin();
        Frames(2.9f);
        EXPECT_TRUE(progress.IsMotorSkinRevealed(c.offered));
        // Skins passed over because they are owned must not be marked as revealed.
        EXPECT_EQ(progress.GetRevealedMotorSkins().size(), 1u);
        EXPECT_EQ(progress.GetMotorSkinRevealIndex(), c.offeredIndex);

        // Input is only posted here; the controller acts on it in the next frame.
        game.mUIManager->PostUserInputID(UserInterfaceManager::INPUT_ID_CONTINUE);
        world->frame(kFrame);
        // Continuing moves one past the skin that was offered, modulo five, so the next reveal
        // starts after it. In the second case 2 becomes 3. The bar is emptied in the same step,
        // while the coins still wait.
        EXPECT_EQ(progress.GetMotorSkinRevealIndex(), (c.offeredIndex + 1) % 5);
        EXPECT_FLOAT_EQ(progress.GetPrizeProgress(), 0);
        EXPECT_EQ(progress.GetCoin(), 0);
        Frames(0.45f);
        EXPECT_EQ(progress.GetCoin(), 320) << "the award follows 0.4 s after continuing";
        EXPECT_FALSE(Active("ButtonNext"));
        Frames(0.4f);
        EXPECT_TRUE(Active("ButtonNext"));
    }
}

// The pairs sit on either side of the price: 2500 buys skin 9 and leaves 0, while 2499 is refused
// and changes neither the balance nor the current skin.
TEST_F(GameFlow, ASkinCostingExactlyTheBalanceIsBoughtAndSaved) {
    struct Case {
        int skin, balance;
        bool bought;
    } cases[] = {{9, 2500, true}, {9, 2499, false}, {11, 5000, true}, {15, 9500, true}, {15, 9499, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("skin " + std::to_string(c.skin) + " with " + std::to_string(c.balance));
        auto prefs = std::make_shared<eng::MemoryPreferenceStore>();
        eng::Prefs::setCurrent(prefs);
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        PlayerDataManager& progress = PlayerDataManager::Instance();
        progress.ChangeCoin(c.balance);
        GameManager& game = Load();
        // The skin's own number is the input id for buying it.
        game.mUIManager->PostUserInputID(c.skin);
        world->frame(kFrame);
        EXPECT_EQ(progress.IsMotorSkinUnlocked(c.skin), c.bought);
        // Skin 1 is the one in use on a fresh save, so it stays current when the purchase is
        // refused.
        EXPECT_EQ(progress.GetCurrentMotorSkinID(), c.bought ? c.skin : 1);
        EXPECT_EQ(progress.GetCoin(), c.bought ? 0 : c.balance);
        ASSERT_EQ(prefs->hasKey("SavedData"), c.bought) << "a purchase saves at once, a refusal does not";
        if (!c.bought) continue;
        // Dropping the data in memory and loading again proves that balance, ownership and
        // selection all reached the store.
        PlayerDataManager::ResetForTests(); // the next run
        PlayerDataManager& reloaded = PlayerDataManager::Instance();
        reloaded.LoadAll(false);
        EXPECT_EQ(reloaded.GetCoin(), 0);
        EXPECT_TRUE(reloaded.IsMotorSkinUnlocked(c.skin));
        EXPECT_EQ(reloaded.GetCurrentMotorSkinID(), c.skin);
    }
}

TEST_F(GameFlow, LossOffersHintRetryOnlyWhenARewardedAdIsReady) {
    for (bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        services->rewardedReady = ready;
        GameManager& game = Load();
        game.state = GameState::PLAY;
        game.SetLose();
        EXPECT_EQ(game.state, GameState::LOSE);
        EXPECT_TRUE(GameManager::sHelpHighlighted);
        EXPECT_TRUE(Active("Sad0"));
        // Without an ad the round retry button shows at once. With one, the hint retry takes its
        // place and the plain retry button follows about two seconds later.
        EXPECT_EQ(Active("ButtonRetryCircle"), !ready);
        EXPECT_EQ(Active("ButtonRetryHelp"), ready);
        Frames(2.1f);
        EXPECT_EQ(Active("ButtonRetry"), ready);
    }
}

TEST_F(GameFlow, RetryBeforeTheDelayedButtonLeavesNothingBehind) {
    services->rewardedReady = true;
    GameManager& game = Load();
    game.state = GameState::PLAY;
    game.SetLose();
    game.OnClickResultRestartHelp();
    // The request is a static so that it survives the reload; the new scene collects the reward,
    // as the hint reward test shows.
    EXPECT_TRUE(GameManager::sRewardedForHelp);
    ASSERT_EQ(services->rewardedShown.size(), 1u);
    EXPECT_EQ(services->rewardedShown[0], "retry_hint");
    AfterReload();
    Frames(2.5f); // the old scene's retry button call must not fire into the new scene
    EXPECT_FALSE(Active("ButtonRetry"));
}

// --- actions and the interstitial rule ---

TEST_F(GameFlow, InterstitialNeedsALaterLevelAndAFullCooldown) {
    // Two conditions must both hold: a level number above 2 and a wait strictly longer than 40 s.
    // Once they do, the opportunity is reported whether or not an ad is ready, and the ad is shown
    // only if it is ready.
    struct Case {
        int level;
        float wait;
        bool ready;
        bool reported, shown;
    } cases[] = {
        {2, 100, true, false, false},  // levels 0 to 2 never ask
        {3, 40.0f, true, false, false}, // exactly the cooldown is too early
        {3, 40.5f, true, true, true},
        {3, 41, false, true, false},    // reported, not shown; the timer keeps running
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " wait " << c.wait << " ready " << c.ready);
        PlayerDataManager::ResetForTests();
        SetLevelNumber(c.level);
        services->interstitialReports.clear();
        services->interstitialsShown.clear();
        services->interstitialReady = c.ready;
        GameManager& game = Load();
        // Set after Load, whose first frame could otherwise change it; the click must see exactly
        // 40.0 for the boundary case to mean anything.
        GameManager::interstitialWait = c.wait;
        game.OnClickResultRestart();
        EXPECT_EQ(services->interstitialReports.size(), c.reported ? 1u : 0u);
        EXPECT_EQ(services->interstitialsShown.size(), c.shown ? 1u : 0u);
        // Showing an ad puts the wait back to exactly zero. A report without an ad leaves it as it
        // was, so the next action can ask again at once.
        EXPECT_EQ(GameManager::interstitialWait == 0, c.shown);
    }
}

TEST_F(GameFlow, NextLevelUsesTheNewLevelNumberAndDropsTheHint) {
    // Level 2 would not ask for an interstitial, but the click raises the level to 3 before the
    // rule is applied, and a wait of 50 is past the cooldown.
    SetLevelNumber(2);
    services->interstitialReady = true;
    GameManager& game = Load();
    GameManager::interstitialWait = 50;
    GameManager::sHelpActivated = GameManager::sHelpHighlighted = true;
    game.OnClickNextLevel();
    EXPECT_EQ(PlayerDataManager::Instance().GetCurrentLevel(), 3);
    ASSERT_EQ(services->interstitialsShown.size(), 1u);
    EXPECT_EQ(services->interstitialsShown[0], "to_next_level");
    EXPECT_FALSE(GameManager::sHelpActivated);
    EXPECT_FALSE(GameManager::sHelpHighlighted);
}

// Unlike SetWin and SetLose, the restart button reports a finish even while the run is still
// waiting: progress 0, marked as a restart.
TEST_F(GameFlow, RestartDuringWaitingReportsARestartedLevel) {
    GameManager& game = Load();
    game.OnClickGameRestart();
    ASSERT_EQ(services->finishes.size(), 1u);
    EXPECT_FLOAT_EQ(services->finishes[0].progress, 0);
    EXPECT_TRUE(services->finishes[0].isRestart);
    EXPECT_TRUE(GameManager::sHelpHighlighted);
}

TEST_F(GameFlow, TimersHoldWhileAFullscreenAdShows) {
    GameManager& game = Load();
    Frames(1.0f); // the level-0 country wait holds the timers first
    // Later checks compare with these values, so it does not matter how far the timers had come
    // before the ad.
    const float wait = GameManager::interstitialWait, played = game.mPlayTimer;
    services->showingFullscreen = true;
    Frames(1.0f);
    EXPECT_FLOAT_EQ(GameManager::interstitialWait, wait);
    EXPECT_FLOAT_EQ(game.mPlayTimer, played);
    services->showingFullscreen = false;
    Frames(1.0f);
    EXPECT_GT(game.mPlayTimer, played + 0.9f);
}

TEST_F(GameFlow, HintRewardPaysInTheReloadedSceneAndRestartsTheCooldown) {
    // Sets up what a hint request leaves behind across a reload: the static request flag and one
    // earned reward. The single frame in Load must then consume the reward, clear the request and
    // show the hint route.
    GameManager::sRewardedForHelp = true;
    services->rewards = 1;
    GameManager& game = Load();
    EXPECT_TRUE(GameManager::sHelpActivated);
    EXPECT_FALSE(GameManager::sRewardedForHelp);
    EXPECT_EQ(services->rewards, 0);
    EXPECT_TRUE(game.currentPack->transform().find("PadCast")->child(0).gameObject().activeSelf());

    services->rewards = 1; // nobody asked for this one: it waits
    Frames(0.5f);
    EXPECT_EQ(services->rewards, 1);
}

// --- button pulse ---

TEST_F(GameFlow, ButtonPulsePicksOneButtonAndWrapsItsTimer) {
    // One row is a set of visible buttons and the one expected to pulse. A period of 0 means the
    // timer must not move at all, whereas a period with no pulsing button means that the time runs
    // but nothing is scaled.
    struct Case {
        const char* name;
        std::vector<const char*> shown; // everything else of the pulse's candidates is hidden
        bool overlay, highlighted, rewardedReady;
        float timerBefore;
        const char* pulsing; // null: nothing scaled
        float period, amplitude;
    } cases[] = {
        {"next wins over the others", {"ButtonNext", "ButtonRetryHelp", "ButtonPlay"}, false, false, false, 0.3f,
         "ButtonNext", 1.5f, 0.07f},
        {"retry with hint", {"ButtonRetryHelp"}, false, false, false, 0.3f, "ButtonRetryHelp", 1.5f, 0.05f},
        {"play", {"ButtonPlay"}, false, false, false, 0.3f, "ButtonPlay", 1.5f, 0.07f},
        {"play under the overlay keeps time only", {"ButtonPlay"}, true, false, false, 0.3f, nullptr, 1.5f, 0},
        {"timer wraps past the period", {"ButtonNext"}, false, false, false, 1.495f, "ButtonNext", 1.5f, 0.07f},
        {"highlighted hint with an ad ready", {"ButtonHelp"}, false, true, true, 1.395f, "ButtonHelp", 1.4f, 0.03f},
        {"hint not highlighted", {"ButtonHelp"}, false, false, true, 0.3f, nullptr, 0, 0},
        {"hint without an ad", {"ButtonHelp"}, false, true, false, 0.3f, nullptr, 0, 0},
    };
    const char* candidates[] = {"ButtonNext", "ButtonRetryHelp", "ButtonPlay", "ButtonHelp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services->rewardedReady = c.rewardedReady;
        GameManager::sHelpHighlighted = c.highlighted;
        GameManager& game = Load();
        eng::Transform& canvas = world->find("Canvas")->transform();
        for (const char* name : candidates) {
            eng::Transform* button = canvas.find(name);
            // Load has already run a frame in which a button may have pulsed, so scales,
            // visibility and timer are all overwritten before the frame under test.
            button->setLocalScale(eng::Vec3(1));
            bool shown = std::find_if(c.shown.begin(), c.shown.end(),
                                      [&](const char* n) { return std::string(n) == name; }) != c.shown.end();
            button->gameObject().setActive(shown);
        }
        canvas.find("Overlay")->gameObject().setActive(c.overlay);
        game.mButtonTimer = c.timerBefore;
        world->frame(kFrame);

        // The timer is advanced before the scale is worked out. From 1.495 one frame gives 1.5117,
        // which is past 1.5 and wraps to 0.0117, so the remainder is kept and not reset to zero.
        float expected = c.period == 0 ? c.timerBefore : c.timerBefore + kFrame;
        if (c.period > 0 && expected > c.period) expected -= c.period;
        EXPECT_NEAR(game.mButtonTimer, expected, 1e-5f);
        for (const char* name : candidates) {
            SCOPED_TRACE(name);
            const bool pulsing = c.pulsing && std::string(c.pulsing) == name;
            // One sine wave per period around a scale of 1. From 0.3 the timer reaches 0.3167, and
            // with a period of 1.5 and an amplitude of 0.07 the scale is about 1.068. Rows with a
            // period of 0 name no pulsing button, so the division is not reached.
            const float scale = pulsing ? 1 + std::sin(expected / c.period * 6.2831853f) * c.amplitude : 1;
            EXPECT_NEAR(canvas.find(name)->localScale().x, scale, 1e-5f);
        }
    }
}

// --- doubling the level coin award ---

TEST_F(GameFlow, DoublingPaysTheAwardOnceAndSavesIt) {
    struct Case {
        const char* name;
        int presses; // of the double button before the reward arrives
        int coinsAfter;
    } cases[] = {
        {"one press doubles", 1, 640},
        {"a second press takes the request back", 2, 320},
        {"no press leaves the reward waiting", 0, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        services->rewardedShown.clear();
        services->rewards = 0;
        GameManager& game = Load();
        game.state = GameState::PLAY;
        game.SetWin();
        // Just after the award at about 2.7 s, so the offer of -320 is open when the presses
        // begin.
        Frames(2.8f);
        ASSERT_EQ(PlayerDataManager::Instance().GetCoin(), 320);
        ASSERT_EQ(GameManager::sRewardedDoubleCoin, -320);
        for (int i = 0; i < c.presses; ++i) {
            game.mUIManager->PostUserInputID(UserInterfaceManager::INPUT_ID_DOUBLE);
            // One frame per press, so that each is handled on its own before the next is posted.
            world->frame(kFrame);
        }
        // Each press asks for the ad, including the second one, which withdraws the request for
        // double coins.
        EXPECT_EQ(services->rewardedShown.size(), static_cast<size_t>(c.presses));
        // A value well away from zero, so that a restart of the cooldown can be told from time
        // merely passing.
        GameManager::interstitialWait = 30;
        services->rewards = 1;
        world->frame(kFrame);
        world->frame(kFrame);
        const bool paid = c.coinsAfter == 640;
        EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), c.coinsAfter);
        EXPECT_EQ(services->rewards, paid ? 0 : 1);
        EXPECT_EQ(GameManager::sRewardedDoubleCoin, paid ? 0 : -320);
        // Compared with 1 and not with 0, because frames that run after the payment may already
        // have added their time.
        EXPECT_EQ(GameManager::interstitialWait < 1, paid); // a paid reward restarts the cooldown

        // Clears the memory and reads the store back: 640 can only come from a save made when the
        // doubling was paid.
        PlayerDataManager::ResetForTests(); // what was saved comes back
        PlayerDataManager::Instance().LoadAll(true);
        if (paid) {
            EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), 640);
        }
    }
}

// --- what outlives a scene load ---

TEST_F(GameFlow, TitleShowsOncePerRunAndCooldownSpansAttempts) {
    // A pointer and not a reference, because the reload creates a new GameManager and this has to
    // be pointed at it.
    GameManager* game = &Load();
    game->OnClickTitlePlay();
    Frames(3.0f);
    const float wait = GameManager::interstitialWait;
    EXPECT_GT(wait, 0.5f);
    game->OnClickResultRestart();
    game = &AfterReload();
    EXPECT_FALSE(GameManager::sShowTitle);
    EXPECT_FALSE(Active("Logo"));
    // With the title already dismissed, the new scene starts directly in the play view, without
    // the 0.4 s camera move.
    EXPECT_FLOAT_EQ(game->camera->fieldOfView, game->GetCameraFoV());
    // The cooldown is static and carries on through the reload, while the play timer belongs to
    // the scene's GameManager and starts again.
    EXPECT_GE(GameManager::interstitialWait, wait);
    EXPECT_LT(game->mPlayTimer, 0.1f);
}

TEST_F(GameFlow, AThousandReloadsStayClean) {
    GameManager* game = &Load();
    game->OnClickTitlePlay();
    Frames(0.5f);
    // Counted after the title has been dismissed, so the baseline is taken in the same play view
    // that each reload returns to.
    const size_t objects = world->objectCount();
    for (int i = 0; i < 1000; ++i) {
        // Every second round loses first, so the reload also has to cope with a finished run and
        // the delayed calls a loss leaves pending.
        if (i % 2) {
            game->state = GameState::PLAY;
            game->SetLose();
        }
        game->OnClickResultRestart();
        game = &AfterReload();
        ASSERT_EQ(GameManager::Instance, game);
    }
    Frames(0.1f);
    // An equal count after 1000 reloads shows that no scene leaves objects behind for the next
    // one.
    EXPECT_EQ(world->objectCount(), objects);
    // One attempt from the first load and one from each of the 1000 reloads.
    EXPECT_EQ(PlayerDataManager::Instance().GetTotalAttempt(), 1001);
    EXPECT_FALSE(GameManager::sShowTitle);
}

// Runs without the fixture, so the scratch scene and the fake services are not used. The physics
// and audio components are registered here as well, before the scene is loaded.
TEST(GameManagerScene, TheGameSceneLoadsStartsAndPlays) {
    eng::registerRenderComponents();
    eng::registerPhysicsComponents();
    eng::registerAudioComponents();
    FreshGame();
    // Declared outside the block that holds the world, so that messages logged while the world is
    // torn down are captured and checked too.
    eng::LogCapture log;
    {
        eng::World world;
        // The comma runs the first frame and then tests Instance; if the scene did not load, no
        // frame is run. The log is added as failures before FAIL, which leaves the test at once.
        if (!world.loadSceneNow("Scene1") || !(world.frame(1.0f / 60), GameManager::Instance)) {
            for (const eng::LogLine& line : log.lines()) ADD_FAILURE() << line.tag << ": " << line.text;
            FAIL() << "the game scene did not start";
        }
        GameManager::Instance->OnClickTitlePlay();
        // A full second, well past the 0.4 s camera move after which the in-game buttons appear.
        for (int i = 0; i < 60; ++i) world.frame(1.0f / 60);
        EXPECT_FALSE(world.find("ButtonPlay"));
        EXPECT_TRUE(world.find("ButtonReset"));
    }
    // A line at any level other than Info fails the test, even if the scene seemed to play
    // correctly.
    for (const eng::LogLine& line : log.lines())
        if (line.level != eng::LogLevel::Info) ADD_FAILURE() << line.tag << ": " << line.text;
    // There is no fixture TearDown here, so the statics and the asset root are put back by hand.
    GameManager::ResetStaticsForTests();
    eng::Resources::setRoot("assets");
}

} // namespace
