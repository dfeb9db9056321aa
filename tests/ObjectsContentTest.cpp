// Level object prefabs hold what their components and the vehicle look for; coins spin
// at their own phase and are collected once.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "game/GameComponents.h"
#include "objects/Bomb.h"
#include "objects/Coin.h"
#include "objects/Fan.h"
#include "objects/Portal.h"
#include "objects/Spring.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60;

// Each test gets a fresh world, but the resource root is set through a static call and outlives
// the fixture, so TearDown puts it back to "assets" for the tests that follow. Component types are
// registered before any prefab is loaded.
class ObjectsContent : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        world = std::make_unique<eng::World>();
    }
    void TearDown() override { eng::Resources::setRoot("assets"); }
    eng::GameObject& Place(const std::string& prefab) {
        // The loaded prefab is only the original; the copy lives in the fixture's world, so the
        // returned reference is good as long as that world. One frame runs first, so callers see
        // the object after its first update.
        auto original = eng::Resources::loadPrefab(prefab);
        EXPECT_TRUE(original) << prefab;
        eng::GameObject& g = world->instantiate(*original);
        world->frame(kFrame);
        return g;
    }
    std::unique_ptr<eng::World> world;
};

TEST_F(ObjectsContent, PrefabsLoadWithoutALogLineAndHoldWhatTheyAreLookedUpBy) {
    // Capturing starts before the first prefab is loaded and the lines are read after the last, so
    // a warning from any of them fails the test. Info lines are let through.
    eng::LogCapture log;
    eng::GameObject& coin = Place("Prefabs/Coin");
    EXPECT_EQ(coin.tag(), "Coin");
    EXPECT_TRUE(coin.getComponent<Coin>() && coin.getComponentInChildren<eng::MeshRenderer>());
    EXPECT_NE(coin.getComponentInChildren<eng::ParticleSystem>(), nullptr);

    eng::GameObject& bomb = Place("Prefabs/Bomb");
    EXPECT_EQ(bomb.tag(), "Bomb");
    EXPECT_EQ(bomb.layer(), 0) << "the chain search sees the default layer only";
    EXPECT_FALSE(bomb.getComponentsInChildren<eng::ParticleSystem>().empty());

    for (const char* prefab : {"Prefabs/Fan", "Prefabs/FanObstructable"}) {
        SCOPED_TRACE(prefab);
        Fan& fan = *Place(prefab).getComponent<Fan>();
        EXPECT_TRUE(fan.mFanBlade);
        ASSERT_GE(fan.mWindCollider.size(), 2u);
        for (auto& volume : fan.mWindCollider) EXPECT_EQ(volume->gameObject().tag(), "FanArea");
        ASSERT_TRUE(fan.mWindMaterial);
        // Comparing two booleans checks both directions: an obstructable fan needs the clipping
        // shader, and a plain one must not have it.
        EXPECT_EQ(fan.mWindMaterial->shader()->name() == "Custom/WindClip", fan.obstructable);
    }

    eng::GameObject& pair = Place("Prefabs/PortalPair");
    // Asserted rather than expected, because child(0) and child(1) are read right after.
    ASSERT_EQ(pair.transform().childCount(), 2u);
    const eng::Vec3 a = pair.transform().child(0).right(), b = pair.transform().child(1).right();
    EXPECT_NEAR(glm::dot(a, b), -1, 1e-4f) << "the two portals face opposite ways";
    for (size_t i = 0; i < 2; ++i) {
        eng::Transform& p = pair.transform().child(i);
        EXPECT_EQ(p.gameObject().tag(), "PortalArea");
        ASSERT_NE(p.gameObject().getComponent<Portal>(), nullptr);
        EXPECT_TRUE(p.gameObject().getComponent<Portal>()->mMaterial) << "the glow of its \"Light\"";
        ASSERT_GE(p.childCount(), 3u);
        EXPECT_NE(p.child(0).gameObject().getComponent<eng::MeshRenderer>(), nullptr) << "themed models first";
        EXPECT_NE(p.child(1).gameObject().getComponent<eng::MeshRenderer>(), nullptr);
    }

    eng::GameObject& spring = Place("Prefabs/Spring");
    Spring* pad = spring.getComponentInChildren<Spring>();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->gameObject().tag(), "Spring");
    ASSERT_TRUE(pad->mAnimator);
    pad->StartAnimation();
    // No frame runs in between, so the state has to change within the call itself.
    EXPECT_EQ(pad->mAnimator->currentState(), "Expand");

    EXPECT_EQ(Place("Prefabs/LoseArea").tag(), "LoseArea");
    for (const eng::LogLine& line : log.lines())
        if (line.level != eng::LogLevel::Info) ADD_FAILURE() << line.tag << ": " << line.text;
}

// A fan has to read as one standing above the floor it is placed on: models sunk below its
// origin vanish in the ground, and a flat heap under the wind does not look like a fan.
TEST_F(ObjectsContent, FansStandAboveTheFloorTallAndWideEnoughToRead) {
    for (const char* prefab : {"Prefabs/Fan", "Prefabs/FanObstructable"}) {
        SCOPED_TRACE(prefab);
        eng::GameObject& fan = Place(prefab);
        eng::Transform* wind = fan.transform().find("WindArea");
        ASSERT_NE(wind, nullptr);
        // The box starts inside out, so the first corner replaces both ends. If no model were
        // found, the height would come out as -2e9 and fail the check below.
        eng::Vec3 lo(1e9f), hi(-1e9f);
        int blades = 0;
        for (auto* r : fan.getComponentsInChildren<eng::MeshRenderer>()) {
            // The wind's own mesh is left out, or its size could hide a fan that is too small.
            if (&r->transform() == wind) continue;
            const auto& mesh = r->meshData();
            ASSERT_TRUE(mesh);
            // The bits of corner pick the low or high end of each axis: 5 is binary 101, so max x,
            // min y, max z. All eight are transformed because on a turned model any of them can be
            // the outermost.
            for (int corner = 0; corner < 8; ++corner) {
                const eng::Vec3 local((corner & 1 ? mesh->boundsMax : mesh->boundsMin).x,
                                      (corner & 2 ? mesh->boundsMax : mesh->boundsMin).y,
                                      (corner & 4 ? mesh->boundsMax : mesh->boundsMin).z);
                const eng::Vec3 p = r->transform().transformPoint(local);
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            // A renderer counts when it or an ancestor is named "Kipas"; the walk ends at the
            // root, whose parent is null.
            for (eng::Transform* t = &r->transform(); t; t = t->parent())
                if (t->gameObject().name() == "Kipas") ++blades;
        }
        EXPECT_GE(lo.y, -0.05f) << "nothing sunk into the floor";
        EXPECT_GE(hi.y - lo.y, 1.2f);
        EXPECT_GE(hi.x - lo.x, 1.8f);
        EXPECT_GE(blades, 2) << "the turning part carries the blades";
    }
}

TEST_F(ObjectsContent, CoinsSpinAtTheirOwnPhaseAndAreCollectedOnce) {
    Coin& coin = *Place("Prefabs/Coin").getComponent<Coin>();
    const float offset = coin.mOffset;
    // The starting phase is a multiple of ten, 90 at most; the cast drops any fraction before the
    // test.
    EXPECT_EQ(static_cast<int>(offset) % 10, 0);
    EXPECT_LE(offset, 90);
    eng::Transform& model = coin.Spinner();
    ASSERT_NE(&model, &coin.transform()) << "the model turns, not the coin with its collider";
    const eng::Quat still = coin.transform().rotation();
    const eng::Vec3 tilt = model.localEulerAngles();
    // The model turns 80 degrees a second on top of the offset: 30 + 80 * 2.25 = 210, and 30 + 80
    // * 4.5 = 390 wraps to 30.
    struct Case {
        float spun;
        float angle; // with the offset 30, wrapped into [0, 360)
    } cases[] = {{1.0f, 110}, {2.25f, 210}, {4.5f, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spun);
        // Overwriting the offset makes the expected angle independent of the phase this coin
        // started with. The timer is set one frame short, so the single frame below lands on the
        // wanted time.
        coin.mOffset = 30;
        coin.mTimer = c.spun - kFrame;
        world->frame(kFrame);
        EXPECT_NEAR(coin.mTimer, c.spun, 1e-4f);
        EXPECT_NEAR(model.localEulerAngles().y, c.angle, 0.05f);
        EXPECT_NEAR(model.localEulerAngles().x, tilt.x, 0.05f) << "the tilt is kept";
        EXPECT_EQ(coin.transform().rotation(), still);
    }
    coin.Collect();
    EXPECT_TRUE(coin.IsCollected());
    EXPECT_FALSE(coin.gameObject().getComponent<eng::Collider>()->enabled()) << "the vehicle skips it from now on";
    EXPECT_FALSE(model.gameObject().getComponent<eng::MeshRenderer>()->enabled());
    for (auto* r : coin.gameObject().getComponentsInChildren<eng::Renderer>(true))
        EXPECT_FALSE(r->enabled()) << r->gameObject().name() << " stays after the coin vanished";
    int popping = 0; // the pick-up effect and what plays with it
    for (auto* p : coin.gameObject().getComponentsInChildren<eng::ParticleSystem>()) popping += p->isPlaying() ? 1 : 0;
    EXPECT_GE(popping, 2);
    const eng::Vec3 stopped = model.localEulerAngles();
    world->frame(kFrame);
    EXPECT_EQ(model.localEulerAngles(), stopped) << "a collected coin stops spinning";
    // The frame above added nothing: a timer still counting would have moved on from -1 by kFrame.
    EXPECT_EQ(coin.mTimer, -1);
}

} // namespace
