/*
 * Checks the level templates in two ways: by loading them and inspecting their objects, and by
 * letting LevelBot play them. The content tests cover what level set-up reads, the hint dots, the
 * tutorial hand, the fit on screen and the variety of the catalogue. The play tests then require
 * that a level is won by its hint route but not by a token stroke. The fixture registers the
 * components and sets the asset root before a prefab is loaded, while the number of play tests is
 * read straight from disk because it is needed before a fixture runs.
 */
#include "drawing/LevelBot.h"
#include "levels/LevelManager.h"
#include "levels/LevelPack.h"
#include "game/LevelIdentity.h"
#include "objects/Fan.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

class LevelBotEnv : public ::testing::Test {
protected:
    // Both steps have to come before loadPrefab: templates are named relative to the root, and the
    // tests look up their components by type.
    void SetUp() override {
        LevelBot::RegisterComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    }
    // The root is global to the process, so it is set back for the tests that run afterwards.
    void TearDown() override { eng::Resources::setRoot("assets"); }
};

// Turns each file such as Levels/A.json into the name loadPrefab takes, "Levels/A".
std::vector<std::string> LevelFiles() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::string(PADRIDE_ASSET_DIR) + "/Levels"))
        if (e.path().extension() == ".json") out.push_back("Levels/" + e.path().stem().string());
    // Directory iteration has no defined order; sorting keeps runs and their messages comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Brings the point into the pad's own frame by undoing position and rotation, then compares it
// with half the pad's size; depth is ignored. For a pad at (1, 2) scaled 4 by 2, the point (2.6,
// 2.5) becomes (1.6, 0.5), inside the limits 2 and 1. The scale is read as the size in the world,
// which holds while no parent of the pad is scaled. The small margin absorbs rounding at the edge.
bool InsidePad(const eng::Transform& pad, const eng::Vec3& world) {
    const eng::Vec3 local = glm::inverse(pad.rotation()) * (world - pad.position());
    const eng::Vec3 s = pad.localScale();
    return std::fabs(local.x) <= 0.5f * s.x + 1e-4f && std::fabs(local.y) <= 0.5f * s.y + 1e-4f;
}

using LevelContent = LevelBotEnv;

// What level set-up and the hint system read from a template, for every template file.
TEST_F(LevelContent, EveryTemplateHoldsWhatSetUpReads) {
    const auto files = LevelFiles();
    // Keeps the test from passing on an empty folder, where the loop would check nothing.
    EXPECT_GT(files.size(), 12u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto root = eng::Resources::loadPrefab(file);
        ASSERT_TRUE(root);
        LevelPack* pack = root->getComponent<LevelPack>();
        ASSERT_NE(pack, nullptr);
        EXPECT_TRUE(pack->posPlayer);
        EXPECT_NE(pack->GetCurrentGoal(), nullptr);
        EXPECT_EQ(pack->GetCurrentGoal()->gameObject().tag(), "WinArea");
        EXPECT_NE(root->transform().find("Land"), nullptr);
        const auto pads = pack->GetPadArea();
        ASSERT_FALSE(pads.empty());
        for (eng::Transform* pad : pads) {
            SCOPED_TRACE(pad->gameObject().name());
            // Asserted because child(0), the hint route, is taken next. Two points are the least
            // that make a stroke.
            ASSERT_GT(pad->childCount(), 0u);
            const auto route = pad->child(0).children();
            EXPECT_GE(route.size(), 2u);
            for (auto* p : route) EXPECT_TRUE(InsidePad(*pad, p->position()));
        }
        // Tutorials are optional, but where there is one its layout is fixed: two children, whose
        // own children are counted below.
        if (eng::Transform* tut = root->transform().find("Tutorials")) {
            ASSERT_EQ(tut->childCount(), 2u);
            const std::string& seconds = tut->child(0).gameObject().name();
            // The duration is stored as the object's name. atof returns 0 for text that is not a
            // number, so this also catches a name that cannot be read.
            EXPECT_GT(std::atof(seconds.c_str()), 0.0) << seconds;
            EXPECT_GE(tut->child(0).childCount(), 1u);
            EXPECT_EQ(tut->child(1).childCount(), 3u);
        }
    }
}

// A paid hint must read as a dotted line along the whole route: dots of the theme's hint
// colour, evenly spaced from the route's first point to its last, each big enough to see.
TEST_F(LevelContent, EveryHintRouteIsADottedLineOfTheHintColour) {
    std::ifstream sceneFile(std::string(PADRIDE_ASSET_DIR) + "/scenes/Scene1.json");
    // Parsing without exceptions gives a discarded value for bad text; the search then finds
    // nothing and the size check below reports it.
    const nlohmann::json scene = nlohmann::json::parse(sceneFile, nullptr, false);
    std::vector<float> hint;
    std::vector<const nlohmann::json*> open{&scene};
    // Walks the document with an explicit stack until the first "helpColors" turns up, wherever it
    // is nested, and takes that list's first colour. The stacked pointers stay valid because the
    // scene is never modified.
    while (!open.empty() && hint.empty()) {
        const nlohmann::json* j = open.back();
        open.pop_back();
        if (j->is_object() && j->contains("helpColors")) hint = (*j)["helpColors"][0].get<std::vector<float>>();
        if (j->is_structured())
            for (const auto& v : *j) open.push_back(&v);
    }
    ASSERT_EQ(hint.size(), 4u) << "the scene names no hint colour";
    for (const std::string& file : LevelFiles()) {
        SCOPED_TRACE(file);
        auto root = eng::Resources::loadPrefab(file);
        ASSERT_TRUE(root);
        for (eng::Transform* pad : root->getComponent<LevelPack>()->GetPadArea()) {
            SCOPED_TRACE(pad->gameObject().name());
            ASSERT_GT(pad->childCount(), 0u);
            // The dots in route order: each point, then the dots hung under it.
            std::vector<eng::Transform*> dots;
            for (eng::Transform* point : pad->child(0).children()) {
                // A point is a dot itself and comes before its children, so neighbours in this
                // list are neighbours along the route. The gap check relies on that order.
                dots.push_back(point);
                for (eng::Transform* dot : point->children()) dots.push_back(dot);
            }
            ASSERT_GE(dots.size(), 2u);
            // The shortest gap starts far above a real one, so the first measured gap replaces it.
            float longest = 0, shortest = 1e9f;
            for (size_t i = 0; i < dots.size(); ++i) {
                auto* mesh = dots[i]->gameObject().getComponent<eng::MeshRenderer>();
                ASSERT_NE(mesh, nullptr) << "dot " << i;
                EXPECT_EQ(mesh->color, eng::Color(hint[0], hint[1], hint[2], hint[3])) << "dot " << i;
                // Twice the radius is the diameter, and lossyScale includes the scaling of the
                // parents, so this is the size in the world.
                const eng::Vec3 size = dots[i]->lossyScale() * (2 * mesh->radius);
                EXPECT_GE(std::min(size.x, size.y), 0.3f) << "dot " << i << " is too small to see";
                EXPECT_TRUE(InsidePad(*pad, dots[i]->position())) << "dot " << i;
                // The first dot has no predecessor to measure a gap from.
                if (i == 0) continue;
                const float gap = glm::length(dots[i]->position() - dots[i - 1]->position());
                longest = std::max(longest, gap), shortest = std::min(shortest, gap);
            }
            // Together the two bounds make the spacing even: neighbouring centres lie between 0.2
            // and 0.75 units apart.
            EXPECT_LE(longest, 0.75f) << "the route shows gaps";
            EXPECT_GE(shortest, 0.2f) << "dots pile up";
        }
    }
}

// The tutorial hand reads on a phone and is never hidden: it is big, drawn in front of the
// ground, and its fingertip rests at the end of its stroke over the open part of a pad.
TEST_F(LevelContent, TheTutorialHandRestsOnThePadInSight) {
    int hands = 0;
    for (const std::string& file : LevelFiles()) {
        SCOPED_TRACE(file);
        auto root = eng::Resources::loadPrefab(file);
        ASSERT_TRUE(root);
        eng::Transform* tutorials = root->transform().find("Tutorials");
        // Most templates have no tutorial; the count at the end shows that the checks did run.
        if (!tutorials) continue;
        ++hands;
        eng::Transform& hand = tutorials->child(0);
        auto* sprite = hand.gameObject().getComponent<eng::SpriteRenderer>();
        ASSERT_NE(sprite, nullptr);
        EXPECT_GE(std::min(sprite->size.x, sprite->size.y), 1.4f) << "too small to read at 540 by 960";
        // The fingertip of the hand picture, from its centre.
        const eng::Vec3 tip(-0.0625f * sprite->size.x, 0.43f * sprite->size.y, 0);
        // The hand's last child marks where the stroke ends. The picture is centred on that spot,
        // so the fingertip lies off it: for a sprite of 1.6 by 1.6 the offset is (-0.1, 0.688).
        const eng::Vec3 rest = hand.child(hand.childCount() - 1).position() + tip;
        bool onPad = false;
        // Resting over one of the pads is enough.
        for (eng::Transform* pad : root->getComponent<LevelPack>()->GetPadArea()) onPad = onPad || InsidePad(*pad, rest);
        EXPECT_TRUE(onPad) << "the stroke ends off the pads";
        for (eng::Transform* ground : root->transform().find("Land")->children()) {
            const eng::Vec3 c = ground->position(), s = ground->lossyScale();
            // The camera looks along positive z, so a smaller z is nearer. The hand must lie in
            // front of the ground's near face, which is half the ground's depth before its centre.
            EXPECT_LT(hand.position().z, c.z - 0.5f * s.z) << ground->gameObject().name() << " is drawn over the hand";
            // The fingertip has to be within the ground's outline on both axes to count as over
            // it.
            const bool under = std::fabs(rest.x - c.x) < 0.5f * s.x && std::fabs(rest.y - c.y) < 0.5f * s.y;
            EXPECT_FALSE(under) << "the hand rests over " << ground->gameObject().name() << ", where the pad is hidden";
        }
    }
    // Fails when a tutorial is lost or added, and when the loop found none to check.
    EXPECT_EQ(hands, 3);
}

TEST_F(LevelContent, CatalogueStartsWithTheIntroductionAndListsEveryTemplate) {
    auto catalogue = eng::Resources::loadPrefab("Prefabs/LevelCatalogue");
    ASSERT_TRUE(catalogue);
    LevelManager* levels = catalogue->getComponent<LevelManager>();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->listLevel.size(), 50u);
    // Ties the catalogue to the folder, so a template added to one and not the other is noticed.
    EXPECT_EQ(levels->listLevel.size(), LevelFiles().size());
    // One idea each, in the order they are taught; the hand guides the first three.
    const char* intro[] = {"Bridge",     "Hold",       "Long Gap", "Slope",       "Spikes",     "Two Pads",
                           "Coin Arc",   "Spring Gap", "Fan Lift", "Portal Leap", "Bomb Chain", "All Together"};
    // Keeps the names above and the game's own count of introduction levels in step when the tests
    // are built.
    static_assert(std::size(intro) == LevelManager::INTRO_LEVEL_COUNT);
    for (size_t i = 0; i < levels->listLevel.size(); ++i) {
        ASSERT_TRUE(levels->listLevel[i]) << "entry " << i;
        if (i < std::size(intro)) {
            EXPECT_EQ(levels->listLevel[i]->gameObject().name(), intro[i]);
        }
        const bool tutorial = levels->listLevel[i]->transform().find("Tutorials") != nullptr;
        // Checked in both directions: levels 1 to 3 need a tutorial, and a later one must not have
        // it.
        EXPECT_EQ(tutorial, i < 3) << levels->listLevel[i]->gameObject().name()
                                   << ": the tutorial hand is on exactly the first three levels";
    }
}

// Every kind of object shows up often enough to be learnt, as do two-phase hints and every
// difficulty step.
TEST_F(LevelContent, TheCatalogueUsesEveryKindOfObjectAndDifficulty) {
    auto catalogue = eng::Resources::loadPrefab("Prefabs/LevelCatalogue");
    ASSERT_TRUE(catalogue);
    std::map<std::string, int> levelsWith;
    std::set<int> steps;
    for (const auto& pack : catalogue->getComponent<LevelManager>()->listLevel) {
        ASSERT_TRUE(pack);
        eng::GameObject& root = pack->gameObject();
        // A set, so a level with ten coins counts once for "Coin"; the totals count levels, not
        // objects.
        std::set<std::string> kinds;
        bool marker = false;
        std::vector<eng::Transform*> open{&root.transform()};
        // Visits every object below the root, however deeply nested, since tagged objects need not
        // be direct children.
        while (!open.empty()) {
            eng::Transform* t = open.back();
            open.pop_back();
            for (eng::Transform* c : t->children()) open.push_back(c);
            const std::string& tag = t->gameObject().tag();
            if (tag == "Coin" || tag == "Bomb" || tag == "PortalArea" || tag == "Spring" || tag == "LoseArea") kinds.insert(tag);
            marker = marker || t->gameObject().name() == "HelpTrigger";
        }
        for (Fan* fan : root.getComponentsInChildren<Fan>(true)) kinds.insert(fan->obstructable ? "obstructable fan" : "fan");
        // Added as a kind of its own so that a level holding both sorts of fan still counts once.
        if (kinds.count("fan") || kinds.count("obstructable fan")) kinds.insert("any fan");
        bool held = false;
        for (eng::Transform* pad : pack->GetPadArea()) held = held || pad->gameObject().name() == "PadCast (1)";
        // Needs both parts: the trigger object and the second pad, recognised by their names.
        if (marker && held) kinds.insert("two-phase hint");
        for (const std::string& k : kinds) ++levelsWith[k];
        // The difficulty is read from the root object's name, so renaming a template can change
        // the result here.
        steps.insert(level_identity::ParseDifficulty(root.name()));
    }
    for (const char* kind : {"Coin", "Bomb", "any fan", "PortalArea", "Spring", "LoseArea"}) {
        // A kind that never occurred is created with a count of 0 by this look-up, and so fails
        // the check.
        EXPECT_GE(levelsWith[kind], 5) << kind;
    }
    EXPECT_GE(levelsWith["fan"], 1);
    EXPECT_GE(levelsWith["obstructable fan"], 1);
    EXPECT_GE(levelsWith["two-phase hint"], 2);
    // Compares whole sets: each of the five steps must occur, and no other value may.
    EXPECT_EQ(steps, (std::set<int>{-2, -1, 0, 1, 2}));
}

// The play camera as the game scene sets it, seen on a 9:16 screen.
struct PlayView {
    // This position and the field of view below stay in use when the scene cannot be read or has
    // no main camera.
    eng::Vec3 position{0, 0, -23};
    float fieldOfView = 60;

    static PlayView FromScene() {
        PlayView v;
        std::string text;
        if (!eng::Resources::readText("scenes/Scene1.json", text)) return v;
        const auto scene = nlohmann::json::parse(text, nullptr, false);
        if (!scene.is_object() || !scene.contains("objects")) return v;
        for (const auto& o : scene["objects"]) {
            if (o.value("tag", "") != "MainCamera") continue;
            if (o.contains("position")) v.position = {o["position"][0], o["position"][1], o["position"][2]};
            // The field of view sits among the fields of the Camera component, so the object's
            // component list has to be searched for it.
            for (const auto& c : o.value("components", nlohmann::json::array()))
                if (c.value("type", "") == "Camera") v.fieldOfView = c["fields"].value("fieldOfView", 60.0f);
        }
        return v;
    }
    // Whether a world point shows on screen.
    bool Sees(const eng::Vec3& p) const {
        // At a given depth the view reaches depth times the tangent of half the field of view
        // above and below the centre. With the defaults, a point at z 0 is 23 away, which gives 23
        // * 0.577 = 13.3 units up and down and 9/16 of that, about 7.5, to each side. A point
        // behind the camera gives a negative reach and is never seen. The camera is taken to look
        // straight along z.
        const float depth = p.z - position.z;
        const float halfHeight = depth * std::tan(fieldOfView * 0.5f * 3.14159265f / 180);
        return std::fabs(p.y - position.y) <= halfHeight && std::fabs(p.x - position.x) <= halfHeight * 9 / 16;
    }
};

// Every ground box, pad and goal shows whole on the play screen; nothing needs scrolling.
TEST_F(LevelContent, EveryLevelFitsThePlayView) {
    const PlayView view = PlayView::FromScene();
    for (const std::string& file : LevelFiles()) {
        SCOPED_TRACE(file);
        auto root = eng::Resources::loadPrefab(file);
        ASSERT_TRUE(root);
        // Ground may run off the bottom of the screen, and the run-out past the goal off
        // its right edge; every other ground top and every pad shows.
        auto check = [&](const eng::Transform& box, bool wholeHeight) {
            const eng::Vec3 c = box.position(), h = box.localScale() * 0.5f;
            for (float sx : {-1.f, 1.f})
                for (float sy : {-1.f, 1.f}) {
                    // For ground only the two top corners count, as its lower part may leave the
                    // screen.
                    if (!wholeHeight && sy < 0) continue;
                    // Tests the side facing the camera, where perspective pushes a corner furthest
                    // from the centre of the screen. At most one unit of depth is counted, so a
                    // deep block is not measured at its far-forward face.
                    const eng::Vec3 corner = c + eng::Vec3(sx * h.x, sy * h.y, -std::min(h.z, 1.0f));
                    EXPECT_TRUE(view.Sees(corner)) << box.gameObject().name() << " at " << corner.x << ", " << corner.y;
                }
        };
        // The run-out is recognised by its name and left out.
        for (eng::Transform* ground : root->transform().find("Land")->children())
            if (ground->gameObject().name() != "RunOut") check(*ground, false);
        for (eng::Transform* pad : root->getComponent<LevelPack>()->GetPadArea()) check(*pad, true);
        EXPECT_TRUE(view.Sees(root->getComponent<LevelPack>()->GetCurrentGoal()->position()));
        EXPECT_TRUE(view.Sees(root->getComponent<LevelPack>()->posPlayer->position()));
    }
}

TEST_F(LevelContent, PlansFollowTheRouteOrStayOnThePad) {
    // A pad of 4 by 2 centred on (1, 2). The route points are set in the pad's local units, so the
    // expected positions can be worked out by hand.
    auto pad = std::make_shared<eng::GameObject>("PadCast");
    pad->transform().setPosition({1, 2, 0});
    pad->transform().setLocalScale({4, 2, 1});
    auto& route = pad->transform();
    auto r = std::make_shared<eng::GameObject>("Route");
    r->transform().setParent(&route, false);
    for (float x : {-0.4f, 0.4f}) {
        auto p = std::make_shared<eng::GameObject>("Point");
        p->transform().setParent(&r->transform(), false);
        p->transform().setLocalPosition({x, 0.25f, 0});
    }
    // The same pad twice: a plan that draws on each pad must return two strokes, and one that
    // draws on the first pad only must return one.
    std::vector<eng::Transform*> pads{&pad->transform(), &pad->transform()};

    const auto hint = LevelBot::Strokes(pads, LevelBot::Plan::HintRoute);
    ASSERT_EQ(hint.size(), 2u);
    ASSERT_EQ(hint[0].size(), 2u);
    // Local -0.4 times the width 4 is -1.6 from the centre at x 1; local 0.25 times the height 2
    // lifts y from 2 to 2.5.
    EXPECT_NEAR(hint[0][0].x, 1 - 1.6f, 1e-4f);
    EXPECT_NEAR(hint[0][1].y, 2.5f, 1e-4f);

    const auto dab = LevelBot::Strokes(pads, LevelBot::Plan::MinimalDab);
    ASSERT_EQ(dab.size(), 1u); // one dab, on the first pad only
    for (const auto& p : dab[0]) EXPECT_TRUE(InsidePad(pad->transform(), p));
    // The dab must stay too short to serve as a bridge, so its two ends lie close together.
    EXPECT_LT(glm::length(dab[0].back() - dab[0].front()), 0.2f);

    const auto high = LevelBot::Strokes(pads, LevelBot::Plan::HintHigh);
    ASSERT_EQ(high.size(), 2u);
    // The high plan is the hint route shifted up by SLIP, with the first point standing for the
    // rest.
    EXPECT_NEAR(high[0][0].y - hint[0][0].y, LevelBot::SLIP, 1e-4f);

    const auto straight = LevelBot::Strokes(pads, LevelBot::Plan::NaiveStraight);
    ASSERT_EQ(straight.size(), 2u);
    // The straight stroke runs at the height of the pad's centre, y 2, and covers more than 3 of
    // its 4 units of width. It ignores the route, which lies at 2.5.
    EXPECT_NEAR(straight[0][0].y, 2, 1e-4f);
    EXPECT_GT(straight[0][1].x - straight[0][0].x, 3.0f);
}

// How many templates the catalogue lists, read when the tests are made so that every
// level is its own test.
int CatalogueCount() {
    // Opens the file by its full path, because this runs while the tests are being registered,
    // before SetUp has set the asset root.
    std::ifstream in(std::string(PADRIDE_ASSET_DIR) + "/Prefabs/LevelCatalogue.json");
    const auto j = nlohmann::json::parse(in, nullptr, false);
    // A file that cannot be read counts as 0 levels. The last test compares this count with the
    // bot's own, so the missing play tests do not go unnoticed.
    if (!j.is_object()) return 0;
    // The list is expected in the first component of the root object, so that component has to
    // stay first in the catalogue file.
    const auto list = j["root"]["components"][0]["fields"].value("listLevel", nlohmann::json::array());
    return static_cast<int>(list.size());
}

// Joins the shared set-up with an integer parameter, the level's index counted from 0.
class EveryLevel : public LevelBotEnv, public ::testing::WithParamInterface<int> {};

// The bot plays each level of the game scene's catalogue through the real finger path.
TEST_P(EveryLevel, IsWonByItsHintRouteAndNotByADabOrAStub) {
    const LevelBot bot;
    // One call plays the level under several plans, and the report keeps a result for each of
    // them.
    const LevelBot::Report report = bot.Check(GetParam());
    // Printed for levels that pass as well, whereas the trace below appears only with a failure.
    std::printf("%s\n", report.Line().c_str());
    SCOPED_TRACE(report.Line());
    // Tells a level that failed to load apart from one that loaded and was lost.
    EXPECT_TRUE(report.hint.loaded);
    EXPECT_EQ(report.hint.state, GameState::WIN);
    EXPECT_EQ(report.high.state, GameState::WIN) << "a route drawn a little high must still win";
    EXPECT_EQ(report.low.state, GameState::WIN) << "a route drawn a little low must still win";
    EXPECT_NE(report.dab.state, GameState::WIN);
    // A short stub at the route's start (the drop that once wedged a bike under the goal
    // and won) must not win, nor the route with the fans' wind off on a fan level.
    EXPECT_NE(report.stub.state, GameState::WIN) << "a stub of the route must not win";
    // Without fans, switching off the wind changes nothing and the hint route would win again, so
    // the check applies to fan levels only.
    if (report.hint.hasFans) {
        EXPECT_NE(report.noFans.state, GameState::WIN) << "the level's fans must matter";
    }
}

// Names count from 1 while the parameter counts from 0, so index 0 becomes Level1. A single level
// can then be run by its name.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryLevel, ::testing::Range(0, CatalogueCount()),
                         [](const ::testing::TestParamInfo<int>& p) { return "Level" + std::to_string(p.param + 1); });

// A straight stroke across each pad is what a new player tries first; it may solve only a few.
TEST_F(LevelBotEnv, TheNaiveStraightStrokeWinsFewLevels) {
    const LevelBot bot;
    const int count = bot.CatalogueSize();
    ASSERT_GT(count, 12) << "the catalogue must hold more than the introduction";
    // Checks that the number of play tests made from the file matches the catalogue the bot really
    // plays.
    ASSERT_EQ(count, CatalogueCount());
    std::vector<int> won;
    for (int level = 0; level < count; ++level)
        if (bot.Play(level, LevelBot::Plan::NaiveStraight).state == GameState::WIN) won.push_back(level + 1);
    std::string list;
    for (int n : won) list += " " + std::to_string(n);
    // The limit applies to the whole catalogue, and the message lists the levels that were won so
    // they can be looked at one by one.
    EXPECT_LE(won.size(), 5u) << "levels won by a straight stroke:" << list;
}

} // namespace
