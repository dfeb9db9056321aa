// HouseAdView: what the house-ad network puts on screen, drawn by the game itself: a
// full-screen creative (a bike from the garage turning on its stand over the game's
// sky, a level type to try, a countdown and a close button) and a banner along the
// bottom. The objects live on two layers of their own, behind their own cameras drawn
// after every other, and survive scene loads. While the creative shows, a blocker
// under it takes every press, so nothing reaches the game.
#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <functional>
#include <string>
#include <vector>

namespace eng {
class Camera;
class Canvas;
class GameObject;
class Image;
class Text;
class Transform;
class World;
} // namespace eng

class HouseAdView {
public:
    struct Creative {
        bool rewarded = false;
        int skin = 1;           // a skin identifier of the garage
        std::string levelType;  // "PORTAL", "SPRING" ...
    };

    static constexpr int WIDGET_LAYER = 30;
    static constexpr int MODEL_LAYER = 31;

    // Called when the close button or the creative itself is pressed.
    std::function<void()> onClose;
    std::function<void()> onClick;

    // Builds the objects in `world` when they are missing (first use, another world).
    void Attach(eng::World& world);

    void ShowCreative(const Creative& creative);
    // The countdown line and whether the close button can be pressed.
    void SetCountdown(const std::string& text, float progress, bool closable);
    void HideCreative();
    bool IsCreativeShown() const;

    void SetBannerCreated(bool created);
    void SetBannerVisible(bool visible);
    void SetBannerLoaded(bool loaded);
    void SetBannerColor(const eng::Color& color);
    bool IsBannerShown() const;
    // Screen pixels the banner covers at the bottom, 0 while it is not drawn.
    float BannerHeight() const;
    eng::Color BannerColor() const { return mBannerColor; }

    // Sways the bike on its stand; `dt` in real seconds. While the creative shows it
    // also keeps the game's own screen-overlay canvases switched off (a reload brings
    // fresh ones), so nothing of the game is drawn over the ad.
    void Animate(float dt);

    eng::GameObject* Root() const;

private:
    void Build(eng::World& world);
    void PlaceBike(int skin);
    void RefreshBanner();
    void CoverOverlays();
    void UncoverOverlays();

    eng::World* mWorld = nullptr;
    eng::Ref<eng::GameObject> mRoot;
    eng::Ref<eng::GameObject> mCreative;
    eng::Ref<eng::GameObject> mModelCamera;
    eng::Ref<eng::Transform> mBikeStand;
    eng::Ref<eng::Text> mTitle;
    eng::Ref<eng::Text> mSubtitle;
    eng::Ref<eng::Text> mLevelLine;
    eng::Ref<eng::Text> mCountdown;
    eng::Ref<eng::Image> mBackground;
    eng::Ref<eng::Image> mProgressFill;
    eng::Ref<eng::GameObject> mProgressBar;
    eng::Ref<eng::GameObject> mCloseButton;
    eng::Ref<eng::Text> mCloseLabel;
    eng::Ref<eng::GameObject> mBanner;
    eng::Ref<eng::Image> mBannerBackground;
    eng::Ref<eng::GameObject> mBannerContent;
    std::vector<eng::Ref<eng::Canvas>> mCovered;
    int mBikeSkin = -1;
    float mSwayTime = 0;
    bool mBannerCreated = false;
    bool mBannerVisible = false;
    bool mBannerLoaded = false;
    eng::Color mBannerColor{0, 0, 0, 1};
};
