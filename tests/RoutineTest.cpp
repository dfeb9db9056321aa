/*
 * Checks on which frame a coroutine routine resumes, what stops it and when its coroutine frame is
 * freed. The tests start routines of a small component on a world, step that world by hand with a
 * fixed time step, and compare the component's log of text@frame entries with an exact list.
 * Objects that count their own live instances sit inside some routine bodies, so the count shows
 * which coroutine frames still exist. That count is shared by the whole program: the fixture
 * zeroes it before a test and expects zero again once the world is gone.
 */
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/routine/Routines.h"
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace eng;

namespace {

constexpr float kDt = 0.1f;

// Counts live instances: a routine's local of this type shows whether its frame was freed.
struct Sentinel {
    // Static, so it counts across all worlds and hosts. A local in a coroutine body lives in the
    // coroutine's frame, so the count drops when the body ends or when a suspended frame is
    // destroyed.
    static inline int alive = 0;
    Sentinel() { ++alive; }
    ~Sentinel() { --alive; }
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
};

// A component whose routines write "<label>@<frame>" into its log.
class Host : public Component {
public:
    std::vector<std::string> log;
    bool flag = false;
    bool logUpdates = false;

    // The first stepped frame has number 1, so the default 0 matches no Update and nothing is
    // started.
    long startInUpdate = 0; // frame in whose Update to start nextFrames(2)

    void update() override {
        if (logUpdates) note("update");
        if (world()->time().frameCount == startInUpdate) startRoutine(*this, nextFrames(2));
    }

    // The stamp is the world's frame count: 0 before the first step, 1 during the first one.
    // Entries such as "start@0" therefore prove that code ran inside the startRoutine call itself.
    void note(const std::string& what) { log.push_back(what + "@" + std::to_string(world()->time().frameCount)); }

    // The wait is taken by value, so the coroutine frame holds its own copy and the caller's
    // object need not outlive the suspension.
    Routine waitThenNote(WaitSeconds wait) {
        Sentinel s;
        note("start");
        co_await wait;
        note("resumed");
    }
    Routine nextFrames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await nextFrame();
            note("frame");
        }
    }
    Routine untilFlag() {
        note("start");
        // The predicate captures this and is called again on later frames, so the host has to stay
        // alive for as long as the wait does.
        co_await waitUntil([this] { return flag; });
        note("flag");
    }
    // Footsteps: a first wait, then a few evenly spaced steps.
    Routine steps(std::string label, float first, int count, float gap) {
        // With first 0.3, count 3 and gap 0.2 in frames of 0.1 s, a start at frame 0 writes at
        // frames 3, 5 and 7. A last gap follows the final note, so the routine stays alive a
        // little longer than its log suggests.
        co_await waitSeconds(first);
        for (int i = 0; i < count; ++i) {
            note(label);
            co_await waitSeconds(gap);
        }
    }
    Routine child(int frames) {
        Sentinel s;
        note("child start");
        // With 0 frames the loop is skipped and the child ends without suspending at all, which
        // exercises the await of a routine that is already done.
        for (int i = 0; i < frames; ++i) co_await nextFrame();
        note("child end");
    }
    Routine parent(int childFrames) {
        note("parent start");
        // Awaiting suspends this body until the child has ended. The child's Sentinel is the one
        // counted during that time, because the parent has none of its own.
        co_await child(childFrames);
        note("parent on");
        co_await nextFrame();
        note("parent end");
    }
    // Restarts itself from inside, at most one running: the music repeat pattern.
    RoutineHandle repeat;
    int repeats = 0;
    void playLoop() {
        // When loopOnce calls this, the handle refers to the very routine that is executing, so
        // stop() must cope with a body still on the call stack. On the first call the handle is
        // still a default one, and stopping it must do nothing.
        repeat.stop();
        repeat = startRoutine(*this, loopOnce());
    }
    Routine loopOnce() {
        Sentinel s;
        co_await waitSeconds(0.2f);
        co_await waitRealSeconds(0.1f);
        // Rounds one and two start a successor. The third raises repeats to 3, fails the test and
        // lets the chain end.
        if (++repeats < 3) playLoop();
    }
    Routine throws() {
        // The wait comes first so that the exception leaves the body during a later world step and
        // not inside the startRoutine call.
        co_await nextFrame();
        throw std::runtime_error("bad reply");
    }
};

class RoutineFixture : public ::testing::Test {
protected:
    void SetUp() override { Sentinel::alive = 0; }
    void TearDown() override {
        // Destroying the world first releases the routines that are still waiting, so any Sentinel
        // left afterwards belongs to a frame nobody freed. The reference named world dangles from
        // here on.
        owned.reset();
        EXPECT_EQ(Sentinel::alive, 0) << "a routine frame leaked";
    }

    Host& makeHost(const std::string& name = "Host") { return world.createObject(name).addComponent<Host>(); }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) world.frame(dt);
    }
    // Must be declared before the reference below: members are initialised in declaration order,
    // and the reference binds to this object.
    std::unique_ptr<World> owned = std::make_unique<World>();
    World& world = *owned;
};

} // namespace

TEST_F(RoutineFixture, WaitsEndInTheRightFrame) {
    struct Case {
        const char* name;
        WaitSeconds wait;
        float timeScale;
        float dt;
        std::string resumed;
    };
    // An empty last field means no resume is expected within the run. At scale 0.5 a 0.1 s frame
    // adds 0.05 s of game time, so 0.3 s takes 6 frames; 2 s in steps of 0.02 s takes 100, and
    // rounding in the float sum must not push that to 101.
    const Case cases[] = {
        {"game seconds", waitSeconds(0.3f), 1, 0.1f, "resumed@3"},
        {"game seconds stretch with the time scale", waitSeconds(0.3f), 0.5f, 0.1f, "resumed@6"},
        {"real seconds ignore the time scale", waitRealSeconds(0.3f), 0.25f, 0.1f, "resumed@3"},
        {"game seconds stop at scale zero", waitSeconds(0.1f), 0, 0.1f, ""},
        {"zero seconds is the next frame", waitSeconds(0), 1, 0.1f, "resumed@1"},
        {"a whole number of float frames is not one late", waitSeconds(2.0f), 1, 0.02f, "resumed@100"},
    };
    for (const Case& c : cases) {
        World w;
        w.time().timeScale = c.timeScale;
        auto& host = w.createObject("Host").addComponent<Host>();
        startRoutine(host, host.waitThenNote(c.wait));
        EXPECT_EQ(host.log, (std::vector<std::string>{"start@0"})) << c.name << ": runs at once to its first wait";
        // 120 frames are enough for the longest case, which needs 100, and leave room to show that
        // the zero-scale case stays silent.
        for (int i = 0; i < 120; ++i) w.frame(c.dt);
        std::vector<std::string> expected = {"start@0"};
        if (!c.resumed.empty()) expected.push_back(c.resumed);
        EXPECT_EQ(host.log, expected) << c.name;
    }
}

TEST_F(RoutineFixture, RoutinesResumeAfterUpdateAndBeforeTweens) {
    auto& host = makeHost();
    host.logUpdates = true;
    startRoutine(host, host.nextFrames(1));
    // The zero delay makes the tween callback due in the first frame, the same one in which the
    // routine resumes, so the log exposes the order of the passes.
    Tween::delayedCall(world, 0, [&] { host.note("tween"); });
    frames(1);
    EXPECT_EQ(host.log, (std::vector<std::string>{"update@1", "frame@1", "tween@1"}));
}

// Routines resume after Update within a frame, so a wait begun in the Update of frame 2 could end
// in that same frame if it merely waited for the next pass. The log has to begin at frame 3.
TEST_F(RoutineFixture, AWaitStartedInUpdateEndsNoEarlierThanTheNextFrame) {
    auto& host = makeHost();
    host.startInUpdate = 2;
    frames(4);
    EXPECT_EQ(host.log, (std::vector<std::string>{"frame@3", "frame@4"}));
}

TEST_F(RoutineFixture, WaitUntilChecksOncePerFrameAndSkipsWhenAlreadyTrue) {
    auto& host = makeHost();
    startRoutine(host, host.untilFlag());
    frames(3);
    // Set between frames 3 and 4, so frame 4 is the first that can see it.
    host.flag = true;
    frames(2);
    EXPECT_EQ(host.log, (std::vector<std::string>{"start@0", "flag@4"}));
    host.log.clear();
    // The flag still holds, so the body passes the wait without suspending and both notes are
    // written during the start call.
    startRoutine(host, host.untilFlag());
    EXPECT_EQ(host.log, (std::vector<std::string>{"start@5", "flag@5"}));
}

TEST_F(RoutineFixture, OverlappingRoutinesOfOneOwnerInterleave) {
    auto& host = makeHost();
    startRoutine(host, host.steps("a", 0.3f, 3, 0.2f));
    frames(2);
    // Started after frame 2, so its 0.2 s first wait ends at frame 4 and the next note comes at
    // frame 6, between the steps of the other routine.
    startRoutine(host, host.steps("b", 0.2f, 2, 0.2f));
    frames(10);
    EXPECT_EQ(host.log, (std::vector<std::string>{"a@3", "b@4", "a@5", "b@6", "a@7"}));
}

TEST_F(RoutineFixture, TheOwnerEndingStopsItsRoutinesAndFreesTheirFrames) {
    struct Case {
        const char* name;
        void (*end)(World&, Host&);
        bool stops;
    };
    const Case cases[] = {
        {"object destroyed", [](World& w, Host& h) { w.destroy(h.gameObject()); }, true},
        {"component destroyed", [](World& w, Host& h) { w.destroy(h); }, true},
        {"object deactivated", [](World&, Host& h) { h.gameObject().setActive(false); }, true},
        {"parent deactivated", [](World&, Host& h) { h.transform().parent()->gameObject().setActive(false); }, true},
        {"component disabled only", [](World&, Host& h) { h.setEnabled(false); }, false},
    };
    for (const Case& c : cases) {
        World w;
        auto& parent = w.createObject("Parent");
        auto& host = w.createObject("Host", &parent.transform()).addComponent<Host>();
        // The counter lives outside the host so that it can still be read after the host has been
        // destroyed.
        int resumed = 0;
        auto body = [](Host& h, int& count) -> Routine {
            Sentinel s;
            for (;;) {
                co_await nextFrame();
                ++count;
                h.note("tick");
            }
        };
        RoutineHandle handle = startRoutine(host, body(host, resumed));
        w.frame(kDt);
        c.end(w, host);
        w.frame(kDt); // a destruction takes effect at the end of this frame
        // The baseline is taken after the frame that carries out a destruction, so a tick during
        // that frame does not count against the case.
        int before = resumed;
        for (int i = 0; i < 3; ++i) w.frame(kDt);
        EXPECT_EQ(resumed > before, !c.stops) << c.name;
        EXPECT_EQ(handle.running(), !c.stops) << c.name;
        // In the case that keeps running, one frame is still alive here. The world at the top of
        // the loop body frees it at the end of the iteration, so the next case counts from zero
        // again.
        EXPECT_EQ(Sentinel::alive, c.stops ? 0 : 1) << c.name;
    }
}

TEST_F(RoutineFixture, StoppingByHandleNameOrOwner) {
    auto& host = makeHost();
    auto& other = makeHost("Other");
    RoutineHandle a = startRoutine(host, host.waitThenNote(waitSeconds(1)), "A");
    RoutineHandle b = startRoutine(host, host.waitThenNote(waitSeconds(1)), "B");
    RoutineHandle b2 = startRoutine(host, host.waitThenNote(waitSeconds(1)), "B");
    RoutineHandle c = startRoutine(host, host.waitThenNote(waitSeconds(1)));
    RoutineHandle o = startRoutine(other, other.waitThenNote(waitSeconds(1)), "B");
    EXPECT_EQ(Sentinel::alive, 5);

    stopRoutine(a);
    EXPECT_FALSE(a.running());
    EXPECT_EQ(Sentinel::alive, 4) << "a stopped routine's frame goes at once";
    // Both host routines named B go with one call, while the one named B on the other owner stays.
    // That leaves the unnamed routine for stopAllRoutines to count.
    EXPECT_EQ(stopRoutine(host, "B"), 2);
    EXPECT_TRUE(c.running());
    EXPECT_TRUE(o.running()) << "names are per owner";
    EXPECT_EQ(stopAllRoutines(host), 1);
    EXPECT_EQ(Routines::of(world).runningCount(), 1);
    frames(20);
    EXPECT_EQ(host.log, (std::vector<std::string>(4, "start@0")));
    EXPECT_EQ(other.log, (std::vector<std::string>{"start@0", "resumed@10"}));
    stopRoutine(a); // stopping again, or a finished routine, is harmless
    o.stop();
}

TEST_F(RoutineFixture, ARoutineMayStopItselfAndStartItsSuccessor) {
    auto& host = makeHost();
    world.time().timeScale = 0.5f;
    host.playLoop();
    // Three rounds of about five frames each fit well within 30.
    frames(30);
    // Each round waits 0.2 s of game time (4 frames at half speed) then 0.1 s of real time.
    EXPECT_EQ(host.repeats, 3);
    EXPECT_FALSE(host.repeat.running());
    EXPECT_EQ(Routines::of(world).runningCount(), 0);
}

TEST_F(RoutineFixture, AnAwaitedRoutineRunsToItsEndBeforeTheCallerGoesOn) {
    auto& host = makeHost();
    startRoutine(host, host.parent(2));
    frames(5);
    // The child's end and the parent's next note share frame 2: control returns to the caller in
    // the same pass, with no extra frame lost.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"parent start@0", "child start@0", "child end@2", "parent on@2", "parent end@3"}));
    host.log.clear();
    startRoutine(host, host.parent(0)); // a child that never waits
    EXPECT_EQ(host.log, (std::vector<std::string>{"parent start@5", "child start@5", "child end@5", "parent on@5"}));
}

TEST_F(RoutineFixture, StoppingTheCallerStopsTheAwaitedRoutine) {
    auto& host = makeHost();
    RoutineHandle h = startRoutine(host, host.parent(5));
    frames(1);
    EXPECT_EQ(Sentinel::alive, 1);
    // Stopping through the parent's handle must also destroy the child that it is waiting on,
    // although no handle to the child exists.
    h.stop();
    EXPECT_EQ(Sentinel::alive, 0);
    frames(10);
    EXPECT_EQ(host.log, (std::vector<std::string>{"parent start@0", "child start@0"}));
}

TEST_F(RoutineFixture, TearingDownTheWorldMidWaitFreesEveryFrame) {
    {
        World w;
        auto& host = w.createObject("Host").addComponent<Host>();
        startRoutine(host, host.waitThenNote(waitSeconds(10)));
        startRoutine(host, host.parent(10));
        startRoutine(w, [](int) -> Routine {
            Sentinel s;
            co_await waitUntil([] { return false; });
        }(0));
        w.frame(kDt);
        // The waiting note, the child inside the parent and the routine owned by the world itself
        // hold one Sentinel each.
        EXPECT_EQ(Sentinel::alive, 3);
    }
    EXPECT_EQ(Sentinel::alive, 0);
}

TEST_F(RoutineFixture, AnExceptionEndsOnlyThatRoutineWithALogLine) {
    LogCapture log;
    auto& host = makeHost();
    RoutineHandle bad = startRoutine(host, host.throws(), "RequestCountry");
    RoutineHandle good = startRoutine(host, host.nextFrames(3));
    // The failing routine throws in frame 1, and the other must still write its three notes in the
    // same steps.
    frames(4);
    EXPECT_FALSE(bad.running());
    EXPECT_TRUE(log.contains("bad reply"));
    EXPECT_TRUE(log.contains("RequestCountry"));
    EXPECT_EQ(host.log.size(), 3u);
}

TEST_F(RoutineFixture, AStartOnAnInactiveOwnerIsRefusedWithALogLine) {
    LogCapture log;
    auto& host = makeHost();
    host.gameObject().setActive(false);
    RoutineHandle h = startRoutine(host, host.waitThenNote(waitSeconds(0)));
    EXPECT_FALSE(h.running());
    // Even the note before the first wait is absent, so calling a routine function merely creates
    // the coroutine; its body runs once startRoutine accepts it.
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(log.contains("routine"));
}

namespace {
struct IdleSystem : World::System {};
} // namespace

// The first routine or tween of a world creates its system from inside another
// system's pass (a contact in a physics step, a delayed call, a routine).
TEST_F(RoutineFixture, FirstRoutineOrTweenMayComeFromInsideAnotherSystemsPass) {
    {
        World w;
        auto& host = w.createObject("Host").addComponent<Host>();
        // The callback runs in the tween pass of frame 1, after the routine pass, so the new
        // routine's one-frame wait ends in frame 2.
        Tween::delayedCall(w, 0, [&] { startRoutine(host, host.nextFrames(1)); });
        w.addSystem<IdleSystem>(); // the list is full: adding to it moves it
        w.frame(kDt);
        w.frame(kDt);
        EXPECT_EQ(host.log, (std::vector<std::string>{"frame@2"}));
    }
    {
        World w;
        auto& host = w.createObject("Host").addComponent<Host>();
        // The lambda captures nothing and receives the host as a parameter. Captures would live in
        // the temporary closure, which is gone when the coroutine resumes, while parameters are
        // kept in the coroutine frame.
        startRoutine(host, [](Host& h) -> Routine {
            co_await nextFrame();
            Tween::delayedCall(h.gameObject(), 0, [&h] { h.note("call"); });
        }(host));
        w.addSystem<IdleSystem>(); // the list is full: adding to it moves it
        w.frame(kDt);
        w.frame(kDt);
        // The tween system is created during the routine pass of frame 1, and tweens come after
        // routines, so the call still happens in that frame.
        EXPECT_EQ(host.log, (std::vector<std::string>{"call@1"}));
    }
}
