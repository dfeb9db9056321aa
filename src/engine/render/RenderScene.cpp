/*
 * Keeps plain lists of what a world can draw, and packs instanced meshes into dense arrays that
 * can be uploaded as they are. The lists hold bare pointers, so an item must be removed before it
 * dies. An instanced renderer carries its batch index and slot, which addInstance and
 * removeInstance keep in step with the arrays. Changed slots are noted in a dirty range that the
 * render system reads and resets.
 */
#include "engine/render/RenderScene.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>

namespace eng {

void RenderScene::InstanceBatch::markDirty(size_t slot) {
    // One half-open range covers all changes; begin at or past end means clean. Marking slots 3
    // and 9 gives 3 to 10, so the slots between are uploaded too.
    if (dirtyBegin >= dirtyEnd) {
        dirtyBegin = slot;
        dirtyEnd = slot + 1;
    } else {
        dirtyBegin = std::min(dirtyBegin, slot);
        dirtyEnd = std::max(dirtyEnd, slot + 1);
    }
}

RenderScene& RenderScene::of(World& world) {
    if (auto* s = world.system<RenderScene>()) return *s;
    return world.addSystem<RenderScene>();
}

template <class T>
void RenderScene::addTo(std::vector<T*>& list, T& item) {
    // Adding an item twice leaves one entry, so a single remove is enough.
    if (std::find(list.begin(), list.end(), &item) == list.end()) list.push_back(&item);
}
template <class T>
void RenderScene::removeFrom(std::vector<T*>& list, T& item) {
    // Order matters for the renderer list only as drawing order among equals; keep it.
    auto it = std::find(list.begin(), list.end(), &item);
    if (it != list.end()) list.erase(it);
}

void RenderScene::add(Camera& c) { addTo(mCameras, c); }
void RenderScene::remove(Camera& c) { removeFrom(mCameras, c); }
void RenderScene::add(Light& l) { addTo(mLights, l); }
void RenderScene::remove(Light& l) { removeFrom(mLights, l); }
void RenderScene::add(Renderer& r) { addTo(mRenderers, r); }
void RenderScene::remove(Renderer& r) { removeFrom(mRenderers, r); }
void RenderScene::add(ParticleSystem& p) { addTo(mParticles, p); }
void RenderScene::remove(ParticleSystem& p) { removeFrom(mParticles, p); }
void RenderScene::addOverlay(OverlaySource& o) { addTo(mOverlays, o); }
void RenderScene::removeOverlay(OverlaySource& o) { removeFrom(mOverlays, o); }

std::vector<Camera*> RenderScene::cameras() const {
    std::vector<Camera*> out = mCameras;
    // The sort is stable and works on a copy: cameras of equal depth stay in the order they were
    // added.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

void RenderScene::addInstance(MeshRenderer& r) {
    if (r.instanceBatch >= 0) return;
    const auto& mesh = r.meshData();
    const auto& material = r.drawMaterial(0);
    int layer = r.gameObject().layer();
    size_t index = 0;
    for (; index < mBatches.size(); ++index)
        if (mBatches[index].mesh == mesh && mBatches[index].material == material && mBatches[index].layer == layer)
            break;
    // Nothing here erases a batch, even an empty one, so the index stored in each renderer stays
    // valid.
    if (index == mBatches.size()) mBatches.push_back(InstanceBatch{mesh, material, layer, {}, {}, {}, {}, 0, 0, true});
    auto& b = mBatches[index];
    // Checked before the push: a full vector is about to grow, and the GPU buffer sized from its
    // capacity must then be made anew.
    if (b.matrices.size() == b.matrices.capacity()) b.resized = true;
    r.instanceBatch = static_cast<int>(index);
    r.instanceSlot = b.matrices.size();
    b.matrices.push_back(r.transform().localToWorldMatrix());
    b.colors.push_back(r.color.toVec4());
    b.owners.push_back(&r);
    b.stamps.push_back(r.transform().worldStamp());
    b.markDirty(r.instanceSlot);
}

void RenderScene::removeInstance(MeshRenderer& r) {
    // A renderer in no batch, or with an index past the list, is only reset, so removing twice
    // does no harm.
    if (r.instanceBatch < 0 || r.instanceBatch >= static_cast<int>(mBatches.size())) {
        r.instanceBatch = -1;
        return;
    }
    auto& b = mBatches[r.instanceBatch];
    size_t slot = r.instanceSlot, last = b.matrices.size() - 1;
    // Swap the last copy into the hole so the batch stays dense.
    if (slot != last) {
        b.matrices[slot] = b.matrices[last];
        b.colors[slot] = b.colors[last];
        b.owners[slot] = b.owners[last];
        b.stamps[slot] = b.stamps[last];
        // The moved copy's owner must learn its new slot, or its own later removal would take out
        // the wrong entry.
        b.owners[slot]->instanceSlot = slot;
        b.markDirty(slot);
    }
    b.matrices.pop_back();
    b.colors.pop_back();
    b.owners.pop_back();
    b.stamps.pop_back();
    r.instanceBatch = -1;
}

void RenderScene::syncMovedInstances() {
    for (auto& b : mBatches)
        for (size_t i = 0; i < b.owners.size(); ++i) {
            // Comparing stamps avoids rebuilding matrices for things that stand still. Only the
            // matrix is refreshed here; the colour stays as stored.
            uint64_t stamp = b.owners[i]->transform().worldStamp();
            if (stamp == b.stamps[i]) continue;
            b.stamps[i] = stamp;
            b.matrices[i] = b.owners[i]->transform().localToWorldMatrix();
            b.markDirty(i);
        }
}

size_t RenderScene::instanceCount() const {
    size_t n = 0;
    for (auto& b : mBatches) n += b.matrices.size();
    return n;
}

} // namespace eng
