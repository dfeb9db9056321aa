// QuadBatch: textured, coloured quads gathered for one draw pass (sprites, particles,
// trails and the interface). Consecutive quads with the same texture and blend share
// a run, which the render system draws with one call.
// Depends on Texture and math.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Texture.h"

#include <memory>
#include <vector>

namespace eng {

struct QuadVertex {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

class QuadBatch {
public:
    struct Run {
        std::shared_ptr<Texture> texture;
        bool additive = false;
        uint32_t firstQuad = 0, quadCount = 0;
    };

    // Corners in order bottom-left, bottom-right, top-right, top-left.
    void add(const std::shared_ptr<Texture>& texture, const Vec3 corners[4], const Vec2& uvMin, const Vec2& uvMax,
             const Vec4& color, bool additive = false);
    // An axis-aligned rectangle transformed by `m`.
    void addRect(const std::shared_ptr<Texture>& texture, const Mat4& m, const Vec2& min, const Vec2& max,
                 const Vec2& uvMin, const Vec2& uvMax, const Vec4& color);
    // A rectangle whose corners keep `border` (in the rectangle's units) unstretched;
    // `uvBorder` is the same border in texture coordinates.
    void addNineSlice(const std::shared_ptr<Texture>& texture, const Mat4& m, const Vec2& min, const Vec2& max,
                      float border, const Vec2& uvBorder, const Vec4& color);
    // A strip of quads between consecutive pairs of points (trails).
    void addStrip(const std::shared_ptr<Texture>& texture, const std::vector<Vec3>& left,
                  const std::vector<Vec3>& right, const std::vector<Vec4>& colors, bool additive = false);

    void clear() {
        mVertices.clear();
        mRuns.clear();
    }
    bool empty() const { return mVertices.empty(); }
    size_t quadCount() const { return mVertices.size() / 4; }
    const std::vector<QuadVertex>& vertices() const { return mVertices; }
    const std::vector<Run>& runs() const { return mRuns; }

private:
    void beginQuad(const std::shared_ptr<Texture>& texture, bool additive);
    std::vector<QuadVertex> mVertices;
    std::vector<Run> mRuns;
};

} // namespace eng
