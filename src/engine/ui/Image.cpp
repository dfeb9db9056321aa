/*
 * Draws a sprite, or a white rectangle without one, as a stretched quad or a nine-slice,
 * optionally shrunk to the texture's aspect.
 */
#include "engine/ui/Image.h"

#include "engine/render/QuadBatch.h"

#include <algorithm>

namespace eng {

void Image::build(QuadBatch& out, const Mat4& m, const Vec2& min, const Vec2& max) const {
    Vec4 c = drawnColor().toVec4();
    auto tex = sprite ? sprite->texture : Texture::white();
    Vec2 lo = min, hi = max;
    if (preserveAspect && sprite && sprite->texture) {
        float aspect = static_cast<float>(tex->width()) / tex->height();
        Vec2 size = hi - lo, centre = (lo + hi) * 0.5f;
        // A rectangle wider than the texture keeps its height, any other its width: 200x100 with a
        // square texture becomes 100x100, centred.
        Vec2 fit = size.x / std::max(size.y, 1e-6f) > aspect ? Vec2(size.y * aspect, size.y) : Vec2(size.x, size.x / aspect);
        lo = centre - fit * 0.5f;
        hi = centre + fit * 0.5f;
    }
    if (sprite && sprite->border > 0 && type == "sliced") {
        // The border is passed on twice: as it is, and as a fraction of the texture's size.
        Vec2 uvBorder(sprite->border / tex->width(), sprite->border / tex->height());
        out.addNineSlice(tex, m, lo, hi, sprite->border, uvBorder, c);
    } else {
        out.addRect(tex, m, lo, hi, Vec2(0), Vec2(1), c);
    }
}

} // namespace eng
