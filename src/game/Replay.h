// Replay: the input a run is played with (seed, level, the pointer of every frame) and
// the outcome it reached, kept in a small text file so the run can be played again with
// the same result, in the window or headless.
#pragma once

#include "engine/core/Input.h"

#include <cstdint>
#include <string>
#include <vector>

struct Replay {
    static constexpr const char* MAGIC = "padride replay 1";

    uint64_t seed = 1;
    int level = 1;               // as the player counts: 1 is the first level
    std::string levelName;       // the level identity's name, e.g. "Level Bridge"
    bool title = false;          // whether the run starts on the title screen
    int width = 540, height = 960; // the screen the pointer positions refer to
    std::string result;          // the run's state after the last frame: WIN, LOSE, PLAY, WAITING
    std::vector<eng::PointerState> frames;

    // The file's text, and back; Parse returns false with a message naming the line.
    std::string Text() const;
    static bool Parse(const std::string& text, Replay& out, std::string& error);

    bool Save(const std::string& path, std::string& error) const;
    static bool Load(const std::string& path, Replay& out, std::string& error);
};
