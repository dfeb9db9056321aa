// The platform's input path: how a frame's pointer events become the frame's pointer;
// opening the window with work beside it, and with the GL driver loaded ahead.
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/GlDriverPreload.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PointerFrame.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiComponents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace eng;

namespace {

// One event: 'd'own, 'u'p or 'm'ove, at (x, 0).
struct Event {
    char kind;
    float x;
};

std::vector<PointerState> Feed(const std::vector<std::vector<Event>>& frames) {
    PointerFrame pointer;
    std::vector<PointerState> out;
    for (const auto& events : frames) {
        for (const Event& e : events) {
            if (e.kind == 'd') pointer.press({e.x, 0});
            else if (e.kind == 'u') pointer.release({e.x, 0});
            else pointer.move({e.x, 0});
        }
        out.push_back(pointer.report());
    }
    return out;
}

} // namespace

TEST(PlatformPointer, EveryPressShowsForAtLeastOneFrame) {
    struct Case {
        const char* name;
        std::vector<std::vector<Event>> frames;
        std::vector<bool> held;
        std::vector<float> x; // reported positions
    };
    const Case cases[] = {
        {"a tap inside one frame is a one-frame press", {{{'d', 10}, {'u', 12}}, {}}, {true, false}, {10, 12}},
        {"press and release in turn", {{{'d', 10}}, {{'u', 11}}}, {true, false}, {10, 11}},
        {"a held press moves", {{{'d', 10}}, {{'m', 20}}, {}}, {true, true, true}, {10, 20, 20}},
        {"two taps in one frame count once, at the last", {{{'d', 1}, {'u', 1}, {'d', 5}, {'u', 5}}, {}}, {true, false},
         {5, 5}},
        {"let go and pressed again stays held", {{{'d', 3}}, {{'u', 3}, {'d', 4}}, {}}, {true, true, true}, {3, 4, 4}},
        {"nothing happens", {{}, {{'m', 7}}}, {false, false}, {0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = Feed(c.frames);
        ASSERT_EQ(got.size(), c.held.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].held, c.held[i]) << "frame " << i;
            EXPECT_EQ(got[i].position.x, c.x[i]) << "frame " << i;
        }
    }
}

// A quick tap (press and release between two frames) clicks a button, and the game
// never reads the pointer as held, since the press belonged to the interface.
TEST(PlatformPointer, AQuickTapClicksAButton) {
    registerRenderComponents();
    registerUiComponents();
    World world;
    world.input().screenSize = Vec2(540, 960);
    GameObject& canvas = world.createObject("Canvas");
    canvas.addComponent<Canvas>();
    canvas.addComponent<RectTransform>();
    GameObject& g = world.createObject("Button", &canvas.transform());
    auto& rt = g.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = Vec2(0);
    rt.anchoredPosition = Vec2(270, 480);
    rt.sizeDelta = Vec2(200, 100);
    g.addComponent<Image>();
    int clicks = 0;
    g.addComponent<Button>().addClickListener([&] { ++clicks; });
    world.frame(1.0f / 60);

    PointerFrame pointer;
    pointer.press({270, 480});
    pointer.release({270, 480});
    for (int i = 0; i < 3; ++i) {
        world.frame(1.0f / 60, pointer.report());
        EXPECT_FALSE(world.input().pointerHeld()) << "frame " << i;
    }
    EXPECT_EQ(clicks, 1);
}

// Work handed to open() beside the window is done when open() returns: on another thread
// while a window opens, in turn on this one when headless. What it throws comes out of
// open(), after the window opened.
TEST(PlatformGpu, WorkAlongsideTheWindowIsDoneWhenOpenReturns) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        PlatformOptions o;
        o.headless = headless;
        o.hidden = true;
        o.vsync = false;
        Platform platform;
        std::thread::id ranOn;
        bool done = false;
        const bool opened = platform.open(o, [&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
        if (!headless && !platform.hasGl()) GTEST_SKIP() << "no offscreen GL here";
        EXPECT_TRUE(opened);
        EXPECT_TRUE(done);
        EXPECT_EQ(ranOn == std::this_thread::get_id(), headless);
        platform.close();

        EXPECT_THROW(platform.open(o, [] { throw std::runtime_error("the scene is broken"); }), std::runtime_error);
        EXPECT_EQ(platform.hasGl(), !headless);
    }
}

// A window whose GL cannot load leaves SDL's video stopped, so the next attempt starts
// clean and gets its window.
TEST(PlatformGpu, AWindowWithoutGlLeavesVideoReadyForTheNextOpen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformOptions o;
    o.hidden = true;
    o.vsync = false;
    Platform platform;
    setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1", 1);
    EXPECT_FALSE(platform.open(o));
    EXPECT_TRUE(platform.headless());
    EXPECT_FALSE(platform.hasGl());
    unsetenv("SDL_VIDEO_EGL_DRIVER");
    const bool opened = platform.open(o);
    if (!platform.hasGl()) GTEST_SKIP() << "no offscreen GL here";
    EXPECT_TRUE(opened);
    EXPECT_FALSE(platform.headless());
}

namespace {

// Sets an environment variable for a scope, or unsets it (nullptr); puts it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        const char* before = std::getenv(name);
        mHad = before != nullptr;
        if (mHad) mBefore = before;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (mHad) setenv(mName.c_str(), mBefore.c_str(), 1);
        else unsetenv(mName.c_str());
    }

private:
    std::string mName, mBefore;
    bool mHad = false;
};

} // namespace

// The driver is loaded ahead only for the window that will use it: EGL on an X11 screen.
TEST(PlatformPreload, OnlyForAnEglWindowOnAnX11Screen) {
    struct Case {
        const char* videoDriver;
        const char* display;
        bool eglWindow;
        bool applies;
    };
    const Case cases[] = {
        {nullptr, ":0", true, true},      {"x11", ":0", true, true},       {nullptr, ":0", false, false},
        {"offscreen", ":0", true, false}, {"wayland", ":0", true, false}, {nullptr, nullptr, true, false},
        {nullptr, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.videoDriver ? c.videoDriver : "(no driver)") + " on " +
                     (c.display ? c.display : "(no display)") + (c.eglWindow ? ", EGL" : ", GLX"));
        ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
        ScopedEnv display("DISPLAY", c.display);
#ifdef __EMSCRIPTEN__
        EXPECT_FALSE(GlDriverPreload::applies(c.eglWindow)) << "a browser has no driver to load";
#else
        EXPECT_EQ(GlDriverPreload::applies(c.eglWindow), c.applies);
#endif
    }
}

// The preload's display goes once the window has its context; the driver they share stays,
// so the window goes on drawing. A preload that reaches no display does nothing at all.
TEST(PlatformGpu, TheWindowDrawsOnWhenThePreloadLetsItsDisplayGo) {
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    registerRenderComponents();
    struct Case {
        const char* platform; // how the preload's default display is chosen
        const char* display;
        bool loads;
    };
    const Case cases[] = {{"surfaceless", nullptr, true}, {"x11", ":9999", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        GlDriverPreload preload;
        {
            ScopedEnv platform("EGL_PLATFORM", c.platform);
            ScopedEnv display("DISPLAY", c.display);
            preload.start();
            preload.wait();
        }
        if (c.loads && !preload.loaded()) GTEST_SKIP() << "no surfaceless EGL here";
        EXPECT_EQ(preload.loaded(), c.loads);

        PlatformOptions o;
        o.hidden = true;
        o.vsync = false;
        Platform platform;
        if (!platform.open(o)) GTEST_SKIP() << "no offscreen GL here";
        preload.release();
        EXPECT_FALSE(preload.loaded());

        World world;
        RenderSystem* renderer = RenderSystem::install(world);
        ASSERT_NE(renderer, nullptr);
        const Vec2 size = platform.drawableSize();
        renderer->setViewport(int(size.x), int(size.y), 0, 0, int(size.x), int(size.y));
        GameObject& camera = world.createObject("Main Camera");
        camera.setTag("MainCamera");
        Camera& view = camera.addComponent<Camera>();
        view.clear = "color";
        view.backgroundColor = Color(1, 0, 0);
        world.frame(1.0f / 60);
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(renderer->readPixels(pixels, width, height));
        ASSERT_GT(width * height, 0);
        EXPECT_EQ(pixels[0], 255);
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(pixels[2], 0);
    }
}
