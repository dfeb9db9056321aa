// Level objects: the bomb chain, the fan's wind at the road, the portal's glow.
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "objects/Bomb.h"
#include "objects/Fan.h"
#include "objects/Portal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60;

class ObjectsBomb : public ::testing::Test {
protected:
    void SetUp() override {
        eng::registerPhysicsComponents();
        world = std::make_unique<eng::World>();
    }
    // A bomb as the levels hold it: a trigger sphere tagged "Bomb" on the default layer.
    Bomb& Place(const eng::Vec3& at, int layer = eng::Layers::kDefault) {
        eng::GameObject& g = world->createObject("Bomb");
        g.setTag("Bomb");
        g.setLayer(layer);
        g.transform().setPosition(at);
        auto& sphere = g.addComponent<eng::SphereCollider>();
        sphere.radius = 0.5f;
        sphere.isTrigger = true;
        return g.addComponent<Bomb>();
    }
    // Seconds of frames until `bomb` is spent; -1 when it never goes off within `limit`.
    float SpentAfter(Bomb& bomb, float limit) {
        // The check comes before the step, so the result is the time of the frames already run,
        // and a bomb spent on entry gives 0. A result of -1 fails the callers' comparison with
        // 0.1.
        for (float t = 0; t <= limit; t += kFrame) {
            if (!bomb.enabled()) return t;
            world->frame(kFrame);
        }
        return -1;
    }
    std::unique_ptr<eng::World> world;
};

TEST_F(ObjectsBomb, AnExplosionSetsOffNeighboursWithinEightOneAfterAnother) {
    // With a radius of 0.5, the second's near side is 7.3 from the first. The third's is 14.5 from
    // the first but 6.7 from the second, and the far one's is 14.5 from the third. The fifth bomb
    // is only 3 away, so nothing but its layer keeps it out.
    Bomb& first = Place({0, 0, 0});
    Bomb& second = Place({7.8f, 0, 0});  // its collider reaches within 8 of the first
    Bomb& third = Place({15, 0, 0});     // within 8 of the second only
    Bomb& far = Place({30, 0, 0});
    Bomb& otherLayer = Place({0, 3, 0}, eng::Layers::kUIFront);
    world->frame(kFrame);
    first.Explode();
    EXPECT_FALSE(first.enabled());
    EXPECT_NEAR(second.mCountdown, Bomb::CHAIN_DELAY, 1e-6f);
    EXPECT_EQ(third.mCountdown, 0) << "not yet: only the second reaches it";
    const float secondAt = SpentAfter(second, 1);
    EXPECT_NEAR(secondAt, 0.1f, kFrame + 1e-4f);
    // Time counts from 0 again here, once the second is spent, so the third goes off about 0.2
    // after the first.
    EXPECT_NEAR(SpentAfter(third, 1), 0.1f, kFrame + 1e-4f) << "a tenth after the second";
    world->frame(kFrame);
    EXPECT_TRUE(far.enabled());
    EXPECT_EQ(far.mCountdown, 0);
    EXPECT_TRUE(otherLayer.enabled()) << "the chain looks at the default layer only";
    for (Bomb* b : {&first, &second, &third})
        EXPECT_FALSE(b->gameObject().getComponent<eng::Collider>()->enabled()) << "spent bombs are never found again";
}

TEST_F(ObjectsBomb, ACountdownRunningOrSpentIsNotRestarted) {
    Bomb& a = Place({0, 0, 0});
    Bomb& b = Place({3, 0, 0});
    world->frame(kFrame);
    b.StartExplodeCountdown(2);
    a.Explode();
    EXPECT_NEAR(b.mCountdown, 2, 1e-6f) << "a neighbour's blast leaves a running countdown";
    b.StartExplodeCountdown(5);
    EXPECT_NEAR(b.mCountdown, 2, 1e-6f);
    // Made after the blast and 20 away, so only the direct call can set it off; no frame runs
    // before the check.
    Bomb& c = Place({-20, 0, 0});
    c.StartExplodeCountdown(0);
    EXPECT_FALSE(c.enabled()) << "no duration: at once";
}

// A fan blowing up from the origin: wind 2 wide and 8 long in two volumes.
class ObjectsFan : public ::testing::Test {
public:
    // The members are public because the cases' lambdas call them through an ObjectsFan reference,
    // which protected access would refuse even inside a derived test class.
    void SetUp() override {
        eng::registerRenderComponents();
        eng::registerPhysicsComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR); // the wind's clipping material
        world = std::make_unique<eng::World>();
    }
    void TearDown() override {
        world.reset();
        eng::Resources::setRoot("assets");
    }
    Fan& Place(bool obstructable) {
        // The children, their names and their tags are in place before the Fan is added and the
        // first frame runs, because the fan gathers its blade, volumes and material itself.
        // obstructable is also set before that frame.
        eng::GameObject& g = world->createObject("Fan");
        world->createObject("Kipas", &g.transform());
        eng::GameObject& wind = world->createObject("WindArea", &g.transform());
        // The children's sizes are multiplied by this scale: x 0.25 becomes 0.5, a width of 0.5
        // becomes 1 and a height of 1 becomes 8. The volumes cover x from 0 to 1 and from -1 to 0;
        // the right one is made first, so it is index 0.
        wind.transform().setLocalScale({2, 8, 1});
        wind.addComponent<eng::MeshRenderer>();
        for (float x : {0.25f, -0.25f}) {
            eng::GameObject& v = world->createObject("Wind", &wind.transform());
            v.setTag("FanArea");
            v.transform().setLocalPosition({x, 0.5f, 0});
            auto& box = v.addComponent<eng::BoxCollider>();
            box.size = {0.5f, 1, 1};
            box.isTrigger = true; // in the probes' way, and never what they see
        }
        Fan& fan = g.addComponent<Fan>();
        fan.obstructable = obstructable;
        world->frame(kFrame);
        return fan;
    }
    // A drawn segment whose bottom lies `height` above the fan, on the line x = `x`.
    void Segment(float x, float height) {
        eng::GameObject& seg = world->createObject("LineSegment(Clone)");
        seg.setTag("Line");
        seg.transform().setPosition({x, height + 0.15f, 0});
        seg.addComponent<eng::Rigidbody>().isKinematic = true;
        eng::GameObject& shape = world->createObject("Shape", &seg.transform());
        auto& cap = shape.addComponent<eng::CapsuleCollider>();
        cap.radius = 0.15f;
        cap.height = 1.2f;
        cap.direction = 2;
    }
    void Wall(float height) {
        eng::GameObject& g = world->createObject("Wall");
        g.transform().setPosition({0, height, 0});
        g.addComponent<eng::BoxCollider>().size = {4, 0.5f, 2};
    }
    std::unique_ptr<eng::World> world;
};

TEST_F(ObjectsFan, TheRoadCutsEachSideOfAnObstructableFansWind) {
    // The wind is measured from 1 above the fan and divided by its length of 8: a road at 6 leaves
    // (6 - 1) / 8 = 5/8, one at 4 leaves 3/8. A road at 0.5 lies below that start and gives 0, not
    // a negative scale. The wall has no "Line" tag and stands before the road, so the wind keeps
    // its full length.
    struct Case {
        const char* name;
        bool obstructable;
        std::function<void(ObjectsFan&)> build;
        float right, left; // the volumes' y scale after the check
    };
    const Case cases[] = {
        {"road 6 up on the right line", true, [](ObjectsFan& t) { t.Segment(0.5f, 6); }, 5.0f / 8, 1},
        {"road across both lines", true,
         [](ObjectsFan& t) {
             t.Segment(0.5f, 6);
             t.Segment(-0.5f, 4);
         },
         5.0f / 8, 3.0f / 8},
        {"road beyond the wind's reach", true, [](ObjectsFan& t) { t.Segment(0.5f, 8.5f); }, 1, 1},
        {"a wall before the road", true, [](ObjectsFan& t) { t.Wall(3); t.Segment(0.5f, 6); }, 1, 1},
        {"road right on the fan", true, [](ObjectsFan& t) { t.Segment(0.5f, 0.5f); }, 0, 1},
        {"a fan the road cannot block", false, [](ObjectsFan& t) { t.Segment(0.5f, 6); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no segment or wall from the case before is still in the
        // way.
        world = std::make_unique<eng::World>();
        Fan& fan = Place(c.obstructable);
        c.build(*this);
        fan.CheckObstruction();
        ASSERT_EQ(fan.mWindCollider.size(), 2u);
        EXPECT_NEAR(fan.mWindCollider[0]->localScale().y, c.right, 1e-3f);
        EXPECT_NEAR(fan.mWindCollider[1]->localScale().y, c.left, 1e-3f);
        const eng::Vec4 clip = fan.mWindMaterial->getVector("_ClipBase1");
        // Undoes the scale to get the height back: 5/8 * 8 + 1 = 6, the underside of the road on
        // the right line.
        const eng::Vec3 hit(0.5f, c.right * 8 + 1, 0);
        if (c.right > 0 && c.right < 1) {
            EXPECT_NEAR(glm::length(glm::vec3(clip) - hit), 0, 1e-3f) << "clipped at the road";
        }
        if (c.right == 1 && c.obstructable) {
            EXPECT_NEAR(clip.y, 10000, 1e-2f) << "nothing clipped";
        }
    }
}

TEST_F(ObjectsFan, BladeSpinsTwicePerSecondAndTheWindScrollsWrapped) {
    Fan& fan = Place(true);
    EXPECT_NEAR(fan.mWindMaterial->getTextureScale("_MainTex").y, 0.8f, 1e-5f) << "once every 10 of wind";
    // Both start close to where the offset wraps. The expected 0.0025 is 1.0025 less one whole
    // texture, and -0.24 is -1.24 plus one.
    fan.mWindOffset = {0.99f, -0.99f};
    const float angle = fan.mFanBlade->localEulerAngles().y;
    world->frame(0.125f);
    EXPECT_NEAR(fan.mWindOffset.x, 0.0025f, 1e-4f);
    EXPECT_NEAR(fan.mWindOffset.y, -0.24f, 1e-4f);
    EXPECT_EQ(fan.mWindMaterial->getTextureOffset("_MainTex"), fan.mWindOffset);
    // Two turns a second are 720 degrees, so 0.125 seconds give 90. Adding 360 before the
    // remainder keeps a turn past zero positive: from 300 to 30 is -270 + 360 = 90.
    EXPECT_NEAR(std::fmod(fan.mFanBlade->localEulerAngles().y - angle + 360, 360), 90, 0.01f);
}

TEST(ObjectsPortal, GlowPulsesSlowlyIdleAndFastDuringAPassage) {
    // Idle, the glow swings 0.1 around 0.7 with a period of 2 seconds, so 5.5 falls on the same
    // point as 1.5. Active, it swings 0.1 around 0.9 once a second, so 3.25 matches 0.25.
    struct Sample {
        bool active;
        float at, multiplier; // seconds into the state
    };
    const Sample samples[] = {
        {false, 0, 0.7f}, {false, 0.5f, 0.8f}, {false, 1.0f, 0.7f}, {false, 1.5f, 0.6f}, {false, 5.5f, 0.6f},
        {true, 0, 0.9f},  {true, 0.25f, 1.0f}, {true, 0.75f, 0.8f}, {true, 3.25f, 1.0f},
    };
    for (const Sample& c : samples) {
        SCOPED_TRACE(std::string(c.active ? "active" : "idle") + " at " + std::to_string(c.at));
        eng::World world;
        eng::GameObject& g = world.createObject("PortalA");
        world.createObject("Light", &g.transform()).addComponent<eng::MeshRenderer>();
        Portal& portal = g.addComponent<Portal>();
        world.frame(0); // start
        if (c.active) portal.Activate();
        else portal.Deactivate();
        // Frames of zero length let the start and the new state take effect without using up any
        // time, so the samples count from exactly 0.
        world.frame(0);
        // Rounding keeps a product just under a whole number from losing a frame: 0.25 seconds are
        // 15 frames.
        for (int i = 0; i < static_cast<int>(std::lround(c.at * 60)); ++i) world.frame(kFrame);
        EXPECT_NEAR(portal.mMaterial->getFloat("_Multiplier"), c.multiplier, 1e-3f);
        // The timer stays within one period of its state instead of growing with the time spent in
        // it.
        EXPECT_LE(portal.mTimer, c.active ? 1.0f : 2.0f);
    }
}

} // namespace
