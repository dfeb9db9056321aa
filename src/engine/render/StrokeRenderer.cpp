#include "engine/render/StrokeRenderer.h"

#include <atomic>

namespace eng {
namespace {
std::atomic<uint64_t> gNextStrokeId{1};
} // namespace

StrokeRenderer::StrokeRenderer() : mId(gNextStrokeId++) {}

void StrokeRenderer::addPoint(const Vec3& point, const Vec3& facing) {
    const Vec3 from = mNewStroke ? point : mLast;
    if (mNewStroke) ++mStrokes;
    mPieces.push_back({from, point, math::normalized(facing), 0.5f * width});
    mLast = point;
    mNewStroke = false;
}

void StrokeRenderer::clear() {
    mPieces.clear();
    mStrokes = 0;
    mNewStroke = true;
    ++mGeneration;
}

} // namespace eng
