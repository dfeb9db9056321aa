/*
 * Keeps one vertex array, vertex buffer and index buffer per stroke id, and expands each piece
 * into a flat quad that carries the piece's ends and radius to the shader. sync() has to run
 * before draw(): it creates the GL objects on first use, binds the vertex array and sends the
 * changed tail, while draw() relies on the count sync() left in `uploaded`. purge() goes by the
 * frame number that sync() stamps, so drawing alone does not keep a buffer alive.
 */
#include "engine/render/GlStrokes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace eng {
namespace {

constexpr int kFloatsPerVertex = 13; // position, facing, from, to + radius
constexpr int kVerticesPerPiece = 4;
constexpr int kIndicesPerPiece = 6;
constexpr size_t kPieceBytes = sizeof(float) * kFloatsPerVertex * kVerticesPerPiece;
constexpr size_t kMinCapacity = 256;
// The quad reaches past the tube so its soft edge has pixels to fade over.
constexpr float kEdgeMargin = 1.3f;

void bindAttributes() {
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    auto at = [](int floats) { return reinterpret_cast<void*>(static_cast<size_t>(floats) * sizeof(float)); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(3));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, at(6));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, at(9));
}

} // namespace

void GlStrokes::appendVertices(const StrokeRenderer::Piece& p) {
    Vec3 along = p.b - p.a;
    float length = glm::length(along);
    if (length > 1e-6f) {
        along /= length;
    } else {
        // A piece whose ends coincide has no direction, so an axis across the facing stands in.
        // With facing near vertical the X axis is used, because a cross product with Y would
        // shrink towards zero.
        along = glm::cross(p.facing, std::abs(p.facing.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
        along = math::normalized(along);
    }
    const Vec3 side = math::normalized(glm::cross(p.facing, along));
    const float e = p.radius * kEdgeMargin;
    // The corners run round the outline, as the index pattern 0-1-2, 0-2-3 needs. With radius 1, a
    // piece from x = 0 to 10 covers x = -1.3 to 11.3, and 1.3 to either side.
    const Vec3 corners[4] = {p.a - (along + side) * e, p.b + (along - side) * e, p.b + (along + side) * e,
                             p.a - (along - side) * e};
    for (const Vec3& c : corners) {
        mScratch.insert(mScratch.end(), {c.x, c.y, c.z, p.facing.x, p.facing.y, p.facing.z, p.a.x, p.a.y, p.a.z,
                                         p.b.x, p.b.y, p.b.z, p.radius});
    }
}

size_t GlStrokes::upload(Buffer& b, StrokeRenderer& stroke) {
    const auto& pieces = stroke.pieces();
    if (b.generation != stroke.generation()) {
        b.generation = stroke.generation();
        b.uploaded = 0;
    }
    // A list that shrank within the same generation is sent again from the start.
    if (b.uploaded > pieces.size()) b.uploaded = 0;
    b.uploaded = std::min(b.uploaded, stroke.takeFirstChanged()); // a lengthened last piece goes again
    if (b.uploaded == pieces.size()) return 0;
    glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    if (pieces.size() > b.capacity) {
        // Grown: one re-upload of everything, amortised over the doubling.
        b.capacity = std::max(kMinCapacity, pieces.size() * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.capacity * kPieceBytes), nullptr, GL_DYNAMIC_DRAW);
        // glBufferData discarded the old contents, so the whole list must follow. 300 pieces give
        // a capacity of 600, 10 give the minimum of 256.
        b.uploaded = 0;
        std::vector<uint32_t> indices(b.capacity * kIndicesPerPiece);
        for (size_t i = 0; i < b.capacity; ++i) {
            const uint32_t v = static_cast<uint32_t>(i * kVerticesPerPiece);
            const uint32_t quad[kIndicesPerPiece] = {v, v + 1, v + 2, v, v + 2, v + 3};
            std::copy(quad, quad + kIndicesPerPiece, indices.begin() + static_cast<long>(i * kIndicesPerPiece));
        }
        // The element buffer binding belongs to the vertex array, so this reaches b.ibo because
        // sync() bound b.vao first. The indices depend on the capacity alone and stay valid until
        // the next growth.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    mScratch.clear();
    for (size_t i = b.uploaded; i < pieces.size(); ++i) appendVertices(pieces[i]);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(b.uploaded * kPieceBytes),
                    static_cast<GLsizeiptr>(mScratch.size() * sizeof(float)), mScratch.data());
    const size_t sent = pieces.size() - b.uploaded;
    b.uploaded = pieces.size();
    return sent;
}

size_t GlStrokes::sync(StrokeRenderer& stroke, long frame) {
    Buffer& b = mBuffers[stroke.id()];
    b.lastFrame = frame;
    if (!b.vao) {
        glGenVertexArrays(1, &b.vao);
        glGenBuffers(1, &b.vbo);
        glGenBuffers(1, &b.ibo);
        glBindVertexArray(b.vao);
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
        bindAttributes();
    }
    glBindVertexArray(b.vao);
    return upload(b, stroke);
}

int GlStrokes::draw(const StrokeRenderer& stroke) {
    auto it = mBuffers.find(stroke.id());
    if (it == mBuffers.end() || it->second.uploaded == 0) return 0;
    glBindVertexArray(it->second.vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(it->second.uploaded * kIndicesPerPiece), GL_UNSIGNED_INT,
                   nullptr);
    return static_cast<int>(it->second.uploaded * 2);
}

void GlStrokes::purge(long before) {
    for (auto it = mBuffers.begin(); it != mBuffers.end();) {
        if (it->second.lastFrame < before) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            // erase() returns the next entry, which keeps the loop valid while it removes.
            it = mBuffers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace eng
