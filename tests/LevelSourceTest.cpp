// The level source, its generator and the validator of the templates it writes.
#include "LevelCheck.h"
#include "LevelSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using levels::Json;

Json ReadAsset(const std::string& path) {
    std::ifstream in(std::string(PADRIDE_ASSET_DIR) + "/" + path + ".json");
    std::stringstream s;
    s << in.rdbuf();
    return Json::parse(s.str());
}

levels::Prefabs FanPrefabs() {
    return {ReadAsset("Prefabs/Fan")["root"], ReadAsset("Prefabs/FanObstructable")["root"]};
}

Json Make(const std::string& text) { return levels::Build(levels::Parse(text, "probe.lvl"), FanPrefabs()); }

std::vector<std::string> Findings(const Json& level) {
    return levels::Check(level, "Probe", levels::View{}, [](const std::string& p) { return ReadAsset(p); });
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// A fair level: a bridge over a pit to a flag set back on the far ledge.
const std::string GOOD = R"(
name Probe
start -3 0
ground Left  -7 -1.5 -7 0
ground Right 1.5 7 -7 0
pad PadCast -2 2 -1 2
route -1.9 -0.15 1.9 -0.15
lose Pit -1.5 1.5 -6 -5
goal 4.5 0
)";

TEST(LevelSource, BuildsWhatTheGameReads) {
    const Json file = Make(GOOD + "difficulty -2\ncoin 0 1 1 1\ntutorial 1.5 -1.9 -0.15 1.9 -0.15\n");
    const Json& root = file["root"];
    EXPECT_EQ(root["name"], "Probe[-2]");
    EXPECT_EQ(root["components"][0]["type"], "LevelPack");
    auto child = [&](const std::string& name) -> const Json& {
        for (const Json& c : root["children"])
            if (c["name"] == name) return c;
        static const Json none;
        ADD_FAILURE() << "no " << name;
        return none;
    };
    // Edges become a centred box; the goal's floor becomes its centre under set-up's stretch.
    EXPECT_EQ(child("Land")["children"][1]["position"], Json::array({4.25, -3.5, 0.0}));
    EXPECT_EQ(child("Land")["children"][1]["scale"], Json::array({5.5, 7.0, 2.0}));
    EXPECT_EQ(child("WinArea")["position"], Json::array({4.5, 1.2, 0.0}));
    // The hint route is stored in the pad's own units, under an inactive child 0.
    const Json& route = child("PadCast")["children"][0];
    EXPECT_EQ(route["active"], false);
    EXPECT_EQ(route["children"][1]["position"], Json::array({0.475, -0.2167, -0.1}));
    EXPECT_EQ(child("Coins")["children"][1]["name"], "Coin (1)");
    EXPECT_EQ(child("Coins")["children"][1]["prefab"], "Prefabs/Coin");
    // The hand is named by its seconds; its further points are relative to it.
    const Json& hand = child("Tutorials")["children"][0];
    EXPECT_EQ(hand["name"], "1.5");
    EXPECT_EQ(hand["children"][0]["position"], Json::array({3.8, 0.0, 0.0}));
    EXPECT_TRUE(Findings(file).empty()) << Joined(Findings(file));
}

TEST(LevelSource, FansAreThePrefabSizedToTheirWind) {
    const Json file = Make(GOOD + "fan Gust 0 -5 3 6 rot=-10 obstructable\n");
    const Json* fan = nullptr;
    for (const Json& c : file["root"]["children"])
        if (c["name"] == "Gust") fan = &c;
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ((*fan)["rotation"], Json::array({0.0, 0.0, -10.0}));
    EXPECT_EQ((*fan)["components"][0]["fields"]["obstructable"], true);
    for (const Json& c : (*fan)["children"])
        if (c["name"] == "WindArea") {
            EXPECT_EQ(c["scale"], Json::array({3.0, 6.0, 1.0}));
            EXPECT_EQ(c["position"][1], 3.0);
        }
}

TEST(LevelSource, FaultsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"name A\nground X 1 0 0 1\n", "probe.lvl:2: ground: expected left < right"},
        {"name A\nwarp 1 2\n", "probe.lvl:2: warp: unknown statement"},
        {"name A\nroute 0 0 1 1\n", "probe.lvl:2: route: a route before any pad"},
        {"name A\npad P 0 1 0 1\nroute 0 0 1\n", "probe.lvl:3: route: expected x y pairs"},
        {"name A\ncoin 1 x\n", "\"x\" is not a number"},
        {"name A\ndifficulty 3\n", "probe.lvl:2: difficulty: expected a whole number from -2 to 2"},
        {"name A\npad P 0 1 0 1\n", "pad \"P\" has no route"},
        {"name A\nground X 0 1 0 1\nground X 2 3 0 1\n", "a second object named \"Land/X\""},
        {"name A\nfan F 0 0 2 3 sideways\n", "expected \"obstructable\""},
        {"name A\npad \"P (1 0 1 0 1\n", "closing quote"},
        {"start 0 0\n", "no \"name\" line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Make(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const levels::SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Each fault the validator knows, made by changing one line of the fair level.
TEST(LevelCheck, EachFaultIsOneLineNamingTheObject) {
    const struct {
        const char* replace; // a line of GOOD, or "" to add
        const char* with;
        const char* finding;
    } cases[] = {
        // The wedge: a goal volume reaching below the ledge's top, or close to its edge.
        {"goal 4.5 0", "goal 4.5 -0.3", "Probe: WinArea: the goal volume reaches 0.30 below the top of the ground under it (Land/Right)"},
        {"goal 4.5 0", "goal 2.5 0", "Probe: WinArea: stands closer than 1.50 to the edge of Land/Right"},
        {"goal 4.5 0", "goal 4.5 3", "Probe: WinArea: floats 3.00 above the ground under it (Land/Right)"},
        {"goal 4.5 0", "goal 0 0", "Probe: WinArea: no ground under the goal"},
        {"start -3 0", "start -3 0.4", "Probe: Start: not resting on ground: 0.40 above the top of Land/Left"},
        {"start -3 0", "start -1 0", "Probe: Start: not resting on ground: no ground under it"},
        // Both wheels on the ground at rest: the bike must not start nose down over the edge,
        // nor with its rear wheel off the end of the ledge or its front one on a step.
        {"start -3 0", "start -2.2 0", "Probe: Start: the front wheel is off the ground at x -1.21"},
        {"start -3 0", "start -2.5 0", "Probe: Start: the front wheel is off the ground at x -1.51"},
        {"start -3 0", "start -6.1 0", "Probe: Start: the rear wheel is off the ground at x -7.09"},
        {"", "ground Step -2.4 -1.5 -7 0.2", "Probe: Start: the front wheel is off the ground at x -2.01"},
        {"", "ground Block -0.5 0.5 -7 2.5", "Probe: PadCast: the ground Land/Block covers the pad's top edge"},
        {"", "ground Block -0.5 0.5 0 1", "Probe: PadCast: the ground Land/Block sits inside the pad"},
        // A wall beside a cliff that stops short of the cliff's foot, over open air.
        {"", "ground Wall 1 1.5 -3 0", "Probe: Land/Wall: ends 4.00 above the foot of Land/Right beside it"},
        {"ground Right 1.5 7 -7 0", "ground Right 0 7 -7 0.5", "Probe: PadCast: ground covers 29% of the pad"},
        {"pad PadCast -2 2 -1 2", "pad PadCast -2 2 11 14", "Probe: PadCast: outside the play camera's view"},
        {"route -1.9 -0.15 1.9 -0.15", "route -1.9 -0.15 2.5 -0.15", "Probe: PadCast/Route/Point (1): the hint route leaves its pad"},
        {"", "coin 9 1", "Probe: Coins/Coin (0): outside the play camera's view"},
        {"", "ground Roof -0.5 0.5 3 4\nfan Fan 0 -5 2 9", "Probe: Fan: the fan's wind is blocked by the ground Land/Roof"},
        // The fan under the spike bed: triggers of different kinds overlapping.
        {"", "fan Fan 0 -6.5 2 4", "Probe: Pit: its LoseArea overlaps the FanArea of Fan"},
        {"", "bomb 0 -5.5", "Probe: Pit: its LoseArea overlaps the Bomb of Bombs/Bomb (0)"},
        // Spikes hanging over the road must point down at the rider.
        {"", "lose Spikes -1 1 4 5", "Probe: Spikes: hangs above the road with its spikes pointing away from the rider"},
        {"", "hint 2 3 0 2", "Probe: HelpTrigger: a hint marker without a pad named \"PadCast (1)\""},
        // A wall right past a portal's opening hits the rider going through.
        {"", "portal -5 2 0 3.5\nground Wall -4.4 -4 1 6", "Probe: Portals/Portal: the ground Land/Wall is too close to its opening"},
        {"", "portal -5 2 0 3.5\nground Wall -1.2 -0.8 3 6", "Probe: Portals/Portal (1): the ground Land/Wall is too close to its opening"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.with);
        std::string text = GOOD;
        if (*c.replace) {
            const auto at = text.find(c.replace);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::string(c.replace).size(), c.with);
        } else {
            text += std::string(c.with) + "\n";
        }
        const auto found = Findings(Make(text));
        EXPECT_NE(Joined(found).find(c.finding), std::string::npos) << Joined(found);
    }
    // Hanging spikes turned down, coins in the wind and a fan standing on the floor are fair.
    std::string fair = GOOD + "lose Spikes -1 1 4 5 down\nground Floor -1 1.5 -7 -6\nfan Fan 0.25 -6 1 5\ncoin 0.25 -3\n";
    fair.replace(fair.find("lose Pit -1.5 1.5"), 17, "lose Pit -1.5 -1");
    EXPECT_TRUE(Findings(Make(fair)).empty()) << Joined(Findings(Make(fair)));
}

TEST(LevelCheck, PortalsPairUpAndTheBasicsArePresent) {
    Json file = Make(GOOD + "portal -5 2 0 3.5\n");
    EXPECT_TRUE(Findings(file).empty()) << Joined(Findings(file));
    Json& children = file["root"]["children"];
    for (Json& c : children)
        if (c["name"] == "Portals") c["children"].erase(1);
    EXPECT_NE(Joined(Findings(file)).find("Probe: Portals/Portal: a portal without its partner"), std::string::npos)
        << Joined(Findings(file));

    Json bare = Make(GOOD);
    Json kept = Json::array();
    for (const Json& c : bare["root"]["children"])
        if (c["name"] != "WinArea" && c["name"] != "Land" && c["name"] != "Start") kept.push_back(c);
    bare["root"]["children"] = kept;
    const std::string found = Joined(Findings(bare));
    EXPECT_NE(found.find("Probe: WinArea: missing"), std::string::npos) << found;
    EXPECT_NE(found.find("Probe: Land: missing"), std::string::npos) << found;
    EXPECT_NE(found.find("Probe: Start: missing"), std::string::npos) << found;
    EXPECT_NE(Joined(Findings(Json::object())).find("Probe: level: not a template"), std::string::npos);
}

TEST(LevelCheck, ThePlayViewComesFromTheGameCamera) {
    const levels::View v = levels::View::FromScene(ReadAsset("scenes/Scene1"));
    EXPECT_NEAR(v.top, 23 * std::tan(30 * 3.14159265358979 / 180), 1e-3);
    EXPECT_NEAR(v.right, v.top * 9 / 16, 1e-3);
    EXPECT_NEAR(v.left, -v.right, 1e-9);
}

} // namespace
