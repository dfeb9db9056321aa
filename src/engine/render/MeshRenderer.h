// MeshRenderer: draws one of the generated shapes (or a mesh set from code) with its
// material list; sub-mesh i uses material i, a mesh has one sub-mesh, so extra
// materials draw the same mesh again (an outline pass, a glow).
//
// Shape fields: mesh = "box" (size), "sphere" (radius), "cylinder" and "capsule"
// (radius, height, along y), "quad" (size x, y), "extruded" (outline in x-y, depth).
// Round shapes get at least kMinRoundSegments around, so a wheel's outline stays
// smooth on a 1080x1920 screen whatever the content asks for.
// Instanced renderers (road segments, coins) are drawn with every copy of the same
// shape and material in one call; a copy's matrix is uploaded when it joins and again
// only on frames after its transform moved.
// Depends on Renderer, Mesh and core.
#pragma once

#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class MeshRenderer : public Renderer {
public:
    static constexpr int kMinRoundSegments = 40;

    std::string mesh = "box";
    Vec3 size{1};
    float radius = 0.5f;
    float height = 2;
    int segments = 24;
    std::vector<Vec2> outline;
    float depth = 1;
    bool instanced = false;

    // The shape to draw (built on first use, shared between equal shapes).
    const std::shared_ptr<Mesh>& meshData();
    // Uses a mesh built by code instead of the shape fields.
    void setMeshData(std::shared_ptr<Mesh> m);
    // Call when an instanced renderer changed shape or switched `instanced`.
    void refreshInstance();

    void onEnable() override;
    void onDisable() override;

    // Bookkeeping of the render scene's instance batches.
    int instanceBatch = -1;
    size_t instanceSlot = 0;

protected:
    void materialsChanged() override;

private:
    // The shape fields the mesh was built from, compared each frame (cheaper than a key).
    struct Shape {
        std::string mesh;
        Vec3 size{0};
        float radius = 0, height = 0, depth = 0;
        int segments = 0;
        std::vector<Vec2> outline;
    };

    std::shared_ptr<Mesh> mMesh;
    bool mCustomMesh = false;
    Shape mBuiltFor;
};

} // namespace eng
