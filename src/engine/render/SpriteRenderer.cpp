/*
 * Picks a sprite's drawn size in world units.
 */
#include "engine/render/SpriteRenderer.h"

namespace eng {

Vec2 SpriteRenderer::drawSize() const {
    if (size.x > 0 && size.y > 0) return size;
    if (!sprite || !sprite->texture) return Vec2(1);
    // 200x100 pixels at 100 per unit gives 2 by 1.
    return Vec2(sprite->texture->width(), sprite->texture->height()) / sprite->pixelsPerUnit;
}

} // namespace eng
