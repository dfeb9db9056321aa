// The web build's stand-in for libepoxy: in a page, GL is WebGL 2, whose functions
// are OpenGL ES 3.0's and come straight from emscripten's GLES 3 headers. Render code
// includes <epoxy/gl.h> on every target and finds this one here.
#pragma once

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <stdbool.h>

// A current WebGL 2 context counts as OpenGL ES 3.0 (30); none gives 0.
static inline int epoxy_gl_version(void) { return emscripten_webgl_get_current_context() ? 30 : 0; }
static inline bool epoxy_is_desktop_gl(void) { return false; }
