// The real game scene, played through the finger: every engine module registered,
// buttons pressed where they are drawn, the road drawn along a pad's hint route.
#include "FreshGame.h"
#include "drawing/DrawPhysycs.h"
#include "drawing/LevelBot.h"
#include "game/GameButton.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "game/Replay.h"
#include "levels/LevelPack.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "ui/UserInterfaceManager.h"
#include "vehicle/Motor.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Plays the real scene frame by frame through one simulated finger. SetUp loads "Scene1" for a new
// player while a log capture runs. Helpers turn button names and world points into pixels and send
// them through Frame, so a test presses what is on screen instead of calling handlers. Most tests
// start with StartPlaying, then use Click, Stroke or Ride, and finish with ExpectNoWarnings. A
// click that reloads the scene replaces its objects, so fetch GameManager::Instance again
// afterwards.
class GameScene : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    // The order matters: FreshGame registers the components and sets the asset folder the scene is
    // read from, and the log capture starts before the load so that warnings from loading count
    // too.
    void SetUp() override {
        FreshGame();
        ExternalManager::SetInstanceForTests(nullptr);
        log = std::make_unique<eng::LogCapture>();
        world = std::make_unique<eng::World>(1);
        ASSERT_TRUE(world->loadSceneNow("Scene1"));
    }
    // The world goes while the capture is still alive, then the statics and the asset root are put
    // back for whichever test runs next.
    void TearDown() override {
        world.reset();
        log.reset();
        GameManager::ResetStaticsForTests();
        eng::Resources::setRoot("assets");
    }

    // A release stays where the finger was, as on a screen.
    void Frame(bool held = false) { Frame(held, finger); }
    // Remembers the pixel, so a later Frame() without a position releases or idles at the spot
    // last touched.
    void Frame(bool held, eng::Vec2 pixel) {
        finger = pixel;
        world->frame(kFrame, {held, pixel});
    }
    // Runs with the finger up, and a part of a frame counts as a whole one: Wait(0.1f) runs at
    // least six frames.
    void Wait(float seconds) {
        for (float t = 0; t < seconds; t += kFrame) Frame();
    }
    // Every pixel of an 8-pixel grid where the named button takes a press on screen.
    std::vector<eng::Vec2> PixelsOf(const std::string& name) {
        eng::UiSystem& ui = eng::UiSystem::of(*world);
        // Hit testing uses the laid-out rectangles, so they are brought up to date before the grid
        // is probed.
        ui.layout();
        std::vector<eng::Vec2> out;
        // Samples sit in the middle of 8-pixel cells: x runs 4, 12 ... 532 and y runs 4, 12 ...
        // 956. A button covered at a sample is not counted there, because hit() then gives
        // something else or null.
        for (float y = 4; y < 960; y += 8)
            for (float x = 4; x < 540; x += 8)
                if (eng::Selectable* s = ui.hit({x, y}); s && s->gameObject().name() == name) out.emplace_back(x, y);
        return out;
    }
    // Where the named button takes a press on screen, if it does anywhere.
    std::optional<eng::Vec2> PixelOf(const std::string& name) {
        std::vector<eng::Vec2> pixels = PixelsOf(name);
        if (pixels.empty()) return std::nullopt;
        // Pixels are gathered row by row, so this is the leftmost sample in the row with the
        // lowest y, near an edge of the button rather than at its centre.
        return pixels.front();
    }
    // A press and release on the button where it is drawn.
    void Click(const std::string& name) {
        std::optional<eng::Vec2> pixel = PixelOf(name);
        // A failed assertion leaves Click but not the test that called it, so later failures in
        // the same test may only follow from this one.
        ASSERT_TRUE(pixel) << name << " takes no press anywhere on screen";
        Frame(true, *pixel);
        Frame(true, *pixel);
        Frame(false, *pixel);
    }
    // Each leg takes 30 frames, half a second. The fraction k / 30 stops at 29/30, so a corner is
    // touched as the start of the next leg and the route's last point is not quite reached: a leg
    // from x = 0 to x = 3 ends at 2.9. A route of fewer than two points sends just the release.
    void Stroke(const std::vector<eng::Vec3>& route) {
        const eng::Camera& camera = *eng::Camera::main(*world);
        for (size_t i = 0; i + 1 < route.size(); ++i)
            for (int k = 0; k < 30; ++k) {
                // Projected anew for each sample, so the finger stays on the route even if the
                // camera moves during the stroke.
                const eng::Vec3 p = camera.worldToScreenPoint(route[i] + (route[i + 1] - route[i]) * (k / 30.0f));
                Frame(true, {p.x, p.y});
            }
        Frame(false);
    }
    // Draws every pad as the plan says, then holds off the pads until the run ends.
    GameState Ride(LevelBot::Plan plan) {
        GameManager& game = *GameManager::Instance;
        // Each stroke ends with a release, so the hold below is a new press. That is needed
        // because a press that began on a pad does not drive.
        for (const auto& route : LevelBot::Strokes(game.currentPack->GetPadArea(), plan)) Stroke(route);
        // Gives up after 1200 frames, 20 seconds of game time. A run still undecided then returns
        // its current state, which fails the caller's check for WIN or LOSE instead of hanging the
        // test.
        for (int i = 0; i < 60 * 20 && game.state != GameState::WIN && game.state != GameState::LOSE; ++i)
            Frame(true, {270, 660});
        Frame(false);
        return game.state;
    }
    // Passes the dark start screen and presses Play.
    void StartPlaying() {
        // The start screen has to lift first; until then Play may not take a press.
        Wait(2.2f);
        Click("ButtonPlay");
        Wait(0.5f);
    }
    void ExpectNoWarnings() {
        // Goes through the whole capture, scene loading included, and reports each offending line
        // separately instead of stopping at the first.
        for (const eng::LogLine& line : log->lines())
            if (line.level != eng::LogLevel::Info) ADD_FAILURE() << line.tag << ": " << line.text;
    }
    // Counts on find() passing over inactive objects. A name that is not in the scene also reads
    // as inactive, so an EXPECT_FALSE on a misspelled name passes.
    bool Active(const char* name) const { return world->find(name) != nullptr; }
    // A missing object, one without a Text and an empty text all give "".
    std::string TextOf(const char* name) const {
        eng::GameObject* g = world->find(name);
        eng::Text* text = g ? g->getComponent<eng::Text>() : nullptr;
        return text ? text->text : "";
    }

    // Declared before the world so that, if TearDown is not reached, members destroyed in reverse
    // order still end the world first.
    std::unique_ptr<eng::LogCapture> log;
    std::unique_ptr<eng::World> world;
    eng::Vec2 finger{0, 0};
};

TEST_F(GameScene, RunsThreeHundredFramesWithoutAWarning) {
    // Five seconds of game time, well past the 2.2 seconds the other tests allow for the start
    // screen.
    for (int i = 0; i < 300; ++i) Frame();
    ASSERT_TRUE(GameManager::Instance);
    EXPECT_TRUE(GameManager::Instance->currentPack) << "no level placed";
    EXPECT_TRUE(Active("ButtonPlay"));
    EXPECT_FALSE(Active("Overlay")) << "the dark start screen lifts after the country wait";
    ExpectNoWarnings();
}

TEST_F(GameScene, PlayOpensTheFirstLevelWithItsControls) {
    StartPlaying();
    EXPECT_FALSE(GameManager::sShowTitle);
    EXPECT_FALSE(Active("ButtonPlay"));
    EXPECT_FALSE(Active("Logo"));
    EXPECT_TRUE(Active("ButtonReset"));
    EXPECT_TRUE(Active("TextLevel"));
    EXPECT_FALSE(Active("ButtonHelp")) << "the first level's tutorial hand takes the hint's place";
    EXPECT_TRUE(PixelOf("ButtonReset"));
    ExpectNoWarnings();
}

TEST_F(GameScene, AReplayedTapOnPlayPressesIt) {
    // Written as a player's file would be: the release frames carry no position.
    Wait(2.2f);
    std::optional<eng::Vec2> play = PixelOf("ButtonPlay");
    ASSERT_TRUE(play);
    const std::string at = std::to_string(play->x) + " " + std::to_string(play->y);
    // The 33 frames are one idle, two pressed and the thirty idle ones appended below; change the
    // count together with the lines.
    std::string text = "padride replay 1\nseed 1\nlevel 1\ntitle 1\nscreen 540 960\nresult PLAY\nframes 33\n0\n1 " + at +
                       "\n1 " + at + "\n";
    for (int i = 0; i < 30; ++i) text += "0\n";
    Replay replay;
    std::string error;
    ASSERT_TRUE(Replay::Parse(text, replay, error)) << error;
    // Goes straight to the world, not through Frame, which would put the remembered finger
    // position into the releases and hide what is tested here.
    for (const eng::PointerState& p : replay.frames) world->frame(kFrame, p);
    EXPECT_FALSE(GameManager::sShowTitle);
    EXPECT_FALSE(Active("ButtonPlay")) << "the release at the button's place clicks it";
    EXPECT_TRUE(Active("ButtonReset"));
}

TEST_F(GameScene, AWonLevelMovesOnToTheNextThroughItsButton) {
    StartPlaying();
    ASSERT_EQ(Ride(LevelBot::Plan::HintRoute), GameState::WIN);
    // The award and the Next button come some time after the win, and this wait outlasts that
    // delay.
    Wait(3.4f);
    ASSERT_TRUE(Active("ButtonNext"));
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), GameManager::LEVEL_COIN_REWARD);
    Click("ButtonNext");
    Wait(0.1f);
    ASSERT_TRUE(GameManager::Instance);
    // Levels count from zero, so 1 is the second level.
    EXPECT_EQ(PlayerDataManager::Instance().GetCurrentLevel(), 1);
    EXPECT_EQ(GameManager::Instance->state, GameState::WAITING);
    EXPECT_FALSE(Active("ButtonPlay")) << "the title shows once per run";
    ExpectNoWarnings();
}

TEST_F(GameScene, ALostLevelIsRetriedThroughItsButton) {
    StartPlaying();
    ASSERT_EQ(Ride(LevelBot::Plan::MinimalDab), GameState::LOSE);
    Wait(0.2f);
    // No rewarded advertisement is ever ready here, so only the round retry shows.
    EXPECT_FALSE(Active("ButtonRetryHelp"));
    Click("ButtonRetryCircle");
    Wait(0.1f);
    ASSERT_TRUE(GameManager::Instance);
    EXPECT_EQ(GameManager::Instance->state, GameState::WAITING);
    EXPECT_EQ(PlayerDataManager::Instance().GetCurrentLevel(), 0);
    // The first start counts as attempt one and the retry as attempt two, while the level number
    // stays at 0.
    EXPECT_EQ(PlayerDataManager::Instance().GetTotalAttempt(), 2);
    EXPECT_TRUE(Active("ButtonReset"));
    ExpectNoWarnings();
}

TEST_F(GameScene, RestartDuringPlayReloadsTheLevel) {
    StartPlaying();
    Click("ButtonReset");
    Wait(0.1f);
    EXPECT_EQ(PlayerDataManager::Instance().GetTotalAttempt(), 2);
    // A static member, so its value outlives the manager that the reload replaced.
    EXPECT_TRUE(GameManager::sHelpHighlighted);
    ExpectNoWarnings();
}

TEST_F(GameScene, CollectedCoinsPayNinetyEachOnTopOfTheLevelAward) {
    StartPlaying();
    ASSERT_EQ(Ride(LevelBot::Plan::HintRoute), GameState::WIN);
    ASSERT_TRUE(Motor::Instance);
    // Has to be set between the win and the payout: the coins are read during the wait below, not
    // at the moment of winning.
    Motor::Instance->mCoinCollected = 3; // as if the ride had picked up three coins
    Wait(3.4f);
    // The level award of 320 plus 3 * 90 = 270 makes 590; sRewardedDoubleCoin holds the same total
    // negated. The 320 is written out, so a change to the award has to be made here too.
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), 320 + 3 * 90);
    EXPECT_EQ(GameManager::sRewardedDoubleCoin, -(320 + 3 * 90));
    EXPECT_EQ(TextOf("TextGain2"), "+270");
    EXPECT_EQ(TextOf("TextTotalGain"), "590");
    ExpectNoWarnings();
}

TEST_F(GameScene, TheWardrobeButtonShowsFromTheFourthLevel) {
    // Numbers count from zero, so 2 and 3 are the third and fourth levels, the two sides of the
    // limit; 0 and 9 lie well away from it.
    for (int level : {0, 2, 3, 9}) {
        SCOPED_TRACE("level number " + std::to_string(level));
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>()); // a new player
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        for (int i = 0; i < level; ++i) PlayerDataManager::Instance().IncrementLevel();
        // The assignment destroys the previous world before the new scene loads. Progress is set
        // beforehand because the scene reads it as it starts.
        world = std::make_unique<eng::World>(1);
        ASSERT_TRUE(world->loadSceneNow("Scene1"));
        Frame();
        EXPECT_FALSE(Active("ButtonWardrobe")) << "hidden on the title screen";
        StartPlaying();
        EXPECT_EQ(Active("ButtonWardrobe"), level > 2) << "after the title";
        Click("ButtonReset");
        Wait(0.2f);
        EXPECT_EQ(Active("ButtonWardrobe"), level > 2) << "after a restart";
    }
    ExpectNoWarnings();
}

TEST_F(GameScene, MenusHideEveryFrameWhileALineExists) {
    PlayerDataManager::Instance().ChangeCoin(50);
    for (int i = 0; i < 3; ++i) PlayerDataManager::Instance().IncrementLevel();
    // SetUp loaded its scene before the coins and levels were granted, so a new world is loaded to
    // show them.
    world = std::make_unique<eng::World>(1);
    ASSERT_TRUE(world->loadSceneNow("Scene1"));
    StartPlaying();
    // Without these two checks, the later ones for hidden menus would also pass if the menus had
    // never appeared.
    ASSERT_TRUE(Active("ButtonWardrobe"));
    ASSERT_TRUE(Active("TextGameCoin"));
    GameManager& game = *GameManager::Instance;
    const auto routes = LevelBot::Strokes(game.currentPack->GetPadArea(), LevelBot::Plan::HintRoute);
    ASSERT_FALSE(routes.empty());
    Stroke(routes[0]);
    ASSERT_TRUE(DrawPhysycs::Instance->HasLine());
    EXPECT_FALSE(Active("ButtonWardrobe"));
    EXPECT_FALSE(Active("TextGameCoin"));
    EXPECT_FALSE(Active("IconGameCoin"));
    for (int i = 0; i < 3; ++i) {
        // Turns the menus back on by hand in each pass. A game that hid them just once, when the
        // line began, would leave them showing after the next frame.
        game.mUIManager->ShowButtonWardrobe();
        game.mUIManager->ShowGameCoin(50);
        Frame();
        EXPECT_FALSE(Active("ButtonWardrobe")) << "frame " << i;
        EXPECT_FALSE(Active("TextGameCoin")) << "frame " << i;
    }
    ExpectNoWarnings();
}

// A button whose scene names a handler that does not exist, or that has no Button,
// says which object is wrong and stays inert instead of failing the scene.
TEST(GameButtonBinding, BrokenBindingsAreNamedInTheLog) {
    RegisterGameComponents();
    // Find turns the handler name written in a scene into a pointer to a GameManager member, and
    // gives null for a name it does not know.
    EXPECT_EQ(GameButton::Find("OnClickNextLevel"), &GameManager::OnClickNextLevel);
    EXPECT_EQ(GameButton::Find("OnClickNextLvl"), nullptr);
    eng::LogCapture log;
    std::vector<std::shared_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::SceneLoader::readSceneText(R"({"version": 1, "objects": [
      {"name": "Typo", "components": [{"type": "Button"}, {"type": "GameButton", "fields": {"onClick": "OnClickNxt"}}]},
      {"name": "NoWidget", "components": [{"type": "GameButton", "fields": {"onClick": "OnClickNextLevel"}}]}]})",
                                                "buttons", roots));
    eng::World world;
    // Instantiating makes copies whose names end in "(Clone)", which is why the messages below
    // carry that ending.
    for (auto& root : roots) world.instantiate(*root);
    EXPECT_TRUE(log.contains("\"Typo(Clone)\": no handler named \"OnClickNxt\""));
    EXPECT_TRUE(log.contains("\"NoWidget(Clone)\": has no Button widget"));
}

} // namespace

// An open garage or hint pop-up takes every press: the game's buttons under it do not
// answer where they lie, and only the panel's own buttons are there to press.
TEST_F(GameScene, AnOpenGarageOrHintPopUpCoversTheButtonsUnderIt) {
    // Four levels in, both the wardrobe and the hint button are present; the first level has
    // neither.
    for (int i = 0; i < 4; ++i) PlayerDataManager::Instance().IncrementLevel();
    world = std::make_unique<eng::World>(1);
    ASSERT_TRUE(world->loadSceneNow("Scene1"));
    StartPlaying();
    const char* const gameButtons[] = {"ButtonReset", "ButtonHelp", "ButtonGDPR", "ButtonWardrobe"};
    std::vector<std::vector<eng::Vec2>> where;
    for (const char* name : gameButtons) {
        where.push_back(PixelsOf(name));
        ASSERT_FALSE(where.back().empty()) << name << " is pressable during play";
    }
    // A tap on each game button where the open panel covers it: one that lands on a
    // button of the panel's own (a close button over a corner) would prove nothing.
    auto tapEach = [&] {
        // Uses the positions recorded before a panel opened, since PixelsOf finds nothing for a
        // covered button. A null hit marks a pixel where the panel blocks the press without a
        // button of its own.
        eng::UiSystem& ui = eng::UiSystem::of(*world);
        for (size_t i = 0; i < where.size(); ++i) {
            ui.layout();
            std::vector<eng::Vec2> covered;
            for (eng::Vec2 p : where[i])
                if (!ui.hit(p)) covered.push_back(p);
            if (covered.empty()) {
                ADD_FAILURE() << gameButtons[i] << " lies wholly under buttons of the panel";
                continue;
            }
            // The middle of the list lies away from the first and last samples; with 40 covered
            // pixels it takes index 20.
            const eng::Vec2 p = covered[covered.size() / 2];
            Frame(true, p);
            Frame(false, p);
        }
    };

    Click("ButtonWardrobe");
    ASSERT_TRUE(GameManager::Instance->mUIManager->IsWardrobeShown());
    for (const char* name : gameButtons) EXPECT_FALSE(PixelOf(name)) << name << " under the garage";
    tapEach();
    EXPECT_FALSE(Active("PopupHelp")) << "no hint pop-up inside the garage";
    EXPECT_FALSE(Active("GDPRParent")) << "no consent window inside the garage";
    EXPECT_TRUE(GameManager::Instance->mUIManager->IsWardrobeShown());
    // Still the first attempt: the tap where ButtonReset lies would have made it two.
    EXPECT_EQ(PlayerDataManager::Instance().GetTotalAttempt(), 1) << "no restart from under the garage";
    Click("ButtonExit");
    Wait(0.2f);

    Click("ButtonHelp");
    ASSERT_TRUE(Active("PopupHelp")) << "offline, the hint offers its pop-up";
    for (const char* name : gameButtons) EXPECT_FALSE(PixelOf(name)) << name << " under the pop-up";
    EXPECT_TRUE(PixelOf("ButtonOK"));
    // Later siblings draw over earlier ones, so the overlay has to sit directly before the pop-up
    // to darken the rest without covering it.
    const eng::Transform& overlay = GameManager::Instance->darkOverlay->transform();
    EXPECT_EQ(overlay.siblingIndex() + 1, world->find("PopupHelp")->transform().siblingIndex())
        << "the overlay dims everything but the pop-up";
    tapEach();
    EXPECT_TRUE(Active("PopupHelp"));
    EXPECT_EQ(PlayerDataManager::Instance().GetTotalAttempt(), 1);
    Click("ButtonOK");
    EXPECT_FALSE(Active("PopupHelp"));
    EXPECT_TRUE(PixelOf("ButtonReset")) << "closing the pop-up uncovers the game";
    ExpectNoWarnings();
}
