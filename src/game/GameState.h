// The level run's state. Held as a 32-bit integer so scenes and saves can carry it.
#pragma once

#include <cstdint>

enum class GameState : int32_t {
    WAITING = 0,
    PLAY = 1,
    WIN = 2,
    LOSE = 3,
};
