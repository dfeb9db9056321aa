/*
 * Makes the ground of a placed level reach beyond what the camera would otherwise see end. Dress
 * measures the upright boxes under "Land", has FillPits put ground below lose areas that lie
 * between walls, then lets Extend push the lowest pieces down and the outermost ones sideways.
 * Measuring comes first, because both later steps compare against the authored floor and edges.
 */
#include "levels/LandDressing.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const std::string LAND = "Land";
const std::string LOSE_AREA_TAG = "LoseArea";

// Allows a tilt of about 2.5 degrees. Extend moves faces along the box's own axes, so a tilted
// piece would not grow straight down.
bool Upright(const eng::Transform& t) { return std::abs(t.up().y) > 0.999f; }
} // namespace

// Transforms all eight corners, because after a rotation any of them can be the outermost. Without
// a mesh the result is an inverted box, with min above max, which changes nothing when merged with
// others by min and max.
LandDressing::Box LandDressing::WorldBounds(eng::MeshRenderer& renderer) {
    const auto& mesh = renderer.meshData();
    Box box{eng::Vec3(1e9f), eng::Vec3(-1e9f)};
    if (!mesh) return box;
    const eng::Mat4 m = renderer.transform().localToWorldMatrix();
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick the side on x, y and z: 5 takes max x, min y and max z.
        const eng::Vec3 corner((i & 1) ? mesh->boundsMax.x : mesh->boundsMin.x,
                               (i & 2) ? mesh->boundsMax.y : mesh->boundsMin.y,
                               (i & 4) ? mesh->boundsMax.z : mesh->boundsMin.z);
        const eng::Vec3 w(m * eng::Vec4(corner, 1));
        box.min = glm::min(box.min, w);
        box.max = glm::max(box.max, w);
    }
    return box;
}

// The box's faces move outward in its own units; the top, where the ground's edge is
// drawn, stays.
void LandDressing::Extend(eng::MeshRenderer& renderer, float down, float left, float right) {
    // The distances come in world units and are divided by the world scale: 4 down at a scale of 2
    // is 2 in the box's units. A zero or negative scale cannot be converted this way.
    const eng::Vec3 scale = renderer.transform().lossyScale();
    if (scale.x <= 0 || scale.y <= 0) return;
    const eng::Vec3 size = renderer.size;
    const float d = down / scale.y, l = left / scale.x, r = right / scale.x;
    const auto box = eng::meshes::box(size + eng::Vec3(l + r, d, 0));
    auto mesh = std::make_shared<eng::Mesh>(); // its own, not the shared box
    mesh->positions = box->positions;
    mesh->normals = box->normals;
    mesh->uvs = box->uvs;
    mesh->indices = box->indices;
    // The new box is centred, so it is shifted by half the growth to keep the other faces in
    // place. A width of 10 with r = 2 and l = 0 runs from -6 to 6, and the shift of 1 makes that
    // -5 to 7, with the left face where it was.
    for (eng::Vec3& p : mesh->positions) p += eng::Vec3((r - l) * 0.5f, -d * 0.5f, 0);
    mesh->computeBounds();
    renderer.setMeshData(mesh);
}

void LandDressing::Dress(eng::Transform& level) {
    eng::Transform* land = level.find(LAND);
    if (!land) return;
    std::vector<eng::MeshRenderer*> pieces;
    for (eng::MeshRenderer* r : land->gameObject().getComponentsInChildren<eng::MeshRenderer>())
        if (r->mesh == "box" && Upright(r->transform())) pieces.push_back(r);
    if (pieces.empty()) return;
    // Runs parallel to pieces: the same index means the same piece in the loop below.
    std::vector<Box> bounds;
    float floor = 1e9f, leftmost = 1e9f, rightmost = -1e9f;
    for (eng::MeshRenderer* r : pieces) {
        bounds.push_back(WorldBounds(*r));
        floor = std::min(floor, bounds.back().min.y);
        leftmost = std::min(leftmost, bounds.back().min.x);
        rightmost = std::max(rightmost, bounds.back().max.x);
    }
    // Comes before Extend so that the walls of a pit are measured at their authored size.
    FillPits(level, *land, floor);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Box& b = bounds[i];
        if (b.min.y > floor + FLOOR_SLACK) continue; // a ledge in the air stays one
        const float left = b.min.x <= leftmost + FLOOR_SLACK ? REACH : 0;
        const float right = b.max.x >= rightmost - FLOOR_SLACK ? REACH : 0;
        // The distance includes the piece's own height above the floor, so slightly uneven bottoms
        // all end at floor - REACH.
        Extend(*pieces[i], b.min.y - (floor - REACH), left, right);
    }
}

// A lose area below the tops of ground on both sides lies in a pit: ground under it
// keeps the pit's floor from opening onto the sky.
void LandDressing::FillPits(eng::Transform& level, eng::Transform& land, float floor) {
    std::vector<Box> ground;
    for (eng::MeshRenderer* r : land.gameObject().getComponentsInChildren<eng::MeshRenderer>()) ground.push_back(WorldBounds(*r));
    std::vector<eng::GameObject*> pits;
    for (eng::Transform* child : level.children())
        if (child->gameObject().tag() == LOSE_AREA_TAG && child->gameObject().activeInHierarchy())
            pits.push_back(&child->gameObject());
    for (eng::GameObject* pit : pits) {
        Box b{eng::Vec3(1e9f), eng::Vec3(-1e9f)};
        for (eng::MeshRenderer* r : pit->getComponentsInChildren<eng::MeshRenderer>()) {
            const Box rb = WorldBounds(*r);
            b.min = glm::min(b.min, rb.min);
            b.max = glm::max(b.max, rb.max);
        }
        // Still inverted, so the lose area has no mesh to measure.
        if (b.min.x > b.max.x) continue;
        // The pit runs between the nearest walls standing higher than the lose area, on
        // the floor or down to the lose area; a ledge in the air over the pit is no wall.
        const float centre = 0.5f * (b.min.x + b.max.x);
        float left = -1e9f, right = 1e9f;
        for (const Box& g : ground) {
            if (g.max.y <= b.max.y || (g.min.y > b.max.y && g.min.y > floor + FLOOR_SLACK)) continue;
            // The nearest wall on the left is the one whose right face lies furthest right, and
            // the other way round below. The 0.01 lets a wall count that ends right at the centre.
            if (g.max.x <= centre + 0.01f) left = std::max(left, g.max.x);
            if (g.min.x >= centre - 0.01f) right = std::min(right, g.min.x);
        }
        // Skips an area that lacks a wall on either side, and one that already reaches so deep
        // that the fill would have no height.
        if (left < -1e8f || right > 1e8f || b.min.y <= floor - REACH) continue;
        left = std::min(left, b.min.x);
        right = std::max(right, b.max.x);
        eng::GameObject& fill = level.gameObject().world()->createObject("Pit Ground", &land);
        fill.transform().setPosition(eng::Vec3(0.5f * (left + right), 0.5f * (b.min.y + floor - REACH), 0));
        auto& r = fill.addComponent<eng::MeshRenderer>();
        // The small extras make the fill overlap its neighbours and leave no seam: walls at 2 and
        // 6 give a width of 4.1, from 1.95 to 6.05.
        r.size = eng::Vec3(right - left + 0.1f, b.min.y - (floor - REACH) + 0.02f, 2);
        if (!ground.empty()) {
            float z0 = 1e9f, z1 = -1e9f;
            for (const Box& g : ground) z0 = std::min(z0, g.min.z), z1 = std::max(z1, g.max.z);
            // Takes the depth of all the ground together: z from -1 to 3 gives a depth of 4
            // centred on 1.
            r.size.z = z1 - z0;
            fill.transform().setPosition(fill.transform().position() + eng::Vec3(0, 0, 0.5f * (z0 + z1)));
        }
        if (auto* first = land.gameObject().getComponentInChildren<eng::MeshRenderer>()) {
            r.color = first->color;
            r.setMaterials(first->sharedMaterials);
        }
    }
}
