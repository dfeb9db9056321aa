// Placeholder bodies until the physics module lands.
#include "vehicle/Motor.h"

void Motor::Initialize() {}
void Motor::LoadSkin() {}
void Motor::CreateClone() {}
// The one body here with content: it hands back the isOnGround field as it stands, and no other
// body in these stubs updates that field.
bool Motor::IsOnGround() { return isOnGround; }
void Motor::Run() {}
void Motor::StopRun() {}
void Motor::EnterGoal() {}
void Motor::ActWin() {}
void Motor::EnableRagdoll(float) {}
void Motor::onClickCheatZoom() {}
void Motor::update() {}
void Motor::fixedUpdate() {}
void Motor::onTriggerEnter(eng::Collider&) {}
void Motor::onTriggerExit(eng::Collider&) {}
