// Level objects on the physics module: the bomb chain.
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "objects/Bomb.h"

#include <gtest/gtest.h>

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
        for (float t = 0; t <= limit; t += kFrame) {
            if (!bomb.enabled()) return t;
            world->frame(kFrame);
        }
        return -1;
    }
    std::unique_ptr<eng::World> world;
};

TEST_F(ObjectsBomb, AnExplosionSetsOffNeighboursWithinEightOneAfterAnother) {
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
    Bomb& c = Place({-20, 0, 0});
    c.StartExplodeCountdown(0);
    EXPECT_FALSE(c.enabled()) << "no duration: at once";
}

} // namespace
