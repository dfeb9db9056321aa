/*
 * Gives a World its frames: it turns SDL2's window and input events into pointer and key input,
 * steps the world and shows what was drawn. open() tries for a window and leaves the object
 * headless when it gets none; the other methods share one Impl and check its window or context, so
 * run() works with neither. In run() a turn polls events, sets the renderer's viewport, steps the
 * world and presents. Window positions go through toGamePixels(), which uses the same letterbox as
 * the drawing, so a touch lands on what is shown under it.
 */
#include "engine/platform/Platform.h"

#include "engine/core/Log.h"
#include "engine/core/ProcessMemory.h"
#include "engine/platform/GlDriverPreload.h"
#include "engine/platform/PointerFrame.h"
#include "engine/render/RenderSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <locale.h>
#include <system_error>
#include <thread>

namespace eng {

struct Platform::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool headless = true;
    bool quit = false;
    bool mouseHeld = false;
    bool touchHeld = false;
    SDL_FingerID finger = 0;
    // The latest raw state. With a window the game gets frame.report() instead, which may hold a
    // release back by one frame.
    PointerState pointer;
    PointerFrame frame; // keeps a tap inside one frame
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    // When the last present() ended; the next frame's due time counts from here.
    std::chrono::steady_clock::time_point frameStart = std::chrono::steady_clock::now();
};

Platform::Platform() : mImpl(std::make_unique<Impl>()) {}
// The window and context are plain SDL handles, so destroying mImpl alone would leave them open.
Platform::~Platform() { close(); }

// Closes what was open first, so it can be called again, and restarts the clock that seconds()
// reads.
bool Platform::open(const PlatformOptions& o) {
    close();
    mImpl->opened = std::chrono::steady_clock::now();
    if (o.headless) return true;
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0"); // touches come as touches, not as a mouse too
#ifndef __EMSCRIPTEN__
    // On X11 SDL's GLX path first opens a throwaway window and context to read the GLX
    // extensions, a good part of the start-up on a software GL; EGL needs none. A player's
    // own SDL_VIDEO_X11_FORCE_EGL still decides, and without EGL we go back to GLX.
    const bool eglOurs = SDL_getenv(SDL_HINT_VIDEO_X11_FORCE_EGL) == nullptr;
    if (eglOurs) SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
#endif
    // The GL driver loads on a thread of its own while SDL starts its video.
    GlDriverPreload preload;
    // Asks the hint rather than eglOurs, so a player's own setting counts too: with the variable
    // at 0 applies() is told the window does not use EGL.
    if (GlDriverPreload::applies(SDL_GetHintBoolean(SDL_HINT_VIDEO_X11_FORCE_EGL, SDL_FALSE))) preload.start();
    std::string error;
    WindowResult result = openWindow(o, error, &preload);
    preload.release();
#ifndef __EMSCRIPTEN__
    // Only a failed window is tried again: without SDL video GLX would fail as well, and a
    // player's own choice of EGL is not overruled. openWindow() has stopped the video subsystem by
    // now, so the changed hint is read afresh.
    if (result == WindowResult::NoWindow && eglOurs) {
        Log::info("platform", "no EGL window (" + error + "); trying GLX");
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "0", SDL_HINT_DEFAULT);
        result = openWindow(o, error, nullptr);
    }
#endif
    if (result == WindowResult::NoVideo) {
        Log::warning("platform", "no video device (" + error + "); running headless");
        return false;
    }
    if (result == WindowResult::NoWindow) {
        Log::warning("platform", "cannot open an OpenGL 3.3 window (" + error + "); running headless");
        return false;
    }
    SDL_GL_MakeCurrent(mImpl->window, mImpl->context);
    // -1 asks for adaptive vsync, which shows a late frame at once. Where the driver has none the
    // call fails and plain vsync (1) is used. The interval belongs to the current context, hence
    // MakeCurrent before it.
    if (o.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!o.vsync) SDL_GL_SetSwapInterval(0);
    // Cleared last: close() set it to true, so the failing returns above leave the object
    // headless.
    mImpl->headless = false;
    return true;
}

Platform::WindowResult Platform::openWindow(const PlatformOptions& o, std::string& error, GlDriverPreload* preload) {
    // The result is looked at only after the wait, so the preload thread is done on the failing
    // path too.
    const int init = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The window is the first to open EGL here; the preload's display must be made by then.
    if (preload) preload->wait();
    if (init != 0) {
        error = SDL_GetError();
        return WindowResult::NoVideo;
    }
#ifdef __EMSCRIPTEN__
    // In a web page: WebGL 2, which is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
    // SDL picks the pixel format when it creates the window, so the attributes must be set before
    // SDL_CreateWindow().
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // With high DPI allowed the drawable can have more pixels than the window has points;
    // drawableSize() and toGamePixels() deal with the difference.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    mImpl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                     o.height, flags);
    if (mImpl->window) mImpl->context = SDL_GL_CreateContext(mImpl->window);
    // There is no context without a window, so this one test covers both steps.
    if (mImpl->context) return WindowResult::Opened;
    // Read before the clean-up below, whose SDL calls could replace the message.
    error = SDL_GetError();
    // The video subsystem goes too: SDL keeps the GL library it chose until then.
    if (mImpl->window) SDL_DestroyWindow(mImpl->window);
    // Left set, the handle would make close() destroy the window and stop the subsystem a second
    // time.
    mImpl->window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return WindowResult::NoWindow;
}

// The calling thread opens the window, because the GL context is current only on the thread that
// makes it; `alongside` goes to the worker. `failed` needs no lock: the worker writes it and this
// thread reads it after join().
bool Platform::open(const PlatformOptions& o, const std::function<void()>& alongside) {
    // The one-thread order. `alongside` runs even when no window opened, as it does on the worker.
    auto inTurn = [&] {
        const bool opened = open(o);
        if (alongside) alongside();
        return opened;
    };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return inTurn();
#else
    if (o.headless || !alongside) return inTurn();
    std::exception_ptr failed;
    std::thread worker;
    try {
        worker = std::thread([&] {
            // SDL may switch the process's locale while the window opens; numbers read here keep C's.
            locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
            // uselocale() switches this thread only. If newlocale() fails, the work simply runs in
            // the locale in force.
            locale_t before = c ? uselocale(c) : static_cast<locale_t>(0);
            try {
                alongside();
            } catch (...) {
                // An exception that left the thread's function would end the process, so it is
                // carried over to the caller.
                failed = std::current_exception();
            }
            if (c) {
                // The old locale comes back first: one still in use must not be freed.
                uselocale(before);
                freelocale(c);
            }
        });
    } catch (const std::system_error&) {
        // The thread never started, so `alongside` has not run yet and runs just once here.
        return inTurn();
    }
    bool opened = false;
    try {
        opened = open(o);
    } catch (...) {
        // Destroying a thread that was not joined ends the process, and the worker still uses this
        // function's locals. The exception from open() wins over one from `alongside`.
        worker.join();
        throw;
    }
    worker.join();
    // A window that opened stays open when this throws, until close() or the destructor.
    if (failed) std::rethrow_exception(failed);
    return opened;
#endif
}

// SDL counts the starts of a subsystem, so the quit runs only when openWindow() left its own start
// standing. A second call finds null handles and stops nothing.
void Platform::close() {
    if (mImpl->context) SDL_GL_DeleteContext(mImpl->context);
    if (mImpl->window) SDL_DestroyWindow(mImpl->window);
    if (mImpl->window || mImpl->context) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    mImpl->context = nullptr;
    mImpl->window = nullptr;
    mImpl->headless = true;
}

bool Platform::headless() const { return mImpl->headless; }
bool Platform::hasGl() const { return mImpl->context != nullptr; }

Vec2 Platform::drawableSize() const {
    // The default 9:16 size, which letterbox() fills without bars, so headless code gets plausible
    // numbers.
    if (!mImpl->window) return Vec2(540, 960);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mImpl->window, &w, &h);
    return Vec2(w, h);
}

// Fits by height when the area is wider than `aspect`, else by width, and splits what is left
// between both sides. 1920x1080 at 9:16: height 1080, width 607.5 rounded to 608, x = (1920 - 608)
// / 2 = 656. 600x1200: width 600, height 1067, y = 133 / 2 = 66. Sizes below 1 count as 1, which
// keeps the division from meeting a zero.
Viewport Platform::letterbox(int width, int height, float aspect) {
    Viewport v;
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (static_cast<float>(width) / height > aspect) {
        v.height = height;
        v.width = std::max(1, static_cast<int>(std::lround(height * aspect)));
    } else {
        v.width = width;
        v.height = std::max(1, static_cast<int>(std::lround(width / aspect)));
    }
    v.x = (width - v.width) / 2;
    v.y = (height - v.height) / 2;
    return v;
}

Viewport Platform::viewport() const {
    Vec2 d = drawableSize();
    return letterbox(static_cast<int>(d.x), static_cast<int>(d.y));
}

// Scales points to drawable pixels, flips y, then takes off the bars. In a 1000x1000 window with a
// 2000x2000 drawable the game's area is 1125 wide at x = 437, so (500, 250) becomes (1000 - 437,
// 2000 - 500) = (563, 1500). Nothing is clamped: a point in the bars gives values outside the
// area.
Vec2 Platform::toGamePixels(float wx, float wy) const {
    int ww = 540, wh = 960;
    if (mImpl->window) SDL_GetWindowSize(mImpl->window, &ww, &wh);
    Vec2 d = drawableSize();
    float sx = d.x / std::max(ww, 1), sy = d.y / std::max(wh, 1);
    Viewport v = viewport();
    return Vec2(wx * sx - v.x, (d.y - wy * sy) - v.y);
}

bool Platform::pollEvents(PointerState& pointer, std::vector<std::string>& keys) {
    auto& d = *mImpl;
    // SDL's video may not be running here, so its queue is left alone.
    if (!d.window) {
        pointer = d.pointer;
        return !d.quit;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: d.quit = true; break;
        case SDL_KEYDOWN: {
            // A key held down counts once, not once per auto-repeat.
            if (e.key.repeat) break;
            SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) d.quit = true;
            if (k == SDLK_F11) toggleFullscreen();
            std::string name = SDL_GetKeyName(k);
            // The parameter is unsigned because tolower() is undefined for negative values, which
            // bytes of a non-ASCII key name could be.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!name.empty()) keys.push_back(name);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The which test drops mouse events that SDL makes from touches, should any come
            // despite the hint set in open(). While a finger holds the pointer, the real mouse is
            // ignored too.
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || d.touchHeld) break;
            d.mouseHeld = e.type == SDL_MOUSEBUTTONDOWN;
            d.pointer.held = d.mouseHeld;
            d.pointer.position = toGamePixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (d.mouseHeld) d.frame.press(d.pointer.position);
            else d.frame.release(d.pointer.position);
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || d.touchHeld) break;
            d.pointer.position = toGamePixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            d.frame.move(d.pointer.position);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Only the first finger down drives the pointer until it lifts.
            if (e.type == SDL_FINGERDOWN && !d.touchHeld) {
                d.touchHeld = true;
                d.finger = e.tfinger.fingerId;
            } else if (!d.touchHeld || e.tfinger.fingerId != d.finger) {
                break;
            }
            int ww = 540, wh = 960;
            SDL_GetWindowSize(d.window, &ww, &wh);
            // SDL gives finger positions as fractions of the window, so they are scaled to points
            // first: 0.5 of a 540 wide window is 270.
            d.pointer.position = toGamePixels(e.tfinger.x * ww, e.tfinger.y * wh);
            // Cleared before `held` is taken from it, so the lift itself counts as not held.
            if (e.type == SDL_FINGERUP) d.touchHeld = false;
            d.pointer.held = d.touchHeld;
            if (e.type == SDL_FINGERDOWN) d.frame.press(d.pointer.position);
            else if (e.type == SDL_FINGERUP) d.frame.release(d.pointer.position);
            else d.frame.move(d.pointer.position);
            break;
        }
        default: break;
        }
    }
    // Called once per poll, after the queue is empty: report() also ends the frame's press.
    pointer = d.frame.report();
    return !d.quit;
}

void Platform::present(int targetFps) {
    auto& d = *mImpl;
    if (d.window) SDL_GL_SwapWindow(d.window);
    if (targetFps > 0) {
        // At 60 fps a frame is due 16.7 ms after the last one ended: 10 ms of work sleeps 6.7 ms,
        // 20 ms sleeps not at all. Lost time is not caught up, as the next frame counts from now.
        auto frame = std::chrono::duration<double>(1.0 / targetFps);
        auto due = d.frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
        if (due > std::chrono::steady_clock::now()) std::this_thread::sleep_until(due);
    }
    d.frameStart = std::chrono::steady_clock::now();
}

void Platform::toggleFullscreen() {
    if (!mImpl->window) return;
    // The desktop flag contains the bit of plain fullscreen, so this holds in either mode.
    bool full = (SDL_GetWindowFlags(mImpl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(mImpl->window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

double Platform::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mImpl->opened).count();
}

long Platform::run(World& world, long frames, const std::string& screenshot) {
    RenderSystem* renderer = hasGl() ? RenderSystem::install(world) : nullptr;
    const float fixedFrame = 1.0f / 60.0f;
    double last = seconds();
    long n = 0;
    int loads = world.sceneLoadCount(), framesOfScene = 0;
    while (frames < 0 || n < frames) {
        PointerState pointer;
        std::vector<std::string> keys;
        // Quitting ends the run before the world steps, so n counts only whole frames.
        if (!pollEvents(pointer, keys)) break;
        // Comes after the polling, so quitting and keys still work under a script.
        if (mPointerScript) pointer = mPointerScript(world);
        float dt = fixedFrame;
        if (!headless()) {
            double now = seconds();
            // A stall of 2 s moves the world by 0.25 s only.
            dt = static_cast<float>(std::clamp(now - last, 0.0, 0.25));
            last = now;
            // A screenshot run steps like a headless one so its picture is reproducible.
            if (!screenshot.empty() || n == 0 || mFixedStep) dt = fixedFrame;
        }
        if (renderer) {
            Viewport v = viewport();
            Vec2 ds = drawableSize();
            // Set anew each frame, since the window may have been resized.
            renderer->setViewport(static_cast<int>(ds.x), static_cast<int>(ds.y), v.x, v.y, v.width, v.height);
            world.input().screenSize = Vec2(v.width, v.height);
        }
        if (mPointerTap) mPointerTap(world, pointer);
        world.frame(dt, pointer, std::move(keys));
        ++n;
        // A scene's first frames build what it draws; what the loader and the shader
        // compiler freed then goes back to the system.
        if (world.sceneLoadCount() != loads) {
            loads = world.sceneLoadCount();
            framesOfScene = 0;
        }
        // Counts from 0 at the start of the run too, so a scene loaded before run() gets its three
        // frames as well.
        if (++framesOfScene <= 3) ProcessMemory::returnFreePages();
        bool lastFrame = frames >= 0 && n == frames;
        if (lastFrame && renderer && !screenshot.empty()) {
            renderer->finish();
            if (renderer->writeScreenshot(screenshot)) Log::info("platform", "wrote " + screenshot);
        }
        // Headless runs pass -1 and go on without waiting.
        present(headless() ? -1 : world.time().targetFrameRate);
    }
    if (!screenshot.empty() && !renderer) Log::warning("platform", "no picture to save: running without a GPU");
    return n;
}

bool Platform::isOpenableUrl(const std::string& url) {
    auto starts = [&](const char* p) {
        std::string s(p);
        if (url.size() <= s.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
        return true;
    };
    // 0 stands for neither scheme. Only the url is lowered for the comparison, so the prefixes
    // must be written in lower case.
    size_t hostStart = starts("https://") ? 8 : starts("http://") ? 7 : 0;
    if (!hostStart) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false; // spaces and control characters
    char first = url[hostStart];
    return first != '/' && first != '?' && first != '#';
}

bool Platform::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        Log::warning("platform", "refused to open \"" + url + "\": only http and https pages open");
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        Log::warning("platform", std::string("cannot open a browser: ") + SDL_GetError());
        return false;
    }
    return true;
}

} // namespace eng
