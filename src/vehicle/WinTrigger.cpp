#include "vehicle/WinTrigger.h"

void WinTrigger::onTriggerEnter(eng::Collider&) {}
