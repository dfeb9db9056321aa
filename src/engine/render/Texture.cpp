/*
 * Keeps an image's bytes in mPixels, where an empty vector means they were released; both sides
 * are at least 1, so a held image is never empty. Reads and writes go through pixels() or
 * mutablePixels(), which repaint first when the vector is empty. releasePixels() compares the
 * version with the one paintWith() recorded to tell whether the painter can still reproduce the
 * image.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <atomic>

namespace eng {
namespace {
std::atomic<uint64_t> gNextTextureId{1};
// Adding 0.5 rounds to the nearest byte instead of cutting down: 0.5 gives 127.5 + 0.5 = 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
size_t byteCount(int w, int h, int channels) { return static_cast<size_t>(w) * h * channels; }
} // namespace

Texture::Texture(int width, int height, std::string name, Format format)
    : mWidth(std::max(1, width)), mHeight(std::max(1, height)), mFormat(format), mName(std::move(name)),
      mId(gNextTextureId++), mPixels(byteCount(mWidth, mHeight, channels()), 0) {}

const std::vector<uint8_t>& Texture::pixels() const {
    if (mPixels.empty()) repaint();
    return mPixels;
}

std::vector<uint8_t>& Texture::mutablePixels() {
    if (mPixels.empty()) repaint();
    return mPixels;
}

void Texture::repaint() const {
    auto& self = const_cast<Texture&>(*this);
    // Must be sized before the painter runs: its writes reach mutablePixels(), which would call
    // repaint() again while the vector is empty.
    mPixels.assign(byteCount(mWidth, mHeight, channels()), 0);
    if (!mPaint) return;
    // The same pixels as before: the version, and so the GPU copy, stays.
    const uint64_t version = mVersion;
    mPaint(self);
    self.mVersion = version;
}

void Texture::paintWith(std::function<void(Texture&)> paint) {
    mPaint = std::move(paint);
    mPixels.assign(byteCount(mWidth, mHeight, channels()), 0);
    if (mPaint) mPaint(*this);
    markChanged();
    // Recorded last because the painter may bump the version itself: from 1, one fill() makes 2
    // and markChanged() 3, so 3 is stored.
    mPaintedVersion = mVersion;
}

bool Texture::releasePixels() {
    if (!mPaint || mVersion != mPaintedVersion) return false;
    // Swapping with a temporary gives up the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(mPixels);
    return true;
}

void Texture::setPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
    uint8_t* p = pixel(x, y);
    if (mFormat == Format::Coverage) {
        p[0] = toByte(c.a);
        return;
    }
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a);
}

Color Texture::getPixel(int x, int y) const {
    x = std::clamp(x, 0, mWidth - 1);
    y = std::clamp(y, 0, mHeight - 1);
    const uint8_t* p = pixel(x, y);
    if (mFormat == Format::Coverage) return {1, 1, 1, p[0] / 255.0f};
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::fill(const Color& c) {
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) setPixel(x, y, c);
    markChanged();
}

std::shared_ptr<Texture> Texture::white() {
    static std::shared_ptr<Texture> tex = [] {
        // 4x4 and repeating, like the tiled textures: a software GL builds its sampling
        // code per size class and wrap, and a single texel would be a class of its own.
        auto t = std::make_shared<Texture>(4, 4, "white");
        t->fill(Color(1, 1, 1, 1));
        t->wrap = Texture::Wrap::Repeat;
        return t;
    }();
    return tex;
}

} // namespace eng
