/*
 * Turns ad requests into timed state changes and queued events, so callers see the delays and
 * refusals of a real network. Public calls set flags, timers or slot states, and Pump advances
 * them by dt, draws whether a load fills, updates the view and hands events to the listeners. A
 * full-screen slot goes from Empty through Loading and Loaded to Showing, then back to Empty, and
 * needs a new load each time. Both slots share one view, so mShowing admits one ad at a time. A
 * key must be set before Initialize, and loads or banners requested before initialization ends are
 * ignored.
 */
#include "services/HouseAdNetwork.h"

#include "progress/SkinCatalog.h"

#include "engine/core/World.h"

#include <cmath>

namespace {
// Seconds until an unfilled banner draws again. Full-screen slots have no such retry: after a
// failed load the caller must load again.
constexpr float BANNER_RETRY = 10.0f;
// PickCreative steps past up to two excluded entries, so this list needs at least three or its
// loop could run forever.
const char* const LEVEL_TYPES[] = {"PORTAL", "SPRING", "FAN", "BOMB", "COIN"};
} // namespace

// Lets the pump reach the private Pump of the network. It holds a plain reference, so the network
// must outlive every call to it.
class HouseAdNetwork::Driver : public SdkPump::Client {
public:
    explicit Driver(HouseAdNetwork& owner) : mOwner(owner) {}
    void Pump(eng::World& world, float dt) override { mOwner.Pump(world, dt); }

private:
    HouseAdNetwork& mOwner;
};

// The seed is read from mOptions, not from the moved-from parameter; this works because mOptions
// is declared before mRandom and so is initialized first.
HouseAdNetwork::HouseAdNetwork(Options options)
    : mOptions(std::move(options)), mRandom(mOptions.seed), mDriver(std::make_shared<Driver>(*this)) {
    mInterstitial.rewarded = false;
    mRewarded.rewarded = true;
    mView.onClose = [this] { PressClose(); };
    mView.onClick = [this] { PressCreative(); };
}

HouseAdNetwork::~HouseAdNetwork() {
    // Both callbacks capture this network. The view's buttons test them before calling, so a press
    // after this point does nothing.
    mView.onClose = nullptr;
    mView.onClick = nullptr;
}

// Joins the frame of the world the game runs in (again, after a new world).
void HouseAdNetwork::Attach() {
    // Without a current world this does nothing; the next public call that attaches tries again.
    if (eng::World* w = eng::World::current()) SdkPump::Of(*w).Add(mDriver);
}

void HouseAdNetwork::SetInitializedListener(std::function<void()> listener) {
    mInitializedListener = std::move(listener);
}

// The house network has no account to check; the key only has to be there.
void HouseAdNetwork::SetSdkKey(const std::string& key) { mHasKey = !key.empty(); }

void HouseAdNetwork::Initialize(const std::vector<std::string>& adUnits) {
    Attach();
    // A repeated call, or one without a key, still joins the current world above but does not
    // restart the initialization timer.
    if (mInitialized || mInitializing || !mHasKey) return;
    // The order is fixed: banner, interstitial, rewarded. A shorter list leaves the unit names as
    // they were, yet initialization goes on.
    if (adUnits.size() >= 3) {
        mBannerUnit = adUnits[0];
        mInterstitial.unit = adUnits[1];
        mRewarded.unit = adUnits[2];
    }
    mInitializing = true;
    mInitTimer = mOptions.latency;
}

void HouseAdNetwork::AddListener(AdEvent::Kind kind, Listener listener) {
    mListeners[kind].push_back(std::move(listener));
}

void HouseAdNetwork::Queue(AdEvent::Kind kind, const std::string& unit, int errorCode) {
    AdEvent e;
    e.kind = kind;
    e.adUnit = unit;
    e.errorCode = errorCode;
    if (kind == AdEvent::Kind::RewardedReward) e.reward = {"coins", 1};
    mQueue.push_back(std::move(e));
}

// --- banner ---

void HouseAdNetwork::CreateBanner(const std::string& adUnit, BannerPosition) {
    Attach();
    // A banner is created once; later calls must not restart its load timer or lose its loaded
    // state.
    if (!mInitialized || adUnit != mBannerUnit || mBannerCreated) return;
    mBannerCreated = true;
    mBannerTimer = mOptions.latency;
    mView.SetBannerCreated(true);
}

void HouseAdNetwork::SetBannerBackgroundColor(const std::string& adUnit, const eng::Color& color) {
    if (adUnit == mBannerUnit) mView.SetBannerColor(color);
}

// Asked before the SDK has started, the banner shows once it exists.
void HouseAdNetwork::ShowBanner(const std::string& adUnit) {
    Attach();
    if (mBannerUnit.empty() || adUnit == mBannerUnit) mView.SetBannerVisible(true);
}

void HouseAdNetwork::HideBanner(const std::string& adUnit) {
    if (mBannerUnit.empty() || adUnit == mBannerUnit) mView.SetBannerVisible(false);
}

float HouseAdNetwork::BannerHeight(const std::string& adUnit) const {
    return mBannerUnit.empty() || adUnit == mBannerUnit ? mView.BannerHeight() : 0;
}

// --- full-screen ads ---

HouseAdView::Creative HouseAdNetwork::PickCreative(const Slot& slot) {
    HouseAdView::Creative c;
    c.rewarded = slot.rewarded;
    const size_t skins = SKIN_MOTOR_IDS.size(), types = std::size(LEVEL_TYPES);
    const uint32_t turn = mOptions.creativeTurn;
    // The turn shifts the random draw and the modulo wraps it back into the list. For level types,
    // a draw of 3 with turn 4 gives (3 + 4) % 5 = 2, which is "FAN"; if that one is taken, the
    // loop below moves on to "BOMB".
    c.skin = SKIN_MOTOR_IDS[(static_cast<size_t>(mRandom.range(0, static_cast<int>(skins))) + turn) % skins];
    size_t type = (static_cast<size_t>(mRandom.range(0, static_cast<int>(types))) + turn) % types;
    // Never the levels this slot just advertised, nor those of the other slot's ad: the next
    // two ads a player sees advertise different levels.
    const Slot& other = &slot == &mRewarded ? mInterstitial : mRewarded;
    while (LEVEL_TYPES[type] == slot.creative.levelType || LEVEL_TYPES[type] == other.creative.levelType)
        type = (type + 1) % types;
    c.levelType = LEVEL_TYPES[type];
    return c;
}

void HouseAdNetwork::Load(Slot& slot) {
    Attach();
    // Only an empty slot starts loading, so a repeated request neither restarts the timer nor
    // discards a loaded or showing ad.
    if (!mInitialized || slot.state != State::Empty) return;
    slot.state = State::Loading;
    slot.timer = mOptions.latency;
}

void HouseAdNetwork::LoadInterstitial(const std::string& adUnit) {
    if (adUnit == mInterstitial.unit) Load(mInterstitial);
}
void HouseAdNetwork::LoadRewarded(const std::string& adUnit) {
    if (adUnit == mRewarded.unit) Load(mRewarded);
}
bool HouseAdNetwork::IsInterstitialReady(const std::string& adUnit) const {
    return adUnit == mInterstitial.unit && mInterstitial.state == State::Loaded;
}
bool HouseAdNetwork::IsRewardedReady(const std::string& adUnit) const {
    return adUnit == mRewarded.unit && mRewarded.state == State::Loaded;
}

// Either puts the slot's ad on screen or queues a failure event; the caller learns the result from
// the event, not from a return value.
void HouseAdNetwork::Show(Slot& slot) {
    using K = AdEvent::Kind;
    Attach();
    // The slot stays as it is and no event is queued, so a caller waiting for an answer gets none.
    if (Mode("never_answer")) return;
    // This refusal leaves the slot untouched: an ad that is loaded while the other one is showing
    // can still be shown later.
    if (slot.state != State::Loaded || mShowing) {
        Queue(KindFor(slot, K::InterstitialDisplayFailed, K::RewardedDisplayFailed), slot.unit, ERROR_NOT_READY);
        return;
    }
    if (Mode("display_fail")) {
        slot.state = State::Empty; // the creative is spent
        Queue(KindFor(slot, K::InterstitialDisplayFailed, K::RewardedDisplayFailed), slot.unit, ERROR_DISPLAY);
        return;
    }
    slot.state = State::Showing;
    // From here the timer counts up from zero, whereas during loading it counted down.
    slot.timer = 0;
    slot.paid = false;
    mShowing = &slot;
    mView.ShowCreative(slot.creative);
    // Fills in the countdown at once, so the view does not keep the text and close button of the
    // previous ad until the next pump.
    Refresh(slot);
    const int times = Mode("answer_twice") ? 2 : 1;
    for (int i = 0; i < times; ++i) Queue(KindFor(slot, K::InterstitialDisplayed, K::RewardedDisplayed), slot.unit);
}

void HouseAdNetwork::ShowInterstitial(const std::string& adUnit) {
    if (adUnit == mInterstitial.unit) Show(mInterstitial);
}
void HouseAdNetwork::ShowRewarded(const std::string& adUnit) {
    if (adUnit == mRewarded.unit) Show(mRewarded);
}

void HouseAdNetwork::Refresh(Slot& slot) {
    const float countdown = slot.rewarded ? mOptions.rewardedCountdown : mOptions.interstitialCountdown;
    const float left = std::max(0.0f, countdown - slot.timer);
    // Rounding up keeps the number at 1 or more until time is up. With 6.5 of 15 seconds shown,
    // 8.5 are left and the text says 9.
    const int seconds = static_cast<int>(std::ceil(left));
    // A countdown of zero counts as complete, which avoids dividing by zero. The result may exceed
    // 1; the view clamps it for the bar.
    const float progress = countdown > 0 ? slot.timer / countdown : 1.0f;
    if (slot.rewarded) {
        const std::string text = left > 0 ? "Reward in " + std::to_string(seconds) + " s" : "Reward earned!";
        // A rewarded ad can be closed at any moment, hence the constant true; an interstitial only
        // once nothing is left.
        mView.SetCountdown(text, progress, true);
    } else {
        const std::string text = left > 0 ? "Close in " + std::to_string(seconds) : "";
        mView.SetCountdown(text, progress, left <= 0);
    }
}

// Frees the slot and the screen, then queues the hidden event. The slot keeps its creative,
// because PickCreative compares the next one with it.
void HouseAdNetwork::Close(Slot& slot) {
    using K = AdEvent::Kind;
    slot.state = State::Empty;
    mShowing = nullptr;
    mView.HideCreative();
    const int times = Mode("answer_twice") ? 2 : 1;
    for (int i = 0; i < times; ++i) Queue(KindFor(slot, K::InterstitialHidden, K::RewardedHidden), slot.unit);
    // Held-back rewards are moved behind the hidden event, which gives the late order that
    // "reward_after_hidden" asks for.
    for (AdEvent& e : mAfterHidden) mQueue.push_back(std::move(e));
    mAfterHidden.clear();
}

void HouseAdNetwork::PressClose() {
    if (!mShowing) return;
    Slot& slot = *mShowing;
    const float countdown = slot.rewarded ? mOptions.rewardedCountdown : mOptions.interstitialCountdown;
    // Closing a rewarded ad early is allowed and simply forfeits the reward, since Pump pays only
    // while the slot is still Showing.
    if (!slot.rewarded && slot.timer < countdown) return; // not closable yet
    Close(slot);
}

void HouseAdNetwork::PressCreative() {
    if (!mShowing) return;
    Queue(KindFor(*mShowing, AdEvent::Kind::InterstitialClicked, AdEvent::Kind::RewardedClicked), mShowing->unit);
}

// --- the frame ---

void HouseAdNetwork::Pump(eng::World& world, float dt) {
    using K = AdEvent::Kind;
    mView.Attach(world);
    if (mInitializing) {
        mInitTimer -= dt;
        // The listener is called directly, not through the queue. The flag is set first, so
        // banners and loads it requests are accepted, and their timers already lose this frame's
        // dt below.
        if (mInitTimer <= 0) {
            mInitializing = false;
            mInitialized = true;
            if (mInitializedListener) mInitializedListener();
        }
    }
    if (mBannerCreated && !mBannerLoaded) {
        mBannerTimer -= dt;
        if (mBannerTimer <= 0) {
            if (mRandom.value() < mOptions.fillRate || mOptions.fillRate >= 1) {
                mBannerLoaded = true;
                mView.SetBannerLoaded(true);
                Queue(K::BannerLoaded, mBannerUnit);
            } else {
                mBannerTimer = BANNER_RETRY;
            }
        }
    }
    for (Slot* slot : {&mInterstitial, &mRewarded}) {
        if (slot->state == State::Loading) {
            slot->timer -= dt;
            if (slot->timer <= 0) {
                // The second test makes a rate of 1 fill for certain, whatever number is drawn.
                if (mRandom.value() < mOptions.fillRate || mOptions.fillRate >= 1) {
                    slot->state = State::Loaded;
                    // Chosen when the load fills, not when the ad is shown, so the other slot's
                    // choice can already avoid it.
                    slot->creative = PickCreative(*slot);
                    Queue(KindFor(*slot, K::InterstitialLoaded, K::RewardedLoaded), slot->unit);
                } else {
                    slot->state = State::Empty;
                    Queue(KindFor(*slot, K::InterstitialLoadFailed, K::RewardedLoadFailed), slot->unit,
                          ERROR_NO_FILL);
                }
            }
        } else if (slot->state == State::Showing) {
            slot->timer += dt;
            // The paid flag limits the payout to one pass, as the timer stays past the countdown
            // until the player closes the ad.
            if (slot->rewarded && !slot->paid && slot->timer >= mOptions.rewardedCountdown) {
                slot->paid = true;
                const int times = Mode("answer_twice") ? 2 : 1;
                for (int i = 0; i < times; ++i) {
                    AdEvent reward;
                    reward.kind = K::RewardedReward;
                    reward.adUnit = slot->unit;
                    reward.reward = {"coins", 1};
                    if (Mode("reward_after_hidden")) mAfterHidden.push_back(reward);
                    else mQueue.push_back(reward);
                }
            }
            Refresh(*slot);
        }
    }
    mView.Animate(dt);

    // Deliver what was queued before this frame; what the listeners cause waits.
    std::deque<AdEvent> due;
    // Swapping leaves mQueue empty, so events that listeners add go to the next pump and cannot
    // prolong this loop. Events queued earlier in this same pump are part of the batch.
    due.swap(mQueue);
    for (const AdEvent& e : due) {
        auto it = mListeners.find(e.kind);
        if (it == mListeners.end()) continue;
        for (const Listener& l : it->second) l(e);
    }
}
