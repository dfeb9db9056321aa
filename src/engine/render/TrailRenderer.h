// TrailRenderer: a ribbon behind a moving object. Each late update it records the
// object's position when it moved at least `minVertexDistance`; points older than
// `time` seconds (scaled) drop off. Width and colour run from start (newest) to end
// (oldest). The ribbon faces the camera when drawn.
// Depends on Renderer and core.
#pragma once

#include "engine/render/Renderer.h"

#include <deque>

namespace eng {

class TrailRenderer : public Renderer {
public:
    float time = 1;
    float startWidth = 0.2f;
    float endWidth = 0;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.05f;
    bool emitting = true;

    struct Point {
        Vec3 position;
        double born;
    };
    const std::deque<Point>& points() const { return mPoints; }
    void clear() { mPoints.clear(); }
    double now() const;

    void lateUpdate() override;

private:
    std::deque<Point> mPoints;
};

} // namespace eng
