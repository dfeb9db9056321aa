// What the vehicle asks of the game controller, the drawing controller, the sound
// player and the tweening library, kept in one place.
#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <functional>
#include <string>

namespace eng {
class AudioSource;
class GameObject;
class Transform;
class World;
} // namespace eng

namespace MotorLinks {

void SetWin();
void SetLose();
void SetStatePlay();
// The game field of view the zooms start from; `fallback` until the controller tells.
float GameFoV(float fallback);
void HideTutorText();
void PlayMatchEndSound();

// Calls `fn` after `seconds` of real time unless `owner` is gone or `id` is killed first.
void DelayedCall(eng::GameObject& owner, const std::string& id, float seconds, std::function<void()> fn);
void Kill(eng::World& world, const std::string& id);
// Moves a number from `from` to `to` over `seconds` of scaled time, calling back each update.
void TweenNumber(eng::GameObject& owner, float from, float to, float seconds, std::function<void(float)> onUpdate);
// Turns a transform by Euler degrees about its own axes over `seconds` of scaled time.
void TweenRotateLocal(eng::Transform& target, const eng::Vec3& euler, float seconds);

} // namespace MotorLinks
