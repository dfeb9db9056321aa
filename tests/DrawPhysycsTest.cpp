#include "drawing/DrawPhysycs.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "vehicle/Motor.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/StrokeRenderer.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A camera looking along +z at the plane z = 0, a drawing surface on that plane, one
// pad of 4 x 2 at the origin, and the drawing controller.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        eng::registerRenderComponents();
        eng::registerPhysicsComponents();
        RegisterGameComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        auto& cam = world.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 0, -20});
        camera = &cam.addComponent<eng::Camera>();

        auto& screen = world.createObject("DrawScreen");
        screen.setTag("DrawScreen");
        screen.transform().setLocalScale({200, 200, 1});
        addPanel(screen);
        pad = &addPad("PadCast", {0, 0, 0}, {4, 2, 1});

        road = &world.createObject("Drawed");
        hint = &world.createObject("TutorText");
        hintText = &hint->addComponent<eng::Text>();
        hintText->setText("draw a road");
        auto& d = world.createObject("DrawPhysycs");
        draw = &d.addComponent<DrawPhysycs>();
        draw->parDrawed = road;
        draw->tutorText = hint;
        draw->SetTotalDrawArea(1);
    }
    void TearDown() override { eng::Resources::setRoot("assets"); }

    eng::GameObject& addPad(const std::string& name, const eng::Vec3& at, const eng::Vec3& scale) {
        auto& p = world.createObject(name);
        p.setTag("DrawArea");
        p.transform().setPosition(at);
        p.transform().setLocalScale(scale);
        addPanel(p);
        return p;
    }
    // A thin trigger in the object's x-y plane, as pads and the drawing surface carry.
    static void addPanel(eng::GameObject& g) {
        auto& box = g.addComponent<eng::BoxCollider>();
        box.setTrigger(true);
        box.setSize({1, 1, 0.01f});
    }
    eng::Vec2 pixel(const eng::Vec3& w) const {
        const eng::Vec3 s = camera->worldToScreenPoint(w);
        return {s.x, s.y};
    }
    void down(const eng::Vec3& at) { world.frame(1.0f / 60, {true, pixel(at)}); }
    void up() { world.frame(1.0f / 60, {false, {0, 0}}); }
    // A press that draws from `from` to `to`, one frame per point.
    void stroke(const std::vector<eng::Vec3>& points) {
        for (const auto& p : points) down(p);
        up();
    }
    size_t segments() const { return road->transform().childCount(); }
    std::vector<eng::Vec3> positions() const {
        std::vector<eng::Vec3> out;
        for (auto* c : road->transform().children()) out.push_back(c->position());
        return out;
    }
    Motor& addMotor() {
        auto& m = world.createObject("Motor");
        Motor& motor = m.addComponent<Motor>();
        motor.setEnabled(false); // only its drive requests are watched here
        return motor;
    }

    eng::World world;
    eng::Camera* camera = nullptr;
    eng::GameObject* pad = nullptr;
    eng::GameObject* road = nullptr;
    eng::GameObject* hint = nullptr;
    eng::Text* hintText = nullptr;
    DrawPhysycs* draw = nullptr;
};

constexpr float EPS = 1e-3f;

TEST_F(Drawing, SamplesEveryLineGapTowardTheFinger) {
    struct Case {
        const char* name;
        float move;     // along x from the stroke's start, in one frame
        size_t samples; // new segments that frame
    };
    const Case cases[] = {{"1.1 gives five", 1.1f, 5}, {"0.19 gives none", 0.19f, 0}, {"0.21 gives one", 0.21f, 1},
                          {"0.41 gives two", 0.41f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t base = segments();
        down({-1.5f, 0, 0});
        ASSERT_EQ(segments(), base + 1); // the first sample sits under the finger
        down({-1.5f + c.move, 0, 0});
        ASSERT_EQ(segments(), base + 1 + c.samples);
        const auto p = positions();
        for (size_t i = base + 1; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].x - p[i - 1].x, DrawPhysycs::LINE_GAP, EPS);
            EXPECT_NEAR(p[i].y, 0, EPS);
        }
        up();
    }
}

TEST_F(Drawing, RemainderWaitsAndAFingerAtRestAddsNothing) {
    down({-1.5f, 0, 0});
    down({-1.5f + 1.1f, 0, 0});
    EXPECT_EQ(segments(), 6u);
    EXPECT_NEAR(draw->mLineEnd.x, -1.5f + 1.0f, EPS); // 0.1 short of the finger
    down({-1.5f + 1.1f, 0, 0});
    EXPECT_EQ(segments(), 6u);
    // 0.19 from the old end: nothing; the next frame measures from the same end.
    down({-1.5f + 1.19f, 0, 0});
    EXPECT_EQ(segments(), 6u);
    down({-1.5f + 1.21f, 0, 0});
    EXPECT_EQ(segments(), 7u);
    EXPECT_NEAR(draw->mLineEnd.x, -1.5f + 1.2f, EPS);
}

TEST_F(Drawing, SegmentsLieInThePadPlaneWithinItsWidth) {
    // Leaving at the top clamps onto the edge; leaving sideways places nothing.
    stroke({{0, 0, 0}, {0, 3, 0}});
    for (const auto& p : positions()) EXPECT_LE(p.y, 1 + EPS);
    EXPECT_NEAR(positions().back().y, 1, EPS);
    const size_t afterTop = segments();
    stroke({{1.5f, 0, 0}, {4, 0, 0}});
    for (const auto& p : positions()) EXPECT_LE(p.x, 2 + EPS);
    EXPECT_EQ(segments(), afterTop + 3); // 1.5, 1.7, 1.9 are inside; 2.1 and on are not
    EXPECT_NEAR(draw->mLineEnd.x, 1.5f + 12 * 0.2f, EPS);

    // A pad turned about y and set back in depth: segments land on its own plane.
    auto& tilted = addPad("PadCast (1)", {0, -5, 2}, {4, 2, 1});
    tilted.transform().setEulerAngles({0, 30, 0});
    const size_t before = segments();
    stroke({{0, -5, 0}, {1, -5.3f, 0}});
    ASSERT_GT(segments(), before);
    const auto p = positions();
    for (size_t i = before; i < p.size(); ++i) {
        const eng::Vec3 local = glm::inverse(tilted.transform().rotation()) * (p[i] - tilted.transform().position());
        EXPECT_NEAR(local.z, 0, EPS);
        EXPECT_LE(std::fabs(local.x), 2 + EPS);
        EXPECT_LE(std::fabs(local.y), 1 + EPS);
    }
}

TEST_F(Drawing, SegmentsKeepTheTemplateRotationAndLoadFromContent) {
    ASSERT_TRUE(draw->mLinePrefab);
    EXPECT_EQ(draw->mLinePrefab->tag(), "Line");
    stroke({{-1, 0, 0}, {1, 1, 0}});
    for (auto* s : road->transform().children()) {
        EXPECT_EQ(s->gameObject().tag(), "Line");
        EXPECT_NEAR(glm::dot(s->rotation(), draw->mLinePrefab->transform().localRotation()), 1, EPS);
    }
    EXPECT_TRUE(draw->HasLine());

    // The fan's probe sees the road as "Line"; the vehicle's ground probe sees "Untagged".
    world.frame(1.0f / 60, {false, {0, 0}});
    const eng::Vec3 on = road->transform().child(0).position();
    eng::RaycastHit hit;
    ASSERT_TRUE(eng::Physics::raycast(on + eng::Vec3(0, 2, 0), {0, -1, 0}, hit, 5, 1, eng::QueryTriggers::Ignore));
    EXPECT_EQ(hit.transform->gameObject().tag(), "Line");
    EXPECT_EQ(hit.collider->gameObject().tag(), "Untagged");
    EXPECT_EQ(hit.collider->gameObject().layer(), 0);
}

// The road's picture follows the placed segments: every segment lies on the line, the line
// runs from each stroke's first segment to its last without a break, and a new line starts
// at each press and where the stroke came back onto the pad after leaving it sideways.
TEST_F(Drawing, RoadLineFollowsTheSegmentsOneLinePerStroke) {
    stroke({{-1.5f, 0, 0}, {-0.5f, 0.5f, 0}});
    stroke({{0.5f, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}, {3, -0.5f, 0}, {1.5f, -0.5f, 0}});
    const auto* line = road->getComponent<eng::StrokeRenderer>();
    ASSERT_NE(line, nullptr);
    const auto& pieces = line->pieces();
    const auto onLine = [&](const eng::Vec3& p) {
        float nearest = 1e9f;
        for (const auto& piece : pieces) {
            const eng::Vec3 ab = piece.b - piece.a;
            const float len2 = glm::dot(ab, ab);
            const float t = len2 > 0 ? eng::math::clamp01(glm::dot(p - piece.a, ab) / len2) : 0;
            nearest = std::min(nearest, glm::length(p - (piece.a + ab * t)));
        }
        return nearest;
    };
    for (const auto& p : positions()) EXPECT_LT(onLine(p), EPS) << p.x << ", " << p.y;
    EXPECT_EQ(line->strokeCount(), 3u);
    size_t starts = 0; // a line's first piece starts on itself
    for (const auto& piece : pieces) starts += glm::length(piece.b - piece.a) < EPS ? 1 : 0;
    EXPECT_EQ(starts, 3u);
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (glm::length(pieces[i].b - pieces[i].a) > EPS) {
            EXPECT_LT(glm::length(pieces[i].a - pieces[i - 1].b), EPS) << "piece " << i << " carries on the last";
        }
    }
    EXPECT_GT(onLine({2.5f, 0, 0}), 0.3f) << "no line where the stroke was off the pad";
    for (const auto& piece : pieces) EXPECT_NEAR(glm::length(piece.facing - eng::Vec3(0, 0, -1)), 0, EPS);
}

TEST_F(Drawing, PressRoles) {
    Motor& motor = addMotor();
    // Before any pad is drawn on, a press beside the pad neither drives nor draws...
    down({5, 0, 0});
    EXPECT_FALSE(draw->mControllingMotor);
    EXPECT_FALSE(motor.isRun);
    EXPECT_EQ(segments(), 0u);
    // ...until it slides onto the pad, where it starts drawing on arrival.
    down({1, 0, 0});
    EXPECT_EQ(segments(), 1u);
    EXPECT_EQ(draw->mAreaNotDrawn, 0);
    up();
    EXPECT_EQ(hintText->text, DrawPhysycs::HOLD_TEXT);
    EXPECT_TRUE(hint->activeSelf());
    for (int i = 0; i < 10; ++i) up();
    EXPECT_GT(hint->transform().localScale().x, 1.0f); // pulsing
    EXPECT_LE(hint->transform().localScale().x, 1.1f + EPS);

    // Now a press off the pad drives for as long as it is held and hides the hint.
    down({5, 0, 0});
    EXPECT_TRUE(draw->mControllingMotor);
    EXPECT_FALSE(hint->activeSelf());
    const size_t drawn = segments();
    down({6, 0, 0});
    EXPECT_EQ(segments(), drawn);
    hintText->setText("other");
    up();
    EXPECT_TRUE(hint->activeSelf()); // a driving release shows the hint again, text unchanged
    EXPECT_EQ(hintText->text, "other");

    // A press that starts on a pad never drives, even after drawing.
    down({0, 0.5f, 0});
    EXPECT_FALSE(draw->mControllingMotor);
    down({5, 0.5f, 0});
    EXPECT_FALSE(draw->mControllingMotor);
    up();
}

TEST_F(Drawing, RunEveryDrivingFrameAndStopEveryFrameUp) {
    Motor& motor = addMotor();
    stroke({{0, 0, 0}, {1, 0, 0}});
    down({5, 0, 0});
    EXPECT_TRUE(motor.isRun);
    up();
    EXPECT_FALSE(motor.isRun);
    // StopRun reaches the vehicle in idle frames too.
    motor.isRun = true;
    up();
    EXPECT_FALSE(motor.isRun);
}

TEST_F(Drawing, SecondPadDrawsAfterTheFirstAndCountsOnce) {
    addPad("PadCast (1)", {0, -4, 0}, {4, 2, 1});
    draw->SetTotalDrawArea(2);
    stroke({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(draw->mAreaNotDrawn, 0);
    EXPECT_EQ(draw->mDrawnArea.size(), 1u);
    const size_t first = segments();
    stroke({{0, -4, 0}, {1, -4, 0}});
    EXPECT_GT(segments(), first);
    EXPECT_EQ(draw->mDrawnArea.size(), 2u);
    stroke({{0, -4, 0}, {-1, -4, 0}});
    EXPECT_EQ(draw->mDrawnArea.size(), 2u);
}

TEST_F(Drawing, NoHintOnceTheRunIsDecided) {
    Motor& motor = addMotor();
    auto game = std::make_shared<GameManager>(); // only its state is read here
    GameManager::Instance = game.get();
    stroke({{0, 0, 0}, {1, 0, 0}});
    struct Case {
        const char* name;
        bool ragdoll, win;
        GameState state;
        bool shown;
    };
    const Case cases[] = {{"playing", false, false, GameState::PLAY, true},
                          {"ragdoll", true, false, GameState::PLAY, false},
                          {"goal reached", false, true, GameState::PLAY, false},
                          {"won", false, false, GameState::WIN, false},
                          {"lost", false, false, GameState::LOSE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        motor.isRagdoll = c.ragdoll;
        motor.isWin = c.win;
        game->state = c.state;
        draw->HideTutorText();
        stroke({{0, 0.5f, 0}, {1, 0.5f, 0}});
        EXPECT_EQ(hint->activeSelf(), c.shown);
    }
    GameManager::Instance = nullptr;
}

TEST_F(Drawing, ScribblingStopsPlacingAtTheCap) {
    std::vector<eng::Vec3> zigzag;
    for (int i = 0; i < 90; ++i) zigzag.push_back({i % 2 ? 1.9f : -1.9f, 0, 0});
    stroke(zigzag);
    EXPECT_EQ(segments(), DrawPhysycs::MAX_SEGMENTS);
}

// The controller object as the game scene places it: hint text, road parent, surface.
TEST(DrawPhysycsPrefab, CarriesItsHintTextRoadParentAndDrawingSurface) {
    eng::registerRenderComponents();
    eng::registerPhysicsComponents();
    eng::registerUiComponents();
    RegisterGameComponents();
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    auto prefab = eng::Resources::loadPrefab("Prefabs/DrawPhysycs");
    ASSERT_TRUE(prefab);
    eng::World world;
    eng::GameObject& copy = world.instantiate(*prefab);
    DrawPhysycs* d = copy.getComponent<DrawPhysycs>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DrawPhysycs::Instance, d);
    ASSERT_TRUE(d->tutorText);
    ASSERT_NE(d->tutorText->getComponent<eng::Text>(), nullptr);
    EXPECT_FALSE(d->tutorText->getComponent<eng::Text>()->text.empty());
    ASSERT_TRUE(d->parDrawed);
    EXPECT_EQ(d->parDrawed->transform().childCount(), 0u);
    EXPECT_TRUE(d->parDrawed->transform().isChildOf(copy.transform()));
    eng::GameObject* screen = world.findWithTag("DrawScreen");
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->getComponent<eng::Collider>(), nullptr);
    eng::Resources::setRoot("assets");
}

// A scene without its road parent or camera logs it and draws nothing rather than crash;
// a camera that appears later is picked up.
TEST(DrawPhysycsContent, MissingObjectsAreLoggedAndSurvived) {
    eng::registerRenderComponents();
    eng::registerPhysicsComponents();
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    eng::World world;
    eng::LogCapture log;
    DrawPhysycs& d = world.createObject("DrawPhysycs").addComponent<DrawPhysycs>();
    d.SetTotalDrawArea(1);
    world.frame(1.0f / 60, {true, {270, 480}});
    EXPECT_EQ(log.count("drawing"), 3u);
    EXPECT_FALSE(d.HasLine());

    auto& cam = world.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -20});
    cam.addComponent<eng::Camera>();
    auto& pad = world.createObject("PadCast");
    pad.setTag("DrawArea");
    pad.transform().setLocalScale({4, 2, 1});
    pad.addComponent<eng::BoxCollider>().setSize({1, 1, 0.01f});
    world.frame(1.0f / 60, {false, {0, 0}});
    world.frame(1.0f / 60, {true, {270, 480}});
    EXPECT_EQ(d.mAreaNotDrawn, 0); // the pad was met through the late camera
    EXPECT_FALSE(d.HasLine());
    eng::Resources::setRoot("assets");
}

TEST_F(Drawing, DisabledControllerIgnoresTheFinger) {
    draw->setEnabled(false);
    stroke({{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(segments(), 0u);
    EXPECT_FALSE(draw->HasLine());
}

} // namespace
