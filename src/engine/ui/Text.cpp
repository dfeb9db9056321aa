#include "engine/ui/Text.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Font.h"

namespace eng {

void Text::build(QuadBatch& out, const Mat4& m, const Vec2& min, const Vec2& max) const {
    if (text.empty()) return;
    TextAlign align = TextAlign::MiddleCenter;
    if (!parseTextAlign(alignment, align))
        Log::warningOnce("ui", "align:" + alignment, "unknown text alignment \"" + alignment + "\"");
    Font::get(bold)->draw(out, m, text, fontSize, min, max, align, wrap, drawnColor().toVec4(), lineSpacing);
}

} // namespace eng
