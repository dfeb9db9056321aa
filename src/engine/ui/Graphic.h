// Graphic: an interface element that draws (Image, Text), with its colour. A
// selectable that targets it tints it for its pressed and disabled states without
// touching `color`, so code that sets the colour keeps it.
// Depends on core.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace eng {

class QuadBatch;

class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    void setColor(const Color& c) { color = c; }
    // The colour drawn: `color` times the selectable state's tint.
    Color drawnColor() const;
    void setStateTint(const Color& tint) { mStateTint = tint; }
    const Color& stateTint() const { return mStateTint; }

    // Appends the element's quads; `m` maps its local rectangle [min, max] to the
    // drawing space.
    virtual void build(QuadBatch& out, const Mat4& m, const Vec2& min, const Vec2& max) const = 0;

private:
    Color mStateTint{1, 1, 1, 1};
};

} // namespace eng
