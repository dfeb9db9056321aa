#include "engine/platform/GlDriverPreload.h"

#include <SDL.h>

#ifndef __EMSCRIPTEN__
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#endif

#include <cstring>
#include <system_error>

namespace eng {

GlDriverPreload::~GlDriverPreload() { release(); }

bool GlDriverPreload::applies(bool eglWindow) {
#ifdef __EMSCRIPTEN__
    (void)eglWindow;
    return false;
#else
    if (!eglWindow) return false;
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && *driver && std::strcmp(driver, "x11") != 0) return false;
    // SDL picks X11 when it has a display; a Wayland session without one gets Wayland.
    const char* display = SDL_getenv("DISPLAY");
    return display && *display;
#endif
}

void GlDriverPreload::start() {
#ifndef __EMSCRIPTEN__
    if (mThread.joinable() || mDisplay) return;
    try {
        mThread = std::thread([this] {
            // SDL opens the same library, so this handle only keeps a reference.
            void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!library) return;
            auto getDisplay = reinterpret_cast<PFNEGLGETDISPLAYPROC>(dlsym(library, "eglGetDisplay"));
            auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(library, "eglInitialize"));
            // The default display is chosen as SDL's X11 one is (the EGL_PLATFORM variable,
            // else X11) and opens a connection of its own to the same screen.
            EGLDisplay display = getDisplay && initialize ? getDisplay(EGL_DEFAULT_DISPLAY) : EGL_NO_DISPLAY;
            if (display == EGL_NO_DISPLAY || !initialize(display, nullptr, nullptr)) {
                dlclose(library);
                return;
            }
            mLibrary = library;
            mDisplay = display;
        });
    } catch (const std::system_error&) {
        // No thread: the window loads the driver itself, as without a preload.
    }
#endif
}

void GlDriverPreload::wait() {
    if (mThread.joinable()) mThread.join();
}

void GlDriverPreload::release() {
    wait();
#ifndef __EMSCRIPTEN__
    if (mDisplay) {
        auto terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(dlsym(mLibrary, "eglTerminate"));
        if (terminate) terminate(mDisplay);
    }
    if (mLibrary) dlclose(mLibrary);
#endif
    mDisplay = nullptr;
    mLibrary = nullptr;
}

} // namespace eng
