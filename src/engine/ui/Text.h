// Text: a string drawn in its rectangle in DejaVu Sans (bold by default): "\n" breaks
// lines, `wrap` breaks between words to fit the width, `alignment` places the block
// ("UpperLeft" ... "MiddleCenter" ... "LowerRight"). Sizes are reference pixels.
// Depends on Graphic and the render Font.
#pragma once

#include "engine/ui/Graphic.h"

#include <string>

namespace eng {

class Text : public Graphic {
public:
    std::string text;
    float fontSize = 36;
    std::string alignment = "MiddleCenter";
    bool wrap = true;
    bool bold = true;
    float lineSpacing = 1;

    void setText(std::string t) { text = std::move(t); }
    void build(QuadBatch& out, const Mat4& m, const Vec2& min, const Vec2& max) const override;

    // Makes the fonts of the world's texts now (a loading thread), not in their first frame.
    static void prepareFonts(const World& world);
};

} // namespace eng
