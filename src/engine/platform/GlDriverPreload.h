// GlDriverPreload: loads the system's GL driver on a thread while SDL starts its video.
//
// Loading the driver is a good part of a start-up (tens of ms on a software GL, which links
// LLVM) and SDL does it only once its video is up, when the window opens. A private EGL
// display on the default X screen makes the driver load meanwhile; the window's context
// then finds it in memory. The display lives until the window's own is made, so the
// driver stays loaded between the two, and is then let go.
//
// Only where the window will go through EGL on X11: elsewhere the display would load a
// driver the window does not use. Nothing here may fail a start: a driver that cannot load
// on the thread is simply not preloaded, and the window reports the error as before.
#pragma once

#include <thread>

namespace eng {

class GlDriverPreload {
public:
    GlDriverPreload() = default;
    ~GlDriverPreload();
    GlDriverPreload(const GlDriverPreload&) = delete;
    GlDriverPreload& operator=(const GlDriverPreload&) = delete;

    // Whether the window SDL is about to open goes through EGL on X11 (from the environment).
    static bool applies(bool eglWindow);

    // Starts loading on a thread; nothing if one is already under way.
    void start();
    // Waits for the load. Call before anything opens EGL on this process's behalf: two
    // displays must not initialise the driver at the same time.
    void wait();
    // Lets the private display go (after the window's context is made); waits first.
    void release();

    // After wait(): whether the thread's display initialised, so the driver is in memory.
    bool loaded() const { return mDisplay != nullptr; }

private:
    std::thread mThread;
    void* mLibrary = nullptr;
    void* mDisplay = nullptr;
};

} // namespace eng
