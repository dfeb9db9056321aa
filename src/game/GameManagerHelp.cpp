// Hints, the tutorial guide and the country lookup behind the consent window.
#include "game/GameManager.h"

#include "drawing/DrawPhysycs.h"
#include "game/CountryReply.h"
#include "levels/LevelPack.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"
#include "vehicle/Motor.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/Http.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/routine/Routines.h"

#include <cmath>

namespace {
// Matched by object name, both to hold the pad back in ActivateHelp and to find it in
// AdvanceHelpPhase, so renaming the pad in a level breaks two-phase hints.
constexpr const char* HELD_BACK_PAD = "PadCast (1)";
constexpr float HAND_REST = 0.8f;
// Counted from the end of the route: the hand rests visibly for 0.4, then stays hidden until the
// cycle ends at 0.8.
constexpr float HAND_HIDDEN = 0.4f; // the last part of the rest
constexpr float TRAIL_PULSE_PERIOD = 0.9f;
constexpr float TRAIL_ALPHA = 0.4f;
constexpr float TRAIL_ALPHA_SWING = 0.15f;
constexpr float TWO_PI = 6.2831853f;
const eng::Color POPUP_OVERLAY(0, 0, 0, 0.725f);
const eng::Color CLOSED_OVERLAY(0, 0, 0, 0.6f);

// Owned by the controller: a reload stops it and drops the request. A failed request
// records nothing; an answer after the wait is recorded but changes nothing on screen.
eng::Routine LookUpCountry(eng::Ref<GameManager> self, std::string url) {
    std::shared_ptr<eng::HttpRequest> request = eng::HttpRequest::get(url);
    while (!request->done()) co_await eng::nextFrame();
    // The controller is tested again because frames have passed since the request began.
    if (!self || request->failed()) co_return;
    // Set for every successful answer, whatever the country; mCountryGDPR is raised only when
    // consent is needed.
    self->mCountryLocated = true;
    if (CountryReply::NeedsConsent(request->text())) self->mCountryGDPR = true;
}
} // namespace

// Shows the first child of each pad area, which holds that pad's hint. Pads without children are
// skipped, and in a two-phase level the held-back pad waits for AdvanceHelpPhase.
void GameManager::ActivateHelp() {
    if (!currentPack) return;
    for (eng::Transform* pad : currentPack->GetPadArea()) {
        if (pad->childCount() == 0) continue;
        if (mHelpMultiplePhase && pad->gameObject().name() == HELD_BACK_PAD) continue;
        pad->child(0).gameObject().setActive(true);
    }
}

// Reveals the held-back pad's hint once the motor reports its trigger. It runs once per attempt,
// because raising mHelpPhase to 1 makes the first guard return from then on.
void GameManager::AdvanceHelpPhase() {
    if (!sHelpActivated || !mHelpMultiplePhase || mHelpPhase >= 1) return;
    if (!Motor::Instance || !Motor::Instance->IsHelpTriggered()) return;
    mHelpPhase += 1;
    eng::GameObject* pad = world()->find(HELD_BACK_PAD);
    if (pad && pad->transform().childCount() > 0) pad->transform().child(0).gameObject().setActive(true);
}

void GameManager::AnimateTutorial(float dt) {
    // At least two route points are needed: the code below divides by the number of segments and
    // subtracts one from it.
    if (!mTutorialHand || !mTutorialHand->gameObject().activeInHierarchy() || mTutorialRoute.size() < 2) return;
    eng::GameObject& hand = mTutorialHand->gameObject();
    eng::GameObject* trail = mTutorialLine ? &mTutorialLine->gameObject() : nullptr;
    // Once the player has a line the guide goes away for good: the inactive hand makes the guard
    // above return on later frames.
    if (DrawPhysycs::Instance && DrawPhysycs::Instance->HasLine()) {
        hand.setActive(false);
        if (trail) trail->setActive(false);
        return;
    }

    const float duration = mTutorialDuration;
    mTutorialHandTimer += dt;
    // Subtracting the cycle instead of zeroing keeps the overshoot: with a duration of 2, a timer
    // of 2.85 becomes 0.05.
    if (mTutorialHandTimer >= duration + HAND_REST) mTutorialHandTimer -= duration + HAND_REST;
    const float t = mTutorialHandTimer;
    const size_t last = mTutorialRoute.size() - 1;
    if (t < duration) {
        // Brings hand and trail back at the start of a new cycle, after the rest has hidden them.
        if (mTutorialRenderer && !mTutorialRenderer->enabled()) {
            mTutorialRenderer->setEnabled(true);
            if (trail) trail->setActive(true);
        }
        // Each segment takes the same time, whatever its length. With 4 points and a duration of
        // 3, gap is 1; t = 1.5 gives k = 1 and along = 0.5, halfway between points 1 and 2. The
        // clamp keeps k + 1 inside the route if rounding pushes t / gap up to the last index.
        const float gap = duration / static_cast<float>(last);
        const size_t k = std::min(static_cast<size_t>(std::floor(t / gap)), last - 1);
        const float along = (t - gap * static_cast<float>(k)) / gap;
        mTutorialHand->setPosition(eng::math::lerp(mTutorialRoute[k], mTutorialRoute[k + 1], along));
    } else {
        mTutorialHand->setPosition(mTutorialRoute[last]);
        if (t >= duration + HAND_HIDDEN) {
            if (trail) trail->setActive(false);
            if (mTutorialRenderer) mTutorialRenderer->setEnabled(false);
        }
    }

    mTutorialLineTimer += dt;
    if (mTutorialLineTimer >= TRAIL_PULSE_PERIOD) mTutorialLineTimer -= TRAIL_PULSE_PERIOD;
    if (mTutorialMaterial) {
        eng::Color c = mTutorialMaterial->color();
        // Alpha swings between 0.25 and 0.55; a quarter into the period, at 0.225, the sine is 1
        // and alpha peaks.
        c.a = TRAIL_ALPHA + TRAIL_ALPHA_SWING * std::sin(mTutorialLineTimer / TRAIL_PULSE_PERIOD * TWO_PI);
        mTutorialMaterial->setColor(c);
    }

    if (!mTutorialLine) return;
    // The trail is one straight stretch from the first route point to the hand, even when the
    // route bends.
    const eng::Vec3 v = mTutorialHand->position() - mTutorialRoute[0];
    const float length = glm::length(v);
    // Signed, so a route that runs downhill gets a trail that follows it down.
    float a = eng::math::angle(eng::Vec3(1, 0, 0), v);
    if (v.y < 0) a = -a;
    mTutorialLine->setLocalRotation(eng::math::euler(eng::Vec3(0, 0, a)));
    if (mTutorialLine->childCount() > 1 && mTutorialLine->child(1).childCount() > 0)
        mTutorialLine->child(1).child(0).setLocalScale(eng::Vec3(length, 1, 1));
    // The parent's scale multiplies a child's local position, so it is divided out: length 3 at
    // scale 0.5 gives a local x of 6, which lands 3 away. A zero scale is skipped.
    const float scaleX = mTutorialLine->localScale().x;
    if (mTutorialLine->childCount() > 2 && scaleX != 0)
        mTutorialLine->child(2).setLocalPosition(eng::Vec3(length / scaleX, 0, 0));
}

void GameManager::OnClickGameHelp() {
    if (sHelpActivated) return;
    PlayClick();
    ExternalManager& services = ExternalManager::Instance();
    services.OnRewardedReady(AD_PLACEMENT_REWARDED_HINT);
    const bool connected = services.IsConnectedToInternet();
    if (connected && services.IsRewardedAdReady()) {
        // Set only when an advertisement is ready, so the pop-up path leaves no intent behind. The
        // hint itself appears later, when PayRewardIntent sees the reward.
        sRewardedForHelp = true;
        services.ShowRewardedAd(AD_PLACEMENT_REWARDED_HINT);
        return;
    }
    // No advertisement can be shown, so the pop-up says why: one text for no connection, the other
    // for a connection with nothing ready. Drawing stays off until OnClickHelpOK undoes these
    // steps.
    SetActive(popupHelp, true);
    SetActive(darkOverlay, true);
    if (darkOverlay) SetImageColor(darkOverlay.get(), POPUP_OVERLAY);
    if (popupHelp) {
        if (eng::Transform* text = popupHelp->transform().find("TextConnectivity"))
            text->gameObject().setActive(!connected);
        if (eng::Transform* text = popupHelp->transform().find("TextAvailability"))
            text->gameObject().setActive(connected);
    }
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->HideTutorText();
    SetDrawingEnabled(false);
}

void GameManager::OnClickHelpOK() {
    PlayClick();
    SetActive(popupHelp, false);
    SetActive(darkOverlay, false);
    if (darkOverlay) SetImageColor(darkOverlay.get(), CLOSED_OVERLAY);
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->ShowTutorText();
    SetDrawingEnabled(true);
}

void GameManager::RequestCountry() {
    const std::string url = CountryReply::LookupUrl(ServiceSettings::Current().countryService);
    // Without an address no lookup starts, and mCountryLocated is not set from here.
    if (url.empty()) return;
    eng::startRoutine(*this, LookUpCountry(refAs<GameManager>(), url), "RequestCountry");
}
