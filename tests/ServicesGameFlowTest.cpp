// The real game scene with the house-ad network behind the façade: the reward flows
// and the interstitial rule end to end, through the finger, across scene reloads.
#include "FreshGame.h"
#include "HouseAdSettings.h"
#include "drawing/LevelBot.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "levels/LevelPack.h"
#include "progress/PlayerDataManager.h"
#include "services/AdHandler.h"
#include "services/ExternalManager.h"
#include "services/HouseAdNetwork.h"
#include "services/ServiceSettings.h"
#include "services/SocialBootstrap.h"
#include "ui/UserInterfaceManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Plays the real scene with simulated finger presses and checks that house ads pay and block as
// the game's rules say. SetUp installs the house-ad settings and drops any earlier manager before
// the scene loads. A rewarded flow runs in steps: a button or input identifier notes an intent in
// a GameManager static, the ad covers the screen, its countdown ends, and the game pays in a
// following frame. Those statics and the manager outlive a scene reload, so the results are read
// from them, from the player data and from the ad's view, and TearDown resets what would leak into
// the next test.
class AdsInTheGame : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        FreshGame();
        ServiceSettings::SetCurrent(HouseAdSettings());
        // A manager left by an earlier test would still hold that test's settings, so it has to go
        // before the scene starts its services.
        ExternalManager::SetInstanceForTests(nullptr);
        log = std::make_unique<eng::LogCapture>();
        world = std::make_unique<eng::World>(1);
        ASSERT_TRUE(world->loadSceneNow("Scene1"));
    }
    void TearDown() override {
        // The world goes first, while the log capture and the manager are still there for whatever
        // its objects do as they are destroyed.
        world.reset();
        log.reset();
        ExternalManager::SetInstanceForTests(nullptr);
        ServiceSettings::SetCurrent({});
        GameManager::ResetStaticsForTests();
        eng::Resources::setRoot("assets");
    }
    // Pixels count from the bottom left of a 540 by 960 screen. One call is one frame of game
    // time, with the finger either down or up at the given pixel.
    void Frame(bool held = false, eng::Vec2 pixel = {270, 660}) { world->frame(kFrame, {held, pixel}); }
    void Wait(float seconds) {
        // Game time, not real time: half a second is about thirty frames, run as fast as the
        // machine can.
        for (float t = 0; t < seconds; t += kFrame) Frame();
    }
    // The middle of where the button takes presses: a pulsing button keeps it under the finger.
    std::optional<eng::Vec2> PixelOf(const std::string& name) {
        eng::UiSystem& ui = eng::UiSystem::of(*world);
        // Positions are brought up to date first, because the hit tests below run between frames.
        ui.layout();
        eng::Vec2 sum(0);
        int count = 0;
        // Samples 67 columns by 120 rows and keeps the points where this control is the one that
        // takes the press. A button under something else counts only by its uncovered part, and
        // one wholly covered yields nothing, so the search also tests whether it can be pressed at
        // all.
        for (float y = 4; y < 960; y += 8)
            for (float x = 4; x < 540; x += 8)
                if (eng::Selectable* s = ui.hit({x, y}); s && s->gameObject().name() == name) {
                    sum += eng::Vec2(x, y);
                    ++count;
                }
        if (count == 0) return std::nullopt;
        return sum / static_cast<float>(count);
    }
    void Click(const std::string& name) {
        std::optional<eng::Vec2> pixel = PixelOf(name);
        // A failed assertion leaves only this helper; the test that called it goes on to its next
        // line.
        ASSERT_TRUE(pixel) << name << " takes no press anywhere on screen";
        // Two frames down and one up on the same pixel make a complete press.
        Frame(true, *pixel);
        Frame(true, *pixel);
        Frame(false, *pixel);
    }
    // Each stroke of the plan by the finger, thirty frames a piece of the route.
    void Draw(LevelBot::Plan plan) {
        GameManager& game = *GameManager::Instance;
        const eng::Camera& camera = *eng::Camera::main(*world);
        for (const auto& route : LevelBot::Strokes(game.currentPack->GetPadArea(), plan)) {
            eng::Vec2 last{270, 660};
            for (size_t i = 0; i + 1 < route.size(); ++i)
                for (int k = 0; k < 30; ++k) {
                    // Each piece of the route is sampled at 0/30 to 29/30 of its length, so a
                    // route of three points takes sixty held frames. World points go through the
                    // camera because the game receives only pixels.
                    const eng::Vec3 p = camera.worldToScreenPoint(route[i] + (route[i + 1] - route[i]) * (k / 30.0f));
                    last = {p.x, p.y};
                    Frame(true, last);
                }
            // Lifting the finger where it last was ends this stroke, so the next route starts a
            // separate one.
            Frame(false, last);
        }
    }
    GameState LoseOnce() {
        Wait(0.5f);
        Click("ButtonPlay");
        Wait(0.5f);
        GameManager& game = *GameManager::Instance;
        Draw(LevelBot::Plan::MinimalDab);
        // The finger stays down at the default pixel until the level is lost, for at most 1200
        // frames or twenty seconds of game time. The state is returned, so the caller's assertion
        // shows if the bound ran out.
        for (int i = 0; i < 60 * 20 && game.state != GameState::LOSE; ++i) Frame(true);
        Frame(false);
        return game.state;
    }
    GameState WinOnce() {
        Wait(0.5f);
        Click("ButtonPlay");
        Wait(0.5f);
        GameManager& game = *GameManager::Instance;
        const eng::Camera& camera = *eng::Camera::main(*world);
        Draw(LevelBot::Plan::HintRoute);
        const eng::Vec2 drive = LevelBot::DrivePixel(*world, camera);
        // A loss ends the loop as well, so a failed run is reported at once instead of after the
        // full twenty seconds.
        for (int i = 0; i < 60 * 20 && game.state != GameState::WIN && game.state != GameState::LOSE; ++i)
            Frame(true, drive);
        Frame(false, drive);
        return game.state;
    }
    HouseAdNetwork& House() {
        // The cast is unchecked; it holds because the fixture's settings choose the house network.
        return *static_cast<HouseAdNetwork*>(ExternalManager::Instance().mAdHandler->Network());
    }

    std::unique_ptr<eng::LogCapture> log;
    std::unique_ptr<eng::World> world;
};

TEST_F(AdsInTheGame, RetryWithHintPlaysARewardedAdThatPaysTheHintInTheReloadedLevel) {
    // Level 7: past the tutorial hand, which takes the hint's place.
    for (int i = 0; i < 6; ++i) PlayerDataManager::Instance().IncrementLevel();
    // The raised level number shows only in a newly loaded scene, and the frame after this call
    // lets the load happen.
    world->loadScene("Scene1");
    Frame();
    ASSERT_EQ(LoseOnce(), GameState::LOSE);
    Wait(0.3f);
    ASSERT_TRUE(world->find("ButtonRetryHelp")) << "a loss offers the hint once a rewarded ad is loaded";
    Click("ButtonRetryHelp");
    Wait(0.1f);
    // The press has reloaded the scene, so the GameManager is a new object. It must be fetched
    // again through Instance, since a reference from before the press would dangle.
    ASSERT_TRUE(GameManager::Instance);
    EXPECT_EQ(GameManager::Instance->state, GameState::WAITING);
    EXPECT_TRUE(House().View().IsCreativeShown()) << "the ad stays on screen across the reload";
    EXPECT_TRUE(ExternalManager::Instance().IsShowingFullscreenAd());
    // The timer is sampled with the ad already up and compared 0.6 s later, so any play time
    // counted behind the ad would show.
    const float playTimer = GameManager::Instance->mPlayTimer;
    Wait(0.6f);
    EXPECT_FLOAT_EQ(GameManager::Instance->mPlayTimer, playTimer) << "play time holds while the ad shows";
    // About 0.7 s after the press nothing is paid; after the next half second, at about 1.2 s, it
    // is. The countdown's end lies between these two checks.
    EXPECT_FALSE(GameManager::sHelpActivated) << "nothing is paid before the countdown has run";
    // The reward comes with the end of the countdown; the game pays it in its next frame.
    Wait(0.5f);
    EXPECT_TRUE(GameManager::sHelpActivated);
    // Both the intent and the pending reward are cleared by the payment, so one ad cannot pay
    // twice.
    EXPECT_FALSE(GameManager::sRewardedForHelp);
    EXPECT_FALSE(ExternalManager::Instance().HasAdReward());
    // A press and a release in the upper right corner close the ad.
    Frame(true, {540 - 64, 960 - 64});
    Frame(false, {540 - 64, 960 - 64});
    Wait(0.1f);
    EXPECT_FALSE(House().View().IsCreativeShown());
    EXPECT_FALSE(ExternalManager::Instance().IsShowingFullscreenAd());
    // The hint route hangs under a pad as its first child; one pad with that child active is
    // enough.
    bool routeShown = false;
    for (eng::Transform* pad : GameManager::Instance->currentPack->GetPadArea())
        routeShown |= pad->childCount() > 0 && pad->child(0).gameObject().activeSelf();
    EXPECT_TRUE(routeShown) << "the hint route is on the fresh level";
}

TEST_F(AdsInTheGame, AnInterstitialShowsOnTheNextLevelOnceTheCooldownHasPassed) {
    PlayerDataManager::Instance().IncrementLevel();
    PlayerDataManager::Instance().IncrementLevel();
    PlayerDataManager::Instance().IncrementLevel(); // level number 3: past the first levels
    Wait(0.6f);
    ASSERT_TRUE(ExternalManager::Instance().IsInterstitialAdReady());
    // The cooldown is set by hand instead of being played through. The pair 40.0 and 40.5 fixes
    // the comparison as strictly greater than forty seconds.
    GameManager::interstitialWait = 40.0f;
    GameManager::Instance->OnClickNextLevel();
    Wait(0.1f);
    EXPECT_FALSE(House().View().IsCreativeShown()) << "exactly 40 s is too early";
    // Set afresh, because the frames since the first try have moved the value on.
    GameManager::interstitialWait = 40.5f;
    GameManager::Instance->OnClickNextLevel();
    Wait(0.1f);
    EXPECT_TRUE(House().View().IsCreativeShown());
    // Showing the ad sets the wait to zero, and 0.1 s later it is still zero, so the time under
    // the ad does not count towards the next one.
    EXPECT_FLOAT_EQ(GameManager::interstitialWait, 0) << "the cooldown holds while the ad shows";
    // Looked up again at every call, so no pointer into an earlier scene is kept across a reload.
    auto hintCanvas = [&] { return world->find("HintCanvas")->getComponent<eng::Canvas>(); };
    // The hint text's canvas is drawn by the interface camera, under the ad's; an overlay
    // canvas would be switched off instead.
    EXPECT_TRUE(!hintCanvas()->enabled() || hintCanvas()->camera())
        << "the reloaded level's own overlay is not drawn over the ad";
    Wait(0.6f);
    Frame(true, {540 - 64, 960 - 64});
    Frame(false, {540 - 64, 960 - 64});
    Wait(0.2f);
    EXPECT_FALSE(House().View().IsCreativeShown());
    // With the ad closed, the wait for the next one runs again.
    EXPECT_GT(GameManager::interstitialWait, 0);
    EXPECT_TRUE(hintCanvas()->enabled());
}

TEST_F(AdsInTheGame, ServicesStartOnceAndAReloadLeavesOneBootstrap) {
    Wait(0.5f);
    ASSERT_TRUE(SocialBootstrap::Instance);
    SocialBootstrap* first = SocialBootstrap::Instance;
    for (int i = 0; i < 3; ++i) {
        GameManager::Instance->OnClickGameRestart();
        Wait(0.1f);
    }
    // The same pointer after three reloads shows that the first bootstrap survived, not that a new
    // one replaced it.
    EXPECT_EQ(SocialBootstrap::Instance, first);
    size_t bootstraps = 0;
    // Counts the roots that have a bootstrap somewhere below them; a copy left behind by a
    // reloaded scene would raise the sum above one.
    for (const auto& root : world->roots()) bootstraps += root->getComponentInChildren<SocialBootstrap>(true) != nullptr;
    EXPECT_EQ(bootstraps, 1u);
    // Anything logged above plain information during start and reloads fails the test and is
    // printed with its tag.
    for (const eng::LogLine& line : log->lines())
        if (line.level != eng::LogLevel::Info) ADD_FAILURE() << line.tag << ": " << line.text;
}

TEST_F(AdsInTheGame, TheGaragesCoinButtonAndAnAdSkinPayThroughARewardedAd) {
    for (int i = 0; i < 4; ++i) PlayerDataManager::Instance().IncrementLevel();
    GameManager::sShowTitle = false;
    world->loadScene("Scene1");
    Wait(0.6f);
    ASSERT_TRUE(ExternalManager::Instance().IsRewardedAdReady());
    GameManager::Instance->mUIManager->PostUserInputID(UserInterfaceManager::INPUT_ID_WARDROBE);
    Wait(0.1f);
    // The balance is compared with this starting value, so only the ad's own payment is measured.
    const int coins = PlayerDataManager::Instance().GetCoin();
    Click("ButtonCoin");
    Wait(0.1f);
    ASSERT_TRUE(House().View().IsCreativeShown());
    // With the 0.1 s before it, this reaches 1.2 s after the press, past the end of the countdown.
    Wait(1.1f);
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), coins + PlayerDataManager::REWARDED_COIN_VALUE);
    Frame(true, {540 - 64, 960 - 64});
    Frame(false, {540 - 64, 960 - 64});
    Wait(0.5f); // the next rewarded ad loads

    // An ad skin is one without a price that is still locked. The loop runs on after a match, so
    // the last such skin is used; if there is none, -1 stays and the assertion below stops the
    // test.
    int adSkin = -1;
    for (int id : UserInterfaceManager::SKIN_MOTOR_IDS)
        if (!PlayerDataManager::MOTOR_SKIN_PRICE.count(id) && !PlayerDataManager::Instance().IsMotorSkinUnlocked(id))
            adSkin = id;
    ASSERT_GT(adSkin, 0);
    ASSERT_TRUE(ExternalManager::Instance().IsRewardedAdReady());
    // A skin's own identifier serves as the input identifier that asks for it.
    GameManager::Instance->mUIManager->PostUserInputID(adSkin);
    Wait(0.1f);
    ASSERT_TRUE(House().View().IsCreativeShown());
    // This comes about 0.1 s into the ad, well before the countdown can have ended.
    Frame(true, {540 - 64, 960 - 64}); // closed early: no reward
    Frame(false, {540 - 64, 960 - 64});
    Wait(0.1f);
    EXPECT_FALSE(PlayerDataManager::Instance().IsMotorSkinUnlocked(adSkin));
    EXPECT_EQ(GameManager::sRewardedSkinID, adSkin) << "the intent waits for a reward";
    Wait(0.5f);
    // Asking for the same skin again and letting the ad run is what turns the waiting intent into
    // the unlocked skin.
    GameManager::Instance->mUIManager->PostUserInputID(adSkin);
    Wait(1.2f);
    EXPECT_TRUE(PlayerDataManager::Instance().IsMotorSkinUnlocked(adSkin));
    // The paid skin is also put on, not merely unlocked.
    EXPECT_EQ(PlayerDataManager::Instance().GetCurrentMotorSkinID(), adSkin);
}

TEST_F(AdsInTheGame, APrizeClaimAndADoublingPayThroughRewardedAds) {
    for (int i = 0; i < 6; ++i) PlayerDataManager::Instance().IncrementLevel();
    PlayerDataManager::Instance().ChangePrizeProgress(0.95f); // this win fills the bar
    world->loadScene("Scene1");
    Frame();
    ASSERT_EQ(WinOnce(), GameState::WIN);
    // Read before the claim, so the later checks name the same skin even if paying moves the
    // reveal index on.
    const int prize = PlayerDataManager::MOTOR_SKIN_REVEAL_ORDER[PlayerDataManager::Instance().GetMotorSkinRevealIndex()];
    ASSERT_FALSE(PlayerDataManager::Instance().IsMotorSkinUnlocked(prize));
    std::optional<eng::Vec2> claim;
    for (int i = 0; i < 60 * 8 && !claim; ++i) {
        Frame();
        // One search makes thousands of hit tests, so it runs only every tenth frame, for up to
        // eight seconds of game time.
        if (i % 10 == 0) claim = PixelOf("ButtonClaim");
    }
    ASSERT_TRUE(claim) << "the full bar offers the prize";
    Click("ButtonClaim");
    Wait(0.1f);
    ASSERT_TRUE(House().View().IsCreativeShown());
    Wait(1.1f);
    EXPECT_TRUE(PlayerDataManager::Instance().IsMotorSkinUnlocked(prize));
    EXPECT_FLOAT_EQ(PlayerDataManager::Instance().GetPrizeProgress(), 0);
    Frame(true, {540 - 64, 960 - 64});
    Frame(false, {540 - 64, 960 - 64});
    Wait(0.5f);

    // A level award that may still be doubled, asked through its identifier.
    GameManager::sRewardedDoubleCoin = -GameManager::LEVEL_COIN_REWARD;
    ASSERT_TRUE(ExternalManager::Instance().IsRewardedAdReady());
    const int coins = PlayerDataManager::Instance().GetCoin();
    GameManager::Instance->mUIManager->PostUserInputID(UserInterfaceManager::INPUT_ID_DOUBLE);
    Wait(1.2f);
    // The static was set to the negative of the award, meaning a doubling is still open. The
    // reward adds that amount once and brings the static back to zero.
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), coins + GameManager::LEVEL_COIN_REWARD);
    EXPECT_EQ(GameManager::sRewardedDoubleCoin, 0);
}

// The award panel's x2 button, pressed with the finger: the rewarded ad plays, the award
// is paid twice, the balance counts up to it and the button goes.
TEST_F(AdsInTheGame, TheAwardPanelsDoubleButtonPaysTheAwardAgain) {
    ASSERT_EQ(WinOnce(), GameState::WIN);
    // Searched from the canvas through the transforms, because the panel may still be inactive;
    // the loop below waits up to five seconds for it.
    eng::Transform* found = world->find("Canvas")->transform().find("CoinParent");
    ASSERT_TRUE(found);
    eng::GameObject* panel = &found->gameObject();
    for (int i = 0; i < 60 * 5 && !panel->activeSelf(); ++i) Frame();
    Wait(0.2f);
    const int award = GameManager::LEVEL_COIN_REWARD;
    // The plain award is already credited before the doubling, so the expected end balance is
    // twice the award.
    ASSERT_EQ(PlayerDataManager::Instance().GetCoin(), award);
    ASSERT_TRUE(ExternalManager::Instance().IsRewardedAdReady());
    Click("ButtonDouble");
    Wait(0.1f);
    ASSERT_TRUE(House().View().IsCreativeShown()) << "the press asked for a rewarded ad";
    EXPECT_FALSE(PixelOf("ButtonDouble")) << "an asked doubling takes no second press";
    Wait(1.1f);
    Frame(true, {540 - 64, 960 - 64});
    Frame(false, {540 - 64, 960 - 64});
    // Leaves time for the displayed balance to count up; the label checked below would otherwise
    // still show a value on the way.
    Wait(2.5f);
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), 2 * award);
    EXPECT_EQ(GameManager::sRewardedDoubleCoin, 0);
    EXPECT_EQ(world->find("TextCoin")->getComponent<eng::Text>()->text, std::to_string(2 * award));
    EXPECT_FALSE(panel->transform().find("ButtonDouble")->gameObject().activeSelf());
    EXPECT_EQ(panel->transform().find("TextTotalGain")->gameObject().getComponent<eng::Text>()->text,
              std::to_string(2 * award))
        << "the panel's total agrees with what was paid";
    EXPECT_TRUE(panel->transform().find("Doubled")->gameObject().activeInHierarchy())
        << "the doubling is marked where its button was";
    // Dropping the data in memory and loading it again shows that the doubled balance reached the
    // store.
    PlayerDataManager::ResetForTests(); // what was saved comes back
    PlayerDataManager::Instance().LoadAll(true);
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), 2 * award);
}

} // namespace

namespace {

// The lowest screen row at which the named button takes a press, or -1.
float LowestRowOf(eng::World& world, const std::string& name) {
    eng::UiSystem& ui = eng::UiSystem::of(world);
    ui.layout();
    // Rows are tried from the bottom of the screen upwards, so the first hit is the lowest. The
    // rows lie closer together than the columns because the row is the answer.
    for (float y = 1; y < 960; y += 2)
        for (float x = 2; x < 540; x += 4)
            if (eng::Selectable* s = ui.hit({x, y}); s && s->gameObject().name() == name) return y;
    // A control that takes no press anywhere ends up below any banner height, so the callers'
    // comparison fails for it too.
    return -1;
}

} // namespace

// Nothing shows before the banner fills; once it does, it takes the presses on it and the
// interface keeps above it, so no control lies under the strip.
TEST_F(AdsInTheGame, TheBannerDrawsOnceFilledTakesItsPressesAndNoControlLiesUnderIt) {
    Frame();
    EXPECT_FALSE(House().View().IsBannerShown()) << "no empty strip before the fill";
    // A height of zero until the fill means the interface gives up no room for an ad that may
    // never come.
    EXPECT_EQ(ExternalManager::Instance().BannerHeight(), 0);
    Wait(0.6f);
    ASSERT_TRUE(House().View().IsBannerShown());
    const float banner = ExternalManager::Instance().BannerHeight();
    EXPECT_FLOAT_EQ(banner, 84);
    // These controls belong to the title screen; the garage's own buttons are measured at the end
    // of the test.
    for (const char* name : {"ToggleMusic", "ToggleSound", "ButtonPlay"})
        EXPECT_GE(LowestRowOf(*world, name), banner) << name;
    eng::UiSystem& ui = eng::UiSystem::of(*world);
    for (float x : {20.0f, 200.0f, 340.0f, 520.0f}) {
        // Row 40 lies inside the strip of 84. The interface claims the press while no control is
        // hit, so it is swallowed and does not reach the playfield behind.
        EXPECT_TRUE(ui.target({x, 40}).onInterface) << "the banner takes its presses";
        EXPECT_EQ(ui.hit({x, 40}), nullptr);
    }
    Click("ButtonPlay");
    Wait(0.5f);
    ASSERT_TRUE(House().View().IsBannerShown());
    for (int i = 0; i < 4; ++i) PlayerDataManager::Instance().IncrementLevel();
    GameManager::Instance->mUIManager->ShowButtonWardrobe();
    Click("ButtonWardrobe");
    Wait(0.1f);
    ASSERT_TRUE(GameManager::Instance->mUIManager->IsWardrobeShown());
    for (const char* name : {"ButtonCoin", "ButtonExit"}) EXPECT_GE(LowestRowOf(*world, name), banner) << name;
}
