#include "vehicle/MotorLinks.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include "engine/tween/Tween.h"
#include "drawing/DrawPhysycs.h"

namespace MotorLinks {

// The game controller and the sound player's match-end sound fill these in.
void SetWin() {}
void SetLose() {}
void SetStatePlay() {}
float GameFoV(float fallback) { return fallback; }
void PlayMatchEndSound() {}

void HideTutorText() {
    if (DrawPhysycs::Instance) DrawPhysycs::Instance->HideTutorText();
}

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
