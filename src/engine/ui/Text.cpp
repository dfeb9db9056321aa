/*
 * Hands a string to the font of its weight, and can request the fonts a world's texts need before
 * anything is drawn.
 */
#include "engine/ui/Text.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Font.h"

namespace eng {

void Text::build(QuadBatch& out, const Mat4& m, const Vec2& min, const Vec2& max) const {
    // Returning here also means that an unknown alignment on an empty text is not reported.
    if (text.empty()) return;
    TextAlign align = TextAlign::MiddleCenter;
    if (!parseTextAlign(alignment, align))
        Log::warningOnce("ui", "align:" + alignment, "unknown text alignment \"" + alignment + "\"");
    Font::get(bold)->draw(out, m, text, fontSize, min, max, align, wrap, drawnColor().toVec4(), lineSpacing);
}

void Text::prepareFonts(const World& world) {
    // Index 0 stands for regular and 1 for bold; a weight that no visited text uses is not
    // requested below.
    bool wanted[2] = {false, false};
    for (const auto& root : world.roots())
        root->visit(true, [&](GameObject& g) {
            for (const auto& c : g.components())
                if (auto* t = dynamic_cast<const Text*>(c.get())) wanted[t->bold ? 1 : 0] = true;
            return true;
        });
    for (bool bold : {false, true})
        if (wanted[bold ? 1 : 0]) Font::get(bold);
}

} // namespace eng
