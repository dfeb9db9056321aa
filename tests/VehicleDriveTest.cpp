// The game's bike prefab on the real physics: driven over roads of drawn segments,
// and through the trigger volumes of the level objects.
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "objects/Bomb.h"
#include "objects/Coin.h"
#include "objects/Portal.h"
#include "objects/Spring.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "vehicle/Motor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// One simulated frame. Drive(kFrame, hold) runs its loop exactly once, which the tests use for a
// single step; for longer times the float sum can end just short of the limit and give one frame
// more.
constexpr float kFrame = 1.0f / 60;
constexpr float kSegmentRadius = 0.15f; // the drawn segment's round collider
constexpr float kSpacing = 0.2f;        // the drawing places one segment every 0.2

// Counts the level-finish reports the game controller sends: one per resolved run.
class CountingServices : public ExternalManager {
public:
    // A test that plays several cases in one body must zero these itself, because the object
    // outlives the worlds it creates.
    int wins = 0, losses = 0;
    // The sign of the progress decides the kind of report: above zero is a win, and exactly zero
    // or less is a loss. The counters hold true only while losses are reported with zero progress.
    void OnLevelFinish(int, int, int, const std::string&, const std::string&, float, float progress, bool) override {
        (progress > 0 ? wins : losses) += 1;
    }
};

// A level road with its top at height 0. It has the same shape as the sloped or lowered profiles,
// so Road and BikeOn can take any of them.
float Flat(float) { return 0; }

// Shared ground for the tests: each one lays a road, puts a bike on it, adds volumes, then
// advances the world frame by frame and reads the bike's state. The members are public because
// helpers and case lambdas outside the class drive the fixture through a VehicleDrive reference.
class VehicleDrive : public ::testing::Test {
public:
    // The component types are registered before any prefab is loaded. Everything static or global
    // that a test touches is reset here as well as in TearDown, so a test doesn't depend on which
    // one ran before it.
    void SetUp() override {
        eng::registerRenderComponents();
        eng::registerPhysicsComponents();
        eng::registerAudioComponents();
        RegisterGameComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        // Resources loaded earlier, perhaps under another root, must not be handed out for this
        // root.
        eng::Resources::clearCache();
        // The store in use so far is kept for TearDown to put back; until then, preferences
        // written by a test stay in memory.
        mPreviousPrefs = eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
        // These statics outlive every World, so without the reset a skin chosen by one test would
        // still count as loaded in the next.
        Motor::sMotorSkinId = -1;
        Motor::sMotorPrefab.reset();
        auto fake = std::make_unique<CountingServices>();
        // The plain pointer has to be taken before the move, which leaves `fake` empty. It stays
        // usable until TearDown replaces the instance.
        services = fake.get();
        ExternalManager::SetInstanceForTests(std::move(fake));
        world = std::make_unique<eng::World>();
    }
    void TearDown() override {
        // The world goes first, so that components being destroyed still find the services,
        // resources and preferences they ran with.
        world.reset();
        ExternalManager::SetInstanceForTests(nullptr);
        GameManager::ResetStaticsForTests();
        Motor::sMotorSkinId = -1;
        Motor::sMotorPrefab.reset();
        eng::Resources::setRoot("assets");
        eng::Resources::clearCache();
        eng::Prefs::setCurrent(mPreviousPrefs);
    }

    // The bike as the scene holds it, prepared as at scene start, frozen until driven.
    Motor& Bike(const eng::Vec3& at) {
        // The checks here are EXPECT because a fatal ASSERT can't be used in a function that
        // returns a value.
        auto prefab = eng::Resources::loadPrefab("Prefabs/Motor");
        EXPECT_TRUE(prefab);
        eng::GameObject& g = world->instantiate(*prefab);
        // The position is set before Initialize and before the first frame, so the bike's setup
        // and its first contacts happen at the requested place.
        g.transform().setPosition(at);
        motor = g.getComponent<Motor>();
        motor->Initialize();
        motor->LoadSkin();
        // One frame passes before the test gets the bike. It counts towards the physics clock, so
        // part of a fixed step may already have built up when the test begins.
        world->frame(kFrame);
        return *motor;
    }
    // A bike standing on a road whose top is at height `top(x)`.
    Motor& BikeOn(const std::function<float(float)>& top, float x) { return Bike({x, top(x) + kRestHeight, 0}); }

    // A drawn road: segment copies 0.2 apart along the stroke, as the drawing leaves them.
    void Road(const std::function<float(float)>& top, float from, float to) {
        // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
        // without a road.
        auto segment = eng::Resources::loadPrefab("Prefabs/LineSegment");
        ASSERT_TRUE(segment);
        for (float x = from; x < to;) {
            // The segment's centre lies one radius below the profile, so the top of its round
            // collider touches top(x).
            world->instantiate(*segment).transform().setPosition({x, top(x) - kSegmentRadius, 0});
            // The spacing is measured along the stroke, so the step in x shrinks with the slope,
            // which is estimated over 0.01. On the level x advances by 0.2; at 20 degrees the
            // slope is 0.364 and x advances by 0.2 / 1.064, about 0.188.
            const float slope = (top(x + 0.01f) - top(x)) / 0.01f;
            x += kSpacing / std::sqrt(1 + slope * slope);
        }
    }
    // A trigger volume with a tag, as level objects carry them.
    eng::GameObject& Volume(const char* name, const char* tag, const eng::Vec3& at, const eng::Vec3& size) {
        // The volume is complete only after the tag, position and size are set, and no frame runs
        // in between, so physics doesn't meet it half built. Callers add the level object's own
        // component to the returned object when the case needs one.
        eng::GameObject& g = world->createObject(name);
        g.setTag(tag);
        g.transform().setPosition(at);
        auto& box = g.addComponent<eng::BoxCollider>();
        box.size = size;
        box.isTrigger = true;
        return g;
    }
    // A game controller that only resolves the run: no scene around it to start.
    GameManager& Controller() {
        eng::GameObject& g = world->createObject("GameManager");
        auto& game = g.addComponent<GameManager>();
        // Disabling the component keeps its start and per-frame work from running, while the bike
        // can still report a win or a loss to it and tests can read its state.
        game.setEnabled(false);
        return game;
    }

    // Frames as the drawing controller drives: Run() while held, StopRun() otherwise.
    void Drive(float seconds, bool hold) {
        // The frame runs before the press is applied, so a press takes effect in the following
        // frame. Drive(kFrame, true) on a new bike therefore just frees the body, and the motion
        // begins with the next frame.
        for (float t = 0; t < seconds; t += kFrame) {
            world->frame(kFrame);
            if (hold) motor->Run();
            else motor->StopRun();
        }
    }
    // Frames until `done` holds, at most `seconds`; false when it never did.
    bool DriveUntil(float seconds, bool hold, const std::function<bool()>& done) {
        // The frame and input order is the same as in Drive.
        for (float t = 0; t < seconds; t += kFrame) {
            world->frame(kFrame);
            if (hold) motor->Run();
            else motor->StopRun();
            // The condition is evaluated exactly once per frame, after the input, and tests rely
            // on that to gather maxima, jumps or counts inside it. The loop ends on the first
            // frame where it holds, so the state read afterwards belongs to that frame.
            if (done()) return true;
        }
        // A timeout is only a return value, not a failure, so the caller has to assert on it when
        // reaching the condition matters.
        return false;
    }
    eng::Vec3 Position() const { return motor->transform().position(); }
    eng::Vec3 Velocity() const { return motor->mRigidBody->velocity(); }

    // Pivot above the road's top when the suspension carries the bike.
    static constexpr float kRestHeight = 0.48f;

    // Owns every object of a test. Assigning a new world destroys the old one with its bike and
    // volumes, so pointers and references taken from it must be fetched again.
    std::unique_ptr<eng::World> world;
    // Points into `world` and is set by Bike. After the world is replaced it is stale until the
    // next call of Bike or BikeOn.
    Motor* motor = nullptr;
    // Not owned: the instance belongs to ExternalManager, which received it in SetUp.
    CountingServices* services = nullptr;

private:
    std::shared_ptr<eng::PreferenceStore> mPreviousPrefs;
};

// --- content ---

TEST_F(VehicleDrive, PrefabAndEverySkinLoadWithoutALogLine) {
    // The capture starts before the bike is built, so messages from loading the prefab and the
    // first skin count too.
    eng::LogCapture log;
    Motor& bike = Bike({0, 5, 0});
    EXPECT_TRUE(bike.wheelFL && bike.wheelFR && bike.wheelRL && bike.wheelRR) << "the four wheels are wired";
    EXPECT_TRUE(bike.mRigidBody);
    EXPECT_TRUE(bike.mRigidBody->isKinematic) << "frozen until driven";
    std::vector<std::string> skins;
    // The folder is the list of skins. Each entry's name without its extension must be a number,
    // since it is passed to std::stoi below.
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(PADRIDE_ASSET_DIR) / "Motor"))
        skins.push_back(file.path().stem().string());
    // The exact count also guards the loop: with an empty folder it would pass without checking a
    // single skin. Adding or removing a skin means changing this number.
    ASSERT_EQ(skins.size(), 12u);
    for (const std::string& id : skins) {
        SCOPED_TRACE("Motor/" + id);
        PlayerDataManager::Instance().SetMotorSkin(std::stoi(id));
        bike.LoadSkin();
        world->frame(kFrame);
        EXPECT_EQ(Motor::sMotorSkinId, std::stoi(id));
        ASSERT_TRUE(bike.mDriver);
        EXPECT_TRUE(bike.mFrontWheel && bike.mRearWheel);
        EXPECT_FALSE(bike.mDriverParts.empty());
        // While the rider sits on the bike, the body parts only follow it: kinematic and without
        // collisions. The crash tests check that both are switched over.
        for (auto& part : bike.mDriverParts) {
            EXPECT_TRUE(part->isKinematic) << part->gameObject().name();
            EXPECT_FALSE(part->detectCollisions) << part->gameObject().name();
        }
    }
    // Anything above Info level fails the test, and the failure quotes the line so that the
    // missing or broken content can be found.
    for (const eng::LogLine& line : log.lines())
        if (line.level != eng::LogLevel::Info) ADD_FAILURE() << line.tag << ": " << line.text;
}

// --- driving ---

TEST_F(VehicleDrive, StandsStillUntilTheFirstPressThenDrivesAlongTheRoad) {
    GameManager& game = Controller();
    Road(Flat, -3, 60);
    BikeOn(Flat, 0);
    const eng::Vec3 start = Position();
    // StopRun is called in each of these frames and must not free the body, so the position is
    // compared exactly and not with a tolerance.
    Drive(1.0f, false);
    EXPECT_EQ(Position(), start) << "released, the frozen bike never moves";
    EXPECT_EQ(game.state, GameState::WAITING);
    EXPECT_TRUE(motor->IsOnGround());
    float lowest = start.y, highest = start.y, steepest = 0;
    for (float t = 0; t < 2.0f; t += kFrame) {
        // Driving one frame at a time lets the extremes be taken from all frames; a hop or dip in
        // the middle would not show in the final position.
        Drive(kFrame, true);
        lowest = std::min(lowest, Position().y);
        highest = std::max(highest, Position().y);
        // The angle is taken between the bike's forward and world +x, the driving direction, so a
        // sideways turn would count against the limit as well as a pitch.
        steepest = std::max(steepest, eng::math::angle(motor->transform().forward(), eng::Vec3(1, 0, 0)));
    }
    std::printf("[ flat ] 2 s held: %.1f m, %.1f m/s, height %.3f..%.3f, pitch within %.1f deg\n",
                Position().x - start.x, Velocity().x, lowest, highest, steepest);
    EXPECT_EQ(game.state, GameState::PLAY);
    EXPECT_GT(Position().x - start.x, 20) << "full throttle and the push carry it briskly";
    EXPECT_GT(lowest, start.y - 0.1f) << "never sinks into the segments";
    EXPECT_LT(highest, start.y + 0.15f) << "never hops on their seams";
    EXPECT_LT(steepest, 5) << "stays level";
    EXPECT_TRUE(motor->isOnGround);
    EXPECT_NEAR(Position().z, 0, 1e-3f) << "held in the play plane";
}

TEST_F(VehicleDrive, ClimbsATwentyDegreeSlope) {
    // The climb starts at x = 3 with a rise of 0.364 per metre. At x = 20 the road is 17 * 0.364,
    // about 6.2 m up, which is the height the check below speaks of.
    const float rise = std::tan(20.0f * 3.14159265f / 180);
    auto slope = [rise](float x) { return x < 3 ? 0 : (x - 3) * rise; };
    Road(slope, -3, 40);
    BikeOn(slope, 0);
    int airborne = 0;
    const bool topped = DriveUntil(3.0f, true, [&] {
        // Counts the frames without ground contact. A few are allowed, for example at the bend
        // where the slope begins.
        airborne += motor->isOnGround ? 0 : 1;
        return Position().x > 20;
    });
    std::printf("[ slope ] at x %.1f: height %.2f over the road, %d frames off it, %.1f m/s\n", Position().x,
                Position().y - slope(Position().x), airborne, glm::length(Velocity()));
    EXPECT_TRUE(topped) << "it gets 6 m up the slope";
    // The height is measured straight up, not at right angles to the road. A pivot 0.48 off a 20
    // degree slope is 0.48 / cos 20, about 0.51 above it, which is well inside the tolerance.
    EXPECT_NEAR(Position().y - slope(Position().x), kRestHeight, 0.15f) << "on the road, not flying off it";
    EXPECT_LT(airborne, 5);
}

TEST_F(VehicleDrive, StopsWithinAShortDistanceAfterRelease) {
    Road(Flat, -3, 60);
    BikeOn(Flat, 0);
    struct Case {
        float hold, maxDistance;
    };
    // Both cases use the same bike and road: the second press starts where the first run came to
    // rest, so it also shows that the bike can drive again after braking.
    for (const Case& c : {Case{0.5f, 2}, Case{1.0f, 3.5f}}) {
        Drive(c.hold, true);
        // Position and speed are read at the moment of release, so the distance covers the braking
        // only.
        const float from = Position().x, speed = Velocity().x;
        Drive(1.5f, false);
        const float rolled = Position().x - from;
        std::printf("[ stop ] %.1f s held, %.1f m/s: at rest after %.2f m\n", c.hold, speed, rolled);
        EXPECT_LT(rolled, c.maxDistance) << c.hold << " s held";
        EXPECT_LT(std::fabs(Velocity().x), 0.1f) << "at rest " << c.hold;
        // Release sets the throttle to -1 and it climbs by 1.5 per second, so it needs about 0.67
        // s to reach 0. After 1.5 s it must be exactly 0, with no reverse push left.
        EXPECT_EQ(motor->mAccelerationFactor, 0) << "the braking throttle recovered";
        const float rest = Position().x;
        Drive(1.0f, false);
        EXPECT_NEAR(Position().x, rest, 0.05f) << "and stays put, not rolling back";
    }
}

TEST_F(VehicleDrive, JumpsAGapAtSpeedAndDrivesOn) {
    // `gap` runs from the edge of the near road to the start of the far one. The second case, for
    // example, has its far road start at x = 9 and lie 0.5 lower.
    struct Case {
        const char* name;
        float gap, drop; // the far road's start past the edge, and how much lower it lies
    };
    const Case cases[] = {
        {"2 m gap to the same height", 2, 0},
        {"3 m gap down a step", 3, 0.5f},
        {"4 m gap down a ledge", 4, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case removes the previous roads, whose segments would otherwise bridge
        // the next gap.
        world = std::make_unique<eng::World>();
        const float edge = 6, drop = c.drop;
        auto far = [drop](float) { return -drop; };
        Road(Flat, -3, edge);
        Road(far, edge + c.gap, 40);
        BikeOn(Flat, 0);
        Drive(0.8f, true);
        // The jump only means something if the bike is still on the near road here. If tuning
        // makes it faster, this stops the test instead of letting it measure a run that began in
        // the air.
        ASSERT_LT(Position().x, edge) << "speed built before the edge";
        float tilt = 0;
        const bool across = DriveUntil(3.0f, true, [&] {
            // The largest lean away from upright over the whole flight and landing, so a flip that
            // rights itself still fails.
            tilt = std::max(tilt, eng::math::angle(motor->transform().up(), eng::Vec3(0, 1, 0)));
            // The bike must come 6 m past the far edge, which for the 3 m gap is x = 15. Merely
            // touching the far edge is not enough.
            return Position().x > edge + c.gap + 6;
        });
        EXPECT_TRUE(across);
        // The far road's top is at -drop and a bike resting on it has its pivot 0.48 higher, so a
        // pivot below the top means it went down between the roads.
        EXPECT_GT(Position().y, -c.drop) << "never fell into the gap";
        Drive(1.5f, false);
        std::printf("[ gap ] %s: tilted up to %.0f deg, at rest on the far road %d\n", c.name, tilt, motor->isOnGround);
        EXPECT_LT(tilt, 45) << "lands on its wheels";
        EXPECT_TRUE(motor->isOnGround) << "back on the road";
        EXPECT_NEAR(Position().y, kRestHeight - c.drop, 0.1f);
        EXPECT_FALSE(motor->isRagdoll) << "no crash";
    }
}

TEST_F(VehicleDrive, GroundIsAnUntaggedColliderBelowNeverTheBikeItself) {
    struct Case {
        const char* name;
        const char* surfaceTag; // nullptr: no surface at all
        // A gap of 0.08 must still count as ground and one of 3 must not. The exact reach lies
        // somewhere between and is not fixed by this table.
        float gap;              // from the wheels' bottom down to the surface's top
        bool ground;
    };
    const Case cases[] = {
        {"standing on the road", "Untagged", 0, true},
        {"wheels just above it", "Untagged", 0.08f, true},
        {"high in the air, only its own colliders near", nullptr, 0, false},
        {"far above the road", "Untagged", 3, false},
        {"standing on a tagged volume", "LoseArea", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = std::make_unique<eng::World>();
        if (c.surfaceTag) {
            eng::GameObject& box = world->createObject("Surface");
            // The box is solid, not a trigger, so in the last case the tag alone keeps it from
            // counting as ground.
            box.setTag(c.surfaceTag);
            // With a height of 1 and its centre at -0.5, the box has its top at 0, the level from
            // which the bike's height is measured.
            box.transform().setPosition({0, -0.5f, 0});
            box.addComponent<eng::BoxCollider>().size = {6, 1, 2};
        }
        Bike({0, kRestHeight + c.gap, 0});
        EXPECT_EQ(motor->IsOnGround(), c.ground);
    }
}

// --- contacts ---

TEST_F(VehicleDrive, ABombLeavesOnlyTheBlastsVelocityWhateverTheSpeedBefore) {
    // At rest, fast forwards, and backwards while rising. The first result is the reference that
    // the other two must match.
    const eng::Vec3 before[] = {{0, 0, 0}, {12, 0, 0}, {-4, 6, 0}};
    std::vector<eng::Vec3> after;
    for (const eng::Vec3& v : before) {
        world = std::make_unique<eng::World>();
        Road(Flat, -3, 10);
        BikeOn(Flat, 0);
        Drive(kFrame, true); // free the body
        // The bomb stands ahead of the bike and low down, so the push has to go backwards and up,
        // as checked after the loop.
        eng::GameObject& bomb = Volume("Bomb", "Bomb", {1.2f, 0.3f, 0}, eng::Vec3(0.6f));
        bomb.addComponent<Bomb>();
        // The press that freed the body also set the throttle. Clearing it keeps the engine from
        // adding speed to the blast.
        motor->mAccelerationFactor = 0;
        motor->mRigidBody->setVelocity(v);
        // The handler is called directly, so the contact happens at exactly the velocity just set
        // and not at whatever speed the bike would have on arrival.
        motor->onTriggerEnter(*bomb.getComponent<eng::Collider>());
        // One fixed step lets the velocity change take effect while gravity and friction have
        // hardly any time to blur the comparison.
        world->frame(eng::Time::kFixedStep);
        after.push_back(Velocity());
        EXPECT_FALSE(bomb.getComponent<Bomb>()->enabled()) << "the bomb is spent";
        EXPECT_FALSE(motor->transform().find("SensorGround")->gameObject().activeSelf());
        EXPECT_TRUE(motor->isRagdoll);
        for (auto& part : motor->mDriverParts) EXPECT_FALSE(part->isKinematic) << "the rider falls loose";
    }
    EXPECT_GT(after[0].y, 2) << "blown up and away";
    EXPECT_LT(after[0].x, 0) << "away from the bomb ahead";
    // If any of the old motion survived, the 12 m/s case would differ by metres per second, far
    // more than the 0.05 allowed.
    for (size_t i = 1; i < after.size(); ++i) EXPECT_LT(glm::length(after[i] - after[0]), 0.05f) << "case " << i;
}

TEST_F(VehicleDrive, DrivingThroughCoinsHintsAndLoseAreas) {
    GameManager& game = Controller();
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    // Places a live coin at the height of the bike and rider. Several of the bike's colliders can
    // pass through the same coin, which makes double counting possible.
    auto coin = [&](float x) -> Coin& {
        eng::GameObject& g = Volume("Coin", "Coin", {x, 0.8f, 0}, eng::Vec3(0.5f));
        g.addComponent<eng::MeshRenderer>();
        return g.addComponent<Coin>();
    };
    Coin& first = coin(2);
    Coin& second = coin(3);
    Coin& taken = coin(4);
    // A disabled collider stands for a coin that has already been taken: it lies in the path like
    // the others, but must not be counted.
    taken.gameObject().getComponent<eng::Collider>()->setEnabled(false);
    Volume("Hint", "Hint", {5, 0.8f, 0}, eng::Vec3(0.5f));
    Drive(1.0f, true);
    EXPECT_EQ(motor->GetCoinCollected(), 2) << "each live coin once, whichever of the bike's colliders met it";
    EXPECT_TRUE(first.IsCollected() && second.IsCollected());
    EXPECT_FALSE(taken.IsCollected());
    EXPECT_FALSE(first.gameObject().getComponent<eng::Collider>()->enabled());
    EXPECT_TRUE(motor->IsHelpTriggered());
    EXPECT_EQ(game.state, GameState::PLAY);
    // The pit is placed ahead of wherever the first second ended, so the test doesn't depend on
    // the exact speed, and the coin checks are finished before the run is lost.
    Volume("Pit", "LoseArea", {Position().x + 1.5f, 0.8f, 0}, {0.5f, 2, 2});
    ASSERT_TRUE(DriveUntil(1.0f, true, [&] { return game.state != GameState::PLAY; }));
    EXPECT_EQ(game.state, GameState::LOSE) << "a lose area loses at once";
    // The state alone would not show a repeated report; the counter does.
    EXPECT_EQ(services->losses, 1);
}

TEST_F(VehicleDrive, AResolvedRunIsReportedOnce) {
    struct Case {
        const char* name;
        // Each script builds its obstacles and drives through them. It receives the fixture as a
        // parameter because the table is set up apart from the loop that prepares the world.
        std::function<void(VehicleDrive&)> play;
        int wins, losses;
    };
    const Case cases[] = {
        {"a lose area, then a bomb", [](VehicleDrive& t) {
             // The lose area resolves the run at once, at about x = 3. The bomb further on then
             // causes a crash, whose delayed loss must not be reported as a second one.
             t.Volume("Pit", "LoseArea", {3, 0.5f, 0}, {0.5f, 2, 2});
             t.Volume("Bomb", "Bomb", {6, 0.5f, 0}, eng::Vec3(0.6f)).addComponent<Bomb>();
             t.Drive(1.2f, true);
             // Three seconds are longer than the 2.5 s between a crash and its loss, so a late
             // second report would still fall inside the test.
             t.Drive(3.0f, false);
         }, 0, 1},
        {"two live bombs", [](VehicleDrive& t) {
             // Two bombs at the same x, one at the height of the body and one at the rider's, so
             // that both can be met on the same pass.
             t.Volume("Bomb", "Bomb", {2.5f, 0.5f, 0}, eng::Vec3(0.6f)).addComponent<Bomb>();
             t.Volume("Bomb", "Bomb", {2.5f, 2.0f, 0}, eng::Vec3(0.6f)).addComponent<Bomb>();
             t.Drive(1.0f, true);
             t.Drive(3.0f, false);
         }, 0, 1},
        {"the goal, then a head hit", [](VehicleDrive& t) {
             t.Volume("WinArea", "WinArea", {3, 0.8f, 0}, {0.5f, 2, 2});
             t.Drive(0.8f, true);
             // Sets the head hit directly, without needing an obstacle behind the goal. The run is
             // already won by then.
             t.motor->SetIsTriggerHit(true);
             t.Drive(2.0f, false);
         }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = std::make_unique<eng::World>();
        // The services object is shared by all cases, so the counts have to start again with every
        // new world.
        services->wins = services->losses = 0;
        Controller();
        Road(Flat, -3, 20);
        BikeOn(Flat, 0);
        c.play(*this);
        EXPECT_EQ(services->wins, c.wins);
        EXPECT_EQ(services->losses, c.losses);
    }
}

TEST_F(VehicleDrive, AGoalReachedInTheAirWinsOnLanding) {
    GameManager& game = Controller();
    Road(Flat, -3, 10);
    Bike({0, kRestHeight + 3, 0});
    // The goal reaches from y = 1.9 to 2.5, between the bike's starting height of 3.48 and its
    // resting height of 0.48, so the bike passes it in free fall.
    Volume("WinArea", "WinArea", {0, 2.2f, 0}, {2, 0.6f, 2});
    Drive(kFrame, true); // free the body; it falls through the goal
    // Stops on the very frame the goal is noticed, while the bike is still falling. That is the
    // only time the pending win can be seen.
    ASSERT_TRUE(DriveUntil(1.0f, false, [&] { return motor->isWin; }));
    EXPECT_TRUE(motor->isWinButNotInGround);
    EXPECT_EQ(game.state, GameState::PLAY) << "no win in the air";
    // A free fall of 3 m takes about 0.78 s, so two seconds leave room for drag and for the
    // settling of the wheels.
    ASSERT_TRUE(DriveUntil(2.0f, false, [&] { return game.state != GameState::PLAY; }));
    EXPECT_EQ(game.state, GameState::WIN);
    EXPECT_TRUE(motor->IsOnGround()) << "won on the frame of landing";
    EXPECT_EQ(services->wins, 1);
}

TEST_F(VehicleDrive, AHeadHitBeforeLandingLosesLater) {
    GameManager& game = Controller();
    Road(Flat, -3, 10);
    Bike({0, kRestHeight + 3, 0});
    Volume("WinArea", "WinArea", {0, 2.2f, 0}, {2, 0.6f, 2});
    Drive(kFrame, true);
    ASSERT_TRUE(DriveUntil(1.0f, false, [&] { return motor->isWin; }));
    // This only sets a flag. The crash itself is carried out in the next frame, hence the
    // single-frame drive before the ragdoll is checked.
    motor->SetIsTriggerHit(true);
    Drive(kFrame, false);
    EXPECT_TRUE(motor->isRagdoll);
    // One second is enough to finish the fall but shorter than the delay before the loss, so the
    // state here shows that landing did not count as a win.
    Drive(1.0f, false);
    EXPECT_EQ(game.state, GameState::PLAY) << "landing after a crash is no win";
    // Together with the second before it this makes 2.6 s, just past the 2.5 s delay.
    Drive(1.6f, false);
    EXPECT_EQ(game.state, GameState::LOSE) << "2.5 s of real time after the crash";
    EXPECT_EQ(services->wins, 0);
}

// A crash that comes with the landing, or just before the goal, is a loss: the head hit
// is taken before the goal can count the bike as standing on the ground.
TEST_F(VehicleDrive, ACrashArrivingWithTheWinStillLoses) {
    struct Case {
        const char* name;
        std::function<void(VehicleDrive&)> play;
    };
    const Case cases[] = {
        {"the goal in the air, then the head hit as it lands", [](VehicleDrive& t) {
             t.Bike({0, kRestHeight + 3, 0});
             t.Volume("WinArea", "WinArea", {0, 2.2f, 0}, {2, 0.6f, 2});
             t.Drive(kFrame, true);
             // A failed ASSERT inside this lambda ends only the lambda; the loop still goes on to
             // the checks after it.
             ASSERT_TRUE(t.DriveUntil(1.0f, false, [&] { return t.motor->isWin; }));
             // One frame whose physics steps bring the bike onto the road and its head onto something.
             t.motor->mRigidBody->setPosition({0, kRestHeight, 0});
             // The fall speed is removed so that the bike is simply standing on the road when the
             // frame ends.
             t.motor->mRigidBody->setVelocity(eng::Vec3(0));
             t.motor->SetIsTriggerHit(true);
             t.Drive(kFrame, false);
             ASSERT_TRUE(t.motor->IsOnGround());
         }},
        {"the head hit in the frame of the goal", [](VehicleDrive& t) {
             t.BikeOn(Flat, 0);
             t.Drive(kFrame, true);
             t.motor->SetIsTriggerHit(true); // reported by an earlier step of the same frame
             // Entering the goal while on the ground would normally win at once. With a head hit
             // still waiting to be handled, it must hold the win back.
             t.motor->EnterGoal();
             t.Drive(kFrame, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = std::make_unique<eng::World>();
        services->wins = services->losses = 0;
        GameManager& game = Controller();
        Road(Flat, -3, 10);
        c.play(*this);
        EXPECT_EQ(game.state, GameState::PLAY) << "no win";
        if (game.state != GameState::PLAY) continue; // a result screen needs a scene around it
        // The crash was handled during the script, so 2.6 s take the run past the 2.5 s delay
        // before the loss is reported.
        Drive(2.6f, false);
        EXPECT_EQ(game.state, GameState::LOSE);
        EXPECT_EQ(services->wins, 0);
        EXPECT_EQ(services->losses, 1);
    }
}

TEST_F(VehicleDrive, ALowBarHitsTheRidersHead) {
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    eng::GameObject& bar = world->createObject("Bar");
    // The bar spans 1.7 to 2.5 in height and 4.8 to 5.2 in x. The bike's body passes below it and
    // only the rider's head is high enough to strike it.
    bar.transform().setPosition({5, 2.1f, 0});
    bar.addComponent<eng::BoxCollider>().size = {0.4f, 0.8f, 2};
    ASSERT_TRUE(DriveUntil(2.0f, true, [&] { return motor->isRagdoll; })) << "crashed under the bar";
    EXPECT_LT(Position().x, 5.5f);
    // These collisions are off while the rider sits on the bike. The crash has to switch them on,
    // or the loose parts would fall through the road.
    for (auto& part : motor->mDriverParts) EXPECT_TRUE(part->detectCollisions);
}

TEST_F(VehicleDrive, ASpringLaunchesOnceUntilItsLockoutRunsOut) {
    Bike({0, 5, 0});
    Drive(0.1f, true); // free the body
    // The spring is placed 10 m below the bike so that physics never reports the contact itself.
    // The handlers called in `touch` are then the only ones.
    eng::GameObject& spring = Volume("Spring", "Spring", {0, -5, 0}, eng::Vec3(1));
    spring.addComponent<Spring>();
    eng::Collider& volume = *spring.getComponent<eng::Collider>();
    // One physics step after touching the spring (in the air: gravity, then drag 0.5).
    auto touch = [&](const eng::Vec3& v) {
        motor->mRigidBody->setVelocity(v);
        motor->onTriggerEnter(volume);
        motor->onTriggerEnter(volume); // a second collider of the bike in the same step
        world->frame(eng::Time::kFixedStep);
        // One exit for each enter, so that the bike is not left counting as inside the volume when
        // the next touch begins.
        motor->onTriggerExit(volume);
        motor->onTriggerExit(volume);
        return Velocity();
    };
    // The speed expected after one step: gravity is added first, then drag takes its share. With a
    // step of 0.02 s, a launch at 22 gives (22 - 0.196) * 0.99, about 21.59, and an ignored touch
    // at -10 gives about -10.09.
    auto stepped = [](float v) { return (v - 9.81f * eng::Time::kFixedStep) * (1 - 0.5f * eng::Time::kFixedStep); };
    eng::Vec3 v = touch({3, -10, 0});
    EXPECT_NEAR(v.y, stepped(22), 0.05f) << "launched once, not twice";
    EXPECT_NEAR(v.x, 3 * 0.99f, 0.05f) << "speed across the spring kept";
    EXPECT_EQ(motor->mAccelerationFactor, 0);
    // The same contact again, one step after the launch. The falling speed must come through
    // unchanged except for gravity and drag.
    v = touch({3, -10, 0});
    EXPECT_NEAR(v.y, stepped(-10), 0.05f) << "within 0.15 s the same spring does nothing";
    // The lockout is counted from the first launch, so with the steps already taken this wait
    // carries it past its end.
    Drive(0.15f, false);
    v = touch({3, -10, 0});
    EXPECT_NEAR(v.y, stepped(22), 0.05f) << "then it launches again";
}

TEST_F(VehicleDrive, WindFromEachDirectionCountsOnceAndEndsWhenTheBikeIsOut) {
    Bike({0, 5, 0});
    eng::GameObject& a = Volume("Wind", "FanArea", {0, 5, 0}, eng::Vec3(3));
    eng::GameObject& b = Volume("Wind", "FanArea", {0.5f, 5, 0}, eng::Vec3(3));
    // A single frame of 1/60 s can pass without a physics step of 0.02 s, so two are run to be
    // sure that the contacts have been reported.
    world->frame(kFrame);
    world->frame(kFrame);
    // Two volumes blowing the same way must give (0, 1, 0) and not (0, 2, 0): the force depends on
    // the distinct directions, not on the number of volumes.
    EXPECT_NEAR(glm::length(motor->mFanForce - eng::Vec3(0, 1, 0)), 0, 1e-5f) << "two volumes of one direction";
    eng::GameObject& c = Volume("Wind", "FanArea", {0, 5, 0}, eng::Vec3(3));
    // A wind blows along its volume's up. Turned by 180 degrees about z it points down and, added
    // to the upward wind, leaves zero.
    c.transform().setRotation(eng::math::euler(0, 0, 180));
    world->frame(kFrame);
    world->frame(kFrame);
    EXPECT_NEAR(glm::length(motor->mFanForce), 0, 1e-5f) << "opposite winds cancel";
    // The volumes are moved away instead of destroyed, so the bike leaves them through ordinary
    // exit contacts.
    for (eng::GameObject* g : {&a, &b, &c}) g->transform().setPosition({20, 5, 0});
    world->frame(kFrame);
    world->frame(kFrame);
    EXPECT_TRUE(motor->mFanList.empty());
    EXPECT_EQ(motor->mFanForce, eng::Vec3(0));
}

TEST_F(VehicleDrive, ABlastInTheWindStillLetsTheWreckLeaveTheWind) {
    Bike({0, 5, 0});
    eng::GameObject& wind = Volume("Wind", "FanArea", {0, 5, 0}, eng::Vec3(3));
    world->frame(kFrame);
    world->frame(kFrame);
    ASSERT_EQ(motor->mFanForce, eng::Vec3(0, 1, 0));
    // The bomb is out of physical reach; only the direct call below sets it off, while the bike is
    // still inside the wind.
    eng::GameObject& bomb = Volume("Bomb", "Bomb", {0, -5, 0}, eng::Vec3(0.6f));
    bomb.addComponent<Bomb>();
    motor->onTriggerEnter(*bomb.getComponent<eng::Collider>()); // switches the ground sensor off
    wind.transform().setPosition({20, 5, 0});
    world->frame(kFrame);
    world->frame(kFrame);
    EXPECT_EQ(motor->mFanForce, eng::Vec3(0)) << "the sensor that went dark no longer holds the wind on";
}

// A pair of portals 9 m apart on the road, facing opposite ways; low enough that the
// rider's head passes over them while the bike's sensors poke through.
struct PortalPair {
    // Not owned: both rings belong to the world and go with it.
    eng::GameObject *a, *b;
};

// Builds the two rings under one parent, which is the only link the test makes between them. Each
// ring reaches from the road up to a height of 1.
PortalPair Portals(VehicleDrive& t) {
    eng::GameObject& parent = t.world->createObject("Portals");
    auto ring = [&](const char* name, float x, float yaw) {
        eng::GameObject& g = t.Volume(name, "PortalArea", {x, 0.5f, 0}, {0.6f, 1, 2});
        g.transform().setParent(&parent.transform(), true);
        g.transform().setRotation(eng::math::euler(0, yaw, 0));
        g.addComponent<Portal>();
        return &g;
    };
    // The elements of a braced list are evaluated from left to right, so PortalA at x = 3 is
    // created first and PortalB at x = 12 second, turned to face the other way.
    return {ring("PortalA", 3, 0), ring("PortalB", 12, 180)};
}

// A second pair somewhere else, to meet during another passage.
eng::GameObject& t_OtherPair(VehicleDrive& t) {
    eng::GameObject& parent = t.world->createObject("OtherPortals");
    eng::GameObject* first = nullptr;
    for (float x : {30.0f, 40.0f}) {
        eng::GameObject& g = t.Volume("PortalC", "PortalArea", {x, 0.5f, 0}, {0.6f, 1, 2});
        g.transform().setParent(&parent.transform(), true);
        g.addComponent<Portal>();
        if (!first) first = &g;
    }
    return *first;
}

TEST_F(VehicleDrive, APortalMovesTheBodyByExactlyTheOffsetAsItsPivotCrosses) {
    // Starts away from both rings and is never driven. The passage is begun by the direct handler
    // call, and only the test moves the bike.
    Bike({-5, kRestHeight, 0});
    motor->CreateClone();
    const PortalPair p = Portals(*this);
    motor->onTriggerEnter(*p.a->getComponent<eng::Collider>());
    ASSERT_EQ(motor->mCurrentPortal.get(), &p.a->transform());
    EXPECT_EQ(motor->mDestinationPortal.get(), &p.b->transform());
    EXPECT_TRUE(p.a->getComponent<Portal>()->mActivated && p.b->getComponent<Portal>()->mActivated);
    ASSERT_TRUE(motor->mClone);
    EXPECT_TRUE(motor->mClone->gameObject().activeSelf());

    struct Step {
        float x;
        bool crosses;
    };
    // Here the offset is (9, 0, 0): a pivot at 3.02 has to come out at 12.02, keeping the 0.02 by
    // which it had crossed.
    const eng::Vec3 offset = p.b->transform().position() - p.a->transform().position();
    // Just before the opening, exactly on it, and just past it. A pivot exactly on the plane has
    // not crossed yet.
    for (const Step& s : {Step{2.95f, false}, Step{3.0f, false}, Step{3.02f, true}}) {
        const eng::Vec3 at(s.x, kRestHeight, 0);
        motor->transform().setPosition(at);
        // Called directly and without a world frame, so nothing but the portal logic can move the
        // bike between the two positions.
        motor->fixedUpdate();
        EXPECT_NEAR(glm::length(Position() - (s.crosses ? at + offset : at)), 0, 1e-5f) << "pivot at " << s.x;
    }
    // After the crossing the partner becomes the current portal, because the bike now has to get
    // clear of that ring before the passage ends.
    EXPECT_EQ(motor->mCurrentPortal.get(), &p.b->transform());
    EXPECT_NEAR(glm::length(motor->mClone->position() - eng::Vec3(3.02f, kRestHeight, 0)), 0, 1e-5f)
        << "the clone takes the old place";
    // The first three components give the direction of the cut. The bike and its clone are cut in
    // opposite directions, so together they show one whole bike.
    const eng::Vec4 plane = motor->mRenderers.front()->material()->getVector("_ClipPlane");
    EXPECT_NEAR(plane.x, -1, 1e-5f) << "the bike is now cut at the partner";
    EXPECT_NEAR(motor->mCloneRenderers.front()->material()->getVector("_ClipPlane").x, 1, 1e-5f);
    const eng::Vec3 after = Position();
    // The bike stands 0.02 past the partner's plane. A second step must not take that for another
    // crossing.
    motor->fixedUpdate();
    EXPECT_EQ(Position(), after) << "never sent straight back";
}

TEST_F(VehicleDrive, DrivingThroughAPortalComesOutAtItsPartnerAndEndsThePassage) {
    Road(Flat, -3, 30);
    BikeOn(Flat, 0);
    motor->CreateClone();
    const PortalPair p = Portals(*this);
    // Remembered before the passage, during which the materials are set up for clipping, so that
    // its return can be checked at the end.
    const auto shader = motor->mRenderers.front()->material()->shader();
    std::vector<std::pair<float, float>> jumps; // from, by
    eng::Vec3 last = Position();
    ASSERT_TRUE(DriveUntil(3.0f, true, [&] {
        // More than 1 m in one frame would mean over 60 m/s, so such a change can only be a portal
        // move and not driving.
        if (std::fabs(Position().x - last.x) > 1) jumps.emplace_back(last.x, Position().x - last.x);
        last = Position();
        return Position().x > 15;
    }));
    ASSERT_EQ(jumps.size(), 1u) << "one passage, no coming back";
    EXPECT_NEAR(jumps[0].first, 3, 0.3f) << "as the pivot crossed the first portal, though a sensor poked out first";
    // The measured jump also includes the ordinary travel of that frame, which is why it is
    // compared with a tolerance and not exactly.
    EXPECT_NEAR(jumps[0].second, 9, 0.3f);
    EXPECT_FALSE(motor->mCurrentPortal) << "leaving the partner ends the passage";
    EXPECT_FALSE(motor->mClone->gameObject().activeSelf());
    EXPECT_FALSE(p.a->getComponent<Portal>()->mActivated || p.b->getComponent<Portal>()->mActivated);
    EXPECT_EQ(motor->mRenderers.front()->material()->shader(), shader) << "the skin's own shader is back";
}

TEST_F(VehicleDrive, TheGamesPortalPairAndSpringActOnTheBike) {
    {
        SCOPED_TRACE("Prefabs/PortalPair");
        Road(Flat, -3, 20);
        BikeOn(Flat, 0);
        motor->CreateClone();
        auto pair = eng::Resources::loadPrefab("Prefabs/PortalPair");
        ASSERT_TRUE(pair);
        // The prefab stands at x = 5 and the jump is expected at 3, so its first ring lies 2 m
        // before its origin.
        world->instantiate(*pair).transform().setPosition({5, 1.1f, 0});
        std::vector<float> jumps;
        eng::Vec3 last = Position();
        DriveUntil(3.0f, true, [&] {
            if (std::fabs(Position().x - last.x) > 1) jumps.push_back(last.x);
            last = Position();
            return Position().x > 12;
        });
        ASSERT_EQ(jumps.size(), 1u);
        EXPECT_NEAR(jumps[0], 3, 0.3f) << "through the first ring, out of the second";
        EXPECT_FALSE(motor->mCurrentPortal);
    }
    {
        SCOPED_TRACE("Prefabs/Spring");
        world = std::make_unique<eng::World>();
        Road(Flat, -3, 20);
        BikeOn(Flat, 0);
        auto spring = eng::Resources::loadPrefab("Prefabs/Spring");
        ASSERT_TRUE(spring);
        eng::GameObject& s = world->instantiate(*spring);
        s.transform().setPosition({3, 0, 0});
        float rise = 0;
        DriveUntil(2.0f, true, [&] {
            // Keeps the highest upward speed, since gravity and drag lower it straight after the
            // launch. A frame may hold two physics steps, which bring 22 down to about 21.2, still
            // above the limit of 20.
            rise = std::max(rise, Velocity().y);
            return Position().y > 3;
        });
        EXPECT_GT(rise, 20) << "launched at 22 along the spring's up";
        auto* animator = s.getComponentInChildren<eng::Animator>();
        ASSERT_NE(animator, nullptr);
        // The launch has to play the spring's own animation as well as move the bike.
        EXPECT_EQ(animator->currentState(), "Expand");
    }
}

TEST_F(VehicleDrive, ASkinChangeRebuildsThePortalCloneWithTheNewSkin) {
    Bike({0, 5, 0});
    motor->CreateClone();
    world->frame(kFrame);
    ASSERT_TRUE(motor->mClone);
    // Refers to the clone without keeping it alive, so it turns false once the clone is destroyed.
    eng::Ref<eng::GameObject> first = motor->mClone->gameObject().refAs<eng::GameObject>();
    auto names = [](eng::Transform& t) {
        std::vector<std::string> out;
        // The `true` includes inactive objects. The clone is hidden outside a passage, and without
        // it the list would be empty.
        for (auto* r : t.gameObject().getComponentsInChildren<eng::Renderer>(true)) out.push_back(r->gameObject().name());
        return out;
    };
    const std::vector<std::string> before = names(*motor->mClone);
    // Two changes in a row show that a clone which has itself been rebuilt is replaced too.
    for (int skin : {9, 3}) {
        SCOPED_TRACE("skin " + std::to_string(skin));
        PlayerDataManager::Instance().SetMotorSkin(skin);
        motor->LoadSkin();
        world->frame(kFrame);
        ASSERT_TRUE(motor->mClone);
        EXPECT_FALSE(first) << "the old clone is gone";
        EXPECT_FALSE(motor->mClone->gameObject().activeSelf());
        EXPECT_EQ(names(*motor->mClone), names(*motor->mDriver->parent())) << "the clone shows the skin now worn";
        EXPECT_EQ(motor->mCloneRenderers.size(), motor->mClone->gameObject().getComponentsInChildren<eng::Renderer>(true).size());
        first = motor->mClone->gameObject().refAs<eng::GameObject>();
    }
    // Without this, the comparisons above could pass even if every skin had the same part names
    // and no change had been made.
    EXPECT_NE(names(*motor->mClone), before);
}

TEST_F(VehicleDrive, DuringAPassageTheCloneFollowsEveryFrameAndOtherPortalsAreIgnored) {
    Bike({-5, kRestHeight + 3, 0});
    motor->CreateClone();
    const PortalPair p = Portals(*this);
    motor->onTriggerEnter(*p.a->getComponent<eng::Collider>());
    ASSERT_EQ(motor->mCurrentPortal.get(), &p.a->transform());

    // Another pair's volume met mid-passage changes nothing.
    eng::GameObject& other = t_OtherPair(*this);
    // During a passage from PortalA, a foreign portal must not replace any of the three stored
    // portals or be marked as activated.
    motor->onTriggerEnter(*other.getComponent<eng::Collider>());
    EXPECT_EQ(motor->mCurrentPortal.get(), &p.a->transform());
    EXPECT_EQ(motor->mOriginPortal.get(), &p.a->transform());
    EXPECT_EQ(motor->mDestinationPortal.get(), &p.b->transform());
    EXPECT_FALSE(other.getComponent<Portal>()->mActivated);

    // The frame step places the clone at the partner, by the skin root's offset from the
    // current portal, and turns it like the skin root.
    for (const eng::Vec3& at : {eng::Vec3(-1, 2, 0), eng::Vec3(1.5f, 1, 0.5f)}) {
        // Body and transform are both set so that they agree. update() is then called directly, so
        // no physics step moves the bike before the comparison.
        motor->mRigidBody->setPosition(at);
        motor->transform().setPosition(at);
        motor->transform().setRotation(eng::math::euler(0, 90, at.x * 10));
        motor->update();
        eng::Transform* root = motor->mDriver->parent();
        // As the rings are 9 m apart at equal height, the clone must stand exactly 9 m further
        // along x than the skin root, in both poses.
        const eng::Vec3 expected = p.b->transform().position() + (root->position() - p.a->transform().position());
        EXPECT_NEAR(glm::length(motor->mClone->position() - expected), 0, 1e-4f) << "at x " << at.x;
        // A quaternion and its negative describe the same rotation, so the absolute value of the
        // dot product is compared with 1.
        EXPECT_GT(std::fabs(glm::dot(motor->mClone->rotation(), root->rotation())), 1 - 1e-5f) << "at x " << at.x;
    }
    motor->onTriggerExit(*other.getComponent<eng::Collider>());
    EXPECT_EQ(motor->mCurrentPortal.get(), &p.a->transform()) << "leaving a volume that is not current ends nothing";
}

TEST_F(VehicleDrive, ThePortalCloneShowsTheSkinWithoutAnyPhysics) {
    Bike({0, 5, 0});
    motor->CreateClone();
    world->frame(kFrame);
    ASSERT_TRUE(motor->mClone);
    eng::GameObject& clone = motor->mClone->gameObject();
    EXPECT_FALSE(clone.activeSelf());
    EXPECT_FALSE(motor->mCloneRenderers.empty());
    // The search includes inactive objects because the clone is hidden; otherwise these checks
    // would find nothing and pass without proof. A clone with colliders of its own could set off
    // volumes or strike the bike.
    EXPECT_TRUE(clone.getComponentsInChildren<eng::Collider>(true).empty());
    EXPECT_TRUE(clone.getComponentsInChildren<eng::Rigidbody>(true).empty());
    EXPECT_TRUE(clone.getComponentsInChildren<eng::Joint>(true).empty());
}

// The goal sensors stand above and ahead of the body: a volume that only they pass
// through neither launches the bike nor blows wind on it.
TEST_F(VehicleDrive, SpringsAndWindActOnTheBodyNotOnTheGoalSensors) {
    struct Case {
        const char* tag;
        float bottom, top; // of the volume, over the road
        bool acts;
    };
    const Case cases[] = {
        {"Spring", 0.0f, 1.0f, true},
        {"Spring", 0.8f, 1.2f, false},
        {"FanArea", 0.0f, 1.0f, true},
        {"FanArea", 0.8f, 1.2f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.acts ? " at the body" : " at the sensors only"));
        world = std::make_unique<eng::World>();
        Road(Flat, -3, 20);
        BikeOn(Flat, 0);
        // The volume carries just a tag and no component of its own, so the bike's reaction
        // depends on the tag and on which of its colliders met it.
        Volume(c.tag, c.tag, {5, (c.bottom + c.top) / 2, 0}, {1, c.top - c.bottom, 2});
        bool acted = false;
        DriveUntil(2.0f, true, [&] {
            // Remembers any effect, however brief. Level driving stays far below 10 m/s upwards
            // while a spring launches at 22, and wind shows in the force and not in the speed.
            acted = acted || Velocity().y > 10 || motor->mFanForce != eng::Vec3(0);
            return Position().x > 8;
        });
        EXPECT_EQ(acted, c.acts);
    }
}

TEST_F(VehicleDrive, TheTrailStartsAfreshAtThePartnerPortal) {
    Road(Flat, -3, 30);
    BikeOn(Flat, 0);
    motor->CreateClone();
    Portals(*this);
    auto* trail = motor->gameObject().getComponentInChildren<eng::TrailRenderer>();
    ASSERT_NE(trail, nullptr);
    ASSERT_TRUE(DriveUntil(3.0f, true, [&] { return Position().x > 13; }));
    // An empty trail would let the loop below pass without checking a point.
    ASSERT_FALSE(trail->points().empty());
    for (const auto& point : trail->points())
        EXPECT_GT(point.position.x, 11) << "no streak back to the first portal";
}

TEST_F(VehicleDrive, ARingTheHeadReachesIntoFromBelowLetsTheBikePassUnder) {
    Road(Flat, -3, 30);
    BikeOn(Flat, 0);
    motor->CreateClone();
    const PortalPair p = Portals(*this);
    // Raised by 1.6, the rings reach from 1.6 to 2.6: within reach of the rider's head, but far
    // above the pivot at about 0.48.
    for (eng::GameObject* ring : {p.a, p.b})
        ring->transform().setPosition(ring->transform().position() + eng::Vec3(0, 1.6f, 0));
    bool started = false;
    eng::Vec3 last = Position();
    int jumps = 0;
    ASSERT_TRUE(DriveUntil(3.0f, true, [&] {
        // The passage starts and ends while driving, so its start has to be remembered here for
        // the check after the run.
        started = started || motor->mCurrentPortal;
        jumps += std::fabs(Position().x - last.x) > 1;
        last = Position();
        return Position().x > 15;
    }));
    EXPECT_TRUE(started) << "the head did reach into a ring";
    EXPECT_EQ(jumps, 0) << "the pivot never went through an opening";
    EXPECT_FALSE(motor->mCurrentPortal);
}

// --- goal, crash and looks ---

TEST_F(VehicleDrive, TheGoalZoomsInSlowsTimeAndBringsTheBikeToRest) {
    GameManager& game = Controller();
    eng::GameObject& cam = world->createObject("Main Camera");
    cam.setTag("MainCamera");
    // The camera is in place before the bike is created. Its z of -20 gives the distance checked
    // below, which the zoom keeps while the field of view narrows from 60 to 20.
    cam.transform().setPosition({0, 2, -20});
    cam.addComponent<eng::Camera>().fieldOfView = 60;
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    EXPECT_NEAR(motor->mCameraDistance, 20, 1e-4f);
    Volume("WinArea", "WinArea", {3, 0.8f, 0}, {0.5f, 2, 2});
    ASSERT_TRUE(DriveUntil(2.0f, true, [&] { return motor->isWin; }));
    EXPECT_EQ(game.state, GameState::WIN) << "on the ground: at once";
    EXPECT_FLOAT_EQ(world->time().timeScale, 0.4f);
    eng::Animator* rider = motor->mDriver->parent()->gameObject().getComponent<eng::Animator>();
    ASSERT_NE(rider, nullptr);
    // The time given to Drive is real time, while the goal slows the world to 0.4. After 0.15 s
    // the rider must still wait; after 0.25 s the 0.2 s delay is over.
    Drive(0.15f, true); // further presses do not drive
    EXPECT_NE(rider->currentState(), "IdleToWin");
    Drive(0.1f, true);
    EXPECT_EQ(rider->currentState(), "IdleToWin") << "0.2 s of real time after the goal";
    Drive(0.6f, false); // 0.34 s of scaled time in all: the camera has arrived
    const eng::Vec3 target = Position() + eng::Vec3(0, 1, -20);
    EXPECT_NEAR(glm::length(cam.transform().position() - target), 0, 1e-3f) << "it follows the bike";
    EXPECT_NEAR(cam.getComponent<eng::Camera>()->fieldOfView, 20, 1e-4f);
    // With this second, 1.85 s of real time have passed since the goal, or 0.74 s scaled, so the
    // slow motion of 0.8 s still holds. The next 0.3 s bring it to 0.86 and end it.
    Drive(1.0f, false);
    EXPECT_FLOAT_EQ(world->time().timeScale, 0.4f) << "slow motion for 0.8 s of scaled time";
    Drive(0.3f, false);
    EXPECT_FLOAT_EQ(world->time().timeScale, 1.0f);
    world->destroy(game.gameObject()); // its result screen needs a scene around it
    Drive(0.8f, false);
    const float restX = Position().x;
    Drive(0.5f, false);
    EXPECT_NEAR(Position().x, restX, 0.02f) << "glided to rest, braked";
    EXPECT_FALSE(motor->isRun);
    EXPECT_EQ(services->wins, 1);
}

TEST_F(VehicleDrive, ACrashLetsTheRiderFallLooseButInOnePiece) {
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    eng::GameObject& bar = world->createObject("Bar");
    bar.transform().setPosition({5, 2.1f, 0});
    bar.addComponent<eng::BoxCollider>().size = {0.4f, 0.8f, 2};
    ASSERT_TRUE(DriveUntil(2.0f, true, [&] { return motor->isRagdoll; }));
    eng::Transform* spine = motor->mDriver.get();
    // The head is looked up under the skin root, next to the spine, so its distance from the spine
    // shows whether the joints hold.
    eng::Transform* head = spine->parent()->find("Driver_head");
    ASSERT_NE(head, nullptr);
    const float spineAt = spine->position().y;
    Drive(2.0f, false);
    EXPECT_LT(spine->position().y, spineAt - 0.2f) << "the rider fell";
    // The bound allows for how the body comes to lie, but fails if the parts drop between or
    // through the segments.
    EXPECT_GT(spine->position().y, -0.5f) << "onto the road, not through it";
    EXPECT_LT(glm::distance(head->position(), spine->position()), 0.8f) << "the joints hold the ragdoll together";
}

TEST_F(VehicleDrive, WheelModelsFollowThePhysicsWheelsInTheBikesPlane) {
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    Drive(0.6f, true);
    struct Case {
        const char* name;
        eng::WheelCollider* wheel;
        eng::Transform* model;
    };
    for (const Case& c : {Case{"rear", motor->wheelRR.get(), motor->mRearWheel.get()},
                          Case{"front", motor->wheelFR.get(), motor->mFrontWheel.get()}}) {
        SCOPED_TRACE(c.name);
        eng::Vec3 pose;
        eng::Quat spin;
        // The physics wheel moves with the suspension, so its pose after some driving differs from
        // where the model was first placed.
        c.wheel->getWorldPose(pose, spin);
        // Sideways the model stays on the bike's middle plane, so only x and y are compared with
        // the physics wheel.
        EXPECT_NEAR(c.model->localPosition().z, 0, 1e-5f);
        EXPECT_NEAR(c.model->position().x, pose.x, 1e-3f);
        EXPECT_NEAR(c.model->position().y, pose.y, 1e-3f);
    }
}

TEST_F(VehicleDrive, WheelModelsTurnWithThePhysicsWheelsAQuarterTurnAboutTheirOwnUp) {
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    // Checked at two moments with different spin angles, so a model that stands still or turns at
    // another rate can't match both.
    for (float seconds : {0.1f, 0.5f}) {
        Drive(seconds, true); // the wheels spin on as it drives
        for (auto [wheel, model] : {std::pair{motor->wheelRR.get(), motor->mRearWheel.get()},
                                    std::pair{motor->wheelFR.get(), motor->mFrontWheel.get()}}) {
            eng::Vec3 pose;
            eng::Quat spin;
            wheel->getWorldPose(pose, spin);
            // The quarter turn is multiplied on the right, so it is applied about the wheel's own
            // y axis and then carried round by the spin. In the other order it would turn about
            // the world's y.
            const eng::Quat expected = spin * eng::math::angleAxis(-90, eng::Vec3(0, 1, 0));
            EXPECT_GT(std::fabs(glm::dot(model->rotation(), expected)), 1 - 1e-5f)
                << "after " << seconds << " s: the model is the pose turned by -90 degrees about its y";
        }
    }
}

TEST_F(VehicleDrive, ReleasingRecoversTheThrottleAtOneAndAHalfPerSecond) {
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    Drive(0.5f, true);
    ASSERT_FLOAT_EQ(motor->mAccelerationFactor, 1);
    motor->StopRun();
    ASSERT_FLOAT_EQ(motor->mAccelerationFactor, -1);
    struct Row {
        int frames; // since the release
        float throttle;
    };
    int done = 0;
    // The throttle gains 1.5 / 60 = 0.025 per frame: -0.975 after one frame, -0.5 after 20, -0.025
    // after 39 and 0 after 40. The last row shows that it stops at 0 and doesn't go on to positive
    // throttle.
    for (const Row& r : {Row{1, -1 + 1.5f / 60}, Row{20, -0.5f}, Row{39, -1 + 1.5f * 39 / 60}, Row{40, 0}, Row{90, 0}}) {
        // `done` carries over from row to row, so each row counts its frames from the release.
        // Only the world is advanced here, without further StopRun calls.
        for (; done < r.frames; ++done) world->frame(kFrame);
        EXPECT_NEAR(motor->mAccelerationFactor, r.throttle, 1e-4f) << r.frames << " frames after the release";
        EXPECT_NEAR(motor->v, r.throttle * Motor::motorForce, 1) << r.frames << " frames after the release";
    }

    // A body still frozen (never driven) keeps its throttle.
    world = std::make_unique<eng::World>();
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    motor->mAccelerationFactor = -1;
    // On a freed body, half a second would have raised the throttle to -0.25.
    Drive(0.5f, false);
    EXPECT_FLOAT_EQ(motor->mAccelerationFactor, -1);
}

TEST_F(VehicleDrive, WindPushesWithEighteenTimesItsDirection) {
    // The same fall with and without a wind volume around the bike: the difference in
    // speed is the wind's push, through the air drag of 0.5.
    auto fall = [&](bool windy) {
        world = std::make_unique<eng::World>();
        Bike({0, 20, 0});
        // The volume is 30 across so that the bike stays inside for the whole fall.
        if (windy) Volume("Wind", "FanArea", {0, 20, 0}, eng::Vec3(30));
        Drive(kFrame, true); // free the body
        motor->StopRun();
        // With neutral throttle, the two falls differ by nothing but the wind.
        motor->mAccelerationFactor = 0;
        world->frame(kFrame);
        const float from = Velocity().y;
        // Counts the physics steps between the two speed readings. The number can't be taken from
        // the frames, because steps and frames have different lengths.
        struct Steps : eng::Component {
            long n = 0;
            void fixedUpdate() override { ++n; }
        };
        Steps& steps = world->createObject("Steps").addComponent<Steps>();
        Drive(0.5f, false);
        return std::make_pair(Velocity().y - from, steps.n);
    };
    auto [calm, calmSteps] = fall(false);
    auto [windy, windySteps] = fall(true);
    ASSERT_EQ(motor->mFanForce, eng::Vec3(0, 1, 0));
    ASSERT_EQ(calmSteps, windySteps);
    // Each step adds 18 * dt and then keeps (1 - 0.5 dt) of the speed.
    float expected = 0;
    const float dt = eng::Time::kFixedStep;
    // Gravity acts equally in both falls and drops out of the difference, so only wind and drag
    // remain. With 25 steps of 0.02 s this comes to about 7.9 m/s. The 3 percent tolerance leaves
    // room for the small lead the wind had already given by the first reading.
    for (long i = 0; i < windySteps; ++i) expected = (expected + 18 * dt) * (1 - 0.5f * dt);
    EXPECT_NEAR(windy - calm, expected, 0.03f * expected) << windySteps << " steps";
}

TEST_F(VehicleDrive, AWinOnTheGroundBrakesAllFourWheelsHard) {
    Controller();
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    Drive(0.2f, true);
    auto wheels = {motor->wheelFR.get(), motor->wheelRR.get(), motor->wheelRL.get(), motor->wheelFL.get()};
    // The starting point must be free wheels, or the brake values after the goal would not prove
    // that the win applied them.
    for (eng::WheelCollider* w : wheels) ASSERT_EQ(w->brakeTorque, 0) << "released by the first press";
    Volume("WinArea", "WinArea", {2, 0.8f, 0}, {0.5f, 2, 2});
    ASSERT_TRUE(DriveUntil(2.0f, true, [&] { return motor->isWin; }));
    for (eng::WheelCollider* w : wheels) EXPECT_EQ(w->brakeTorque, 100000);
    EXPECT_EQ(motor->wheelRL->motorTorque, 0);
    EXPECT_EQ(motor->wheelRR->motorTorque, 0);
}

TEST_F(VehicleDrive, ACrashDropsTheBodysDragAndWeighsTheWheelsDown) {
    Road(Flat, -3, 20);
    BikeOn(Flat, 0);
    Drive(0.4f, true);
    // Makes sure that the engine was really pushing, so that zero torque after the crash is a
    // change.
    ASSERT_GT(motor->wheelRR->motorTorque, 0);
    motor->EnableRagdoll(2.5f);
    EXPECT_EQ(motor->mRigidBody->drag, 0);
    EXPECT_FLOAT_EQ(motor->mRigidBody->angularDrag, 0.05f);
    for (eng::WheelCollider* w : {motor->wheelFR.get(), motor->wheelRR.get(), motor->wheelRL.get(), motor->wheelFL.get()}) {
        EXPECT_EQ(w->mass, 100);
        EXPECT_EQ(w->motorTorque, 0);
    }
    // The button stays held after the crash: neither the presses nor the physics steps may bring
    // the driving drag back.
    Drive(0.5f, true);
    EXPECT_EQ(motor->mRigidBody->drag, 0) << "the drive step no longer sets the drag";
}

TEST_F(VehicleDrive, ABombPushesAsIfItsCentreWereThreeUnitsLower) {
    // The blast on the bike against the engine's own push on the same bike: strength 15,
    // radius 10, upward modifier 3, as a velocity change.
    const eng::Vec3 bombAt(1.5f, 0.5f, 0);
    // Runs one blast in a fresh world, either through the bike's bomb handling or through the
    // engine's own force. `upward` matters only for the engine's force, since the bomb uses its
    // own strength.
    auto blast = [&](bool throughTheBomb, float upward) {
        world = std::make_unique<eng::World>();
        Road(Flat, -3, 10);
        BikeOn(Flat, 0);
        Drive(kFrame, true); // free the body
        motor->mAccelerationFactor = 0;
        if (throughTheBomb) {
            eng::GameObject& bomb = Volume("Bomb", "Bomb", bombAt, eng::Vec3(0.6f));
            bomb.addComponent<Bomb>();
            motor->onTriggerEnter(*bomb.getComponent<eng::Collider>());
        } else {
            // The bomb leaves no earlier motion, so the comparison has to start from rest.
            motor->mRigidBody->setVelocity(eng::Vec3(0));
            motor->mRigidBody->addExplosionForce(15, bombAt, 10, upward, eng::ForceMode::VelocityChange);
            // The bomb also causes a crash, which changes drag and wheels. The same is done here
            // so that the following step treats both bikes alike.
            motor->EnableRagdoll(2.5f);
        }
        world->frame(eng::Time::kFixedStep);
        return Velocity();
    };
    const eng::Vec3 bike = blast(true, 0);
    const eng::Vec3 engine = blast(false, 3);
    const eng::Vec3 level = blast(false, 0);
    EXPECT_LT(glm::length(bike - engine), 0.02f) << "bike " << bike.x << ", " << bike.y;
    EXPECT_GT(glm::length(bike - level), 1.0f) << "the modifier matters here";
    // Taking the pivot at (0, 0.48) as a guide, a centre lowered from 0.5 to -2.5 pushes along
    // (-1.5, 2.98), steeply up, while the unmodified one pushes along (-1.5, -0.02), nearly level.
    // The bomb is ahead, so x is negative and its sign is turned for the ratio.
    EXPECT_GT(bike.y / -bike.x, level.y / -level.x) << "tilted upward";
}

TEST_F(VehicleDrive, DragFollowsGroundDrivingAndSpringLockouts) {
    struct Case {
        const char* name;
        float height; // of the wheels above the road
        bool held, sprung;
        float drag;
    };
    const Case cases[] = {
        {"resting on the road", 0, false, false, 5},
        {"driven on the road", 0, true, false, 0.05f},
        {"resting just after a spring", 0, false, true, 0.05f},
        {"in the air", 3, true, false, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = std::make_unique<eng::World>();
        Road(Flat, -3, 10);
        Bike({0, kRestHeight + c.height, 0});
        Drive(kFrame, true); // free the body
        motor->StopRun();
        // Enters a fresh lockout by hand, with no collider behind it, so the bike counts as just
        // launched while it still rests on the road.
        if (c.sprung) motor->mSpringTimer.emplace_back(eng::Ref<eng::Collider>(), Motor::SPRING_LOCKOUT);
        Drive(kFrame, c.held);
        world->frame(kFrame); // the frame's own step decides, whatever a press set before it
        EXPECT_FLOAT_EQ(motor->mRigidBody->drag, c.drag);
    }
}

TEST_F(VehicleDrive, AGoalReachedSteeplyNoseUpTurnsTheBikeForward) {
    struct Case {
        // A nose 60 degrees up is brought to 10, while one at 40 is left as it is, so the limit
        // for the correction lies between the two.
        float noseUp, pitchAfter; // degrees
    };
    for (const Case& c : {Case{60, 10}, Case{40, 40}}) {
        SCOPED_TRACE(c.noseUp);
        world = std::make_unique<eng::World>();
        Bike({0, 5, 0});
        // Multiplied on the left, the turn is about the world's z axis, which lifts the nose of a
        // bike facing +x.
        motor->transform().setRotation(eng::math::euler(0, 0, c.noseUp) * motor->transform().rotation());
        // Nose up is a negative pitch, reported in the range up to 360: 60 degrees up reads as
        // 300.
        EXPECT_NEAR(motor->transform().eulerAngles().x, 360 - c.noseUp, 1e-2f);
        // The bike was never driven, so its body is still frozen and gravity can't tilt it; the
        // turn seen below comes from the goal alone.
        motor->EnterGoal();
        Drive(0.5f / 0.4f + 0.1f, false); // half a second of the slowed time, and a frame
        const eng::Vec3 f = motor->transform().forward();
        EXPECT_NEAR(std::atan2(f.y, f.x) * 180 / 3.14159265f, c.pitchAfter, 0.5f);
    }
}

} // namespace
