// A four-wheel body driven over the road kinds the game builds: many small round
// segments (flat and a 20 degree climb) and one triangle-mesh ground.
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;
constexpr float kSlope = 20.0f * math::kDeg2Rad;
constexpr float kSlopeStart = 6.0f;

// Height of the road's top surface along x.
float flatGround(float) { return 0; }
float climb(float x) { return x < kSlopeStart ? 0 : (x - kSlopeStart) * std::tan(kSlope); }

struct Vehicle {
    GameObject* root;
    Rigidbody* body;
    std::vector<WheelCollider*> wheels;
};

// 100 kg body facing +x, held in the play plane, wheels 1.2 m apart front to back.
Vehicle makeVehicle(World& w, const Vec3& at) {
    GameObject& g = w.createObject("Bike");
    g.transform().setPosition(at);
    g.transform().setRotation(math::euler(0, 90, 0));
    auto& rb = g.addComponent<Rigidbody>();
    rb.mass = 100;
    rb.drag = 0.05f;
    rb.constraints = RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                     RigidbodyConstraints::FreezeRotationY;
    auto& box = g.addComponent<BoxCollider>();
    box.size = {0.6f, 0.3f, 1.4f};
    box.center = {0, 0.1f, 0};
    Vehicle v{&g, &rb, {}};
    for (float side : {-0.25f, 0.25f})
        for (float along : {-0.6f, 0.6f}) {
            GameObject& wg = w.createObject("Wheel", &g.transform());
            wg.transform().setLocalPosition({side, -0.1f, along});
            auto& wc = wg.addComponent<WheelCollider>();
            wc.radius = 0.25f;
            wc.suspensionDistance = 0.2f;
            wc.spring = 5000;
            wc.damper = 600;
            wc.mass = 5;
            v.wheels.push_back(&wc);
        }
    return v;
}

// Segments as the drawing places them: copies 0.2 apart along the stroke, each a root
// with a still kinematic body and a round collider on a child, never turned.
void segmentRoad(World& w, const std::function<float(float)>& top, float from, float to) {
    const float r = 0.15f;
    float x = from;
    while (x < to) {
        GameObject& seg = w.createObject("LineSegment(Clone)");
        seg.setTag("Line");
        seg.transform().setPosition({x, top(x) - r, 0});
        seg.addComponent<Rigidbody>().isKinematic = true;
        GameObject& shape = w.createObject("Shape", &seg.transform());
        auto& cap = shape.addComponent<CapsuleCollider>();
        cap.radius = r;
        cap.height = 1.2f;
        cap.direction = 2;
        // Equal spacing along the stroke, as the finger samples it.
        float slope = (top(x + 0.01f) - top(x)) / 0.01f;
        x += 0.2f / std::sqrt(1 + slope * slope);
    }
}

void meshGround(World& w, const std::function<float(float)>& top, float from, float to) {
    std::vector<Vec2> outline;
    for (float x = from; x <= to + 1e-3f; x += 1.0f) outline.emplace_back(x, top(x));
    outline.emplace_back(to, -2.0f);
    outline.emplace_back(from, -2.0f);
    GameObject& g = w.createObject("Ground");
    g.addComponent<MeshCollider>().setExtrudedPolygon(outline, 2.0f);
}

struct Drive {
    float restingForce = 0;  // N per wheel, averaged at rest
    float peakForce = 0;     // N, any wheel while driving
    float lowestClearance = 1e9f;
    Vec3 end{0};
};

Drive drive(const std::function<void(World&)>& buildGround, const std::function<float(float)>& top, float seconds) {
    World w;
    PhysicsWorld& physics = PhysicsWorld::of(w);
    buildGround(w);
    Vehicle v = makeVehicle(w, {0, top(0) + 0.45f, 0});
    Drive d;
    for (int i = 0; i < 50; ++i) physics.step(kDt); // settle
    for (int i = 0; i < 10; ++i) {
        physics.step(kDt);
        for (auto* wc : v.wheels) d.restingForce += wc->suspensionForce() / 40.0f;
    }
    for (auto* wc : v.wheels) wc->motorTorque = 30;
    int n = static_cast<int>(seconds / kDt);
    for (int i = 0; i < n; ++i) {
        physics.step(kDt);
        Vec3 p = v.root->transform().position();
        for (auto* wc : v.wheels) d.peakForce = std::max(d.peakForce, wc->suspensionForce());
        d.lowestClearance = std::min(d.lowestClearance, p.y - top(p.x));
    }
    d.end = v.root->transform().position();
    return d;
}

struct DriveCase {
    const char* name;
    std::function<void(World&)> ground;
    std::function<float(float)> top;
    float seconds;
    float minX;
    bool flat;
};

TEST(PhysicsDriving, FourWheelBodyDrivesSmoothlyOnEveryRoadKind) {
    std::vector<DriveCase> cases = {
        {"segments, flat", [](World& w) { segmentRoad(w, flatGround, -3, 60); }, flatGround, 4, 25, true},
        {"segments, 20 degree climb", [](World& w) { segmentRoad(w, climb, -3, 40); }, climb, 5, 18, false},
        {"mesh, flat", [](World& w) { meshGround(w, flatGround, -3, 60); }, flatGround, 4, 25, true},
        {"mesh, 20 degree climb", [](World& w) { meshGround(w, climb, -3, 40); }, climb, 5, 18, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drive d = drive(c.ground, c.top, c.seconds);
        EXPECT_NEAR(d.restingForce, 100 * 9.81f / 4, 5.0f) << "the wheels carry the body at rest";
        EXPECT_GT(d.lowestClearance, 0.1f) << "the body never sinks into the road";
        EXPECT_GT(d.end.x, c.minX) << "it keeps driving";
        EXPECT_NEAR(d.end.z, 0, 1e-4f);
        if (c.flat) {
            EXPECT_LT(d.peakForce, 2 * d.restingForce) << "peak " << d.peakForce << " N";
        } else {
            EXPECT_GT(d.end.y, climb(c.minX) - 0.1f) << "it climbed";
        }
        std::printf("[ %s ] rest %.1f N, peak %.1f N (%.2fx), end (%.1f, %.2f)\n", c.name, d.restingForce, d.peakForce,
                    d.peakForce / d.restingForce, d.end.x, d.end.y);
    }
}

TEST(PhysicsDriving, TheSameSceneSteppedTwiceGivesIdenticalPoses) {
    auto run = [] {
        World w;
        PhysicsWorld& physics = PhysicsWorld::of(w);
        segmentRoad(w, climb, -3, 20);
        Vehicle v = makeVehicle(w, {0, 0.45f, 0});
        for (auto* wc : v.wheels) wc->motorTorque = 30;
        for (int i = 0; i < 150; ++i) physics.step(kDt);
        return std::make_pair(v.root->transform().position(), v.root->transform().rotation());
    };
    auto a = run();
    auto b = run();
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    EXPECT_GT(a.first.x, 3) << "the scene did something";
}

// The physics shortcuts (box and segment pairs too far apart for a contact skip the
// distance search; a wheel's cast gathers only what comes before its last ground) change
// nothing: over a plain road (where the wheels touch two segments at once), scribbled
// piles with segments sticking out, boxes tumbling and sliding onto them, and a road taken
// away under the wheels, every step comes out exactly as with the plain searches.
TEST(PhysicsDriving, ShortcutsChangeNothing) {
    struct Case {
        const char* name;
        std::function<float(float)> ground;
        int passes;
        float roughness; // m: how far passes stray up and down
        bool bike;
        Vec3 throwSpeed;
        int eraseAt = -1; // step at which the segments under the bike go
        int logs = 0;     // loose round logs lying across the road ahead
    };
    const std::vector<Case> cases = {
        {"riding a plain road", flatGround, 1, 0, true, {}},
        {"riding over a rough scribble", flatGround, 12, 0.3f, true, {}},
        {"riding up a scribbled climb", climb, 12, 0.2f, true, {}},
        {"the road taken away under the wheels", flatGround, 3, 0.05f, true, {}, 60},
        {"riding over loose logs", flatGround, 1, 0, true, {}, -1, 6},
        {"a box tumbling onto the scribble", flatGround, 12, 0.1f, false, {0, -2, 0}},
        {"a box thrown along the scribble", flatGround, 12, 0.15f, false, {4, 0.5f, 0.3f}},
    };
    auto run = [](const Case& c, bool shortcuts) {
        PhysicsWorld::setShortcuts(shortcuts);
        World w;
        PhysicsWorld& physics = PhysicsWorld::of(w);
        for (int pass = 0; pass < c.passes; ++pass) {
            const float lift = c.roughness * std::sin(1.7f * pass), shift = pass ? 0.07f * std::sin(2.3f * pass + 1) : 0;
            segmentRoad(w, [&](float x) { return c.ground(x) + lift; }, -3 + shift, 12);
        }
        for (int i = 0; i < c.logs; ++i) {
            GameObject& log = w.createObject("Log");
            log.transform().setPosition({1.5f + 1.1f * i, 0.1f, 0});
            auto& rb = log.addComponent<Rigidbody>();
            rb.mass = 8;
            auto& cap = log.addComponent<CapsuleCollider>();
            cap.radius = 0.1f;
            cap.height = 1.4f;
            cap.direction = 2;
        }
        Rigidbody* body = nullptr;
        if (c.bike) {
            Vehicle v = makeVehicle(w, {0, 0.4f + c.roughness, 0});
            for (auto* wc : v.wheels) wc->motorTorque = 40;
            body = v.body;
        } else {
            GameObject& box = w.createObject("Crate");
            box.transform().setPosition({0, 1, 0.1f});
            box.transform().setRotation(math::euler(25, 40, 15));
            body = &box.addComponent<Rigidbody>();
            body->mass = 20;
            box.addComponent<BoxCollider>().size = {0.5f, 0.3f, 0.8f};
            body->setVelocity(c.throwSpeed);
        }
        std::vector<std::pair<Vec3, Quat>> poses;
        for (int i = 0; i < 250; ++i) {
            if (i == c.eraseAt) {
                const float x = body->transform().position().x;
                for (GameObject* g : w.findAllWithTag("Line"))
                    if (std::fabs(g->transform().position().x - x) < 1.5f) g->setActive(false);
            }
            physics.step(kDt);
            poses.emplace_back(body->transform().position(), body->transform().rotation());
        }
        PhysicsWorld::setShortcuts(true);
        return poses;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = run(c, false), shortcuts = run(c, true);
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(shortcuts[i].first, plain[i].first) << "step " << i;
            ASSERT_EQ(shortcuts[i].second, plain[i].second) << "step " << i;
        }
        EXPECT_GT(glm::length(plain.back().first - plain.front().first), 0.3f) << "it moved";
    }
}

// The wheels' casts in closed form against boxes, capsules and spheres land where Bullet's
// own continuous cast does, from bikes dropped at a cloud of heights and tilts over
// segments, blocks turned into slopes and steps, loose balls, a mesh (Bullet's own test
// on both sides) and an edge to fall off. Both stop within 1 mm of contact, so a wheel's
// force may differ by the spring over that millimetre; nearly always it is the same.
TEST(PhysicsDriving, ClosedFormWheelCastsMatchBulletsCast) {
    struct Case {
        const char* name;
        std::function<void(World&)> ground;
    };
    auto block = [](World& w, const Vec3& at, const Vec3& size, float tilt) {
        GameObject& g = w.createObject("Block");
        g.transform().setPosition(at);
        g.transform().setRotation(math::euler(0, 0, tilt));
        g.addComponent<BoxCollider>().size = size;
    };
    const std::vector<Case> cases = {
        {"a scribbled road", [](World& w) {
             for (int pass = 0; pass < 3; ++pass)
                 segmentRoad(w, [&](float x) { return 0.05f * pass + 0.1f * std::sin(x); }, -3 + 0.07f * pass, 6);
         }},
        {"blocks: a slope and steps", [&](World& w) {
             block(w, {-2, -0.5f, 0}, {4, 1, 3}, 0);
             block(w, {0, -0.1f, 0}, {3, 1, 3}, 12);
             for (int i = 0; i < 4; ++i) block(w, {2 + 0.7f * i, -0.4f + 0.08f * i, 0}, {0.7f, 1, 3}, 0);
         }},
        {"balls on a block", [&](World& w) {
             block(w, {0, -0.5f, 0}, {10, 1, 3}, 0);
             for (int i = 0; i < 6; ++i) {
                 GameObject& g = w.createObject("Ball" + std::to_string(i));
                 g.transform().setPosition({-2 + 0.9f * i, 0.05f, (i % 2 ? 0.25f : -0.25f)});
                 g.addComponent<SphereCollider>().radius = 0.12f;
             }
         }},
        {"a mesh", [](World& w) { meshGround(w, [](float x) { return 0.2f * std::sin(x); }, -3, 6); }},
        {"the edge of a block", [&](World& w) { block(w, {-1.5f, -0.5f, 0}, {4, 1, 3}, 0); }},
    };
    struct Wheel {
        std::string ground;
        float force;
    };
    auto drop = [](const Case& c, const Vec3& at, float tilt, bool closedForms) {
        PhysicsWorld::setClosedForms(closedForms);
        World w;
        c.ground(w);
        Vehicle v = makeVehicle(w, at);
        v.root->transform().setRotation(math::euler(0, 0, tilt) * v.root->transform().rotation());
        PhysicsWorld::of(w).step(kDt);
        PhysicsWorld::setClosedForms(true);
        std::vector<Wheel> out;
        for (auto* wc : v.wheels)
            out.push_back({wc->groundCollider() ? wc->groundCollider()->gameObject().name() : "-", wc->suspensionForce()});
        return out;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int grounded = 0, same = 0, wheels = 0;
        for (int i = 0; i < 30; ++i) {
            const Vec3 at{-2.5f + 5 * u(rng), 0.3f + 0.3f * u(rng), 0};
            const float tilt = -15 + 30 * u(rng);
            const auto plain = drop(c, at, tilt, false), fast = drop(c, at, tilt, true);
            for (size_t k = 0; k < plain.size(); ++k) {
                ASSERT_EQ(fast[k].ground, plain[k].ground) << "drop " << i << ", wheel " << k;
                EXPECT_NEAR(fast[k].force, plain[k].force, 5000 * 1.1e-3f) << "drop " << i << ", wheel " << k;
                grounded += plain[k].ground != "-";
                same += std::fabs(fast[k].force - plain[k].force) < 0.05f;
                ++wheels;
            }
        }
        EXPECT_GT(grounded, 20) << "the wheels stood on it";
        EXPECT_GT(same, wheels * 9 / 10) << "nearly always the same force";
    }
}

TEST(PhysicsDriving, WheelsStandOnTheRoadInsideTriggerVolumes) {
    World w;
    PhysicsWorld& physics = PhysicsWorld::of(w);
    segmentRoad(w, flatGround, -3, 10);
    GameObject& wind = w.createObject("Wind");
    wind.setTag("FanArea");
    auto& volume = wind.addComponent<BoxCollider>();
    volume.size = {20, 6, 4};
    volume.isTrigger = true;
    Vehicle v = makeVehicle(w, {0, 0.45f, 0});
    for (int i = 0; i < 60; ++i) physics.step(kDt);
    for (auto* wc : v.wheels) {
        ASSERT_TRUE(wc->isGrounded());
        EXPECT_EQ(wc->groundCollider()->gameObject().name(), "Shape");
        EXPECT_NEAR(wc->suspensionForce(), 100 * 9.81f / 4, 5.0f);
    }
}

// Passes drawn over and over, each a little lower and shifted: the wheels find the top of
// the pile and the bike stands exactly as on the top pass alone.
TEST(PhysicsDriving, WheelsOverAPileStandOnItsTopAsOnOneRoad) {
    auto settle = [](int passes) {
        World w;
        PhysicsWorld& physics = PhysicsWorld::of(w);
        segmentRoad(w, flatGround, -3, 3);
        for (int k = 1; k < passes; ++k)
            segmentRoad(w, [k](float) { return -0.004f * k; }, -3 + 0.013f * k, 3);
        Vehicle v = makeVehicle(w, {0, 0.45f, 0});
        for (int i = 0; i < 60; ++i) physics.step(kDt);
        std::vector<float> tops;
        for (auto* wc : v.wheels) tops.push_back(wc->groundCollider() ? wc->groundCollider()->transform().position().y + 0.15f : -1);
        return std::make_pair(v.root->transform().position().y, tops);
    };
    auto [alone, aloneTops] = settle(1);
    auto [piled, piledTops] = settle(40);
    EXPECT_NEAR(piled, alone, 1e-3f);
    for (float top : piledTops) EXPECT_NEAR(top, 0, 1e-4f) << "stands on the top pass";
}

TEST(PhysicsDriving, WheelPoseRestsOnTheSuspensionAndSpins) {
    World w;
    PhysicsWorld& physics = PhysicsWorld::of(w);
    segmentRoad(w, flatGround, -3, 20);
    Vehicle v = makeVehicle(w, {0, 0.45f, 0});
    for (int i = 0; i < 60; ++i) physics.step(kDt);
    Vec3 p;
    Quat q;
    v.wheels[0]->getWorldPose(p, q);
    EXPECT_NEAR(p.y, 0.25f, 0.02f) << "the wheel's bottom touches the road's top";
    for (auto* wc : v.wheels) wc->motorTorque = 30;
    for (int i = 0; i < 30; ++i) physics.step(kDt);
    Quat q2;
    v.wheels[0]->getWorldPose(p, q2);
    EXPECT_GT(v.wheels[0]->rpm(), 10);
    EXPECT_GT(math::angle(q * Vec3(0, 1, 0), q2 * Vec3(0, 1, 0)), 1.0f) << "spins about its axle";
}

} // namespace
