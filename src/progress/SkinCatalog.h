// The twelve skins in the wardrobe's order: cell i shows SKIN_MOTOR_IDS[i]. It lives with
// the progress code so that progress and services need nothing of the interface; the
// interface controller names the same list as its own.
#pragma once

#include <array>

inline constexpr std::array<int, 12> SKIN_MOTOR_IDS{1, 7, 10, 3, 9, 11, 4, 5, 6, 13, 14, 15};
