/*
 * Tests how a player's level number becomes a level template, how that template is loaded, and how
 * the ground of a loaded level is drawn. The catalogue tests fill a LevelManager's list, step the
 * shared player data to a level and ask the manager for its pack, index and loop, or call the
 * static index functions directly. The dressing tests build a small level by hand, run
 * LandDressing over it and compare drawn bounds. The last test renders real levels twice, with and
 * without their ground, and compares the bottom row of pixels.
 */
#include "GameSceneGpu.h"

#include "game/GameComponents.h"
#include "levels/LevelPack.h"
#include "levels/LandDressing.h"
#include "levels/LevelManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A scene with a catalogue of `count` small level templates.
class Catalogue : public ::testing::Test {
protected:
    // Call once per test: templates accumulate and a second call would create a second manager.
    // The fixture holds the template objects itself, outside the world. With a count of 0 the
    // manager has an empty list that a test can fill.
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
    // The memory store is installed before the player data is reset, so preferences used
    // afterwards go to memory and each test starts without values from an earlier one.
    void SetUp() override {
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
    }
    void TearDown() override { PlayerDataManager::ResetForTests(); }
    // Walks one level at a time from wherever the player stands, so it works in both directions;
    // at most one of the two loops runs.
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
    // With 50 templates, levels 0 to 49 use their own index. After that the index is 12 + (level -
    // 50) % 38, since the first 12 templates are not repeated. Level 87 gives 12 + 37 = 49, still
    // loop 2; level 88 wraps to 12 and starts loop 3. The reported index is one higher than the
    // list index.
    const Row rows[] = {{0, 0, 1, 1},   {11, 11, 12, 1}, {12, 12, 13, 1}, {49, 49, 50, 1}, {50, 12, 13, 2},
                        {51, 13, 14, 2}, {87, 49, 50, 2}, {88, 12, 13, 3}, {126, 12, 13, 4}};
    // Adding the component is enough to set Instance; no frame has run yet.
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
            // With 14 templates, level 13 gives index 13 and level 14 gives 12, so the loop goes
            // from 1 to 2. With 13 the looping part is the single index 12, so a step from 12 to
            // 12 counts as a jump as well.
            bool jumpedBack = previousIndex == n - 1 && i == 12;
            ASSERT_EQ(loop, previousLoop + (jumpedBack ? 1 : 0)) << "n " << n << " level " << level;
            previousIndex = i;
            previousLoop = loop;
        }
    }
}

TEST_F(Catalogue, ThirteenTemplatesRepeatTheLastOne) {
    make(13);
    // Level 12 is the first visit to the last template, in loop 1. Each later level is a new loop
    // on the same template, up to loop 8 at level 19.
    for (int level = 12; level < 20; ++level) {
        setLevel(level);
        EXPECT_EQ(manager->GetPrefabIndex(), 13);
        EXPECT_EQ(manager->GetLoopIndex(), level - 11);
    }
}

TEST_F(Catalogue, SmallOrEmptyCataloguesNeverIndexOutside) {
    EXPECT_EQ(LevelManager::TemplateIndex(5, 0), -1);
    // With 12 templates or fewer there is no separate looping part, so the index is a plain
    // remainder: 30 % 12 = 6. An empty list gives -1 and a negative level gives 0.
    EXPECT_EQ(LevelManager::TemplateIndex(30, 12), 6);
    EXPECT_EQ(LevelManager::TemplateIndex(-3, 50), 0);
    make(0);
    EXPECT_EQ(manager->GetLevelPack(), nullptr);
}

TEST_F(Catalogue, LevelNumbersNearTheIntLimitsStayInRange) {
    struct Row {
        int level, count, index, loop;
    };
    // Loop numbers above 12 templates carry float rounding. For INT_MAX - 1 of 14, exact
    // arithmetic gives (2147483646 - 12) / 2 + 1 = 1073741818, but the expected value is the
    // nearest float, 1073741824. The row with 12 templates expects the exact integer quotient, and
    // the one with a single template must stop at INT_MAX, because adding 1 would overflow.
    const Row rows[] = {
        {INT_MAX, 13, 12, INT_MAX},           // the float quotient rounds up past INT_MAX
        {INT_MAX, 50, 12 + (INT_MAX - 50) % 38, 56512728},
        {INT_MAX - 1, 14, 12 + (INT_MAX - 1 - 14) % 2, 1073741824},
        {INT_MIN, 13, 0, 1},                   // below the introduction's start
        {INT_MIN + 5, 50, 0, 1},
        {INT_MAX, 1, 0, INT_MAX},              // no loop part: the whole list cycles
        {INT_MAX, 12, INT_MAX % 12, INT_MAX / 12 + 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("level " + std::to_string(r.level) + " of " + std::to_string(r.count));
        EXPECT_EQ(LevelManager::TemplateIndex(r.level, r.count), r.index);
        EXPECT_EQ(LevelManager::LoopIndex(r.level, r.count), r.loop);
    }
}

TEST_F(Catalogue, AddLevelSizeShiftsEveryTemplateAndLogs) {
    make(13);
    eng::LogCapture log;
    // The list grows from 13 to 14, slot 0 is an empty reference and the former first template is
    // found in slot 1.
    manager->AddLevelSize();
    EXPECT_TRUE(log.contains("Add level list"));
    ASSERT_EQ(manager->listLevel.size(), 14u);
    EXPECT_FALSE(manager->listLevel[0]);
    EXPECT_EQ(manager->listLevel[1].get(), templates[0]->getComponent<LevelPack>());
}

TEST_F(Catalogue, OnlyTheTemplateInPlayStaysBuiltAndARetryReusesIt) {
    RegisterGameComponents();
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("padride-catalogue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Levels");
    eng::Resources::setRoot(dir);
    for (int i = 1; i <= 14; ++i)
        std::ofstream(dir / ("Levels/L" + std::to_string(i) + ".json"))
            << R"({"version":1,"root":{"name":"L)" << i << R"(","components":[{"type":"LevelPack"}]}})";
    make(0);
    for (int i = 1; i <= 14; ++i) manager->listLevel.push_back(eng::PrefabRef<LevelPack>::asset("Levels/L" + std::to_string(i)));
    // This makes 15 entries, so level 14 still lies in the first pass and selects slot 14, which
    // names the same file as slot 1.
    manager->listLevel.push_back(manager->listLevel[1]); // the same file listed twice

    LevelPack* first = manager->GetLevelPack();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject().name(), "L1");
    // A weak pointer, because a shared one would keep the template alive and the expiry check
    // below could never pass.
    std::weak_ptr<eng::GameObject> firstBuilt = first->gameObject().shared_from_this();
    EXPECT_EQ(manager->GetLevelPack(), first); // a retry
    // Another catalogue, as after a scene reload, finds the same template.
    auto& reloaded = world.createObject("LevelManager (reloaded)").addComponent<LevelManager>();
    reloaded.listLevel = manager->listLevel;
    EXPECT_EQ(reloaded.GetLevelPack(), first);

    setLevel(1);
    LevelPack* second = manager->GetLevelPack();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->gameObject().name(), "L2");
    EXPECT_TRUE(firstBuilt.expired());
    setLevel(14); // the second listing of L2
    EXPECT_EQ(manager->GetLevelPack(), second);

    // The resource root is shared by the whole process, so it is put back before the temporary
    // folder goes.
    eng::Resources::setRoot("assets");
    std::filesystem::remove_all(dir);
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
    // Child 1 is Land, as children keep their creation order: PadA, Land, PadB. The tag on this
    // grandchild must not add a third pad.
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

namespace {

// A level of two ground pieces on the floor with a spiked pit between them and a ledge
// in the air over the pit.
class Dressing : public ::testing::Test {
protected:
    // Left spans x -6 to -2 and y -7 to 0, Right x 2 to 6 and y -7 to 1. Both stand on y = -7,
    // while Ledge hangs at y 2.5 to 3.5. The pit's base covers y -6 to -5.5 in the gap between x
    // -2 and 2.
    void SetUp() override {
        eng::registerRenderComponents();
        eng::registerPhysicsComponents();
        level = &world.createObject("Level");
        land = &world.createObject("Land", &level->transform());
        left = &piece("Left", {-4, -3.5f, 0}, {4, 7, 2});
        right = &piece("Right", {4, -3, 0}, {4, 8, 2});
        ledge = &piece("Ledge", {0, 3, 0}, {1, 1, 2});
        auto& pit = world.createObject("Pit", &level->transform());
        pit.setTag("LoseArea");
        pit.transform().setPosition({0, -5.5f, 0});
        auto& base = world.createObject("Base", &pit.transform());
        base.transform().setLocalPosition({0, -0.25f, 0});
        base.transform().setLocalScale({3, 0.5f, 1.8f});
        base.addComponent<eng::MeshRenderer>();
    }
    eng::GameObject& piece(const char* name, eng::Vec3 at, eng::Vec3 scale) {
        auto& g = world.createObject(name, &land->transform());
        g.transform().setPosition(at);
        g.transform().setLocalScale(scale);
        g.addComponent<eng::MeshRenderer>().color = eng::Color(0.5f, 0.4f, 0.3f);
        g.addComponent<eng::BoxCollider>();
        return g;
    }
    struct Span {
        eng::Vec3 min, max;
    };
    // Transforms the two corners of the mesh bounds into world space. This gives a correct box
    // only for unrotated pieces with positive scale, as built here.
    static Span drawn(eng::GameObject& g) {
        auto* r = g.getComponent<eng::MeshRenderer>();
        const auto& m = r->meshData();
        const eng::Mat4 w = g.transform().localToWorldMatrix();
        return {eng::Vec3(w * eng::Vec4(m->boundsMin, 1)), eng::Vec3(w * eng::Vec4(m->boundsMax, 1))};
    }

    eng::World world;
    eng::GameObject *level = nullptr, *land = nullptr, *left = nullptr, *right = nullptr, *ledge = nullptr;
};

} // namespace

TEST_F(Dressing, GroundOnTheFloorReachesDownAndOutwardWithItsCollidersUntouched) {
    LandDressing::Dress(level->transform());
    const float floor = -7, reach = LandDressing::REACH;
    struct Case {
        const char* name;
        eng::GameObject* piece;
        Span want;
    };
    // Only the outer side and the bottom move by REACH. The sides facing the pit stay at x -2 and
    // 2, the tops keep their height, and the ledge keeps its authored bounds.
    const Case cases[] = {
        {"left end", left, {{-6 - reach, floor - reach, -1}, {-2, 0, 1}}},
        {"right end", right, {{2, floor - reach, -1}, {6 + reach, 1, 1}}},
        {"ledge in the air", ledge, {{-0.5f, 2.5f, -1}, {0.5f, 3.5f, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Span s = drawn(*c.piece);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.min[i], c.want.min[i], 1e-3f) << "axis " << i;
            EXPECT_NEAR(s.max[i], c.want.max[i], 1e-3f) << "axis " << i;
        }
        EXPECT_EQ(c.piece->getComponent<eng::BoxCollider>()->size, eng::Vec3(1)) << "collider as authored";
    }
    // The pit's floor: ground from under the spikes down, wall to wall, themed like the rest.
    eng::Transform* fill = land->transform().find("Pit Ground");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->gameObject().getComponent<eng::Collider>(), nullptr);
    const Span s = drawn(fill->gameObject());
    // The base's centre is at -5.5 - 0.25 = -5.75 and it is 0.5 high, so its underside is at -6.
    EXPECT_NEAR(s.max.y, -6, 0.05f) << "up to the bottom of the spike bed";
    EXPECT_LE(s.min.y, floor - reach + 1e-3f);
    EXPECT_NEAR(s.min.x, -2, 0.1f);
    EXPECT_NEAR(s.max.x, 2, 0.1f);
}

TEST_F(Dressing, ALoseAreaInTheAirGetsNoGroundUnderIt) {
    eng::Transform* pit = level->transform().find("Pit");
    // The base now spans y 3.5 to 4, above the wall tops at 0 and 1.
    pit->setPosition({0, 4, 0}); // spikes over the road, higher than both walls
    LandDressing::Dress(level->transform());
    EXPECT_EQ(land->transform().find("Pit Ground"), nullptr);
    auto* levelWithoutLand = &world.createObject("Empty");
    LandDressing::Dress(levelWithoutLand->transform()); // nothing to dress, nothing breaks
}

class LevelsGpu : public GameSceneGpu {};

// Every level's ground fills the bottom of the picture, from edge to edge, in a portrait
// window and letterboxed in a landscape one: below the world no sky shows, except down a
// chasm that has no ground under it at all.
TEST_F(LevelsGpu, GroundReachesTheBottomOfTheScreenInEveryLevel) {
    int levels = 1; // known once the game scene has loaded
    for (const auto& size : {std::pair{540, 960}, std::pair{1280, 720}}) {
        const int step = size.first > size.second ? 7 : 1; // landscape: a sample of the levels
        for (int level = 0; level < levels; level += step) {
            SCOPED_TRACE("level " + std::to_string(level + 1) + " at " + std::to_string(size.first) + "x" +
                         std::to_string(size.second));
            if (!Open(level, size.first, size.second)) GTEST_SKIP() << "no offscreen GL here";
            ASSERT_NE(LevelManager::Instance, nullptr);
            levels = static_cast<int>(LevelManager::Instance->listLevel.size());
            Frames(2);
            Read();
            // A copy, because the second Read puts the picture without ground into mPixels.
            const std::vector<uint8_t> with = mPixels;
            GameManager* g = GameManager::Instance;
            ASSERT_TRUE(g && g->currentPack);
            eng::GameObject& land = g->currentPack->transform().find("Land")->gameObject();
            std::vector<std::pair<float, float>> solid; // x-ranges of the ground's colliders
            for (eng::BoxCollider* box : land.getComponentsInChildren<eng::BoxCollider>()) {
                const float half = 0.5f * box->size.x * box->transform().lossyScale().x;
                const float x = box->transform().position().x + box->center.x;
                solid.emplace_back(x - half, x + half);
            }
            land.setActive(false);
            // A frame has to be drawn after hiding Land, or Read would return the old picture.
            Frames(1);
            Read();
            const eng::Camera& camera = *eng::Camera::main(*mWorld);
            // Where the picture does not change without the ground, the ground was not there.
            int open = 0;
            for (int x = 0; x < mWidth; ++x) {
                const size_t i = static_cast<size_t>(x) * 4;
                // Four bytes per pixel, of which only the three colour bytes are compared. Index x
                // * 4 stays in the first row, matching the ray's screen y of 0.5.
                if (!std::equal(&with[i], &with[i] + 3, &mPixels[i])) continue;
                const eng::math::Ray ray = camera.screenPointToRay(eng::Vec2(x + 0.5f, 0.5f));
                // Solves the ray for z = -1, the front face of ground 2 deep and centred on z = 0.
                // A ray from z = -11 with a z direction of 0.5, for example, gets there at
                // distance 20.
                const float wx = ray.point((-1 - ray.origin.z) / ray.direction.z).x; // on the ground's front
                const bool overGround = std::any_of(solid.begin(), solid.end(), [&](const auto& r) {
                    // The margin of 0.3 leaves out columns near a collider's edge: a piece from x
                    // 2 to 6 counts only between 2.3 and 5.7. Unchanged pixels elsewhere, as over
                    // an open chasm, are allowed.
                    return wx > r.first + 0.3f && wx < r.second - 0.3f;
                });
                open += overGround ? 1 : 0;
            }
            EXPECT_EQ(open, 0) << "pixels of sky under ground";
        }
    }
}
