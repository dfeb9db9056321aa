// Browser: what the platform does differently inside a web page (the WebAssembly
// build; compiled there only, from BrowserWeb.cpp).
//
// The page's browser drives the frames (one per animation frame), so run() hands the
// world to it and never returns; whatever it uses must live on the heap. The frame
// time is real time, at most 0.25 s, the first frame 1/60 s, as on the desktop.
// While the page is hidden no frame runs and the sound is suspended; both come back
// when it shows again (the hidden time does not pass in the game). Browsers start
// sound only after a gesture: the first tap, click or key press unlocks it. Escape and the back button cannot close a page, so the
// quit request is ignored there; saves are durable on every write, so leaving the page
// by the back gesture loses nothing.
// Depends on the platform, core and the render system.
#pragma once

#include "engine/core/World.h"
#include "engine/platform/Platform.h"

namespace eng {

class Browser {
public:
    // Runs `world` on `platform` for as long as the page is open. Both must outlive
    // the page (allocate them with new). Never returns.
    [[noreturn]] static void run(Platform& platform, World& world);

    // True while the page is hidden (another tab, the phone's home screen).
    static bool pageHidden();
    // The page's query string value of `name` ("?seed=3" gives "3"), empty when absent.
    static std::string queryValue(const std::string& name);
};

} // namespace eng
