/*
 * Builds the ad screen and the banner strip in code under one persistent root object, and switches
 * parts of it on and off. Attach comes first and rebuilds everything when the world changes; until
 * then the setters only store their values or do nothing. ShowCreative, SetCountdown, Animate and
 * HideCreative then drive the full-screen ad. While it is up, the game's camera-less canvases are
 * disabled and remembered in mCovered, and hiding the ad enables them again. Banner visibility is
 * worked out in a single place from three stored flags and whether an ad is on screen.
 */
#include "services/HouseAdView.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Far below every level, where no game camera looks.
const eng::Vec3 STAND_POSITION{0, -5000, 0};
// The bike sways about a three-quarter view, never turning its back.
constexpr float SWAY_CENTRE_DEGREES = -60;
// Degrees to either side of the centre, so the yaw runs between -80 and -40.
constexpr float SWAY_DEGREES = 20;
// One full sway takes 2π / 0.9, about 7 seconds.
constexpr float SWAY_SPEED = 0.9f; // radians of the sway per second
// In canvas units; BannerHeight multiplies it by the canvas scale to get screen pixels.
constexpr float BANNER_HEIGHT = 84;

const eng::Color INK{0.13f, 0.16f, 0.24f, 1};
const eng::Color GOLD{1.0f, 0.78f, 0.18f, 1};
const eng::Color WHITE{1, 1, 1, 1};
const eng::Color GREEN{0.3f, 0.78f, 0.35f, 1};

// The defaults describe a 100 by 100 box centred on its parent.
struct Rect {
    eng::Vec2 anchorMin{0.5f}, anchorMax{0.5f};
    eng::Vec2 position{0};
    eng::Vec2 size{100};
};

// The layer is set on each widget separately. Under the ad canvas it has to be WIDGET_LAYER, the
// only layer the ad camera draws.
eng::GameObject& Widget(eng::World& w, eng::Transform& parent, const std::string& name, const Rect& r, int layer) {
    eng::GameObject& g = w.createObject(name, &parent);
    g.setLayer(layer);
    auto& rt = g.addComponent<eng::RectTransform>();
    rt.anchorMin = r.anchorMin;
    rt.anchorMax = r.anchorMax;
    rt.anchoredPosition = r.position;
    rt.sizeDelta = r.size;
    return g;
}

// Pictures do not take presses by default, so decoration cannot block what lies beneath; the
// banner strip turns this back on for itself.
eng::Image& AddImage(eng::GameObject& g, const std::string& sprite, const eng::Color& color) {
    auto& image = g.addComponent<eng::Image>();
    if (!sprite.empty()) image.setSprite(eng::Sprite::named(sprite));
    image.color = color;
    image.raycastTarget = false;
    return image;
}

eng::Text& AddText(eng::GameObject& g, const std::string& text, float size, const eng::Color& color) {
    auto& t = g.addComponent<eng::Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.raycastTarget = false;
    return t;
}

// Anchors at opposite corners with no extra size make a widget cover its parent exactly.
const Rect FULL{{0, 0}, {1, 1}, {0, 0}, {0, 0}};

} // namespace

eng::GameObject* HouseAdView::Root() const { return mRoot.get(); }

// Cheap enough for each pump: it builds only when the root is gone or the world is a different
// one.
void HouseAdView::Attach(eng::World& world) {
    if (mRoot && mWorld == &world) return;
    Build(world);
}

void HouseAdView::Build(eng::World& w) {
    mWorld = &w;
    // The new stand is empty, so the remembered skin is reset; otherwise PlaceBike would skip
    // loading the same bike again.
    mBikeSkin = -1;
    eng::GameObject& root = w.createObject("HouseAds");
    // Keeps the ad objects alive when the game loads another scene.
    w.dontDestroyOnLoad(root);
    mRoot = root;

    // The creative: its own camera clears the screen and carries the canvas ...
    eng::GameObject& creative = w.createObject("Creative", &root.transform());
    mCreative = creative;
    eng::GameObject& cameraObject = w.createObject("AdCamera", &creative.transform());
    cameraObject.transform().setPosition(STAND_POSITION + eng::Vec3(0, 0, -200));
    auto& camera = cameraObject.addComponent<eng::Camera>();
    // The three drawing steps depend on order: this camera at 90 clears to a colour and draws the
    // canvas, then the model camera at 91 clears depth only, so the bike lands on top of the
    // picture already there.
    camera.depth = 90;
    camera.clear = "color";
    camera.backgroundColor = eng::Color(0.58f, 0.78f, 0.96f, 1);
    camera.cullingMask = eng::Layers::mask(WIDGET_LAYER);

    eng::GameObject& canvasObject = w.createObject("AdCanvas", &creative.transform());
    canvasObject.setLayer(WIDGET_LAYER);
    canvasObject.addComponent<eng::RectTransform>();
    auto& canvas = canvasObject.addComponent<eng::Canvas>();
    canvas.worldCamera = camera.refAs<eng::Camera>();
    canvas.sortingOrder = 100;
    // The bottom inset makes room for the banner, which is hidden during a full-screen ad, so this
    // canvas uses the whole height.
    canvas.ignoreBottomInset = true;
    eng::Transform& c = canvasObject.transform();

    // ... a blocker takes every press that misses the close button ...
    eng::GameObject& blocker = Widget(w, c, "Blocker", FULL, WIDGET_LAYER);
    mBackground = AddImage(blocker, "sky", WHITE).refAs<eng::Image>();
    auto& blockerButton = blocker.addComponent<eng::Button>();
    // A press outside the close button counts as a click on the ad. The callback is looked up at
    // press time, so the owner can set or clear it after the build.
    blockerButton.addClickListener([this] {
        if (onClick) onClick();
    });

    eng::GameObject& tag = Widget(w, c, "Tag", {{0, 1}, {0, 1}, {58, -40}, {84, 40}}, WIDGET_LAYER);
    AddImage(tag, "button", eng::Color(0, 0, 0, 0.35f));
    eng::GameObject& tagText = Widget(w, tag.transform(), "Text", FULL, WIDGET_LAYER);
    AddText(tagText, "AD", 24, WHITE);

    eng::GameObject& title = Widget(w, c, "Title", {{0.5f, 1}, {0.5f, 1}, {0, -170}, {500, 90}}, WIDGET_LAYER);
    mTitle = AddText(title, "", 54, INK).refAs<eng::Text>();
    eng::GameObject& subtitle = Widget(w, c, "Subtitle", {{0.5f, 1}, {0.5f, 1}, {0, -240}, {500, 50}}, WIDGET_LAYER);
    mSubtitle = AddText(subtitle, "", 30, INK).refAs<eng::Text>();

    eng::GameObject& panel = Widget(w, c, "LevelPanel", {{0.5f, 0}, {0.5f, 0}, {0, 250}, {460, 120}}, WIDGET_LAYER);
    AddImage(panel, "panel", WHITE);
    eng::GameObject& levelLine = Widget(w, panel.transform(), "Text", FULL, WIDGET_LAYER);
    mLevelLine = AddText(levelLine, "", 34, INK).refAs<eng::Text>();

    eng::GameObject& bar = Widget(w, c, "Progress", {{0.5f, 0}, {0.5f, 0}, {0, 140}, {420, 26}}, WIDGET_LAYER);
    AddImage(bar, "button", eng::Color(0, 0, 0, 0.25f));
    mProgressBar = bar;
    eng::GameObject& fill = Widget(w, bar.transform(), "Fill", {{0, 0}, {0, 1}, {0, 0}, {0, 0}}, WIDGET_LAYER);
    // With the pivot on the left edge the fill grows to the right. SetCountdown moves only its
    // right anchor: progress 0.4 of the 420 wide bar gives 168.
    fill.getComponent<eng::RectTransform>()->pivot = eng::Vec2(0, 0.5f);
    mProgressFill = AddImage(fill, "button", GOLD).refAs<eng::Image>();

    eng::GameObject& countdown = Widget(w, c, "Countdown", {{0.5f, 0}, {0.5f, 0}, {0, 90}, {500, 50}}, WIDGET_LAYER);
    mCountdown = AddText(countdown, "", 30, INK).refAs<eng::Text>();

    eng::GameObject& close = Widget(w, c, "ButtonClose", {{1, 1}, {1, 1}, {-64, -64}, {92, 92}}, WIDGET_LAYER);
    auto& closeImage = AddImage(close, "circle", eng::Color(0, 0, 0, 0.55f));
    auto& closeButton = close.addComponent<eng::Button>();
    closeButton.targetGraphic = closeImage.refAs<eng::Graphic>();
    closeButton.addClickListener([this] {
        if (onClose) onClose();
    });
    mCloseButton = close;
    eng::GameObject& closeLabel = Widget(w, close.transform(), "Text", FULL, WIDGET_LAYER);
    mCloseLabel = AddText(closeLabel, "X", 40, WHITE).refAs<eng::Text>();

    // ... and a second camera draws the bike over the canvas.
    eng::GameObject& modelCamera = w.createObject("AdModelCamera", &creative.transform());
    modelCamera.transform().setPosition(STAND_POSITION + eng::Vec3(0, 1.4f, -9));
    modelCamera.transform().setRotation(eng::math::euler(eng::Vec3(6, 0, 0)));
    auto& model = modelCamera.addComponent<eng::Camera>();
    model.depth = 91;
    model.clear = "depth";
    model.fieldOfView = 30;
    // The bike sits on its own layer, so the widget camera does not draw it and this one does not
    // draw the widgets.
    model.cullingMask = eng::Layers::mask(MODEL_LAYER);
    mModelCamera = modelCamera;
    eng::GameObject& stand = w.createObject("BikeStand", &creative.transform());
    stand.transform().setPosition(STAND_POSITION);
    mBikeStand = stand.transform().refAs<eng::Transform>();
    // Starts hidden; IsCreativeShown reads this active state, so no separate flag has to be kept
    // in step.
    creative.setActive(false);

    // The banner: drawn over everything along the bottom edge; it takes the presses on
    // it, and the game's interface keeps clear of it (the bottom inset).
    eng::GameObject& bannerCanvas = w.createObject("BannerCanvas", &root.transform());
    bannerCanvas.addComponent<eng::RectTransform>();
    auto& bannerCanvasComponent = bannerCanvas.addComponent<eng::Canvas>();
    bannerCanvasComponent.sortingOrder = 90;
    // The strip is what the inset makes room for, so it must not be moved up by it.
    bannerCanvasComponent.ignoreBottomInset = true;
    mBanner = bannerCanvas;
    // Anchored to both bottom corners and centred at half its height: 42 up and 84 tall, so it
    // covers 0 to 84.
    eng::GameObject& strip =
        Widget(w, bannerCanvas.transform(), "Banner", {{0, 0}, {1, 0}, {0, BANNER_HEIGHT / 2}, {0, BANNER_HEIGHT}}, 0);
    // Uses the stored colour, so one set before the build, or in an earlier world, is kept.
    mBannerBackground = AddImage(strip, "", mBannerColor).refAs<eng::Image>();
    mBannerBackground->raycastTarget = true;
    eng::GameObject& content = Widget(w, strip.transform(), "Content", FULL, 0);
    mBannerContent = content;
    eng::GameObject& coin = Widget(w, content.transform(), "Coin", {{0, 0.5f}, {0, 0.5f}, {52, 0}, {56, 56}}, 0);
    AddImage(coin, "coin", WHITE);
    eng::GameObject& line = Widget(w, content.transform(), "Text", {{0, 0}, {1, 1}, {30, 0}, {-80, 0}}, 0);
    AddText(line, "Twelve bikes in the garage!", 28, GOLD);
    bannerCanvas.setActive(false);
    // The banner flags outlive a rebuild, so a banner that was loaded and visible appears again in
    // the new world.
    RefreshBanner();
}

void HouseAdView::PlaceBike(int skin) {
    // The same skin keeps its existing copy; only a change of bike pays for loading and preparing
    // a prefab.
    if (!mBikeStand || !mWorld || skin == mBikeSkin) return;
    for (eng::Transform* child : mBikeStand->children()) mWorld->destroy(child->gameObject());
    // Recorded before the load, so a prefab that is missing is not tried again while the same skin
    // is asked for.
    mBikeSkin = skin;
    const std::string path = "Motor/" + std::to_string(skin);
    auto prefab = eng::Resources::loadPrefab(path);
    if (!prefab) return; // the loader has said why
    // The copy hangs under the stand, so turning the stand turns the bike.
    eng::GameObject& copy = mWorld->instantiate(*prefab, mBikeStand.get(), false);
    // Speed zero holds the pose, leaving the sway as the only movement.
    if (auto* animator = copy.getComponent<eng::Animator>()) animator->setSpeed(0);
    // A picture only: no physics, on the layer only the ad's model camera draws.
    std::deque<eng::Transform*> queue{&copy.transform()};
    // Walks the whole copy breadth first, because layer, body and colliders are set object by
    // object; a part left out would be missing from the model camera's picture or could still take
    // part in physics.
    while (!queue.empty()) {
        eng::Transform* t = queue.front();
        queue.pop_front();
        eng::GameObject& g = t->gameObject();
        g.setLayer(MODEL_LAYER);
        if (auto* body = g.getComponent<eng::Rigidbody>()) body->setKinematic(true);
        for (eng::Collider* collider : g.getComponents<eng::Collider>()) collider->setEnabled(false);
        for (eng::Transform* child : t->children()) queue.push_back(child);
    }
}

void HouseAdView::ShowCreative(const Creative& creative) {
    if (!mCreative) return;
    mCreative->setActive(true);
    PlaceBike(creative.skin);
    mSwayTime = 0;
    // Matches what Animate computes at time zero, where the sine is 0, so the first frame does not
    // jump.
    if (mBikeStand) mBikeStand->setRotation(eng::math::euler(eng::Vec3(0, SWAY_CENTRE_DEGREES, 0)));
    if (mTitle) mTitle->text = creative.rewarded ? "WATCH & EARN" : "NEW RIDE!";
    if (mSubtitle) mSubtitle->text = creative.rewarded ? "your reward is on its way" : "a fresh ride for every road";
    if (mLevelLine) mLevelLine->text = "Ride the " + creative.levelType + " levels!";
    // Only rewarded ads show the bar; for interstitials SetCountdown still updates it while
    // hidden.
    if (mProgressBar) mProgressBar->setActive(creative.rewarded);
    CoverOverlays();
    // Must follow the activation above, since RefreshBanner hides the strip by asking whether a
    // creative is shown.
    RefreshBanner();
}

void HouseAdView::CoverOverlays() {
    if (!mWorld || !mRoot) return;
    std::vector<eng::Canvas*> canvases = eng::UiSystem::of(*mWorld).canvases(); // a copy: disabling edits the list
    for (eng::Canvas* c : canvases) {
        // Canvases with a camera are left alone. The second test spares the view's own banner
        // canvas, which has no camera either and is managed by RefreshBanner.
        if (c->camera() || c->transform().isChildOf(mRoot->transform())) continue;
        c->setEnabled(false);
        // Only canvases found in the system's list are remembered. Disabling takes them off it, so
        // repeated calls do not store one twice.
        mCovered.push_back(c->refAs<eng::Canvas>());
    }
}

void HouseAdView::UncoverOverlays() {
    // The references are tested because the game may have destroyed a canvas while the ad was up.
    for (const eng::Ref<eng::Canvas>& c : mCovered)
        if (c) c->setEnabled(true);
    mCovered.clear();
}

void HouseAdView::SetCountdown(const std::string& text, float progress, bool closable) {
    if (mCountdown) mCountdown->text = text;
    if (mProgressFill) {
        auto* rt = mProgressFill->gameObject().getComponent<eng::RectTransform>();
        // Clamped because the timer runs on past the countdown: 18 of 15 seconds gives 1.2, which
        // would push the fill beyond the bar.
        rt->anchorMax = eng::Vec2(std::clamp(progress, 0.0f, 1.0f), 1);
        mProgressFill->color = progress >= 1 ? GREEN : GOLD;
    }
    if (mCloseButton) {
        mCloseButton->setActive(closable);
    }
}

void HouseAdView::HideCreative() {
    // Deactivated first, so that RefreshBanner below finds no creative and can bring the banner
    // back.
    if (mCreative) mCreative->setActive(false);
    UncoverOverlays();
    RefreshBanner();
}

bool HouseAdView::IsCreativeShown() const { return mCreative && mCreative->activeSelf(); }

void HouseAdView::SetBannerCreated(bool created) {
    mBannerCreated = created;
    RefreshBanner();
}

void HouseAdView::SetBannerVisible(bool visible) {
    mBannerVisible = visible;
    RefreshBanner();
}

void HouseAdView::SetBannerLoaded(bool loaded) {
    mBannerLoaded = loaded;
    RefreshBanner();
}

void HouseAdView::SetBannerColor(const eng::Color& color) {
    mBannerColor = color;
    if (mBannerBackground) mBannerBackground->color = color;
}

bool HouseAdView::IsBannerShown() const { return mBanner && mBanner->activeSelf(); }

float HouseAdView::BannerHeight() const {
    if (!IsBannerShown() || !mWorld) return 0;
    auto* canvas = mBanner->getComponent<eng::Canvas>();
    // A screen size of zero is raised to one before the scale is computed from it.
    const eng::Vec2 screen = glm::max(mWorld->input().screenSize, eng::Vec2(1));
    // At a scale of 1.5, for example, the banner covers 84 * 1.5 = 126 pixels.
    return canvas ? BANNER_HEIGHT * canvas->scaleFactor(screen) : 0;
}

// Nothing is drawn until a banner has filled (no empty strip); a full-screen ad covers
// it, as on a phone.
void HouseAdView::RefreshBanner() {
    // All conditions are checked afresh on each change, so the setters may be called in any order,
    // such as visible before created.
    if (mBanner) mBanner->setActive(mBannerCreated && mBannerVisible && mBannerLoaded && !IsCreativeShown());
    if (mBannerContent) mBannerContent->setActive(mBannerLoaded);
}

void HouseAdView::Animate(float dt) {
    if (!IsCreativeShown() || !mBikeStand) return;
    // Repeated each frame to catch canvases the game opens or enables while the ad is on screen.
    CoverOverlays();
    mSwayTime += dt;
    // After about 1.75 seconds the sine nears 1 and the yaw reaches -60 + 20 = -40, one end of the
    // sway.
    const float yaw = SWAY_CENTRE_DEGREES + SWAY_DEGREES * std::sin(mSwayTime * SWAY_SPEED);
    mBikeStand->setRotation(eng::math::euler(eng::Vec3(0, yaw, 0)));
}
