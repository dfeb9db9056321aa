/*
 * Ages a trail and extends it: points are appended in time order, so expired ones leave from the
 * front, and they keep expiring while emitting is off.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace eng {

double TrailRenderer::now() const { return world() ? world()->time().time : 0.0; }

void TrailRenderer::lateUpdate() {
    double t = now();
    while (!mPoints.empty() && t - mPoints.front().born > time) mPoints.pop_front();
    if (!emitting) return;
    Vec3 p = transform().position();
    if (mPoints.empty() || glm::length(p - mPoints.back().position) >= minVertexDistance) mPoints.push_back({p, t});
}

} // namespace eng
