// Physics costs the road relies on: a step among thousands of still road segments, a ride
// over a road scribbled many times over, adding one more segment, and tearing a level down
// and building it again (a retry).
//   padride_bench --benchmark_filter=Physics
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;

void addSegment(World& w, const Vec3& at) {
    GameObject& seg = w.createObject("LineSegment(Clone)");
    seg.setTag("Line");
    seg.transform().setPosition(at);
    seg.addComponent<Rigidbody>().isKinematic = true;
    GameObject& shape = w.createObject("Shape", &seg.transform());
    auto& cap = shape.addComponent<CapsuleCollider>();
    cap.radius = 0.15f;
    cap.height = 1.2f;
    cap.direction = 2;
}

// Strokes drawn over and over across the level, just above the vehicle's path; with
// `underVehicle` the first stroke is the ground it drives on.
void addRoad(World& w, int count, bool underVehicle = false) {
    for (int i = 0; i < count; ++i) {
        int row = i / 200, col = i % 200;
        float y = underVehicle && row == 0 ? -0.15f : 1.2f + static_cast<float>(row % 16) * 0.3f;
        addSegment(w, {-5.0f + col * 0.2f + static_cast<float>(row % 7) * 0.03f, y, 0});
    }
}

GameObject& addGround(World& w) {
    GameObject& g = w.createObject("Ground");
    g.addComponent<MeshCollider>().setExtrudedPolygon({{-10, 0}, {50, 0}, {50, -2}, {-10, -2}}, 2.0f);
    return g;
}

struct Vehicle {
    GameObject* root;
    std::vector<WheelCollider*> wheels;
};

Vehicle addVehicle(World& w, const Vec3& at, int riderBones) {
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
    GameObject& sensor = w.createObject("SensorWin", &g.transform());
    sensor.addComponent<SphereCollider>().isTrigger = true;
    Vehicle v{&g, {}};
    for (float side : {-0.25f, 0.25f})
        for (float along : {-0.6f, 0.6f}) {
            GameObject& wg = w.createObject("Wheel", &g.transform());
            wg.transform().setLocalPosition({side, -0.1f, along});
            auto& wc = wg.addComponent<WheelCollider>();
            wc.radius = 0.25f;
            wc.suspensionDistance = 0.2f;
            wc.spring = 5000;
            wc.damper = 600;
            wc.motorTorque = 30;
            v.wheels.push_back(&wc);
        }
    // The rider: a chain of kinematic bones without collisions until a crash.
    Rigidbody* previous = &rb;
    Transform* parent = &g.transform();
    for (int i = 0; i < riderBones; ++i) {
        GameObject& bone = w.createObject(i == riderBones - 1 ? "head" : "spine", parent);
        bone.transform().setLocalPosition({0, 0.25f, 0});
        auto& brb = bone.addComponent<Rigidbody>();
        brb.isKinematic = true;
        brb.detectCollisions = false;
        bone.addComponent<CapsuleCollider>().radius = 0.08f;
        bone.addComponent<ConeTwistJoint>().connectedBody = previous;
        previous = &brb;
        parent = &bone.transform();
    }
    return v;
}

// Arg 0: road colliders; arg 1: 1 when the vehicle rides on the road instead of the mesh.
void BM_PhysicsStepAmongRoad(benchmark::State& state) {
    World w;
    PhysicsWorld& physics = PhysicsWorld::of(w);
    addGround(w);
    addRoad(w, static_cast<int>(state.range(0)), state.range(1) != 0);
    Vehicle v = addVehicle(w, {0, 0.45f, 0}, 8);
    for (int i = 0; i < 50; ++i) physics.step(kDt);
    auto* rb = v.root->getComponent<Rigidbody>();
    for (auto _ : state) {
        physics.step(kDt);
        if (v.root->transform().position().x > 30) { // back to the start, from rest
            v.root->transform().setPositionAndRotation({0, 0.45f, 0}, math::euler(0, 90, 0));
            rb->setVelocity(Vec3(0));
            rb->setAngularVelocity(Vec3(0));
        }
    }
    state.counters["bulletObjects"] = physics.stats().bulletObjects;
}
BENCHMARK(BM_PhysicsStepAmongRoad)
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({10000, 0})
    ->Args({2000, 1})
    ->Args({10000, 1})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The bike riding along a road scribbled over and over: arg 0 passes of one stroke, each a
// little off the last (up to 12 cm up or down, 7 cm along), as a child draws. The wheels,
// the chassis and the queries meet the pile's top; the passes below should cost little.
void BM_PhysicsRideOverScribble(benchmark::State& state) {
    World w;
    PhysicsWorld& physics = PhysicsWorld::of(w);
    const int passes = static_cast<int>(state.range(0));
    for (int pass = 0; pass < passes; ++pass) {
        const float lift = pass ? 0.12f * std::sin(1.7f * static_cast<float>(pass)) : 0;
        const float shift = pass ? 0.07f * std::sin(2.3f * static_cast<float>(pass) + 1) : 0;
        for (int i = 0; i < 200; ++i) addSegment(w, {-5.0f + shift + i * 0.2f, lift - 0.15f, 0});
    }
    Vehicle v = addVehicle(w, {0, 0.6f, 0}, 8);
    for (int i = 0; i < 50; ++i) physics.step(kDt);
    auto* rb = v.root->getComponent<Rigidbody>();
    for (auto _ : state) {
        physics.step(kDt);
        if (v.root->transform().position().x > 30 || v.root->transform().position().y < -2) {
            v.root->transform().setPositionAndRotation({0, 0.6f, 0}, math::euler(0, 90, 0));
            rb->setVelocity(Vec3(0));
            rb->setAngularVelocity(Vec3(0));
        }
    }
    state.counters["segments"] = physics.stats().packedColliders;
}
BENCHMARK(BM_PhysicsRideOverScribble)
    ->Arg(1)
    ->Arg(40)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Each iteration adds one segment (object, body, collider) and lets the world take it
// in; a short query does the taking in, so the step's own cost stays out.
void BM_PhysicsAddRoadSegment(benchmark::State& state) {
    World w;
    PhysicsWorld& physics = PhysicsWorld::of(w);
    addRoad(w, static_cast<int>(state.range(0)));
    physics.step(kDt);
    int i = 0;
    for (auto _ : state) {
        addSegment(w, {-3.0f + (i % 150) * 0.2f, 3.0f + static_cast<float>(i / 150) * 0.2f, 0});
        benchmark::DoNotOptimize(physics.raycastAll({0, 100, 0}, {1, 0, 0}, 0.1f, Layers::kAll, QueryTriggers::UseGlobal));
        ++i;
    }
}
BENCHMARK(BM_PhysicsAddRoadSegment)
    ->Arg(0)
    ->Arg(10000)
    ->Iterations(2000)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The queries of a frame of play on blocks and a scribbled road, as the bike makes them: a
// ground probe (a box swept down), the shadow's two nearest rays, the pointer's ray through
// everything, and the wheels' casts of a step. Arg 0: 1 with the closed forms for spheres,
// capsules and boxes, 0 with Bullet's general tests alone; arg 1: 1 to step the world too.
void BM_PhysicsFrameQueries(benchmark::State& state) {
    PhysicsWorld::setClosedForms(state.range(0) != 0);
    {
        World w;
        PhysicsWorld& physics = PhysicsWorld::of(w);
        for (int i = 0; i < 12; ++i) {
            GameObject& g = w.createObject("Block");
            g.transform().setPosition({-6.0f + 3.0f * i, -0.5f - 0.1f * (i % 3), 0});
            g.transform().setRotation(math::euler(0, 0, 4.0f * (i % 4) - 6));
            g.addComponent<BoxCollider>().size = {3, 1, 3};
        }
        for (int pass = 0; pass < 3; ++pass)
            for (int i = 0; i < 60; ++i) addSegment(w, {-1.0f + i * 0.2f + 0.05f * pass, 0.02f * pass, 0});
        Vehicle v = addVehicle(w, {0, 0.6f, 0}, 8);
        for (int i = 0; i < 50; ++i) physics.step(kDt);
        Transform& bike = v.root->transform();
        auto outside = [&bike](const Collider& c) {
            const Rigidbody* body = c.attachedRigidbody();
            const Transform* t = body ? &body->transform() : &c.transform();
            return t != &bike && !t->isChildOf(bike);
        };
        auto* rb = v.root->getComponent<Rigidbody>();
        const bool step = state.range(1) != 0;
        for (auto _ : state) {
            const Vec3 at = bike.position();
            benchmark::DoNotOptimize(physics.boxCastAny(at, {0.3f, 0.1f, 0.3f}, {0, -1, 0}, math::identity(), 0.4f,
                                                        outside, Layers::kAll, QueryTriggers::UseGlobal));
            RaycastHit hit;
            benchmark::DoNotOptimize(physics.raycast(at + Vec3(0, 0.3f, 0), {0, -1, 0}, hit, 3, outside,
                                                     Layers::mask(0), QueryTriggers::Ignore));
            benchmark::DoNotOptimize(physics.raycast(at - Vec3(0, 0.4f, 30), {0, 0, 1}, hit, 30, outside,
                                                     Layers::mask(0), QueryTriggers::Ignore));
            benchmark::DoNotOptimize(physics.raycastAll(at + Vec3(0.5f, 1, -10), {0.02f, -0.1f, 1}, Physics::kInfinity,
                                                        Layers::kAll, QueryTriggers::UseGlobal));
            if (!step) continue;
            physics.step(kDt);
            if (bike.position().x > 8 || bike.position().y < -2) {
                bike.setPositionAndRotation({0, 0.6f, 0}, math::euler(0, 90, 0));
                rb->setVelocity(Vec3(0));
                rb->setAngularVelocity(Vec3(0));
            }
        }
    }
    PhysicsWorld::setClosedForms(true);
}
BENCHMARK(BM_PhysicsFrameQueries)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// A retry: the level's world is destroyed and built again, then stepped once.
void BM_PhysicsRetryLevel(benchmark::State& state) {
    for (auto _ : state) {
        World w;
        PhysicsWorld& physics = PhysicsWorld::of(w);
        addGround(w);
        for (int i = 0; i < 40; ++i) { // level pieces: blocks, coins, lose areas
            GameObject& g = w.createObject("Piece");
            g.transform().setPosition({static_cast<float>(i), 2.0f + (i % 3), 0});
            auto& box = g.addComponent<BoxCollider>();
            box.isTrigger = i % 2 == 0;
        }
        addRoad(w, static_cast<int>(state.range(0)));
        addVehicle(w, {0, 0.45f, 0}, 8);
        physics.step(kDt);
    }
}
BENCHMARK(BM_PhysicsRetryLevel)->Arg(300)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace
