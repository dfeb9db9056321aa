/*
 * Derives an element's size and pivot position from its parent's rectangle and writes the position
 * to the Transform, after taking outside moves of the Transform into anchoredPosition.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Transform.h"

namespace eng {

void RectTransform::setSizeWithCurrentAnchors(Axis axis, float size) {
    int i = axis == Axis::Horizontal ? 0 : 1;
    // Uses the parent size of the last layout(), which is zero before the first.
    float span = (anchorMax[i] - anchorMin[i]) * mParentSize[i];
    sizeDelta[i] = size - span;
    mSize[i] = size;
}

void RectTransform::layout(const Vec2& parentMin, const Vec2& parentMax) {
    Transform& t = transform();
    Vec3 local = t.localPosition();
    // Code moved the object since the last layout: carry that into the anchors' offset.
    if (mHasWritten && (local.x != mWritten.x || local.y != mWritten.y))
        anchoredPosition += Vec2(local.x, local.y) - mWritten;
    mParentSize = parentMax - parentMin;
    Vec2 a0 = parentMin + anchorMin * mParentSize, a1 = parentMin + anchorMax * mParentSize;
    // With anchors 0 and 1, a parent 540 wide and a sizeDelta of -40, the width is 500; negative
    // results become 0.
    mSize = glm::max(a1 - a0 + sizeDelta, Vec2(0));
    Vec2 p = a0 + (a1 - a0) * pivot + anchoredPosition;
    if (local.x != p.x || local.y != p.y) t.setLocalPosition(Vec3(p, local.z));
    mWritten = p;
    mHasWritten = true;
}

} // namespace eng
