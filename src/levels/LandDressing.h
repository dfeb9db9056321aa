// LandDressing: the ground of a placed level reaches the bottom and the sides of the
// screen whatever the window's shape. Ground pieces that stand on the level's floor (the
// lowest ground bottom) are drawn deeper, and the outermost ones wider, than their
// colliders; a lose area lying in a pit between ground pieces gets ground drawn under it.
// Only meshes change: colliders, triggers and the physics stay exactly as authored.
#pragma once

#include "engine/math/Math.h"

namespace eng {
class Transform;
class MeshRenderer;
} // namespace eng

class LandDressing {
public:
    static constexpr float REACH = 40.0f;      // world units the ground reaches past the floor and the sides
    static constexpr float FLOOR_SLACK = 0.5f; // bottoms this close to the lowest count as on the floor

    // `level`: the placed level's root, with its "Land" child.
    static void Dress(eng::Transform& level);

private:
    struct Box {
        eng::Vec3 min{0}, max{0};
    };
    static Box WorldBounds(eng::MeshRenderer& renderer);
    static void Extend(eng::MeshRenderer& renderer, float down, float left, float right);
    static void FillPits(eng::Transform& level, eng::Transform& land, float floor);
};
