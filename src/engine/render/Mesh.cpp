/*
 * Generates indexed triangle meshes for the basic shapes and for extruded outlines. Shape
 * functions append vertices and triangles through a Builder, and its finish() then settles the
 * winding from the normals and computes the bounds, so generators need not care about triangle
 * order. Sphere, cylinder side and capsule are profiles swept by lathe(); extruded() uses ear
 * clipping for its caps. All shapes but the extruded one come from caches keyed by their
 * dimensions, so callers with equal dimensions share one mesh, and changing it changes it for all
 * of them.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <tuple>

namespace eng {
namespace {
// Atomic, so meshes made on different threads get distinct ids.
std::atomic<uint64_t> gNextMeshId{1};

struct Builder {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    // Appends to all three arrays together, so one index addresses position, normal and uv alike.
    uint32_t vertex(const Vec3& p, const Vec3& n, const Vec2& uv) {
        mesh->positions.push_back(p);
        mesh->normals.push_back(n);
        mesh->uvs.push_back(uv);
        return static_cast<uint32_t>(mesh->positions.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { mesh->indices.insert(mesh->indices.end(), {a, b, c}); }
    // Corners must follow the outline, since the split runs along the diagonal from a to c.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // Seen through the z-flipping view, a face is front-facing when the plain cross
    // product of its edges points away from its normal; orient every triangle so.
    std::shared_ptr<Mesh> finish() {
        auto& m = *mesh;
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
            Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
            Vec3 x = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
            // For the quad shape, the first triangle's cross product points to +z and its normals
            // to -z, so the dot product is negative and the order stays. Running this again over a
            // finished mesh changes nothing, which cylinder() relies on.
            if (glm::dot(x, n) > 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
        }
        m.computeBounds();
        return mesh;
    }
};

// Rings of a surface of revolution about y: profile points (radius, y, normal r, normal y).
std::shared_ptr<Mesh> lathe(const std::vector<Vec4>& profile, int segments) {
    Builder b;
    int rings = static_cast<int>(profile.size());
    for (int r = 0; r < rings; ++r) {
        const Vec4& p = profile[r];
        // Every ring has segments + 1 vertices: the last repeats the first position with u = 1
        // instead of 0, so the texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * math::kPi * s / segments;
            float c = std::cos(a), sn = std::sin(a);
            // The tiny offset keeps normalize() from dividing by zero if a profile normal is zero.
            // The v coordinate divides by rings - 1, so a profile needs at least two points.
            b.vertex(Vec3(p.x * c, p.y, p.x * sn), glm::normalize(Vec3(p.z * c, p.w, p.z * sn) + Vec3(1e-9f)),
                     Vec2(static_cast<float>(s) / segments, static_cast<float>(r) / (rings - 1)));
        }
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // With 4 segments a ring holds 5 vertices, so r = 1, s = 2 gives 7, 8, 12 and 13. They
            // are passed as i0, i1, i3, i2 to go round the outline.
            uint32_t i0 = r * (segments + 1) + s, i1 = i0 + 1, i2 = i0 + segments + 1, i3 = i2 + 1;
            // A band whose two rings both lie on the axis has no surface and is left out.
            if (profile[r].x > 1e-6f || profile[r + 1].x > 1e-6f) b.quad(i0, i1, i3, i2);
        }
    return b.finish();
}

// The disc has its own rim vertices instead of reusing the side's, so the edge stays sharp: each
// surface keeps its own normal.
void disc(Builder& b, float radius, float y, float ny, int segments) {
    uint32_t centre = b.vertex(Vec3(0, y, 0), Vec3(0, ny, 0), Vec2(0.5f));
    uint32_t first = 0;
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * math::kPi * s / segments;
        uint32_t v = b.vertex(Vec3(radius * std::cos(a), y, radius * std::sin(a)), Vec3(0, ny, 0),
                              Vec2(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
        if (s == 0) first = v;
        else b.tri(centre, v - 1, v);
    }
    (void)first;
}

// The point is inside when the three edge tests do not disagree in sign, so either winding works.
// A zero test counts for neither sign, which makes points on the border inside.
bool pointInTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    auto side = [](Vec2 p1, Vec2 p2, Vec2 p3) { return (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y); };
    float d1 = side(p, a, b), d2 = side(p, b, c), d3 = side(p, c, a);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Ear clipping of a counter-clockwise polygon; returns index triples.
std::vector<uint32_t> triangulate(const std::vector<Vec2>& poly) {
    std::vector<uint32_t> out, idx(poly.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint32_t>(i);
    size_t guard = 0;
    // Each pass cuts one ear and removes its tip until a triangle is left. The unit square from
    // (0,0) gives 3-0-1 first and then 1-2-3, two triangles for four corners.
    while (idx.size() > 3 && guard++ < poly.size() * poly.size()) {
        bool clipped = false;
        for (size_t i = 0; i < idx.size(); ++i) {
            uint32_t ia = idx[(i + idx.size() - 1) % idx.size()], ib = idx[i], ic = idx[(i + 1) % idx.size()];
            Vec2 a = poly[ia], b = poly[ib], c = poly[ic];
            float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (cross <= 1e-9f) continue; // reflex or degenerate
            bool empty = true;
            // An ear may be cut only if no other remaining vertex lies in it, or the triangle
            // would cover area outside the outline.
            for (uint32_t j : idx)
                if (j != ia && j != ib && j != ic && pointInTriangle(poly[j], a, b, c)) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            out.insert(out.end(), {ia, ib, ic});
            idx.erase(idx.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) break; // self-intersecting outline: keep what was found
    }
    if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
    return out;
}

template <class Key, class Make>
std::shared_ptr<Mesh> cached(std::map<Key, std::shared_ptr<Mesh>>& cache, const Key& key, Make make) {
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // The mesh is built before the map entry is made, so a throwing make() leaves no null mesh
    // behind.
    return cache[key] = make();
}

} // namespace

Mesh::Mesh() : id(gNextMeshId++) {}

// Has to be called again after positions change. An empty mesh gets a zero box at the origin.
void Mesh::computeBounds() {
    if (positions.empty()) {
        boundsMin = boundsMax = Vec3(0);
        return;
    }
    boundsMin = boundsMax = positions[0];
    for (auto& p : positions) {
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
    }
}

// Names are matched exactly, including case; `out` is left untouched when the name is unknown.
bool parseMeshKind(const std::string& name, MeshKind& out) {
    static const std::map<std::string, MeshKind> kinds = {{"box", MeshKind::Box},           {"sphere", MeshKind::Sphere},
                                                         {"cylinder", MeshKind::Cylinder}, {"capsule", MeshKind::Capsule},
                                                         {"quad", MeshKind::Quad},         {"extruded", MeshKind::Extruded}};
    auto it = kinds.find(name);
    if (it == kinds.end()) return false;
    out = it->second;
    return true;
}

namespace meshes {

std::shared_ptr<Mesh> box(const Vec3& size) {
    static std::map<std::tuple<float, float, float>, std::shared_ptr<Mesh>> cache;
    return cached(cache, std::make_tuple(size.x, size.y, size.z), [&] {
        Builder b;
        Vec3 h = size * 0.5f;
        const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const Vec3& n : normals) {
            // Two axes spanning the face.
            Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
            // For size (2, 4, 6) and n = +x, u is +y and v is +z, so the first corner is (1, -1,
            // -1) times the half size: (1, -2, -3). Each face has four vertices of its own to keep
            // its normal flat.
            Vec3 v = glm::cross(n, u);
            uint32_t base = 0;
            for (int i = 0; i < 4; ++i) {
                float su = (i == 1 || i == 2) ? 1.f : -1.f, sv = (i >= 2) ? 1.f : -1.f;
                uint32_t k = b.vertex((n + u * su + v * sv) * h, n, Vec2(su * 0.5f + 0.5f, sv * 0.5f + 0.5f));
                if (i == 0) base = k;
            }
            b.quad(base, base + 1, base + 2, base + 3);
        }
        return b.finish();
    });
}

std::shared_ptr<Mesh> sphere(float radius, int segments) {
    static std::map<std::pair<float, int>, std::shared_ptr<Mesh>> cache;
    // Clamped before the key is made, so 2 and 4 segments share one cached mesh.
    segments = std::max(segments, 4);
    return cached(cache, std::make_pair(radius, segments), [&] {
        std::vector<Vec4> profile;
        int rings = segments / 2;
        for (int r = 0; r <= rings; ++r) {
            float a = -math::kPi / 2 + math::kPi * r / rings;
            profile.emplace_back(radius * std::cos(a), radius * std::sin(a), std::cos(a), std::sin(a));
        }
        return lathe(profile, segments);
    });
}

std::shared_ptr<Mesh> cylinder(float radius, float height, int segments) {
    static std::map<std::tuple<float, float, int>, std::shared_ptr<Mesh>> cache;
    segments = std::max(segments, 3);
    return cached(cache, std::make_tuple(radius, height, segments), [&] {
        auto side = lathe({Vec4(radius, -height / 2, 1, 0), Vec4(radius, height / 2, 1, 0)}, segments);
        Builder b;
        // The discs are added to the finished side mesh, so the second finish() mainly orients
        // them.
        b.mesh = side;
        disc(b, radius, height / 2, 1, segments);
        disc(b, radius, -height / 2, -1, segments);
        return b.finish();
    });
}

std::shared_ptr<Mesh> capsule(float radius, float height, int segments) {
    static std::map<std::tuple<float, float, int>, std::shared_ptr<Mesh>> cache;
    segments = std::max(segments, 4);
    return cached(cache, std::make_tuple(radius, height, segments), [&] {
        // Half the straight part: height 2 and radius 0.5 give 0.5, so the ends lie at y = -1 and
        // 1. A height below the diameter gives 0, and the shape becomes a sphere of that radius.
        float half = std::max(0.0f, height / 2 - radius);
        std::vector<Vec4> profile;
        int cap = segments / 4 + 1;
        for (int r = 0; r <= cap; ++r) {
            float a = -math::kPi / 2 + (math::kPi / 2) * r / cap;
            profile.emplace_back(radius * std::cos(a), -half + radius * std::sin(a), std::cos(a), std::sin(a));
        }
        // The equator appears in both loops, at -half and at +half; the band between these two
        // rings is the straight wall.
        for (int r = 0; r <= cap; ++r) {
            float a = (math::kPi / 2) * r / cap;
            profile.emplace_back(radius * std::cos(a), half + radius * std::sin(a), std::cos(a), std::sin(a));
        }
        return lathe(profile, segments);
    });
}

std::shared_ptr<Mesh> quad(const Vec2& size) {
    static std::map<std::pair<float, float>, std::shared_ptr<Mesh>> cache;
    return cached(cache, std::make_pair(size.x, size.y), [&] {
        Builder b;
        Vec2 h = size * 0.5f;
        // The single face looks towards -z.
        Vec3 n(0, 0, -1);
        b.vertex(Vec3(-h.x, -h.y, 0), n, Vec2(0, 0));
        b.vertex(Vec3(h.x, -h.y, 0), n, Vec2(1, 0));
        b.vertex(Vec3(h.x, h.y, 0), n, Vec2(1, 1));
        b.vertex(Vec3(-h.x, h.y, 0), n, Vec2(0, 1));
        b.quad(0, 1, 2, 3);
        return b.finish();
    });
}

std::shared_ptr<Mesh> extruded(const std::vector<Vec2>& outlineIn, float depth) {
    Builder b;
    std::vector<Vec2> outline = outlineIn;
    // A closing point equal to the first would make a zero-length edge, so it is dropped. Fewer
    // than three points then give an empty mesh.
    if (outline.size() > 1 && outline.front() == outline.back()) outline.pop_back();
    if (outline.size() < 3) return b.finish();
    float area = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vec2& p = outline[i];
        const Vec2& q = outline[(i + 1) % outline.size()];
        area += p.x * q.y - q.x * p.y;
    }
    // The sum is twice the signed area, negative for a clockwise outline. Both triangulate() and
    // the wall normals need counter-clockwise order.
    if (area < 0) std::reverse(outline.begin(), outline.end());
    float zf = -depth / 2, zb = depth / 2;
    auto caps = triangulate(outline);
    for (float z : {zf, zb}) {
        uint32_t base = static_cast<uint32_t>(b.mesh->positions.size());
        Vec3 n(0, 0, z < 0 ? -1.f : 1.f);
        for (const Vec2& p : outline) b.vertex(Vec3(p, z), n, p);
        for (size_t i = 0; i + 2 < caps.size(); i += 3) b.tri(base + caps[i], base + caps[i + 1], base + caps[i + 2]);
    }
    float run = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        Vec2 p = outline[i], q = outline[(i + 1) % outline.size()];
        Vec2 e = q - p;
        float len = glm::length(e);
        // Repeated points would divide by zero in the normal.
        if (len < 1e-7f) continue;
        // The edge from (0,0) to (1,0) of a square above it gets (0, -1), pointing away from the
        // inside.
        Vec3 n(e.y / len, -e.x / len, 0); // outward for a counter-clockwise outline
        uint32_t a = b.vertex(Vec3(p, zf), n, Vec2(run, 0));
        uint32_t c = b.vertex(Vec3(q, zf), n, Vec2(run + len, 0));
        uint32_t d = b.vertex(Vec3(q, zb), n, Vec2(run + len, depth));
        uint32_t e2 = b.vertex(Vec3(p, zb), n, Vec2(run, depth));
        b.quad(a, c, d, e2);
        // Lets u continue round the outline by length, so wall textures keep one scale on long and
        // short edges.
        run += len;
    }
    return b.finish();
}

} // namespace meshes
} // namespace eng
