/*
 * Turns a TrueType file into a glyph atlas and lays text out as textured quads. load() packs the
 * glyphs of code points 32 to 255 into shelves, then derives the texture coordinates once the
 * atlas height is known, and leaves the painting to a callback on the texture. draw() calls
 * layout() for the lines, then measure() and glyph() to place each one. Metrics are stored at the
 * base size and scaled by size / mBaseSize, so one atlas serves every text size.
 */
#include "engine/render/Font.h"

#include "engine/core/Log.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

namespace eng {

// Leaves out untouched when the name is unknown.
bool parseTextAlign(const std::string& name, TextAlign& out) {
    static const std::map<std::string, TextAlign> names = {
        {"UpperLeft", TextAlign::UpperLeft},     {"UpperCenter", TextAlign::UpperCenter},
        {"UpperRight", TextAlign::UpperRight},   {"MiddleLeft", TextAlign::MiddleLeft},
        {"MiddleCenter", TextAlign::MiddleCenter}, {"MiddleRight", TextAlign::MiddleRight},
        {"LowerLeft", TextAlign::LowerLeft},     {"LowerCenter", TextAlign::LowerCenter},
        {"LowerRight", TextAlign::LowerRight}};
    auto it = names.find(name);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

std::vector<uint32_t> Font::decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many bytes follow; -1 marks a byte that cannot start
        // a sequence.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A bad lead byte or a sequence cut off by the end of the string gives one '?' and moves
        // on by one byte, so decoding always reaches the end.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload, 5, 4 or 3 bits for 1, 2 or 3 further bytes.
        // Bytes C3 A9 give 3, then 3 * 64 + 41 = 233.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

namespace {

// Opened at the end so that tellg() gives the size. Any failure returns an empty vector, which
// openFace() refuses.
std::vector<unsigned char> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    std::vector<unsigned char> data(size > 0 ? static_cast<size_t>(size) : 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) return {};
    return data;
}

// stb_truetype keeps a pointer into data instead of copying it, so the bytes must outlive every
// use of info.
bool openFace(stbtt_fontinfo& info, const std::vector<unsigned char>& data) {
    return !data.empty() && stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0));
}

// Where one glyph's bitmap sits in the atlas, rows counted from the top.
struct Placement {
    int glyph, x, y, width, height;
};

// Rasterises the placed glyphs into a coverage atlas (rows bottom-up, as GL reads them).
void paintGlyphs(Texture& atlas, const stbtt_fontinfo& info, float scale, const std::vector<Placement>& places) {
    std::vector<unsigned char> bitmap;
    for (const Placement& p : places) {
        if (p.width <= 0 || p.height <= 0) continue;
        bitmap.assign(static_cast<size_t>(p.width) * p.height, 0);
        stbtt_MakeGlyphBitmap(&info, bitmap.data(), p.width, p.height, p.width, scale, scale, p.glyph);
        // Bitmap rows run downwards and atlas rows upwards: with a height of 100 and p.y = 2, row
        // 0 lands in atlas row 97.
        for (int r = 0; r < p.height; ++r)
            std::copy_n(&bitmap[static_cast<size_t>(r) * p.width], p.width,
                        atlas.pixel(p.x, atlas.height() - 1 - (p.y + r)));
    }
}

} // namespace

std::shared_ptr<Font> Font::load(const std::string& file, float baseSize) {
    std::vector<unsigned char> data = readFile(file);
    stbtt_fontinfo info;
    if (!openFace(info, data)) return nullptr;

    auto font = std::make_shared<Font>();
    font->mBaseSize = baseSize;
    const float scale = stbtt_ScaleForPixelHeight(&info, baseSize);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    font->mAscent = ascent * scale;
    font->mDescent = descent * scale;

    // Shelves of glyphs, as tall as the glyphs need: a fixed square would be mostly empty.
    const int W = 512, pad = 2, tallest = 8192;
    // Indexed by code point, so glyph() needs no search; mPresent tells a real entry from an empty
    // one.
    font->mGlyphs.assign(256, Glyph{});
    font->mPresent.assign(256, false);
    std::vector<std::pair<uint32_t, Placement>> placed;
    int x = pad, y = pad, rowH = 0;
    for (uint32_t cp = 32; cp < 256; ++cp) {
        // Skips the control characters 127 to 159, which have nothing to draw.
        if (cp >= 127 && cp < 160) continue;
        int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        // Index 0 means the face lacks the character. The space is kept regardless, because text
        // needs its advance.
        if (g == 0 && cp != 32) continue;
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&info, g, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = std::min(x1 - x0, W - 2 * pad), gh = y1 - y0;
        // Starts a new shelf below the tallest glyph of the current one when this glyph would
        // cross the right edge.
        if (x + gw + pad > W) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        // Characters from here on stay absent, and glyph() answers with '?' for them.
        if (y + gh + pad > tallest) break;
        int adv, lsb;
        stbtt_GetGlyphHMetrics(&info, g, &adv, &lsb);
        Glyph& out = font->mGlyphs[cp];
        out.advance = adv * scale;
        // The box from stb_truetype has y pointing down, so its lower edge y1 is negated: y0 = -30
        // and y1 = 8 give a quad that starts 8 below the baseline and is 38 tall.
        out.offset = Vec2(x0, -y1);
        out.size = Vec2(gw, gh);
        placed.push_back({cp, Placement{g, x, y, gw, gh}});
        font->mPresent[cp] = true;
        x += gw + pad;
        rowH = std::max(rowH, gh);
    }
    // The height is final only after the last glyph is placed, which is why the texture
    // coordinates need the second pass below.
    const int H = y + rowH + pad;
    std::vector<Placement> places;
    for (const auto& [cp, p] : placed) {
        Glyph& out = font->mGlyphs[cp];
        // Placements count from the top and texture coordinates from the bottom, so the glyph's
        // lower edge becomes uvMin.y.
        out.uvMin = Vec2(static_cast<float>(p.x) / W, static_cast<float>(H - (p.y + p.height)) / H);
        out.uvMax = Vec2(static_cast<float>(p.x + p.width) / W, static_cast<float>(H - p.y) / H);
        places.push_back(p);
    }
    // The first painting uses the file already read; later ones (after the GPU took the
    // pixels) read it again.
    auto atlas = std::make_shared<Texture>(W, H, "font", Texture::Format::Coverage);
    // Takes over the bytes that info points into; info is not used after this.
    auto first = std::make_shared<std::vector<unsigned char>>(std::move(data));
    atlas->paintWith([file, scale, places = std::move(places), first](Texture& t) mutable {
        const std::vector<unsigned char> bytes = first ? std::move(*first) : readFile(file);
        // Drops the shared buffer after the first painting, so the font file does not stay in
        // memory with the callback.
        first.reset();
        stbtt_fontinfo face;
        if (!openFace(face, bytes)) {
            Log::warningOnce("render", file, "font file gone; its glyphs cannot be drawn again");
            return;
        }
        paintGlyphs(t, face, scale, places);
    });
    font->mAtlas = atlas;
    return font;
}

std::shared_ptr<Font> Font::get(bool bold) {
    static std::shared_ptr<Font> cache[2];
    auto& slot = cache[bold ? 1 : 0];
    if (slot) return slot;
    const char* file = bold ? PADRIDE_FONT_BOLD : PADRIDE_FONT_REGULAR;
    slot = load(file);
    if (!slot) {
        Log::warningOnce("render", file, "font not found; text will not be drawn");
        // The empty font is cached too, so a missing file is not tried again on each call, and the
        // white texture keeps atlas() from being null.
        slot = std::make_shared<Font>();
        slot->mAtlas = Texture::white();
    }
    return slot;
}

// Falls back to '?' for an absent character, and to null when the font has no '?' either, as with
// the empty font from get().
const Font::Glyph* Font::glyph(uint32_t cp) const {
    if (cp < mPresent.size() && mPresent[cp]) return &mGlyphs[cp];
    if ('?' < mPresent.size() && mPresent['?']) return &mGlyphs['?'];
    return nullptr;
}

float Font::measure(const std::string& line, float size) const {
    float w = 0, k = size / mBaseSize;
    // Must advance exactly as draw() does, fallbacks included, or centred and right-aligned lines
    // would shift.
    for (uint32_t cp : decodeUtf8(line)) {
        if (const Glyph* g = glyph(cp)) w += g->advance * k;
        else w += 0.5f * size; // no font: a plausible width keeps layout working
    }
    return w;
}

Font::Layout Font::layout(const std::string& text, float size, float width, bool wrap, float lineSpacing) const {
    Layout out;
    // mDescent is negative, so subtracting it adds: an ascent of 38 and a descent of -10 at base
    // size 48 give a line height of 24 for size 24.
    out.lineHeight = (mAscent - mDescent) * size / mBaseSize * lineSpacing;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Every paragraph adds at least one line, even an empty one, so "a\n" gives two lines.
        if (!wrap || measure(para, size) <= width) {
            out.lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            while (i <= para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string tryLine = line.empty() ? word : line + " " + word;
                // Breaks only when the line already holds something, so a single word wider than
                // the width stays whole and sticks out.
                if (!line.empty() && measure(tryLine, size) > width) {
                    out.lines.push_back(line);
                    line = word;
                } else {
                    line = tryLine;
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            out.lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // Measured from the finished lines, so the block can be narrower than the given width, or
    // wider because of a long word.
    for (auto& l : out.lines) out.size.x = std::max(out.size.x, measure(l, size));
    out.size.y = out.lineHeight * out.lines.size();
    return out;
}

void Font::draw(QuadBatch& batch, const Mat4& m, const std::string& text, float size, const Vec2& min, const Vec2& max,
                TextAlign align, bool wrap, const Vec4& color, float lineSpacing) const {
    Layout lay = layout(text, size, max.x - min.x, wrap, lineSpacing);
    int a = static_cast<int>(align);
    // Relies on TextAlign listing its values row by row, three to a row: MiddleRight is 5, giving
    // column 2 and row 1.
    int col = a % 3, row = a / 3;
    float k = size / mBaseSize;
    // The middle row centres the block: in a rectangle from 0 to 100, a block 40 tall has its top
    // at 70.
    float top = row == 0 ? max.y : row == 1 ? (min.y + max.y + lay.size.y) / 2 : min.y + lay.size.y;
    // The first baseline sits one ascent below the block's top.
    float baseline = top - (mAscent * k) - (lay.lineHeight - (mAscent - mDescent) * k) / 2;
    for (auto& line : lay.lines) {
        float w = measure(line, size);
        float x = col == 0 ? min.x : col == 1 ? (min.x + max.x - w) / 2 : max.x - w;
        for (uint32_t cp : decodeUtf8(line)) {
            const Glyph* g = glyph(cp);
            if (!g) {
                x += 0.5f * size;
                continue;
            }
            // Glyphs without a picture, such as the space, add no quad but still move the pen
            // below.
            if (g->size.x > 0) {
                Vec2 p0(x + g->offset.x * k, baseline + g->offset.y * k);
                batch.addRect(mAtlas, m, p0, p0 + g->size * k, g->uvMin, g->uvMax, color);
            }
            x += g->advance * k;
        }
        // y points up here, so later lines go down by subtracting.
        baseline -= lay.lineHeight;
    }
}

} // namespace eng
