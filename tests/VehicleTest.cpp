/*
 * Checks the bike's driving in three ways. Pure functions are fed small tables of vectors, then a
 * Motor runs in a world built for each test with skin files written to a temporary folder, and
 * last a real level is drawn and its pixels are measured. The middle group leans on Motor's
 * statics, the resource root and the current preferences, which outlive a world, so the fixture
 * sets them before each test and puts them back after. There the input comes from calling Run or
 * StopRun after a frame, and the next frame acts on it.
 */
#include "GameSceneGpu.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/render/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "game/GameComponents.h"
#include "progress/PlayerDataManager.h"
#include "vehicle/DriveMath.h"
#include "vehicle/HeadTrigger.h"
#include "vehicle/Motor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Each component is compared on its own within 1e-4, so a failure shows the axis as well as the
// named case.
void ExpectNear(const eng::Vec3& got, const eng::Vec3& want, const std::string& name) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << name;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << name;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << name;
}

} // namespace

TEST(VehicleDriveMath, SpringSetsTheSpeedAlongItsUpAndKeepsTheRest) {
    struct Case {
        const char* name;
        eng::Vec3 velocity, up, want;
    };
    const float s = std::sqrt(0.5f);
    // The part of the velocity along up is replaced by 22, not added to, so both -10 and 40 end at
    // 22. In the tilted case the velocity is at right angles to up (5s * s - 5s * s = 0), so all
    // of it stays and 22 * up is added. An up of length 2 must give the same result as length 1.
    const Case cases[] = {
        {"falling onto an upright spring", {3, -10, 0}, {0, 1, 0}, {3, 22, 0}},
        {"at rest", {0, 0, 0}, {0, 1, 0}, {0, 22, 0}},
        {"already faster upward", {0, 40, 0}, {0, 1, 0}, {0, 22, 0}},
        {"tilted spring, across speed kept", {s * 5, -s * 5, 0}, {s, s, 0}, {s * 22 + s * 5, s * 22 - s * 5, 0}},
        {"up not normalised", {3, -10, 0}, {0, 2, 0}, {3, 22, 0}},
    };
    for (const Case& c : cases) ExpectNear(DriveMath::SpringVelocity(c.velocity, c.up, 22), c.want, c.name);
}

TEST(VehicleDriveMath, PortalJumpKeepsTheOffsetFromThePortal) {
    // The offset from the first portal is (0.2, 1, 0); added to the second portal at (-6, 5, 0) it
    // gives (-5.8, 6, 0).
    ExpectNear(DriveMath::PortalJump({4.2f, 1, 0}, {4, 0, 0}, {-6, 5, 0}), {-5.8f, 6, 0}, "jump");
    // Crossing back returns to the exact place.
    const eng::Vec3 there = DriveMath::PortalJump({4.2f, 1, 0}, {4, 0, 0}, {-6, 5, 0});
    ExpectNear(DriveMath::PortalJump(there, {-6, 5, 0}, {4, 0, 0}), {4.2f, 1, 0}, "back");
}

TEST(VehicleDriveMath, PastPortalIsTheSideTheRightDirectionPointsTo) {
    struct Case {
        const char* name;
        eng::Vec3 position;
        bool past;
    };
    // The portal stands at the origin with right along x, so only the sign of x decides and height
    // must not matter. Exactly on the plane counts as not past.
    const Case cases[] = {
        {"before the plane", {-0.1f, 0, 0}, false},
        {"just past", {0.01f, 0, 0}, true},
        {"past, high up", {0.01f, 3, 0}, true},
        {"on the plane, above", {0, 1, 0}, false},
        {"a hair past, far above", {1e-9f, 1, 0}, true}, // an angle would round to exactly 90 degrees
        {"a hair before, far above", {-1e-9f, 1, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(DriveMath::PastPortal({0, 0, 0}, {1, 0, 0}, c.position), c.past) << c.name;
}

TEST(VehicleDriveMath, WindSumCountsEachDirectionOnce) {
    struct Case {
        const char* name;
        std::vector<eng::Vec3> ups;
        eng::Vec3 want;
    };
    // Equal directions are merged before adding, so a fan built from two volumes does not push
    // twice. In the last case the repeated (0, 1, 0) counts once and the sum is (1, 1, 0), not (1,
    // 2, 0).
    const Case cases[] = {
        {"none", {}, {0, 0, 0}},
        {"two volumes of one fan", {{0, 1, 0}, {0, 1, 0}}, {0, 1, 0}},
        {"opposite fans cancel", {{0, 1, 0}, {0, -1, 0}}, {0, 0, 0}},
        {"crossing fans add", {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 1, 0}},
    };
    for (const Case& c : cases) ExpectNear(DriveMath::DistinctSum(c.ups), c.want, c.name);
}

TEST(VehicleDriveMath, CameraDistanceToThePlayPlane) {
    // The play plane is z = 0 and the distance is measured along the view direction: from z = -10
    // looking along +z it is 10. A plane behind the camera gives a negative distance, and a
    // parallel view gives 0 instead of a division by zero.
    EXPECT_NEAR(DriveMath::DistanceToPlayPlane({0, 2, -10}, {0, 0, 1}), 10, 1e-4f);
    EXPECT_NEAR(DriveMath::DistanceToPlayPlane({0, 0, 10}, {0, 0, 1}), -10, 1e-4f) << "plane behind";
    EXPECT_EQ(DriveMath::DistanceToPlayPlane({0, 0, -10}, {1, 0, 0}), 0) << "parallel";
    const float c = std::cos(glm::radians(30.0f)), s = std::sin(glm::radians(30.0f));
    // Tilted down by 30 degrees, the ray covers only cos 30 of its length in z, so reaching the
    // plane takes 10 / 0.866, about 11.55.
    EXPECT_NEAR(DriveMath::DistanceToPlayPlane({0, 10, -10}, {0, -s, c}), 10 / c, 1e-3f) << "tilted";
}

TEST(VehicleHeadTrigger, OwnBonesNeverCountAsHits) {
    EXPECT_TRUE(HeadTrigger::IsOwnBone("Driver_spine"));
    EXPECT_TRUE(HeadTrigger::IsOwnBone("Driver_head"));
    EXPECT_FALSE(HeadTrigger::IsOwnBone("Land"));
    EXPECT_FALSE(HeadTrigger::IsOwnBone("Head")) << "names compare case-sensitively";
}

// A vehicle in a world of its own, with skins from a folder the test writes.
class VehicleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng::registerRenderComponents();
        RegisterGameComponents();
        // The fresh in-memory store goes in before the player data is reset, so the tests neither
        // read nor change the real preferences. The old store is kept for TearDown.
        mPrefs = std::make_shared<eng::MemoryPreferenceStore>();
        mPreviousPrefs = eng::Prefs::setCurrent(mPrefs);
        PlayerDataManager::ResetForTests();
        // The process id in the name keeps test processes running at the same time out of each
        // other's skin files.
        dir = std::filesystem::temp_directory_path() / ("padride-vehicle-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Motor");
        eng::Resources::setRoot(dir);
        eng::Resources::clearCache();
        // These statics survive the previous test's world; a leftover id or prefab could make
        // LoadSkin skip reading this test's file.
        Motor::sMotorSkinId = -1;
        Motor::sMotorPrefab.reset();
        world = std::make_unique<eng::World>();
        motor = &world->createObject("Motor").addComponent<Motor>();
    }
    void TearDown() override {
        // The world goes first, so its objects are destroyed before the statics, resources and
        // preferences around them change.
        world.reset();
        Motor::sMotorSkinId = -1;
        Motor::sMotorPrefab.reset();
        // UpdateSpeed writes this static, and the throttle test counts on 9000.
        Motor::motorForce = 9000;
        eng::Resources::setRoot("assets");
        eng::Resources::clearCache();
        std::filesystem::remove_all(dir);
        PlayerDataManager::ResetForTests();
        eng::Prefs::setCurrent(mPreviousPrefs);
    }
    // A skin with two wheel models, a frame and an animator on its root.
    void writeSkin(int id, const std::string& frameName) {
        std::ofstream(dir / "Motor" / (std::to_string(id) + ".json"))
            << R"({"version": 1, "root": {"name": "Skin)" << id << R"(", "components": [{"type": "Animator"}],
                 "children": [{"name": "Front"}, {"name": "Rear"},
                              {"name": ")" << frameName << R"(", "components": [{"type": "MeshRenderer"}]}]}})";
        // Without this, a result cached before the file was written could hide the new skin.
        eng::Resources::clearCache();
    }
    // The skin is recognised by the Animator that writeSkin puts on its root; null means no skin
    // is shown.
    eng::GameObject* shownSkin() {
        auto* a = motor->gameObject().getComponentInChildren<eng::Animator>(true);
        return a ? &a->gameObject() : nullptr;
    }
    // Input follows each frame, so the last Run or StopRun has not yet been seen by a frame when
    // this returns.
    void frames(int n, bool hold) {
        for (int i = 0; i < n; ++i) {
            world->frame(1.0f / 60);
            if (hold) motor->Run();
            else motor->StopRun();
        }
    }

    std::filesystem::path dir;
    std::unique_ptr<eng::World> world;
    Motor* motor = nullptr;

private:
    std::shared_ptr<eng::MemoryPreferenceStore> mPrefs;
    std::shared_ptr<eng::PreferenceStore> mPreviousPrefs;
};

// Instance is already set once the component is added, with no frame run. After destroy, one frame
// passes before it is expected to be null.
TEST_F(VehicleFixture, InstanceIsTheLiveVehicle) {
    EXPECT_EQ(Motor::Instance, motor);
    world->destroy(motor->gameObject());
    world->frame(1.0f / 60);
    EXPECT_EQ(Motor::Instance, nullptr);
}

TEST_F(VehicleFixture, HoldingRaisesTheThrottleAndReleasingTurnsItToBraking) {
    motor->Initialize();
    frames(10, true); // 1/6 s
    // Each held frame adds 0.05, so ten give 0.5; twenty more would reach 1.5 without the cap at
    // 1.
    EXPECT_NEAR(motor->mAccelerationFactor, 0.5f, 1e-4f);
    // One more frame lets the motor turn the latest factor into v, here 0.5 * 9000 = 4500.
    world->frame(1.0f / 60);
    EXPECT_NEAR(motor->v, motor->mAccelerationFactor * 9000, 1e-2f);
    frames(20, true);
    EXPECT_FLOAT_EQ(motor->mAccelerationFactor, 1.0f) << "capped";
    motor->StopRun();
    EXPECT_FLOAT_EQ(motor->mAccelerationFactor, -1.0f);
    EXPECT_FALSE(motor->isRun);
}

TEST_F(VehicleFixture, NoDrivingAfterACrashOrAWin) {
    motor->Initialize();
    for (bool win : {false, true}) {
        // Just one of the two flags is set in each pass, which proves that either alone blocks
        // Run.
        motor->isRagdoll = !win;
        motor->isWin = win;
        motor->isRun = false;
        motor->mAccelerationFactor = 0;
        frames(5, true);
        EXPECT_FALSE(motor->isRun) << (win ? "win" : "crash");
        EXPECT_EQ(motor->mAccelerationFactor, 0) << (win ? "win" : "crash");
    }
}

TEST_F(VehicleFixture, UpdateSpeedReadsANumberAndIgnoresTheRest) {
    struct Case {
        const char* text;
        float want;
    };
    // The order matters: the rejected texts must leave the 4500.5 set by the case before them.
    // "12x" shows that a number followed by other text is refused as a whole.
    const Case cases[] = {{"12000", 12000}, {"4500.5", 4500.5f}, {"fast", 4500.5f}, {"", 4500.5f}, {"12x", 4500.5f}};
    for (const Case& c : cases) {
        motor->UpdateSpeed(c.text);
        EXPECT_FLOAT_EQ(Motor::motorForce, c.want) << '"' << c.text << '"';
    }
}

TEST_F(VehicleFixture, SkinLoadsOnceAndEveryLoadShowsAFreshCopy) {
    writeSkin(1, "Frame");
    motor->Initialize();
    motor->LoadSkin();
    ASSERT_EQ(Motor::sMotorSkinId, 1);
    // Holding the prefab lets the second load be compared with it; a new read would give a
    // different object.
    const auto first = Motor::sMotorPrefab;
    eng::GameObject* shown = shownSkin();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(motor->mFrontWheel->gameObject().name(), "Front");
    EXPECT_EQ(motor->mRearWheel->gameObject().name(), "Rear");
    // Only the frame node in writeSkin carries a MeshRenderer, hence one.
    EXPECT_EQ(motor->mRenderers.size(), 1u);

    motor->LoadSkin(); // the same skin again
    world->frame(1.0f / 60);
    EXPECT_EQ(Motor::sMotorPrefab, first) << "no second read";
    EXPECT_NE(shownSkin(), nullptr);
    // Counted after a frame, so that the replaced copy has had time to be removed.
    EXPECT_EQ(motor->transform().childCount(), 1u) << "the old copy is gone";
}

TEST_F(VehicleFixture, MissingSkinIsLoggedAndTheShownSkinStays) {
    writeSkin(1, "Frame");
    motor->Initialize();
    motor->LoadSkin();
    eng::GameObject* shown = shownSkin();
    PlayerDataManager::Instance().SetMotorSkin(42);
    // The capture must exist before LoadSkin, or the message about the missing skin would be
    // missed.
    eng::LogCapture log;
    motor->LoadSkin();
    world->frame(1.0f / 60);
    EXPECT_TRUE(log.contains("Motor/42"));
    EXPECT_EQ(shownSkin(), shown);
    EXPECT_EQ(Motor::sMotorSkinId, 1);

    // A different frame name tells this skin from the first, so finding it proves that the shown
    // copy changed. It also shows that a failed load does not block later ones.
    writeSkin(3, "Chopper");
    PlayerDataManager::Instance().SetMotorSkin(3);
    motor->LoadSkin();
    world->frame(1.0f / 60);
    EXPECT_EQ(Motor::sMotorSkinId, 3);
    ASSERT_NE(shownSkin(), nullptr);
    EXPECT_NE(shownSkin()->transform().find("Chopper"), nullptr);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class VehicleGpu : public GameSceneGpu {};

// The drawn wheels sit on the ground where the physics wheels touch it: standing at the
// start of level 1, no ground colour shows inside either tyre.
TEST_F(VehicleGpu, WheelsAtRestShowNoGroundInsideTheirDiscs) {
    if (!Open(0)) GTEST_SKIP() << "no offscreen GL here";
    Frames(30);
    Read();
    const Motor* m = Motor::Instance;
    ASSERT_NE(m, nullptr);
    for (const eng::Ref<eng::Transform>& wheel : {m->mFrontWheel, m->mRearWheel}) {
        ASSERT_TRUE(wheel);
        SCOPED_TRACE(wheel->gameObject().name());
        const eng::Vec3 c = wheel->position();
        const auto* tyre = wheel->gameObject().getComponentInChildren<eng::MeshRenderer>();
        ASSERT_NE(tyre, nullptr);
        const float radius = tyre->radius;
        // The ground's own colour, half a metre under the wheel on the ground's face.
        const Rgb ground = AtWorld(c - eng::Vec3(0, radius + 0.5f, 0));
        const eng::Vec3 centre = Screen(c);
        // The radius in pixels comes from projecting the centre and a point one radius to its
        // right.
        const float rPx = Screen(c + eng::Vec3(radius, 0, 0)).x - centre.x;
        // A disc of a few pixels would let the count below pass without testing much.
        ASSERT_GT(rPx, 5);
        int groundPixels = 0;
        for (int dy = -int(rPx); dy <= int(rPx); ++dy)
            for (int dx = -int(rPx); dx <= int(rPx); ++dx) {
                // Only the inner 85% of the radius is checked, leaving out the rim where tyre and
                // ground meet. With a radius of 20 pixels the limit is about 289, so an offset of
                // 16 (256) is checked and 18 (324) is not.
                if (dx * dx + dy * dy > 0.85f * 0.85f * rPx * rPx) continue;
                if (At(int(centre.x) + dx, int(centre.y) + dy).distance(ground) < 12) ++groundPixels;
            }
        EXPECT_EQ(groundPixels, 0);
    }
}

// A soft shadow grounds the bike: the ground's face just under the bike is darker than
// the same face a little way off, and the shadow leaves the sky above the ground alone.
TEST_F(VehicleGpu, ShadowDarkensTheGroundUnderTheBikeOnly) {
    if (!Open(0)) GTEST_SKIP() << "no offscreen GL here";
    Frames(30);
    Read();
    const Motor* m = Motor::Instance;
    ASSERT_NE(m, nullptr);
    const eng::Vec3 at = m->transform().position();
    const float ground = 0; // level 1's start ledge
    auto brightness = [&](const eng::Vec3& p) {
        const Rgb c = AtWorld(p);
        return c.r + c.g + c.b;
    };
    // Both samples share height and depth and differ only by 2.5 to the side, so the shadow is
    // what should separate them.
    const int under = brightness({at.x, ground - 0.3f, -1.05f});
    const int away = brightness({at.x - 2.5f, ground - 0.3f, -1.05f});
    // The margin is on the sum of the three channels: if away is 300, under must be below 270.
    EXPECT_LT(under, away - 30) << "under " << under << ", away " << away;
    const int skyUnder = brightness({at.x, ground + 0.06f, 0}); // between the wheels
    const int skyAway = brightness({at.x - 2.5f, ground + 0.06f, 0});
    EXPECT_NEAR(skyUnder, skyAway, 12) << "nothing above the ground line";
}
