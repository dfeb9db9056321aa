// The render module's registrations: component types with their file fields, and the
// resource loaders for materials, sprites, shaders and animator controllers. Call once
// at start-up (main, tests, tools) before loading scenes.
#pragma once

namespace eng {
void registerRenderComponents();
} // namespace eng
