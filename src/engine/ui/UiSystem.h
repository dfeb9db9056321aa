// UiSystem: the interface's part of the frame. Made on first use by a canvas.
//
// Layout: every frame, each canvas's rectangle tree is laid out and written into the
// Transforms (see RectTransform). Routing, right after the frame's input is read: a
// press that begins on an active, interactable button or toggle belongs to the
// interface: the game's pointer reads as not held until it is released. A click is a
// press and a release on the same widget; the widget on top (drawn last) wins, and a
// raycast-target graphic on top (a panel) takes the press away from what lies under it.
// Drawing: as an overlay of the render scene, canvases in sorting order, each in
// hierarchy order (later siblings on top); particle systems inside a canvas are drawn
// in their place among the widgets.
// Depends on core, the render scene and the widgets.
#pragma once

#include "engine/core/World.h"
#include "engine/render/RenderScene.h"

#include <algorithm>
#include <vector>

namespace eng {

class Canvas;
class Selectable;
class RectTransform;

class UiSystem : public World::System, public OverlaySource {
public:
    static UiSystem& of(World& world);
    ~UiSystem() override;

    void add(Canvas& c);
    void remove(Canvas& c);
    const std::vector<Canvas*>& canvases() const { return mCanvases; }

    // Lays out every canvas for the current screen size (done each frame; call it
    // after changing widgets when their world positions are needed at once).
    void layout();
    // What a press at the pixel (origin bottom-left) lands on: the interactable
    // selectable it belongs to (null when a panel or a disabled widget on top takes it),
    // and whether the interface takes it at all.
    struct Target {
        Selectable* selectable = nullptr;
        bool onInterface = false;
    };
    Target target(const Vec2& pixel);
    // The selectable a press at the pixel would press, or null.
    Selectable* hit(const Vec2& pixel);
    // Whether the pixel lies inside the widget's rectangle as drawn.
    bool contains(RectTransform& rect, const Vec2& pixel);
    Selectable* pressed() const { return mPressed; }
    // Screen pixels along the bottom edge that something outside the interface covers
    // (an advertisement's strip): canvases lay out and scale into the rest of the
    // screen, but those that ignore the inset.
    void setBottomInset(float pixels) { mBottomInset = std::max(pixels, 0.0f); }
    float bottomInset() const { return mBottomInset; }

    void onInput() override;
    void onSceneUnloading() override;
    void buildOverlay(const Camera* camera, const Vec2& screen, QuadBatch& out) override;

private:
    struct Area {
        Vec2 size;
        float bottom = 0;
    };
    Area areaOf(const Canvas& c, const Vec2& screen) const;
    void layoutCanvas(Canvas& c, const Vec2& screen);
    std::vector<Canvas*> sortedCanvases() const;
    Vec2 screen() const;

    std::vector<Canvas*> mCanvases;
    Selectable* mPressed = nullptr;
    std::weak_ptr<Component> mPressedRef;
    long mLaidOutFrame = -1;
    bool mOverlayAdded = false;
    float mBottomInset = 0;
};

} // namespace eng
