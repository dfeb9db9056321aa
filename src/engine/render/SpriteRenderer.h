// SpriteRenderer: a sprite drawn as a flat picture in its transform's x-y plane,
// tinted by `color`, `size` world units large (zero: the sprite's own size).
// Depends on Renderer and Sprite.
#pragma once

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace eng {

class SpriteRenderer : public Renderer {
public:
    std::shared_ptr<Sprite> sprite;
    Vec2 size{0};
    bool flipX = false;
    bool flipY = false;

    Vec2 drawSize() const;
};

} // namespace eng
