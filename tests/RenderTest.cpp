// Render tests draw known scenes offscreen at 540x960 and check pixels.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/GlShaders.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderScene.h"
#include "engine/render/RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace eng;

namespace {

struct Rgb {
    int r, g, b;
};

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        registerRenderComponents();
        PlatformOptions o;
        o.hidden = true;
        o.vsync = false;
        if (!platform.open(o)) GTEST_SKIP() << "no offscreen GL here";
        renderer = RenderSystem::install(world);
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->ok());
        Viewport v = platform.viewport();
        Vec2 d = platform.drawableSize();
        renderer->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        world.input().screenSize = Vec2(v.width, v.height);
    }

    Camera& addCamera(const Color& background) {
        GameObject& g = world.createObject("Main Camera");
        g.setTag("MainCamera");
        g.transform().setPosition(Vec3(0, 0, -10));
        Camera& c = g.addComponent<Camera>();
        c.clear = "color";
        c.backgroundColor = background;
        return c;
    }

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

    void draw() {
        world.frame(1.0f / 60);
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
    }

    Rgb at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }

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

int shade(float channel, float ambient, float light, float nDotL) {
    float l = ambient + light * std::max(0.0f, (nDotL + gl::kWrap) / (1 + gl::kWrap));
    return static_cast<int>(std::min(1.0f, channel * l) * 255 + 0.5f);
}

} // namespace

TEST_F(RenderFixture, LitBoxShowsItsFrontFaceShadedByTheKeyLight) {
    addCamera(Color(0, 0, 1));
    GameObject& lg = world.createObject("Light");
    lg.transform().setRotation(glm::quatLookAtLH(glm::normalize(Vec3(0, 0, 1)), Vec3(0, 1, 0)));
    Light& light = lg.addComponent<Light>();
    light.intensity = 0.5f;
    light.ambient = Color(0.2f, 0.2f, 0.2f);
    addBox(Vec3(0), Color(1, 0.5f, 0));
    draw();
    ASSERT_EQ(width, 540);
    ASSERT_EQ(height, 960);
    // The light shines straight into the screen, so the front face takes all of it.
    expectNear(at(270, 480), Rgb{shade(1, 0.2f, 0.5f, 1), shade(0.5f, 0.2f, 0.5f, 1), 0}, 3, "box centre");
    expectNear(at(10, 10), Rgb{0, 0, 255}, 1, "background corner");
}
