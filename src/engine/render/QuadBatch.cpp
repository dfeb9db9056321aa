/*
 * Gathers coloured quads as four vertices each and groups neighbours that share a texture and
 * blend into runs. The strip and the single quad both call beginQuad before pushing their four
 * vertices, because a new run takes its first index from the vertices stored so far. Rectangles
 * and nine-slices end in add, so they follow the same order.
 */
#include "engine/render/QuadBatch.h"

#include <algorithm>

namespace eng {

void QuadBatch::beginQuad(const std::shared_ptr<Texture>& texture, bool additive) {
    const auto& tex = texture ? texture : Texture::white();
    // Only the last run can grow, so textures A, B, A make three runs and the quads keep the order
    // they were added in.
    if (mRuns.empty() || mRuns.back().texture != tex || mRuns.back().additive != additive)
        mRuns.push_back(Run{tex, additive, static_cast<uint32_t>(quadCount()), 0});
    ++mRuns.back().quadCount;
}

void QuadBatch::add(const std::shared_ptr<Texture>& texture, const Vec3 c[4], const Vec2& uvMin, const Vec2& uvMax,
                    const Vec4& color, bool additive) {
    beginQuad(texture, additive);
    mVertices.push_back({c[0], uvMin, color});
    mVertices.push_back({c[1], Vec2(uvMax.x, uvMin.y), color});
    mVertices.push_back({c[2], uvMax, color});
    mVertices.push_back({c[3], Vec2(uvMin.x, uvMax.y), color});
}

void QuadBatch::addRect(const std::shared_ptr<Texture>& texture, const Mat4& m, const Vec2& min, const Vec2& max,
                        const Vec2& uvMin, const Vec2& uvMax, const Vec4& color) {
    Vec3 c[4] = {Vec3(m * Vec4(min.x, min.y, 0, 1)), Vec3(m * Vec4(max.x, min.y, 0, 1)),
                 Vec3(m * Vec4(max.x, max.y, 0, 1)), Vec3(m * Vec4(min.x, max.y, 0, 1))};
    add(texture, c, uvMin, uvMax, color);
}

void QuadBatch::addNineSlice(const std::shared_ptr<Texture>& texture, const Mat4& m, const Vec2& min, const Vec2& max,
                             float border, const Vec2& uvBorder, const Vec4& color) {
    Vec2 size = max - min;
    // Held to half of each side so opposite borders cannot overlap: a border of 20 on a 30 by 100
    // rectangle becomes 15, and the texture border is scaled by 0.75.
    float b = std::min({border, size.x / 2, size.y / 2});
    if (b <= 0) {
        addRect(texture, m, min, max, Vec2(0), Vec2(1), color);
        return;
    }
    // Shrink the texture border in proportion when the rectangle is too small for it.
    Vec2 ub = uvBorder * (b / border);
    float xs[4] = {min.x, min.x + b, max.x - b, max.x}, ys[4] = {min.y, min.y + b, max.y - b, max.y};
    float us[4] = {0, ub.x, 1 - ub.x, 1}, vs[4] = {0, ub.y, 1 - ub.y, 1};
    // Collapsed cells are skipped. In that 30 wide example both middle x values are 15, so the
    // middle column vanishes and six quads remain.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
                addRect(texture, m, Vec2(xs[i], ys[j]), Vec2(xs[i + 1], ys[j + 1]), Vec2(us[i], vs[j]),
                        Vec2(us[i + 1], vs[j + 1]), color);
}

void QuadBatch::addStrip(const std::shared_ptr<Texture>& texture, const std::vector<Vec3>& left,
                         const std::vector<Vec3>& right, const std::vector<Vec4>& colors, bool additive) {
    // The shortest list decides. Fewer than two points add nothing, which also keeps the division
    // by n - 1 away from zero.
    size_t n = std::min({left.size(), right.size(), colors.size()});
    for (size_t i = 0; i + 1 < n; ++i) {
        beginQuad(texture, additive);
        float u0 = static_cast<float>(i) / (n - 1), u1 = static_cast<float>(i + 1) / (n - 1);
        mVertices.push_back({left[i], Vec2(u0, 0), colors[i]});
        mVertices.push_back({left[i + 1], Vec2(u1, 0), colors[i + 1]});
        mVertices.push_back({right[i + 1], Vec2(u1, 1), colors[i + 1]});
        mVertices.push_back({right[i], Vec2(u0, 1), colors[i]});
    }
}

} // namespace eng
