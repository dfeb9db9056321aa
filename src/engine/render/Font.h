// Font: a DejaVu face rasterised once into a glyph atlas (stb_truetype) at a base
// size, scaled for every other size, and the text layout the interface draws with:
// "\n" breaks, word wrapping inside a width, nine alignments. A missing font file
// logs once and gives a font without glyphs: text then measures but draws nothing.
// Depends on Texture, QuadBatch and stb_truetype (private).
#pragma once

#include "engine/render/QuadBatch.h"
#include "engine/render/Texture.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
// "UpperLeft" ... "LowerRight"; false when unknown.
bool parseTextAlign(const std::string& name, TextAlign& out);

class Font {
public:
    struct Glyph {
        float advance = 0;          // at the base size, pixels
        Vec2 offset{0}, size{0};    // quad relative to the pen on the baseline, y up
        Vec2 uvMin{0}, uvMax{0};
    };

    // The bold or regular face, loaded on first use and kept for the run.
    static std::shared_ptr<Font> get(bool bold = true);
    // Reads a TrueType file; nullptr when it cannot be read or parsed.
    static std::shared_ptr<Font> load(const std::string& file, float baseSize = 48);

    const std::shared_ptr<Texture>& atlas() const { return mAtlas; }
    float baseSize() const { return mBaseSize; }
    float ascent() const { return mAscent; }   // at the base size
    float descent() const { return mDescent; } // negative
    const Glyph* glyph(uint32_t codepoint) const;
    bool hasGlyphs() const { return !mGlyphs.empty(); }
    // Width of one line at `size` pixels.
    float measure(const std::string& line, float size) const;

    struct Layout {
        std::vector<std::string> lines;
        float lineHeight = 0;
        Vec2 size{0}; // of the whole block
    };
    // Breaks at "\n" and, when wrapping, between words so lines fit `width`.
    Layout layout(const std::string& text, float size, float width, bool wrap, float lineSpacing = 1) const;
    // Glyph quads of `text` placed in the rectangle [min, max], transformed by m.
    void draw(QuadBatch& out, const Mat4& m, const std::string& text, float size, const Vec2& min, const Vec2& max,
              TextAlign align, bool wrap, const Vec4& color, float lineSpacing = 1) const;

    static std::vector<uint32_t> decodeUtf8(const std::string& s);

private:
    std::shared_ptr<Texture> mAtlas;
    float mBaseSize = 48;
    float mAscent = 38, mDescent = -10;
    std::vector<Glyph> mGlyphs; // code points 0..255
    std::vector<bool> mPresent;
};

} // namespace eng
