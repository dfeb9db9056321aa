#include "engine/platform/Browser.h"

#include "engine/render/RenderSystem.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace eng {
namespace {

// emscripten's OpenAL plays each AL context through a Web Audio context of its own.
// A gesture unlocks sound for good; a context the browser suspends again resumes at
// the next gesture, and none resumes while the page is hidden. Showing the page
// again resumes what played before it hid (a browser may allow sound before any
// gesture).
EM_JS(void, installSoundControl, (), {
    var sound = Module.padrideSound = {unlocked : false, hidden : false, wasPlaying : false};
    sound.each = function(f) {
        if (typeof AL === 'undefined' || !AL.contexts) return;
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx) f(c.audioCtx);
        }
    };
    sound.resume = function() {
        if ((sound.unlocked || sound.wasPlaying) && !sound.hidden)
            sound.each(function(ctx) { if (ctx.state === 'suspended') ctx.resume(); });
    };
    sound.suspend = function() {
        sound.wasPlaying = false;
        sound.each(function(ctx) {
            if (ctx.state === 'running') sound.wasPlaying = true;
            ctx.suspend();
        });
    };
    var unlock = function() { sound.unlocked = true; sound.resume(); };
    ['touchend', 'pointerup', 'mouseup', 'keydown', 'click'].forEach(
        function(type) { document.addEventListener(type, unlock, true); });
});

EM_JS(void, setSoundHidden, (int hidden), {
    var sound = Module.padrideSound;
    if (!sound || sound.hidden === !!hidden) return;
    sound.hidden = !!hidden;
    if (hidden) sound.suspend(); else sound.resume();
});

EM_JS(void, announceFirstFrame, (), {
    if (Module.onFirstFrame) Module.onFirstFrame();
});

EM_JS(int, documentHidden, (), { return document.hidden ? 1 : 0; });

EM_JS(char*, queryText, (const char* name), {
    var value = new URLSearchParams(window.location.search).get(UTF8ToString(name)) || "";
    var size = lengthBytesUTF8(value) + 1;
    var text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});

// Everything the frames need, on the heap: the browser calls back long after the
// caller's stack is gone.
struct Loop {
    Platform* platform = nullptr;
    World* world = nullptr;
    RenderSystem* renderer = nullptr;
    double last = 0;
    long frames = 0;
};

void frame(void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    PointerState pointer;
    std::vector<std::string> keys;
    loop.platform->pollEvents(pointer, keys); // a quit request cannot close the page
    const double now = loop.platform->seconds();
    float dt = 1.0f / 60.0f;
    if (loop.frames > 0) dt = static_cast<float>(std::clamp(now - loop.last, 0.0, 0.25));
    loop.last = now;
    if (loop.renderer) {
        Viewport v = loop.platform->viewport();
        Vec2 ds = loop.platform->drawableSize();
        loop.renderer->setViewport(static_cast<int>(ds.x), static_cast<int>(ds.y), v.x, v.y, v.width, v.height);
        loop.world->input().screenSize = Vec2(v.width, v.height);
    }
    loop.world->frame(dt, pointer, std::move(keys));
    loop.platform->present(-1); // the browser paces the frames
    if (++loop.frames == 1) announceFirstFrame();
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    if (event->hidden) {
        emscripten_pause_main_loop();
    } else {
        loop.last = loop.platform->seconds(); // the hidden time does not pass in the game
        emscripten_resume_main_loop();
    }
    setSoundHidden(event->hidden);
    return EM_TRUE;
}

} // namespace

void Browser::run(Platform& platform, World& world) {
    auto* loop = new Loop; // lives as long as the page
    loop->platform = &platform;
    loop->world = &world;
    loop->renderer = platform.hasGl() ? RenderSystem::install(world) : nullptr;
    loop->last = platform.seconds();
    installSoundControl();
    emscripten_set_visibilitychange_callback(loop, EM_FALSE, &onVisibility);
    // 0: one frame per animation frame of the page; true: does not return.
    emscripten_set_main_loop_arg(&frame, loop, 0, true);
    std::abort(); // not reached
}

bool Browser::pageHidden() { return documentHidden() != 0; }

std::string Browser::queryValue(const std::string& name) {
    char* text = queryText(name.c_str());
    std::string value = text ? text : "";
    std::free(text);
    return value;
}

} // namespace eng
