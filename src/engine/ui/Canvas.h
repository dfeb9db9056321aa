// Canvas: the root of an interface tree. With no world camera it is drawn over
// everything in screen pixels; with one (the interface camera, which draws the
// "UIFront" layer) it stands `planeDistance` in front of that camera, filling its
// view, and is drawn after that camera's scene. Layout is in reference pixels,
// scaled to fit the screen.
// Depends on core, RectTransform and the render Camera.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace eng {

class Camera;

class Canvas : public Component {
public:
    Ref<Camera> worldCamera;
    Vec2 referenceResolution{540, 960};
    int sortingOrder = 0;
    float planeDistance = 10;
    // Fill the whole screen even where the interface's bottom inset is (see UiSystem).
    bool ignoreBottomInset = false;

    Camera* camera() const { return worldCamera.get(); }
    // Screen pixels per reference pixel.
    float scaleFactor(const Vec2& screen) const;

    void onEnable() override;
    void onDisable() override;
};

} // namespace eng
