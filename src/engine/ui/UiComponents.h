// The interface module's registrations: widget types and their file fields. Call once
// at start-up, after registerRenderComponents().
#pragma once

namespace eng {
void registerUiComponents();
} // namespace eng
