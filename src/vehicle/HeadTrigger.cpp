#include "vehicle/HeadTrigger.h"

bool HeadTrigger::IsOwnBone(const std::string& name) {
    return name.find("spine") != std::string::npos || name.find("head") != std::string::npos;
}

void HeadTrigger::onTriggerEnter(eng::Collider&) {}
void HeadTrigger::onCollisionEnter(const eng::Collision&) {}
