// The identity that accompanies every level event: which template, which pass through
// the catalogue, the difficulty step authored into the template's name and the name.
#pragma once

#include <string>

struct LevelIdentity {
    int levelIndex = 0;   // one-based template number
    int loopIndex = 0;    // pass through the looping part of the catalogue
    int levelDifficulty = 0;
    std::string levelName;
    std::string levelType = "normal";
};

namespace level_identity {

// The signed integer between the first "[" and the first "]"; 0 when either bracket
// is missing or the text between them is not a whole integer.
int ParseDifficulty(const std::string& placedName);
// "Level " and the template's own name: up to the first "[", else without the
// "(Clone)" suffix the engine gives a placed copy.
std::string ParseName(const std::string& placedName);
// The caption of a zero-based level number: "LEVEL 1" for 0.
std::string Caption(int levelNumber);

LevelIdentity Make(int levelIndex, int loopIndex, const std::string& placedName);

} // namespace level_identity
