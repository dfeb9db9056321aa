// RectTransform: the rectangle of an interface element inside its parent's rectangle:
// anchors (fractions of the parent), a pivot (fraction of itself), the pivot's
// position from the anchors, and the size beyond the anchors' span. Units are
// reference pixels of the canvas (540x960 by default).
//
// The object's Transform stays the pose holder: the interface lays out every frame
// and writes the pivot's place into the Transform's local x and y, so world positions
// of widgets are real. A local position set by code moves the anchored position by the
// same amount. Local rotation and scale (pop-ins, pulses) apply about the pivot.
// Depends on core.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace eng {

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    Vec2 anchoredPosition{0};
    Vec2 sizeDelta{100};

    enum class Axis { Horizontal, Vertical };
    // Sets the size along `axis` while the anchors stay where they are.
    void setSizeWithCurrentAnchors(Axis axis, float size);
    // The rectangle's size, valid after layout (the interface lays out each frame).
    Vec2 size() const { return mSize; }
    // Own rectangle relative to the pivot, after layout.
    Vec2 rectMin() const { return -pivot * mSize; }
    Vec2 rectMax() const { return (Vec2(1) - pivot) * mSize; }

    // Places the rectangle in a parent rectangle [parentMin, parentMax] (parent-local)
    // and writes the Transform; returns the size.
    void layout(const Vec2& parentMin, const Vec2& parentMax);

private:
    Vec2 mSize{100};
    Vec2 mParentSize{0};
    Vec2 mWritten{0};
    bool mHasWritten = false;
};

} // namespace eng
