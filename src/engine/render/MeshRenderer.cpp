/*
 * Builds a renderer's mesh from its shape fields only when they have changed, and keeps the
 * renderer registered with the scene either as an instance or as an ordinary renderer. A mesh set
 * from code bypasses the shape fields until it is cleared. Enabling, disabling and refreshing all
 * pick the registration from the `instanced` flag, so a flag changed while enabled must be
 * followed by refreshInstance().
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/RenderScene.h"

#include <algorithm>

namespace eng {
const std::shared_ptr<Mesh>& MeshRenderer::meshData() {
    if (mCustomMesh) return mMesh;
    if (mMesh && mesh == mBuiltFor.mesh && size == mBuiltFor.size && radius == mBuiltFor.radius &&
        height == mBuiltFor.height && depth == mBuiltFor.depth && segments == mBuiltFor.segments &&
        outline == mBuiltFor.outline)
        return mMesh;
    // Recorded before the name is parsed, so an unknown name is remembered too and its fallback
    // box is not rebuilt on every call.
    mBuiltFor = Shape{mesh, size, radius, height, depth, segments, outline};
    MeshKind kind;
    if (!parseMeshKind(mesh, kind)) {
        Log::warningOnce("render", "mesh:" + mesh,
                         "unknown mesh \"" + mesh + "\" on \"" + gameObject().name() + "\"; drawing a box");
        kind = MeshKind::Box;
    }
    // The default 24 segments become 40 here, while 64 stays 64.
    const int round = std::max(segments, kMinRoundSegments);
    switch (kind) {
    case MeshKind::Box: mMesh = meshes::box(size); break;
    case MeshKind::Sphere: mMesh = meshes::sphere(radius, round); break;
    case MeshKind::Cylinder: mMesh = meshes::cylinder(radius, height, round); break;
    case MeshKind::Capsule: mMesh = meshes::capsule(radius, height, round); break;
    case MeshKind::Quad: mMesh = meshes::quad(Vec2(size)); break;
    case MeshKind::Extruded: mMesh = meshes::extruded(outline, depth); break;
    }
    return mMesh;
}

void MeshRenderer::setMeshData(std::shared_ptr<Mesh> m) {
    mMesh = std::move(m);
    // Passing null hands control back to the shape fields: with mMesh empty, the next meshData()
    // builds from them.
    mCustomMesh = mMesh != nullptr;
    refreshInstance();
}

void MeshRenderer::refreshInstance() {
    if (!world() || !isActiveAndEnabled()) return;
    // Leave whichever list holds it, then join the one its flag names.
    auto& scene = RenderScene::of(*world());
    // Both removals run because `instanced` may already hold its new value and cannot tell which
    // list the renderer joined earlier.
    scene.removeInstance(*this);
    scene.remove(static_cast<Renderer&>(*this));
    if (instanced) scene.addInstance(*this);
    else scene.add(static_cast<Renderer&>(*this));
}

void MeshRenderer::onEnable() {
    if (instanced) RenderScene::of(*world()).addInstance(*this);
    else Renderer::onEnable();
}

void MeshRenderer::onDisable() {
    if (instanced) RenderScene::of(*world()).removeInstance(*this);
    else Renderer::onDisable();
}

void MeshRenderer::materialsChanged() {
    if (instanceBatch >= 0) refreshInstance();
}

} // namespace eng
