// RenderScene: the world's list of what can be drawn (cameras, lights, renderers,
// particle systems, instance batches, overlays such as the interface). Components
// add themselves when enabled and leave when disabled, so the render system never
// walks the object tree. It exists headless too, as plain data; the GL RenderSystem
// reads it when a window exists.
//
// Instance batches: every enabled instanced MeshRenderer with the same mesh,
// material and layer shares one batch; its world matrix is stored when it joins and
// again whenever its transform moved (checked by the transform's stamp each frame),
// and the batch records which slots changed so only those are uploaded.
// Depends on core (World::System) and the render data types.
#pragma once

#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/QuadBatch.h"

#include <memory>
#include <vector>

namespace eng {

class Camera;
class Light;
class Renderer;
class MeshRenderer;
class Material;
class ParticleSystem;

// Something drawn after a camera's scene in screen pixels (the interface canvases).
class OverlaySource {
public:
    virtual ~OverlaySource() = default;
    // Quads in pixels, origin bottom-left, for the canvases drawn by `camera` (nullptr:
    // the canvases drawn over everything).
    virtual void buildOverlay(const Camera* camera, const Vec2& screen, QuadBatch& out) = 0;
};

class RenderScene : public World::System {
public:
    struct InstanceBatch {
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<Material> material;
        int layer = 0;
        std::vector<Mat4> matrices;
        std::vector<Vec4> colors;
        std::vector<MeshRenderer*> owners;
        std::vector<uint64_t> stamps; // each owner's transform stamp when its matrix was stored
        size_t dirtyBegin = 0, dirtyEnd = 0; // slots changed since the last upload
        bool resized = true;                 // capacity changed: upload everything
        void markDirty(size_t slot);
    };

    // The world's render scene, made on first use.
    static RenderScene& of(World& world);

    void add(Camera& c);
    void remove(Camera& c);
    void add(Light& l);
    void remove(Light& l);
    void add(Renderer& r);
    void remove(Renderer& r);
    void add(ParticleSystem& p);
    void remove(ParticleSystem& p);
    void addInstance(MeshRenderer& r);
    void removeInstance(MeshRenderer& r);
    void addOverlay(OverlaySource& o);
    void removeOverlay(OverlaySource& o);

    // Enabled cameras, lowest depth first.
    std::vector<Camera*> cameras() const;
    Light* light() const { return mLights.empty() ? nullptr : mLights.front(); }
    const std::vector<Renderer*>& renderers() const { return mRenderers; }
    const std::vector<ParticleSystem*>& particleSystems() const { return mParticles; }
    std::vector<InstanceBatch>& batches() { return mBatches; }
    const std::vector<OverlaySource*>& overlays() const { return mOverlays; }
    size_t instanceCount() const;
    // Re-reads the matrices of instances whose transform moved since they were stored.
    void syncMovedInstances();

private:
    template <class T>
    static void addTo(std::vector<T*>& list, T& item);
    template <class T>
    static void removeFrom(std::vector<T*>& list, T& item);

    std::vector<Camera*> mCameras;
    std::vector<Light*> mLights;
    std::vector<Renderer*> mRenderers;
    std::vector<ParticleSystem*> mParticles;
    std::vector<InstanceBatch> mBatches;
    std::vector<OverlaySource*> mOverlays;
};

} // namespace eng
