// Render tests draw known scenes offscreen at 540x960 and check pixels.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShake.h"
#include "engine/render/Font.h"
#include "engine/render/GlShaders.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderScene.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StrokeRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <filesystem>

using namespace eng;

namespace {

// Plain ints rather than bytes, so that tests can add margins and subtract channels without
// wrapping.
struct Rgb {
    int r, g, b;
};

// The scene's camera ten units in front of the origin, clearing to `background`.
Camera& addClearCamera(World& world, const Color& background) {
    GameObject& g = world.createObject("Main Camera");
    g.setTag("MainCamera");
    // With the default rotation the camera looks along +z, so the faces the tests see are those on
    // the negative z side of an object.
    g.transform().setPosition(Vec3(0, 0, -10));
    Camera& c = g.addComponent<Camera>();
    c.clear = "color";
    c.backgroundColor = background;
    return c;
}

// Gives each test a hidden window with a real GL context, an empty world and a renderer installed
// in it. A test fills the world, calls draw() and inspects the copied pixels through at(). Where
// no context can be opened the test is skipped, not failed.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the platform opens, since SDL picks its video driver when it starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        registerRenderComponents();
        PlatformOptions o;
        o.hidden = true;
        // Frames need not wait for a display's refresh.
        o.vsync = false;
        // A skip or a fatal assertion in SetUp keeps the test body from running, so tests may use
        // renderer without checking it.
        if (!platform.open(o)) GTEST_SKIP() << "no offscreen GL here";
        renderer = RenderSystem::install(world);
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->ok());
        Viewport v = platform.viewport();
        Vec2 d = platform.drawableSize();
        // The renderer gets the whole drawable as well as the viewport inside it, while the input
        // gets the viewport size alone; camera projections work from the latter.
        renderer->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        world.input().screenSize = Vec2(v.width, v.height);
    }

    Camera& addCamera(const Color& background) { return addClearCamera(world, background); }

    // The default size of 2 puts the faces one unit from the centre, so the visible one is at z =
    // -1 from it. Each box gets a material of its own, so recolouring one leaves the rest alone.
    MeshRenderer& addBox(const Vec3& at, const Color& color, const Vec3& size = Vec3(2)) {
        GameObject& g = world.createObject("Box");
        g.transform().setPosition(at);
        auto& r = g.addComponent<MeshRenderer>();
        r.size = size;
        auto m = std::make_shared<Material>();
        m->setColor(color);
        r.setSharedMaterial(m);
        return r;
    }

    // Besides drawing, this advances the world by 1/60 s. A failed read ends only this helper: the
    // test carries on with whatever pixels held before.
    void draw() {
        world.frame(1.0f / 60);
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
    }

    // Rows run from the bottom up, matching worldToScreenPoint(), so a projected point can be
    // passed straight in. Four bytes a pixel, alpha left out. The coordinates are not checked
    // against the picture's size.
    Rgb at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // Declared before world so that it is destroyed after it: the world and the renderer in it go
    // while the GL context is still open.
    Platform platform;
    World world;
    RenderSystem* renderer = nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

void expectNear(const Rgb& got, const Rgb& want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// The lighting sum done on the CPU, sharing kWrap with the shader. Light wraps past the edge: it
// falls to zero at nDotL = -kWrap, not at 0. Facing the light, the wrap cancels out: a channel of
// 1 with 0.2 ambient and 0.5 light gives 0.7, about 179.
int shade(float channel, float ambient, float light, float nDotL) {
    float l = ambient + light * std::max(0.0f, (nDotL + gl::kWrap) / (1 + gl::kWrap));
    return static_cast<int>(std::min(1.0f, channel * l) * 255 + 0.5f);
}

} // namespace

TEST_F(RenderFixture, LitBoxShowsItsFrontFaceShadedByTheKeyLight) {
    addCamera(Color(0, 0, 1));
    GameObject& lg = world.createObject("Light");
    // Turns the light to look along +z, the way the camera looks, so nDotL is 1 on the box's front
    // face.
    lg.transform().setRotation(glm::quatLookAtLH(glm::normalize(Vec3(0, 0, 1)), Vec3(0, 1, 0)));
    Light& light = lg.addComponent<Light>();
    light.intensity = 0.5f;
    light.ambient = Color(0.2f, 0.2f, 0.2f);
    addBox(Vec3(0), Color(1, 0.5f, 0));
    draw();
    // Fatal, because the fixed pixel positions used in these tests assume this size; (270, 480) is
    // its centre.
    ASSERT_EQ(width, 540);
    ASSERT_EQ(height, 960);
    // The light shines straight into the screen, so the front face takes all of it.
    expectNear(at(270, 480), Rgb{shade(1, 0.2f, 0.5f, 1), shade(0.5f, 0.2f, 0.5f, 1), 0}, 3, "box centre");
    // The clear colour is not lit, so it comes through unchanged.
    expectNear(at(10, 10), Rgb{0, 0, 255}, 1, "background corner");
}

namespace {
// A new material per call, so properties set on one do not reach another.
std::shared_ptr<Material> material(const std::string& shader, const Color& c) {
    auto m = std::make_shared<Material>(Shader::find(shader));
    m->setColor(c);
    return m;
}

// Ambient and intensity add up to 1, so a surface facing the camera shows its material's colour at
// full strength and a white one reads 255.
Light& addFrontLight(World& world) {
    GameObject& lg = world.createObject("Light");
    Light& light = lg.addComponent<Light>();
    light.intensity = 0.5f;
    light.ambient = Color(0.5f, 0.5f, 0.5f);
    return light; // identity rotation: shining straight into the screen
}
} // namespace

// A point is cut when its offset from _ClipCenter points along _ClipPlane. With the plane facing
// +x at x = 0.5, the probe at x = -1 is kept and the one at x = 1.5 is gone.
TEST_F(RenderFixture, ClipShaderDiscardsTheSideThePlanePointsTo) {
    addCamera(Color(0, 0, 0));
    addFrontLight(world);
    auto& box = addBox(Vec3(0), Color(1, 1, 1), Vec3(4));
    auto clip = material("Custom/SingleClip", Color(1, 1, 1));
    clip->setVector("_ClipPlane", Vec4(1, 0, 0, 0));
    clip->setVector("_ClipCenter", Vec4(0.5f, 0, 0, 0));
    box.setSharedMaterial(clip);
    // Drawn after it, on the cut side, by the same program: not cut.
    auto& after = addBox(Vec3(3, 2.5f, 0), Color(1, 1, 1), Vec3(1));
    after.setSharedMaterial(material("Standard", Color(1, 1, 1)));
    draw();
    // Probes are taken on the front face, z = -2 for this box of size 4, because perspective would
    // move a point of another depth to a different pixel.
    Vec2 left = Camera::main(world)->worldToScreenPoint(Vec3(-1, 0, -2));
    Vec2 right = Camera::main(world)->worldToScreenPoint(Vec3(1.5f, 0, -2));
    Vec2 other = Camera::main(world)->worldToScreenPoint(Vec3(3, 2.5f, -0.5f));
    expectNear(at(int(left.x), int(left.y)), Rgb{255, 255, 255}, 2, "kept side");
    expectNear(at(int(right.x), int(right.y)), Rgb{0, 0, 0}, 2, "clipped side");
    expectNear(at(int(other.x), int(other.y)), Rgb{255, 255, 255}, 2, "an unclipped mesh drawn after");

    // With a zero normal the offset's dot product is 0 at every point, which counts as kept. The
    // material is changed in place, and the next frame picks it up.
    clip->setVector("_ClipPlane", Vec4(0));
    draw();
    expectNear(at(int(right.x), int(right.y)), Rgb{255, 255, 255}, 2, "a zero plane clips nothing");
}

// A part wholly on the cut side is not drawn at all; one that reaches across, even by a
// hair or only when turned, is drawn and cut as before.
TEST_F(RenderFixture, ClippedAwayPartsAreNotDrawn) {
    addCamera(Color(0, 0, 0));
    addFrontLight(world);
    // Covers x from -1 to 1 until it is turned; the centres in the table are chosen around those
    // edges.
    auto& box = addBox(Vec3(0), Color(1, 1, 1), Vec3(2));
    auto clip = material("Custom/SingleClip", Color(1, 1, 1));
    box.setSharedMaterial(clip);
    // Each case gives the plane, its position and the turn, and expects the box either to be left
    // out before any draw call or to be handed to the shader.
    struct Case {
        const char* what;
        Vec4 plane;
        // At -1.5 facing +x the whole box is on the cut side. At -0.99 a strip 0.01 wide remains,
        // so it must still be drawn.
        float centerX;
        // Turned by 45 degrees the box reaches its half diagonal, about 1.414, to the left, past a
        // plane at -1.2 that would otherwise cut all of it. A test on unturned bounds would lose
        // that corner.
        float turn; // degrees about z
        // The box is the only mesh in the scene, so the frame's total belongs to it.
        int drawCalls;
    };
    const Case cases[] = {
        {"wholly cut away", Vec4(1, 0, 0, 0), -1.5f, 0, 0},
        {"reaches across by a hair", Vec4(1, 0, 0, 0), -0.99f, 0, 1},
        {"straddles", Vec4(1, 0, 0, 0), 0, 0, 1},
        {"wholly kept", Vec4(-1, 0, 0, 0), -1.5f, 0, 1},
        {"reaches across only turned", Vec4(1, 0, 0, 0), -1.2f, 45, 1},
        {"zero plane", Vec4(0), 5, 0, 1},
    };
    // Worked out once, as neither the camera nor the box's centre moves between cases.
    const Vec2 middle = Camera::main(world)->worldToScreenPoint(Vec3(0, 0, -1));
    for (const Case& c : cases) {
        clip->setVector("_ClipPlane", c.plane);
        clip->setVector("_ClipCenter", Vec4(c.centerX, 0, 0, 0));
        box.transform().setRotation(math::euler(Vec3(0, 0, c.turn)));
        draw();
        EXPECT_EQ(renderer->stats().drawCalls, c.drawCalls) << c.what;
        if (c.drawCalls == 0) expectNear(at(int(middle.x), int(middle.y)), Rgb{0, 0, 0}, 2, c.what);
    }
}

// The two planes divide the quad at _Center: the vertical one tells right from left, the
// horizontal one gives the direction in which each side's limit is measured.
TEST_F(RenderFixture, WindStopsAtEachSidesClipPlane) {
    addCamera(Color(0, 0, 0));
    GameObject& g = world.createObject("WindArea");
    auto& r = g.addComponent<MeshRenderer>();
    r.mesh = "quad";
    // Spans -2 to 2 both ways, so every probe lies on the quad and a dark one can only have been
    // clipped.
    r.size = Vec3(4, 4, 1);
    auto wind = material("Custom/WindClip", Color(1, 1, 1));
    wind->setVector("_Center", Vec4(0));
    wind->setVector("_VerticalPlane", Vec4(1, 0, 0, 0));
    wind->setVector("_HorizontalPlane", Vec4(0, 1, 0, 0));
    wind->setVector("_ClipBase1", Vec4(0, 0.5f, 0, 0));    // right side stops at y = 0.5
    wind->setVector("_ClipBase2", Vec4(0, 10000, 0, 0)); // left side runs on
    r.setSharedMaterial(wind);
    draw();
    Camera& cam = *Camera::main(world);
    // Only (1, 1.5) is right of the middle and above 0.5. The left side's limit of 10000 is far
    // beyond the quad, so its probes stay lit above and below.
    struct Probe {
        Vec3 at;
        bool lit;
    } probes[] = {{{1, 0, 0}, true}, {{1, 1.5f, 0}, false}, {{-1, 1.5f, 0}, true}, {{-1, -1.5f, 0}, true}};
    for (auto& p : probes) {
        Vec3 s = cam.worldToScreenPoint(p.at);
        Rgb px = at(int(s.x), int(s.y));
        // No light is added in this scene; the wind shader's white does not need one.
        EXPECT_EQ(px.r > 200, p.lit) << p.at.x << "," << p.at.y << " red " << px.r;
    }
}

TEST_F(RenderFixture, GlowBrightensWithItsMultiplier) {
    addCamera(Color(0, 0, 0));
    auto& box = addBox(Vec3(0), Color(1, 1, 1));
    auto glow = material("Custom/Glow", Color(0.5f, 0.5f, 0.5f));
    box.setSharedMaterial(glow);
    // Below any possible channel value, so the first multiplier passes the comparison.
    int previous = -1;
    for (float k : {0.6f, 0.8f, 1.0f}) {
        glow->setFloat("_Multiplier", k);
        draw();
        int red = at(270, 480).r;
        // At 0.6 the red is 0.5 * 0.36 * 255, about 46; at 0.8 it is about 82 and at 1 about 127.
        // Scaling the colour alone would give 76 for the first.
        EXPECT_NEAR(red, int(0.5f * k * k * 255), 3) << "multiplier " << k; // colour and alpha both scale
        EXPECT_GT(red, previous);
        previous = red;
    }
}

// Unlit, glow and sprite drawing share a program: a glow's multiplier drawn before must
// not brighten what follows, in the same frame (after it, far to near) or the next.
TEST_F(RenderFixture, DrawingAfterAGlowKeepsItsOwnColour) {
    Camera& cam = addCamera(Color(0, 0, 0));
    for (const char* shader : {"Unlit/Transparent", "Unlit/Color"}) {
        // Placed farther from the camera than the box, so that it comes first when drawing goes
        // from far to near.
        auto& glow = addBox(Vec3(-2, 0, 3), Color(1, 1, 1));
        auto g = material("Custom/Glow", Color(0.5f, 0.5f, 0.5f));
        // Strong enough to notice if it leaked: the box's red of 51 would double to 102.
        g->setFloat("_Multiplier", 2);
        glow.setSharedMaterial(g);
        auto& box = addBox(Vec3(2, 0, 0), Color(1, 1, 1));
        box.setSharedMaterial(material(shader, Color(0.2f, 0.4f, 0.6f)));
        // The second frame catches a value left over from the end of the first, which is the only
        // way a box drawn before the glow could be affected.
        for (int frame = 0; frame < 2; ++frame) {
            draw();
            Vec3 p = cam.worldToScreenPoint(Vec3(2, 0, -1));
            // 0.2, 0.4 and 0.6 of 255.
            expectNear(at(int(p.x), int(p.y)), Rgb{51, 102, 153}, 2, std::string(shader) + ", frame " + std::to_string(frame));
            Vec3 q = cam.worldToScreenPoint(Vec3(-2, 0, 2));
            EXPECT_GT(at(int(q.x), int(q.y)).r, 200) << "the glow itself is brightened";
        }
        world.destroy(glow.gameObject());
        world.destroy(box.gameObject());
        // A frame without the two objects, so the next shader starts from an empty scene and not
        // under the old box.
        world.frame(1.0f / 60);
    }
}

// The ground's edge band runs along the top of the mesh's bounds, as deep in world units
// however the piece is moved, scaled or turned.
TEST_F(RenderFixture, GroundBandFollowsTheTopOfThePiece) {
    addCamera(Color(0, 0, 0));
    addFrontLight(world);
    // The piece's position, scale and turn. Two cases have a y scale other than 1, which would
    // stretch or squash a band measured in the mesh's own units.
    struct Case {
        const char* what;
        Vec3 at, scale, euler;
    };
    for (const Case& c : {Case{"plain", Vec3(0), Vec3(1), Vec3(0)},
                          Case{"moved and stretched", Vec3(1, -1.5f, 0), Vec3(1.5f, 2, 1), Vec3(0)},
                          Case{"turned", Vec3(0), Vec3(1), Vec3(0, 30, 0)},
                          Case{"tilted and squashed", Vec3(-0.5f, 0.5f, 0), Vec3(2, 0.7f, 1), Vec3(0, 0, 12)}}) {
        auto& piece = addBox(c.at, Color(1, 1, 1));
        auto m = material("Custom/Ground", Color(0.7f, 0.35f, 0.1f));
        m->setColor("_EdgeColor", Color(0.1f, 0.8f, 0.1f));
        // World units, so the probes at 0.1 and 0.5 below the top fall inside and outside the band
        // in each case.
        m->setFloat("_EdgeWidth", 0.3f);
        piece.setSharedMaterial(m);
        piece.transform().setLocalScale(c.scale);
        piece.transform().setEulerAngles(c.euler);
        draw();
        // Taken after the scale and turn are set, as the probes are placed with it.
        const Mat4 toWorld = piece.transform().localToWorldMatrix();
        Camera& cam = *Camera::main(world);
        // Points on the front face, straight down the piece's own up axis from its top.
        auto below = [&](float depth) {
            // The mesh's top is at local y = 1. Dividing by the scale turns a world depth into a
            // local one: with a y scale of 2, a depth of 0.1 is 0.05, so the probe is at y = 0.95.
            Vec3 p = cam.worldToScreenPoint(Vec3(toWorld * Vec4(0, 1 - depth / c.scale.y, -1, 1)));
            return at(int(p.x), int(p.y));
        };
        const Rgb band = below(0.1f), body = below(0.5f);
        // The margins compare channels within a pixel instead of exact values, so the shading of a
        // turned face does not matter.
        EXPECT_GT(band.g, band.r + 60) << c.what << ": the edge colour just under the top";
        EXPECT_GT(body.r, body.g + 30) << c.what << ": the ground's own colour further down";
        world.destroy(piece.gameObject());
        world.frame(1.0f / 60);
    }
}

TEST_F(RenderFixture, InstancedCopiesDrawInOneCallAndLeaveWhenDisabled) {
    addCamera(Color(0, 0, 0));
    addFrontLight(world);
    auto shared = material("Standard", Color(0, 1, 0));
    std::vector<MeshRenderer*> copies;
    // Spaced by 0.03 with a size of 0.2, the copies overlap into a solid strip from x = -3 to
    // about 2.97.
    for (int i = 0; i < 200; ++i) {
        GameObject& g = world.createObject("Line");
        g.transform().setPosition(Vec3(-3 + 0.03f * i, 0, 0));
        auto& r = g.addComponent<MeshRenderer>();
        r.size = Vec3(0.2f);
        r.instanced = true;
        r.setSharedMaterial(shared);
        copies.push_back(&r);
    }
    // A plain draw of the same program, with its own place and colour, between the batches.
    auto& plain = addBox(Vec3(0, -2, 0), Color(1, 0, 0), Vec3(0.5f));
    // Red against the batch's green, so a colour or position carried over from the instances would
    // show on this box.
    plain.setSharedMaterial(material("Standard", Color(1, 0, 0)));
    draw();
    draw(); // the first frame moves renderers switched to instancing into their batch
    Camera& cam = *Camera::main(world);
    Vec3 red = cam.worldToScreenPoint(Vec3(0, -2, 0));
    EXPECT_GT(at(int(red.x), int(red.y)).r, 150);
    EXPECT_LT(at(int(red.x), int(red.y)).g, 10) << "no copy's colour on the plain box";
    // With the plain box gone, the batch should be the only draw call left.
    plain.gameObject().setActive(false);
    draw();
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    EXPECT_EQ(renderer->stats().instances, 200);
    // The two ends of the strip: if the instance data were cut short or misplaced, one of them
    // would be dark.
    Vec3 first = cam.worldToScreenPoint(Vec3(-3, 0, 0)), last = cam.worldToScreenPoint(copies.back()->transform().position());
    EXPECT_GT(at(int(first.x), int(first.y)).g, 150);
    EXPECT_GT(at(int(last.x), int(last.y)).g, 150);

    // Takes the last ten out of the middle of a running batch. The rightmost copy left is number
    // 189, centred at x = 2.67 and ending at 2.77, so the old end of the strip at 2.97 is bare.
    for (int i = 190; i < 200; ++i) copies[i]->setEnabled(false);
    draw();
    EXPECT_EQ(renderer->stats().instances, 190);
    EXPECT_LT(at(int(last.x) + 2, int(last.y)).g, 10) << "a disabled copy is gone";
    EXPECT_GT(at(int(first.x), int(first.y)).g, 150) << "the others stay";

    // A copy moved after it joined its batch draws where it now is.
    copies[0]->transform().setPosition(Vec3(2.5f, 1.5f, 0));
    // The new place is well above the strip, so only the moved copy can light it.
    draw();
    Vec3 moved = cam.worldToScreenPoint(Vec3(2.5f, 1.5f, 0));
    EXPECT_GT(at(int(moved.x), int(moved.y)).g, 150) << "the moved copy shows at its new place";
    EXPECT_EQ(renderer->stats().drawCalls, 1);
}

namespace {
// The strongest channel stands for the pixel, so a coloured line is judged as visible even where
// its other channels are weak.
int brightness(const Rgb& c) { return std::max({c.r, c.g, c.b}); }
} // namespace

// A drawn line reads as one tube of even width: nothing of the background shows between
// consecutive points, its edge lies one radius from the path everywhere, its ends are
// round, and two strokes stay apart.
TEST_F(RenderFixture, StrokeIsOneEvenRoundedLinePerStroke) {
    Camera& cam = addCamera(Color(0, 0, 0));
    addFrontLight(world);
    GameObject& g = world.createObject("Drawed");
    auto& line = g.addComponent<StrokeRenderer>();
    line.color = Color(0.3f, 0.9f, 0.4f);
    std::vector<Vec3> first, second;
    // A wave that bends at each point, to try the joints; the second stroke is straight and lies
    // well below it.
    for (int i = 0; i <= 20; ++i) first.push_back(Vec3(-3 + 0.2f * i, 1 + 0.8f * std::sin(0.5f * i), 0));
    for (int i = 0; i <= 10; ++i) second.push_back(Vec3(-1.5f + 0.2f * i, -2 - 0.06f * i, 0));
    for (const Vec3& p : first) line.addPoint(p);
    // Without this the next point would be connected to the end of the wave.
    line.beginStroke();
    for (const Vec3& p : second) line.addPoint(p);
    draw();
    EXPECT_EQ(renderer->stats().drawCalls, 1);
    // All probes are placed in multiples of the radius, so the checks hold for whatever default
    // width the line has.
    const float r = line.width / 2;
    auto px = [&](const Vec3& w) {
        Vec3 s = cam.worldToScreenPoint(w);
        return at(int(s.x), int(s.y));
    };
    for (const auto* stroke : {&first, &second}) {
        const auto& pts = *stroke;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            SCOPED_TRACE("piece " + std::to_string(i));
            Vec3 mid = (pts[i] + pts[i + 1]) * 0.5f, along = glm::normalize(pts[i + 1] - pts[i]);
            // The direction turned by a quarter in the xy plane, pointing across the line.
            Vec3 side(-along.y, along.x, 0);
            EXPECT_GT(brightness(px(mid)), 60) << "the line is unbroken between points";
            EXPECT_GT(brightness(px(pts[i])), 60);
            // The limit is lower than on the centre line, because the tube is shaded darker
            // towards its edges.
            for (float k : {-0.7f, 0.7f}) EXPECT_GT(brightness(px(mid + side * (k * r))), 30) << "inside at " << k;
            for (float k : {-1.5f, 1.5f}) {
                // At a bend the outside of the next or previous piece may reach here; check
                // only where the path runs straight on both sides.
                Vec3 out = mid + side * (k * r);
                bool clear = true;
                // A probe within 1.2 radii of any point of the path may lie on a neighbouring
                // piece, so it is left out.
                for (const Vec3& q : pts) clear = clear && glm::length(out - q) > 1.2f * r;
                if (clear) {
                    EXPECT_LT(brightness(px(out)), 10) << "outside at " << k;
                }
            }
        }
        Vec3 end = pts.back(), dir = glm::normalize(pts.back() - pts[pts.size() - 2]);
        Vec3 side(-dir.y, dir.x, 0);
        EXPECT_GT(brightness(px(end + dir * (0.6f * r))), 30) << "a round end reaches past the last point";
        EXPECT_LT(brightness(px(end + dir * (1.5f * r))), 10) << "and stops a radius after it";
        // Along and across by 0.8 radii is a distance of about 1.13 radii from the last point:
        // outside a round end, but inside a square one.
        EXPECT_LT(brightness(px(end + (dir + side) * (0.8f * r))), 10) << "the end's corner is cut round";
    }
    // A piece joining the end of one stroke to the start of the next would pass through this
    // midpoint.
    EXPECT_LT(brightness(px((first.back() + second.front()) * 0.5f)), 10) << "strokes are not joined";
}

// Adding to a long line sends only its new or lengthened piece to the GPU, as for a short
// one, and a still line sends nothing. A straight run of points is one piece.
TEST_F(RenderFixture, StrokeUploadsOnlyWhatWasAdded) {
    Camera& cam = addCamera(Color(0, 0, 0));
    addFrontLight(world);
    // The same upload counts are expected for both lengths, which shows that the cost of adding a
    // point does not grow with the line.
    for (int length : {10, 1500}) {
        SCOPED_TRACE(length);
        GameObject& g = world.createObject("Drawed");
        auto& line = g.addComponent<StrokeRenderer>();
        // A wavy line: every point turns, so every point is a piece.
        for (int i = 0; i < length; ++i)
            line.addPoint(Vec3(-4 + 8.0f * (i % 100) / 100, -3 + 0.3f * (i / 100) + 0.04f * (i % 2), 0));
        // The first point makes a dot and each later one, being a turn, a piece of its own, so
        // pieces equal points. If the points merged, the upload counts below would prove nothing.
        ASSERT_EQ(line.pieces().size(), static_cast<size_t>(length));
        draw();
        EXPECT_EQ(renderer->stats().strokePiecesUploaded, length);
        draw();
        EXPECT_EQ(renderer->stats().strokePiecesUploaded, 0) << "a still line";
        // A new stroke begins with a dot, so a single piece is new.
        line.beginStroke();
        line.addPoint(Vec3(2, 3, 0));
        draw();
        EXPECT_EQ(renderer->stats().strokePiecesUploaded, 1);
        // The first of these two points starts a piece and the second extends it before anything
        // is drawn, so one upload covers both.
        line.addPoint(Vec3(2.2f, 3, 0));
        line.addPoint(Vec3(2.4f, 3, 0)); // straight on: lengthens the same piece
        draw();
        EXPECT_EQ(renderer->stats().strokePiecesUploaded, 1);
        Vec3 s = cam.worldToScreenPoint(Vec3(2.4f, 3, 0));
        EXPECT_GT(brightness(at(int(s.x), int(s.y))), 60) << "the lengthened piece shows to its new end";
        line.clear();
        draw();
        EXPECT_LT(brightness(at(int(s.x), int(s.y))), 10) << "a cleared line is gone";
        // Removed so that the next length is counted by itself.
        world.destroy(g);
    }
    GameObject& g = world.createObject("Straight");
    auto& straight = g.addComponent<StrokeRenderer>();
    // Twenty steps of 0.2 along x do not add up exactly in floats, so the merging has to accept
    // directions that are only nearly equal. Nothing is drawn: the pieces are ready without a
    // frame.
    for (int i = 0; i <= 20; ++i) straight.addPoint(Vec3(-2 + 0.2f * i, -1, 0));
    EXPECT_EQ(straight.pieces().size(), 2u) << "a dot, then one piece for the straight run";
}

// Edges are smoothed by multisampling: a slanted edge leaves pixels between the two
// colours; without it every pixel is one or the other.
TEST_F(RenderFixture, MultisamplingSmoothsEdges) {
    addCamera(Color(0, 0, 0));
    addFrontLight(world);
    auto& box = addBox(Vec3(0), Color(1, 1, 1), Vec3(4, 4, 0.1f));
    // A slant makes each edge cross pixels partway. An upright box could line up with the pixel
    // grid and have nothing to blend.
    box.transform().setEulerAngles(Vec3(0, 0, 17));
    auto mixed = [&] {
        int n = 0;
        for (int y = 300; y < 660; ++y)
            for (int x = 100; x < 440; ++x) {
                int b = brightness(at(x, y));
                // Counts pixels clearly brighter than the black background and clearly darker than
                // the box's centre. The face is flat and evenly lit, so only its edges can fall
                // between the two.
                n += b > 20 && b < at(270, 480).r - 20 ? 1 : 0;
            }
        return n;
    };
    renderer->setSamples(4);
    // A new sample count is settled when a frame is drawn, so samples() is read after this.
    draw();
    // 0 after asking for 4 means the driver could not provide it.
    if (renderer->samples() == 0) GTEST_SKIP() << "this driver has no multisampled targets";
    EXPECT_EQ(renderer->samples(), 4);
    EXPECT_GT(mixed(), 400) << "blended edge pixels along four edges";
    renderer->setSamples(0);
    draw();
    EXPECT_EQ(renderer->samples(), 0);
    EXPECT_LT(mixed(), 20);
}

// The default quality tier: multisampled on a GPU, single-sampled under a rasteriser
// that runs on the CPU, told apart by the driver's name.
TEST_F(RenderFixture, AutomaticSamplesLeaveOutMultisamplingOnTheCpu) {
    // Names in the form drivers report them. The AMD entry mentions LLVM just as llvmpipe does,
    // yet it is a GPU, so a match on that word alone would be too wide.
    const struct {
        const char* renderer;
        bool cpu;
    } names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Google SwiftShader", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"Adreno (TM) 640", false},
        {"", false},
    };
    for (const auto& n : names) EXPECT_EQ(RenderSystem::isSoftwareRenderer(n.renderer), n.cpu) << n.renderer;

    addCamera(Color(0, 0, 0));
    addBox(Vec3(0), Color(1, 1, 1));
    // The automatic choice is made by drawing, hence a frame before the first check.
    draw();
    const bool cpu = renderer->softwareRenderer();
    if (!cpu && renderer->samples() == 0) GTEST_SKIP() << "this driver has no multisampled targets";
    EXPECT_EQ(renderer->samples(), cpu ? 0 : 4);
    // Asks for the opposite of what automatic gives on this machine, so that the explicit setting
    // can be told apart from it.
    renderer->setSamples(cpu ? 4 : 0);
    draw();
    EXPECT_EQ(renderer->samples(), cpu ? 4 : 0) << "a count set wins";
    renderer->setSamples(RenderSystem::kAutoSamples);
    draw();
    EXPECT_EQ(renderer->samples(), cpu ? 0 : 4) << "and automatic comes back";
    // More than the driver is expected to offer. The request is lowered to what it can do, and
    // samples() reports the count in use, not the one asked for.
    renderer->setSamples(64);
    draw();
    EXPECT_GE(renderer->samples(), 4);
    EXPECT_LT(renderer->samples(), 64) << "the driver's most, as drawn";
}

// A shake moves the picture, not the camera: its pose and rays stay, and the picture
// settles back when the shake is over.
TEST_F(RenderFixture, CameraShakeMovesOnlyThePicture) {
    Camera& cam = addCamera(Color(0, 0, 0));
    addFrontLight(world);
    addBox(Vec3(0), Color(1, 1, 1), Vec3(1, 1, 0.1f));
    // The column where the box begins on the middle row, or -1 if the row is dark. Comparing it
    // between frames measures the sideways shift.
    auto edge = [&] {
        for (int x = 0; x < width; ++x)
            if (at(x, 480).r > 128) return x;
        return -1;
    };
    draw();
    const int still = edge();
    // Pose and ray are recorded before the shake; the exact comparisons below hold only if the
    // offset stays out of the camera's transform and out of screenPointToRay().
    const Vec3 pose = cam.transform().position();
    const math::Ray ray = cam.screenPointToRay(Vec2(100, 100));
    CameraShake::start(world, 0.3f, 0.5f);
    int moved = 0;
    for (int i = 0; i < 12; ++i) {
        draw();
        // The largest shift is kept, since a single frame of the shake may happen to fall near the
        // resting place.
        moved = std::max(moved, std::abs(edge() - still));
        EXPECT_EQ(cam.transform().position(), pose);
        EXPECT_EQ(cam.screenPointToRay(Vec2(100, 100)).direction, ray.direction);
    }
    EXPECT_GT(moved, 3) << "the picture shook";
    // Together with the 12 above that is 42 frames or 0.7 s, longer than either number given to
    // start().
    for (int i = 0; i < 30; ++i) draw();
    EXPECT_EQ(edge(), still) << "and came to rest";
}

// After a scene starts, everything it may draw is drawn once out of sight (a coin burst,
// a hidden panel, the road): the picture that follows is exactly the one without it.
TEST_F(RenderFixture, WarmingUpAStartedSceneLeavesThePictureAlone) {
    addCamera(Color(0.1f, 0.2f, 0.3f));
    addFrontLight(world);
    addBox(Vec3(-1, 0, 0), Color(1, 0, 0));
    auto& glass = addBox(Vec3(1.5f, 1, 0), Color(0, 1, 0, 0.5f), Vec3(1));
    // The box has a material of its own, so switching its shader leaves the red box alone.
    glass.sharedMaterial()->setShader(Shader::find("Custom/Glow"));
    // Inactive, so ordinary frames do not draw it. Its additive particles and its sprite are still
    // things the scene may show later, which makes them part of the warm-up and the likeliest to
    // leave a mark on the picture.
    GameObject& hidden = world.createObject("Burst");
    auto& burst = hidden.addComponent<ParticleSystem>();
    burst.additive = true;
    hidden.addComponent<SpriteRenderer>().sprite = Sprite::named("button");
    hidden.setActive(false);
    // One point is a dot, enough for the stroke to have something to draw.
    world.createObject("Road").addComponent<StrokeRenderer>().addPoint(Vec3(0, -2, 0));
    // Runs once with a multisampled target and once without.
    for (int samples : {4, 0}) {
        SCOPED_TRACE(samples);
        renderer->setSamples(samples);
        draw();
        const std::vector<uint8_t> before = pixels;
        // Called directly and followed by a read with no frame between, so the comparison sees the
        // picture exactly as the warm-up left it.
        renderer->onSceneStarted();
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
        EXPECT_TRUE(pixels == before) << "the picture about to be shown";
        // A full frame after the warm-up also shows whether it left any drawing state changed.
        draw();
        EXPECT_TRUE(pixels == before) << "and the next one";
        // 0.1, 0.2 and 0.3 of 255, rounded. This also guards against the pictures being equal only
        // because both are blank.
        expectNear(at(0, 0), Rgb{26, 51, 77}, 2, "the corner keeps the background");
    }
}

// A scene loaded before its first frame (the title) draws its first picture without the
// warm-up, then has it over the next frames, a few settings each, the pictures unchanged.
TEST_F(RenderFixture, AFirstSceneWarmsUpAfterItsFirstPicture) {
    // The process id keeps test runs going on side by side out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("padride-warm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "scenes");
    // The stream is a temporary, closed at the end of this statement, so the scene is completely
    // on disk before it is loaded.
    std::ofstream(root / "scenes" / "Warm.json") << R"J({"version": 1, "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "fields": {"clear": "color", "backgroundColor": [0.1, 0.2, 0.3, 1]}}]},
        {"name": "Light", "rotation": [30, 0, 0], "components": [{"type": "Light"}]},
        {"name": "Box", "components": [{"type": "MeshRenderer", "fields": {"color": [1, 0, 0, 1]}}]},
        {"name": "Burst", "active": false, "components": [
            {"type": "ParticleSystem", "fields": {"additive": true}},
            {"type": "SpriteRenderer", "fields": {"sprite": "button"}}]},
        {"name": "Road", "components": [{"type": "StrokeRenderer"}]}]})J";
    Resources::setRoot(root.string());
    for (int samples : {4, 0}) {
        SCOPED_TRACE(samples);
        // A new world and renderer for each sample count, because a renderer has its first picture
        // only once.
        World w;
        RenderSystem* rs = RenderSystem::install(w);
        Viewport v = platform.viewport();
        Vec2 d = platform.drawableSize();
        rs->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        rs->setSamples(samples);
        // Loaded before any frame has run, which is what puts the warm-up off until after the
        // first picture.
        ASSERT_TRUE(w.loadSceneNow("Warm"));
        std::vector<uint8_t> first, later;
        int w0 = 0, h0 = 0;
        w.frame(1.0f / 60);
        EXPECT_EQ(rs->stats().warmed, 0) << "the first picture pays for nothing ahead";
        ASSERT_TRUE(rs->readPixels(first, w0, h0));
        int warmed = 0, frames = 1;
        // Starts at 1 for the picture already drawn. The loop ends at the first frame that warms
        // nothing; 60 is a stop in case that does not happen.
        for (; frames < 60; ++frames) {
            w.frame(1.0f / 60);
            EXPECT_LE(rs->stats().warmed, RenderSystem::kWarmPerFrame);
            warmed += rs->stats().warmed;
            ASSERT_TRUE(rs->readPixels(later, w0, h0));
            // Each frame with a share of the warm-up must look the same as the first picture,
            // which had none.
            EXPECT_TRUE(later == first) << "frame " << frames;
            if (rs->stats().warmed == 0) break;
        }
        EXPECT_GE(warmed, 4) << "the box, the burst's two and the road";
        for (int i = 0; i < 3; ++i) {
            w.frame(1.0f / 60);
            EXPECT_EQ(rs->stats().warmed, 0) << "once done, no more";
        }
    }
    // The root is shared by the whole process, so it goes back to the game's assets before other
    // tests load anything.
    Resources::setRoot(PADRIDE_ASSET_DIR);
    std::filesystem::remove_all(root);
}

// Linked programs kept in a cache folder come back on the next start with the same
// picture; a damaged file is built again and replaced.
TEST_F(RenderFixture, ProgramsComeBackFromTheCacheFolder) {
    const auto dir = std::filesystem::temp_directory_path() / ("padride-programs-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so the files found below
    // were written here.
    std::filesystem::remove_all(dir);
    // Set for the class, not for one renderer, so it applies to those that picture() installs from
    // here on.
    RenderSystem::setProgramCache(dir);
    // Each call builds a world and renderer of its own and drops them on return. The next call has
    // to obtain its programs again, which stands for a restart of the game.
    auto picture = [&] {
        World w;
        RenderSystem* rs = RenderSystem::install(w);
        Viewport v = platform.viewport();
        Vec2 d = platform.drawableSize();
        rs->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        addClearCamera(w, Color(0.2f, 0.2f, 0.2f));
        addFrontLight(w);
        GameObject& box = w.createObject("Box");
        auto& r = box.addComponent<MeshRenderer>();
        auto m = std::make_shared<Material>();
        m->setColor(Color(0.9f, 0.3f, 0.1f));
        r.setSharedMaterial(m);
        w.frame(1.0f / 60);
        std::vector<uint8_t> px;
        int width = 0, height = 0;
        EXPECT_TRUE(rs->readPixels(px, width, height));
        return px;
    };
    const auto first = picture();
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    // The first picture wrote nothing, so this driver gives out no binaries and there is nothing
    // to test. The setting and the folder are cleaned up first because the skip returns at once.
    if (files.empty()) {
        RenderSystem::setProgramCache({});
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "this driver keeps no program binaries";
    }
    EXPECT_TRUE(picture() == first) << "read back from the folder";
    // Cuts each file down to 7 bytes. The size check after the next picture, more than 16, can
    // then pass only if the file was written again.
    for (const auto& f : files) std::ofstream(f, std::ios::binary | std::ios::trunc) << "damaged";
    EXPECT_TRUE(picture() == first) << "built again";
    for (const auto& f : files) EXPECT_GT(std::filesystem::file_size(f), 16u) << "and written again";
    // An empty path turns the cache off, so later tests build their programs normally.
    RenderSystem::setProgramCache({});
    std::filesystem::remove_all(dir);
}

// Uploaded art keeps no copy of its pixels; a renderer that must upload it again (a new
// context, as after the web page lost its GL context) gets them painted again, the same.
TEST_F(RenderFixture, ArtLeftOnlyOnTheGpuComesBackForANewRenderer) {
    // World and renderer are passed in, so the same scene can be drawn first by the fixture's
    // renderer and then by one that has uploaded nothing yet.
    auto picture = [&](World& w, RenderSystem& rs) {
        Viewport v = platform.viewport();
        Vec2 d = platform.drawableSize();
        rs.setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        addClearCamera(w, Color(0.2f, 0.2f, 0.2f));
        GameObject& coin = w.createObject("Coin");
        auto& sprite = coin.addComponent<SpriteRenderer>();
        sprite.sprite = Sprite::named("coin");
        sprite.size = Vec2(6);
        w.frame(1.0f / 60);
        std::vector<uint8_t> px;
        int wide = 0, high = 0;
        EXPECT_TRUE(rs.readPixels(px, wide, high));
        return px;
    };
    const auto first = picture(world, *renderer);
    // The centre pixel of a picture 540 wide with four bytes a pixel: row 480, column 270.
    const uint8_t* centre = &first[(static_cast<size_t>(480) * 540 + 270) * 4];
    EXPECT_GT(centre[0], centre[2] + 60) << "the coin's gold shows";
    const auto coin = Sprite::named("coin")->texture;
    // The sprite's texture is shared by name, so this is the texture that was just drawn. Its
    // upload has let the pixels go.
    EXPECT_FALSE(coin->holdsPixels()) << "the driver's copy is the only one";
    const uint64_t version = coin->version();
    World again;
    // The new renderer has no copy of the coin, so it must read the pixels, and reading them makes
    // the texture paint itself again.
    RenderSystem* fresh = RenderSystem::install(again);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(picture(again, *fresh) == first);
    // A raised version would tell the first renderer that its upload was out of date.
    EXPECT_EQ(coin->version(), version) << "painted again, not changed";
    EXPECT_FALSE(coin->holdsPixels()) << "and let go again";
}

TEST_F(RenderFixture, CullingMaskLeavesOutOtherLayers) {
    Camera& cam = addCamera(Color(0, 0, 0));
    addFrontLight(world);
    auto& box = addBox(Vec3(0), Color(1, 1, 1));
    box.gameObject().setLayer(Layers::kUIFront);
    // A layer is a number and the mask holds one bit for each; this clears the box's bit and
    // leaves the others set.
    cam.cullingMask = Layers::kAll & ~Layers::mask(Layers::kUIFront);
    draw();
    expectNear(at(270, 480), Rgb{0, 0, 0}, 1, "layer culled");
    // The reverse: only the box's layer is let through, so the box has to return.
    cam.cullingMask = Layers::mask(Layers::kUIFront);
    draw();
    EXPECT_GT(at(270, 480).r, 200);
}

// Ties the camera's arithmetic to what the GPU really draws. The projection could agree with its
// own inverse and still be mirrored against the picture, which the data-only tests cannot notice.
TEST_F(RenderFixture, ScreenPointsAgreeWithThePicture) {
    Camera& cam = addCamera(Color(0, 0, 0));
    addFrontLight(world);
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        // Small and off centre on both axes, so a flipped axis or a wrong aspect would put the
        // probe on the background.
        auto& box = addBox(Vec3(2, 3, 0), Color(1, 0, 0), Vec3(0.5f));
        draw();
        Vec3 s = cam.worldToScreenPoint(Vec3(2, 3, 0));
        EXPECT_GT(at(int(s.x), int(s.y)).r, 200) << (ortho ? "orthographic" : "perspective");
        EXPECT_GT(s.x, 270) << "world +x is screen right";
        EXPECT_GT(s.y, 480) << "world +y is screen up";
        math::Ray ray = cam.screenPointToRay(Vec2(s));
        // The dot product gives the place on the ray nearest to the box's centre. It should be the
        // centre itself, in orthographic view too, where the rays' origins differ and not their
        // directions.
        EXPECT_LT(glm::length(ray.point(glm::dot(Vec3(2, 3, 0) - ray.origin, ray.direction)) - Vec3(2, 3, 0)), 1e-3);
        world.destroy(box.gameObject());
    }
}

TEST_F(RenderFixture, PanelWithButtonAndTextDrawsOverTheScene) {
    registerUiComponents();
    addCamera(Color(0, 0, 0));
    GameObject& canvasObject = world.createObject("Canvas");
    canvasObject.addComponent<RectTransform>();
    canvasObject.addComponent<Canvas>();
    auto widget = [&](const std::string& name, Transform& parent, Vec2 centre, Vec2 size) -> GameObject& {
        GameObject& g = world.createObject(name, &parent);
        auto& rt = g.addComponent<RectTransform>();
        // Both anchors are at the parent's lower left corner, so the position is an offset from
        // there and the size is absolute. On this canvas that makes them screen pixels, which the
        // probes below rely on.
        rt.anchorMin = rt.anchorMax = Vec2(0);
        rt.anchoredPosition = centre;
        rt.sizeDelta = size;
        return g;
    };
    // Covers x from 70 to 470 and y from 230 to 730.
    GameObject& panel = widget("Panel", canvasObject.transform(), Vec2(270, 480), Vec2(400, 500));
    auto& panelImage = panel.addComponent<Image>();
    panelImage.sprite = Sprite::named("panel");
    panelImage.color = Color(1, 1, 1);
    // A sibling of the panel, created after it and drawn on top of it. It covers x from 120 to 420
    // and y from 270 to 390, below the label.
    GameObject& button = widget("Button", canvasObject.transform(), Vec2(270, 330), Vec2(300, 120));
    auto& buttonImage = button.addComponent<Image>();
    buttonImage.sprite = Sprite::named("button");
    buttonImage.color = Color(0.1f, 0.7f, 0.2f);
    button.addComponent<Button>();
    GameObject& label = widget("Label", canvasObject.transform(), Vec2(270, 600), Vec2(380, 100));
    auto& text = label.addComponent<Text>();
    text.text = "PLAY";
    text.fontSize = 60;
    text.color = Color(0, 0, 0);
    // Below the panel, over the black background, so its white pixels cannot be confused with the
    // panel's.
    GameObject& caption = widget("Caption", canvasObject.transform(), Vec2(270, 110), Vec2(300, 120));
    auto& white = caption.addComponent<Text>();
    white.text = "GO";
    white.fontSize = 80;
    white.color = Color(1, 1, 1);
    draw();

    expectNear(at(270, 480), Rgb{255, 255, 255}, 2, "panel");
    expectNear(at(100, 700), Rgb{255, 255, 255}, 2, "panel away from its border");
    // 0.1, 0.7 and 0.2 of 255: the button's art is tinted by the image's colour.
    expectNear(at(270, 330), Rgb{26, 178, 51}, 3, "button");
    expectNear(at(30, 30), Rgb{0, 0, 0}, 1, "off the panel");
    // Two pixels in from the panel's left side and one below its top: within the rectangle but
    // outside the rounded corner.
    expectNear(at(72, 729), Rgb{0, 0, 0}, 20, "the rounded corner is cut off");
    // The text: dark ink inside its line, none in the panel around it.
    int ink = 0, stray = 0;
    for (int y = 560; y < 640; ++y)
        for (int x = 120; x < 420; ++x) ink += at(x, y).r < 80;
    // These rows lie between the label's top at 650 and the panel's at 730, where no glyph should
    // reach.
    for (int y = 660; y < 700; ++y)
        for (int x = 120; x < 420; ++x) stray += at(x, y).r < 80;
    EXPECT_GT(ink, 1500);
    EXPECT_EQ(stray, 0);
    // Glyphs are coverage only: white text is white, not the ink's colour.
    int chalk = 0;
    // The weakest channel has to be bright, so a tinted glyph would not count as white.
    for (int y = 60; y < 160; ++y)
        for (int x = 170; x < 370; ++x) chalk += std::min({at(x, y).r, at(x, y).g, at(x, y).b}) > 230;
    EXPECT_GT(chalk, 800);
    // Uploaded, the painted art and the glyphs are held once, by the driver.
    EXPECT_FALSE(panelImage.sprite->texture->holdsPixels());
    // Reading the flag through the shared font does not itself bring the pixels back; only asking
    // for them does.
    EXPECT_FALSE(Font::get(true)->atlas()->holdsPixels());

    // Held on the button it shows its pressed state.
    world.frame(1.0f / 60, PointerState{true, Vec2(270, 330)});
    // Held for a second frame, so the picture read back is one drawn with the button already down.
    world.frame(1.0f / 60, PointerState{true, Vec2(270, 330)});
    // Read directly, since draw() would first run another frame without this pointer.
    renderer->readPixels(pixels, width, height);
    // At rest the green is about 178, so a value under 160 means a darker tint.
    EXPECT_LT(at(270, 330).g, 160);
}

TEST_F(RenderFixture, ScreenshotWritesAPng) {
    addCamera(Color(0.2f, 0.4f, 0.6f));
    draw();
    std::string path = ::testing::TempDir() + "render_shot.png";
    // Fatal, as the checks below read the file this call writes.
    ASSERT_TRUE(renderer->writeScreenshot(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[8] = {};
    EXPECT_EQ(std::fread(head, 1, 8, f), 8u);
    std::fclose(f);
    // A PNG starts with a fixed signature of eight bytes: one that is not text, then these three
    // letters. Checking them shows the format without decoding the image.
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(head[2], 'N');
    EXPECT_EQ(head[3], 'G');
}
