// Hints, the tutorial guide and the country lookup behind the consent window.
#include "game/GameManager.h"

#include "levels/LevelPack.h"
#include "vehicle/Motor.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace {
constexpr const char* HELD_BACK_PAD = "PadCast (1)";
}

void GameManager::ActivateHelp() {
    if (!currentPack) return;
    for (eng::Transform* pad : currentPack->GetPadArea()) {
        if (pad->childCount() == 0) continue;
        if (mHelpMultiplePhase && pad->gameObject().name() == HELD_BACK_PAD) continue;
        pad->child(0).gameObject().setActive(true);
    }
}

void GameManager::AdvanceHelpPhase() {
    if (!sHelpActivated || !mHelpMultiplePhase || mHelpPhase >= 1) return;
    if (!Motor::Instance || !Motor::Instance->IsHelpTriggered()) return;
    mHelpPhase += 1;
    eng::GameObject* pad = world()->find(HELD_BACK_PAD);
    if (pad && pad->transform().childCount() > 0) pad->transform().child(0).gameObject().setActive(true);
}

// Filled in by the tutorial guide feature (hand along its route, pulsing trail).
void GameManager::AnimateTutorial(float) {}

// Filled in by the hint feature (rewarded hint, or the pop-up when none can play).
void GameManager::OnClickGameHelp() {}

// Filled in by the hint feature (closes the pop-up).
void GameManager::OnClickHelpOK() {}

// Filled in by the consent feature: the country lookup. Until then it never answers,
// so the two-second wait lifts the dark start screen.
void GameManager::RequestCountry() {}
