// Texture: an RGBA8 image kept on the CPU; the render system uploads it on first use
// and again whenever its version grows. All art is drawn by the project at load time
// (ProceduralArt), so a texture never comes from a file the game did not make.
// Depends on nothing but the standard library.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Texture {
public:
    enum class Wrap { Clamp, Repeat };

    Texture(int width, int height, std::string name = {});

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    const std::string& name() const { return mName; }
    uint64_t id() const { return mId; }
    uint64_t version() const { return mVersion; }

    Wrap wrap = Wrap::Clamp;
    bool filterLinear = true;
    bool singleChannel = false; // glyph atlases: coverage in every channel

    // Pixel rows run bottom to top, as GL reads them.
    uint8_t* pixel(int x, int y) { return &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4]; }
    const uint8_t* pixel(int x, int y) const { return &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4]; }
    void setPixel(int x, int y, const Color& c);
    Color getPixel(int x, int y) const;
    void fill(const Color& c);
    const std::vector<uint8_t>& pixels() const { return mPixels; }
    std::vector<uint8_t>& mutablePixels() { return mPixels; }
    // Call after writing pixels so the GPU copy follows.
    void markChanged() { ++mVersion; }

    // A 1x1 white texture shared by untextured draws.
    static std::shared_ptr<Texture> white();

private:
    int mWidth;
    int mHeight;
    std::string mName;
    uint64_t mId;
    uint64_t mVersion = 1;
    std::vector<uint8_t> mPixels;
};

} // namespace eng
