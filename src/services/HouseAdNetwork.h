// HouseAdNetwork: the desktop advertising SDK. It serves the game's own creatives
// (HouseAdView): interstitials that can be closed after a short countdown, rewarded
// ads that pay once their longer countdown has run (closing earlier pays nothing)
// and a bottom banner. Loads take `latency` real seconds and fill with the chance
// `fillRate`; a failure mode makes it misbehave like a real network can (see
// ServiceSettings). Events wait in a queue and reach the listeners from the frame's
// SDK pump, on the main thread between frames, never inside the call that caused them.
#pragma once

#include "services/AdNetwork.h"
#include "services/HouseAdView.h"
#include "services/SdkPump.h"

#include "engine/core/Random.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HouseAdNetwork : public AdNetwork {
public:
    struct Options {
        float fillRate = 1.0f;
        float latency = 1.0f;
        std::string failureMode = "none";
        float interstitialCountdown = 5.0f;
        float rewardedCountdown = 15.0f;
        uint64_t seed = 2;
        // Where the round of advertised bikes and level types starts; the game picks a new
        // one every run, so a player does not see the same first ads at every start.
        uint32_t creativeTurn = 0;
    };

    static constexpr int ERROR_NO_FILL = 204;
    static constexpr int ERROR_NOT_READY = -24;
    static constexpr int ERROR_DISPLAY = -23;

    explicit HouseAdNetwork(Options options);
    ~HouseAdNetwork() override;

    void SetInitializedListener(std::function<void()> listener) override;
    void SetSdkKey(const std::string& key) override;
    void Initialize(const std::vector<std::string>& adUnits) override;
    void AddListener(AdEvent::Kind kind, Listener listener) override;

    void CreateBanner(const std::string& adUnit, BannerPosition position) override;
    void SetBannerBackgroundColor(const std::string& adUnit, const eng::Color& color) override;
    void ShowBanner(const std::string& adUnit) override;
    void HideBanner(const std::string& adUnit) override;
    float BannerHeight(const std::string& adUnit) const override;

    void LoadInterstitial(const std::string& adUnit) override;
    bool IsInterstitialReady(const std::string& adUnit) const override;
    void ShowInterstitial(const std::string& adUnit) override;

    void LoadRewarded(const std::string& adUnit) override;
    bool IsRewardedReady(const std::string& adUnit) const override;
    void ShowRewarded(const std::string& adUnit) override;

    // What a player does to the ad on screen (the view's buttons call these).
    void PressClose();
    void PressCreative();

    bool IsInitialized() const { return mInitialized; }
    bool HasSdkKey() const { return mHasKey; }
    bool IsShowing() const { return mShowing != nullptr; }
    HouseAdView& View() { return mView; }

private:
    enum class State { Empty, Loading, Loaded, Showing };
    struct Slot {
        bool rewarded = false;
        std::string unit;
        State state = State::Empty;
        float timer = 0;   // loading: time left; showing: time shown
        bool paid = false; // rewarded: the countdown has run and the reward was sent
        HouseAdView::Creative creative;
    };
    class Driver;

    void Pump(eng::World& world, float dt);
    void Attach();
    void Queue(AdEvent::Kind kind, const std::string& unit, int errorCode = 0);
    void Load(Slot& slot);
    void Show(Slot& slot);
    void Close(Slot& slot);
    void Refresh(Slot& slot);
    bool Mode(const char* mode) const { return mOptions.failureMode == mode; }
    HouseAdView::Creative PickCreative(const Slot& slot);
    AdEvent::Kind KindFor(const Slot& slot, AdEvent::Kind interstitial, AdEvent::Kind rewarded) const {
        return slot.rewarded ? rewarded : interstitial;
    }

    Options mOptions;
    eng::Random mRandom;
    std::shared_ptr<Driver> mDriver;
    HouseAdView mView;
    std::function<void()> mInitializedListener;
    std::map<AdEvent::Kind, std::vector<Listener>> mListeners;
    std::deque<AdEvent> mQueue;
    bool mHasKey = false;
    bool mInitializing = false;
    bool mInitialized = false;
    float mInitTimer = 0;
    Slot mInterstitial;
    Slot mRewarded;
    Slot* mShowing = nullptr;
    std::string mBannerUnit;
    bool mBannerCreated = false;
    bool mBannerLoaded = false;
    float mBannerTimer = 0;
    std::vector<AdEvent> mAfterHidden; // events a misbehaving network sends late
};
