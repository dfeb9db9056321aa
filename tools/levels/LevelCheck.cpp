#include "LevelCheck.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace levels {
namespace {

using glm::dvec2;
using glm::dvec3;
using Poly = std::vector<dvec2>;

constexpr double DEG = 3.14159265358979323846 / 180;
// Set-up stretches the goal to this local scale (the goal's height grows by 1.2).
const dvec3 GOAL_SCALE(1, 1.2, 1);
// How far the goal stands back from the edge of its ledge.
constexpr double GOAL_SETBACK = 1.5;
// The height of a fan's housing, under the part of its wind that ground must not cut.
constexpr double FAN_HOUSING = 0.4;
// Room a rider needs beyond a portal's opening: about half the bike's length.
constexpr double PORTAL_CLEARANCE = 1.15;
// Half the bike's wheelbase as placed (wheel axles 0.55 either side of its centre, scaled
// by 1.8), and how much ground each wheel's contact point needs on either side of it.
constexpr double HALF_WHEELBASE = 0.99;
constexpr double WHEEL_FOOTING = 0.05;
// Contact slack: shapes that only touch along an edge do not overlap.
constexpr double TOUCH = 0.02;

dvec3 Vec3Of(const Json& j, dvec3 fallback) {
    if (!j.is_array() || j.size() != 3) return fallback;
    for (const Json& v : j)
        if (!v.is_number()) return fallback;
    return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()};
}

// Rotation from Euler degrees applied about z, then x, then y, as the scene files mean it.
glm::dquat Euler(const dvec3& d) {
    return glm::angleAxis(d.y * DEG, dvec3(0, 1, 0)) * glm::angleAxis(d.x * DEG, dvec3(1, 0, 0)) *
           glm::angleAxis(d.z * DEG, dvec3(0, 0, 1));
}

glm::dmat4 Local(const dvec3& p, const dvec3& e, const dvec3& s) {
    return glm::translate(glm::dmat4(1), p) * glm::mat4_cast(Euler(e)) * glm::scale(glm::dmat4(1), s);
}

Poly Hull(std::vector<dvec2> pts) {
    std::sort(pts.begin(), pts.end(), [](const dvec2& a, const dvec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (pts.size() < 3) return pts;
    auto cross = [](const dvec2& o, const dvec2& a, const dvec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    Poly h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 1e-12) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 1e-12) --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// The outline on the play plane of a box of `size` around `center` in the space `world`.
Poly BoxOutline(const glm::dmat4& world, const dvec3& center, const dvec3& size) {
    std::vector<dvec2> pts;
    for (int i = 0; i < 8; ++i) {
        const dvec3 c = center + 0.5 * size * dvec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        const glm::dvec4 w = world * glm::dvec4(c, 1);
        pts.push_back({w.x, w.y});
    }
    return Hull(pts);
}

// Separating axes: true when the two outlines overlap by more than `slack` on every axis.
bool Overlap(const Poly& a, const Poly& b, double slack = TOUCH) {
    if (a.size() < 3 || b.size() < 3) return false;
    for (const Poly* p : {&a, &b})
        for (size_t i = 0; i < p->size(); ++i) {
            const dvec2 e = (*p)[(i + 1) % p->size()] - (*p)[i];
            if (glm::length(e) < 1e-9) continue;
            const dvec2 n = glm::normalize(dvec2(-e.y, e.x));
            double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
            for (const dvec2& v : a) amin = std::min(amin, glm::dot(v, n)), amax = std::max(amax, glm::dot(v, n));
            for (const dvec2& v : b) bmin = std::min(bmin, glm::dot(v, n)), bmax = std::max(bmax, glm::dot(v, n));
            if (std::min(amax, bmax) - std::max(amin, bmin) <= slack) return false;
        }
    return true;
}

struct Range {
    double lo = 1e300, hi = -1e300;
};
Range Xs(const Poly& p) {
    Range r;
    for (const dvec2& v : p) r.lo = std::min(r.lo, v.x), r.hi = std::max(r.hi, v.x);
    return r;
}
Range Ys(const Poly& p) {
    Range r;
    for (const dvec2& v : p) r.lo = std::min(r.lo, v.y), r.hi = std::max(r.hi, v.y);
    return r;
}

// The top of an outline above the vertical line at x (its highest point there); -inf off it.
double TopAt(const Poly& p, double x) {
    double top = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < p.size(); ++i) {
        const dvec2 a = p[i], b = p[(i + 1) % p.size()];
        if (x < std::min(a.x, b.x) - 1e-9 || x > std::max(a.x, b.x) + 1e-9) continue;
        const double y = std::fabs(b.x - a.x) < 1e-9 ? std::max(a.y, b.y) : a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        top = std::max(top, y);
    }
    return top;
}

// Share of a pad that ground may cover where the pad hangs over cliff edges.
constexpr double MAX_PAD_GROUND = 0.25;

double Area(const Poly& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) a += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return std::fabs(a) / 2;
}

// The part of a convex outline inside the square [-0.5, 0.5]^2 (Sutherland-Hodgman).
Poly ClipToSquare(Poly p) {
    const dvec2 normals[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const dvec2& n : normals) {
        Poly out;
        for (size_t i = 0; i < p.size(); ++i) {
            const dvec2 a = p[i], b = p[(i + 1) % p.size()];
            const double da = 0.5 - glm::dot(a, n), db = 0.5 - glm::dot(b, n);
            if (da >= 0) out.push_back(a);
            if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
        }
        p = out;
        if (p.empty()) break;
    }
    return p;
}

struct Node {
    std::string path;    // from the template's root, e.g. "Land/Right"
    std::string owner;   // the placed thing it belongs to, e.g. "Coins/Coin (2)" or "Fan"
    std::string name, tag;
    bool active = true;
    int depth = 0;
    size_t parent = 0;
    glm::dmat4 world{1};
    Json components = Json::array();
    std::vector<size_t> children;
    bool HasComponent(const std::string& type) const {
        for (const Json& c : components)
            if (c.value("type", "") == type) return true;
        return false;
    }
    const Json* Component(const std::string& type) const {
        for (const Json& c : components)
            if (c.value("type", "") == type) return &c;
        return nullptr;
    }
};

struct Shape {
    size_t node;
    std::string tag;
    bool trigger;
    Poly outline;
};

class Level {
public:
    Level(const Json& file, const PrefabLoader& prefabs) : mPrefabs(prefabs) {
        const Json& root = file.at("root");
        Add(root, glm::dmat4(1), npos, 0, "", "");
    }

    std::vector<Node> nodes;
    std::vector<Shape> shapes;
    static constexpr size_t npos = static_cast<size_t>(-1);

    const Node* Child(size_t parent, const std::string& name) const {
        for (size_t c : nodes[parent].children)
            if (nodes[c].name == name) return &nodes[c];
        return nullptr;
    }

private:
    void Add(const Json& in, const glm::dmat4& parentWorld, size_t parent, int depth, const std::string& parentPath,
             const std::string& owner) {
        Json obj = in;
        Json children = in.value("children", Json::array());
        if (in.contains("prefab") && in["prefab"].is_string()) {
            Json tpl = mPrefabs(in["prefab"].get<std::string>());
            if (tpl.is_object() && tpl.contains("root")) {
                obj = tpl["root"];
                for (const char* key : {"name", "tag", "active", "position", "rotation", "scale"})
                    if (in.contains(key)) obj[key] = in[key];
                Json all = obj.value("children", Json::array());
                for (const Json& c : children) all.push_back(c);
                children = all;
            }
        }
        Node n;
        n.name = obj.value("name", "");
        n.tag = obj.value("tag", "Untagged");
        n.active = obj.value("active", true) && (parent == npos || nodes[parent].active);
        n.depth = depth;
        n.parent = parent;
        n.path = parentPath.empty() ? n.name : parentPath + "/" + n.name;
        if (depth == 0) n.path = "";
        n.components = obj.value("components", Json::array());
        const dvec3 p = Vec3Of(obj.value("position", Json()), dvec3(0));
        const dvec3 e = Vec3Of(obj.value("rotation", Json()), dvec3(0));
        dvec3 s = Vec3Of(obj.value("scale", Json()), dvec3(1));
        if (depth == 1 && n.name == "WinArea") s = GOAL_SCALE;
        n.world = parentWorld * Local(p, e, s);
        // The placed thing: a top-level object, or a member of a container of such things.
        std::string own = owner;
        if (depth == 1) own = n.name;
        else if (depth == 2 && parent != npos && nodes[parent].components.empty() && nodes[parent].tag == "Untagged")
            own = nodes[parent].name + "/" + n.name;
        n.owner = own;
        const size_t index = nodes.size();
        if (parent != npos) nodes[parent].children.push_back(index);
        nodes.push_back(n);
        if (nodes[index].active)
            for (const Json& c : nodes[index].components) {
                const std::string type = c.value("type", "");
                const Json fields = c.value("fields", Json::object());
                const bool trigger = fields.value("isTrigger", false);
                if (type == "BoxCollider") {
                    shapes.push_back({index, nodes[index].tag, trigger,
                                      BoxOutline(nodes[index].world, Vec3Of(fields.value("center", Json()), dvec3(0)),
                                                 Vec3Of(fields.value("size", Json()), dvec3(1)))});
                } else if (type == "SphereCollider") {
                    const double r = fields.value("radius", 0.5);
                    shapes.push_back({index, nodes[index].tag, trigger,
                                      BoxOutline(nodes[index].world, Vec3Of(fields.value("center", Json()), dvec3(0)),
                                                 dvec3(2 * r))});
                }
            }
        const glm::dmat4 world = nodes[index].world;
        const std::string path = nodes[index].path;
        for (const Json& c : children) Add(c, world, index, depth + 1, path, own);
    }

    const PrefabLoader& mPrefabs;
};

std::string Fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

dvec2 Origin(const Node& n) { return {n.world[3].x, n.world[3].y}; }

} // namespace

View View::FromScene(const Json& scene) {
    View v;
    double z = -23, fov = 60, cx = 0, cy = 0;
    for (const Json& o : scene.value("objects", Json::array()))
        if (o.value("name", "") == "Main Camera") {
            const dvec3 p = Vec3Of(o.value("position", Json()), dvec3(0, 0, -23));
            cx = p.x, cy = p.y, z = p.z;
            for (const Json& c : o.value("components", Json::array()))
                if (c.value("type", "") == "Camera") fov = c.value("fields", Json::object()).value("fieldOfView", 60.0);
        }
    const double half = std::fabs(z) * std::tan(fov / 2 * DEG);
    const double aspect = 9.0 / 16.0;
    v.left = cx - half * aspect;
    v.right = cx + half * aspect;
    v.bottom = cy - half;
    v.top = cy + half;
    return v;
}

std::vector<std::string> Check(const Json& file, const std::string& levelName, const View& view,
                               const PrefabLoader& prefabs) {
    std::vector<std::string> out;
    std::set<std::string> said;
    auto find = [&](const std::string& object, const std::string& message) {
        const std::string line = levelName + ": " + (object.empty() ? "level" : object) + ": " + message;
        if (said.insert(line).second) out.push_back(line);
    };
    if (!file.is_object() || !file.contains("root") || !file["root"].is_object()) {
        find("", "not a template (no root object)");
        return out;
    }
    const Level level(file, prefabs);
    const std::vector<Node>& nodes = level.nodes;

    // Ground: the colliders under "Land".
    const Node* land = level.Child(0, "Land");
    std::vector<const Shape*> ground;
    for (const Shape& s : level.shapes)
        if (!s.trigger && nodes[s.node].path.rfind("Land/", 0) == 0) ground.push_back(&s);
    if (!land) find("Land", "missing: the level has no ground object \"Land\"");

    // The highest ground top at or below `y` anywhere in [x0, x1]; names the piece.
    auto groundUnder = [&](double x0, double x1, double y, std::string& piece) {
        double best = -std::numeric_limits<double>::infinity();
        for (const Shape* g : ground) {
            const Range xs = Xs(g->outline);
            const double lo = std::max(x0, xs.lo), hi = std::min(x1, xs.hi);
            if (hi < lo) continue;
            for (int i = 0; i <= 8; ++i) {
                const double top = TopAt(g->outline, lo + (hi - lo) * i / 8);
                if (top <= y + 1e-6 && top > best) best = top, piece = nodes[g->node].path;
            }
        }
        return best;
    };

    // Ground pieces side by side reach down alike: one that ends above its neighbour's foot,
    // with open air under it, shows its underside as a step sticking out of the cliff.
    // A piece touching nothing may float (a shelf).
    auto solidAt = [&](const dvec2& p) {
        const Poly dot{{p.x - 0.005, p.y - 0.005}, {p.x + 0.005, p.y - 0.005}, {p.x + 0.005, p.y + 0.005},
                       {p.x - 0.005, p.y + 0.005}};
        for (const Shape* g : ground)
            if (Overlap(dot, g->outline, 0)) return true;
        return false;
    };
    for (const Shape* a : ground) {
        const Range ax = Xs(a->outline), ay = Ys(a->outline);
        if (ay.lo < view.bottom) continue;
        bool open = false;
        for (int i = 1; i < 8 && !open; ++i) open = !solidAt({ax.lo + (ax.hi - ax.lo) * i / 8, ay.lo - 0.05});
        if (!open) continue;
        for (const Shape* b : ground) {
            if (b == a || Ys(b->outline).lo > ay.lo - 0.05 || !Overlap(a->outline, b->outline, -TOUCH)) continue;
            find(nodes[a->node].path, "ends " + Fmt(ay.lo - Ys(b->outline).lo) + " above the foot of " +
                                          nodes[b->node].path + " beside it (its underside shows as a step)");
            break;
        }
    }

    auto outsideView = [&](const Poly& p) {
        for (const dvec2& v : p)
            if (v.x < view.left - 1e-6 || v.x > view.right + 1e-6 || v.y < view.bottom - 1e-6 || v.y > view.top + 1e-6)
                return true;
        return false;
    };

    // Start marker.
    const Node* start = nullptr;
    if (const Json* pack = nodes[0].Component("LevelPack")) {
        const Json ref = pack->value("fields", Json::object()).value("posPlayer", Json::object());
        if (ref.is_object() && ref.contains("ref")) start = level.Child(0, ref.value("ref", ""));
    } else {
        find("", "the root has no LevelPack");
    }
    if (!start) {
        find("Start", "missing: no start marker (the LevelPack's posPlayer names no child)");
    } else {
        const dvec2 p = Origin(*start);
        std::string piece;
        const double top = groundUnder(p.x, p.x, p.y + 0.3, piece);
        if (std::isinf(top)) find(start->path, "not resting on ground: no ground under it");
        else if (std::fabs(top - p.y) > 0.05)
            find(start->path, "not resting on ground: " + Fmt(p.y - top) + " above the top of " + piece);
        if (outsideView({p})) find(start->path, "outside the play camera's view");
        // Both wheels must stand on the ground at rest, or the bike starts nose down over an edge.
        const dvec2 along = glm::normalize(dvec2(start->world[0].x, start->world[0].y));
        for (const auto& [wheel, side] : {std::pair{"front", 1.0}, std::pair{"rear", -1.0}}) {
            const dvec2 contact = p + side * HALF_WHEELBASE * along;
            for (double dx : {-WHEEL_FOOTING, 0.0, WHEEL_FOOTING}) {
                std::string under;
                const double below = groundUnder(contact.x + dx, contact.x + dx, contact.y + 0.3, under);
                if (std::isinf(below) || std::fabs(below - contact.y) > 0.05) {
                    find(start->path, std::string("the ") + wheel + " wheel is off the ground at x " + Fmt(contact.x) +
                                          ": the start needs " + Fmt(HALF_WHEELBASE + WHEEL_FOOTING) +
                                          " of level ground either side");
                    break;
                }
            }
        }
    }

    // Goal: its volume, stretched as set-up stretches it, must stand on the ground's top and
    // not reach below it, or a bike wedged against the cliff under it would touch it.
    const Node* goal = level.Child(0, "WinArea");
    double goalBottom = -1e300;
    if (!goal) {
        find("WinArea", "missing: the level has no goal \"WinArea\"");
    } else {
        const Shape* volume = nullptr;
        for (const Shape& s : level.shapes)
            if (nodes[s.node].path == "WinArea" && s.trigger) volume = &s;
        if (!volume) {
            find("WinArea", "has no trigger volume");
        } else {
            const Range xs = Xs(volume->outline), ys = Ys(volume->outline);
            goalBottom = ys.lo;
            std::string piece;
            const double top = groundUnder(xs.lo, xs.hi, ys.hi, piece);
            if (std::isinf(top)) find("WinArea", "no ground under the goal");
            else if (ys.lo > top + 0.05)
                find("WinArea", "floats " + Fmt(ys.lo - top) + " above the ground under it (" + piece + ")");
            else if (ys.lo < top - 0.01)
                find("WinArea", "the goal volume reaches " + Fmt(top - ys.lo) + " below the top of the ground under it (" +
                                    piece + ")");
            // Set back from the cliff the rider arrives over, or a bike that falls short and
            // wedges against the cliff's wall still reaches it.
            if (!std::isinf(top)) {
                std::string edge;
                const double before = groundUnder(xs.lo - GOAL_SETBACK, xs.lo - GOAL_SETBACK, top + 0.05, edge);
                if (before < top - 0.05)
                    find("WinArea", "stands closer than " + Fmt(GOAL_SETBACK) + " to the edge of " + piece +
                                        " (a bike wedged against the cliff would reach it)");
            }
            if (outsideView(volume->outline)) find("WinArea", "outside the play camera's view");
        }
    }

    // Pads and their hint routes.
    bool padOne = false;
    for (size_t c : nodes[0].children) {
        const Node& pad = nodes[c];
        if (pad.tag != "DrawArea") continue;
        padOne = padOne || pad.name == "PadCast (1)";
        const Poly outline = BoxOutline(pad.world, dvec3(0), dvec3(1, 1, 0));
        // A pad may hang over a cliff's edge so the road starts on the ground, but ground
        // must not cover its top edge, sit inside it, or take much of it.
        const glm::dmat4 toLocal = glm::inverse(pad.world);
        double covered = 0;
        for (const Shape* g : ground) {
            Poly local;
            for (const dvec2& v : g->outline) {
                const glm::dvec4 l = toLocal * glm::dvec4(v, 0, 1);
                local.push_back({l.x, l.y});
            }
            const Poly in = ClipToSquare(local);
            if (Area(in) < 1e-6) continue;
            const Range xs = Xs(in), ys = Ys(in);
            const std::string piece = nodes[g->node].path;
            if (ys.hi > 0.5 - 1e-6) find(pad.path, "the ground " + piece + " covers the pad's top edge");
            else if (xs.lo > -0.5 + 1e-6 && xs.hi < 0.5 - 1e-6 && ys.lo > -0.5 + 1e-6)
                find(pad.path, "the ground " + piece + " sits inside the pad");
            covered += Area(in);
        }
        if (covered > MAX_PAD_GROUND)
            find(pad.path, "ground covers " + std::to_string(static_cast<int>(std::lround(covered * 100))) +
                               "% of the pad");
        if (outsideView(outline)) find(pad.path, "outside the play camera's view");
        if (pad.children.empty() || nodes[pad.children[0]].children.size() < 2) {
            find(pad.path, "no hint route (child 0 with at least two points)");
            continue;
        }
        const glm::dmat4 toPad = glm::inverse(pad.world);
        for (size_t p : nodes[pad.children[0]].children) {
            const glm::dvec4 local = toPad * glm::dvec4(Origin(nodes[p]), nodes[p].world[3].z, 1);
            if (std::fabs(local.x) > 0.5 + 1e-3 || std::fabs(local.y) > 0.5 + 1e-3)
                find(nodes[p].path, "the hint route leaves its pad");
        }
    }

    // Placed things outside the view; ground may run past the edges.
    for (const Shape& s : level.shapes)
        if (nodes[s.node].path.rfind("Land/", 0) != 0 && nodes[s.node].path != "WinArea" && outsideView(s.outline))
            find(nodes[s.node].owner, "outside the play camera's view");

    // Fans: the wind column must be clear of ground.
    for (const Node& n : nodes) {
        if (!n.active || !n.HasComponent("Fan")) continue;
        const Node* wind = nullptr;
        for (size_t c : n.children)
            if (nodes[c].name == "WindArea") wind = &nodes[c];
        if (!wind) {
            find(n.owner, "a fan without its \"WindArea\"");
            continue;
        }
        // The column above the fan's own housing: a fan may stand on the ground it blows from.
        const double height = glm::length(glm::dvec3(wind->world[1]));
        const double skip = height > 0 ? std::min(0.5, FAN_HOUSING / height) : 0;
        const Poly column = BoxOutline(wind->world, dvec3(0, skip / 2, 0), dvec3(1, 1 - skip, 0));
        for (const Shape* g : ground)
            if (Overlap(column, g->outline, 0.05)) find(n.owner, "the fan's wind is blocked by the ground " + nodes[g->node].path);
        if (outsideView({Origin(n)})) find(n.owner, "outside the play camera's view");
    }

    // Portals pass the rider to the one other portal beside them.
    for (const Node& n : nodes) {
        if (!n.active || !n.HasComponent("Portal")) continue;
        size_t portals = 0;
        if (n.parent != Level::npos)
            for (size_t c : nodes[n.parent].children) portals += nodes[c].HasComponent("Portal") ? 1 : 0;
        if (n.parent == Level::npos || n.parent == 0 || portals != 2)
            find(n.path, "a portal without its partner (a pair shares a parent with nothing else)");
        // The bike's nose runs on past an entry before it jumps, and its tail comes out
        // behind an exit: ground there hits the rider. Both lie along the portal's own x axis.
        const Poly past = BoxOutline(n.world, dvec3(PORTAL_CLEARANCE / 2, 0, 0), dvec3(PORTAL_CLEARANCE, 2.2, 0));
        for (const Shape* g : ground)
            if (Overlap(past, g->outline)) find(n.path, "the ground " + nodes[g->node].path + " is too close to its opening");
    }

    // Triggers of different kinds must not overlap: the first contact would hide the other.
    // Coins are exempt: a coin in a fan's wind or over a spring is picked up on the way.
    for (size_t i = 0; i < level.shapes.size(); ++i)
        for (size_t j = i + 1; j < level.shapes.size(); ++j) {
            const Shape &a = level.shapes[i], &b = level.shapes[j];
            if (!a.trigger || !b.trigger || a.tag == b.tag || a.tag == "Coin" || b.tag == "Coin") continue;
            if (a.tag == "DrawArea" || b.tag == "DrawArea" || a.tag == "Untagged" || b.tag == "Untagged") continue;
            if (Overlap(a.outline, b.outline))
                find(nodes[a.node].owner, "its " + a.tag + " overlaps the " + b.tag + " of " + nodes[b.node].owner);
        }

    // Lose areas hanging above the road must point their spikes down at the rider.
    const double roadLow = std::max(start ? Origin(*start).y : -1e300, goalBottom);
    for (const Shape& s : level.shapes) {
        if (s.tag != "LoseArea") continue;
        const Node& n = nodes[s.node];
        const Range xs = Xs(s.outline), ys = Ys(s.outline);
        std::string piece;
        const double top = groundUnder(xs.lo, xs.hi, ys.lo + 0.3, piece);
        const bool resting = !std::isinf(top) && top >= ys.lo - 0.3;
        const double up = n.world[1].y; // the spikes' direction: the object's own y axis
        if (!resting && ys.lo > roadLow && up > 0)
            find(n.owner, "hangs above the road with its spikes pointing away from the rider");
    }

    // A second-phase hint needs the held-back pad.
    bool marker = false;
    for (const Node& n : nodes) marker = marker || (n.active && n.name == "HelpTrigger");
    if (marker && !padOne) find("HelpTrigger", "a hint marker without a pad named \"PadCast (1)\" to show after it");
    if (marker) {
        bool tagged = false;
        for (const Shape& s : level.shapes) tagged = tagged || (s.tag == "Hint" && s.trigger);
        if (!tagged) find("HelpTrigger", "no trigger volume tagged \"Hint\" for the rider to pass");
    }
    return out;
}

} // namespace levels
