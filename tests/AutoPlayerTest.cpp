// The window demo's player, run headless on the real game scene.
#include "drawing/AutoPlayer.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/core/Resources.h"
#include "engine/core/Runner.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"

#include <gtest/gtest.h>

TEST(AutoPlayerTest, PassesTheTitleAndWinsTheFirstLevelsInARow) {
    RegisterGameComponents();
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    GameManager::ResetStaticsForTests();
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
