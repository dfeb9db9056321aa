// Image: a sprite (or a plain rectangle without one) filling its rectangle, tinted by
// its colour. Sprites with a border (rounded panels and buttons) are drawn nine-sliced
// so corners keep their shape at any size; `type` "simple" stretches them instead.
// Depends on Graphic and the render Sprite.
#pragma once

#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"

#include <memory>
#include <string>

namespace eng {

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    std::string type = "sliced"; // "sliced" or "simple"
    bool preserveAspect = false;

    void setSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
    void build(QuadBatch& out, const Mat4& m, const Vec2& min, const Vec2& max) const override;
};

} // namespace eng
