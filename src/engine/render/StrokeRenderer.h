// StrokeRenderer: hand-drawn lines (the road) as smooth rounded tubes of even width with
// round ends. Points are added one at a time; each joins the previous point of its
// stroke, and a stroke of one point is a dot. Geometry is kept in world space and
// only grows, so the render system uploads the new part alone: adding a point costs
// the same whatever the length already drawn, and a still line costs one draw call.
// A point that carries on in a straight line from the last piece lengthens that piece
// instead of adding one (the picture is the same), so straight strokes cost few pieces.
// Colour: the first material's "_Color" times `color`. `width` applies to points added
// after it is set.
// Depends on Renderer and core.
#pragma once

#include "engine/render/Renderer.h"

#include <cstdint>
#include <vector>

namespace eng {

class StrokeRenderer : public Renderer {
public:
    float width = 0.3f; // world units

    // One piece of tube between two consecutive points of a stroke (a == b for a dot).
    struct Piece {
        Vec3 a, b;
        Vec3 facing; // unit normal of the drawing plane, toward the viewer
        float radius;
    };

    StrokeRenderer();
    // The next point starts a new stroke, unconnected to the last one.
    void beginStroke() { mNewStroke = true; }
    // `facing`: the normal of the plane the stroke lies in, pointing at the camera.
    void addPoint(const Vec3& point, const Vec3& facing = Vec3(0, 0, -1));
    void clear();

    const std::vector<Piece>& pieces() const { return mPieces; }
    size_t strokeCount() const { return mStrokes; }
    // Distinct for every renderer; changes when the pieces are cleared.
    uint64_t id() const { return mId; }
    uint64_t generation() const { return mGeneration; }
    // The first piece changed in place since the last call (pieces().size() when none);
    // for the render system's uploads.
    size_t takeFirstChanged();

private:
    std::vector<Piece> mPieces;
    Vec3 mLast{0};
    bool mNewStroke = true;
    size_t mStrokes = 0;
    uint64_t mId;
    uint64_t mGeneration = 0;
    size_t mFirstChanged = static_cast<size_t>(-1);
};

} // namespace eng
