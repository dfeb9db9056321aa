// Mesh: triangles on the CPU (positions, normals, uvs, 32-bit indices) and the
// generators of every shape the game draws: box, sphere, cylinder, capsule, quad and
// a polygon outline extruded along z (level ground and pads). Shapes are built once
// per parameter set and shared. Winding is counter-clockwise seen from outside in the
// engine's left-handed world, i.e. as the camera sees it.
// Depends on math only.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;
    uint64_t id = 0;
    Vec3 boundsMin{0}, boundsMax{0};

    Mesh();
    void computeBounds();
    size_t triangleCount() const { return indices.size() / 3; }
};

enum class MeshKind { Box, Sphere, Cylinder, Capsule, Quad, Extruded };

// "box", "sphere", "cylinder", "capsule", "quad", "extruded"; false for anything else.
bool parseMeshKind(const std::string& name, MeshKind& out);

namespace meshes {
// Centred on the origin. Cylinder and capsule stand along y.
std::shared_ptr<Mesh> box(const Vec3& size = Vec3(1));
std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 24);
std::shared_ptr<Mesh> cylinder(float radius = 0.5f, float height = 2, int segments = 24);
std::shared_ptr<Mesh> capsule(float radius = 0.5f, float height = 2, int segments = 24);
// In the x-y plane facing -z (toward the scene camera).
std::shared_ptr<Mesh> quad(const Vec2& size = Vec2(1));
// A closed outline in the x-y plane (either winding, not self-intersecting), extruded
// from z = -depth/2 to +depth/2. The front and back caps are triangulated by ear
// clipping; side faces get flat normals. An outline of fewer than 3 points gives an
// empty mesh.
std::shared_ptr<Mesh> extruded(const std::vector<Vec2>& outline, float depth = 1);
} // namespace meshes

} // namespace eng
