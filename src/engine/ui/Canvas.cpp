/*
 * Fits the reference resolution to the screen and registers the canvas with the UiSystem while it
 * is enabled.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>

namespace eng {

float Canvas::scaleFactor(const Vec2& screen) const {
    float sx = screen.x / std::max(referenceResolution.x, 1.0f), sy = screen.y / std::max(referenceResolution.y, 1.0f);
    // The smaller ratio fits both axes: 1080x1440 over 540x960 gives min(2, 1.5) = 1.5.
    return std::max(std::min(sx, sy), 1e-4f);
}

void Canvas::onEnable() { UiSystem::of(*world()).add(*this); }
void Canvas::onDisable() { UiSystem::of(*world()).remove(*this); }

} // namespace eng
