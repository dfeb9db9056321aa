/*
 * Exercises the physics engine through its public components: a test builds a small scene, steps
 * it by hand and compares velocities, contact events or query hits with numbers worked out from
 * the geometry. Events arrive through a recording component, and are read after the step that
 * should have delivered them. Moves made through a transform are mostly checked by a query with no
 * step in between, since queries must follow them at once. Many scenes share a kinematic road
 * segment whose body sits on the parent and whose capsule sits on the child, and the step
 * statistics show whether such still colliders were packed.
 */
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace eng;

namespace {

// Step length in seconds. Expected velocities are derived from it: a force of 10 on mass 2 gives
// 10 / 2 * 0.02 = 0.1 after one step, so changing it changes the expected values below.
constexpr float kDt = 0.02f;

// Writes every contact event it receives as "<kind>:<other object>".
struct Recorder : Component {
    // Kept in order of arrival, so tests can compare the whole sequence or just the last entry.
    // Nothing clears it between steps.
    std::vector<std::string> events;
    void onTriggerEnter(Collider& other) override { events.push_back("enter:" + other.gameObject().name()); }
    void onTriggerExit(Collider& other) override { events.push_back("exit:" + other.gameObject().name()); }
    // The prefix is "hit", so a solid contact can't be mistaken for a trigger's "enter" in the
    // same log.
    void onCollisionEnter(const Collision& c) override { events.push_back("hit:" + c.collider->gameObject().name()); }
};

// A fresh world for each test, with helpers that create objects, bodies and colliders in it. Table
// tests that need a clean scene per row build a local World instead and leave this one empty.
struct PhysicsFixture : ::testing::Test {
    World world;
    // Must stay declared after world: members are initialised in declaration order, and this
    // reference is obtained from the finished world.
    PhysicsWorld& physics = PhysicsWorld::of(world);

    // The position is set after the parent is attached and is in world space: a child placed at y
    // 1.5 under a parent at y 1 ends up 0.5 above it, not 1.5.
    GameObject& object(const std::string& name, const Vec3& at, Transform* parent = nullptr) {
        GameObject& g = world.createObject(name, parent);
        g.transform().setPosition(at);
        return g;
    }
    // Gravity is off unless asked for and angular drag is zero, so a velocity given by a test
    // isn't altered by either. It adds no collider; the test does that itself.
    Rigidbody& body(GameObject& g, float mass = 1, bool gravity = false) {
        auto& rb = g.addComponent<Rigidbody>();
        rb.mass = mass;
        rb.useGravity = gravity;
        rb.angularDrag = 0;
        return rb;
    }
    // The collider keeps its default dimensions, which the tests count on: a sphere of radius 0.5
    // and a box with sides of 1. Sizes are changed afterwards through the returned reference.
    template <class C>
    C& collider(GameObject& g, bool trigger = false) {
        auto& c = g.addComponent<C>();
        c.setTrigger(trigger);
        return c;
    }
    // Advances physics alone, without World::frame. A test that needs end-of-frame work, such as
    // destruction, has to run a frame itself.
    void steps(int n) {
        for (int i = 0; i < n; ++i) physics.step(kDt);
    }
};

// --- forces, drag and the explosion push ---

struct ForceCase {
    const char* name;
    // Runs once, after the body has joined the world and just before the measured step.
    std::function<void(Rigidbody&)> push;
    float mass, drag;
    bool gravity;
    // Velocity after the one measured step, starting from rest, compared per axis within 1e-4.
    Vec3 expected;
};

// The modes differ in what divides and scales the push: Force uses mass and step length,
// Acceleration only step length, Impulse only mass, VelocityChange neither. Drag then multiplies
// the result by 1 - drag * dt, held at zero: 10 * (1 - 0.02) = 9.8, while drag 100 would give a
// factor of -1 and so stops the body.
TEST_F(PhysicsFixture, ForcesAndDragGiveExactVelocitiesAfterOneStep) {
    const float g = 9.81f;
    // Explosions are measured from the nearest point of the collider. From x = -3 the sphere's
    // surface at -0.5 is 2.5 away, so the strength is 15 * (1 - 2.5 / 10) = 11.25. The upward
    // modifier only bends the direction, to (2.5, 3, 0) normalised. A radius of zero means no
    // falloff, and a blast inside the collider has distance zero, hence the full 15 directed from
    // the blast point to the centre of mass.
    std::vector<ForceCase> cases = {
        {"force", [](Rigidbody& rb) { rb.addForce({10, 0, 0}, ForceMode::Force); }, 2, 0, false, {0.1f, 0, 0}},
        {"acceleration", [](Rigidbody& rb) { rb.addForce({10, 0, 0}, ForceMode::Acceleration); }, 2, 0, false, {0.2f, 0, 0}},
        {"impulse", [](Rigidbody& rb) { rb.addForce({10, 0, 0}, ForceMode::Impulse); }, 2, 0, false, {5, 0, 0}},
        {"velocity change ignores mass", [](Rigidbody& rb) { rb.addForce({3, 0, 0}, ForceMode::VelocityChange); }, 5, 0, false, {3, 0, 0}},
        {"forces accumulate until the step",
         [](Rigidbody& rb) {
             // This adds 4 whatever the mass, and the impulse below adds 4 / 2 = 2, so both
             // together must give 6.
             rb.addForce({0, 4, 0}, ForceMode::VelocityChange);
             rb.addForce({0, 4, 0}, ForceMode::Impulse);
         },
         2, 0, false, {0, 6, 0}},
        {"drag after the forces", [](Rigidbody& rb) { rb.addForce({10, 0, 0}, ForceMode::VelocityChange); }, 1, 1, false, {9.8f, 0, 0}},
        {"drag never reverses", [](Rigidbody& rb) { rb.addForce({10, 0, 0}, ForceMode::VelocityChange); }, 1, 100, false, {0, 0, 0}},
        {"gravity is a step force", [](Rigidbody&) {}, 3, 0.5f, true, {0, -g * kDt * 0.99f, 0}},
        {"explosion, velocity change",
         [](Rigidbody& rb) { rb.addExplosionForce(15, {-3, 0, 0}, 10, 3, ForceMode::VelocityChange); }, 7, 0, false,
         glm::normalize(Vec3(2.5f, 3, 0)) * 11.25f},
        {"explosion beyond its radius", [](Rigidbody& rb) { rb.addExplosionForce(15, {-20, 0, 0}, 10, 3, ForceMode::VelocityChange); },
         1, 0, false, {0, 0, 0}},
        {"explosion without falloff", [](Rigidbody& rb) { rb.addExplosionForce(15, {-3, 0, 0}, 0, 0, ForceMode::VelocityChange); },
         1, 0, false, {15, 0, 0}},
        {"explosion from inside pushes from the centre of mass",
         [](Rigidbody& rb) { rb.addExplosionForce(15, {0.1f, 0, 0}, 10, 3, ForceMode::VelocityChange); }, 1, 0, false,
         glm::normalize(Vec3(-0.1f, 3, 0)) * 15.0f},
        {"explosion as a force divides by mass",
         [](Rigidbody& rb) { rb.addExplosionForce(100, {-3, 0, 0}, 0, 0, ForceMode::Force); }, 4, 0, false, {0.5f, 0, 0}},
    };
    // Each row gets its own world, so no velocity or pending force carries over from the row
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        PhysicsWorld& p = PhysicsWorld::of(w);
        GameObject& ball = w.createObject("Ball");
        auto& rb = ball.addComponent<Rigidbody>();
        rb.mass = c.mass;
        rb.drag = c.drag;
        // Gravity stays off during the joining step; otherwise the body would enter the measured
        // step already falling and every expected y would be off.
        rb.useGravity = false;
        ball.addComponent<SphereCollider>();
        p.step(kDt); // joins the world
        rb.useGravity = c.gravity;
        c.push(rb);
        p.step(kDt);
        Vec3 v = rb.velocity();
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
    }
}

// Pushes a body along free and frozen axes at once: the frozen parts must vanish exactly, while
// the free spin is only limited.
TEST_F(PhysicsFixture, FrozenAxesStayPutAndAngularSpeedIsCapped) {
    auto& g = object("Bike", {0, 0, 0});
    auto& rb = body(g);
    collider<BoxCollider>(g);
    rb.setConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                      RigidbodyConstraints::FreezeRotationY);
    steps(1);
    rb.addForce({1, 2, 3}, ForceMode::VelocityChange);
    // 80 rad/s is above the cap, so the spin about z must come out as 50. With angular drag at
    // zero it stays there through all five steps.
    rb.addTorque({0, 0, 80}, ForceMode::VelocityChange);
    // Aimed only at the two frozen rotation axes, so it must leave no trace in the angular
    // velocity.
    rb.addTorque({5, 5, 0}, ForceMode::VelocityChange);
    steps(5);
    EXPECT_FLOAT_EQ(rb.velocity().z, 0);
    EXPECT_FLOAT_EQ(g.transform().position().z, 0);
    EXPECT_FLOAT_EQ(rb.angularVelocity().x, 0);
    EXPECT_FLOAT_EQ(rb.angularVelocity().y, 0);
    EXPECT_NEAR(rb.angularVelocity().z, 50, 1e-3f);
}

// Covers the gap between switching a body's kinematic state and the next step that acts on it. A
// velocity set in that gap must survive the switch instead of being reset by it.
TEST_F(PhysicsFixture, AVelocitySetRightAfterTurningDynamicIsKept) {
    auto& g = object("Bike", {0, 0, 0});
    auto& rb = body(g);
    collider<BoxCollider>(g);
    rb.setKinematic(true);
    // Lets the physics world take the body in as kinematic first, so that the release below is a
    // real change of state.
    steps(2);
    // Released and launched in the same frame, before any step sees the switch.
    rb.setKinematic(false);
    rb.setVelocity({3, 4, 5});
    // Set after the velocity on purpose: the frozen z part, 5, has to be dropped while x and y are
    // kept.
    rb.setConstraints(RigidbodyConstraints::FreezePositionZ);
    steps(1);
    EXPECT_NEAR(rb.velocity().x, 3, 1e-4f);
    EXPECT_NEAR(rb.velocity().y, 4, 1e-4f);
    EXPECT_FLOAT_EQ(rb.velocity().z, 0);
    // Turning kinematic forgets the velocity, so a later release starts from rest.
    rb.setKinematic(true);
    steps(1);
    rb.setKinematic(false);
    steps(1);
    EXPECT_NEAR(rb.velocity().x, 0, 1e-4f);
}

// --- triggers and collisions ---

TEST_F(PhysicsFixture, TriggerOnAChildTellsTheChildAndItsBody) {
    auto& bike = object("Bike", {0, 0, 0});
    body(bike);
    auto& bikeLog = bike.addComponent<Recorder>();
    // The sensor has no body of its own, so its collider belongs to the bike's body. That is why
    // both objects are told about the same contact.
    auto& sensor = object("Sensor", {0, 0, 0}, &bike.transform());
    collider<SphereCollider>(sensor, true);
    auto& sensorLog = sensor.addComponent<Recorder>();
    // The wall spans x 0 to 1 and the sensor reaches x 0.5, so they overlap from the first step.
    auto& wall = object("Wall", {0.5f, 0, 0});
    collider<BoxCollider>(wall);
    auto& wallLog = wall.addComponent<Recorder>();
    wallLog.setEnabled(false); // disabled components are told too

    steps(1);
    EXPECT_EQ(sensorLog.events, std::vector<std::string>{"enter:Wall"});
    EXPECT_EQ(bikeLog.events, std::vector<std::string>{"enter:Wall"});
    // The other side is given the collider that touched it, the child's, and not the object that
    // holds the body.
    EXPECT_EQ(wallLog.events, std::vector<std::string>{"enter:Sensor"});
    steps(3);
    EXPECT_EQ(sensorLog.events.size(), 1u) << "enter is sent once while overlapping";

    // Only the parent moves. The sensor follows it to x 5, well clear of the wall, and a single
    // step must report the exit to both sides.
    bike.transform().setPosition({5, 0, 0});
    steps(1);
    EXPECT_EQ(sensorLog.events.back(), "exit:Wall");
    EXPECT_EQ(wallLog.events.back(), "exit:Sensor");
}

// A pair with a trigger in it is reported only if at least one side has a body. A kinematic body
// is enough, and it doesn't matter which of the two sides is the trigger.
TEST_F(PhysicsFixture, TriggerPairsNeedABodyOnOneSide) {
    struct Case {
        const char* name;
        bool aBody, aTrigger, bTrigger;
        // Whether the overlap is announced. Both sides get exactly one event or neither gets any.
        bool reports;
    };
    std::vector<Case> cases = {
        {"trigger on a kinematic body, trigger static", true, true, true, true},
        {"solid kinematic body in a static trigger", true, false, true, true},
        {"two static triggers", false, true, true, false},
        {"static trigger on static solid", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        PhysicsWorld& p = PhysicsWorld::of(w);
        GameObject& a = w.createObject("A");
        // Kinematic, so A stays where it is and the overlap can't depend on how the body moves.
        if (c.aBody) a.addComponent<Rigidbody>().isKinematic = true;
        a.addComponent<SphereCollider>().isTrigger = c.aTrigger;
        auto& aLog = a.addComponent<Recorder>();
        GameObject& b = w.createObject("B");
        b.transform().setPosition({0.3f, 0, 0});
        b.addComponent<BoxCollider>().isTrigger = c.bTrigger;
        auto& bLog = b.addComponent<Recorder>();
        p.step(kDt);
        EXPECT_EQ(aLog.events.size(), c.reports ? 1u : 0u);
        EXPECT_EQ(bLog.events.size(), c.reports ? 1u : 0u);
    }
}

// An exit is sent when shapes move apart, not when one of them ceases to take part. Game code that
// counts enters and exits can't rely on an exit in these three cases.
TEST_F(PhysicsFixture, ColliderLeavingATriggerSilentlySendsNoExit) {
    std::vector<std::pair<const char*, std::function<void(GameObject&)>>> ways = {
        {"collider disabled", [](GameObject& g) { g.getComponent<Collider>()->setEnabled(false); }},
        {"object deactivated", [](GameObject& g) { g.setActive(false); }},
        {"object destroyed", [](GameObject& g) { g.world()->destroy(g); }},
    };
    for (auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        World w;
        PhysicsWorld& p = PhysicsWorld::of(w);
        GameObject& zone = w.createObject("Zone");
        zone.addComponent<BoxCollider>().isTrigger = true;
        auto& zoneLog = zone.addComponent<Recorder>();
        GameObject& coin = w.createObject("Coin");
        coin.addComponent<Rigidbody>().useGravity = false;
        coin.addComponent<SphereCollider>();
        p.step(kDt);
        // Has to hold before the coin leaves: without a recorded enter, the missing exit would
        // prove nothing.
        ASSERT_EQ(zoneLog.events, std::vector<std::string>{"enter:Coin"});
        leave(coin);
        w.frame(kDt); // destruction lands at the end of the frame
        p.step(kDt);
        // A second step, so an exit that came one step late would be caught as well.
        p.step(kDt);
        EXPECT_EQ(zoneLog.events, std::vector<std::string>{"enter:Coin"});
    }
}

// Turning off detectCollisions removes the body from contacts, triggers and queries, yet it still
// moves and falls under gravity.
TEST_F(PhysicsFixture, BodyWithoutCollisionDetectionPassesThroughAndFiresNothing) {
    auto& floor = object("Floor", {0, -1, 0});
    collider<BoxCollider>(floor).setSize({10, 1, 10});
    auto& floorLog = floor.addComponent<Recorder>();
    auto& zone = object("Zone", {0, -3, 0});
    collider<BoxCollider>(zone, true);
    auto& zoneLog = zone.addComponent<Recorder>();

    auto& ghost = object("Ghost", {0, 0, 0});
    auto& rb = body(ghost, 1, true);
    // Set before the first step, so the ghost never takes part in a contact, not even for one
    // step.
    rb.detectCollisions = false;
    collider<SphereCollider>(ghost);
    auto& ghostLog = ghost.addComponent<Recorder>();
    // 60 steps are 1.2 s, a free fall of about 7 units, which takes the ghost through both the
    // floor at -1 and the zone at -3.
    steps(60);
    EXPECT_LT(ghost.transform().position().y, -5);
    EXPECT_TRUE(floorLog.events.empty());
    EXPECT_TRUE(zoneLog.events.empty());
    EXPECT_TRUE(ghostLog.events.empty());
    // The ray passes the x and z of all three objects, so two hits mean Floor and Zone were found
    // and Ghost was left out.
    EXPECT_TRUE(Physics::raycastAll({0, 5, 0}, {0, -1, 0}, 100).size() == 2) << "queries skip it too";
}

// The floor's top is at -0.5 and the ball's radius is 0.5, so the ball starts just touching. Two
// seconds of resting contact must still count as one collision.
TEST_F(PhysicsFixture, CollisionEnterReachesBothSidesOnce) {
    auto& floor = object("Floor", {0, -1, 0});
    collider<BoxCollider>(floor).setSize({10, 1, 10});
    auto& floorLog = floor.addComponent<Recorder>();
    auto& ball = object("Ball", {0, 0, 0});
    body(ball, 1, true);
    collider<SphereCollider>(ball);
    auto& ballLog = ball.addComponent<Recorder>();
    steps(100);
    EXPECT_EQ(ballLog.events, std::vector<std::string>{"hit:Floor"});
    EXPECT_EQ(floorLog.events, std::vector<std::string>{"hit:Ball"});
    EXPECT_NEAR(ball.transform().position().y, 0, 0.05f) << "rests on the floor";
}

TEST_F(PhysicsFixture, ChangesMadeInACallbackWaitForTheDispatchToEnd) {
    // Both sides of the pair must hear the enter even when the first side disables the other.
    struct Disabler : Component {
        // Disables the other collider in the middle of event delivery, which is the moment the
        // pair's second side might still be waiting for its own event.
        void onTriggerEnter(Collider& other) override { other.setEnabled(false); }
    };
    auto& zone = object("Zone", {0, 0, 0});
    collider<BoxCollider>(zone, true);
    zone.addComponent<Disabler>();
    auto& coin = object("Coin", {0, 0, 0});
    body(coin).isKinematic = true;
    collider<SphereCollider>(coin);
    auto& coinLog = coin.addComponent<Recorder>();
    steps(1);
    EXPECT_EQ(coinLog.events, std::vector<std::string>{"enter:Zone"});
    // Further steps with the coin's collider disabled add nothing: neither a repeated enter nor an
    // exit.
    steps(2);
    EXPECT_EQ(coinLog.events.size(), 1u);
}

// --- queries ---

struct Segment {
    // Holds the kinematic body and the "Line" tag. Both pointers are non-owning; the objects
    // belong to the world that made them.
    GameObject* root;
    // Holds the capsule and has no tag, so a hit's collider and its body lie on different objects.
    GameObject* shape;
};

// Builds a capsule lying along z with its body on the parent. The height includes the round ends:
// at height 1 and radius 0.15 the tips are at z ±0.5, the straight part covers z ±0.35, and the
// top is 0.15 above the given position. The ray and sweep tests take their expected distances from
// these figures.
Segment roadSegment(World& w, const Vec3& at, Transform* parent = nullptr) {
    GameObject& root = w.createObject("LineSegment(Clone)", parent);
    root.setTag("Line");
    root.transform().setPosition(at);
    root.addComponent<Rigidbody>().isKinematic = true;
    GameObject& child = w.createObject("Shape", &root.transform());
    auto& cap = child.addComponent<CapsuleCollider>();
    cap.radius = 0.15f;
    cap.height = 1.0f;
    cap.direction = 2;
    return {&root, &child};
}

// --- trigger pairs nobody hears ---

TEST(PhysicsHearing, OnlyTypesThatOverrideATriggerHookHearTriggers) {
    // Overrides hooks that have nothing to do with triggers, so having some override mustn't be
    // enough to count as a listener.
    struct Quiet : Component {
        void update() override {}
        void onCollisionEnter(const Collision&) override {}
    };
    // One of the two trigger hooks is enough, and the override being private must not hide it.
    struct ExitOnly : Component {
    private:
        void onTriggerExit(Collider&) override {}
    };
    struct FromRecorder : Recorder {};
    EXPECT_FALSE(Component::typeHearsTriggers<Quiet>());
    EXPECT_FALSE(Component::typeHearsTriggers<Rigidbody>());
    EXPECT_FALSE(Component::typeHearsTriggers<BoxCollider>());
    EXPECT_TRUE(Component::typeHearsTriggers<Recorder>());
    EXPECT_TRUE(Component::typeHearsTriggers<ExitOnly>()) << "a private override";
    EXPECT_TRUE(Component::typeHearsTriggers<FromRecorder>()) << "inherited";
    World w;
    // The same answer must be available from an instance created by addComponent, not only from
    // the type.
    EXPECT_TRUE(w.createObject("A").addComponent<FromRecorder>().hearsTriggers());
    EXPECT_FALSE(w.createObject("B").addComponent<Quiet>().hearsTriggers());
}

// A large trigger nobody listens to over a row of packed road segments nobody listens to:
// no pair is computed, and a listener that joins either side later gets its events.
TEST(PhysicsHearing, TriggerPairsNobodyHearsWaitForAListener) {
    struct Case {
        const char* name;
        bool onScreen; // listener on the trigger, else on one segment's body
        bool disabled; // disabled components hear too
    };
    for (Case c : {Case{"listener on a segment's body", false, false}, Case{"disabled listener on a segment", false, true},
                   Case{"listener on the trigger", true, false}}) {
        SCOPED_TRACE(c.name);
        World w;
        PhysicsWorld& p = PhysicsWorld::of(w);
        GameObject& screen = w.createObject("Screen");
        // Scaled to 60 by 60 and 0.01 thick, centred on the origin. It covers the whole road,
        // which runs from x -6 to 5.8.
        screen.transform().setLocalScale({60, 60, 1});
        auto& box = screen.addComponent<BoxCollider>();
        box.setTrigger(true);
        box.setSize({1, 1, 0.01f});
        std::vector<Segment> road;
        for (int i = 0; i < 60; ++i) road.push_back(roadSegment(w, {-6 + i * 0.2f, 0, 0}));
        p.step(kDt);
        p.step(kDt);
        // 60 segments and the screen. All of them must be packed for the pair count below to mean
        // anything.
        ASSERT_EQ(p.stats().packedColliders, 61);
        EXPECT_EQ(p.stats().pairs, 0) << "no side can hear the pairs";

        // Segment 10 sits at x = -6 + 10 * 0.2 = -4, which is the place it is returned to further
        // down.
        GameObject& mover = *road[10].root;
        // Added after the overlap has already existed for two steps. The enter has to be sent
        // late, since the new listener has heard nothing of it yet.
        auto& log = (c.onScreen ? screen : mover).addComponent<Recorder>();
        log.setEnabled(!c.disabled);
        p.step(kDt);
        if (c.onScreen) {
            // A listener on the screen hears each of the 60 segments, while one on a segment's
            // body hears just the screen.
            EXPECT_EQ(log.events.size(), road.size());
            EXPECT_EQ(log.events.front(), "enter:Shape");
        } else {
            EXPECT_EQ(log.events, std::vector<std::string>{"enter:Screen"});
        }
        p.step(kDt);
        p.step(kDt);
        EXPECT_EQ(log.events.size(), c.onScreen ? road.size() : 1u) << "one enter while inside";

        // The screen reaches y 30, so y 100 is clearly outside and the next step must send the
        // exit.
        mover.transform().setPosition({0, 100, 0});
        p.step(kDt);
        EXPECT_EQ(log.events.back(), c.onScreen ? "exit:Shape" : "exit:Screen");
        mover.transform().setPosition({-4, 0, 0});
        for (int i = 0; i < 30; ++i) p.step(kDt); // back in, then still and packed again
        EXPECT_EQ(log.events.back(), c.onScreen ? "enter:Shape" : "enter:Screen");
        // Having a listener doesn't keep the mover unpacked for good; once it has been still for a
        // while the count is back to 61.
        EXPECT_EQ(p.stats().packedColliders, 61);
    }
}

// A hit names two objects: transform and rigidbody come from the body's object, collider from the
// child that carries the shape. Reading the tag from the wrong one gives "Untagged" instead of
// "Line".
TEST_F(PhysicsFixture, RayReportsTheBodysTransformAndTheCollidersOwnTag) {
    std::vector<Segment> road;
    for (int i = 0; i < 500; ++i) road.push_back(roadSegment(world, {i * 0.2f, 0, 0}));
    steps(1);
    EXPECT_EQ(physics.stats().packedColliders, 500);
    EXPECT_EQ(physics.stats().activeBodies, 0) << "still road bodies cost nothing per step";

    RaycastHit hit;
    // Segment 100 is at x = 100 * 0.2 = 20. Its neighbours end 0.05 short of the ray, so no other
    // segment can be hit.
    ASSERT_TRUE(Physics::raycast({20.0f, 5, 0}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.transform, &road[100].root->transform());
    EXPECT_EQ(hit.transform->gameObject().tag(), "Line");
    EXPECT_EQ(hit.collider->gameObject().tag(), "Untagged");
    EXPECT_EQ(hit.rigidbody, road[100].root->getComponent<Rigidbody>());
    EXPECT_NEAR(hit.point.y, 0.15f, 1e-3f);
    // The ray starts at y 5 and the capsule's top is at 0.15, which leaves 4.85.
    EXPECT_NEAR(hit.distance, 4.85f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-3f);

    // Moving a packed segment wakes it; the ray follows it.
    road[100].root->transform().setPosition({20.0f, 2, 0});
    // No step since the move: the query itself has to bring the packed collider up to date.
    ASSERT_TRUE(Physics::raycast({20.0f, 5, 0}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.transform, &road[100].root->transform());
    EXPECT_NEAR(hit.point.y, 2.15f, 1e-3f);
}

TEST_F(PhysicsFixture, RayQueriesFollowMaskTriggerRuleAndStartInside) {
    auto& solid = object("Solid", {0, 0, 0});
    collider<BoxCollider>(solid);
    auto& volume = object("Volume", {0, 3, 0});
    collider<BoxCollider>(volume, true);
    auto& other = object("OtherLayer", {0, 6, 0});
    collider<BoxCollider>(other);
    other.setLayer(4);

    // Sorted by name because raycastAll doesn't promise its hits by distance; the checks compare
    // which colliders were hit, not their order.
    auto names = [](const std::vector<RaycastHit>& hits) {
        std::vector<std::string> n;
        for (auto& h : hits) n.push_back(h.collider->gameObject().name());
        std::sort(n.begin(), n.end());
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(Physics::raycastAll({0, 10, 0}, {0, -1, 0}, 20)), (V{"OtherLayer", "Solid", "Volume"}));
    // Mask 1 has only the bit of layer 0, so the box on layer 4 drops out.
    EXPECT_EQ(names(Physics::raycastAll({0, 10, 0}, {0, -1, 0}, 20, 1)), (V{"Solid", "Volume"}));
    EXPECT_EQ(names(Physics::raycastAll({0, 10, 0}, {0, -1, 0}, 20, 1, QueryTriggers::Ignore)), (V{"Solid"}));
    // From y 10 the ray ends at y 5. It enters the box spanning 5.5 to 6.5 but stops short of the
    // volume's top at 3.5.
    EXPECT_EQ(names(Physics::raycastAll({0, 10, 0}, {0, -1, 0}, 5)), (V{"OtherLayer"})) << "distance limits";
    EXPECT_EQ(names(Physics::raycastAll({0, 3, 0}, {0, -1, 0}, 20)), (V{"Solid"})) << "starting inside misses it";

    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 10, 0}, {0, -1, 0}, hit, 20, 1, QueryTriggers::Collide));
    EXPECT_EQ(hit.collider->gameObject().name(), "Volume");
    // The box on layer 4 is nearer but masked out, so the first hit is the volume's top at 3.5: 10
    // - 3.5 = 6.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
}

// Moves a kinematic and a dynamic body after the step and queries straight away. Both must be
// found at the new place and nothing at the old one.
TEST_F(PhysicsFixture, QueriesSeeATeleportBeforeTheNextStep) {
    auto& door = object("Door", {0, 0, 0});
    body(door).isKinematic = true;
    collider<BoxCollider>(door);
    collider<SphereCollider>(door, true); // a trigger keeps the body live, never packed
    auto& ball = object("Ball", {0, 0, 0});
    body(ball);
    collider<SphereCollider>(ball);
    steps(1);
    door.transform().setPosition({10, 0, 0});
    ball.transform().setPosition({-10, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({10, 5, 0}, {0, -1, 0}, hit, 10, Layers::kAll, QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider->gameObject().name(), "Door");
    ASSERT_TRUE(Physics::raycast({-10, 5, 0}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.collider->gameObject().name(), "Ball");
    EXPECT_TRUE(Physics::raycastAll({0, 5, 0}, {0, -1, 0}, 10).empty());
}

// No step runs here at all, so the sweep must also find colliders that were only just added.
TEST_F(PhysicsFixture, BoxSweepReportsWhatItOverlapsAtTheStart) {
    auto& ground = object("Ground", {0, -1, 0});
    collider<BoxCollider>(ground).setSize({10, 1, 10});
    auto& start = object("Start", {0, 0.5f, 0});
    collider<BoxCollider>(start);
    auto& coin = object("Coin", {0, 0.1f, 0});
    collider<SphereCollider>(coin, true).setRadius(0.1f);
    coin.setTag("Coin");
    // A box with half size 0.25 starting at y 0.5 has its underside at 0.25. The coin's top is at
    // 0.2, giving a distance of 0.05, and the ground's top at -0.5 gives 0.75.
    auto hits = Physics::boxCastAll({0, 0.5f, 0}, Vec3(0.25f), {0, -1, 0}, Quat(1, 0, 0, 0), 1.0f);
    std::map<std::string, RaycastHit> byName;
    for (auto& h : hits) byName[h.collider->gameObject().name()] = h;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName["Start"].distance, 0);
    // With an overlap at the start there is no contact to take a normal from, so it is the reverse
    // of the sweep direction.
    EXPECT_EQ(byName["Start"].normal, Vec3(0, 1, 0));
    EXPECT_NEAR(byName["Coin"].distance, 0.05f, 0.02f);
    EXPECT_NEAR(byName["Ground"].distance, 0.75f, 0.02f);
    // Counts the raw hits, which the map above can't do because equal names would merge. Without
    // the trigger coin, Start and Ground remain.
    EXPECT_EQ(Physics::boxCastAll({0, 0.5f, 0}, Vec3(0.25f), {0, -1, 0}, Quat(1, 0, 0, 0), 1.0f, Layers::kAll,
                                  QueryTriggers::Ignore)
                  .size(),
              2u);
}

// A pile of packed road segments under a box sweep: every one in reach is reported once,
// at its own distance, and the first-hit form stops at whatever its caller wants.
TEST_F(PhysicsFixture, BoxSweepsOverAPileOfSegments) {
    std::vector<Segment> pile;
    // Segments 0.05 apart with radius 0.15 overlap heavily, so many lie under the box at once. The
    // heights repeat from 0 to 0.06, giving them different distances.
    for (int i = 0; i < 60; ++i) pile.push_back(roadSegment(world, {0.05f * i, 0.01f * (i % 7), 0}));
    Segment aside = roadSegment(world, {10, 0, 0});
    steps(1);
    ASSERT_EQ(physics.stats().packedColliders, 61);

    // The box covers x -0.5 to 3.5: the whole pile, whose last segment is at 2.95, but not the one
    // set aside at x 10.
    const Vec3 centre(1.5f, 2, 0), half(2, 0.1f, 0.1f), down(0, -1, 0);
    auto hits = Physics::boxCastAll(centre, half, down, Quat(1, 0, 0, 0), 3);
    ASSERT_EQ(hits.size(), pile.size());
    std::set<const Collider*> seen;
    for (const RaycastHit& h : hits) {
        seen.insert(h.collider);
        const float top = h.collider->transform().position().y + 0.15f;
        // The underside starts at 2 - 0.1 = 1.9. A segment at y 0.06 has its top at 0.21 and is
        // met after 1.69, one at y 0 after 1.75.
        EXPECT_NEAR(h.distance, 2 - 0.1f - top, 0.02f);
        EXPECT_EQ(h.transform->gameObject().name(), "LineSegment(Clone)");
    }
    EXPECT_EQ(seen.size(), pile.size()) << "each once";
    EXPECT_FALSE(seen.count(aside.shape->getComponent<Collider>()));

    const Collider* last = pile.back().shape->getComponent<Collider>();
    // Makes a filter that accepts a single collider, compared by address. The pointer is captured
    // by value, so the filter may outlive the call that made it.
    auto only = [](const Collider* c) { return [c](const Collider& x) { return &x == c; }; };
    EXPECT_TRUE(Physics::boxCastAny(centre, half, down, Quat(1, 0, 0, 0), 3, only(last)));
    // The last segment is at y 0.01 * (59 % 7) = 0.03, so its top at 0.18 is met after 1.72,
    // beyond a sweep of 1.5.
    EXPECT_FALSE(Physics::boxCastAny(centre, half, down, Quat(1, 0, 0, 0), 1.5f, only(last))) << "out of reach";
    EXPECT_FALSE(Physics::boxCastAny(centre, half, down, Quat(1, 0, 0, 0), 3, only(aside.shape->getComponent<Collider>())));
    // A sweep of length zero is a plain overlap test: the box spans y 0 to 0.2 and the first
    // segment reaches up to 0.15.
    EXPECT_TRUE(Physics::boxCastAny({0, 0.1f, 0}, half, down, Quat(1, 0, 0, 0), 0, only(pile.front().shape->getComponent<Collider>())))
        << "overlapped where it starts";
}

// The nearest-with-a-filter ray over a pile gives what the all-hits ray would give: the
// pile mixes tilted segments, balls and turned boxes, and the rays come from all sides,
// graze the ends and run along the segments.
TEST_F(PhysicsFixture, NearestRayWithAFilterOverAPileAgreesWithEveryHit) {
    std::vector<Segment> pile;
    for (int i = 0; i < 80; ++i) {
        pile.push_back(roadSegment(world, {0.03f * (i % 9), -0.02f * i, 0.1f * (i % 3)}));
        // Every fifth segment is tilted, so the pile also holds capsules that aren't aligned with
        // an axis.
        if (i % 5 == 0) pile.back().root->transform().setRotation(math::euler(7.0f * i, 11.0f * i, 3.0f * i));
    }
    for (int i = 0; i < 6; ++i) {
        auto& ball = object("Ball", {-0.2f + 0.1f * i, -0.4f * i, 0.2f * (i % 2)});
        collider<SphereCollider>(ball).setRadius(0.1f + 0.02f * i);
        auto& box = object("Box", {0.25f - 0.08f * i, -0.3f - 0.35f * i, -0.1f * (i % 3)});
        box.transform().setRotation(math::euler(20.0f * i, 35.0f * i, 10.0f * i));
        collider<BoxCollider>(box).setSize({0.3f, 0.12f + 0.03f * i, 0.6f});
    }
    // Lone shapes over a floor, for rays that skim their sides half a millimetre inside.
    roadSegment(world, {10, 0, 0});
    collider<SphereCollider>(object("Lone ball", {12, 0, 0})).setRadius(0.2f);
    collider<BoxCollider>(object("Lone box", {14, 0, 0})).setSize({0.4f, 0.4f, 0.4f});
    collider<BoxCollider>(object("Floor", {12, -1, 0})).setSize({8, 0.2f, 2});
    // A trigger around the whole pile. Both queries ignore triggers, so it must never appear as
    // the nearest hit.
    auto& zone = object("Zone", {0, 0, 0});
    collider<BoxCollider>(zone, true).setSize({5, 5, 5});
    steps(1);
    struct Case {
        const char* name;
        Vec3 origin, direction;
        std::function<bool(const Collider&)> wanted;
    };
    // The nearest collider of the first case, filled in while the cases run. The second case's
    // filter captures it by reference, so the first case has to stay ahead of it; with top still
    // null that filter would leave nothing out.
    const Collider* top = nullptr;
    std::vector<Case> cases = {
        {"down onto the pile", {0.1f, 3, 0}, {0, -1, 0}, [](const Collider&) { return true; }},
        {"the top left out", {0.1f, 3, 0}, {0, -1, 0}, [&](const Collider& c) { return &c != top; }},
        {"from inside the pile", {0.1f, -0.5f, 0}, {0, -1, 0}, [](const Collider&) { return true; }},
        {"along the segments", {0.05f, -0.3f, -5}, {0, 0, 1}, [](const Collider&) { return true; }},
        {"nothing wanted", {0.1f, 3, 0}, {0, -1, 0}, [](const Collider&) { return false; }},
        {"slanting down", {-1, 2, -0.5f}, {0.5f, -1, 0.2f}, [](const Collider&) { return true; }},
        {"grazing the ends", {-3, -0.6f, 0.64f}, {1, 0, 0}, [](const Collider&) { return true; }},
        {"up from below", {0.12f, -4, 0.05f}, {0, 1, 0}, [](const Collider&) { return true; }},
        {"across, segments left out", {-3, -1.2f, 0}, {1, 0.05f, 0}, [](const Collider& c) { return c.shape() != Collider::Shape::Capsule; }},
        {"balls only, down", {0.1f, 3, 0.1f}, {0.02f, -1, 0}, [](const Collider& c) { return c.shape() == Collider::Shape::Sphere; }},
        {"boxes only, slanting", {2, 1, 1}, {-1, -0.8f, -0.6f}, [](const Collider& c) { return c.shape() == Collider::Shape::Box; }},
        {"skimming a segment", {10.1495f, 3, 0.2f}, {0, -1, 0}, [](const Collider&) { return true; }},
        {"skimming a segment's end", {10, 3, 0.4995f}, {0, -1, 0}, [](const Collider&) { return true; }},
        {"skimming a ball", {12.1995f, 3, 0}, {0, -1, 0}, [](const Collider&) { return true; }},
        {"skimming a box", {14.1995f, 3, 0.1995f}, {0, -1, 0}, [](const Collider&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit expected;
        bool any = false;
        // Works out the reference answer the slow way: take every hit, apply the filter, keep the
        // nearest. The strict comparison keeps the earlier of two equal distances.
        for (const RaycastHit& h : Physics::raycastAll(c.origin, c.direction, 10, Layers::kAll, QueryTriggers::Ignore))
            if (c.wanted(*h.collider) && (!any || h.distance < expected.distance)) {
                expected = h;
                any = true;
            }
        RaycastHit got;
        // Compares the result with any, so a case in which nothing is wanted must return false
        // instead of some unwanted hit.
        ASSERT_EQ(Physics::raycast(c.origin, c.direction, got, 10, c.wanted, Layers::kAll, QueryTriggers::Ignore), any);
        if (!any) continue;
        EXPECT_NEAR(got.distance, expected.distance, 1e-4f);
        EXPECT_EQ(got.collider, expected.collider);
        EXPECT_LT(glm::length(got.point - expected.point), 1e-3f);
        // Set once only, so later cases can't replace the collider the second case leaves out.
        if (!top) top = got.collider;
    }
}

TEST_F(PhysicsFixture, SphereOverlapFindsTriggersOnTheMaskedLayers) {
    auto& bombA = object("BombA", {3, 0, 0});
    collider<SphereCollider>(bombA, true);
    // The centre is beyond the query radius of 8, but the sphere's near side is at 8.4 - 0.5 =
    // 7.9. Overlap is judged by the shape and not by its centre.
    auto& bombB = object("BombB", {8.4f, 0, 0});
    collider<SphereCollider>(bombB, true);
    auto& far = object("Far", {9.0f, 0, 0});
    collider<SphereCollider>(far, true);
    far.setLayer(3);
    auto& away = object("Away", {20, 0, 0});
    collider<SphereCollider>(away, true);
    auto found = Physics::overlapSphere({0, 0, 0}, 8, 1);
    std::vector<std::string> names;
    for (auto* c : found) names.push_back(c->gameObject().name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BombA", "BombB"}));
}

// Fields set on the template before copying must show up in the collision shape of the copies, and
// the copies must still be packed like segments built by hand.
TEST_F(PhysicsFixture, TemplateCopiesKeepTheirPhysicsFieldsAndArePacked) {
    registerPhysicsComponents();
    // The template is created outside any world, so it isn't simulated and can't be hit itself.
    auto tpl = std::make_shared<GameObject>("LineSegment");
    tpl->setTag("Line");
    auto& rb = tpl->addComponent<Rigidbody>();
    rb.isKinematic = true;
    rb.mass = 3;
    auto child = std::make_shared<GameObject>("Shape");
    child->transform().setParent(&tpl->transform());
    auto& cap = child->addComponent<CapsuleCollider>();
    cap.radius = 0.15f;
    cap.height = 1.2f;
    cap.direction = 2;
    auto& parent = object("Drawn", {0, 0, 0});
    for (int i = 0; i < 50; ++i) {
        GameObject& copy = world.instantiate(*tpl, &parent.transform(), true);
        copy.transform().setPosition({i * 0.2f, 1, 0});
    }
    steps(1);
    EXPECT_EQ(physics.stats().packedColliders, 50);
    RaycastHit hit;
    // Aimed at copy 20, at x 4, and at z 0.4 to test the copied height. With height 1.2 the
    // straight part reaches z 0.45, so the top is the full 1.15. At a height of 1 the ray would
    // meet the round end at about 1.141, outside the tolerance.
    ASSERT_TRUE(Physics::raycast({4.0f, 5, 0.4f}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.transform->gameObject().name(), "LineSegment(Clone)");
    EXPECT_EQ(hit.rigidbody->mass, 3);
    // The cast holds because capsules are the only colliders in this scene.
    auto* copied = static_cast<CapsuleCollider*>(hit.collider);
    EXPECT_EQ(copied->direction, 2);
    EXPECT_NEAR(hit.point.y, 1.15f, 1e-3f);

    // Moving the common parent moves every packed segment with it.
    parent.transform().setPosition({0, -1, 0});
    // Again without a step: the copies drop by 1 with their parent, from a top of 1.15 to 0.15.
    ASSERT_TRUE(Physics::raycast({4.0f, 5, 0.4f}, {0, -1, 0}, hit, 10));
    EXPECT_NEAR(hit.point.y, 0.15f, 1e-3f);
}

TEST_F(PhysicsFixture, PackedCopiesFarAwayOrAtNaNStepSafely) {
    registerPhysicsComponents();
    auto tpl = std::make_shared<GameObject>("LineSegment");
    tpl->addComponent<Rigidbody>().isKinematic = true;
    tpl->addComponent<BoxCollider>();
    auto& parent = object("Drawn", {0, 0, 0});
    const float nan = std::nanf("");
    // Coordinates whose squares overflow a float, one close to the largest float, and NaN on one
    // or two axes. The last place is an ordinary one, used to check that the bad copies don't
    // spoil the shared packing for their neighbours.
    const Vec3 places[] = {{1e37f, 0, 0}, {-1e37f, 1e37f, -1e37f}, {nan, 0, 0}, {0, nan, nan}, {3.4e38f, 0, 0}, {0, 1, 0}};
    for (const Vec3& at : places) {
        GameObject& copy = world.instantiate(*tpl, &parent.transform(), true);
        copy.transform().setPosition(at);
    }
    steps(3);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, hit, 10)) << "the copy near the origin still collides";
    // The ordinary copy is a unit box at y 1, so its top is at 1.5.
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

// Two jointed bones start kinematic without collisions, as on a riding character, and are released
// together. They must hold still exactly, then fall while staying connected.
TEST_F(PhysicsFixture, KinematicRagdollHoldsStillThenFallsInOnePieceAtACrash) {
    auto& floor = object("Floor", {0, -0.5f, 0});
    collider<BoxCollider>(floor).setSize({10, 1, 10});
    auto& spine = object("spine", {0, 1, 0});
    auto& spineBody = body(spine, 5, true);
    auto& head = object("head", {0, 1.5f, 0}, &spine.transform());
    auto& headBody = body(head, 2, true);
    for (Rigidbody* rb : {&spineBody, &headBody}) {
        rb->isKinematic = true;
        rb->detectCollisions = false;
        collider<SphereCollider>(rb->gameObject()).setRadius(0.1f);
    }
    auto& joint = head.addComponent<ConeTwistJoint>();
    // Links the head to the spine 0.5 below it, and that distance is what must survive the fall.
    joint.connectedBody = &spineBody;
    auto& spineLog = spine.addComponent<Recorder>();
    steps(20);
    // Compared exactly: both bodies have gravity switched on, but while kinematic they mustn't
    // drift at all.
    EXPECT_EQ(spine.transform().position(), Vec3(0, 1, 0));
    EXPECT_EQ(physics.stats().packedColliders, 1) << "only the floor: ragdoll bones never pack";

    // Both bones are released before the next step, so the joint is never stepped with one bone
    // free and the other still held.
    for (Rigidbody* rb : {&spineBody, &headBody}) {
        rb->setKinematic(false);
        rb->setDetectCollisions(true);
    }
    steps(150);
    EXPECT_TRUE(joint.isActive());
    // The floor's top is at 0 and the bone's radius is 0.1, so its resting height is about 0.1.
    // The lower bound that follows catches a bone sinking through the floor.
    EXPECT_LT(spine.transform().position().y, 0.3f) << "fell to the floor";
    EXPECT_GT(spine.transform().position().y, -0.05f) << "and rests on it";
    EXPECT_NEAR(glm::length(head.transform().position() - spine.transform().position()), 0.5f, 0.05f);
    EXPECT_EQ(spineLog.events, std::vector<std::string>{"hit:Floor"}) << "collisions start with the crash";
}

} // namespace
