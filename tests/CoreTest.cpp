/*
 * Exercises the engine core without a window: scene and prefab loading, object and component
 * lifetimes, references, time and resource caching. The fixture points Resources at a temporary
 * folder, tests write small JSON files there or build objects in code, and a World is then stepped
 * by hand with frame(). Results are read back from a journal that Probe components append to, from
 * their counters and Refs, and from captured log lines. The journal, the component registry and
 * the Resources root are shared by the whole process, so the fixture resets the journal and the
 * root around each test.
 */
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Runner.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

using namespace eng;

namespace {

// Records every lifecycle call into a shared journal.
struct Journal {
    // The list lives as long as the process, so entries outlast the World that wrote them. SetUp
    // clears it, and tests that compare the whole list clear it again after their own
    // preparations.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

// Its fields cover the value and reference kinds the loader must fill: text, integer, object,
// transform, component, a list of references and a list of prefab references. The label is read at
// the moment of each call, so renaming a probe changes the prefix of its later entries.
class Probe : public Component {
public:
    // A probe added from code keeps this default, which is why such tests look for "probe.awake",
    // while those loaded from JSON usually carry their own label.
    std::string label = "probe";
    int counter = 0;
    Ref<GameObject> target;
    Ref<Transform> targetTransform;
    Ref<Probe> peer;
    std::vector<Ref<GameObject>> list;
    std::vector<PrefabRef<Probe>> templates;

    void awake() override { Journal::lines().push_back(label + ".awake"); }
    void onEnable() override { Journal::lines().push_back(label + ".enable"); }
    void start() override { Journal::lines().push_back(label + ".start"); }
    // Updates are counted and not journaled, so the last journal entry stays the last lifecycle
    // event however many frames have run.
    void update() override { ++counter; }
    void onDisable() override { Journal::lines().push_back(label + ".disable"); }
    void onDestroy() override { Journal::lines().push_back(label + ".destroy"); }
};

// Moves its object every frame with the shared random source (determinism).
class Wanderer : public Component {
public:
    // Draws from the World's random source at least twice per call, so the order in which objects
    // update is part of the result: swapping two Wanderers would hand each the other's numbers.
    void update() override {
        Vec3 p = transform().localPosition();
        p.x += world()->random().range(-1.0f, 1.0f) * world()->time().deltaTime();
        p.y += world()->input().pointerHeld() ? 0.1f : -0.05f;
        transform().setLocalPosition(p);
        // About one update in a hundred copies the object. The copy carries a Wanderer too and
        // draws numbers of its own, so one early difference spreads through the rest of the run.
        if (world()->random().range(0, 100) == 0) world()->instantiate(gameObject(), Vec3(0), math::identity());
    }
};

// The strings given here are the names the JSON texts in the tests use for types and fields. A
// member left out of this list cannot be set from a file: its key would be refused as an unknown
// field.
void registerTestComponents() {
    ComponentRegistry::instance()
        .add<Probe>("Probe")
        .field("label", &Probe::label)
        .field("counter", &Probe::counter)
        .field("target", &Probe::target)
        .field("targetTransform", &Probe::targetTransform)
        .field("peer", &Probe::peer)
        .field("list", &Probe::list)
        .field("templates", &Probe::templates);
    // Registered without fields, so a file names the type alone and leaves out the "fields"
    // object.
    ComponentRegistry::instance().add<Wanderer>("Wanderer");
}

// Gives each test an empty assets folder of its own. The order in SetUp matters little beyond
// creating the folder before it becomes the root; TearDown undoes it in reverse.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestComponents();
        Journal::lines().clear();
        // The process id keeps test processes that run at the same time out of each other's files.
        // Tests within one process share the name, so each depends on the previous TearDown having
        // emptied it.
        dir = std::filesystem::temp_directory_path() / ("padride-core-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "Prefabs");
        Resources::setRoot(dir);
    }
    void TearDown() override {
        // The root moves back to the real assets before the folder is deleted, so Resources is not
        // left pointing at a path that is gone.
        Resources::setRoot("assets");
        std::filesystem::remove_all(dir);
    }
    // Takes a path relative to the assets root, whose parent folder must already exist, because a
    // stream that fails to open reports nothing here.
    void write(const std::string& rel, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file. The cache is cleared after that, so the next load reads the new text and not a
        // copy kept from an earlier write to the same name.
        std::ofstream(dir / rel) << text;
        Resources::clearCache();
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(CoreFixture, AwakeRunsForEveryObjectBeforeAnyStart) {
    write("scenes/S.json", R"J({"version":1,"objects":[
        {"name":"A","components":[{"type":"Probe","fields":{"label":"a"}}]},
        {"name":"B","components":[{"type":"Probe","fields":{"label":"b"}}],
         "children":[{"name":"C","active":false,"components":[{"type":"Probe","fields":{"label":"c"}}]}]}]})J");
    World world;
    ASSERT_TRUE(world.loadSceneNow("S"));
    world.frame(1.0f / 60);
    auto& j = Journal::lines();
    // Awake and enable come as a pair per component, in file order, and both starts follow. C adds
    // nothing, because it is inactive in the file and no lifecycle call reaches it yet.
    std::vector<std::string> expect = {"a.awake", "a.enable", "b.awake", "b.enable", "a.start", "b.start"};
    EXPECT_EQ(j, expect);
    // The inactive child wakes when first activated, then starts in the next frame.
    world.find("B")->transform().find("C")->gameObject().setActive(true);
    // No frame has run since setActive, so the wake and enable calls happen inside setActive
    // itself; only start waits for a frame.
    EXPECT_EQ(j.back(), "c.enable");
    world.frame(1.0f / 60);
    EXPECT_EQ(j.back(), "c.start");
}

TEST_F(CoreFixture, DisabledComponentsAreAwokenButNotStartedOrUpdated) {
    World world;
    auto& g = world.createObject("G");
    auto& p = g.addComponent<Probe>();
    // Adding a component to an active object calls awake and onEnable before addComponent returns.
    EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"probe.awake", "probe.enable"}));
    p.setEnabled(false);
    world.frame(0.1f);
    EXPECT_EQ(p.counter, 0);
    // The disable entry is still the last one after a whole frame, which shows that start was held
    // back and not merely that update was skipped.
    EXPECT_EQ(Journal::lines().back(), "probe.disable");
    p.setEnabled(true);
    world.frame(0.1f);
    EXPECT_EQ(p.counter, 1);
}

TEST_F(CoreFixture, LookupsFollowActivityRules) {
    World world;
    auto& root = world.createObject("Root");
    auto& hidden = world.createObject("Hidden", &root.transform());
    hidden.setTag("Coin");
    auto& leaf = world.createObject("Leaf", &hidden.transform());
    leaf.addComponent<Probe>();
    // Hiding the parent is enough to hide Leaf as well, though Leaf's own flag is still on.
    hidden.setActive(false);

    EXPECT_EQ(world.find("Hidden"), nullptr);
    EXPECT_EQ(world.findWithTag("Coin"), nullptr);
    // A path lookup through a Transform ignores activity, unlike the World lookups above, so code
    // can reach a hidden child in order to switch it on.
    EXPECT_EQ(root.transform().find("Hidden"), &hidden.transform());
    EXPECT_EQ(root.transform().find("Hidden/Leaf"), &leaf.transform());
    // Each path segment matches direct children of the one before. Leaf is a grandchild of Root,
    // so its bare name finds nothing.
    EXPECT_EQ(root.transform().find("Leaf"), nullptr);
    EXPECT_EQ(root.getComponentInChildren<Probe>(), nullptr);
    // The argument asks for inactive objects to be included; by default they are passed over.
    EXPECT_NE(root.getComponentInChildren<Probe>(true), nullptr);
    hidden.setActive(true);
    EXPECT_EQ(world.findWithTag("Coin"), &hidden);
    EXPECT_EQ(world.find("Leaf"), &leaf);
}

TEST_F(CoreFixture, DestroyTakesEffectAtEndOfFrameAndEmptiesEveryRef) {
    World world;
    auto& g = world.createObject("G");
    auto& child = world.createObject("Child", &g.transform());
    Probe& p = child.addComponent<Probe>();
    // One Ref of each kind is taken, two of them on the child, to show that destroying the parent
    // also empties references to what hangs below it.
    Ref<GameObject> rg = g.refAs<GameObject>();
    Ref<Transform> rt = child.transform().refAs<Transform>();
    Ref<Probe> rp = p.refAs<Probe>();

    world.destroy(g);
    EXPECT_TRUE(rg && rt && rp); // still live until the end of the frame
    // Once this frame ends, only the Refs may be consulted; g, child and p name objects that have
    // been destroyed.
    world.frame(0.02f);
    EXPECT_FALSE(rg);
    EXPECT_FALSE(rt);
    EXPECT_FALSE(rp);
    EXPECT_EQ(rp.get(), nullptr);
    EXPECT_EQ(Journal::lines().back(), "probe.destroy");
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(CoreFixture, DestroyWithDelayCountsScaledTime) {
    World world;
    auto& g = world.createObject("G");
    Ref<GameObject> r = g.refAs<GameObject>();
    world.destroy(g, 0.5f);
    // With the scale at zero the 60 frames below add up to six real seconds, far past the delay of
    // 0.5, yet none of it counts.
    world.time().timeScale = 0;
    for (int i = 0; i < 60; ++i) world.frame(0.1f);
    EXPECT_TRUE(r);
    world.time().timeScale = 1;
    // Four frames of 0.1 make 0.4 of scaled time, still short of 0.5.
    for (int i = 0; i < 4; ++i) world.frame(0.1f);
    EXPECT_TRUE(r);
    // Two frames are run and not one, because five additions of 0.1f may land on either side of
    // 0.5 through rounding; six are past it for certain.
    world.frame(0.1f);
    world.frame(0.1f);
    EXPECT_FALSE(r);
}

TEST_F(CoreFixture, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    // Paths inside a prefab start below its root: "Arm/Hand" is a grandchild and "." the root
    // itself. A scene has no single root, so its paths begin with the name of a top-level object.
    write("Prefabs/Thing.json", R"J({"version":1,"root":{"name":"Thing","tag":"Coin",
        "components":[{"type":"Probe","fields":{"label":"root","counter":7,"target":{"ref":"Arm/Hand"},
                       "targetTransform":{"ref":"Arm"},"peer":{"ref":"Arm"},"list":[{"ref":"."},null]}}],
        "children":[{"name":"Arm","position":[1,0,0],"components":[{"type":"Probe","fields":{"label":"arm"}}],
                     "children":[{"name":"Hand"}]}]}})J");
    auto tpl = Resources::loadPrefab("Prefabs/Thing");
    ASSERT_TRUE(tpl);
    World world;
    auto& outside = world.createObject("Outside");
    // Replaces the "Arm/Hand" reference that was read from the file. The copy step must tell it
    // apart from the inner ones, which are redirected into the copy.
    tpl->getComponent<Probe>()->target = outside.refAs<GameObject>(); // points outside: kept as is
    auto& a = world.instantiate(*tpl, Vec3(5, 0, 0), math::euler(0, 90, 0));
    EXPECT_EQ(a.name(), "Thing(Clone)");
    EXPECT_EQ(a.tag(), "Coin");
    Probe* pa = a.getComponent<Probe>();
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->counter, 7);
    EXPECT_EQ(pa->target.get(), &outside);
    EXPECT_EQ(pa->targetTransform.get(), a.transform().find("Arm"));
    // A component field is given as the path of an object and resolves to the component of the
    // field's type on it.
    EXPECT_EQ(pa->peer.get(), a.transform().find("Arm")->gameObject().getComponent<Probe>());
    ASSERT_EQ(pa->list.size(), 2u);
    EXPECT_EQ(pa->list[0].get(), &a);
    EXPECT_FALSE(pa->list[1]);
    // The child keeps its local pose under the copy's world pose.
    Vec3 arm = a.transform().find("Arm")->position();
    // The quarter turn about Y takes Arm's local (1, 0, 0) to (0, 0, -1), and adding the root at
    // (5, 0, 0) gives (5, 0, -1).
    EXPECT_NEAR(arm.x, 5, 1e-5);
    EXPECT_NEAR(arm.z, -1, 1e-5);
}

TEST_F(CoreFixture, NestedPrefabWithOverrides) {
    write("Prefabs/Coin.json", R"J({"version":1,"root":{"name":"Coin","components":[{"type":"Probe","fields":{"label":"coin"}}],
        "children":[{"name":"Model","components":[{"type":"Probe","fields":{"counter":1}}]}]}})J");
    // Overrides are keyed by object path, then component type, then field, with "." for the
    // prefab's root. The second instance gives neither name nor overrides, so it shows the
    // prefab's own values.
    write("scenes/Level.json", R"J({"version":1,"objects":[{"name":"Level","children":[
        {"prefab":"Prefabs/Coin","name":"Coin (1)","position":[3,1,0],
         "overrides":{".":{"Probe":{"label":"first"}},"Model":{"Probe":{"counter":5}}}},
        {"prefab":"Prefabs/Coin","position":[4,1,0]}]}]})J");
    World world;
    ASSERT_TRUE(world.loadSceneNow("Level"));
    auto* level = world.find("Level");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->transform().childCount(), 2u);
    auto& c1 = level->transform().child(0).gameObject();
    auto& c2 = level->transform().child(1).gameObject();
    EXPECT_EQ(c1.name(), "Coin (1)");
    EXPECT_EQ(c2.name(), "Coin");
    EXPECT_EQ(c1.getComponent<Probe>()->label, "first");
    EXPECT_EQ(c2.getComponent<Probe>()->label, "coin");
    EXPECT_EQ(c1.transform().find("Model")->gameObject().getComponent<Probe>()->counter, 5);
    // The override on the first instance must not write through to the shared prefab, or this one
    // would read 5 as well.
    EXPECT_EQ(c2.transform().find("Model")->gameObject().getComponent<Probe>()->counter, 1);
    EXPECT_FLOAT_EQ(c1.transform().position().x, 3);
}

// Each broken text must make the load return false, and the last log line must name both the file
// and the place in it.
TEST_F(CoreFixture, MalformedFilesFailWithFileAndJsonPath) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // The numbers sit just past a type's limit. 2147483648 is one more than an int holds;
    // 4294967296 and 4294967297 would become 0 and 1 if cut to 32 bits, a plausible layer and the
    // accepted version. 1e39 fits a double but not a float, and 1e400 fits neither.
    const Case cases[] = {
        {"not json", "{", "not valid JSON"},
        {"no version", R"J({"objects":[]})J", "$.version"},
        {"future version", R"J({"version":99,"objects":[]})J", "$.version"},
        {"unknown type", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Nope"}]}]})J",
         "$.objects[0].components[0].type"},
        {"bad field", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"counter":"x"}}]}]})J",
         "$.objects[0].components[0].fields.counter"},
        {"unknown field", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"zzz":1}}]}]})J",
         "unknown field"},
        {"dangling ref", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"target":{"ref":"A/B"}}}]}]})J",
         "no object at path"},
        {"missing prefab", R"J({"version":1,"objects":[{"prefab":"Prefabs/None"}]})J", "$.objects[0].prefab"},
        {"bad vector", R"J({"version":1,"objects":[{"name":"A","position":[1,2]}]})J", "$.objects[0].position"},
        {"bad child", R"J({"version":1,"objects":[{"name":"A","children":[{"tag":"x"}]}]})J", "$.objects[0].children[0]"},
        {"number beyond a double", R"J({"version":1,"objects":[{"name":"A","position":[0,1e400,0]}]})J",
         "$.objects[0].position[1]"},
        {"syntax error deep inside", R"J({"version":1,"objects":[{"name":"A"},{"name":"B","children":[{"name":"C",]}]})J",
         "$.objects[1].children[0]"},
        {"position beyond a float", R"J({"version":1,"objects":[{"name":"A","position":[1e39,0,0]}]})J",
         "$.objects[0].position"},
        {"huge value into an integer field",
         R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"counter":1e300}}]}]})J",
         "$.objects[0].components[0].fields.counter: number out of range"},
        {"integer one past the field's range",
         R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"counter":2147483648}}]}]})J",
         "$.objects[0].components[0].fields.counter: number out of range"},
        {"layer that would wrap to a valid one", R"J({"version":1,"objects":[{"name":"A","layer":4294967296}]})J",
         "$.objects[0].layer"},
        {"version that would wrap to a valid one", R"J({"version":4294967297,"objects":[]})J", "$.version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("scenes/Bad.json", c.text);
        World world;
        // Stands for the running scene. It must survive, so a load may not clear the World before
        // the new file has been read successfully.
        world.createObject("Kept");
        LogCapture log;
        EXPECT_FALSE(world.loadSceneNow("Bad"));
        ASSERT_FALSE(log.lines().empty());
        // An error may be logged in several steps from the inside out; the last line is the
        // scene's own, so that is the one checked.
        const std::string& last = log.lines().back().text;
        EXPECT_NE(last.find("scenes/Bad.json"), std::string::npos) << last;
        EXPECT_NE(last.find(c.message), std::string::npos) << last;
        EXPECT_NE(world.find("Kept"), nullptr); // a failed load keeps the running scene
    }
}

// Fields of every kind of number, for the range checks of the codecs.
struct Meter : Component {
    int i = 0;
    unsigned u = 0;
    // Needs exact 64-bit handling: 9223372036854775807 must load and the next integer must not,
    // yet both become the same value when passed through a double.
    int64_t wide = 0;
    float f = 0;
    Color colour;
};

TEST_F(CoreFixture, NumberFieldsTakeOnlyWhatTheirTypeHolds) {
    // Integers are cut toward zero before the range check, so 2147483647.9 still fits an int and
    // -0.5 fits an unsigned as 0. The largest float is about 3.403e38, which lies between 3.4e38
    // and 3.5e38. 18446744073709551615 has all 64 bits set and would turn into -1 if it were
    // simply narrowed.
    struct Case {
        const char* fields;
        bool loads;
    } cases[] = {
        {R"({"i":2147483647})", true},
        {R"({"i":-2147483648})", true},
        {R"({"i":2147483648})", false},
        {R"({"i":-2147483649})", false},
        {R"({"i":2147483647.9})", true},
        {R"({"i":2147483648.0})", false},
        {R"({"i":-1e300})", false},
        {R"({"i":18446744073709551615})", false},
        {R"({"u":4294967295})", true},
        {R"({"u":-1})", false},
        {R"({"u":-0.5})", true},
        {R"({"wide":9223372036854775807})", true},
        {R"({"wide":9223372036854775808})", false},
        {R"({"wide":9.3e18})", false},
        {R"({"f":3.4e38})", true},
        {R"({"f":3.5e38})", false},
        {R"({"colour":"#ff8000"})", true},
        {R"({"colour":"#gg8000"})", false},
        {R"({"colour":"ff80001"})", false},
        {R"({"colour":[1,1e39,0]})", false},
    };
    ComponentRegistry::instance()
        .add<Meter>("Meter")
        .field("i", &Meter::i)
        .field("u", &Meter::u)
        .field("wide", &Meter::wide)
        .field("f", &Meter::f)
        .field("colour", &Meter::colour);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        std::string text = std::string(R"({"version":1,"root":{"name":"M","components":[{"type":"Meter","fields":)") +
                           c.fields + "}]}}";
        LogCapture log;
        // The text is parsed straight from memory; the path is passed for use in messages, and no
        // such file is written.
        auto root = SceneLoader::readPrefabText(text, "Prefabs/Meter.json");
        EXPECT_EQ(root != nullptr, c.loads);
        if (!c.loads) {
            ASSERT_FALSE(log.lines().empty());
            // The path must go on below "fields.", so a refusal that names just the component does
            // not pass.
            EXPECT_NE(log.lines().back().text.find("Prefabs/Meter.json: $.root.components[0].fields."), std::string::npos)
                << log.lines().back().text;
        }
    }
    auto root = SceneLoader::readPrefabText(
        R"({"version":1,"root":{"name":"M","components":[{"type":"Meter","fields":{"i":-7.9,"u":4294967295,"colour":"#FF800080"}}]}})",
        "Prefabs/Meter.json");
    ASSERT_NE(root, nullptr);
    // Cut toward zero, not rounded: -7.9 becomes -7, where rounding or flooring would give -8.
    EXPECT_EQ(root->getComponent<Meter>()->i, -7);
    EXPECT_EQ(root->getComponent<Meter>()->u, 4294967295u);
    // Eight hex digits are red, green, blue, alpha, in either letter case. In "#FF800080" both
    // green and alpha are 80 in hex, which is 128 of 255.
    EXPECT_FLOAT_EQ(root->getComponent<Meter>()->colour.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(root->getComponent<Meter>()->colour.a, 128.0f / 255.0f);
}

TEST_F(CoreFixture, ANestedFilesErrorNamesThatFileAndLeavesItLoadableLater) {
    // The number is too large for a double and sits third in the array, hence the index in the
    // expected scale[2].
    const char* broken = R"J({"version":1,"root":{"name":"Inner","children":[{"name":"Deep","scale":[1,1,-1e400]}]}})J";
    struct Case {
        const char* name;
        const char* inner;
        const char* message;
    } cases[] = {
        {"number beyond a double", broken, "Prefabs/Inner.json: $.root.children[0].scale[2]"},
        {"malformed colour", R"J({"version":1,"root":{"name":"Inner","components":[{"type":"Meter","fields":{"colour":"#zz0000"}}]}})J",
         "Prefabs/Inner.json: $.root.components[0].fields.colour"},
    };
    ComponentRegistry::instance().add<Meter>("Meter").field("colour", &Meter::colour);
    // The scene holds Outer and Outer holds Inner, so an error in Inner has to come back through
    // two callers.
    write("Prefabs/Outer.json", R"J({"version":1,"root":{"name":"Outer","children":[{"prefab":"Prefabs/Inner"}]}})J");
    write("scenes/Level.json", R"J({"version":1,"objects":[{"prefab":"Prefabs/Outer"}]})J");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("Prefabs/Inner.json", c.inner);
        World world;
        LogCapture log;
        EXPECT_FALSE(world.loadSceneNow("Level"));
        // Both ends are reported: the innermost file with the exact spot, and the file that asked
        // for it with the place of its prefab entry.
        EXPECT_TRUE(log.contains(c.message)) << (log.lines().empty() ? "" : log.lines().front().text);
        EXPECT_TRUE(log.contains("Prefabs/Outer.json: $.root.children[0].prefab"));
        // That text belongs to a prefab nested in itself. A failed read that left its file marked
        // as in progress would make the next attempt look like such a loop.
        EXPECT_FALSE(log.contains("contains itself"));

        // Mended, the same files load in the same run.
        write("Prefabs/Inner.json", R"J({"version":1,"root":{"name":"Inner"}})J");
        // Drops the messages of the failed load, so the check after the second one sees only new
        // lines.
        log.clear();
        EXPECT_TRUE(world.loadSceneNow("Level"));
        EXPECT_FALSE(log.contains("contains itself"));
        EXPECT_NE(world.find("Inner"), nullptr);
    }
}

TEST_F(CoreFixture, NestingAndObjectCountHaveLimits) {
    // `depth` objects, each the only child of the one before.
    auto nest = [](int depth) {
        std::string text;
        // Opens all the objects first and closes them in the next loop. nest(2) gives
        // {"name":"N","children":[{"name":"N","children":[]}]}.
        for (int i = 0; i < depth; ++i) text += R"({"name":"N","children":[)";
        for (int i = 0; i < depth; ++i) text += "]}";
        return text;
    };
    auto chain = [&](int depth) { return R"({"version":1,"objects":[)" + nest(depth) + "]}"; };
    struct Case {
        const char* name;
        int depth;
        // The limit itself is allowed and one more is refused. The two very deep cases must end in
        // the same plain refusal and not exhaust the stack while parsing.
        bool loads;
    } cases[] = {{"at the limit", SceneLoader::kMaxDepth, true},
                 {"one past", SceneLoader::kMaxDepth + 1, false},
                 {"ten thousand", 10000, false},
                 {"twenty thousand", 20000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("scenes/Deep.json", chain(c.depth));
        World world;
        LogCapture log;
        EXPECT_EQ(world.loadSceneNow("Deep"), c.loads);
        if (!c.loads) {
            // The expected text spells out 64, so a change to kMaxDepth has to be made here too.
            EXPECT_TRUE(log.contains("nest deeper than 64 levels"));
        }
    }

    // A prefab as deep as the limit does not fit under a root object.
    write("Prefabs/Tall.json", R"({"version":1,"root":)" + nest(SceneLoader::kMaxDepth) + "}");
    // The first instance stands at top level, where its 64 levels just fit. The second sits under
    // R and would reach level 65, so the error names objects[1].children[0].
    write("scenes/Tall.json", R"J({"version":1,"objects":[{"prefab":"Prefabs/Tall"},{"name":"R","children":[{"prefab":"Prefabs/Tall"}]}]})J");
    {
        World world;
        LogCapture log;
        EXPECT_FALSE(world.loadSceneNow("Tall"));
        EXPECT_TRUE(log.contains("scenes/Tall.json: $.objects[1].children[0]: objects nest deeper")) << log.lines().back().text;
    }

    // Prefabs that instance each other eight-fold: 8^7 objects asked for.
    write("Prefabs/P0.json", R"J({"version":1,"root":{"name":"P0"}})J");
    // Each file instances the previous one eight times, so its size is 1 + 8 times the last: 1, 9,
    // 73, 585, 4681, 37449. The count passes 20000 first at P5, while P4 stays well within it.
    for (int k = 1; k <= 7; ++k) {
        std::string children;
        for (int i = 0; i < 8; ++i) children += std::string(i ? "," : "") + R"({"prefab":"Prefabs/P)" + std::to_string(k - 1) + "\"}";
        write("Prefabs/P" + std::to_string(k) + ".json",
              R"({"version":1,"root":{"name":"P)" + std::to_string(k) + R"(","children":[)" + children + "]}}");
    }
    write("scenes/Many.json", R"J({"version":1,"objects":[{"prefab":"Prefabs/P7"}]})J");
    World world;
    LogCapture log;
    EXPECT_FALSE(world.loadSceneNow("Many"));
    // 8^4 + ... fits; the first file past 20000 objects is P5 (37449 with its inner copies).
    EXPECT_TRUE(log.contains("Prefabs/P5.json: $.root.children[")) << log.lines().front().text;
    EXPECT_TRUE(log.contains("more than 20000 objects in one file"));
    // A part that is within the limit stays loadable on its own after the larger load has failed.
    EXPECT_NE(Resources::loadPrefab("Prefabs/P4"), nullptr);
}

TEST_F(CoreFixture, LinksThatLeadOutOfTheAssetsFolderAreRefused) {
    // The name begins with the full path of the assets folder, so a check that compares plain
    // string prefixes would wrongly take it for a place inside.
    std::filesystem::path outside = dir.string() + "-outside";
    std::filesystem::create_directories(outside / "folder");
    // The content is not JSON, so a parser that quoted its input would put these words in the log.
    // The file name holds one of them too, which also catches a message that reveals where the
    // link leads.
    std::ofstream(outside / "secret.json") << "Zq#secret bytes";
    std::ofstream(outside / "folder" / "Level.json") << "Zq#secret bytes";
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_symlink(outside / "secret.json", dir / "scenes" / "Out.json");
    std::filesystem::create_symlink(outside / "folder", dir / "Linked");
    // The target does not exist yet, which a symbolic link permits; the write below creates it.
    // This link stays inside the folder, so it must keep working.
    std::filesystem::create_symlink(dir / "scenes" / "In.json", dir / "scenes" / "Alias.json");
    write("scenes/In.json", R"J({"version":1,"objects":[{"name":"Inside"}]})J");
    // Reaches the outside through a linked directory and a nested prefab, where the file's own
    // name is not a link.
    write("scenes/Via.json", R"J({"version":1,"objects":[{"prefab":"Linked/Level"}]})J");

    struct Case {
        const char* scene;
        bool loads;
    } cases[] = {{"Out", false}, {"Via", false}, {"Alias", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        World world;
        LogCapture log;
        EXPECT_EQ(world.loadSceneNow(c.scene), c.loads);
        // Checked for the scene that loads as well as for the refused ones.
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.text.find("Zq"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
        }
        if (!c.loads) {
            EXPECT_TRUE(log.contains("leads out of the assets folder"));
        }
    }
    std::string text;
    EXPECT_FALSE(Resources::readText("Linked/Level.json", text));
    // A refused read hands back no part of the file.
    EXPECT_TRUE(text.empty());
    // TearDown removes only the assets folder, and removing a link does not remove what it points
    // to, so the outside folder needs its own cleanup.
    std::filesystem::remove_all(outside);
}

TEST_F(CoreFixture, SceneReloadKeepsSurvivorsAndAppliesAtEndOfFrame) {
    write("scenes/S.json", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe"}]}]})J");
    World world;
    ASSERT_TRUE(world.loadSceneNow("S"));
    auto& keeper = world.createObject("Keeper");
    world.dontDestroyOnLoad(keeper);
    Ref<GameObject> oldA = world.find("A")->refAs<GameObject>();
    world.loadScene("S");
    // loadScene only records the request; the old scene stays whole until the frame below ends.
    EXPECT_TRUE(oldA);
    world.frame(0.02f);
    EXPECT_FALSE(oldA);
    EXPECT_NE(world.find("A"), nullptr);
    EXPECT_NE(world.find("Keeper"), nullptr);
    for (int i = 0; i < 2000; ++i) {
        world.loadScene("S");
        world.frame(0.02f);
    }
    // Just A and Keeper remain. A reload that left anything behind would show here multiplied by
    // 2000.
    EXPECT_EQ(world.objectCount(), 2u);
    // One immediate load, one requested load and 2000 in the loop make 2002.
    EXPECT_EQ(world.sceneLoadCount(), 2002);
}

// Reloads after the first copy what the first reload read; each copy must be the file's
// scene as a read would build it, whatever the last attempt did to its objects.
TEST_F(CoreFixture, EveryReloadBuildsTheSceneAsTheFileSaysItIs) {
    // References cross between roots and down to an inactive child, so a copy has to redirect all
    // of them as a set and not one root at a time.
    write("scenes/S.json", R"J({"version":1,"objects":[
        {"name":"A","position":[1,2,3],"components":[{"type":"Probe","fields":{"label":"a","counter":5,
          "target":{"ref":"B/C"},"targetTransform":{"ref":"B"},"peer":{"ref":"B"},
          "list":[{"ref":"B/C"},{"ref":"A"}]}}]},
        {"name":"B","components":[{"type":"Probe","fields":{"label":"b","peer":{"ref":"A"}}}],
         "children":[{"name":"C","active":false}]}]})J");
    World world;
    ASSERT_TRUE(world.loadSceneNow("S"));
    // Each round checks the scene, spoils it, then loads it twice: once by request at the end of a
    // frame and once immediately. Both ways of loading have to give a fresh scene.
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        world.frame(0.02f);
        GameObject* a = world.find("A");
        GameObject* b = world.find("B");
        ASSERT_TRUE(a && b);
        Transform* c = b->transform().find("C");
        ASSERT_NE(c, nullptr);
        // Would be 2 if the "Extra" child added in the previous round had reached the kept scene.
        EXPECT_EQ(b->transform().childCount(), 1u);
        EXPECT_FALSE(c->gameObject().activeSelf());
        EXPECT_EQ(a->transform().position(), Vec3(1, 2, 3));
        auto* pa = a->getComponent<Probe>();
        auto* pb = b->getComponent<Probe>();
        EXPECT_EQ(pa->label, "a");
        EXPECT_EQ(pa->counter, 5 + 1) << "one Update since the load";
        // References point into this attempt's objects, across roots too.
        EXPECT_EQ(pa->target.get(), &c->gameObject());
        EXPECT_EQ(pa->targetTransform.get(), &b->transform());
        EXPECT_EQ(pa->peer.get(), pb);
        EXPECT_EQ(pb->peer.get(), pa);
        ASSERT_EQ(pa->list.size(), 2u);
        EXPECT_EQ(pa->list[0].get(), &c->gameObject());
        EXPECT_EQ(pa->list[1].get(), a);
        // What an attempt changes must not reach the next one.
        pa->label = "changed";
        // Together with the new label, the activated child and the extra object, this alters each
        // kind of state the checks above look at.
        a->transform().setPosition(Vec3(9, 9, 9));
        c->gameObject().setActive(true);
        world.createObject("Extra").transform().setParent(&b->transform(), false);
        world.loadScene("S");
        Journal::lines().clear();
        // From here a, b, c and their probes belong to the replaced scene; the next round looks
        // them up again. The old probe was renamed, so entries with the prefix "a." come from the
        // new one alone.
        world.frame(0.02f);
        EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.awake"), 1);
        EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.start"), 1);
        world.loadSceneNow("S");
    }
    // A file changed and the cache cleared (as tools and tests do) is read again.
    write("scenes/S.json", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"label":"v2"}}]}]})J");
    world.loadScene("S");
    world.frame(0.02f);
    ASSERT_NE(world.find("A"), nullptr);
    EXPECT_EQ(world.find("A")->getComponent<Probe>()->label, "v2");
    EXPECT_EQ(world.find("B"), nullptr);
}

// A scene asked for during a frame is set up by the end of that frame: every Awake, then
// every Start, so its first frame only runs it; systems hear when it has started.
TEST_F(CoreFixture, ASceneLoadedAtTheEndOfAFrameStartsBeforeItsFirstFrame) {
    // The start notice also goes into the Journal, which places it in order against the
    // components' own calls.
    struct Listener : World::System {
        std::vector<std::string> heard;
        void onSceneLoaded() override { heard.push_back("loaded"); }
        void onSceneStarted() override {
            heard.push_back("started");
            Journal::lines().push_back("system.started");
        }
    };
    write("scenes/S.json", R"J({"version":1,"objects":[{"name":"A","components":[{"type":"Probe","fields":{"label":"a"}}]}]})J");
    World world;
    auto& listener = world.addSystem<Listener>();
    ASSERT_TRUE(world.loadSceneNow("S"));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"loaded"}) << "a load at once leaves Start to the first frame";
    // Lets the immediately loaded scene start, so that the journal below holds nothing but the
    // replacement.
    world.frame(0.02f);
    Journal::lines().clear();
    world.loadScene("S");
    world.frame(0.02f);
    // The old scene is taken down completely before the new one wakes, and the system hears of the
    // start after the last component has started.
    EXPECT_EQ(Journal::lines(),
              (std::vector<std::string>{"a.disable", "a.destroy", "a.awake", "a.enable", "a.start", "system.started"}));
    auto* probe = world.find("A")->getComponent<Probe>();
    EXPECT_EQ(probe->counter, 0) << "no Update before its first frame";
    world.frame(0.02f);
    EXPECT_EQ(probe->counter, 1);
    // The first real frame must not start the component a second time.
    EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.start"), 1);
}

TEST_F(CoreFixture, FixedStepsFollowScaledTime) {
    struct Stepper : Component {
        int steps = 0;
        float dt = 0;
        void fixedUpdate() override {
            ++steps;
            // Inside a fixed step, deltaTime is the length of the step and not that of the frame,
            // so 0.02 is expected where the frame took 0.1.
            dt = world()->time().deltaTime();
        }
    };
    World world;
    auto& s = world.createObject("S").addComponent<Stepper>();
    world.frame(0.1f);
    // 0.1 divided into steps of 0.02 gives five.
    EXPECT_EQ(s.steps, 5);
    EXPECT_FLOAT_EQ(s.dt, 0.02f);
    world.time().timeScale = 0;
    world.frame(0.1f);
    EXPECT_EQ(s.steps, 5);
    world.time().timeScale = 1;
    world.frame(5.0f); // a long stall runs at most a third of a second of steps
    // A third of a second holds 16 whole steps of 0.02, as 0.333 / 0.02 is about 16.7; uncapped,
    // the five seconds would ask for 250.
    EXPECT_EQ(s.steps, 5 + 16);
}

TEST_F(CoreFixture, SameSeedAndScriptGiveTheSameRun) {
    write("scenes/S.json", R"J({"version":1,"objects":[{"name":"W","components":[{"type":"Wanderer"}]},
                                                    {"name":"V","position":[2,0,0],"components":[{"type":"Wanderer"}]}]})J");
    auto runOnce = [&](uint64_t seed) {
        World world(seed);
        // A fatal ASSERT returns without a value, which this lambda cannot do, so the non-fatal
        // form is used.
        EXPECT_TRUE(world.loadSceneNow("S"));
        Runner runner(world);
        // The pointer is down for 45 frames and up for the next 45, so both branches of Wanderer's
        // vertical move take part.
        runner.setScript([](long f) { return PointerState{f % 90 < 45, Vec2(100, 200)}; });
        runner.run(600);
        return std::make_pair(world.stateHash(), world.objectCount());
    };
    auto a = runOnce(42), b = runOnce(42), c = runOnce(43);
    EXPECT_EQ(a, b);
    EXPECT_GT(a.second, 2u); // the run copied objects along the way
    // Guards the equality above: a hash that ignored the state would also match between equal
    // seeds.
    EXPECT_NE(a.first, c.first);
}

TEST_F(CoreFixture, ResourcesCacheAndLogAFailedLoadOnce) {
    struct Sound {
        std::string text;
    };
    int loads = 0;
    // The loader reports failure by returning null. It counts its calls so the test can tell a
    // cached answer from a repeated attempt.
    Resources::registerLoader<Sound>([&](const std::string& path) -> std::shared_ptr<Sound> {
        ++loads;
        std::string text;
        if (!Resources::readText(path, text)) return nullptr;
        return std::make_shared<Sound>(Sound{text});
    });
    write("beep.txt", "beep");
    EXPECT_EQ(Resources::load<Sound>("beep.txt")->text, "beep");
    // Compares the shared pointers, so equal text in two separate objects would not be enough.
    EXPECT_EQ(Resources::load<Sound>("beep.txt"), Resources::load<Sound>("beep.txt"));
    LogCapture log;
    EXPECT_EQ(Resources::load<Sound>("missing.txt"), nullptr);
    EXPECT_EQ(Resources::load<Sound>("missing.txt"), nullptr);
    EXPECT_EQ(Resources::load<Sound>("../outside.txt"), nullptr); // never leaves the assets folder
    // The failure is remembered like a success: the second request neither runs the loader nor
    // logs again.
    EXPECT_EQ(log.count("missing.txt"), 1u);
    // One call each for beep.txt, missing.txt and ../outside.txt. The last reaches the loader too
    // and is turned away by readText.
    EXPECT_EQ(loads, 3);
}

TEST_F(CoreFixture, PrefabReferencesAreCheckedAtLoadAndBuiltWhenFirstUsed) {
    write("Prefabs/A.json", R"J({"version":1,"root":{"name":"A","components":[{"type":"Probe","fields":{"label":"a"}}]}})J");
    write("Prefabs/B.json", R"J({"version":1,"root":{"name":"B","components":[{"type":"Probe","fields":{"label":"b"}}]}})J");
    write("scenes/S.json", R"J({"version":1,"objects":[
        {"name":"Holder","components":[{"type":"Probe","fields":{"templates":[
            {"asset":"Prefabs/A"},{"asset":"Prefabs/B"},{"ref":"Other"},null]}}]},
        {"name":"Other","components":[{"type":"Probe","fields":{"label":"other"}}]}]})J");
    World world;
    ASSERT_TRUE(world.loadSceneNow("S"));
    auto& list = world.find("Holder")->getComponent<Probe>()->templates;
    // Four kinds of entry in one list: two prefab assets, a reference to an object in the scene,
    // and null.
    ASSERT_EQ(list.size(), 4u);
    // Nothing of A was kept from the check at load: its file is read when first used.
    std::ofstream(dir / "Prefabs/A.json") << R"J({"version":1,"root":{"name":"A","components":[{"type":"Probe","fields":{"label":"a2"}}]}})J";
    // The file was rewritten without the fixture's write(), so the cache was not cleared. Reading
    // "a2" therefore proves that the load kept no template of A.
    Probe* a = list[0].get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->label, "a2");
    EXPECT_EQ(list[0].get(), a);
    EXPECT_EQ(Resources::loadPrefab("Prefabs/A").get(), &a->gameObject()); // one template for every holder
    // A weak pointer watches the template without keeping it alive, so it can tell whether
    // release() dropped the last owner.
    std::weak_ptr<GameObject> built = a->gameObject().shared_from_this();
    list[0].release();
    EXPECT_TRUE(built.expired());
    // After release() the reference still knows its path, and get() builds the template anew; the
    // earlier pointer a must no longer be used.
    EXPECT_EQ(list[0].get()->label, "a2");
    EXPECT_EQ(list[2].get(), world.find("Other")->getComponent<Probe>());
    EXPECT_FALSE(list[3]);
    EXPECT_EQ(list[3].get(), nullptr);
    list[2].release(); // a plain reference is not an asset's to let go
    EXPECT_NE(list[2].get(), nullptr);

    GameObject& copy = world.instantiate(*world.find("Holder"), Vec3(0), math::identity());
    auto& copied = copy.getComponent<Probe>()->templates;
    // The copy carries the path over, so it can build or share the template by itself.
    EXPECT_EQ(copied[1].path(), "Prefabs/B");
    EXPECT_EQ(copied[1].get()->label, "b");
    // Other lies outside the copied object, so the copy keeps pointing at the same component.
    EXPECT_EQ(copied[2].get(), list[2].get());

    struct Case {
        const char* name;
        const char* prefab;
        const char* message;
    };
    const Case cases[] = {
        {"broken prefab", R"J({"version":1,"root":{"name":"X","children":[{"tag":"t"}]}})J", "prefab \"Prefabs/X\" could not be loaded"},
        {"root without the type", R"J({"version":1,"root":{"name":"X"}})J", "has no component of the field's type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("Prefabs/X.json", c.prefab);
        write("scenes/Bad.json", R"J({"version":1,"objects":[{"name":"H","components":[{"type":"Probe","fields":{"templates":[{"asset":"Prefabs/X"}]}}]}]})J");
        World other;
        LogCapture log;
        // Templates are built on first use, but a prefab that is broken or lacks the needed
        // component already stops the scene load.
        EXPECT_FALSE(other.loadSceneNow("Bad"));
        ASSERT_FALSE(log.lines().empty());
        const std::string& last = log.lines().back().text;
        EXPECT_NE(last.find("scenes/Bad.json: $.objects[0].components[0].fields.templates[0]"), std::string::npos) << last;
        EXPECT_NE(last.find(c.message), std::string::npos) << last;
    }
}

TEST_F(CoreFixture, CopiesUnderAScaledParentKeepTheChosenPose) {
    World world;
    auto& parent = world.createObject("Pad");
    parent.transform().setLocalScale(Vec3(4, 2, 1));
    parent.transform().setLocalPosition(Vec3(10, 0, 0));
    auto tpl = std::make_shared<GameObject>("Sprite");
    tpl->transform().setLocalPosition(Vec3(1, 1, 0));
    tpl->transform().setLocalScale(Vec3(2, 2, 2));

    // With true the copy keeps the template's pose as a world pose: it stays at x 1 with scale 2,
    // although the parent sits at 10 and scales by 4.
    auto& world_ = world.instantiate(*tpl, &parent.transform(), true);
    EXPECT_NEAR(world_.transform().position().x, 1, 1e-5);
    EXPECT_NEAR(world_.transform().lossyScale().x, 2, 1e-5);
    EXPECT_NEAR(world_.transform().lossyScale().y, 2, 1e-5);

    auto& local = world.instantiate(*tpl, &parent.transform(), false);
    // With false the pose counts as local to the parent: 10 + 4 * 1 = 14 for x, and 4 * 2 = 8 for
    // the scale.
    EXPECT_NEAR(local.transform().position().x, 14, 1e-5);
    EXPECT_NEAR(local.transform().lossyScale().x, 8, 1e-5);

    // The given position is in world space, while the scale is taken over as a local one and so
    // still grows with the parent.
    auto& placed = world.instantiate(*tpl, Vec3(3, 0, 0), math::identity(), &parent.transform());
    EXPECT_NEAR(placed.transform().position().x, 3, 1e-5);
    EXPECT_NEAR(placed.transform().localScale().x, 2, 1e-5);
}

TEST_F(CoreFixture, ActivityFollowsReparentingAndAncestors) {
    World world;
    auto& hidden = world.createObject("Hidden");
    hidden.setActive(false);
    auto& shown = world.createObject("Shown");
    auto& child = world.createObject("Child", &shown.transform());
    auto& grandchild = world.createObject("Grandchild", &child.transform());
    grandchild.addComponent<Probe>();
    // Drops the entries from adding the probe, leaving just what reparenting causes.
    Journal::lines().clear();

    child.transform().setParent(&hidden.transform());
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_FALSE(grandchild.activeInHierarchy());
    // Moving below an inactive parent disables the component at once, without a frame in between.
    EXPECT_EQ(Journal::lines().back(), "probe.disable");

    hidden.setActive(true);
    EXPECT_TRUE(grandchild.activeInHierarchy());
    EXPECT_EQ(Journal::lines().back(), "probe.enable");

    // Switched off by its own flag this time, so the move to an active parent brings back Child
    // but not Grandchild.
    grandchild.setActive(false);
    child.transform().setParent(&shown.transform());
    EXPECT_TRUE(child.activeInHierarchy());
    EXPECT_FALSE(grandchild.activeInHierarchy());

    // A copy placed under an inactive parent starts inactive.
    hidden.setActive(false);
    auto& copy = world.instantiate(shown, &hidden.transform(), false);
    // The copy's own flag stays on, so it would appear as soon as the parent is activated; only
    // its state in the hierarchy is off.
    EXPECT_TRUE(copy.activeSelf());
    EXPECT_FALSE(copy.activeInHierarchy());
    EXPECT_FALSE(copy.transform().find("Child")->gameObject().activeInHierarchy());
}
