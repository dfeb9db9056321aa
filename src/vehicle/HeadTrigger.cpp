/*
 * Turns contacts of the head sensor into a flag on the current Motor and carries out no crash
 * itself: Motor::UpdateDrive reads the flag, and EnterGoal refuses the goal while it is set.
 */
#include "vehicle/HeadTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "vehicle/Motor.h"
#include "vehicle/VehiclePhysics.h"

bool HeadTrigger::IsOwnBone(const std::string& name) {
    return name.find("spine") != std::string::npos || name.find("head") != std::string::npos;
}

void HeadTrigger::onTriggerEnter(eng::Collider& other) {
    eng::GameObject* g = VehiclePhysics::ObjectOf(other);
    if (!g || !Motor::Instance) return;
    if (g->compareTag("Untagged") && !IsOwnBone(g->name())) Motor::Instance->SetIsTriggerHit(true);
}

void HeadTrigger::onCollisionEnter(const eng::Collision& collision) {
    // Solid contacts are only logged; they never set the hit flag.
    if (eng::GameObject* g = VehiclePhysics::ObjectOf(collision)) eng::Log::info("vehicle", g->name());
}
