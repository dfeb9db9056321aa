/*
 * Turns the text of a level into template JSON in three steps: Parse cuts the text into numbered
 * statements, Build turns these in source order into one object tree, and Print lays a tree out as
 * text. Build wraps each statement in Args, whose checks raise a SourceError with file and line,
 * and makes the objects from its values, the larger ones through helpers. Json keeps members in
 * insertion order, so the order in which a helper adds them is the order in the written file.
 */
#include "LevelSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace levels {
namespace {

constexpr double PI = 3.14159265358979323846;
const Json BROWN = Json::array({0.55, 0.42, 0.3, 1});

// Five decimals keep the noise of binary arithmetic out of the printed files: 0.1 + 0.2 becomes
// 0.3. A tiny negative such as -0.000001 rounds to negative zero, which compares equal to 0 and is
// swapped for 0.0.
double Round(double v) {
    const double r = std::round(v * 1e5) / 1e5;
    return r == 0 ? 0.0 : r; // no "-0"
}

Json Vec(double x, double y, double z) { return Json::array({Round(x), Round(y), Round(z)}); }

Json Box(const Json& size, const Json& color) {
    return {{"type", "MeshRenderer"}, {"fields", {{"mesh", "box"}, {"size", size}, {"color", color}}}};
}

Json Collider(const Json& size, bool trigger) {
    return {{"type", "BoxCollider"}, {"fields", {{"size", size}, {"isTrigger", trigger}}}};
}

// The words of one statement, split into positional values and name=value options.
class Args {
public:
    // Words with an equals sign become options and the rest keep their order, so "ground A 0 4 -2
    // 0 rot=15" gives five values and one option, wherever rot stands. An option given twice keeps
    // its last value. Source and line are held by reference and must outlive this object.
    Args(const Source& s, const Line& l) : mSource(s), mLine(l) {
        for (const std::string& w : l.words) {
            const auto eq = w.find('=');
            if (eq == std::string::npos) mPlain.push_back(w);
            else mOptions[w.substr(0, eq)] = w.substr(eq + 1);
        }
    }

    [[noreturn]] void Fail(const std::string& message) const {
        throw SourceError(mSource.file + ":" + std::to_string(mLine.number) + ": " + mLine.keyword + ": " + message);
    }
    size_t Count() const { return mPlain.size(); }
    // Statements of open length, such as tutorial, rely on this check instead of Exactly: Word(0)
    // without values reports "expected at least 1 values".
    const std::string& Word(size_t i) const {
        if (i >= mPlain.size()) Fail("expected at least " + std::to_string(i + 1) + " values");
        return mPlain[i];
    }
    double Number(size_t i) const { return ToNumber(Word(i)); }
    bool Flag(const std::string& word) const {
        for (const std::string& w : mPlain)
            if (w == word) return true;
        return false;
    }
    // The fallback covers a missing key; a key that is there with a bad value, such as "rot=abc",
    // still fails.
    double Option(const std::string& key, double fallback) const {
        auto it = mOptions.find(key);
        return it == mOptions.end() ? fallback : ToNumber(it->second);
    }
    // Positional numbers from `first` on, as (x, y) pairs.
    std::vector<Point> Points(size_t first, size_t atLeast) const {
        std::vector<Point> out;
        // The size is compared with `first` before the subtraction, since an unsigned difference
        // below zero would wrap to a huge count. With first = 1, the values 2 0 0 3 1 leave four
        // numbers and give the points (0, 0) and (3, 1).
        if (mPlain.size() < first || (mPlain.size() - first) % 2 != 0) Fail("expected x y pairs");
        for (size_t i = first; i + 1 < mPlain.size(); i += 2) out.push_back({Number(i), Number(i + 1)});
        if (out.size() < atLeast) Fail("expected at least " + std::to_string(atLeast) + " points");
        return out;
    }
    // An `orUpTo` of 0 means there is no range: Exactly(5) accepts five values, Exactly(2, 3) two
    // or three. Options are not counted.
    void Exactly(size_t n, size_t orUpTo = 0) const {
        if (mPlain.size() != n && (orUpTo == 0 || mPlain.size() > orUpTo || mPlain.size() < n))
            Fail("expected " + std::to_string(n) + (orUpTo ? " to " + std::to_string(orUpTo) : "") + " values, got " +
                 std::to_string(mPlain.size()));
    }
    // An empty list rejects every option. Without this check a misspelt key would be passed over
    // and the default used in silence, as Option looks just for the key it is asked for.
    void OnlyOptions(std::initializer_list<const char*> keys) const {
        for (const auto& [k, v] : mOptions) {
            bool known = false;
            for (const char* key : keys) known = known || k == key;
            if (!known) Fail("unknown option \"" + k + "\"");
        }
    }

private:
    double ToNumber(const std::string& w) const {
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        // The empty text needs its own test: for "rot=" strtod stops at once on the terminator,
        // which looks like a complete read. Trailing characters as in "3m" are refused, and so are
        // inf and nan, which strtod accepts.
        if (w.empty() || *end != '\0' || !std::isfinite(v)) Fail("\"" + w + "\" is not a number");
        return v;
    }

    const Source& mSource;
    const Line& mLine;
    std::vector<std::string> mPlain;
    std::map<std::string, std::string> mOptions;
};

// Edges given as left right bottom top; checked to have a size.
struct Rect {
    double cx, cy, w, h;
};

// Turns the four values from `first` on into a centre and a size: 1 4 -2 0 gives centre (2.5, -1),
// width 3 and height 2. Equal edges fail as well, because Route divides by the pad's size.
Rect Edges(const Args& a, size_t first) {
    const double l = a.Number(first), r = a.Number(first + 1), b = a.Number(first + 2), t = a.Number(first + 3);
    if (!(r > l) || !(t > b)) a.Fail("expected left < right and bottom < top");
    return {(l + r) / 2, (b + t) / 2, r - l, t - b};
}

// Mesh and collider are both unit boxes sized by the one scale, so they stay in step. The edges
// describe the box before it is turned; `rot` turns it about its centre. The depth of 2 puts the
// front face at z = -1, which HAND_Z counts on.
Json Ground(const std::string& name, const Rect& r, double rot) {
    Json g = {{"name", name}, {"position", Vec(r.cx, r.cy, 0)}};
    if (rot != 0) g["rotation"] = Vec(0, 0, rot);
    g["scale"] = Vec(r.w, r.h, 2);
    g["components"] = Json::array({Box(Json::array({1.0, 1.0, 1.0}), BROWN), Collider(Json::array({1.0, 1.0, 1.0}), false)});
    return g;
}

// The result has no "children": Build takes their absence as the sign that the pad still waits for
// its route, so adding some here would make the route statement fail. The z scale of 1 leaves the
// trigger 0.01 thick and the route's depth offset unstretched.
Json Pad(const std::string& name, const Rect& r, double rot) {
    Json p = {{"name", name}, {"tag", "DrawArea"}, {"position", Vec(r.cx, r.cy, 0)}};
    if (rot != 0) p["rotation"] = Vec(0, 0, rot);
    p["scale"] = Vec(r.w, r.h, 1);
    p["components"] = Json::array(
        {{{"type", "MeshRenderer"},
          {"fields", {{"mesh", "quad"}, {"size", Json::array({1, 1, 1})}, {"color", Json::array({1, 1, 1, 1})}}}},
         Collider(Json::array({1.0, 1.0, 0.01}), true)});
    return p;
}

// The hint route's look: dots of the theme's hint colour (the scene's helpColors) at an
// even spacing along the whole route, large enough to read on a phone.
constexpr double ROUTE_DOT = 0.36;
constexpr double ROUTE_SPACING = 0.5;
const double HINT_COLOUR[4] = {0.3, 0.55, 1.0, 1.0};

Json RouteDot(const std::string& name, const Json& position, const Json& scale) {
    return {{"name", name},
            {"position", position},
            {"scale", scale},
            {"components",
             Json::array({{{"type", "MeshRenderer"},
                           {"fields",
                            {{"mesh", "sphere"},
                             {"radius", 0.5},
                             {"color", Json::array({HINT_COLOUR[0], HINT_COLOUR[1], HINT_COLOUR[2], HINT_COLOUR[3]})}}}}})}};
}

// The hint route of a pad, given in world points, stored in the pad's own units. The
// route's children are its points, as the hint and the bot read them; the dots between
// two points hang under the first, in its units (it is ROUTE_DOT wide on the pad).
Json Route(const Json& pad, const std::vector<Point>& points) {
    // The placement is read back from the pad's own JSON, so position, rotation and scale must be
    // set before the route is made.
    const double cx = pad["position"][0], cy = pad["position"][1];
    const double sx = pad["scale"][0], sy = pad["scale"][1];
    const double rot = pad.contains("rotation") ? static_cast<double>(pad["rotation"][2]) * PI / 180 : 0;
    // A point in the pad's units, and its offset along the pad in world units.
    auto local = [&](const Point& q) {
        // Undoes the pad's placement: shift to its centre, turn back by `rot`, divide by the
        // scale. For an unturned pad centred at (2, 0), 4 wide and 2 high, the world point (3, 1)
        // becomes (0.25, 0.5).
        const double dx = q.x - cx, dy = q.y - cy;
        return Point{(std::cos(rot) * dx + std::sin(rot) * dy) / sx, (-std::sin(rot) * dx + std::cos(rot) * dy) / sy};
    };
    Json children = Json::array();
    for (size_t i = 0; i < points.size(); ++i) {
        const Point l = local(points[i]);
        Json point = RouteDot("Point (" + std::to_string(i) + ")",
                              Json::array({std::round(l.x * 1e4) / 1e4, std::round(l.y * 1e4) / 1e4, -0.1}),
                              Vec(ROUTE_DOT / sx, ROUTE_DOT / sy, 1));
        if (i + 1 < points.size()) {
            const Point n = local(points[i + 1]);
            const double wx = (n.x - l.x) * sx, wy = (n.y - l.y) * sy; // unrotated world offset
            // Rounds to a whole number of gaps, so the dots are evenly spaced at roughly
            // ROUTE_SPACING: points 2 apart get 4 steps and 3 dots, at a quarter, half and three
            // quarters of the way. Points less than 0.75 apart get one step and so no dot.
            const int steps = std::max(1, static_cast<int>(std::lround(std::hypot(wx, wy) / ROUTE_SPACING)));
            Json dots = Json::array();
            for (int k = 1; k < steps; ++k) {
                const double t = static_cast<double>(k) / steps;
                // The parent point is already scaled to ROUTE_DOT in the world, so offsets are
                // divided by it and a scale of 1 gives a dot of the same size. A quarter of the
                // way to a point 2 to the right is 0.5 / 0.36 = 1.38889.
                dots.push_back(RouteDot("Dot (" + std::to_string(k - 1) + ")", Vec(t * wx / ROUTE_DOT, t * wy / ROUTE_DOT, 0),
                                        Vec(1, 1, 1)));
            }
            if (!dots.empty()) point["children"] = dots;
        }
        children.push_back(point);
    }
    return {{"name", "Route"}, {"active", false}, {"children", children}};
}

// A lose area: the trigger box with a striped base and a row of spikes along its top
// edge; hanging ones are turned over so the spikes point down at the rider.
Json Lose(const std::string& name, const Rect& r, bool hanging) {
    Json a = {{"name", name}, {"tag", "LoseArea"}, {"position", Vec(r.cx, r.cy, 0)}};
    // A half turn about the centre maps the trigger box onto itself, so hanging changes the look
    // and not the area that counts.
    if (hanging) a["rotation"] = Vec(0, 0, 180);
    a["components"] = Json::array({Collider(Vec(r.w, r.h, 2), true)});
    Json children = Json::array();
    // The base fills the lower half of the box, and the spikes are centred on its upper edge at y
    // = 0. They are boxes turned by 45 degrees, so the lower corner of each sinks into the base,
    // which is deeper (1.8 against 1.6), and the upper one shows as the point.
    children.push_back({{"name", "Base"},
                        {"position", Vec(0, -r.h / 4, 0)},
                        {"scale", Vec(r.w, r.h / 2, 1.8)},
                        {"components",
                         Json::array({{{"type", "MeshRenderer"},
                                       {"fields",
                                        {{"mesh", "box"},
                                         {"size", Json::array({1, 1, 1})},
                                         {"materials", Json::array({{{"asset", "Materials/LoseStripes"}}})}}}}})}});
    // About one spike for each 0.55 of width: 2.2 gives n = 4, a step of 0.55 and a size of 0.385,
    // with the first spike at -0.825. The minimum of 1 keeps the next line from dividing by zero
    // when the area is under 0.275 wide. The cap of 0.42 takes hold once the step passes 0.6.
    const int n = std::max(1, static_cast<int>(std::lround(r.w / 0.55)));
    const double step = r.w / n;
    const double size = std::min(0.7 * step, 0.42);
    for (int i = 0; i < n; ++i)
        children.push_back({{"name", "Spike (" + std::to_string(i) + ")"},
                            {"position", Vec(-r.w / 2 + step * (i + 0.5), 0, 0)},
                            {"rotation", Json::array({0, 0, 45})},
                            {"scale", Vec(size, size, 1.6)},
                            {"components", Json::array({Box(Json::array({1, 1, 1}), Json::array({0.35, 0.05, 0.05, 1}))})}});
    a["children"] = children;
    return a;
}

// The trigger is 2 high, so stretched to 2.4 it reaches 1.2 below its centre: a floor at -3 puts
// the centre at -1.8. The 1.2 added to `floor` depends on both the collider's height and the
// stretch, and has to change with either.
Json Goal(double x, double floor) {
    // Level set-up stretches the goal to 1.2 times its height; its bottom rests on `floor`.
    Json flag = {{"name", "Flag"},
                 {"position", Json::array({0.25, 1.05, 0.3})},
                 {"components", Json::array({Box(Json::array({0.7, 0.45, 0.02}), Json::array({0.1, 0.1, 0.1, 1}))})},
                 {"children",
                  Json::array({{{"name", "Check"},
                                {"position", Json::array({-0.17, 0.11, -0.02})},
                                {"components", Json::array({Box(Json::array({0.35, 0.22, 0.01}), Json::array({1, 1, 1, 1}))})}},
                               {{"name", "Check (1)"},
                                {"position", Json::array({0.17, -0.11, -0.02})},
                                {"components",
                                 Json::array({Box(Json::array({0.35, 0.22, 0.01}), Json::array({1, 1, 1, 1}))})}}})}};
    return {{"name", "WinArea"},
            {"tag", "WinArea"},
            {"position", Vec(x, floor + 1.2, 0)},
            {"components", Json::array({Collider(Json::array({1.6, 2.0, 2.0}), true)})},
            {"children",
             Json::array(
                 {{{"name", "Pole"},
                   {"position", Json::array({0.6, 0.2, 0.3})},
                   {"components",
                    Json::array({{{"type", "MeshRenderer"},
                                  {"fields",
                                   {{"mesh", "cylinder"},
                                    {"radius", 0.05},
                                    {"height", 2.4},
                                    {"color", Json::array({0.9, 0.9, 0.9, 1})}}}}})}},
                  flag,
                  {{"name", "Glow"},
                   {"position", Json::array({0, -0.95, 0})},
                   {"components", Json::array({Box(Json::array({1.6, 0.06, 1.8}), Json::array({0.3, 1.0, 0.4, 1}))})}}})}};
}

// The tutorial hand: big enough to read on a phone, drawn in front of the ground so the
// cliffs never hide it, and placed so its fingertip (not the picture's centre) runs along
// the route. The tip sits at (-0.0625, 0.43) of the picture's size from its centre.
constexpr double HAND_SIZE = 1.5;
constexpr double HAND_TIP_X = -0.0625 * HAND_SIZE, HAND_TIP_Y = 0.43 * HAND_SIZE;
// Tutorial puts the trail 0.05 further back, at -1.25, so this value has to stay below -1.05 for
// both to clear the ground.
constexpr double HAND_Z = -1.3; // the ground's front face is at -1

// `seconds` stays text because it becomes the hand's name, in the spelling of the source. For a
// route that starts at (0, 0) the hand is placed at (0.09375, -0.645). The route must not be
// empty; Build asks for at least two points.
Json Tutorial(const std::string& seconds, const std::vector<Point>& route) {
    const Point& a = route.front();
    Json hand = {{"name", seconds},
                 {"position", Vec(a.x - HAND_TIP_X, a.y - HAND_TIP_Y, HAND_Z)},
                 {"components",
                  Json::array({{{"type", "SpriteRenderer"},
                                {"fields",
                                 {{"sprite", {{"asset", "hand"}}},
                                  {"size", Json::array({HAND_SIZE, HAND_SIZE})},
                                  {"sortingOrder", 10}}}}})},
                 {"children", Json::array()}};
    // The children hold the route from its second point on, as offsets from the first and numbered
    // from 0. The fingertip's offset is the same along the whole way, so it does not enter here.
    for (size_t i = 1; i < route.size(); ++i)
        hand["children"].push_back(
            {{"name", "Point (" + std::to_string(i - 1) + ")"}, {"position", Vec(route[i].x - a.x, route[i].y - a.y, 0)}});
    // The trail is the game's own prefab, stretched from the route's start to the hand.
    Json trail = {{"prefab", "Prefabs/TutorialTrail"}, {"name", "Trail"}, {"position", Vec(a.x, a.y, HAND_Z + 0.05)}};
    return {{"name", "Tutorials"}, {"children", Json::array({hand, trail})}};
}

// Searches the direct children and gives the first match. The pointer reaches into `object`, so a
// change made through it changes that tree and not a copy of it.
Json* FindChild(Json& object, const std::string& name) {
    if (!object.contains("children")) return nullptr;
    for (Json& c : object["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

// A copy of the fan prefab whose wind column is `w` wide and `h` tall.
Json Fan(const Prefabs& prefabs, const std::string& name, double x, double y, double w, double h, double rot,
         bool obstructable, const Args& a) {
    // Works on a copy, so the loaded prefab stays as it was for the next fan.
    Json fan = obstructable ? prefabs.fanObstructable : prefabs.fan;
    Json* wind = FindChild(fan, "WindArea");
    Json* base = FindChild(fan, "Base");
    Json* blades = FindChild(fan, "Kipas");
    if (!wind || !base || !blades) a.Fail("the fan prefab lacks WindArea, Base or Kipas");
    fan["name"] = name;
    // A new member would be appended at the end of the object, so the tree is rebuilt member by
    // member to get position and rotation in right after the name.
    Json placed = Json::object();
    for (auto it = fan.begin(); it != fan.end(); ++it) {
        placed[it.key()] = it.value();
        if (it.key() == "name") {
            placed["position"] = Vec(x, y, 0);
            if (rot != 0) placed["rotation"] = Vec(0, 0, rot);
        }
    }
    // The earlier pointers reach into `fan`, but the edits below must land in the tree that is
    // returned, so the children are looked up again. The null check above still covers them, since
    // the children were copied unchanged.
    wind = FindChild(placed, "WindArea");
    base = FindChild(placed, "Base");
    blades = FindChild(placed, "Kipas");
    (*wind)["position"] = Vec(0, h / 2, (*wind)["position"][2]);
    (*wind)["scale"] = Vec(w, h, 1);
    // A width of 3 gives a factor of 1.5. It goes to the base's radius and the blades' sizes,
    // while the height changes nothing but the wind column.
    const double grow = w / 2; // the prefab's fan is 2 wide
    for (Json& c : (*base)["components"])
        if (c["type"] == "MeshRenderer") c["fields"]["radius"] = Round(static_cast<double>(c["fields"]["radius"]) * grow);
    for (Json& blade : (*blades)["children"])
        for (Json& c : blade["components"])
            if (c["type"] == "MeshRenderer") {
                Json& size = c["fields"]["size"];
                // Scales x and z where they are above 0.5 and leaves the thin side alone: at width
                // 3 a blade of 1.8 by 0.2 becomes 2.7 by 0.2.
                for (int i : {0, 2})
                    if (static_cast<double>(size[i]) > 0.5) size[i] = Round(static_cast<double>(size[i]) * grow);
            }
    return placed;
}

// The first gets the bare name, the next ones a number: "Spring", "Spring (1)", "Spring (2)".
std::string Numbered(const std::string& base, int i) { return i == 0 ? base : base + " (" + std::to_string(i) + ")"; }

} // namespace

// Takes "name" and "difficulty" into fields of the result and stores the other statements
// unchecked; an unknown keyword or a bad value in them comes to light in Build, which is why each
// line carries its number.
Source Parse(const std::string& text, const std::string& file) {
    Source s;
    s.file = file;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // The comment is cut before quotes are looked at, so a # inside a quoted name ends the
        // line there and leaves the quote open, which fails below.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        Line line;
        line.number = number;
        // Words split at spaces; a name with spaces is written in double quotes.
        std::vector<std::string> words;
        for (size_t i = 0; i < raw.size();) {
            // The cast is needed because isspace is undefined for negative values, which bytes
            // outside ASCII can have as plain char. A carriage return counts as a space, so
            // Windows line ends do no harm. A quote opens a name just at the start of a word.
            if (std::isspace(static_cast<unsigned char>(raw[i]))) {
                ++i;
            } else if (raw[i] == '"') {
                const size_t end = raw.find('"', i + 1);
                if (end == std::string::npos)
                    throw SourceError(file + ":" + std::to_string(number) + ": a quoted name without its closing quote");
                words.push_back(raw.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                size_t end = i;
                while (end < raw.size() && !std::isspace(static_cast<unsigned char>(raw[end]))) ++end;
                words.push_back(raw.substr(i, end - i));
                i = end;
            }
        }
        if (words.empty()) continue;
        line.keyword = words.front();
        line.words.assign(words.begin() + 1, words.end());
        // The words are joined with one space, so a name needs no quotes here. Brackets are
        // refused because Build appends the difficulty in brackets.
        if (line.keyword == "name") {
            std::string name;
            for (const std::string& w : line.words) name += (name.empty() ? "" : " ") + w;
            if (name.empty() || name.find_first_of("[]") != std::string::npos)
                throw SourceError(file + ":" + std::to_string(number) + ": name: expected a name without brackets");
            s.name = name;
        } else if (line.keyword == "difficulty") {
            char* end = nullptr;
            // With a wrong number of words `end` stays null; the next test looks at the count
            // first and so does not read through it. A number too large for long is clamped by
            // strtol and then fails the range test.
            const long d = line.words.size() == 1 ? std::strtol(line.words[0].c_str(), &end, 10) : 99;
            if (line.words.size() != 1 || *end != '\0' || d < -2 || d > 2)
                throw SourceError(file + ":" + std::to_string(number) + ": difficulty: expected a whole number from -2 to 2");
            // Kept apart from the value because 0 is itself a difficulty: Build writes "[0]" for
            // it, and no brackets when the line is missing.
            s.hasDifficulty = true;
            s.difficulty = static_cast<int>(d);
        } else {
            s.lines.push_back(std::move(line));
        }
    }
    // Tested after the loop, since the name may stand on any line.
    if (s.name.empty()) throw SourceError(file + ": no \"name\" line");
    return s;
}

// Goes through the statements once, so objects appear in the tree in source order. That order
// carries meaning for a route, which belongs to the latest pad before it. A fault throws, so no
// half-built tree is returned.
Json Build(const Source& source, const Prefabs& prefabs) {
    Json children = Json::array();
    // Containers that collect one kind of object, placed where the kind first appears.
    std::map<std::string, size_t> container;
    // The map holds an index and not a reference, because `children` may move its elements when it
    // grows. For the same reason the returned reference is good until the next push to `children`,
    // and callers fill it at once.
    auto into = [&](const std::string& box) -> Json& {
        auto it = container.find(box);
        if (it == container.end()) {
            children.push_back({{"name", box}, {"children", Json::array()}});
            it = container.emplace(box, children.size() - 1).first;
        }
        return children[it->second]["children"];
    };
    std::set<std::string> names;
    // Grounds are entered with a "Land/" prefix because they sit in a container of their own: a
    // ground and a pad may both be called A, but a pad and a fan may not.
    auto unique = [&](const Args& a, const std::string& name) {
        if (!names.insert(name).second) a.Fail("a second object named \"" + name + "\"");
    };
    int portals = 0, springs = 0;
    bool start = false, goal = false, hint = false, tutorial = false;
    // Index of the latest pad in `children`, -1 before the first. Nothing is removed from that
    // array or inserted in its middle, so the index stays right while other objects follow.
    long lastPad = -1;

    for (const Line& line : source.lines) {
        const Args a(source, line);
        const std::string& k = line.keyword;
        if (k == "start") {
            a.Exactly(2, 3);
            a.OnlyOptions({});
            if (start) a.Fail("a second start");
            start = true;
            children.push_back({{"name", "Start"},
                                {"position", Vec(a.Number(0), a.Number(1), 0)},
                                {"rotation", Vec(0, 0, a.Count() > 2 ? a.Number(2) : 0)}});
        } else if (k == "ground") {
            a.Exactly(5);
            a.OnlyOptions({"rot"});
            unique(a, "Land/" + a.Word(0));
            into("Land").push_back(Ground(a.Word(0), Edges(a, 1), a.Option("rot", 0)));
        } else if (k == "pad") {
            a.Exactly(5);
            a.OnlyOptions({"rot"});
            unique(a, a.Word(0));
            children.push_back(Pad(a.Word(0), Edges(a, 1), a.Option("rot", 0)));
            lastPad = static_cast<long>(children.size()) - 1;
        } else if (k == "route") {
            a.OnlyOptions({});
            if (lastPad < 0) a.Fail("a route before any pad");
            Json& pad = children[static_cast<size_t>(lastPad)];
            if (pad.contains("children")) a.Fail("a second route for pad \"" + pad["name"].get<std::string>() + "\"");
            pad["children"] = Json::array({Route(pad, a.Points(0, 2))});
        } else if (k == "lose") {
            a.Exactly(5, 6);
            a.OnlyOptions({});
            if (a.Count() == 6 && a.Word(5) != "down") a.Fail("expected \"down\" or nothing after the edges");
            unique(a, a.Word(0));
            children.push_back(Lose(a.Word(0), Edges(a, 1), a.Flag("down")));
        } else if (k == "goal") {
            a.Exactly(2);
            a.OnlyOptions({});
            if (goal) a.Fail("a second goal");
            goal = true;
            children.push_back(Goal(a.Number(0), a.Number(1)));
        } else if (k == "coin" || k == "bomb") {
            a.OnlyOptions({});
            const bool coin = k == "coin";
            Json& list = into(coin ? "Coins" : "Bombs");
            // One statement may place several. The number is the list's size, so it runs on across
            // statements: after three coins the next statement begins with "Coin (3)".
            for (const Point& p : a.Points(0, 1))
                list.push_back({{"prefab", coin ? "Prefabs/Coin" : "Prefabs/Bomb"},
                                {"name", std::string(coin ? "Coin (" : "Bomb (") + std::to_string(list.size()) + ")"},
                                {"position", Vec(p.x, p.y, 0)}});
        } else if (k == "spring") {
            a.Exactly(2);
            a.OnlyOptions({"rot"});
            children.push_back({{"prefab", "Prefabs/Spring"},
                                {"name", Numbered("Spring", springs++)},
                                {"position", Vec(a.Number(0), a.Number(1), 0)},
                                {"rotation", Vec(0, 0, a.Option("rot", 0))}});
        } else if (k == "portal") {
            // A pair: the entry faces along +x, the exit is turned round so the rider leaves it along +x.
            a.Exactly(4);
            a.OnlyOptions({"rot", "rot2"});
            // The number goes on the container, "Portals" and then "Portals (1)"; the two portals
            // inside have the same names in each pair.
            const std::string box = Numbered("Portals", portals++);
            Json pair = Json::array();
            pair.push_back({{"prefab", "Prefabs/Portal"},
                            {"name", "Portal"},
                            {"position", Vec(a.Number(0), a.Number(1), 0)},
                            {"rotation", Vec(0, 0, a.Option("rot", 0))}});
            pair.push_back({{"prefab", "Prefabs/Portal"},
                            {"name", "Portal (1)"},
                            {"position", Vec(a.Number(2), a.Number(3), 0)},
                            {"rotation", Vec(0, 180, a.Option("rot2", 0))}});
            children.push_back({{"name", box}, {"children", pair}});
        } else if (k == "fan") {
            a.Exactly(5, 6);
            a.OnlyOptions({"rot"});
            if (a.Count() == 6 && a.Word(5) != "obstructable") a.Fail("expected \"obstructable\" or nothing after the size");
            unique(a, a.Word(0));
            const double w = a.Number(3), h = a.Number(4);
            // Tested before Fan is called, as it multiplies the sizes of base and blades by half
            // the width.
            if (!(w > 0) || !(h > 0)) a.Fail("expected a wind width and height above 0");
            children.push_back(
                Fan(prefabs, a.Word(0), a.Number(1), a.Number(2), w, h, a.Option("rot", 0), a.Flag("obstructable"), a));
        } else if (k == "hint") {
            a.Exactly(4);
            a.OnlyOptions({});
            if (hint) a.Fail("a second hint marker");
            hint = true;
            // The marker has a fixed name and takes no word for one, so its edges start at value
            // 0, where named objects have theirs at 1.
            const Rect r = Edges(a, 0);
            children.push_back({{"name", "HelpTrigger"},
                                {"tag", "Hint"},
                                {"position", Vec(r.cx, r.cy, 0)},
                                {"components", Json::array({Collider(Vec(r.w, r.h, 2), true)})}});
        } else if (k == "tutorial") {
            a.OnlyOptions({});
            if (tutorial) a.Fail("a second tutorial");
            tutorial = true;
            // The number is read just for this check; the word itself is passed on below. It takes
            // position 0, so the route's pairs start at 1.
            if (!(a.Number(0) > 0)) a.Fail("expected the hand's seconds along its route first");
            children.push_back(Tutorial(a.Word(0), a.Points(1, 2)));
        } else {
            a.Fail("unknown statement");
        }
    }
    // Has to wait for the end, because other statements may stand between a pad and its route. The
    // pad's statement is no longer at hand, so the message gives the pad's name and no line
    // number.
    for (const Json& c : children)
        if (c.value("tag", "") == "DrawArea" && !c.contains("children"))
            throw SourceError(source.file + ": pad \"" + c["name"].get<std::string>() + "\" has no route");

    std::string name = source.name;
    if (source.hasDifficulty) name += "[" + std::to_string(source.difficulty) + "]";
    // The reference points to the start object by name, so "Start" has to match what the start
    // statement writes above.
    Json root = {{"name", name},
                 {"components", Json::array({{{"type", "LevelPack"}, {"fields", {{"posPlayer", {{"ref", "Start"}}}}}}})},
                 {"children", children}};
    return {{"version", 1}, {"root", root}};
}

// The asset paths carry no extension: the file name Cliff becomes "Levels/Cliff", and the check
// command adds ".json" itself.
Json Catalogue(const std::vector<std::string>& levelFiles) {
    Json list = Json::array();
    for (const std::string& f : levelFiles) list.push_back({{"asset", "Levels/" + f}});
    return {{"version", 1},
            {"root",
             {{"name", "LevelManager"}, {"components", Json::array({{{"type", "LevelManager"}, {"fields", {{"listLevel", list}}}}})}}}};
}

namespace {

// %g drops the point of a whole number, so ".0" is put back: the float 2.0 prints as "2.0" and is
// read again as a float, while the integer 2 stays "2". Ten digits hold the five decimals of Round
// for coordinates below 100000.
void Value(std::string& out, const Json& j) {
    if (j.is_number_float()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.10g", j.get<double>());
        out += buf;
        if (std::string(buf).find_first_of(".e") == std::string::npos) out += ".0";
    } else {
        out += j.dump();
    }
}

// An empty array counts as plain, so it prints as [].
bool Plain(const Json& array) {
    for (const Json& v : array)
        if (v.is_structured()) return false;
    return true;
}

// Indents by one space for each depth. The opening bracket gets no indent, because the caller has
// already written the key or the padding before it; the closing one stands at the depth of its
// owner.
void PrintAt(std::string& out, const Json& j, int depth) {
    const std::string pad(static_cast<size_t>(depth) + 1, ' ');
    const std::string close(static_cast<size_t>(depth), ' ');
    if (j.is_object()) {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            // The key goes through dump to get its quotes and escapes.
            out += pad + Json(it.key()).dump() + ": ";
            PrintAt(out, it.value(), depth + 1);
        }
        out += "\n" + close + "}";
    } else if (j.is_array()) {
        if (Plain(j)) {
            out += "[";
            for (size_t i = 0; i < j.size(); ++i) {
                if (i) out += ", ";
                Value(out, j[i]);
            }
            out += "]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < j.size(); ++i) {
            if (i) out += ",\n";
            out += pad;
            PrintAt(out, j[i], depth + 1);
        }
        out += "\n" + close + "]";
    } else {
        Value(out, j);
    }
}

} // namespace

std::string Print(const Json& json) {
    std::string out;
    PrintAt(out, json, 0);
    return out + "\n";
}

} // namespace levels
