/*
 * Drives a World by hand with fixed frame lengths and checks what delayed calls and tweens have
 * done after a known number of frames. Each test creates its tweens on a World, an object, a
 * transform or a component, steps the frames, then reads back recorded values, callback counts or
 * Tween::activeCount. Timing, loops, kills, targets that die and changes made from inside
 * callbacks are covered this way, and the easing curves are evaluated directly. Tweens belong to
 * their World, so a test that makes its own starts with none. The last test needs a scene file,
 * which a fixture writes to a temporary folder.
 */
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace eng;

namespace {

constexpr float kDt = 0.1f;

// Runs frames until `done` holds; returns the number of the frame in which it did (0: never).
template <class F>
int framesUntil(World& world, F done, int limit = 200, float dt = kDt) {
    for (int i = 1; i <= limit; ++i) {
        world.frame(dt);
        if (done()) return i;
    }
    return 0;
}

void expectNear(const Vec3& a, const Vec3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

void expectSameRotation(const Quat& a, const Quat& b, const char* what) {
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 and
    // its sign is dropped.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << what;
}

// Records every frame's phase in which it was called, to check the order of a frame.
class Recorder : public Component {
public:
    std::vector<std::string>* log = nullptr;
    void update() override { log->push_back("update"); }
    void lateUpdate() override { log->push_back("late"); }
};

} // namespace

// The expected frame is the delay divided by what each frame adds. At scale 0.5 a frame of 0.1 s
// adds 0.05 s of scaled time, so 0.3 s takes 6 frames, against 3 in real time. In the last row 100
// float steps of 0.02 may sum to slightly under 2; the call must still come on frame 100 and not
// on 101.
TEST(Tween, DelayedCallsCountRealTimeUnlessMadeScaled) {
    struct Case {
        const char* name;
        float seconds;
        bool scaled;
        float timeScale;
        float dt;
        int expectedFrame;
    };
    const Case cases[] = {
        {"real time ignores a slow scale", 0.3f, false, 0.5f, 0.1f, 3},
        {"scaled time is stretched", 0.3f, true, 0.5f, 0.1f, 6},
        {"real time runs at scale zero", 0.2f, false, 0.0f, 0.1f, 2},
        {"zero delay fires in the first advance", 0.0f, false, 1.0f, 0.1f, 1},
        {"a whole number of float frames is not one late", 2.0f, false, 1.0f, 0.02f, 100},
    };
    for (const Case& c : cases) {
        World world;
        world.time().timeScale = c.timeScale;
        int calls = 0;
        Tween::delayedCall(world, c.seconds, [&] { ++calls; }, {.scaled = c.scaled});
        EXPECT_EQ(framesUntil(world, [&] { return calls > 0; }, 200, c.dt), c.expectedFrame) << c.name;
        // Ten more frames show that the call fires once and doesn't repeat.
        for (int i = 0; i < 10; ++i) world.frame(c.dt);
        EXPECT_EQ(calls, 1) << c.name;
    }
}

TEST(Tween, AdvanceAfterUpdateAndBeforeLateUpdate) {
    World world;
    std::vector<std::string> log;
    world.createObject("R").addComponent<Recorder>().log = &log;
    // With no delay the call is due in this very frame, so its place in the log is the place of
    // the tween advance between the two component phases.
    Tween::delayedCall(world, 0, [&] { log.push_back("call"); });
    world.frame(kDt);
    EXPECT_EQ(log, (std::vector<std::string>{"update", "call", "late"}));
}

TEST(Tween, CreatedDuringTheAdvanceFirstMovesNextFrame) {
    World world;
    std::vector<std::string> log;
    Tween::delayedCall(world, 0, [&] {
        log.push_back("outer");
        // The inner closures outlive the outer one. That is sound because capturing by reference
        // through the outer closure refers to the test's own log and not to the closure that is
        // released.
        Tween::delayedCall(world, 0, [&] { log.push_back("inner call"); });
        Tween::number(world, 0, 1, 1, [&](float) { log.push_back("inner tween"); });
    });
    world.frame(kDt);
    EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
    world.frame(kDt);
    // The two inner entries also run in the order in which they were created.
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner call", "inner tween"}));
}

TEST(Tween, NumberTweenReportsEveryUpdateAndEndsExactly) {
    struct Case {
        const char* name;
        Ease ease;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"linear", Ease::Linear, {2.5f, 5, 7.5f, 10}},
        {"default is out-quad", Ease::OutQuad, {4.375f, 7.5f, 9.375f, 10}},
    };
    for (const Case& c : cases) {
        World world;
        std::vector<float> values;
        int completed = 0;
        auto t = Tween::number(world, 0, 10, 1, [&](float v) { values.push_back(v); }).onComplete([&] { ++completed; });
        // The out-quad row sets no ease at all, so what it checks is the default.
        if (c.ease != Ease::OutQuad) t.setEase(c.ease);
        // Eight frames are two seconds, twice the tween's length. That just four values arrive
        // shows that updates stop with completion.
        for (int i = 0; i < 8; ++i) world.frame(0.25f);
        ASSERT_EQ(values.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.expected[i], 1e-4f) << c.name << " #" << i;
        // The last value is compared exactly: the end must be 10 itself, not a sum that rounds
        // close to it.
        EXPECT_EQ(values.back(), 10.0f) << c.name;
        EXPECT_EQ(completed, 1) << c.name;
        EXPECT_FALSE(t.active()) << c.name;
    }
}

TEST(Tween, TweensRunInScaledTimeUnlessTheyIgnoreIt) {
    World world;
    world.time().timeScale = 0;
    float scaled = -1, real = -1;
    Tween::number(world, 0, 1, 1, [&](float v) { scaled = v; }).setEase(Ease::Linear);
    Tween::number(world, 0, 1, 1, [&](float v) { real = v; }).setEase(Ease::Linear).setIgnoreTimeScale();
    for (int i = 0; i < 5; ++i) world.frame(kDt);
    // The value went from -1 to 0, so the frozen tween is still called each frame and reports its
    // start value. Only its time stands still.
    EXPECT_FLOAT_EQ(scaled, 0);
    EXPECT_NEAR(real, 0.5f, 1e-5f);
}

TEST(Tween, DelayHoldsTheTweenAndStartValuesAreReadWhenItEnds) {
    World world;
    auto& g = world.createObject("G");
    // The numbers tell when the start value is read. Taken from the 2 set before the delay ends,
    // halfway is 2 + (3 - 2) / 2 = 2.5; taken from the 1 at creation, it would be 2.
    Tween::scale(g.transform(), Vec3(3), 1).setEase(Ease::Linear).setDelay(0.5f);
    for (int i = 0; i < 4; ++i) world.frame(kDt);
    expectNear(g.transform().localScale(), Vec3(1), "untouched during the delay");
    g.transform().setLocalScale(Vec3(2)); // moved by someone else before the tween starts
    world.frame(kDt);                     // the delay ends exactly here
    expectNear(g.transform().localScale(), Vec3(2), "starts from the scale at its start");
    for (int i = 0; i < 5; ++i) world.frame(kDt);
    expectNear(g.transform().localScale(), Vec3(2.5f), "halfway");
}

TEST(Tween, YoyoScalePulseGoesBackAndForth) {
    World world;
    auto& g = world.createObject("Hint");
    Tween::scale(g.transform(), Vec3(1.1f), 0.5f).setLoops(-1, LoopType::Yoyo).setEase(Ease::Linear);
    // Frame i ends at 0.1 * i seconds.
    const std::pair<int, float> samples[] = {{1, 1.02f}, {5, 1.1f}, {6, 1.08f}, {10, 1.0f}, {13, 1.06f}, {50, 1.0f}};
    int frame = 0;
    for (auto [at, expected] : samples) {
        while (frame < at) {
            world.frame(kDt);
            ++frame;
        }
        EXPECT_NEAR(g.transform().localScale().x, expected, 1e-4f) << "frame " << at;
    }
    EXPECT_EQ(Tween::activeCount(world), 1);
}

// A loop of 0.2 s is two frames, so two loops make four updates and three make six. A yoyo ends at
// the start after an even number of loops and at the end after an odd one. Completion is reported
// once for the whole run, not once per loop.
TEST(Tween, FiniteLoopsEndWhereTheirLastLoopEnds) {
    struct Case {
        const char* name;
        int loops;
        LoopType type;
        float expectedEnd;
        int expectedUpdates;
    };
    const Case cases[] = {
        {"two yoyo loops return to the start", 2, LoopType::Yoyo, 0, 4},
        {"three yoyo loops end at the end", 3, LoopType::Yoyo, 1, 6},
        {"restart loops end at the end", 2, LoopType::Restart, 1, 4},
    };
    for (const Case& c : cases) {
        World world;
        std::vector<float> values;
        int completed = 0;
        Tween::number(world, 0, 1, 0.2f, [&](float v) { values.push_back(v); })
            .setEase(Ease::Linear)
            .setLoops(c.loops, c.type)
            .onComplete([&] { ++completed; });
        for (int i = 0; i < 20; ++i) world.frame(kDt);
        ASSERT_EQ(static_cast<int>(values.size()), c.expectedUpdates) << c.name;
        EXPECT_FLOAT_EQ(values.back(), c.expectedEnd) << c.name;
        EXPECT_EQ(completed, 1) << c.name;
    }
}

TEST(Tween, RotateLocalTurnsAboutOwnAxesFromItsStartRotation) {
    World world;
    auto& g = world.createObject("Bike");
    const Quat start = math::euler(Vec3(250, 30, 0));
    g.transform().setLocalRotation(start);
    Tween::rotateLocal(g.transform(), Vec3(50, 0, 0), 0.5f).setEase(Ease::Linear);
    world.frame(0.25f);
    // The turn is multiplied on the right of the start rotation, which makes it a turn about the
    // object's own axes; on the left it would be about the parent's.
    expectSameRotation(g.transform().localRotation(), start * math::euler(Vec3(25, 0, 0)), "halfway");
    world.frame(0.25f);
    expectSameRotation(g.transform().localRotation(), start * math::euler(Vec3(50, 0, 0)), "end");
    // About the object's own x axis, not the world's: the y turn of the start stays.
    EXPECT_NEAR(g.transform().localEulerAngles().y, 30, 1e-3f);
}

TEST(Tween, KillByIdCancelsCallsAndTweensAlike) {
    World world;
    int ragCalls = 0, otherCalls = 0;
    float tweened = -1;
    // Several entries may share an id. Two calls and one tween carry this one, hence the 3
    // returned by the first kill; the second finds nothing left.
    Tween::delayedCall(world, 0.2f, [&] { ++ragCalls; }, {.id = "RagDelay"});
    Tween::delayedCall(world, 0.5f, [&] { ++ragCalls; }, {.id = "RagDelay"});
    Tween::number(world, 0, 1, 1, [&](float v) { tweened = v; }).setId("RagDelay");
    Tween::delayedCall(world, 0.2f, [&] { ++otherCalls; }, {.id = "Other"});
    world.frame(kDt);
    // The tween has run for one frame, so this is a real value. It must stay as it is: a plain
    // kill neither finishes the tween nor moves it to its end.
    float before = tweened;
    EXPECT_EQ(Tween::kill(world, "RagDelay"), 3);
    EXPECT_EQ(Tween::kill(world, "RagDelay"), 0);
    for (int i = 0; i < 10; ++i) world.frame(kDt);
    EXPECT_EQ(ragCalls, 0);
    EXPECT_EQ(tweened, before);
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(Tween::activeCount(world), 0);
}

TEST(Tween, KillCompletingJumpsToTheEndAndCallsBack) {
    World world;
    auto& g = world.createObject("G");
    int called = 0, completed = 0;
    Tween::delayedCall(world, 5, [&] { ++called; }, {.id = "x"});
    Tween::scale(g.transform(), Vec3(2), 1).setId("x").setLoops(-1, LoopType::Yoyo).onComplete([&] { ++completed; });
    world.frame(kDt);
    // With true, the kill finishes what it removes: the call due in 5 s fires at once and the
    // tween takes its end value. An endless yoyo has no last loop, so the end of its first, scale
    // 2, is used. The frame after it shows that the call isn't made a second time.
    EXPECT_EQ(Tween::kill(world, "x", true), 2);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(completed, 1);
    expectNear(g.transform().localScale(), Vec3(2), "end of the first loop");
    world.frame(kDt);
    EXPECT_EQ(called, 1);
}

TEST(Tween, KillingTheTweensOfATransformLeavesOthersRunning) {
    World world;
    auto& hint = world.createObject("Hint");
    auto& other = world.createObject("Other");
    Tween::scale(hint.transform(), Vec3(1.1f), 0.5f).setLoops(-1, LoopType::Yoyo);
    Tween::rotateLocal(hint.transform(), Vec3(0, 90, 0), 1);
    Tween::scale(other.transform(), Vec3(2), 1);
    world.frame(kDt);
    // A transform and its object are one target.
    EXPECT_EQ(Tween::killTweensOf(hint), 2);
    const Quat turned = hint.transform().localRotation();
    // A killed tween leaves its last value behind, and a new one starts from what it finds.
    // Without going back to 1 first, the restarted pulse would swing from the leftover scale.
    hint.transform().setLocalScale(Vec3(1));
    Tween::scale(hint.transform(), Vec3(1.1f), 0.5f).setLoops(-1, LoopType::Yoyo); // the restart of a pulse
    for (int i = 0; i < 3; ++i) world.frame(kDt);
    EXPECT_GT(hint.transform().localScale().x, 1.0f);
    EXPECT_GT(other.transform().localScale().x, 1.0f);
    expectSameRotation(hint.transform().localRotation(), turned, "a killed rotation stays where it was");
    EXPECT_EQ(Tween::activeCount(world), 2);
}

TEST(Tween, NothingRunsAgainstADestroyedTarget) {
    World world;
    auto& g = world.createObject("G");
    auto& owner = world.createObject("Owner");
    auto& rec = owner.addComponent<Recorder>();
    std::vector<std::string> log;
    rec.log = &log;
    int calls = 0, updates = 0;
    auto& keeper = world.createObject("Keeper");
    Tween::scale(g.transform(), Vec3(2), 1);
    // Its target is now an object that lives on, so watching the target isn't enough: the tween
    // must also end when the transform it writes to is gone.
    Tween::scale(g.transform(), Vec3(2), 1).setTarget(keeper).setLoops(-1); // still writes g's transform
    Tween::delayedCall(owner, 0.3f, [&] { ++calls; });
    // The same call tied to a component instead of its object; it has to end with the object that
    // owns the component.
    Tween::delayedCall(Ref<Recorder>(&rec), 0.3f, [&] { ++calls; });
    Tween::number(rec, 0, 1, 1, [&](float) { ++updates; });
    world.frame(kDt);
    world.destroy(g);
    world.destroy(owner);
    world.frame(kDt); // destruction takes effect at the end of this frame
    // One update in the first frame and one in the second, in which the objects were still alive
    // until its end. The calls, due at 0.3 s in the third frame, never get their turn.
    EXPECT_EQ(updates, 2);
    for (int i = 0; i < 10; ++i) world.frame(kDt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(Tween::activeCount(world), 0);
}

TEST(Tween, AnEmptyRefIsADeadTarget) {
    World world;
    int calls = 0;
    // Having no target and having an empty one are different things. Without setTarget this call
    // would fire in the first advance; with an empty reference it is dropped.
    Tween::delayedCall(world, 0, [&] { ++calls; }).setTarget(Ref<GameObject>());
    world.frame(kDt);
    EXPECT_EQ(calls, 0);
}

TEST(Tween, CallbacksMayKillAndCreateDuringTheAdvance) {
    World world;
    std::vector<std::string> log;
    // All entries are advanced in the order of creation. In frame 1 this call kills the one after
    // it, due in the same frame, and creates another, which fires in frame 2.
    Tween first = Tween::delayedCall(world, 0.1f, [&] {
        log.push_back("first");
        Tween::kill(world, "second");
        Tween::delayedCall(world, 0.1f, [&] { log.push_back("late"); }, {.id = "second"});
    });
    Tween::delayedCall(world, 0.1f, [&] { log.push_back("second"); }, {.id = "second"});
    Tween self = Tween::number(world, 0, 1, 1, [&](float) { log.push_back("self"); });
    self.onComplete([&] { log.push_back("never"); });
    // Captures the handle by value; a copy of a handle refers to the same tween. From the second
    // frame on it kills a tween that is already gone, which must do nothing.
    Tween::number(world, 0, 1, 1, [self](float) { self.kill(); }); // later in the list: self ran once
    for (int i = 0; i < 20; ++i) world.frame(kDt);
    // The call made inside "first" carries the same id but was created after the kill.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "self", "late"}));
    EXPECT_FALSE(first.active());
    // Handles of finished tweens are inert.
    first.setEase(Ease::Linear).setLoops(3).kill(true);
    EXPECT_FALSE(first.active());
}

TEST(Tween, ClosuresAreReleasedWhenTweensEndOrTheWorldGoes) {
    auto token = std::make_shared<int>(0);
    {
        World world;
        Tween::delayedCall(world, 0, [token] {});
        Tween::number(world, 0, 1, 100, [token](float) {}).setLoops(-1);
        world.frame(kDt);
        // The test's own pointer is one use and each live closure another: three before the frame,
        // two after the call has fired, and one once the world is destroyed.
        EXPECT_EQ(token.use_count(), 2); // the call is gone, the forever tween holds on
    }
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Tween, StartingOnAnObjectOutsideAnyWorldIsRefusedWithALogLine) {
    LogCapture log;
    // Made directly and not through a World, so there is no list of tweens to join. The caller
    // gets an inactive handle and no crash.
    auto loose = std::make_shared<GameObject>("Template");
    Tween t = Tween::scale(loose->transform(), Vec3(2), 1);
    EXPECT_FALSE(t.active());
    EXPECT_TRUE(log.contains("tween"));
}

TEST(Ease, CurvesKeepTheirEndsAndShape) {
    const Ease all[] = {Ease::Linear,    Ease::InSine,   Ease::OutSine,  Ease::InOutSine, Ease::InQuad,
                        Ease::OutQuad,   Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,  Ease::InOutCubic,
                        Ease::InBack,    Ease::OutBack,  Ease::InOutBack, Ease::OutBounce};
    for (Ease e : all) {
        EXPECT_FLOAT_EQ(evaluate(e, 0), 0) << int(e);
        EXPECT_FLOAT_EQ(evaluate(e, 1), 1) << int(e);
        // Time outside 0 to 1 is clamped: -1 gives the start and 2 the end, also for the curves
        // that overshoot in between.
        EXPECT_FLOAT_EQ(evaluate(e, -1), 0) << int(e);
        EXPECT_FLOAT_EQ(evaluate(e, 2), 1) << int(e);
    }
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // The points pin down which curve is which. Out-cubic at 0.5 is 1 - 0.5^3 = 0.875 while
    // in-cubic is 0.125, so a swapped pair would fail.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},       {Ease::InQuad, 0.5f, 0.25f},    {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::OutCubic, 0.5f, 0.875f}, {Ease::InCubic, 0.5f, 0.125f},
        {Ease::InOutSine, 0.5f, 0.5f},    {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::OutSine, 0.5f, 0.7071068f}, {Ease::OutBounce, 0.5f, 0.765625f},
    };
    for (const Case& c : cases) EXPECT_NEAR(evaluate(c.ease, c.t), c.expected, 1e-5f) << int(c.ease) << " at " << c.t;
    // Back overshoots by about a tenth before settling.
    float peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, evaluate(Ease::OutBack, i / 100.0f));
    EXPECT_NEAR(peak, 1.1f, 0.01f);
    // In-back pulls away first, so its early values lie below zero. Code that eases a size or a
    // volume with it must cope with that.
    EXPECT_LT(evaluate(Ease::InBack, 0.3f), 0);
}

namespace {

// Puts a one-object scene into a temporary folder and points the resource root at it for the time
// of the test.
class TweenSceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("padride-tween-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::ofstream(dir / "scenes/S.json") << R"J({"version":1,"objects":[{"name":"GameManager"}]})J";
        Resources::setRoot(dir);
        // The cache is cleared along with each change of root, here and in TearDown, so nothing
        // loaded from one folder is served for the other.
        Resources::clearCache();
    }
    void TearDown() override {
        Resources::setRoot("assets");
        Resources::clearCache();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(TweenSceneFixture, ACallTiedToTheSceneDiesWithItAndAFreeOneSurvives) {
    World world;
    ASSERT_TRUE(world.loadSceneNow("S"));
    int tied = 0, free = 0;
    // Tied to the GameManager of the first load. The reload brings in another object with the same
    // name, but the call belongs to the old object and doesn't move over to the new one.
    Tween::delayedCall(*world.find("GameManager"), 2, [&] { ++tied; });
    Tween::delayedCall(world, 2, [&] { ++free; });
    world.frame(kDt);
    world.loadScene("S"); // the early retry
    world.frame(kDt);
    // Thirty frames are 3 s, past the 2 s at which both calls were due. The free one counts on
    // through the reload because the World itself stays the same.
    for (int i = 0; i < 30; ++i) world.frame(kDt);
    EXPECT_EQ(tied, 0);
    EXPECT_EQ(free, 1);
}
