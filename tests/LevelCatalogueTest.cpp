#include "game/GameComponents.h"
#include "levels/LevelManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"

#include <gtest/gtest.h>

namespace {

// A scene with a catalogue of `count` small level templates.
class Catalogue : public ::testing::Test {
protected:
    void make(int count) {
        for (int i = 0; i < count; ++i) {
            auto t = std::make_shared<eng::GameObject>("Level" + std::to_string(i + 1));
            t->addComponent<LevelPack>();
            templates.push_back(t);
        }
        auto& g = world.createObject("LevelManager");
        manager = &g.addComponent<LevelManager>();
        for (auto& t : templates) manager->listLevel.push_back(t->getComponent<LevelPack>()->refAs<LevelPack>());
    }
    void SetUp() override {
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
    }
    void TearDown() override { PlayerDataManager::ResetForTests(); }
    void setLevel(int level) {
        auto& p = PlayerDataManager::Instance();
        while (p.GetCurrentLevel() < level) p.IncrementLevel();
        while (p.GetCurrentLevel() > level) p.CheatDecrementLevel();
    }

    eng::World world;
    std::vector<std::shared_ptr<eng::GameObject>> templates;
    LevelManager* manager = nullptr;
};

} // namespace

TEST_F(Catalogue, FiftyTemplatesLoopAfterTheIntroduction) {
    make(50);
    struct Row {
        int level, index, reported, loop;
    };
    const Row rows[] = {{0, 0, 1, 1},   {11, 11, 12, 1}, {12, 12, 13, 1}, {49, 49, 50, 1}, {50, 12, 13, 2},
                        {51, 13, 14, 2}, {87, 49, 50, 2}, {88, 12, 13, 3}, {126, 12, 13, 4}};
    EXPECT_EQ(LevelManager::Instance, manager);
    for (const Row& r : rows) {
        SCOPED_TRACE("level " + std::to_string(r.level));
        setLevel(r.level);
        EXPECT_EQ(manager->GetLevelPack(), templates[static_cast<size_t>(r.index)]->getComponent<LevelPack>());
        EXPECT_EQ(manager->GetPrefabIndex(), r.reported);
        EXPECT_EQ(manager->GetLoopIndex(), r.loop);
    }
}

TEST_F(Catalogue, LoopIndexGrowsExactlyWhenTheTemplateJumpsBack) {
    for (int n : {13, 14, 20, 50}) {
        int previousIndex = LevelManager::TemplateIndex(0, n), previousLoop = LevelManager::LoopIndex(0, n);
        for (int level = 1; level < 400; ++level) {
            int i = LevelManager::TemplateIndex(level, n), loop = LevelManager::LoopIndex(level, n);
            ASSERT_GE(i, 0);
            ASSERT_LT(i, n);
            bool jumpedBack = previousIndex == n - 1 && i == 12;
            ASSERT_EQ(loop, previousLoop + (jumpedBack ? 1 : 0)) << "n " << n << " level " << level;
            previousIndex = i;
            previousLoop = loop;
        }
    }
}

TEST_F(Catalogue, ThirteenTemplatesRepeatTheLastOne) {
    make(13);
    for (int level = 12; level < 20; ++level) {
        setLevel(level);
        EXPECT_EQ(manager->GetPrefabIndex(), 13);
        EXPECT_EQ(manager->GetLoopIndex(), level - 11);
    }
}

TEST_F(Catalogue, SmallOrEmptyCataloguesNeverIndexOutside) {
    EXPECT_EQ(LevelManager::TemplateIndex(5, 0), -1);
    EXPECT_EQ(LevelManager::TemplateIndex(30, 12), 6);
    EXPECT_EQ(LevelManager::TemplateIndex(-3, 50), 0);
    make(0);
    EXPECT_EQ(manager->GetLevelPack(), nullptr);
}

TEST_F(Catalogue, AddLevelSizeShiftsEveryTemplateAndLogs) {
    make(13);
    eng::LogCapture log;
    manager->AddLevelSize();
    EXPECT_TRUE(log.contains("Add level list"));
    ASSERT_EQ(manager->listLevel.size(), 14u);
    EXPECT_FALSE(manager->listLevel[0]);
    EXPECT_EQ(manager->listLevel[1].get(), templates[0]->getComponent<LevelPack>());
}

TEST(LevelPackTest, GoalAndPadsAreDirectChildren) {
    eng::World world;
    auto& root = world.createObject("Level");
    auto& pack = root.addComponent<LevelPack>();
    EXPECT_EQ(pack.GetCurrentGoal(), nullptr);
    EXPECT_TRUE(pack.GetPadArea().empty());
    for (const char* name : {"PadA", "Land", "PadB"}) {
        auto& c = world.createObject(name, &root.transform());
        if (name[0] == 'P') c.setTag("DrawArea");
    }
    auto& deep = world.createObject("Deep", &root.transform().child(1));
    deep.setTag("DrawArea");
    world.createObject("WinArea", &root.transform().child(1)); // not direct: no goal
    EXPECT_EQ(pack.GetCurrentGoal(), nullptr);
    auto& goal = world.createObject("WinArea", &root.transform());
    goal.setActive(false); // found all the same
    EXPECT_EQ(pack.GetCurrentGoal(), &goal.transform());
    auto pads = pack.GetPadArea();
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(pads[0]->gameObject().name(), "PadA");
    EXPECT_EQ(pads[1]->gameObject().name(), "PadB");
}
