#include "engine/render/StrokeRenderer.h"

#include <algorithm>
#include <atomic>

namespace eng {
namespace {
std::atomic<uint64_t> gNextStrokeId{1};
} // namespace

StrokeRenderer::StrokeRenderer() : mId(gNextStrokeId++) {}

namespace {
// A point this close to the line of the last piece (a share of the radius) lengthens it;
// pieces stay short enough that the straightness test holds along all of them.
constexpr float kStraight = 0.01f;
constexpr float kLongestPiece = 4.0f;
} // namespace

void StrokeRenderer::addPoint(const Vec3& point, const Vec3& facing) {
    const float radius = 0.5f * width;
    if (!mNewStroke && !mPieces.empty()) {
        Piece& last = mPieces.back();
        const Vec3 along = last.b - last.a, step = point - last.b;
        const float length = glm::length(along);
        const bool straight = length > 1e-6f && glm::dot(along, step) > 0 && last.radius == radius &&
                              glm::length(glm::cross(along / length, point - last.a)) <= kStraight * radius &&
                              glm::length(point - last.a) <= kLongestPiece &&
                              glm::dot(last.facing, math::normalized(facing)) > 0.9999f;
        if (straight) {
            last.b = point;
            mLast = point;
            mFirstChanged = std::min(mFirstChanged, mPieces.size() - 1);
            return;
        }
    }
    const Vec3 from = mNewStroke ? point : mLast;
    if (mNewStroke) ++mStrokes;
    mPieces.push_back({from, point, math::normalized(facing), radius});
    mLast = point;
    mNewStroke = false;
}

size_t StrokeRenderer::takeFirstChanged() {
    const size_t first = std::min(mFirstChanged, mPieces.size());
    mFirstChanged = static_cast<size_t>(-1);
    return first;
}

void StrokeRenderer::clear() {
    mPieces.clear();
    mStrokes = 0;
    mNewStroke = true;
    ++mGeneration;
}

} // namespace eng
