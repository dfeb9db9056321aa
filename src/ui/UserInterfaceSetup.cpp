// Set-up: scene look-ups, the wardrobe grid and the wiring of the interface's own
// buttons.
#include "ui/UserInterfaceManager.h"

#include "progress/PlayerDataManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

// One shader for all instances, looked up by InitializeGameObject and put on the models that
// LoadMotorSkin loads with clipping.
std::shared_ptr<eng::Shader> UserInterfaceManager::sClipShader;

namespace {
constexpr const char* kLog = "ui";

void SetActive(eng::Transform* t, bool on) {
    if (t) t->gameObject().setActive(on);
}

eng::Transform* Child(eng::Transform* t, size_t index) {
    return t && index < t->childCount() ? &t->child(index) : nullptr;
}

template <class T>
T* ComponentOn(eng::Transform* t) {
    return t ? t->gameObject().getComponent<T>() : nullptr;
}

template <class T>
T* ComponentBelow(eng::Transform* t) {
    return t ? t->gameObject().getComponentInChildren<T>(true) : nullptr;
}
} // namespace

// Without a world given, the current one is used; that may be null too, so FindTop checks it.
UserInterfaceManager::UserInterfaceManager(eng::World* world)
    : mWorld(world ? world : eng::World::current()), mParticleArray(PARTICLE_BUFFER) {}

// A missing object is logged and returned as null. Set-up goes on without that widget, which is
// why the other methods test their widgets before use.
eng::GameObject* UserInterfaceManager::FindTop(const std::string& name) const {
    eng::GameObject* g = mWorld ? mWorld->find(name) : nullptr;
    if (!g) eng::Log::warning(kLog, "UserInterfaceManager: the scene has no active object \"" + name + "\"");
    return g;
}

// Silent on a null parent: the look-up that failed to find the parent has already warned, and one
// missing panel should not add a warning for each of its children.
eng::Transform* UserInterfaceManager::FindUnder(eng::GameObject* parent, const std::string& path) const {
    if (!parent) return nullptr;
    eng::Transform* t = parent->transform().find(path);
    if (!t) eng::Log::warning(kLog, "UserInterfaceManager: \"" + parent->name() + "\" has no child \"" + path + "\"");
    return t;
}

// The look-ups come first because everything after them works on the widgets found. They also come
// before anything is hidden, since FindTop looks for active objects.
void UserInterfaceManager::InitializeGameObject() {
    if (!sClipShader) sClipShader = eng::Shader::find("Custom/StandardClip");
    FindWidgets();

    if (eng::Transform* holder = Child(mWardrobePreview.get(), 0)) {
        const int equipped = PlayerDataManager::Instance().GetCurrentMotorSkinID();
        LoadMotorSkin(holder, equipped, false);
        // Records what the preview holds. OnSkinCellToggle ignores a toggle for this skin, and the
        // buy and unlock buttons post this number.
        mWardrobePreviewID = equipped;
    }
    // The grid's twelve bike models (over a megabyte) are built when the wardrobe
    // first opens: nothing shows them before.
    mSkinGridBuilt = false;

    SetActive(mIconCoin ? &mIconCoin->transform() : nullptr, false);
    SetActive(mTextCoin ? &mTextCoin->transform() : nullptr, false);
    SetActive(mGameIconCoin ? &mGameIconCoin->transform() : nullptr, false);
    SetActive(mGameTextCoin ? &mGameTextCoin->transform() : nullptr, false);
    SetActive(mGiftParent.get(), false);
    SetActive(mCoinParent.get(), false);
    WireButtons();
}

// Ties the scene to the code by object name, path and child index. Renaming or reordering these
// objects in the scene leaves the matching member null or pointing at another widget.
void UserInterfaceManager::FindWidgets() {
    eng::GameObject* wardrobe = FindTop("Wardrobe");
    mWardrobe = wardrobe;
    mBackground = FindTop("MenuBackground");
    eng::GameObject* offer = FindTop("PrizeOffer");
    mPrizeOffer = offer;
    if (eng::GameObject* g = FindTop("PrizeParent")) mGiftParent = g->transform();
    eng::GameObject* coinParent = FindTop("CoinParent");
    if (coinParent) mCoinParent = coinParent->transform();
    mButtonWardrobe = FindTop("ButtonWardrobe");
    if (eng::GameObject* g = FindTop("TextCoin")) {
        mTextCoin = g->getComponent<eng::Text>();
        mTextCoinTransform = g->getComponent<eng::RectTransform>();
    }
    if (eng::GameObject* g = FindTop("IconCoin")) mIconCoin = g->getComponent<eng::RectTransform>();
    if (eng::GameObject* g = FindTop("TextGameCoin")) mGameTextCoin = g->getComponent<eng::Text>();
    if (eng::GameObject* g = FindTop("IconGameCoin")) mGameIconCoin = g->getComponent<eng::RectTransform>();

    eng::Transform* skinPanel = FindUnder(wardrobe, "SkinPanel");
    eng::GameObject* panel = skinPanel ? &skinPanel->gameObject() : nullptr;
    mButtonBuy = FindUnder(panel, "ButtonBuy");
    mButtonUnlock = FindUnder(panel, "ButtonUnlock");
    mButtonCoin = ComponentOn<eng::Button>(FindUnder(panel, "ButtonCoin"));

    mButtonClaim = ComponentOn<eng::Button>(FindUnder(offer, "ButtonClaim"));
    mButtonContinue = FindUnder(offer, "ButtonContinue");
    mPrizePreview = FindUnder(offer, "PrizeParent/PreviewParent");
    mPrizeStar = FindUnder(offer, "PrizeParent/Star");
    if (eng::Transform* t = FindUnder(offer, "Unlocked")) mPrizeUnlocked = t->gameObject();

    // Found by position: the frame is child 0 of the gift parent and the fill is child 0 of the
    // frame, while the text may sit anywhere below the frame.
    eng::Transform* barFrame = Child(mGiftParent.get(), 0);
    mGiftText = ComponentBelow<eng::Text>(barFrame);
    mGiftBar = ComponentOn<eng::RectTransform>(Child(barFrame, 0));
    // Checked only when the parent exists, as FindTop has already reported a missing one.
    if (mGiftParent && (!mGiftText || !mGiftBar))
        eng::Log::warning(kLog, "UserInterfaceManager: \"PrizeParent\" lacks its percentage text or its fill");

    mCoinTextGain1 = FindUnder(coinParent, "TextGain1");
    mCoinTextGain2 = FindUnder(coinParent, "TextGain2");
    mCoinTextGainTotal = FindUnder(coinParent, "TextTotalGain");
    // The results are dropped: these labels are looked up just to have a missing one logged.
    for (const char* label : {"TextSource1", "TextSource2", "TextTotal"}) FindUnder(coinParent, label);
    mParticleCoin = ComponentOn<eng::ParticleSystem>(FindUnder(coinParent, "CoinParticle"));
    mButtonDouble = ComponentOn<eng::Button>(FindUnder(coinParent, "ButtonDouble"));
    mDoubledMark = FindUnder(coinParent, "Doubled");

    if (eng::GameObject* g = FindTop("Canvas"))
        if (auto* canvas = g->getComponent<eng::Canvas>()) mUICamera = canvas->worldCamera;
    if (!mUICamera) eng::Log::warning(kLog, "UserInterfaceManager: \"Canvas\" has no interface camera");
    mWardrobePreview = FindUnder(wardrobe, "EquippedParent/PreviewParent");
}

// Builds the cells once. The flag is set before the early returns, so a grid that was not found is
// not searched for again on later openings.
void UserInterfaceManager::BuildSkinGrid() {
    if (mSkinGridBuilt) return;
    mSkinGridBuilt = true;
    // One slot for each skin, at the same index as its number in SKIN_MOTOR_IDS. A slot without a
    // cell stays empty, so users must test it before use.
    mSkinButtons.assign(SKIN_MOTOR_IDS.size(), {});
    eng::Transform* grid = FindUnder(mWardrobe.get(), "SkinPanel/GridSkin");
    // The cells hang two levels down, under the first child of the grid's first child.
    eng::Transform* content = Child(Child(grid, 0), 0);
    if (grid && !content) eng::Log::warning(kLog, "UserInterfaceManager: \"GridSkin\" has no cell container");
    if (!content) return;
    if (content->childCount() < SKIN_MOTOR_IDS.size())
        eng::Log::warning(kLog, "UserInterfaceManager: \"GridSkin\" holds " + std::to_string(content->childCount()) +
                                    " cells, fewer than the skins");
    for (size_t i = 0; i < content->childCount(); ++i) {
        eng::Transform& cell = content->child(i);
        // Cells beyond the last skin are hidden: with 12 skins and 14 cells, those at index 12 and
        // 13 go.
        if (i >= SKIN_MOTOR_IDS.size()) {
            cell.gameObject().setActive(false);
            continue;
        }
        mSkinButtons[i] = cell;
        SetUpSkinCell(cell, SKIN_MOTOR_IDS[i]);
    }
}

// Builds the grid if needed, so a caller gets one slot for each skin even before the wardrobe has
// been opened.
const std::vector<eng::Ref<eng::Transform>>& UserInterfaceManager::GetSkinButtons() {
    BuildSkinGrid();
    return mSkinButtons;
}

// Does the part of a cell that stays fixed: model, listeners, and the coin or video look.
// ShowSkinCell does the part that depends on progress at each opening. The listeners keep a
// pointer to this manager, so it must outlive the cells.
void UserInterfaceManager::SetUpSkinCell(eng::Transform& cell, int skin) {
    eng::Transform* background = cell.find("Background");
    if (!background) eng::Log::warning(kLog, "UserInterfaceManager: skin cell \"" + cell.gameObject().name() +
                                                 "\" has no \"Background\"");
    // A missing background passes down as null, and LoadMotorSkin then does nothing.
    LoadMotorSkin(Child(background ? background->find("ThumbnailParent") : nullptr, 0), skin, true);

    auto* button = cell.gameObject().getComponent<eng::Button>();
    // Both listeners are added here, but ShowSkinCell enables just one control at a time: the
    // button while the skin is locked, the toggle once it is owned.
    if (button) button->addClickListener([this, skin] { OnSkinCellClick(skin); });
    if (auto* toggle = cell.gameObject().getComponentInChildren<eng::Toggle>(true))
        toggle->onValueChanged.addListener([this, skin](bool on) { OnSkinCellToggle(skin, on); });

    const auto& prices = PlayerDataManager::MOTOR_SKIN_PRICE;
    const auto price = prices.find(skin);
    // Being in the price table is what makes a skin a coin skin; one without an entry gets the
    // video look.
    const bool priced = price != prices.end();
    eng::Transform* priceTag = cell.find("Bottom/Coin");
    SetActive(priceTag, priced);
    if (priced)
        if (auto* text = ComponentBelow<eng::Text>(priceTag)) text->setText(std::to_string(price->second));
    SetActive(cell.find("Bottom/Video"), !priced);
    eng::Transform* coinBack = background ? background->find("BackgroundCoin") : nullptr;
    eng::Transform* videoBack = background ? background->find("BackgroundVideo") : nullptr;
    SetActive(coinBack, priced);
    SetActive(videoBack, !priced);
    // ShowSkinCell reads this graphic back to show or hide the cell's backing, so it has to be the
    // one that matches the kind of skin.
    if (button) button->targetGraphic = ComponentOn<eng::Image>(priced ? coinBack : videoBack);
    // Hides the closed cover. For a locked coin skin ShowSkinCell returns before it touches the
    // cover, so this call is what keeps it hidden there.
    SetActive(Child(&cell, 1), false);
}

// A press only stores the id in mInputID; nothing is carried out here. A second press before the
// value is read replaces the first.
void UserInterfaceManager::OnPress(eng::GameObject* object, int id) {
    if (!object) return;
    if (auto* button = object->getComponent<eng::Button>()) button->addClickListener([this, id] { mInputID = id; });
    else eng::Log::warning(kLog, "UserInterfaceManager: \"" + object->name() + "\" has no Button");
}

void UserInterfaceManager::WireButtons() {
    OnPress(mButtonWardrobe.get(), INPUT_ID_WARDROBE);
    if (eng::Transform* exit = FindUnder(mWardrobe.get(), "ButtonExit")) OnPress(&exit->gameObject(), INPUT_ID_BACK);
    // Buy and unlock post whatever skin the preview shows at the time of the press.
    for (eng::Transform* t : {mButtonBuy.get(), mButtonUnlock.get()}) {
        if (!t) continue;
        if (auto* button = t->gameObject().getComponent<eng::Button>())
            button->addClickListener([this] { mInputID = mWardrobePreviewID; });
        else eng::Log::warning(kLog, "UserInterfaceManager: \"" + t->gameObject().name() + "\" has no Button");
    }
    // The test comes before the call because taking the object's address already follows the
    // reference; OnPress's own null check would be too late.
    if (mButtonCoin) OnPress(&mButtonCoin->gameObject(), INPUT_ID_COIN);
    if (mButtonClaim) OnPress(&mButtonClaim->gameObject(), INPUT_ID_CLAIM);
    if (mButtonContinue) OnPress(&mButtonContinue->gameObject(), INPUT_ID_CONTINUE);
    if (mButtonDouble) {
        OnPress(&mButtonDouble->gameObject(), INPUT_ID_DOUBLE);
        // A second listener beside the one that posts the id: it notes the request and refreshes
        // the button's look at the press itself.
        mButtonDouble->addClickListener([this] {
            mDoubleAsked = true;
            UpdateDoubleButton();
        });
    }
}
