/*
 * Lays out the canvases, routes the pointer to widgets and draws the interface as an overlay of
 * the render scene. Both target() and buildOverlay() lay the canvases out first when the frame
 * count shows it has not been done in this frame. Hit testing and drawing share sortedCanvases()
 * and walkDrawOrder(), so the last match under a pixel is also the one painted on top. A press is
 * held from one onInput() to the next as a raw pointer, with a weak reference beside it that tells
 * when the widget has died.
 */
#include "engine/ui/UiSystem.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {

// The rectangle an object's children lay out in: its own, or its parent's when it
// has no RectTransform (plain objects inside a canvas pass the space through).
struct Space {
    // Corners in the local coordinates of the transform whose children are being laid out.
    Vec2 min, max;
};

// Goes from parent to child, because a child's layout needs the finished rectangle above it. An
// inactive object is skipped with its whole subtree, whose rectangles then stay as they were.
void layoutChildren(Transform& t, const Space& space) {
    for (Transform* child : t.children()) {
        GameObject& g = child->gameObject();
        if (!g.activeSelf()) continue;
        Space inner = space;
        for (ParticleSystem* p : g.getComponents<ParticleSystem>()) p->drawnByInterface = true;
        if (auto* rt = g.getComponent<RectTransform>()) {
            rt->layout(space.min, space.max);
            inner = {rt->rectMin(), rt->rectMax()};
        } else {
            // Shifts the corners into the child's own coordinates: a space from -100 to 100
            // becomes -130 to 70 for a child standing at 30.
            inner = {space.min - Vec2(child->localPosition()), space.max - Vec2(child->localPosition())};
        }
        layoutChildren(*child, inner);
    }
}

// Visits a parent before its children and earlier siblings before later ones; the root itself is
// not visited. A return inside f leaves only that object, and the walk still goes on to its
// children.
template <class F>
void walkDrawOrder(Transform& t, F&& f) {
    for (Transform* child : t.children()) {
        if (!child->gameObject().activeSelf()) continue;
        f(*child);
        walkDrawOrder(*child, f);
    }
}

// Canvas units of the canvas root: its rectangle, centred on its transform.
Space canvasSpace(const Canvas& c, const Vec2& screen) {
    // A 540x960 screen with a scale factor of 0.5 gives 1080x1920 units, with corners (-540, -960)
    // and (540, 960).
    Vec2 size = screen / c.scaleFactor(screen);
    return {-size * 0.5f, size * 0.5f};
}

} // namespace

UiSystem& UiSystem::of(World& world) {
    if (auto* s = world.system<UiSystem>()) return *s;
    auto& s = world.addSystem<UiSystem>();
    // Done only when the system is created, so the overlay is added once for a world however often
    // of() is called.
    RenderScene::of(world).addOverlay(s);
    s.mOverlayAdded = true;
    return s;
}

UiSystem::~UiSystem() = default;

void UiSystem::add(Canvas& c) {
    // A canvas listed twice would be laid out and drawn twice. The list holds plain pointers, so a
    // canvas has to be removed before it is destroyed.
    if (std::find(mCanvases.begin(), mCanvases.end(), &c) == mCanvases.end()) mCanvases.push_back(&c);
}

void UiSystem::remove(Canvas& c) { std::erase(mCanvases, &c); }

// At least one pixel each way, since layoutCanvas() divides by the height.
Vec2 UiSystem::screen() const { return glm::max(world()->input().screenSize, Vec2(1)); }

std::vector<Canvas*> UiSystem::sortedCanvases() const {
    // As drawn: camera canvases after their camera's scene, cameras by depth, then the
    // screen canvases over everything; within each, by sorting order.
    std::vector<Camera*> cameras = RenderScene::of(*world()).cameras();
    // A camera's position in the scene's list is its rank: with three cameras they rank 0 to 2 and
    // screen canvases 3. A canvas whose camera is not in the list gets -1 and is left out of both
    // drawing and presses.
    auto rank = [&](const Canvas* c) {
        if (!c->camera()) return static_cast<int>(cameras.size());
        auto it = std::find(cameras.begin(), cameras.end(), c->camera());
        return it == cameras.end() ? -1 : static_cast<int>(it - cameras.begin());
    };
    std::vector<Canvas*> out;
    for (Canvas* c : mCanvases)
        if (rank(c) >= 0) out.push_back(c);
    // Stable, so canvases of equal rank and sorting order keep the order in which they were added.
    std::stable_sort(out.begin(), out.end(), [&](Canvas* a, Canvas* b) {
        int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a->sortingOrder < b->sortingOrder;
    });
    return out;
}

// The part of the screen a canvas may fill: 540x960 with an inset of 100 gives 540x860 starting
// 100 pixels up. The inset is capped so that one row of pixels always remains.
UiSystem::Area UiSystem::areaOf(const Canvas& c, const Vec2& scr) const {
    if (c.ignoreBottomInset || mBottomInset <= 0) return {scr, 0};
    float inset = std::min(mBottomInset, scr.y - 1);
    return {Vec2(scr.x, scr.y - inset), inset};
}

void UiSystem::layoutCanvas(Canvas& c, const Vec2& scr) {
    Transform& t = c.transform();
    const Area area = areaOf(c, scr);
    float s = c.scaleFactor(area.size);
    Space space = canvasSpace(c, area.size);
    if (Camera* cam = c.camera()) {
        // Stand in front of the camera, filling its view at that distance (above the inset).
        float d = std::clamp(c.planeDistance, cam->nearClip, cam->farClip);
        // The height of the view in world units at distance d. A perspective camera of 60 degrees
        // at distance 10 sees about 11.5 units, while an orthographic one sees the same at any
        // distance.
        float viewHeight = cam->orthographic ? 2 * cam->orthographicSize
                                             : 2 * d * std::tan(cam->fieldOfView * math::kDeg2Rad / 2);
        float perPixel = viewHeight / scr.y;
        // World size of one canvas unit. With a view 10 units high on 1000 pixels and an inset of
        // 100, a pixel is 0.01, the free area is 9 units high, and a canvas 1800 units high gets a
        // scale of 0.005.
        float unit = perPixel * area.size.y / (space.max.y - space.min.y);
        // The middle of the free area lies half the inset above the middle of the screen, hence
        // the step along the camera's up axis.
        Vec3 centre = cam->transform().position() + cam->transform().forward() * d +
                      cam->transform().up() * (area.bottom * 0.5f * perPixel);
        t.setPositionAndRotation(centre, cam->transform().rotation());
        t.setLocalScale(Vec3(unit, unit, unit));
    } else {
        // For a screen canvas one world unit is one pixel, with the origin at the bottom left.
        // contains() relies on this when it takes the pixel as a world point.
        t.setPositionAndRotation(Vec3(area.size.x * 0.5f, area.bottom + area.size.y * 0.5f, 0), math::identity());
        t.setLocalScale(Vec3(s, s, 1));
    }
    if (auto* rt = c.gameObject().getComponent<RectTransform>()) {
        // The root's rectangle is the canvas itself.
        rt->anchorMin = rt->anchorMax = Vec2(0.5f);
        rt->pivot = Vec2(0.5f);
        rt->sizeDelta = space.max - space.min;
    }
    layoutChildren(t, space);
}

void UiSystem::layout() {
    Vec2 scr = screen();
    for (Canvas* c : mCanvases) layoutCanvas(*c, scr);
    // The stamp keeps target() and buildOverlay() from repeating the work. A widget changed later
    // in the same frame keeps its old rectangle until layout() is called again.
    mLaidOutFrame = world()->time().frameCount;
}

// Turns the pixel into a world point and that into the widget's local coordinates, so moved,
// turned and scaled widgets need no special case. It uses the rectangles of the last layout and
// does not refresh them. Points on the edge count as inside.
bool UiSystem::contains(RectTransform& rect, const Vec2& pixel) {
    Canvas* canvas = rect.gameObject().getComponentInParent<Canvas>();
    if (!canvas) return false;
    Vec3 world;
    if (Camera* cam = canvas->camera()) {
        math::Ray ray = cam->screenPointToRay(pixel);
        math::Plane plane(canvas->transform().forward(), canvas->transform().position());
        float dist = 0;
        // The view ray does not meet the canvas plane, so nothing on it can be under the pixel.
        if (!plane.raycast(ray, dist)) return false;
        world = ray.point(dist);
    } else {
        world = Vec3(pixel, 0);
    }
    Vec3 local = rect.transform().inverseTransformPoint(world);
    Vec2 lo = rect.rectMin(), hi = rect.rectMax();
    return local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y;
}

UiSystem::Target UiSystem::target(const Vec2& pixel) {
    if (mLaidOutFrame != world()->time().frameCount) layout();
    // Whatever is drawn last under the pixel takes the press: a selectable by its own
    // rectangle, or a raycast-target graphic for the selectable it belongs to. A graphic
    // of no selectable (a panel, a backdrop) takes it for nobody; a selectable that
    // cannot act, and what it holds, lets it through.
    Target top;
    for (Canvas* c : sortedCanvases()) {
        Camera* cam = c->camera();
        walkDrawOrder(c->transform(), [&](Transform& t) {
            GameObject& g = t.gameObject();
            // The same layer test as in buildOverlay(): what the camera does not draw cannot be
            // pressed.
            if (cam && !cam->drawsLayer(g.layer())) return;
            auto* rt = g.getComponent<RectTransform>();
            if (!rt) return;
            Selectable* own = nullptr;
            for (Selectable* s : g.getComponents<Selectable>())
                if (s->isInteractable()) own = s;
            if (!own) {
                bool raycast = false;
                for (Graphic* gr : g.getComponents<Graphic>())
                    if (gr->enabled() && gr->raycastTarget) raycast = true;
                if (!raycast) return;
                if (Selectable* owner = g.getComponentInParent<Selectable>()) {
                    if (!owner->isInteractable()) return;
                    own = owner;
                }
            }
            // Each match replaces the one before, so the last drawn wins. A panel arrives with own
            // still null and so also clears a selectable found beneath it.
            if (contains(*rt, pixel)) top = {own, true};
        });
    }
    return top;
}

Selectable* UiSystem::hit(const Vec2& pixel) { return target(pixel).selectable; }

// Runs the stale check, then a new press, then the held press. A press and release seen in the
// same frame pass through both blocks and still make a click.
void UiSystem::onInput() {
    Input& in = world()->input();
    // The widget may have been destroyed since the last frame; the raw pointer is dropped here
    // before anything reads through it.
    if (!mPressedRef.lock()) mPressed = nullptr;
    if (in.pointerPressedThisFrame()) {
        Target t = target(in.pointerPosition());
        mPressed = t.selectable;
        if (mPressed) mPressedRef = mPressed->weak_from_this();
        // Also set when a panel took the press and no selectable did, so the game does not react
        // to it either.
        if (t.onInterface) in.setCapturedByInterface(true);
    }
    if (mPressed) {
        Selectable* s = mPressed;
        auto* rt = s->gameObject().getComponent<RectTransform>();
        bool over = rt && contains(*rt, in.pointerPosition());
        // The raw pointer is asked because a captured pointer reads as not held. Its state also
        // ends a press whose release was not reported.
        if (in.pointerReleasedThisFrame() || !in.rawPointer().held) {
            // Cleared before onClick(), which may run any listener, so code called from there
            // already finds pressed() null.
            mPressed = nullptr;
            mPressedRef.reset();
            s->setPressed(false);
            s->refreshState();
            if (over && s->isInteractable()) s->onClick();
        } else {
            // Sliding off the widget lets it up and sliding back presses it again; only the place
            // of the release decides on the click.
            s->setPressed(over);
        }
    }
}

void UiSystem::onSceneUnloading() {
    mPressed = nullptr;
    mPressedRef.reset();
}

// Draws only the canvases that belong to the given camera; null selects the screen canvases, whose
// world coordinates already are pixels.
void UiSystem::buildOverlay(const Camera* camera, const Vec2& scr, QuadBatch& out) {
    if (mLaidOutFrame != world()->time().frameCount) layout();
    for (Canvas* c : sortedCanvases()) {
        if (c->camera() != camera) continue;
        // A camera canvas is drawn in world space, so project its vertices to pixels.
        Mat4 toPixels(1);
        if (camera) {
            Mat4 ndcToPixels = glm::mat4(1);
            // Maps -1..1 to 0..size on both axes: on a screen 540 wide, x = 0.5 becomes 0.5 * 270
            // + 270 = 405.
            ndcToPixels[0][0] = scr.x / 2;
            ndcToPixels[1][1] = scr.y / 2;
            ndcToPixels[3][0] = scr.x / 2;
            ndcToPixels[3][1] = scr.y / 2;
            // Every point of the canvas plane has the same clip w; divide it out here.
            Vec4 centre = camera->viewProjection() * Vec4(c->transform().position(), 1);
            float w = std::abs(centre.w) > 1e-6f ? centre.w : 1.0f;
            // The whole clip vector, w included: the pixel offset must not be scaled by w.
            toPixels = ndcToPixels * Mat4(1 / w) * camera->viewProjection();
        }
        float pixelsPerUnit = c->scaleFactor(areaOf(*c, scr).size);
        walkDrawOrder(c->transform(), [&](Transform& t) {
            GameObject& g = t.gameObject();
            if (camera && !camera->drawsLayer(g.layer())) return;
            auto* rt = g.getComponent<RectTransform>();
            Mat4 m = toPixels * t.localToWorldMatrix();
            for (Graphic* gr : g.getComponents<Graphic>()) {
                if (!gr->enabled() || !rt) continue;
                // The state is refreshed before build(), so the graphic is drawn with the current
                // look of its selectable.
                if (auto* s = g.getComponent<Selectable>(); s && s->targetGraphic.get() == gr) s->refreshState();
                gr->build(out, m, rt->rectMin(), rt->rectMax());
            }
            for (ParticleSystem* p : g.getComponents<ParticleSystem>()) {
                if (!p->enabled()) continue;
                auto tex = p->sprite ? p->sprite->texture : nullptr;
                float half = p->startSize * 0.5f * pixelsPerUnit;
                for (const Particle& q : p->particles()) {
                    // Particle positions are world positions, so the object's own matrix is left
                    // out.
                    Vec3 centre(toPixels * Vec4(q.position, 1));
                    centre.z = 0;
                    half = q.size * 0.5f * pixelsPerUnit;
                    const float a = q.rotation * math::kDeg2Rad;
                    // h is the half-width turned by the rotation and v is h turned a further
                    // quarter. At half = 10 without rotation, a centre of (100, 100) gives corners
                    // (90, 90), (110, 90), (110, 110) and (90, 110).
                    const Vec3 h(std::cos(a) * half, std::sin(a) * half, 0), v(-h.y, h.x, 0);
                    Vec3 k[4] = {centre - h - v, centre + h - v, centre + h + v, centre - h + v};
                    out.add(tex, k, Vec2(0), Vec2(1), q.color.toVec4(), p->additive);
                }
            }
        });
    }
}

} // namespace eng
