// The twelve vehicle skins in the order of the wardrobe's cells: cell i shows
// SKIN_MOTOR_IDS[i]. The interface controller shows them; the progress store's
// reveal order and price table name skins from this list.
#pragma once

#include <array>

inline constexpr std::array<int, 12> SKIN_MOTOR_IDS{1, 7, 10, 3, 9, 11, 4, 5, 6, 13, 14, 15};
