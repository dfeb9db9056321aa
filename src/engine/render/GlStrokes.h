// GlStrokes: the GPU side of StrokeRenderer. Each renderer's pieces live in one vertex
// buffer whose capacity doubles as the line grows; every draw uploads only the pieces
// added since the last one, so a still line is a bare draw call. Needs the current GL
// context; private to the render system.
#pragma once

#include "engine/render/StrokeRenderer.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace eng {

class GlStrokes {
public:
    // Brings the buffer of `stroke` up to date; returns the pieces sent.
    size_t sync(StrokeRenderer& stroke, long frame);
    // Draws it with the bound program; returns the triangles drawn.
    int draw(const StrokeRenderer& stroke);
    // Frees the buffers of renderers not drawn since `before`.
    void purge(long before);
    size_t bufferCount() const { return mBuffers.size(); }

private:
    struct Buffer {
        unsigned vao = 0, vbo = 0, ibo = 0;
        size_t capacity = 0; // pieces
        size_t uploaded = 0;
        uint64_t generation = 0;
        long lastFrame = 0;
    };
    size_t upload(Buffer& b, StrokeRenderer& stroke); // pieces sent
    void appendVertices(const StrokeRenderer::Piece& p);

    std::unordered_map<uint64_t, Buffer> mBuffers;
    std::vector<float> mScratch;
};

} // namespace eng
