// The wardrobe's skin order lives with the interface controller; this name stays for
// the progress code and tests that read it.
#pragma once

#include "ui/UserInterfaceManager.h"

inline constexpr const auto& SKIN_MOTOR_IDS = UserInterfaceManager::SKIN_MOTOR_IDS;
