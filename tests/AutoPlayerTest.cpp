// The window demo's player, run headless on the real game scene.
#include "FreshGame.h"
#include "HouseAdSettings.h"
#include "drawing/AutoPlayer.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"

#include "engine/core/Resources.h"
#include "engine/core/Runner.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"

#include <gtest/gtest.h>

TEST(AutoPlayerTest, PassesTheTitleAndWinsTheFirstLevelsInARow) {
    FreshGame();
    {
        eng::World world(1);
        ASSERT_TRUE(world.loadSceneNow("Scene1"));
        AutoPlayer player;
        eng::Runner runner(world);
        runner.setScript([&](long) { return player.Next(world); });
        // The title, then two levels: each is drawn, ridden and left through the Next button.
        runner.runUntil([] { return PlayerDataManager::Instance().GetCurrentLevel() >= 2; }, 60 * 40);
        EXPECT_GE(PlayerDataManager::Instance().GetCurrentLevel(), 2);
        EXPECT_FALSE(GameManager::sShowTitle);
    }
    PlayerDataManager::ResetForTests();
    GameManager::ResetStaticsForTests();
    eng::Resources::setRoot("assets");
}

// The house network's interstitials never close by themselves: the demo must press X.
TEST(AutoPlayerTest, ClosesAnInterstitialAndPlaysOn) {
    FreshGame();
    ServiceSettings::SetCurrent(HouseAdSettings());
    ExternalManager::SetInstanceForTests(nullptr);
    for (int i = 0; i < 3; ++i) PlayerDataManager::Instance().IncrementLevel(); // past the first levels
    {
        eng::World world(1);
        ASSERT_TRUE(world.loadSceneNow("Scene1"));
        AutoPlayer player;
        eng::Runner runner(world);
        bool adShown = false;
        runner.setScript([&](long) {
            GameManager::interstitialWait = 100; // every Next asks for one
            adShown = adShown || ExternalManager::Instance().IsShowingFullscreenAd();
            return player.Next(world);
        });
        runner.runUntil([] { return PlayerDataManager::Instance().GetCurrentLevel() >= 5; }, 60 * 60);
        EXPECT_TRUE(adShown) << "an interstitial came between the levels";
        EXPECT_GE(PlayerDataManager::Instance().GetCurrentLevel(), 5) << "and the demo went on past it";
    }
    ExternalManager::SetInstanceForTests(nullptr);
    ServiceSettings::SetCurrent({});
    PlayerDataManager::ResetForTests();
    GameManager::ResetStaticsForTests();
    eng::Resources::setRoot("assets");
}
