// LevelSource: the compact text form of a level (one file per level under levels-src/)
// and the template JSON the game loads, made from it. The text is the truth; the JSON is
// always written by this code.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace levels {

using Json = nlohmann::ordered_json;

// A fault in a source file: names the file and the line.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Point {
    double x = 0, y = 0;
};

// One statement of the source, with its words after the keyword.
struct Line {
    int number = 0;
    std::string keyword;
    std::vector<std::string> words;
};

struct Source {
    std::string file;  // for messages
    std::string name;  // the template's own name, without the difficulty
    bool hasDifficulty = false;
    int difficulty = 0;
    std::vector<Line> lines; // every statement after "name"/"difficulty", in order
};

// Reads the text of one level; throws SourceError on anything it does not understand.
Source Parse(const std::string& text, const std::string& file);

// The prefabs a level copies when it places a fan (their trees are patched to size).
struct Prefabs {
    Json fan;           // root object of Prefabs/Fan
    Json fanObstructable; // root object of Prefabs/FanObstructable
};

// The template file (version and root) of a parsed level.
Json Build(const Source& source, const Prefabs& prefabs);

// The catalogue prefab listing the templates in play order.
Json Catalogue(const std::vector<std::string>& levelFiles);

// JSON text in the layout of the content files: objects one member a line, arrays of
// plain values on one line.
std::string Print(const Json& json);

} // namespace levels
