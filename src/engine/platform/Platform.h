// Platform: the window, the GL context and the player's input, on SDL2.
//
// A portrait window (540x960 by default), resizable; the game keeps 9:16 and fills
// the largest such area of the window (letterbox); high-DPI aware. F11 toggles
// fullscreen; Escape and the phone's back button ask to quit. The pointer is the left
// mouse button or the first touch, in pixels of the game's area, origin bottom-left.
// Keys arrive as lower-case names ("escape", "f11", "n").
//
// Headless (tests, tools, benchmarks) opens nothing: no window, no GL, and the
// render system is simply not installed. Without a display, SDL_VIDEODRIVER=offscreen
// renders through EGL. A window that cannot be opened logs one line and the run falls
// back to headless. On an X11 screen the GL driver loads on a thread while SDL's video
// starts (GlDriverPreload).
// Depends on core (World, Input) and SDL2 (private); the render system for drawing.
#pragma once

#include "engine/core/Input.h"
#include "engine/core/World.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class GlDriverPreload;

struct PlatformOptions {
    int width = 540;
    int height = 960;
    bool headless = false;
    bool vsync = true;
    bool hidden = false; // a window nobody sees (render tests under a display)
    std::string title = "Padride";
};

struct Viewport {
    int x = 0, y = 0, width = 540, height = 960; // drawable pixels, origin bottom-left
};

class Platform {
public:
    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Opens the window and a GL 3.3 context; false (logged) falls back to headless.
    bool open(const PlatformOptions& options);
    // The same, with `alongside` run on another thread meanwhile (in the C locale); returns
    // once both are done and rethrows what `alongside` threw. `alongside` must not draw or
    // touch the window. Headless, or where threads cannot start, it runs here after opening.
    bool open(const PlatformOptions& options, const std::function<void()>& alongside);
    void close();
    bool headless() const;
    bool hasGl() const;

    // Reads pending events into the frame's input. False once the player asked to quit.
    bool pollEvents(PointerState& pointer, std::vector<std::string>& keys);
    // Shows the drawn frame, then waits out the rest of the frame at `targetFps` (> 0).
    void present(int targetFps = -1);
    void toggleFullscreen();

    // The letterboxed 9:16 area and the whole drawable, in pixels.
    Viewport viewport() const;
    Vec2 drawableSize() const;
    // Maps window coordinates (origin top-left, points) to game pixels (origin bottom-left).
    Vec2 toGamePixels(float windowX, float windowY) const;

    // Seconds since the platform opened, real time.
    double seconds() const;

    // Runs the world: `frames` frames (< 0: until quit), rendering when GL exists,
    // writing a PNG of the last frame when `screenshot` is not empty. Headless runs use
    // the fixed frame time 1/60 s. Returns the frames run.
    long run(World& world, long frames = -1, const std::string& screenshot = {});

    // Replaces the player's pointer each frame of run() (demos, replays); empty: the player.
    void setPointerScript(std::function<PointerState(World&)> script) { mPointerScript = std::move(script); }
    // Called with the pointer each frame of run() hands the world (recording); empty: nothing.
    void setPointerTap(std::function<void(World&, const PointerState&)> tap) { mPointerTap = std::move(tap); }
    // Steps windowed runs by the fixed 1/60 s too, so a recorded run plays back the same.
    void setFixedStep(bool fixed) { mFixedStep = fixed; }

    // Opens an http or https page in the browser; anything else is refused and logged.
    static bool openUrl(const std::string& url);
    static bool isOpenableUrl(const std::string& url);
    // The largest area of aspect `aspect` (width / height) centred in w x h.
    static Viewport letterbox(int width, int height, float aspect = 9.0f / 16.0f);

private:
    enum class WindowResult { Opened, NoVideo, NoWindow };
    // Starts SDL's video and opens the window with its GL context; on failure SDL's video is
    // stopped again and `error` says why.
    // `preload`, if any, is waited for before the window makes its GL context.
    WindowResult openWindow(const PlatformOptions& options, std::string& error, GlDriverPreload* preload);

    struct Impl;
    std::unique_ptr<Impl> mImpl;
    std::function<PointerState(World&)> mPointerScript;
    std::function<void(World&, const PointerState&)> mPointerTap;
    bool mFixedStep = false;
};

} // namespace eng
