/*
 * Builds the identity sent with level events from two catalogue numbers and the name of a placed
 * level copy. Make passes the numbers through and has the same name parsed twice, for difficulty
 * and for display. Malformed names raise no error but fall back to 0 or to a shortened name.
 */
#include "game/LevelIdentity.h"

#include <cctype>
#include <charconv>

namespace level_identity {

namespace {
constexpr size_t CLONE_SUFFIX_LENGTH = 7; // "(Clone)"
}

int ParseDifficulty(const std::string& placedName) {
    size_t open = placedName.find('[');
    size_t close = placedName.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return 0;
    const char* first = placedName.data() + open + 1;
    const char* last = placedName.data() + close;
    // Surrounding blanks and a leading "+" are accepted, as the usual integer parsers do.
    while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    while (last != first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
    // std::from_chars rejects a leading "+", so it is skipped here, but only before a digit: "+3"
    // gives 3 and "+-3" still gives 0.
    if (last - first > 1 && *first == '+' && std::isdigit(static_cast<unsigned char>(first[1]))) ++first;
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // The number must fill the brackets: "[3a]" stops early and an overflowing value reports an
    // error, so both give 0.
    if (error != std::errc() || end != last) return 0;
    return value;
}

std::string ParseName(const std::string& placedName) {
    size_t open = placedName.find('[');
    if (open != std::string::npos) return "Level " + placedName.substr(0, open);
    // "Bridge(Clone)" has 13 characters and keeps 6, "Bridge".
    size_t keep = placedName.size() > CLONE_SUFFIX_LENGTH ? placedName.size() - CLONE_SUFFIX_LENGTH : 0;
    return "Level " + placedName.substr(0, keep);
}

std::string Caption(int levelNumber) {
    // Widened: the level after the highest int is shown, not overflowed.
    std::string text = "Level " + std::to_string(static_cast<long long>(levelNumber) + 1);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

LevelIdentity Make(int levelIndex, int loopIndex, const std::string& placedName) {
    LevelIdentity id;
    id.levelIndex = levelIndex;
    id.loopIndex = loopIndex;
    id.levelDifficulty = ParseDifficulty(placedName);
    id.levelName = ParseName(placedName);
    return id;
}

} // namespace level_identity
