// The interface controller on the game scene's own interface: set-up, the input slot,
// the coin figures, the award panel and the flying coins' count-up.
#include "FreshGame.h"
#include "GameSceneGpu.h"

#include "audio/SoundEffectsHelper.h"
#include "drawing/DrawPhysycs.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "ui/UserInterfaceManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/QuadBatch.h"
#include "engine/render/Shader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using UI = UserInterfaceManager;
// Time in these tests moves in steps of this length, so durations turn into frame counts:
// Wait(0.5f) is 30 frames.
constexpr float kFrame = 1.0f / 60;

// The scene's interface (canvas and interface cameras) without the game controller, so
// the test owns the one interface controller.
class InterfaceScene : public ::testing::Test {
protected:
    // The order matters: component types and the asset root must be in place before a scene is
    // read, and the log capture starts before Load() so that warnings from loading count too. The
    // in-memory store and the reset progress make each test begin as a new player.
    void SetUp() override {
        RegisterGameComponents();
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        log = std::make_unique<eng::LogCapture>();
        Load();
    }
    // A fresh scene: each interface controller wires the buttons of its own scene load.
    void Load() {
        // The controller holds a raw pointer to the world, so it goes first. Anything fetched from
        // the old scene, such as a Transform reference, dangles after this call; `canvas` is
        // looked up again below.
        ui.reset();
        world.reset();
        world = std::make_unique<eng::World>(1);
        std::vector<std::shared_ptr<eng::GameObject>> roots;
        ASSERT_TRUE(eng::SceneLoader::readScene("scenes/Scene1.json", roots));
        for (auto& root : roots)
            if (root->name() == "Canvas" || root->name() == "UICamera") world->adopt(root);
        canvas = world->find("Canvas");
        ASSERT_TRUE(canvas);
        world->frame(kFrame);
    }
    // Takes things down in reverse order of use: the controller before the world it points to, and
    // the log capture last so that it covers the world's end.
    void TearDown() override {
        ui.reset();
        world.reset();
        log.reset();
        eng::Resources::setRoot("assets");
    }
    // Kept apart from Load() so that a test can change the scene first, as the missing-panel and
    // extra-cell tests do. The two hides follow set-up, so tests start with both menus closed.
    void Build() {
        ui = std::make_unique<UI>(world.get());
        ui->InitializeGameObject();
        ui->HideWardrobe();
        ui->HideOffer();
    }
    // One frame of the game: the world's, then the interface controller's.
    void Frame() {
        world->frame(kFrame);
        ui->Update();
    }
    void Wait(float seconds) {
        // The small slack absorbs rounding in the summed steps. For 0.05 s the sum reaches about
        // 0.05 after three frames; compared with the bare value, a sum a hair too small would run
        // a fourth.
        for (float t = 0; t < seconds - 1e-4f; t += kFrame) Frame();
    }
    eng::Transform& Widget(const std::string& path) {
        // A wrong path is reported by name before the canvas is returned in its place, so the
        // output says which lookup failed.
        eng::Transform* t = canvas->transform().find(path);
        EXPECT_TRUE(t) << path;
        return t ? *t : canvas->transform();
    }
    std::string TextOf(const std::string& path) { return Widget(path).gameObject().getComponent<eng::Text>()->text; }
    eng::RectTransform& Rect(const std::string& path) { return *Widget(path).gameObject().getComponent<eng::RectTransform>(); }
    // Asks for the object's own switch, not its parents': the buy button can count as active here
    // while the wardrobe around it is closed.
    bool Active(const std::string& path) { return Widget(path).gameObject().activeSelf(); }
    // Fires the click event directly, with no pointer and no hit test, so tests can press buttons
    // inside panels that are closed.
    void Press(const std::string& path) { Widget(path).gameObject().getComponent<eng::Button>()->onClick(); }
    // Asking for the cells builds the grid if the wardrobe has not opened yet, so a call here can
    // have a side effect; at() throws on an index past the last cell.
    eng::Transform& Cell(size_t i) { return *ui->GetSkinButtons().at(i); }
    void ExpectNoWarnings() {
        for (const eng::LogLine& line : log->lines())
            if (line.level != eng::LogLevel::Info) ADD_FAILURE() << line.tag << ": " << line.text;
    }

    std::unique_ptr<eng::LogCapture> log;
    std::unique_ptr<eng::World> world;
    std::unique_ptr<UI> ui;
    eng::GameObject* canvas = nullptr;
};

// The prize offer has a PrizeParent of its own further down, so a lookup by bare name must return
// the canvas's direct child. The fill is reached by position, first child of the first child, and
// its 254 is the width that later stands for 100%.
TEST_F(InterfaceScene, TheTopLevelPrizeParentIsThePrizeBar) {
    eng::GameObject* found = world->find("PrizeParent");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->transform().parent(), &canvas->transform());
    ASSERT_GT(found->transform().childCount(), 0u);
    eng::Transform& frame = found->transform().child(0);
    ASSERT_GT(frame.childCount(), 0u);
    auto* fill = frame.child(0).gameObject().getComponent<eng::RectTransform>();
    ASSERT_TRUE(fill);
    EXPECT_FLOAT_EQ(fill->sizeDelta.x, 254);
    EXPECT_TRUE(frame.gameObject().getComponentInChildren<eng::Text>(true)) << "the bar's percentage";
}

TEST_F(InterfaceScene, SetUpFindsEveryWidgetAndHidesTheMenus) {
    Build();
    // Comes straight after Build() because the controller logs a panel it cannot find, so a quiet
    // log means that the lookups succeeded.
    ExpectNoWarnings();
    for (const char* hidden : {"IconCoin", "TextCoin", "IconGameCoin", "TextGameCoin", "PrizeParent", "CoinParent",
                               "Wardrobe", "MenuBackground", "PrizeOffer"})
        EXPECT_FALSE(Active(hidden)) << hidden;
    EXPECT_TRUE(Active("ButtonWardrobe"));
    EXPECT_EQ(ui->GetWardrobePreviewID(), 1) << "a new player's equipped skin";
    EXPECT_FALSE(ui->IsWardrobeShown());
    EXPECT_FALSE(ui->IsPrizeShown());
    auto* canvasComponent = canvas->getComponent<eng::Canvas>();
    ASSERT_TRUE(canvasComponent->camera());
    EXPECT_FALSE(canvasComponent->camera()->orthographic) << "perspective while the wardrobe is closed";
}

TEST_F(InterfaceScene, SkinModelsStandStillOnTheInterfaceLayer) {
    Build();
    eng::Transform& holder = Widget("Wardrobe/EquippedParent/PreviewParent").child(0);
    ASSERT_EQ(holder.childCount(), 1u);
    EXPECT_EQ(holder.child(0).gameObject().name(), "Motor1(Clone)");
    const int front = eng::Layers::nameToLayer("UIFront");
    auto clip = eng::Shader::find("Custom/StandardClip");
    // The large preview keeps its shaders; the grid's thumbnails get the clip shader.
    auto check = [&](eng::Transform& model, bool clipped) {
        // Counts the rider's bodies so that the checks in the walk cannot pass merely because a
        // model has none.
        int bodies = 0;
        model.gameObject().visit(true, [&](eng::GameObject& g) {
            EXPECT_EQ(g.layer(), front) << g.name();
            if (auto* body = g.getComponent<eng::Rigidbody>()) {
                ++bodies;
                EXPECT_TRUE(body->isKinematic) << g.name();
            }
            if (auto* collider = g.getComponent<eng::Collider>()) {
                EXPECT_FALSE(collider->enabled()) << g.name();
            }
            if (auto* r = g.getComponent<eng::MeshRenderer>()) {
                // Compared with a flag, so the check works both ways: the thumbnail must use the
                // clip shader and the large preview must not.
                EXPECT_EQ(r->drawMaterial()->shader() == clip, clipped) << g.name();
            }
            return true;
        });
        EXPECT_GT(bodies, 0) << "the rider's bodies are in the model";
    };
    check(holder.child(0), false);
    ASSERT_EQ(ui->GetSkinButtons().size(), UI::SKIN_MOTOR_IDS.size());
    for (size_t i = 0; i < UI::SKIN_MOTOR_IDS.size(); ++i) {
        eng::Transform* thumb = Cell(i).find("Background/ThumbnailParent");
        ASSERT_TRUE(thumb && thumb->childCount() > 0 && thumb->child(0).childCount() == 1) << "cell " << i;
        EXPECT_EQ(thumb->child(0).child(0).gameObject().name(),
                  "Motor" + std::to_string(UI::SKIN_MOTOR_IDS[i]) + "(Clone)");
        if (i == 0) check(thumb->child(0).child(0), true);
    }
}

// The grid's twelve models are built when the wardrobe first opens (or its cells are
// asked for), once.
TEST_F(InterfaceScene, SkinGridIsBuiltWhenTheWardrobeFirstOpens) {
    const size_t skins = UI::SKIN_MOTOR_IDS.size();
    // Counts the thumbnails by walking the object tree. GetSkinButtons() would not do here, as
    // asking for the cells builds the grid and would change what is being measured. A grid without
    // viewport or content counts as 0.
    auto modelsLoaded = [&] {
        size_t n = 0;
        eng::Transform& grid = Widget("Wardrobe/SkinPanel/GridSkin");
        if (grid.childCount() == 0 || grid.child(0).childCount() == 0) return n;
        eng::Transform& content = grid.child(0).child(0);
        for (size_t i = 0; i < content.childCount(); ++i)
            if (eng::Transform* thumb = content.child(i).find("Background/ThumbnailParent"))
                if (thumb->childCount() > 0) n += thumb->child(0).childCount();
        return n;
    };
    Build();
    Wait(0.5f);
    EXPECT_EQ(modelsLoaded(), 0u) << "the title's frames";
    ui->ShowWardrobe();
    EXPECT_EQ(modelsLoaded(), skins) << "the frame the wardrobe opens in";
    Wait(0.2f);
    ui->HideWardrobe();
    Frame();
    ui->ShowWardrobe();
    Wait(0.2f);
    EXPECT_EQ(modelsLoaded(), skins) << "built once";

    // The second half takes a fresh scene and lets Frame() run with the wardrobe closed, so it is
    // GetSkinButtons() that has to build the grid.
    Load();
    Build();
    Frame();
    EXPECT_EQ(ui->GetSkinButtons().size(), skins);
    EXPECT_EQ(modelsLoaded(), skins) << "the cells asked for before the wardrobe opened";
    ExpectNoWarnings();
}

TEST_F(InterfaceScene, GridCellsShowPriceOrAdvertisement) {
    Build();
    // A skin in the price table is sold for coins; one without an entry is had through an
    // advertisement. That single lookup decides which of the paired marks and backgrounds is on.
    const auto& prices = PlayerDataManager::MOTOR_SKIN_PRICE;
    int priced = 0;
    for (size_t i = 0; i < UI::SKIN_MOTOR_IDS.size(); ++i) {
        const int skin = UI::SKIN_MOTOR_IDS[i];
        eng::Transform& cell = Cell(i);
        const auto price = prices.find(skin);
        const bool isPriced = price != prices.end();
        priced += isPriced;
        SCOPED_TRACE("skin " + std::to_string(skin));
        EXPECT_EQ(cell.find("Bottom/Coin")->gameObject().activeSelf(), isPriced);
        EXPECT_EQ(cell.find("Bottom/Video")->gameObject().activeSelf(), !isPriced);
        EXPECT_EQ(cell.find("Background/BackgroundCoin")->gameObject().activeSelf(), isPriced);
        EXPECT_EQ(cell.find("Background/BackgroundVideo")->gameObject().activeSelf(), !isPriced);
        EXPECT_FALSE(cell.child(1).gameObject().activeSelf()) << "closed mark";
        auto* button = cell.gameObject().getComponent<eng::Button>();
        // The button must tint the background that is visible; with the other one as target, a
        // press would show no change.
        const char* back = isPriced ? "Background/BackgroundCoin" : "Background/BackgroundVideo";
        EXPECT_EQ(button->targetGraphic.get(), cell.find(back)->gameObject().getComponent<eng::Graphic>());
        if (isPriced) {
            EXPECT_EQ(cell.find("Bottom/Coin")->gameObject().getComponentInChildren<eng::Text>(true)->text,
                      std::to_string(price->second));
        }
    }
    // Half of the twelve skins are priced. The literal makes the test fail if the price table and
    // the cell list drift apart.
    EXPECT_EQ(priced, 6);
}

TEST_F(InterfaceScene, AGridWithExtraCellsShowsTheFirstTwelve) {
    eng::Transform& content = Widget("Wardrobe/SkinPanel/GridSkin/Viewport/Content");
    // The copy goes in before Build(), as a thirteenth child after the twelve the controller uses.
    // It must be switched off, and the cells must stay in child order.
    eng::GameObject& extra = world->instantiate(content.child(0).gameObject(), &content);
    Build();
    ui->ShowWardrobe();
    EXPECT_FALSE(extra.activeSelf());
    for (size_t i = 0; i < UI::SKIN_MOTOR_IDS.size(); ++i) EXPECT_EQ(&Cell(i), &content.child(i));
}

// A scene that lacks a panel names it in the log; the rest of the interface works.
TEST_F(InterfaceScene, AMissingPanelIsNamedAndTheRestWorks) {
    // Switching the panel off before Build() makes the controller's lookup miss it. The calls that
    // follow must then do no harm: showing the wardrobe leaves it reported as closed, while the
    // coin figure and the wardrobe button still work.
    Widget("Wardrobe").gameObject().setActive(false);
    Build();
    EXPECT_TRUE(log->contains("\"Wardrobe\""));
    ui->ShowWardrobe();
    ui->Update();
    EXPECT_FALSE(ui->IsWardrobeShown());
    ui->SetCoin(25);
    EXPECT_EQ(TextOf("TextCoin"), "25");
    Press("ButtonWardrobe");
    EXPECT_EQ(ui->PullUserInputID(), UI::INPUT_ID_WARDROBE);
}

// Each case presses buttons (a null step pulls) and lists what the pulls return.
TEST_F(InterfaceScene, TheInputSlotKeepsTheLastPressUntilPulled) {
    struct Case {
        const char* name;
        std::vector<std::string> steps; // "" pulls
        std::vector<int> pulls;
    };
    // The slot starts at -1, and a pull leaves 0 behind, so two pulls without a press give -1 and
    // then 0. A second press overwrites the first: wardrobe followed by exit yields the exit's
    // value alone. Buy and unlock post the skin number itself, 1 here because a new player
    // previews skin 1.
    const std::vector<Case> cases = {
        {"first pull without a press", {"", ""}, {-1, 0}},
        {"a press, then pulled twice", {"ButtonWardrobe", "", ""}, {UI::INPUT_ID_WARDROBE, 0}},
        {"wardrobe then exit in one frame", {"ButtonWardrobe", "Wardrobe/ButtonExit", ""}, {UI::INPUT_ID_BACK}},
        {"coin button", {"Wardrobe/SkinPanel/ButtonCoin", ""}, {UI::INPUT_ID_COIN}},
        {"claim", {"PrizeOffer/ButtonClaim", ""}, {UI::INPUT_ID_CLAIM}},
        {"continue", {"PrizeOffer/ButtonContinue", ""}, {UI::INPUT_ID_CONTINUE}},
        {"buy posts the previewed skin", {"Wardrobe/SkinPanel/ButtonBuy", ""}, {1}},
        {"unlock posts the previewed skin", {"Wardrobe/SkinPanel/ButtonUnlock", ""}, {1}},
    };
    for (const Case& c : cases) {
        // A pull changes the slot for good, so each case needs a newly loaded scene and a new
        // controller to see the starting -1.
        Load();
        Build();
        SCOPED_TRACE(c.name);
        std::vector<int> pulls;
        for (const std::string& step : c.steps) {
            if (step.empty()) pulls.push_back(ui->PullUserInputID());
            else Press(step);
        }
        EXPECT_EQ(pulls, c.pulls);
    }
}

TEST_F(InterfaceScene, BuyAndUnlockFollowThePreviewedCell) {
    Build();
    // Cell 4 shows the priced skin 9, cell 1 the advertisement skin 7.
    Cell(4).gameObject().getComponent<eng::Button>()->onClick();
    EXPECT_EQ(ui->GetWardrobePreviewID(), 9);
    EXPECT_TRUE(Active("Wardrobe/SkinPanel/ButtonBuy"));
    EXPECT_FALSE(Active("Wardrobe/SkinPanel/ButtonUnlock"));
    EXPECT_EQ(Widget("Wardrobe/SkinPanel/ButtonBuy").gameObject().getComponentInChildren<eng::Text>()->text, "2500");
    // The models are counted once a frame has passed, so the swap must by then have left one
    // preview, the old one gone.
    world->frame(kFrame);
    EXPECT_EQ(Widget("Wardrobe/EquippedParent/PreviewParent").child(0).childCount(), 1u);
    EXPECT_EQ(ui->PullUserInputID(), -1) << "choosing a cell posts nothing";
    Press("Wardrobe/SkinPanel/ButtonBuy");
    EXPECT_EQ(ui->PullUserInputID(), 9);

    Cell(1).gameObject().getComponent<eng::Button>()->onClick();
    EXPECT_FALSE(Active("Wardrobe/SkinPanel/ButtonBuy"));
    EXPECT_TRUE(Active("Wardrobe/SkinPanel/ButtonUnlock"));
    Press("Wardrobe/SkinPanel/ButtonUnlock");
    EXPECT_EQ(ui->PullUserInputID(), 7);
}

TEST_F(InterfaceScene, SwitchingOnAnOwnedSkinPostsItOnlyWhenNotPreviewed) {
    Build();
    auto toggleOf = [&](size_t i) { return Cell(i).gameObject().getComponentInChildren<eng::Toggle>(true); };
    // A toggle change posts its skin only if that skin is not yet in the preview. Skin 1 is, so
    // the slot stays at -1; skin 9 is not, so 9 is posted and becomes the preview.
    toggleOf(0)->setIsOn(true); // skin 1, already in the preview
    EXPECT_EQ(ui->PullUserInputID(), -1);
    toggleOf(4)->setIsOn(true); // skin 9
    EXPECT_EQ(ui->PullUserInputID(), 9);
    EXPECT_EQ(ui->GetWardrobePreviewID(), 9);
    EXPECT_FALSE(Active("Wardrobe/SkinPanel/ButtonBuy"));
    EXPECT_FALSE(Active("Wardrobe/SkinPanel/ButtonUnlock"));
}

TEST_F(InterfaceScene, TheBalanceIconKeepsLeftOfTheFigure) {
    Build();
    // Taken before the first SetCoin(), since the icon's offset is measured from where the scene
    // puts the figure.
    const float textX = Rect("TextCoin").anchoredPosition.x;
    const float iconY = Rect("IconCoin").anchoredPosition.y;
    // The offset works out at 30 for each character after the first: 36 for one, 36 + 2 x 30 = 96
    // for three, 36 + 4 x 30 = 156 for five. The minus sign counts as a character, so -40 gets 96
    // like 590.
    const struct {
        int coin;
        const char* shown;
        float iconOffset;
    } cases[] = {{0, "0", 36}, {7, "7", 36}, {590, "590", 96}, {12345, "12345", 156}, {-40, "-40", 96}};
    for (const auto& c : cases) {
        ui->SetCoin(c.coin);
        EXPECT_EQ(TextOf("TextCoin"), c.shown);
        EXPECT_FLOAT_EQ(Rect("IconCoin").anchoredPosition.x, textX - c.iconOffset) << c.coin;
        EXPECT_FLOAT_EQ(Rect("IconCoin").anchoredPosition.y, iconY) << c.coin;
    }
    EXPECT_FALSE(Active("TextCoin")) << "setting the figure leaves it hidden";
}

TEST_F(InterfaceScene, TheGameCoinCounterShowsAndHides) {
    Build();
    ui->ShowGameCoin(640);
    EXPECT_TRUE(Active("TextGameCoin"));
    EXPECT_TRUE(Active("IconGameCoin"));
    EXPECT_EQ(TextOf("TextGameCoin"), "640");
    ui->HideGameCoin();
    EXPECT_FALSE(Active("TextGameCoin"));
    EXPECT_FALSE(Active("IconGameCoin"));
    ui->HideButtonWardrobe();
    EXPECT_FALSE(Active("ButtonWardrobe"));
    ui->ShowButtonWardrobe();
    EXPECT_TRUE(Active("ButtonWardrobe"));
}

TEST_F(InterfaceScene, TheAwardPanelPopsInWithTheOldBalance) {
    Build();
    // The first argument is the pop-in time: the scale is 0 at the start, part way at 0.05 s and 1
    // once 0.1 s has passed. The last three are the balance before the award and its two parts,
    // 320 + 270 = 590.
    ui->StartShowingCoin(0.1f, 0.3f, 0.15f, 1000, 320, 270);
    EXPECT_TRUE(Active("CoinParent"));
    EXPECT_TRUE(Active("TextCoin"));
    EXPECT_TRUE(Active("IconCoin"));
    EXPECT_EQ(TextOf("TextCoin"), "1000");
    EXPECT_EQ(TextOf("CoinParent/TextGain1"), "+320");
    EXPECT_EQ(TextOf("CoinParent/TextGain2"), "+270");
    EXPECT_EQ(TextOf("CoinParent/TextTotalGain"), "590");
    EXPECT_TRUE(ui->IsDoubleEnabled());
    eng::Transform& panel = Widget("CoinParent");
    EXPECT_FLOAT_EQ(panel.localScale().x, 0);
    Wait(0.05f);
    EXPECT_GT(panel.localScale().x, 0.3f);
    EXPECT_LT(panel.localScale().x, 0.8f);
    Wait(0.1f);
    EXPECT_FLOAT_EQ(panel.localScale().x, 1);
    Wait(1.0f);
    EXPECT_FLOAT_EQ(panel.localScale().x, 1);
    EXPECT_EQ(TextOf("TextCoin"), "1000") << "the award panel alone does not count the balance up";
    ui->DisableDoubleCoin();
    EXPECT_FALSE(ui->IsDoubleEnabled());

    // With a pop-in time of 0 the scale has to stay at 0. The comparison would also fail on a NaN,
    // which a division by that time could give.
    ui->StartShowingCoin(0, 0, 0, 1000, 320, 0);
    Wait(0.5f);
    EXPECT_FLOAT_EQ(panel.localScale().x, 0) << "no pop-in time: the panel stays closed";
}

TEST_F(InterfaceScene, TheCountUpEndsAtTwiceTheFlightTimeWithTheCoinSound) {
    setenv("PADRIDE_AUDIO", "silent", 0);
    eng::AudioEngine::startHeadless();
    // Shuts the audio down on every way out of the test, a failed ASSERT included. It runs before
    // TearDown() destroys the world.
    struct Shutdown {
        ~Shutdown() { eng::AudioEngine::shutdown(); }
    } shutdown;
    // Load() brought in just the canvas and the interface camera, so the scene is read again for
    // its sound object. Adopting it has to set SoundEffectsHelper::Instance, as the check below
    // demands.
    std::vector<std::shared_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::SceneLoader::readScene("scenes/Scene1.json", roots));
    for (auto& root : roots)
        if (root->name() == "SoundEffectsHelper") world->adopt(root);
    ASSERT_TRUE(SoundEffectsHelper::Instance);
    eng::AudioSource& sound = *SoundEffectsHelper::Instance->cheersSFX;
    Build();
    auto* particles = Widget("CoinParent/CoinParticle").gameObject().getComponent<eng::ParticleSystem>();
    ASSERT_TRUE(particles);
    particles->startLifetime = 0.52f; // the count-up ends 1.04 s after it starts: in frame 63
    ui->SetCoin(100);
    Frame();
    ASSERT_FALSE(sound.isPlaying());
    ui->PlayCoinEffect(100, 400);
    // Frame 62 is at 1.033 s, short of the 1.04 s end, and frame 63 at 1.05 s is the first past
    // it. The extra frames up to 80 show that the figure then stays at 400.
    for (int frame = 1; frame <= 80; ++frame) {
        Frame();
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int shown = std::stoi(TextOf("TextCoin"));
        if (frame < 63) {
            EXPECT_FALSE(sound.isPlaying()) << "no sound before the end";
            EXPECT_LT(shown, 400);
        } else {
            EXPECT_EQ(shown, 400);
        }
        if (frame == 63) {
            EXPECT_TRUE(sound.isPlaying()) << "the coin sound marks the end";
            EXPECT_FLOAT_EQ(sound.volume(), 0.6f);
        }
    }
}

TEST_F(InterfaceScene, BalancesNearTheIntLimitsCountUpWithoutOverflow) {
    Build();
    auto* particles = Widget("CoinParent/CoinParticle").gameObject().getComponent<eng::ParticleSystem>();
    ASSERT_TRUE(particles);
    // A flight of 0.5 s puts the end of the count-up at 1 s, or 60 frames; the loop's 70 leave a
    // margin.
    particles->startLifetime = 0.5f;
    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    // From there to the highest the distance is 4294967295, more than an int holds, so a count-up
    // that subtracts in int would overflow.
    const struct {
        int from, to;
    } cases[] = {{-2147483647 - 1, 2147483647}, {2147483647, -2147483647 - 1}, {2147483000, 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        ui->SetCoin(c.from);
        ui->PlayCoinEffect(c.from, c.to);
        long long previous = c.from;
        bool rising = c.to > c.from;
        for (int frame = 0; frame < 70; ++frame) {
            Frame();
            // Read as long long so that a figure outside the int range fails the bounds below
            // instead of throwing, as std::stoi would.
            long long shown = std::stoll(TextOf("TextCoin"));
            EXPECT_GE(shown, std::min(c.from, c.to));
            EXPECT_LE(shown, std::max(c.from, c.to));
            EXPECT_TRUE(rising ? shown >= previous : shown <= previous) << "frame " << frame << ": " << shown;
            previous = shown;
        }
        EXPECT_EQ(TextOf("TextCoin"), std::to_string(c.to));
    }
    // The award panel's total and the balance after it wrap like the store's, never overflow.
    ui->StartShowingCoin(0.1f, 0, 0, 2147483600, 2147483647, 100);
    // 2147483647 + 100 is past the int limit, and the full sum is expected on the panel, not a
    // negative number.
    EXPECT_EQ(TextOf("CoinParent/TextTotalGain"), "2147483747");
}

TEST_F(InterfaceScene, FlyingCoinsLandOnTheIconThenTheBalanceCountsUp) {
    Build();
    auto* particles = Widget("CoinParent/CoinParticle").gameObject().getComponent<eng::ParticleSystem>();
    ASSERT_TRUE(particles);
    // One second of flight, then one second of count-up; the frame numbers checked below follow
    // from this.
    particles->startLifetime = 1.0f;
    ui->StartShowingCoin(0.1f, 0, 0, 1590, 320, 270);
    Wait(0.2f);
    ui->PlayCoinEffect(1590, 2180);
    Frame();
    ASSERT_GT(particles->particleCount(), 0u);
    const eng::Vec3 icon = Widget("IconCoin").position();
    std::vector<int> shown;
    int landed = 0;
    for (int frame = 1; frame <= 130; ++frame) {
        Frame();
        shown.push_back(std::stoi(TextOf("TextCoin")));
        // A coin in its last frame has been steered onto the icon.
        for (const eng::Particle& p : particles->particles()) {
            if (p.remainingLifetime > kFrame) continue;
            ++landed;
            EXPECT_LT(glm::length(p.position - icon), 1e-3f) << "frame " << frame;
        }
    }
    // Without a coin seen in its last frame, the distance check above would have passed untested.
    EXPECT_GT(landed, 0);
    // Element i comes after i + 2 frames, as one ran before the loop. So 50 is 52 frames or 0.87
    // s, still in the flight, and 88 is 90 frames or 1.5 s, half of the count-up: 1590 + 295 =
    // 1885, give or take 29.5.
    EXPECT_EQ(shown[50], 1590) << "the figure holds while the coins fly";
    EXPECT_GT(shown[88], 1590);
    EXPECT_LT(shown[88], 2180);
    EXPECT_NEAR(shown[88], 1590 + 590 * 0.5, 590 * 0.05) << "halfway through the count-up";
    EXPECT_EQ(shown.back(), 2180);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]) << "counts up, never down";
}

// A new player's wardrobe, then with skin 7 revealed and skin 9 bought.
TEST_F(InterfaceScene, WardrobeCellsFollowTheSkinStates) {
    Build();
    auto& progress = PlayerDataManager::Instance();
    auto buttonOf = [&](size_t i) { return Cell(i).gameObject().getComponent<eng::Button>(); };
    auto toggleOf = [&](size_t i) { return Cell(i).gameObject().getComponentInChildren<eng::Toggle>(true); };
    // Child 1 of a cell is the closed mark and child 2 the revealed mark.
    auto shown = [&](size_t i, int child) { return Cell(i).child(child).gameObject().activeSelf(); };
    ui->ShowWardrobe();
    EXPECT_TRUE(ui->IsWardrobeShown());
    EXPECT_TRUE(Active("MenuBackground"));
    EXPECT_TRUE(Active("TextCoin"));
    EXPECT_FALSE(Active("Wardrobe/SkinPanel/ButtonBuy"));
    EXPECT_TRUE(canvas->getComponent<eng::Canvas>()->camera()->orthographic);
    for (size_t i = 0; i < UI::SKIN_MOTOR_IDS.size(); ++i) {
        const int skin = UI::SKIN_MOTOR_IDS[i];
        SCOPED_TRACE("skin " + std::to_string(skin));
        const bool owned = skin == 1;
        const bool priced = PlayerDataManager::MOTOR_SKIN_PRICE.contains(skin);
        // A cell is either bought or worn: the button works while the skin is not owned, the
        // toggle once it is. Advertisement skins also start closed, so of the unowned ones just
        // those with a price can be pressed.
        EXPECT_EQ(buttonOf(i)->enabled(), !owned);
        EXPECT_EQ(toggleOf(i)->enabled(), owned);
        EXPECT_EQ(buttonOf(i)->isInteractable(), !owned && priced) << "pressable";
        EXPECT_EQ(shown(i, 1), !owned && !priced) << "closed mark";
        EXPECT_FALSE(shown(i, 2)) << "revealed mark";
        if (!priced && !owned) {
            EXPECT_LT(Cell(i).find("Bottom/Video/Label")->gameObject().getComponent<eng::Text>()->color.a, 1.0f)
                << "a closed cell's advertisement mark looks disabled";
        }
    }
    EXPECT_TRUE(toggleOf(0)->isOn()) << "the equipped skin";
    EXPECT_EQ(ui->PullUserInputID(), -1) << "switching the previewed skin on posts nothing";
    eng::Transform& thumb = Cell(0).find("Background")->child(3).child(0);
    EXPECT_FLOAT_EQ(thumb.localPosition().y, -10);
    EXPECT_FLOAT_EQ(thumb.localScale().x, 40);

    progress.RevealMotorSkin(7);
    progress.UnlockMotorSkin(9);
    progress.SetMotorSkin(9);
    // Called again while the wardrobe is open: showing it is what makes the cells take up the
    // changed progress. The newly equipped skin 9 is switched on, which replaces skin 1 in the
    // preview and posts 9.
    ui->ShowWardrobe();
    EXPECT_TRUE(buttonOf(1)->isInteractable()) << "a revealed skin can be pressed";
    EXPECT_FLOAT_EQ(Cell(1).find("Bottom/Video/Label")->gameObject().getComponent<eng::Text>()->color.a, 1.0f);
    EXPECT_TRUE(shown(1, 2));
    EXPECT_FALSE(shown(1, 1));
    EXPECT_TRUE(Cell(1).find("Background")->child(3).gameObject().activeSelf());
    EXPECT_TRUE(toggleOf(4)->isOn());
    EXPECT_FALSE(toggleOf(0)->isOn()) << "one toggle of the group is on";
    EXPECT_EQ(ui->PullUserInputID(), 9) << "the new equipped skin came into the preview";

    ui->HideWardrobe();
    EXPECT_FALSE(ui->IsWardrobeShown());
    EXPECT_FALSE(Active("TextCoin"));
    EXPECT_FALSE(canvas->getComponent<eng::Canvas>()->camera()->orthographic);
}

TEST_F(InterfaceScene, ThePreviewSwaysAndTheCoinButtonWaitsForAnAdvertisement) {
    Build();
    ui->ShowWardrobe();
    // The sway is at its widest, 15 degrees, a quarter of the way through its period, 5 / 4 = 1.25
    // s, which is why the wait is that long.
    Wait(1.25f);
    eng::Transform& preview = Widget("Wardrobe/EquippedParent/PreviewParent");
    EXPECT_NEAR(preview.localEulerAngles().y, 15, 0.5) << "a quarter of the 5 s sway";
    EXPECT_FALSE(Widget("Wardrobe/SkinPanel/ButtonCoin").gameObject().getComponent<eng::Button>()->interactable)
        << "no rewarded advertisement is ready here";
    ui->HideWardrobe();
    ui->ShowWardrobe();
    // One frame into a new sine sway the angle is 15 x sin(2 pi / 300), about 0.31 degrees, within
    // the 0.5 allowed; a sway carried over from before would stand near 15.
    Frame();
    EXPECT_NEAR(preview.localEulerAngles().y, 0, 0.5) << "the sway starts from the front again";
}

TEST_F(InterfaceScene, ThePrizeBarPopsInHoldsAndFills) {
    Build();
    // Widths are the share of 254: 254 x 0.6667 = 169.34 and 254 x 0.8334 = 211.68. The percentage
    // is cut, not rounded, so 66.67 reads 66. The second case starts where the first ended, on the
    // same bar.
    const struct {
        float from, to;
        const char* first;
        float firstWidth;
        const char* last;
        float lastWidth;
    } cases[] = {{0.6667f, 0.8334f, "  66%", 169.34f, "  83%", 211.68f}, {0.8334f, 1.0f, "  83%", 211.68f, "  100%", 254}};
    eng::Transform& bar = Widget("PrizeParent");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        ui->StartShowingGift(0.06f, 0.2f, c.from, c.to);
        EXPECT_TRUE(Active("PrizeParent"));
        EXPECT_FLOAT_EQ(bar.localScale().x, 0);
        EXPECT_EQ(TextOf("PrizeParent/Bar/Percent"), c.first);
        EXPECT_NEAR(Rect("PrizeParent/Bar/Fill").sizeDelta.x, c.firstWidth, 0.01);
        // At 0.1 s the 0.06 s pop-in is over but the figure has not moved yet; by 0.35 s the fill
        // has ended.
        Wait(0.1f);
        EXPECT_FLOAT_EQ(bar.localScale().x, 1);
        EXPECT_EQ(TextOf("PrizeParent/Bar/Percent"), c.first) << "held before the fill";
        Wait(0.25f);
        EXPECT_EQ(TextOf("PrizeParent/Bar/Percent"), c.last);
        EXPECT_NEAR(Rect("PrizeParent/Bar/Fill").sizeDelta.x, c.lastWidth, 0.01);
    }
    ui->HideGift();
    EXPECT_FALSE(Active("PrizeParent"));
    ui->ShowGiftAgain();
    EXPECT_EQ(TextOf("PrizeParent/Bar/Percent"), "  100%") << "as last drawn";
}

// Claim shows after 0.2 s and pulses; continue waits 2 s; a claim hands the pulse over.
TEST_F(InterfaceScene, ThePrizeOfferShowsItsButtonsInTurn) {
    Build();
    eng::Transform& claim = Widget("PrizeOffer/ButtonClaim");
    eng::Transform& next = Widget("PrizeOffer/ButtonContinue");
    ui->ShowOffer(7);
    EXPECT_TRUE(ui->IsPrizeShown());
    EXPECT_TRUE(Active("MenuBackground"));
    EXPECT_FALSE(Active("PrizeOffer/Unlocked"));
    EXPECT_FALSE(claim.gameObject().activeSelf());
    EXPECT_FALSE(next.gameObject().activeSelf());
    EXPECT_EQ(Widget("PrizeOffer/PrizeParent/PreviewParent").child(0).child(0).gameObject().name(), "Motor7(Clone)");
    Wait(0.15f);
    EXPECT_FALSE(claim.gameObject().activeSelf());
    Wait(0.1f);
    EXPECT_TRUE(claim.gameObject().activeSelf());
    EXPECT_FALSE(claim.gameObject().getComponent<eng::Button>()->interactable) << "no advertisement is ready";
    // Keeps the largest scale seen, as no frame needs to fall exactly on the crest; the tolerance
    // of 0.003 covers the difference.
    float widest = 0;
    for (int i = 0; i < 24; ++i) { // to 0.65 s, past the first crest at 0.375 s
        Frame();
        widest = std::max(widest, claim.localScale().x);
    }
    EXPECT_NEAR(widest, 1.05f, 0.003f);
    // Called about 0.65 s after the offer opened. From here the pulse runs on the continue button,
    // still switched off, with a lower peak of 1.03 in place of 1.05.
    ui->HideOfferClaimButton();
    widest = 0;
    for (int i = 0; i < 78; ++i) { // to 1.95 s, past the crest at 1.875 s
        Frame();
        widest = std::max(widest, next.localScale().x);
    }
    EXPECT_NEAR(widest, 1.03f, 0.003f) << "the hidden continue button takes the pulse";
    EXPECT_FALSE(next.gameObject().activeSelf());
    Wait(0.1f);
    EXPECT_TRUE(next.gameObject().activeSelf()) << "two seconds after the offer opened";
    EXPECT_TRUE(next.child(0).gameObject().activeSelf());
    ui->ShowOfferUnlocked();
    EXPECT_TRUE(Active("PrizeOffer/Unlocked"));
    EXPECT_FALSE(next.child(0).gameObject().activeSelf());
    EXPECT_TRUE(next.child(1).gameObject().activeSelf());

    ui->HideOffer();
    EXPECT_FALSE(ui->IsPrizeShown());
    // A second offer on the same controller must restart the clock. With the old one still
    // running, continue would show well before 1.9 s.
    ui->ShowOffer(3);
    Wait(1.9f);
    EXPECT_FALSE(next.gameObject().activeSelf()) << "the wait starts again from the new offer";
    Wait(0.15f);
    EXPECT_TRUE(next.gameObject().activeSelf());
}

// The interface camera is perspective while the menus are closed; its canvas must
// still land on the screen where the press routing expects it.
TEST_F(InterfaceScene, APerspectiveInterfaceCameraDrawsItsCanvasOnScreen) {
    Build();
    eng::UiSystem& system = eng::UiSystem::of(*world);
    // No frame has run since Build(), so the layout is brought up to date by hand before quads are
    // built and hit() is asked.
    system.layout();
    const eng::Vec2 screen = world->input().screenSize;
    eng::QuadBatch batch;
    system.buildOverlay(canvas->getComponent<eng::Canvas>()->camera(), screen, batch);
    ASSERT_GT(batch.quadCount(), 0u);
    // The reset button's quad sits in the upper-left corner, where it takes presses.
    const std::optional<eng::Vec2> press = [&]() -> std::optional<eng::Vec2> {
        // Samples the screen every 8 pixels and stops at the first point that routing gives to the
        // reset button. Asking hit() instead of reading the rectangle ties the drawn picture to
        // the place where presses work.
        for (float y = 4; y < screen.y; y += 8)
            for (float x = 4; x < screen.x; x += 8)
                if (auto* s = system.hit({x, y}); s && s->gameObject().name() == "ButtonReset") return eng::Vec2(x, y);
        return std::nullopt;
    }();
    ASSERT_TRUE(press);
    bool covered = false;
    for (size_t q = 0; q < batch.quadCount(); ++q) {
        // The batch stores four vertices for each quad, so quad q starts at q * 4. No order of the
        // corners is assumed, hence the minimum and maximum over all four.
        const auto* v = &batch.vertices()[q * 4];
        const float minX = std::min({v[0].position.x, v[1].position.x, v[2].position.x, v[3].position.x});
        const float maxX = std::max({v[0].position.x, v[1].position.x, v[2].position.x, v[3].position.x});
        const float minY = std::min({v[0].position.y, v[1].position.y, v[2].position.y, v[3].position.y});
        const float maxY = std::max({v[0].position.y, v[1].position.y, v[2].position.y, v[3].position.y});
        for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(v[k].position.z), 1.0f) << "inside the overlay's depth range";
        covered = covered || (press->x >= minX && press->x <= maxX && press->y >= minY && press->y <= maxY);
    }
    EXPECT_TRUE(covered) << "a quad is drawn where the reset button takes presses";
}

// The win's result screen through the game controller: the award panel and the
// balance from before the award.
class ResultScreen : public ::testing::Test {
protected:
    // This loads the whole scene through the world, so the game controller and its own interface
    // controller run. A plain world->frame() drives both, unlike InterfaceScene, where the test
    // calls Update().
    void SetUp() override {
        FreshGame();
        ExternalManager::SetInstanceForTests(nullptr);
        world = std::make_unique<eng::World>(1);
        ASSERT_TRUE(world->loadSceneNow("Scene1"));
        world->frame(kFrame);
    }
    void TearDown() override {
        world.reset();
        // The game controller's statics outlive the world, so what one test leaves in them has to
        // be cleared before the next.
        GameManager::ResetStaticsForTests();
        eng::Resources::setRoot("assets");
    }
    void Wait(float seconds) {
        // There is no slack for rounding as in InterfaceScene, so a wait may take one frame more;
        // the times in these tests leave room for that.
        for (float t = 0; t < seconds; t += kFrame) world->frame(kFrame);
    }
    eng::GameObject& Widget(const std::string& path) { return world->find("Canvas")->transform().find(path)->gameObject(); }
    std::string TextOf(const std::string& path) { return Widget(path).getComponent<eng::Text>()->text; }
    std::unique_ptr<eng::World> world;
};

TEST_F(ResultScreen, AWinShowsTheAwardAndTheOldBalance) {
    PlayerDataManager::Instance().ChangeCoin(1000);
    GameManager& game = *GameManager::Instance;
    // Puts the game straight into play, past the title and the drawing, so that SetWin() can be
    // called on an otherwise untouched scene.
    game.state = GameState::PLAY;
    game.SetWin();
    Wait(2.6f);
    EXPECT_FALSE(Widget("CoinParent").activeSelf()) << "the award comes after the prize bar";
    Wait(0.5f);
    ASSERT_TRUE(Widget("CoinParent").activeSelf());
    EXPECT_FLOAT_EQ(Widget("CoinParent").transform().localScale().x, 1);
    EXPECT_EQ(TextOf("CoinParent/TextGain1"), "+320");
    EXPECT_EQ(TextOf("CoinParent/TextGain2"), "+0");
    EXPECT_EQ(TextOf("CoinParent/TextTotalGain"), "320");
    EXPECT_TRUE(Widget("TextCoin").activeSelf());
    EXPECT_TRUE(Widget("IconCoin").activeSelf());
    EXPECT_EQ(TextOf("TextCoin"), "1000");
    // The store already holds 1000 + 320 while the figure still reads 1000: the award is paid
    // first, and the screen catches up later.
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), 1320);
}

// The award counts the balance up after the coins' flight, on every figure, whichever
// way the award comes: the plain win, or continuing from a full bar's offer.
TEST_F(ResultScreen, TheAwardCountsTheBalanceUpOnEveryFigure) {
    struct Case {
        const char* name;
        int coins;
        float prize;   // progress before the win
        float awardAt; // seconds after the win
    } cases[] = {{"a first win", 0, 0.5f, 2.7f}, {"a win with savings", 1000, 0.5f, 2.7f},
                 {"continuing from the offer", 250, 0.8334f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest sets the fixture up once per test, so each case rebuilds it by hand. The first
        // TearDown() removes what gtest had set up, and gtest's own call cleans up after the last
        // case.
        TearDown();
        SetUp();
        PlayerDataManager& progress = PlayerDataManager::Instance();
        progress.ChangeCoin(c.coins);
        // Adds the difference, so the progress lands on c.prize whatever it was. From 0.8334 one
        // win fills the bar and brings the offer, the case marked by an awardAt of 0.
        progress.ChangePrizeProgress(c.prize - progress.GetPrizeProgress());
        GameManager& game = *GameManager::Instance;
        game.OnClickTitlePlay();
        Wait(0.5f);
        game.state = GameState::PLAY;
        game.SetWin();
        if (c.awardAt > 0) {
            Wait(c.awardAt + 0.05f);
        } else {
            // Long enough for the bar, the offer and the two seconds the continue button waits.
            Wait(5.2f);
            ASSERT_TRUE(Widget("PrizeOffer/ButtonContinue").activeSelf());
            Widget("PrizeOffer/ButtonContinue").getComponent<eng::Button>()->onClick();
            Wait(0.45f);
        }
        const int after = c.coins + GameManager::LEVEL_COIN_REWARD;
        ASSERT_TRUE(Widget("CoinParent").activeSelf());
        EXPECT_EQ(progress.GetCoin(), after);
        EXPECT_EQ(TextOf("TextCoin"), std::to_string(c.coins)) << "still while the coins fly";
        // Two readings follow: 1.5 s on, the figure is strictly between the balances, and 0.6 s
        // later it has arrived.
        Wait(1.5f);
        const int halfway = std::stoi(TextOf("TextCoin"));
        EXPECT_GT(halfway, c.coins);
        EXPECT_LT(halfway, after);
        Wait(0.6f);
        EXPECT_EQ(TextOf("TextCoin"), std::to_string(after));
        EXPECT_EQ(TextOf("TextGameCoin"), std::to_string(after));
    }
}

// Buying in the garage of the running game: the bought bike's cell and the starting bike's
// show neither price nor AD, and the garage's and the level's balances both show what is
// left, before and after BACK and after the next load.
TEST_F(ResultScreen, ABoughtBikeShowsOwnedAndEveryBalanceAgrees) {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    for (int i = 0; i < 4; ++i) progress.IncrementLevel();
    progress.ChangeCoin(3000);
    // The figures are saved and the scene loaded anew, so the controller starts from them; with
    // sShowTitle off it opens on the play screen.
    progress.SaveAll();
    GameManager::sShowTitle = false;
    ASSERT_TRUE(world->loadSceneNow("Scene1"));
    Wait(0.3f);
    // Stricter than InterfaceScene::Press(): the button must be on screen, parents included,
    // before it is clicked. A failed ASSERT leaves this lambda only; the test goes on.
    auto press = [&](eng::Transform& t) {
        ASSERT_TRUE(t.gameObject().activeInHierarchy()) << t.gameObject().name();
        t.gameObject().getComponent<eng::Button>()->onClick();
        Wait(0.1f);
    };
    EXPECT_EQ(TextOf("TextGameCoin"), "3000");
    press(Widget("ButtonWardrobe").transform());
    // This reference and the two cells below belong to the scene loaded now. They must not be used
    // after the next loadSceneNow(), so the last check looks its figure up by path again.
    UserInterfaceManager& ui = *GameManager::Instance->mUIManager;
    eng::Transform& bought = *ui.GetSkinButtons().at(4);
    eng::Transform& starting = *ui.GetSkinButtons().at(0);
    EXPECT_EQ(bought.find("Bottom/Coin")->gameObject().getComponentInChildren<eng::Text>(true)->text, "2500");
    // Pressing the cell previews the skin, and the buy button then takes 2500 from 3000, leaving
    // 500.
    press(bought);
    press(Widget("Wardrobe/SkinPanel/ButtonBuy").transform());
    EXPECT_EQ(progress.GetCoin(), 500);
    EXPECT_TRUE(progress.IsMotorSkinUnlocked(UserInterfaceManager::SKIN_MOTOR_IDS[4]));
    EXPECT_EQ(TextOf("TextCoin"), "500");
    for (eng::Transform* cell : {&bought, &starting})
        EXPECT_FALSE(cell->find("Bottom")->gameObject().activeInHierarchy()) << "an owned bike shows no price or AD";
    press(Widget("Wardrobe/ButtonExit").transform());
    EXPECT_FALSE(Widget("Wardrobe").activeSelf());
    EXPECT_TRUE(Widget("TextGameCoin").activeInHierarchy());
    EXPECT_EQ(TextOf("TextGameCoin"), "500");
    ASSERT_TRUE(world->loadSceneNow("Scene1"));
    Wait(0.3f);
    EXPECT_EQ(TextOf("TextGameCoin"), "500");
}

// With an empty balance the play screen shows no figure; coins earned in the garage must
// show on it once the garage closes.
TEST_F(ResultScreen, CoinsEarnedInTheGarageShowOnThePlayScreenAfterBack) {
    PlayerDataManager& progress = PlayerDataManager::Instance();
    for (int i = 0; i < 4; ++i) progress.IncrementLevel();
    progress.SaveAll();
    GameManager::sShowTitle = false;
    ASSERT_TRUE(world->loadSceneNow("Scene1"));
    Wait(0.3f);
    EXPECT_FALSE(Widget("TextGameCoin").activeInHierarchy()) << "no figure for an empty balance";
    auto press = [&](const char* path) {
        eng::GameObject& g = Widget(path);
        ASSERT_TRUE(g.activeInHierarchy()) << path;
        g.getComponent<eng::Button>()->onClick();
        Wait(0.1f);
    };
    press("ButtonWardrobe");
    progress.ChangeCoin(300); // what the garage's rewarded coins pay
    // ChangeCoin() alters the stored balance; the interface learns of it through SetCoin(), so
    // both calls are needed to act out the garage's payment.
    GameManager::Instance->mUIManager->SetCoin(progress.GetCoin());
    press("Wardrobe/ButtonExit");
    EXPECT_TRUE(Widget("TextGameCoin").activeInHierarchy());
    EXPECT_TRUE(Widget("IconGameCoin").activeInHierarchy());
    EXPECT_EQ(TextOf("TextGameCoin"), "300");
}

// The win that fills the bar opens the offer; continuing pays the award and shows Next.
TEST_F(ResultScreen, AFullPrizeBarOffersASkinThenContinues) {
    // Brings the bar to one win short of full, so that SetWin() below leads to the offer.
    PlayerDataManager::Instance().ChangePrizeProgress(0.3334f);
    GameManager& game = *GameManager::Instance;
    game.state = GameState::PLAY;
    game.SetWin();
    Wait(3.0f);
    ASSERT_TRUE(Widget("PrizeOffer").activeSelf());
    EXPECT_FALSE(Widget("PrizeParent").activeSelf()) << "the bar gives way to the offer";
    EXPECT_FALSE(Widget("CoinParent").activeSelf());
    Wait(2.1f);
    ASSERT_TRUE(Widget("PrizeOffer/ButtonContinue").activeSelf());
    Widget("PrizeOffer/ButtonContinue").getComponent<eng::Button>()->onClick();
    Wait(1.0f);
    EXPECT_FALSE(Widget("PrizeOffer").activeSelf());
    EXPECT_TRUE(Widget("PrizeParent").activeSelf());
    EXPECT_EQ(TextOf("PrizeParent/Bar/Percent"), "  100%");
    EXPECT_TRUE(Widget("CoinParent").activeSelf());
    EXPECT_TRUE(Widget("ButtonNext").activeSelf());
    // The skin was not claimed and the award is paid once, so a balance that began at nothing
    // equals one level reward.
    EXPECT_EQ(PlayerDataManager::Instance().GetCoin(), GameManager::LEVEL_COIN_REWARD);
}

} // namespace

// Controls that cannot act look it: an owned skin shows no price or advertisement, a price
// the balance does not cover is faded, as is the buy button for it (which still posts the
// skin), and the advertisement buttons fade while no advertisement is ready.
TEST_F(InterfaceScene, ControlsThatCannotActLookDisabled) {
    Build();
    auto& progress = PlayerDataManager::Instance();
    auto alphaOf = [&](eng::Transform* t) {
        // Finds the faintest alpha among the graphics below the object, leaving out the object's
        // own. Starting from 1, it stays at 1 when nothing is faded.
        float lowest = 1;
        for (eng::Graphic* g : t->gameObject().getComponentsInChildren<eng::Graphic>(true))
            if (&g->gameObject() != &t->gameObject()) lowest = std::min(lowest, g->color.a);
        return lowest;
    };
    struct Case {
        const char* name;
        int coins;
        bool faded; // the 2500 price of skin 9 (cell 4)
    } cases[] = {{"too few coins", 2000, true}, {"just enough", 2500, false}, {"plenty", 9000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the balance to an exact amount by adding the difference. 2500 is the boundary:
        // having just the price counts as enough.
        progress.ChangeCoin(c.coins - progress.GetCoin());
        ui->ShowWardrobe();
        EXPECT_FALSE(Cell(0).find("Bottom")->gameObject().activeSelf()) << "the owned skin shows no price or AD";
        EXPECT_TRUE(Cell(4).find("Bottom")->gameObject().activeSelf());
        EXPECT_EQ(alphaOf(Cell(4).find("Bottom/Coin")) < 1, c.faded) << "the cell's price";
        Cell(4).gameObject().getComponent<eng::Button>()->onClick();
        eng::Transform& buy = Widget("Wardrobe/SkinPanel/ButtonBuy");
        EXPECT_EQ(alphaOf(&buy) < 1, c.faded) << "the buy button";
        EXPECT_TRUE(buy.gameObject().getComponent<eng::Button>()->isInteractable()) << "it still posts the skin";
    }
    Frame();
    eng::Transform& coinButton = Widget("Wardrobe/SkinPanel/ButtonCoin");
    EXPECT_FALSE(coinButton.gameObject().getComponent<eng::Button>()->isInteractable());
    EXPECT_LT(alphaOf(&coinButton), 1) << "no advertisement is ready here";
}

// A changed balance shows the same on every figure, the play screen's included.
TEST_F(InterfaceScene, EveryBalanceOnScreenAgreesAfterAChange) {
    Build();
    ui->ShowGameCoin(8000);
    ui->ShowWardrobe();
    // The wardrobe is open and the play screen's counter was set earlier, to 8000. One SetCoin()
    // must reach both figures, so nothing stale shows once the wardrobe closes.
    ui->SetCoin(5500); // after a purchase
    ui->HideWardrobe();
    EXPECT_EQ(TextOf("TextGameCoin"), "5500");
    EXPECT_EQ(TextOf("TextCoin"), "5500");
}

// The award panel's doubling control: there while the award may be doubled, pressable
// only while a rewarded ad is ready, and once pressed it waits for that ad.
TEST_F(InterfaceScene, TheDoubleButtonFollowsTheAdAndTheAward) {
    struct Ads : ExternalManager {
        bool ready = false;
        bool IsRewardedAdReady() const override { return ready; }
    };
    auto owned = std::make_unique<Ads>();
    // Ownership moves to ExternalManager on the next line; this raw pointer stays usable until the
    // instance is replaced at the end of the test.
    Ads* ads = owned.get();
    ExternalManager::SetInstanceForTests(std::move(owned));
    Build();
    eng::Transform& button = Widget("CoinParent/ButtonDouble");
    auto* selectable = button.gameObject().getComponent<eng::Button>();
    auto faded = [&] {
        for (eng::Graphic* g : button.gameObject().getComponentsInChildren<eng::Graphic>(true))
            if (&g->gameObject() != &button.gameObject() && g->color.a < 1) return true;
        return false;
    };
    ui->StartShowingCoin(0.1f, 0, 0, 1000, 320, 90);
    // Takes the starting -1 out of the slot, so that from here a pull without a press returns 0,
    // as the steps expect.
    ui->PullUserInputID();
    // The steps build on each other and must keep their order. The total is 320 + 90 = 410, then
    // 820 after doubling, then 320 + 0 for the next award. In the third step the ad is still
    // ready, yet the button is not pressable, because the press is waiting for that ad.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool shown, pressable;
        int posted;
        const char* total;
        bool doubledMark; // in the button's place once the award was paid twice
    } steps[] = {
        {"no ad ready", [] {}, true, false, 0, "410", false},
        {"an ad becomes ready", [&] { ads->ready = true; }, true, true, 0, "410", false},
        {"pressed", [&] { Press("CoinParent/ButtonDouble"); }, true, false, UI::INPUT_ID_DOUBLE, "410", false},
        {"the doubling paid", [&] { ui->DisableDoubleCoin(); }, false, false, 0, "820", true},
        {"the next award", [&] { ui->StartShowingCoin(0.1f, 0, 0, 2000, 320, 0); }, true, true, 0, "320", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Pulled before the frame: a press posts at once, and the 0 in the following step shows
        // that it is not posted twice.
        EXPECT_EQ(ui->PullUserInputID(), step.posted);
        Frame();
        EXPECT_EQ(TextOf("CoinParent/TextTotalGain"), step.total);
        EXPECT_EQ(Active("CoinParent/Doubled"), step.doubledMark);
        EXPECT_EQ(button.gameObject().activeSelf(), step.shown);
        if (!step.shown) continue;
        EXPECT_EQ(selectable->isInteractable(), step.pressable);
        EXPECT_EQ(faded(), !step.pressable) << "a control that cannot act looks it";
    }
    // The controller goes first, so it cannot ask an ad service that has been taken away.
    ui.reset();
    ExternalManager::SetInstanceForTests(nullptr);
}

class InterfaceGpu : public GameSceneGpu {};

// A panel covers what is behind it: with the garage, the consent card or the prize offer
// open, the picture in the hint text's box is the same whether the hint text is on or off.
// (The garage's preview and the offer's star move, so there the test is that the hint's ink
// shows nowhere.)
TEST_F(InterfaceGpu, AnOpenPanelHidesTheTutorText) {
    const Rgb ink{31, 41, 77}; // the hint text's colour
    struct Panel {
        const char* name;
        const char* backdrop;
        bool moving;
    } panels[] = {{"Wardrobe", "MenuBackground", true}, {"GDPRParent", nullptr, false}, {"PrizeOffer", nullptr, true}};
    const auto box = [&](const std::function<void(const Rgb&, int, int)>& f) {
        // At 540 x 960 the centre row is 0.705 x 960 = 676 after cutting, so rows 616 to 735 and
        // columns 20 to 519 are visited.
        const int cy = static_cast<int>(0.705f * mHeight); // 500 x 120 around 70.5 % of the height
        for (int y = cy - 60; y < cy + 60; ++y)
            for (int x = 20; x < mWidth - 20; ++x) f(At(x, y), x, y);
    };
    const auto inkCount = [&] {
        int n = 0;
        box([&](const Rgb& c, int, int) { n += c.distance(ink) < 12 ? 1 : 0; });
        return n;
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        if (!Open(0)) GTEST_SKIP() << "no offscreen GL here";
        Frames(5);
        Read();
        // Without ink before the panel opens, a count of 0 afterwards would prove nothing.
        ASSERT_GT(inkCount(), 300) << "the hint text shows on the play screen";
        for (const char* name : {panel.name, panel.backdrop})
            if (name) mWorld->find("Canvas")->transform().find(name)->gameObject().setActive(true);
        Frames(2);
        Read();
        if (panel.moving) {
            EXPECT_EQ(inkCount(), 0);
            continue;
        }
        const std::vector<uint8_t> withHint = mPixels;
        DrawPhysycs::Instance->HideTutorText();
        Frames(1);
        Read();
        int changed = 0;
        box([&](const Rgb&, int x, int y) {
            // Four bytes per pixel, rows one after another; the comparison takes the first three
            // and leaves alpha out.
            const size_t i = (static_cast<size_t>(y) * mWidth + x) * 4;
            changed += std::equal(&mPixels[i], &mPixels[i] + 3, &withHint[i]) ? 0 : 1;
        });
        EXPECT_EQ(changed, 0);
    }
}

// The hint text stays clear of the top controls at both phone sizes, with either text and
// at the hold text's largest pulse: no pixel of its ink lies in a control's box.
TEST_F(InterfaceGpu, TheHintTextClearsTheTopControls) {
    struct Case {
        int w, h;
        bool hold; // the second text, pulsing
    } cases[] = {{540, 960, false}, {540, 960, true}, {1080, 1920, false}, {1080, 1920, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.hold ? " hold" : " draw"));
        if (!Open(4, c.w, c.h)) GTEST_SKIP() << "no offscreen GL here";
        Frames(5);
        PlayerDataManager::Instance().ChangeCoin(12345); // a wide coin counter
        GameManager::Instance->mUIManager->ShowGameCoin(PlayerDataManager::Instance().GetCoin());
        DrawPhysycs& draw = *DrawPhysycs::Instance;
        if (c.hold) {
            draw.tutorText->getComponent<eng::Text>()->setText(DrawPhysycs::HOLD_TEXT);
            draw.tutorText->transform().setLocalScale(eng::Vec3(1.1f)); // the pulse's peak
        }
        Frames(1);
        Read();
        const std::vector<uint8_t> withText = mPixels;
        // The text is found by difference: a pixel that changes when the text is hidden was its
        // ink. This also catches blended edge pixels, which a match on the ink colour would miss.
        draw.HideTutorText();
        Frames(1);
        Read();
        eng::UiSystem& ui = eng::UiSystem::of(*mWorld);
        ui.layout();
        std::vector<eng::RectTransform*> controls;
        for (const char* name : {"ButtonReset", "ButtonHelp", "ButtonGDPR", "ButtonWardrobe", "TextLevel", "TextGameCoin",
                                 "IconGameCoin"}) {
            eng::GameObject* g = mWorld->find(name);
            // Each control must be on screen, otherwise staying clear of it would prove nothing.
            ASSERT_TRUE(g && g->activeInHierarchy()) << name;
            controls.push_back(g->getComponent<eng::RectTransform>());
        }
        int ink = 0, clashes = 0;
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                const size_t i = (static_cast<size_t>(y) * mWidth + x) * 4;
                if (std::equal(&mPixels[i], &mPixels[i] + 3, &withText[i])) continue;
                ++ink;
                // Half a pixel is added to test the pixel's centre, and the break counts a pixel
                // once even where two control boxes overlap.
                for (eng::RectTransform* r : controls)
                    if (ui.contains(*r, eng::Vec2(x + 0.5f, y + 0.5f))) {
                        ++clashes;
                        break;
                    }
            }
        EXPECT_GT(ink, 100) << "the text was drawn";
        EXPECT_EQ(clashes, 0);
        mWorld.reset(); // before its GL context goes with the next window
    }
}
