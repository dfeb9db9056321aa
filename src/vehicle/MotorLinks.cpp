/*
 * Forwards the vehicle's requests to the controllers' static instances and to the tween library.
 * When a controller does not exist its request does nothing, and the field of view comes from the
 * caller's fallback, so the vehicle's code needs no checks of its own. Timed work is handed over
 * with the object it belongs to.
 */
#include "vehicle/MotorLinks.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include "engine/tween/Tween.h"
#include "audio/SoundEffectsHelper.h"
#include "drawing/DrawPhysycs.h"
#include "game/GameManager.h"

namespace MotorLinks {

void SetWin() {
    if (GameManager::Instance) GameManager::Instance->SetWin();
}

void SetLose() {
    if (GameManager::Instance) GameManager::Instance->SetLose();
}

void SetStatePlay() {
    if (GameManager::Instance) GameManager::Instance->state = GameState::PLAY;
}

float GameFoV(float fallback) { return GameManager::Instance ? GameManager::Instance->GetCameraFoV() : fallback; }

void PlayMatchEndSound() {
    if (SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeMatchEndSoundDelay(0);
}

void HideTutorText() {
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->HideTutorText();
}

// The id is the handle for Kill: Initialize uses "RagDelay" to stop the loss that EnableRagdoll
// has scheduled.
void DelayedCall(eng::GameObject& owner, const std::string& id, float seconds, std::function<void()> fn) {
    eng::Tween::delayedCall(owner, seconds, std::move(fn), {.id = id});
}

void Kill(eng::World& world, const std::string& id) { eng::Tween::kill(world, id); }

void TweenNumber(eng::GameObject& owner, float from, float to, float seconds, std::function<void(float)> onUpdate) {
    eng::Tween::number(owner, from, to, seconds, std::move(onUpdate));
}

void TweenRotateLocal(eng::Transform& target, const eng::Vec3& euler, float seconds) {
    eng::Tween::rotateLocal(target, euler, seconds);
}

} // namespace MotorLinks
