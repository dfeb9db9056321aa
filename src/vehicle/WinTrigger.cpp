/*
 * Reports the finish: a collider tagged "WinArea" entering the sensor calls EnterGoal on
 * Motor::Instance, if there is one.
 */
#include "vehicle/WinTrigger.h"

#include "engine/core/GameObject.h"
#include "vehicle/Motor.h"
#include "vehicle/VehiclePhysics.h"

void WinTrigger::onTriggerEnter(eng::Collider& other) {
    eng::GameObject* g = VehiclePhysics::ObjectOf(other);
    if (g && g->compareTag("WinArea") && Motor::Instance) Motor::Instance->EnterGoal();
}
