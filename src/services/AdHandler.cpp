/*
 * Drives the ad network through its events. Activate starts the SDK, whose initialised event
 * creates the banner, registers the handlers and requests the first loads. A show request raises a
 * showing flag; the hidden or display-failed event reports to ExternalManager, lowers the flag and
 * loads the next advertisement. A failed load only sets a wait and clears a timer, which Update
 * advances until it is time to ask again.
 */
#include "services/AdHandler.h"

#include "services/ExternalManager.h"

#include <algorithm>

namespace {
constexpr float FIRST_RETRY_WAIT = 2.0f;
constexpr float LAST_RETRY_WAIT = 64.0f;
const eng::Color BANNER_BACKGROUND{0, 0, 0, 1};
const eng::Color BANNER_HIDDEN_BACKGROUND{0, 0, 0, 0};
} // namespace

AdHandler::AdHandler(std::unique_ptr<AdNetwork> network, Units units)
    : mNetwork(std::move(network)), mUnits(std::move(units)) {}

void AdHandler::Activate() {
    // Without a network no listener is ever registered, which is why the event handlers below use
    // mNetwork unchecked.
    if (!mNetwork) return;
    // Set before Initialize, so that the initialised event cannot arrive with nobody listening.
    mNetwork->SetInitializedListener([this] { OnInitialized(); });
    mNetwork->SetSdkKey(mUnits.sdkKey);
    mNetwork->Initialize({mUnits.banner, mUnits.interstitial, mUnits.rewarded});
}

void AdHandler::Listen(AdEvent::Kind kind, void (AdHandler::*handler)(const AdEvent&)) {
    // The listener holds a raw this, so the handler must stay at one address while the network can
    // raise events.
    mNetwork->AddListener(kind, [this, handler](const AdEvent& e) { (this->*handler)(e); });
}

void AdHandler::OnInitialized() {
    using K = AdEvent::Kind;
    mNetwork->CreateBanner(mUnits.banner, AdNetwork::BannerPosition::BottomCenter);
    mNetwork->SetBannerBackgroundColor(mUnits.banner, BANNER_BACKGROUND);
    Listen(K::BannerLoaded, &AdHandler::OnBannerLoaded);

    Listen(K::InterstitialLoaded, &AdHandler::OnInterstitialLoadSuccess);
    Listen(K::InterstitialLoadFailed, &AdHandler::OnInterstitialLoadFail);
    Listen(K::InterstitialDisplayed, &AdHandler::OnInterstitialDisplaySuccess);
    Listen(K::InterstitialDisplayFailed, &AdHandler::OnInterstitialDisplayFail);
    Listen(K::InterstitialClicked, &AdHandler::OnInterstitialClicked);
    Listen(K::InterstitialHidden, &AdHandler::OnInterstitialHidden);
    // Requested after its listeners are in place, so that even an immediate result reaches them.
    mNetwork->LoadInterstitial(mUnits.interstitial);

    Listen(K::RewardedLoaded, &AdHandler::OnRewardedLoadSuccess);
    Listen(K::RewardedLoadFailed, &AdHandler::OnRewardedLoadFail);
    Listen(K::RewardedDisplayed, &AdHandler::OnRewardedDisplaySuccess);
    Listen(K::RewardedDisplayFailed, &AdHandler::OnRewardedDisplayFail);
    Listen(K::RewardedClicked, &AdHandler::OnRewardedClicked);
    Listen(K::RewardedReward, &AdHandler::OnRewardedRewardSuccess);
    Listen(K::RewardedHidden, &AdHandler::OnRewardedHidden);
    mNetwork->LoadRewarded(mUnits.rewarded);
}

void AdHandler::Update(float dt) {
    if (!mNetwork) return;
    // True only on the frame the timer reaches the wait, so each failure leads to one new request;
    // after that the timer stays put until another failure clears it. With a wait of 2 and frames
    // of 0.5, the fourth call asks. Waits of 0 and -1 never ask.
    auto retry = [dt](float wait, float& timer) {
        if (!(wait > 0) || timer >= wait) return false;
        timer += dt;
        return timer >= wait;
    };
    if (retry(mInterstitialLoadWait, mInterstitialLoadTimer)) mNetwork->LoadInterstitial(mUnits.interstitial);
    if (retry(mRewardedLoadWait, mRewardedLoadTimer)) mNetwork->LoadRewarded(mUnits.rewarded);
}

// The lower bound also turns the special values into a first wait: -1 and 0 both give 2. Then come
// 4, 8 and so on up to 64, where 128 is cut back to 64.
float AdHandler::NextWait(float wait) { return std::clamp(2 * wait, FIRST_RETRY_WAIT, LAST_RETRY_WAIT); }

bool AdHandler::IsRewardedAdReady() const { return mNetwork && mNetwork->IsRewardedReady(mUnits.rewarded); }
bool AdHandler::IsInterstitialAdReady() const {
    return mNetwork && mNetwork->IsInterstitialReady(mUnits.interstitial);
}

void AdHandler::ShowBannerAd() {
    if (mNetwork) mNetwork->ShowBanner(mUnits.banner);
}

float AdHandler::BannerHeight() const { return mNetwork ? mNetwork->BannerHeight(mUnits.banner) : 0; }

void AdHandler::HideBannerAd() {
    if (!mNetwork) return;
    mNetwork->HideBanner(mUnits.banner);
    mNetwork->SetBannerBackgroundColor(mUnits.banner, BANNER_HIDDEN_BACKGROUND);
}

void AdHandler::ShowInterstitialAd(const std::string& placement) {
    mInterstitialPlacement = placement;
    mInterstitialShown = false;
    if (mNetwork) mNetwork->ShowInterstitial(mUnits.interstitial);
    mInterstitialShowing = true;
}

void AdHandler::ShowRewardedAd(const std::string& placement) {
    mRewardedShown = false;
    mRewardedPlacement = placement;
    // Each show can pay once; an unpaid reward from an earlier show is not added to this one.
    mRewardOwed = true;
    if (mNetwork) mNetwork->ShowRewarded(mUnits.rewarded);
    mRewardedShowing = true;
}

// Clears the flag; answers false whatever it was, as nothing in the game relies on it.
bool AdHandler::PullIsRewardedAdShown() {
    if (mRewardedShown) mRewardedShown = false;
    return false;
}

// --- SDK events ---

void AdHandler::OnBannerLoaded(const AdEvent&) { ExternalManager::Instance().OnBannerReady(); }

// Ends the retries, and makes the next failure start again from the shortest wait.
void AdHandler::OnInterstitialLoadSuccess(const AdEvent&) { mInterstitialLoadWait = -1; }

void AdHandler::OnInterstitialLoadFail(const AdEvent&) {
    mInterstitialLoadWait = NextWait(mInterstitialLoadWait);
    mInterstitialLoadTimer = 0;
}

void AdHandler::OnInterstitialDisplaySuccess(const AdEvent&) {
    // The second test drops a repeated display event within the same show.
    if (!mInterstitialShowing || mInterstitialShown) return;
    mInterstitialShown = true;
    ExternalManager::Instance().OnInterstitialDisplay(mInterstitialPlacement, true);
}

void AdHandler::OnInterstitialDisplayFail(const AdEvent&) {
    if (!mInterstitialShowing) return;
    // Reported while the flag is still up, so IsShowingInterstitial stays true during this call.
    ExternalManager::Instance().OnInterstitialDisplay(mInterstitialPlacement, false);
    mInterstitialShowing = false;
    // Zero keeps Update from retrying while this new load is pending.
    mInterstitialLoadWait = 0;
    mNetwork->LoadInterstitial(mUnits.interstitial);
}

void AdHandler::OnInterstitialClicked(const AdEvent&) {}

void AdHandler::OnInterstitialHidden(const AdEvent&) {
    if (!mInterstitialShowing) return;
    ExternalManager::Instance().OnInterstitialWatched(mInterstitialPlacement);
    mInterstitialShowing = false;
    mInterstitialLoadWait = 0;
    mNetwork->LoadInterstitial(mUnits.interstitial);
}

void AdHandler::OnRewardedLoadSuccess(const AdEvent&) { mRewardedLoadWait = -1; }

void AdHandler::OnRewardedLoadFail(const AdEvent&) {
    mRewardedLoadWait = NextWait(mRewardedLoadWait);
    mRewardedLoadTimer = 0;
}

void AdHandler::OnRewardedDisplaySuccess(const AdEvent&) {
    if (!mRewardedShowing || mRewardedShown) return;
    ExternalManager::Instance().OnRewardedDisplay(mRewardedPlacement, true);
    mRewardedShown = true;
}

void AdHandler::OnRewardedDisplayFail(const AdEvent&) {
    if (!mRewardedShowing) return;
    ExternalManager::Instance().OnRewardedDisplay(mRewardedPlacement, false);
    mRewardedShowing = false;
    // A show that failed to display pays nothing, even if a reward event follows.
    mRewardOwed = false;
    mRewardedLoadWait = 0;
    mNetwork->LoadRewarded(mUnits.rewarded);
}

void AdHandler::OnRewardedClicked(const AdEvent&) {}

// One event, one reward; the label and amount are not used.
void AdHandler::OnRewardedRewardSuccess(const AdEvent&) {
    // Tests the debt and not mRewardedShowing, because the reward may come after the hidden event
    // has lowered that flag.
    if (!mRewardOwed) return;
    mRewardOwed = false;
    mAdReward += 1;
}

void AdHandler::OnRewardedHidden(const AdEvent&) {
    // Leaves mRewardOwed as it is, so a late reward still counts; a second hidden event stops here
    // and neither reports nor loads again.
    if (!mRewardedShowing) return;
    ExternalManager::Instance().OnRewardedWatched(mRewardedPlacement);
    mRewardedShowing = false;
    mRewardedLoadWait = 0;
    mNetwork->LoadRewarded(mUnits.rewarded);
}
