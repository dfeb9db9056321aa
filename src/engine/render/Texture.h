// Texture: an image kept on the CPU until the GPU has it; the render system uploads it
// on first use and again whenever its version grows. All art is drawn by the project at
// load time (ProceduralArt, the font's glyphs), so a texture never comes from a file
// the game did not make. Art painted by a function can let go of its pixels once
// uploaded: they are painted again when read (a lost GL context, a test), so memory
// holds one copy, the driver's.
// Depends on nothing but the standard library.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Texture {
public:
    enum class Wrap { Clamp, Repeat };
    // Rgba: four bytes a pixel. Coverage: one byte a pixel, drawn as white with that
    // alpha (glyph atlases).
    enum class Format { Rgba, Coverage };

    Texture(int width, int height, std::string name = {}, Format format = Format::Rgba);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    Format format() const { return mFormat; }
    int channels() const { return mFormat == Format::Rgba ? 4 : 1; }
    const std::string& name() const { return mName; }
    uint64_t id() const { return mId; }
    uint64_t version() const { return mVersion; }

    Wrap wrap = Wrap::Clamp;
    bool filterLinear = true;

    // Pixel rows run bottom to top, as GL reads them; channels() bytes a pixel.
    uint8_t* pixel(int x, int y) { return &mutablePixels()[(static_cast<size_t>(y) * mWidth + x) * channels()]; }
    const uint8_t* pixel(int x, int y) const { return &pixels()[(static_cast<size_t>(y) * mWidth + x) * channels()]; }
    void setPixel(int x, int y, const Color& c);
    Color getPixel(int x, int y) const;
    void fill(const Color& c);
    const std::vector<uint8_t>& pixels() const;
    std::vector<uint8_t>& mutablePixels();
    // Call after writing pixels so the GPU copy follows.
    void markChanged() { ++mVersion; }

    // Paints the pixels now with `paint`, over a cleared image, and keeps it to paint
    // them again after releasePixels().
    void paintWith(std::function<void(Texture&)> paint);
    // Frees the pixels when a painter can bring them back exactly (nothing was written
    // since it painted); true when they went. The GPU copy is not touched.
    bool releasePixels();
    bool holdsPixels() const { return !mPixels.empty(); }

    // A small white texture shared by untextured draws.
    static std::shared_ptr<Texture> white();

private:
    void repaint() const;

    int mWidth;
    int mHeight;
    Format mFormat;
    std::string mName;
    uint64_t mId;
    uint64_t mVersion = 1;
    uint64_t mPaintedVersion = 0; // the version the painter's pixels are
    std::function<void(Texture&)> mPaint;
    mutable std::vector<uint8_t> mPixels;
};

} // namespace eng
