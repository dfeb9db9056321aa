// Interface widgets driven headless: presses and releases go through the routing
// exactly as the platform delivers them.
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <functional>

using namespace eng;

namespace {

// Every test starts from its own world holding one canvas, because gtest builds a new fixture
// object for each test. Tests add widgets with widget() and feed pointer states through run(), so
// a press takes the full path of a frame: routing first, then whatever the game is still allowed
// to see.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerRenderComponents();
        registerUiComponents();
        canvasObject = &world.createObject("Canvas");
        canvas = &canvasObject->addComponent<Canvas>();
        canvasObject->addComponent<RectTransform>();
    }

    // A widget of `size` reference pixels whose centre sits at `centre` (from the
    // canvas's bottom-left; at 540x960 a reference pixel is a screen pixel).
    template <class W>
    W& widget(const std::string& name, const Vec2& centre, const Vec2& size, Transform* parent = nullptr) {
        GameObject& g = world.createObject(name, parent ? parent : &canvasObject->transform());
        auto& rt = g.addComponent<RectTransform>();
        // With both anchors on the lower-left corner, sizeDelta is the real size and
        // anchoredPosition an absolute place. A 200 x 100 widget at (270, 480) therefore covers x
        // 170 to 370 and y 430 to 530, the numbers the press positions below are chosen against.
        rt.anchorMin = rt.anchorMax = Vec2(0);
        rt.anchoredPosition = centre;
        rt.sizeDelta = size;
        g.addComponent<Image>();
        return g.addComponent<W>();
    }

    // Frames: each entry is (held, x, y).
    struct Step {
        bool held;
        float x, y;
    };
    // Plays one frame per step and returns, frame by frame, whether the game itself saw the
    // pointer held. The world keeps the pointer state between calls, so steps that end while held
    // leave the press open for the next run().
    std::vector<bool> run(const std::vector<Step>& steps) {
        std::vector<bool> gameHeld;
        for (const Step& s : steps) {
            world.frame(1.0f / 60, PointerState{s.held, Vec2(s.x, s.y)});
            gameHeld.push_back(world.input().pointerHeld());
        }
        return gameHeld;
    }

    World world;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

} // namespace

TEST_F(UiFixture, PressesRouteToTheWidgetTheyBeganOn) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int clicks;
        std::vector<bool> gameHeld;
    };
    // (275, 482) is on the button and (20, 20) is off it. The owner is settled in the first held
    // frame: a press begun at (20, 20) stays the game's even when it slides to (270, 480), giving
    // true, true, false and no click.
    const std::vector<Case> cases = {
        {"press and release on the button", {{true, 270, 480}, {true, 275, 482}, {false, 275, 482}}, 1,
         {false, false, false}},
        {"released off the button", {{true, 270, 480}, {true, 20, 20}, {false, 20, 20}}, 0, {false, false, false}},
        {"began off, released on it", {{true, 20, 20}, {true, 270, 480}, {false, 270, 480}}, 0, {true, true, false}},
        {"a plain press off the widgets", {{true, 20, 900}, {false, 20, 900}}, 0, {true, false}},
        {"two clicks", {{true, 270, 480}, {false, 270, 480}, {true, 300, 500}, {false, 300, 500}}, 2,
         {false, false, false, false}},
    };
    auto& button = widget<Button>("Restart", Vec2(270, 480), Vec2(200, 100));
    int clicks = 0;
    button.addClickListener([&] { ++clicks; });
    for (const Case& c : cases) {
        // One button and one counter serve all the cases, so the count starts again here. Every
        // case ends with a release, which keeps a press from running over into the next.
        clicks = 0;
        auto held = run(c.steps);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(held, c.gameHeld) << c.name;
    }
}

TEST_F(UiFixture, DisabledOrHiddenWidgetsLetThePressThrough) {
    auto& button = widget<Button>("Next", Vec2(270, 480), Vec2(200, 100));
    int clicks = 0;
    button.addClickListener([&] { ++clicks; });
    const std::vector<Step> click = {{true, 270, 480}, {false, 270, 480}};

    // Each state is undone before the next is set, so a press that gets through can be put down to
    // one cause. Element 0 of the result is the held frame: true means that the game received the
    // press.
    button.setInteractable(false);
    EXPECT_EQ(run(click)[0], true) << "not interactable";
    button.setInteractable(true);
    button.setEnabled(false);
    EXPECT_EQ(run(click)[0], true) << "component disabled";
    button.setEnabled(true);
    button.gameObject().setActive(false);
    EXPECT_EQ(run(click)[0], true) << "object inactive";
    EXPECT_EQ(clicks, 0);
}

// The larger button covers x 120 to 420 and the smaller 250 to 350, so x = 300 is on both and x =
// 150 on the larger alone. The sibling created later is drawn on top, hence the smaller wins where
// they overlap. The string records the order as well as the count of clicks.
TEST_F(UiFixture, TheWidgetDrawnOnTopTakesTheClick) {
    auto& below = widget<Button>("Below", Vec2(270, 480), Vec2(300, 300));
    auto& above = widget<Button>("Above", Vec2(300, 480), Vec2(100, 100));
    std::string clicked;
    below.addClickListener([&] { clicked += "below "; });
    above.addClickListener([&] { clicked += "above "; });
    run({{true, 300, 480}, {false, 300, 480}, {true, 150, 480}, {false, 150, 480}});
    EXPECT_EQ(clicked, "above below ");
}

// A panel drawn over a button (a pop-up, a garage) takes the presses on it: the button
// under it gets no click, and the game does not see the finger either.
TEST_F(UiFixture, APanelOnTopTakesThePressesFromWhatLiesUnderIt) {
    auto& under = widget<Button>("Under", Vec2(270, 480), Vec2(200, 100));
    GameObject& panel = world.createObject("Panel", &canvasObject->transform());
    auto& rt = panel.addComponent<RectTransform>();
    rt.anchorMin = Vec2(0);
    rt.anchorMax = Vec2(1);
    auto& backdrop = panel.addComponent<Image>();
    auto& onPanel = widget<Button>("OnPanel", Vec2(270, 200), Vec2(200, 100), &panel.transform());
    // The label is an image stretched over the button as its child. A press at (250, 190) meets
    // the label first and has to be passed up to the button that holds it.
    GameObject& label = world.createObject("Label", &onPanel.transform());
    auto& labelRect = label.addComponent<RectTransform>();
    labelRect.anchorMin = Vec2(0);
    labelRect.anchorMax = Vec2(1);
    label.addComponent<Image>();
    std::string clicked;
    under.addClickListener([&] { clicked += "under "; });
    onPanel.addClickListener([&] { clicked += "panel "; });
    const std::vector<Step> onUnder = {{true, 270, 480}, {false, 270, 480}};
    const std::vector<Step> onButton = {{true, 250, 190}, {false, 250, 190}};
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::vector<Step> steps;
        std::string clicked;
        bool gameHeld;
    };
    // The last two cases press the same empty spot with the panel on and off, which shows that the
    // panel's own graphic shuts the game out, not a button. With the faded button the press falls
    // through to the panel and stops there.
    const std::vector<Case> cases = {
        {"the panel covers the button", [] {}, onUnder, "", false},
        {"a button on the panel, through its label", [] {}, onButton, "panel ", false},
        {"a panel that is no raycast target", [&] { backdrop.raycastTarget = false; }, onUnder, "under ", false},
        {"a disabled backdrop image", [&] { backdrop.setEnabled(false); }, onUnder, "under ", false},
        {"the panel hidden", [&] { panel.setActive(false); }, onUnder, "under ", false},
        {"a faded button on the panel lets the press reach the panel", [&] { onPanel.setInteractable(false); },
         onButton, "", false},
        {"nothing under the finger", [] {}, {{true, 500, 20}}, "", false},
        {"off the panel, nothing", [&] { panel.setActive(false); }, {{true, 500, 20}}, "", true},
    };
    for (const Case& c : cases) {
        backdrop.raycastTarget = true;
        backdrop.setEnabled(true);
        panel.setActive(true);
        onPanel.setInteractable(true);
        c.setUp();
        clicked.clear();
        EXPECT_EQ(run(c.steps)[0], c.gameHeld) << c.name;
        // Two cases have a single held step and would leave the finger down; this extra release
        // closes the press before the log is read.
        run({{false, 0, 0}});
        EXPECT_EQ(clicked, c.clicked) << c.name;
        // hit() reports a widget that would take the press, not any graphic in the way: under the
        // bare panel it returns null although the press is swallowed.
        EXPECT_EQ(UiSystem::of(world).hit(Vec2(c.steps[0].x, c.steps[0].y)) != nullptr, !c.clicked.empty()) << c.name;
    }
}

// Presses follow what is drawn: a canvas without a camera is drawn over the camera's
// canvases whatever their sorting order, and a canvas of a switched-off camera is not there.
TEST_F(UiFixture, PressesFollowTheOrderCanvasesAreDrawnIn) {
    GameObject& camObject = world.createObject("UICamera");
    camObject.transform().setPosition(Vec3(0, 0, -20));
    auto& cam = camObject.addComponent<Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 5;
    canvas->worldCamera = cam.refAs<Camera>();
    canvas->sortingOrder = 50;
    auto& inCamera = widget<Button>("InCamera", Vec2(270, 480), Vec2(200, 100));
    GameObject& screenObject = world.createObject("Screen");
    auto& screen = screenObject.addComponent<Canvas>();
    screenObject.addComponent<RectTransform>();
    screen.sortingOrder = 1;
    GameObject& g = world.createObject("OnScreen", &screenObject.transform());
    auto& rt = g.addComponent<RectTransform>();
    // This button covers x 220 to 320, inside the other's 170 to 370. Pressing at 270 meets both,
    // and at 190 just the one in the camera's canvas, so the log reads screen, then camera.
    rt.anchorMin = rt.anchorMax = Vec2(0);
    rt.anchoredPosition = Vec2(270, 480);
    rt.sizeDelta = Vec2(100, 100);
    g.addComponent<Image>();
    auto& onScreen = g.addComponent<Button>();
    std::string clicked;
    inCamera.addClickListener([&] { clicked += "camera "; });
    onScreen.addClickListener([&] { clicked += "screen "; });
    run({{true, 270, 480}, {false, 270, 480}, {true, 190, 480}, {false, 190, 480}});
    EXPECT_EQ(clicked, "screen camera ");
    clicked.clear();
    cam.setEnabled(false);
    run({{true, 190, 480}, {false, 190, 480}});
    EXPECT_EQ(clicked, "") << "the camera draws nothing, so its canvas takes nothing";
}

// A bottom inset (a banner's strip) shrinks the canvas into the rest of the screen: a
// button at the foot moves above the strip and takes its presses there; a canvas that
// ignores the inset keeps the whole screen.
TEST_F(UiFixture, ABottomInsetKeepsTheInterfaceAboveTheStrip) {
    auto& foot = widget<Button>("Foot", Vec2(270, 40), Vec2(200, 80));
    int clicks = 0;
    foot.addClickListener([&] { ++clicks; });
    struct Case {
        const char* name;
        Vec2 screen;
        float inset;
        bool ignores;
        float lowestRow; // of the button, in screen pixels
    };
    // The button is 80 high with its centre at 40, so its foot rests on the canvas's lower edge
    // and its lowest row equals the strip's height. The inset is in screen pixels: at 1080 x 1920
    // a strip of 168 gives row 168, not 336.
    const std::vector<Case> cases = {
        {"no inset", {540, 960}, 0, false, 0},
        {"84 pixels", {540, 960}, 84, false, 84},
        {"at twice the size", {1080, 1920}, 168, false, 168},
        {"a tall phone", {540, 1200}, 84, false, 84},
        {"the canvas ignores it", {540, 960}, 84, true, 0},
    };
    for (const Case& c : cases) {
        world.input().screenSize = c.screen;
        canvas->ignoreBottomInset = c.ignores;
        UiSystem::of(world).setBottomInset(c.inset);
        UiSystem::of(world).layout();
        float lowest = -1;
        // Walks up the middle column one pixel at a time and stops at the first row where routing
        // answers with this button, which is why a difference of one pixel is allowed.
        for (float y = 0; y < c.screen.y && lowest < 0; y += 1)
            if (UiSystem::of(world).hit(Vec2(c.screen.x / 2, y)) == &foot) lowest = y;
        EXPECT_NEAR(lowest, c.lowestRow, 1.0f) << c.name;
    }
}

TEST_F(UiFixture, PressedAndDisabledStatesTintTheTargetGraphic) {
    auto& button = widget<Button>("Play", Vec2(270, 480), Vec2(200, 100));
    auto* image = button.gameObject().getComponent<Image>();
    image->color = Color(0, 1, 0, 1);
    run({{true, 270, 480}});
    EXPECT_TRUE(button.pressed());
    button.refreshState();
    // The tint goes into the drawn colour and leaves `color` alone, so code can set a colour
    // without a later state change overwriting it.
    EXPECT_LT(image->drawnColor().g, 0.9f);
    EXPECT_EQ(image->color, Color(0, 1, 0, 1)) << "the colour set by code stays";
    run({{false, 270, 480}});
    button.setInteractable(false);
    button.refreshState();
    EXPECT_LT(image->drawnColor().a, 1.0f);
}

TEST_F(UiFixture, ToggleGroupKeepsOneOnAndReportsChanges) {
    GameObject& groupObject = world.createObject("Group", &canvasObject->transform());
    auto& group = groupObject.addComponent<ToggleGroup>();
    std::vector<Toggle*> toggles;
    std::string log;
    for (int i = 0; i < 3; ++i) {
        // Centres at 100, 250 and 400 with a width of 100 keep gaps of 50 between the toggles.
        // They sit on the canvas, not under the group object: membership comes from setGroup()
        // alone.
        auto& t = widget<Toggle>("T" + std::to_string(i), Vec2(100 + 150 * i, 200), Vec2(100, 100));
        // The first toggle is set on silently and the listener comes last, so the log holds
        // nothing from the set-up.
        t.setIsOnWithoutNotify(i == 0);
        t.setGroup(&group);
        t.onValueChanged.addListener([&log, i](bool on) { log += std::to_string(i) + (on ? "+" : "-") + " "; });
        toggles.push_back(&t);
    }
    run({{true, 250, 200}, {false, 250, 200}});
    EXPECT_EQ(log, "0- 1+ ");
    EXPECT_FALSE(toggles[0]->isOn());
    EXPECT_TRUE(toggles[1]->isOn());

    log.clear();
    run({{true, 250, 200}, {false, 250, 200}});
    EXPECT_EQ(log, "") << "the toggle that is on stays on in a strict group";
    EXPECT_TRUE(toggles[1]->isOn());

    log.clear();
    toggles[2]->setIsOn(true);
    EXPECT_EQ(log, "1- 2+ ");

    group.allowSwitchOff = true;
    log.clear();
    run({{true, 400, 200}, {false, 400, 200}});
    EXPECT_EQ(log, "2- ");
    EXPECT_FALSE(group.anyTogglesOn());
}

TEST_F(UiFixture, LayoutPlacesRectanglesByAnchorsPivotAndSize) {
    GameObject& bar = world.createObject("Bar", &canvasObject->transform());
    auto& rt = bar.addComponent<RectTransform>();
    // Stretched across the top with 20 px margins, 60 px tall, hanging from the top.
    rt.anchorMin = Vec2(0, 1);
    rt.anchorMax = Vec2(1, 1);
    rt.pivot = Vec2(0.5f, 1);
    // sizeDelta is added to the span between the anchors: 540 - 40 = 500 wide, and 0 + 60 = 60
    // high because both anchors share the top edge.
    rt.sizeDelta = Vec2(-40, 60);
    rt.anchoredPosition = Vec2(0, -10);
    GameObject& fill = world.createObject("Fill", &bar.transform());
    auto& fr = fill.addComponent<RectTransform>();
    fr.anchorMin = Vec2(0, 0);
    fr.anchorMax = Vec2(0, 1);
    fr.pivot = Vec2(0, 0.5f);
    fr.sizeDelta = Vec2(0, 0);
    UiSystem::of(world).layout();
    EXPECT_EQ(rt.size(), Vec2(500, 60));
    // The canvas is centred on its transform: the top edge is at y = 480 in canvas units.
    EXPECT_NEAR(bar.transform().position().y, 960 - 10, 1e-3);
    EXPECT_NEAR(bar.transform().position().x, 270, 1e-3);

    // The horizontal anchors coincide, so their span is 0 and the whole 125 has to come from
    // sizeDelta. The bar begins at 270 - 250 = 20, and a pivot of x = 0 keeps the fill's left edge
    // there.
    fr.setSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 125);
    UiSystem::of(world).layout();
    EXPECT_EQ(fr.size(), Vec2(125, 60));
    EXPECT_EQ(fr.anchorMin, Vec2(0, 0)) << "anchors stay";
    EXPECT_NEAR(fill.transform().position().x, 20, 1e-3) << "grows from the left edge of the bar";

    // A local position set by code moves the anchored position by as much.
    fill.transform().setLocalPosition(fill.transform().localPosition() + Vec3(30, 0, 0));
    // The next layout reads the moved transform back into anchoredPosition, here from 0 to 30,
    // instead of putting the rectangle back.
    UiSystem::of(world).layout();
    EXPECT_EQ(fr.anchoredPosition, Vec2(30, 0));
}

TEST_F(UiFixture, CanvasOfAnInterfaceCameraRoutesThroughThatCamera) {
    GameObject& camObject = world.createObject("UICamera");
    camObject.transform().setPosition(Vec3(100, 50, -20));
    auto& cam = camObject.addComponent<Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 3;
    canvas->worldCamera = cam.refAs<Camera>();
    auto& button = widget<Button>("Corner", Vec2(60, 900), Vec2(100, 100));
    int clicks = 0;
    button.addClickListener([&] { ++clicks; });
    // The button covers x 10 to 110 and y 850 to 950; the second click, at the middle of the
    // screen, must not count.
    run({{true, 60, 900}, {false, 60, 900}, {true, 270, 480}, {false, 270, 480}});
    EXPECT_EQ(clicks, 1);
    // The widget stands in the camera's world space, in its upper-left corner.
    Vec3 p = button.transform().position();
    Vec3 screen = cam.worldToScreenPoint(p);
    EXPECT_NEAR(screen.x, 60, 0.01);
    EXPECT_NEAR(screen.y, 900, 0.01);
}

TEST_F(UiFixture, TextWrapsAtWordsAndBreaksAtNewlines) {
    auto& text = widget<Button>("Label", Vec2(270, 480), Vec2(200, 200)).gameObject().addComponent<Text>();
    text.text = "Level 12\nWatch a video to unlock";
    text.fontSize = 30;
    auto font = Font::get(true);
    auto layout = font->layout(text.text, text.fontSize, 200, true);
    // The newline alone makes two lines; the second sentence is wider than 200 at size 30, so
    // wrapping must add at least one more.
    ASSERT_GE(layout.lines.size(), 3u);
    EXPECT_EQ(layout.lines[0], "Level 12");
    for (auto& line : layout.lines) EXPECT_LE(font->measure(line, 30), 200.0f) << line;
    EXPECT_EQ(font->layout(text.text, 30, 200, false).lines.size(), 2u) << "no wrapping: only the newline breaks";
}
