// The wardrobe: the cells' look by skin state, the cells' listeners, the preview's
// sway and the skin models placed in widgets.
#include "ui/UserInterfaceManager.h"

#include "audio/SoundEffectsHelper.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include <cmath>
#include <deque>
#include <numbers>

namespace {
constexpr const char* kLog = "ui";
// The preview turns this far to each side of straight ahead.
constexpr float SWAY_DEGREES = 15;
constexpr float SWAY_PERIOD = 5;
constexpr float OWNED_THUMBNAIL_Y = -10;
constexpr float OWNED_THUMBNAIL_SCALE = 40;

void SetActive(eng::Transform* t, bool on) {
    if (t) t->gameObject().setActive(on);
}

eng::Transform* Child(eng::Transform* t, size_t index) {
    return t && index < t->childCount() ? &t->child(index) : nullptr;
}

template <class T>
T* ComponentBelow(eng::Transform* t) {
    return t ? t->gameObject().getComponentInChildren<T>(true) : nullptr;
}

void SetEnabled(eng::Component* c, bool on) {
    if (c) c->setEnabled(on);
}

constexpr float UNUSABLE_ALPHA = 0.45f;
const eng::Color UNUSABLE_TINT{0.6f, 0.6f, 0.65f, 1};

// Returns -1 for a skin without a price, so callers test for >= 0 and a price of 0 would still
// count as a coin skin.
int PriceOf(int skin) {
    const auto& prices = PlayerDataManager::MOTOR_SKIN_PRICE;
    const auto it = prices.find(skin);
    return it == prices.end() ? -1 : it->second;
}
} // namespace

// The button greyed, its labels and icons faded.
void UserInterfaceManager::ShowUsable(eng::Transform* control, bool usable) {
    if (!control) return;
    // Changes the look alone. Whether the button takes presses is set apart from this, through
    // setInteractable.
    if (auto* b = control->gameObject().getComponent<eng::Button>()) b->normalColor = usable ? eng::Color(1, 1, 1, 1) : UNUSABLE_TINT;
    for (eng::Graphic* g : control->gameObject().getComponentsInChildren<eng::Graphic>(true)) {
        // The control's own graphic is left out, as the button's colour above already tints it;
        // fading it too would apply both effects.
        if (&g->gameObject() == &control->gameObject()) continue;
        eng::Color c = g->color;
        // Alpha is set outright, not scaled, so repeated calls do not fade a graphic further. It
        // also means that a usable control's labels end up fully opaque.
        c.a = usable ? 1.0f : UNUSABLE_ALPHA;
        g->setColor(c);
    }
}

// Redraws every built cell at each opening, so coins earned or skins gained since the last one
// show up. The grid has to be built before that loop, or the first opening would find no cells.
// Buy and unlock stay hidden until a cell is clicked.
void UserInterfaceManager::ShowWardrobe() {
    mPreviewTimer = 0;
    BuildSkinGrid();
    if (mWardrobe) mWardrobe->setActive(true);
    if (mBackground) mBackground->setActive(true);
    SetActive(mButtonBuy.get(), false);
    SetActive(mButtonUnlock.get(), false);
    if (mIconCoin) mIconCoin->gameObject().setActive(true);
    if (mTextCoin) mTextCoin->gameObject().setActive(true);
    for (size_t i = 0; i < mSkinButtons.size() && i < SKIN_MOTOR_IDS.size(); ++i)
        if (mSkinButtons[i]) ShowSkinCell(*mSkinButtons[i], SKIN_MOTOR_IDS[i]);
    if (mUICamera) mUICamera->orthographic = true;
}

// Sorts a cell into one of three cases: owned, locked with a price, or locked without one. An
// owned cell works through its toggle and a locked one through its button, so each case sets both
// and undoes what an earlier state left.
void UserInterfaceManager::ShowSkinCell(eng::Transform& cell, int skin) {
    const PlayerDataManager& progress = PlayerDataManager::Instance();
    auto* button = cell.gameObject().getComponent<eng::Button>();
    auto* toggle = cell.gameObject().getComponentInChildren<eng::Toggle>(true);
    eng::Graphic* target = button ? button->targetGraphic.get() : nullptr;
    eng::Graphic* check = toggle ? toggle->graphic.get() : nullptr;
    // Taken by index, so the order of the children under the background and the cell matters.
    eng::Transform* thumbnail = Child(cell.find("Background"), 3);
    eng::Transform* closed = Child(&cell, 1);
    eng::Transform* revealed = Child(&cell, 2);
    eng::Transform* bottom = cell.find("Bottom");

    if (progress.IsMotorSkinUnlocked(skin)) {
        SetActive(bottom, false); // an owned skin has no price or advertisement to show
        SetEnabled(button, false);
        SetEnabled(target, false);
        SetEnabled(toggle, true);
        SetEnabled(check, true);
        if (toggle && skin == progress.GetCurrentMotorSkinID()) toggle->setIsOn(true);
        SetActive(thumbnail, true);
        if (eng::Transform* model = Child(thumbnail, 0)) {
            // Only the height is replaced; x and z keep the values from the scene. The values are
            // absolute, so running this at each opening does not shift the model further.
            eng::Vec3 p = model->localPosition();
            model->setLocalPosition(eng::Vec3(p.x, OWNED_THUMBNAIL_Y, p.z));
            model->setLocalScale(eng::Vec3(OWNED_THUMBNAIL_SCALE));
        }
        SetActive(closed, false);
        SetActive(revealed, false);
        return;
    }
    SetEnabled(button, true);
    SetEnabled(toggle, false);
    SetEnabled(check, false);
    SetActive(bottom, true);
    // Having exactly the price is enough: at a price of 500, 499 coins leave the tag faded and 500
    // show it in full. A coin skin needs no revealing, so the steps below are skipped.
    if (PriceOf(skin) >= 0) {
        ShowUsable(cell.find("Bottom/Coin"), progress.GetCoin() >= PriceOf(skin));
        return;
    }
    const bool open = progress.IsMotorSkinRevealed(skin);
    // A skin not yet revealed cannot be clicked, so its cell does not lead to the preview or the
    // unlock button.
    if (button) button->setInteractable(open);
    ShowUsable(cell.find("Bottom/Video"), open); // a closed cell's advertisement mark offers nothing yet
    SetEnabled(target, open);
    SetActive(thumbnail, open);
    SetActive(closed, !open);
    SetActive(revealed, open);
}

void UserInterfaceManager::HideWardrobe() {
    if (mWardrobe) mWardrobe->setActive(false);
    if (mBackground) mBackground->setActive(false);
    if (mIconCoin) mIconCoin->gameObject().setActive(false);
    if (mTextCoin) mTextCoin->gameObject().setActive(false);
    // Sets perspective outright instead of restoring a saved mode, so the camera is expected to be
    // in perspective outside the wardrobe.
    if (mUICamera) mUICamera->orthographic = false;
}

bool UserInterfaceManager::IsWardrobeShown() const { return mWardrobe && mWardrobe->activeInHierarchy(); }

void UserInterfaceManager::UpdateWardrobe(float dt) {
    if (mButtonCoin) {
        // Asked at each update because an advertisement can become ready, or be used up, while the
        // wardrobe is open.
        const bool ready = ExternalManager::Instance().IsRewardedAdReady();
        if (mButtonCoin->interactable != ready) mButtonCoin->setInteractable(ready);
        ShowUsable(&mButtonCoin->transform(), ready);
        ShowUsable(mButtonUnlock.get(), ready);
    }
    mPreviewTimer += dt;
    if (mWardrobePreview) {
        // Starts from straight ahead, as ShowWardrobe zeroes the timer: 15 degrees at 1.25, back
        // to 0 at 2.5 and -15 at 3.75.
        const float angle = SWAY_DEGREES * std::sin(2 * std::numbers::pi_v<float> * mPreviewTimer / SWAY_PERIOD);
        mWardrobePreview->setLocalEulerAngles(eng::Vec3(0, angle, 0));
    }
}

// A click on a locked skin only previews it and offers the way to get it. Nothing is posted to
// mInputID until buy or unlock is pressed.
void UserInterfaceManager::OnSkinCellClick(int skin) {
    // Must come before ShowPreviewSkin, which overwrites mWardrobePreviewID; after it the two
    // would be equal and the sound would not play.
    if (skin != mWardrobePreviewID && SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeButtonSound();
    ShowPreviewSkin(skin);
    const int price = PriceOf(skin);
    // The sign of the price picks exactly one of the two buttons.
    SetActive(mButtonBuy.get(), price >= 0);
    SetActive(mButtonUnlock.get(), price < 0);
    if (price >= 0)
        if (auto* text = ComponentBelow<eng::Text>(mButtonBuy.get())) text->setText(std::to_string(price));
    if (price >= 0) ShowUsable(mButtonBuy.get(), PlayerDataManager::Instance().GetCoin() >= price);
    if (price < 0) ShowUsable(mButtonUnlock.get(), ExternalManager::Instance().IsRewardedAdReady());
}

// Reacts to a toggle going on, not to one going off, and skips the skin already in the preview.
void UserInterfaceManager::OnSkinCellToggle(int skin, bool on) {
    if (!on || skin == mWardrobePreviewID) return;
    ShowPreviewSkin(skin);
    // An owned skin is posted at once, without a further button. Skin numbers share mInputID with
    // the INPUT_ID values, so the two sets must not overlap.
    mInputID = skin;
    SetActive(mButtonBuy.get(), false);
    SetActive(mButtonUnlock.get(), false);
}

// The model goes into the preview's first child while UpdateWardrobe turns the preview itself, so
// changing the skin does not interrupt the sway.
void UserInterfaceManager::ShowPreviewSkin(int skin) {
    LoadMotorSkin(Child(mWardrobePreview.get(), 0), skin, false);
    mWardrobePreviewID = skin;
}

// Replaces whatever motorParent holds with a still copy of the skin's model. Prefabs are kept by
// skin number, so the grid, the preview and the prize offer load each one once between them.
void UserInterfaceManager::LoadMotorSkin(eng::Transform* motorParent, int skinID, bool addClipping) {
    if (!motorParent || !mWorld) return;
    auto cached = mMotorSkinPrefab.find(skinID);
    if (cached == mMotorSkinPrefab.end()) {
        const std::string path = "Motor/" + std::to_string(skinID);
        auto prefab = eng::Resources::loadPrefab(path);
        if (!prefab) eng::Log::warning(kLog, "UserInterfaceManager: no skin model \"" + path + "\"");
        // A failed load is stored as well, so a missing model is logged once and not looked for
        // again.
        cached = mMotorSkinPrefab.emplace(skinID, prefab).first;
    }
    // The old model goes even when the new one is missing: an empty holder is better than one
    // showing the wrong skin.
    for (eng::Transform* child : motorParent->children()) mWorld->destroy(child->gameObject());
    if (!cached->second) return;

    eng::GameObject& copy = mWorld->instantiate(*cached->second, motorParent, false);
    // Speed 0 keeps the animator from playing, so the model holds its pose in the widget.
    if (auto* animator = copy.getComponent<eng::Animator>()) animator->setSpeed(0);
    const int layer = eng::Layers::nameToLayer("UIFront");
    // Walks the whole copy level by level, since layer, physics and shader are set on each object
    // separately and the parts may be nested at any depth.
    std::deque<eng::Transform*> queue{&copy.transform()};
    while (!queue.empty()) {
        eng::Transform* t = queue.front();
        queue.pop_front();
        eng::GameObject& g = t->gameObject();
        g.setLayer(layer);
        // A kinematic body is not moved by gravity or forces, so the model stays where its widget
        // puts it.
        if (auto* body = g.getComponent<eng::Rigidbody>()) body->setKinematic(true);
        if (auto* collider = g.getComponent<eng::Collider>()) collider->setEnabled(false);
        // If the clip shader was not found, the renderer keeps its own shader and the model still
        // shows.
        if (auto* renderer = g.getComponent<eng::Renderer>(); renderer && addClipping && sClipShader)
            renderer->material()->setShader(sClipShader);
        for (eng::Transform* child : t->children()) queue.push_back(child);
    }
}

