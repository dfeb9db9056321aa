/*
 * Loads animation clips from JSON and evaluates their tracks. load() maps a resource name to a
 * file and hands its text to fromJson(), which builds the whole controller or returns null after
 * logging what was wrong, so a half-read one never reaches the caller. The checks made there are
 * what sample() relies on: times and values have equal length and the times never fall.
 */
#include "engine/render/AnimatorController.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {
namespace {
// Thrown from deep inside the nested loops of fromJson() so that one handler logs the place and
// the reason.
struct Bad {
    std::string where, why;
};
} // namespace

// Needs times in ascending order and one value per time. With keys 1 at time 0 and 2.2 at time
// 0.25, t = 0.125 gives i = 1, f = 0.5 and the value 1.6.
Vec3 AnimationTrack::sample(float t) const {
    if (times.empty()) return Vec3(0);
    if (t <= times.front()) return values.front();
    if (t >= times.back()) return values.back();
    // Finds the first key later than t. The two returns above keep i between 1 and the last index,
    // so both neighbours exist.
    size_t i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    float span = times[i] - times[i - 1];
    float f = span > 0 ? (t - times[i - 1]) / span : 1;
    return values[i - 1] + (values[i] - values[i - 1]) * f;
}

const AnimationState* AnimatorController::find(const std::string& name) const {
    auto it = states.find(name);
    return it == states.end() ? nullptr : &it->second;
}

std::shared_ptr<AnimatorController> AnimatorController::fromJson(const std::string& text, const std::string& label) {
    // With exceptions turned off here, a syntax error comes back as a discarded value, which the
    // next test catches.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("states") || !doc["states"].is_object()) {
        Log::error("render", label + ": expected an object with \"states\"");
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    try {
        if (doc.contains("defaultState") && doc["defaultState"].is_string()) c->defaultState = doc["defaultState"];
        for (auto& [name, js] : doc["states"].items()) {
            std::string where = "states." + name;
            if (!js.is_object()) throw Bad{where, "expected an object"};
            AnimationState s;
            s.name = name;
            // Read as a double so the range can be checked before narrowing to float. The negated
            // comparison also refuses NaN. A value of the wrong type makes value() throw, which
            // ends in the json handler below.
            const double length = js.value("length", 1.0);
            if (!(std::fabs(length) <= std::numeric_limits<float>::max())) throw Bad{where + ".length", "out of range"};
            s.length = static_cast<float>(length);
            s.loop = js.value("loop", false);
            for (auto& jt : js.value("tracks", nlohmann::json::array())) {
                AnimationTrack t;
                t.path = jt.value("path", "");
                std::string prop = jt.value("property", "localPosition");
                if (prop == "localPosition") t.property = AnimationTrack::Property::LocalPosition;
                else if (prop == "localScale") t.property = AnimationTrack::Property::LocalScale;
                else if (prop == "localEulerAngles") t.property = AnimationTrack::Property::LocalEulerAngles;
                else throw Bad{where + ".tracks", "unknown property \"" + prop + "\""};
                for (auto& k : jt.value("keys", nlohmann::json::array())) {
                    if (!k.is_array() || k.size() != 4) throw Bad{where + ".tracks.keys", "expected [t, x, y, z]"};
                    float key[4];
                    for (int i = 0; i < 4; ++i) {
                        // Beyond the float range the conversion would be undefined.
                        if (!k[i].is_number() || !(std::fabs(k[i].get<double>()) <= std::numeric_limits<float>::max()))
                            throw Bad{where + ".tracks.keys", "expected [t, x, y, z] of numbers in range"};
                        key[i] = static_cast<float>(k[i].get<double>());
                    }
                    // Equal times pass: two keys at the same time make a sudden step, as sample()
                    // then starts from the later one.
                    if (!t.times.empty() && key[0] < t.times.back()) throw Bad{where + ".tracks.keys", "times must rise"};
                    t.times.push_back(key[0]);
                    t.values.emplace_back(key[1], key[2], key[3]);
                }
                s.tracks.push_back(std::move(t));
            }
            c->states[name] = std::move(s);
        }
    } catch (const Bad& b) {
        Log::error("render", label + ": " + b.where + ": " + b.why);
        return nullptr;
    } catch (const nlohmann::json::exception& e) {
        Log::error("render", label + ": " + e.what());
        return nullptr;
    }
    return c;
}

std::shared_ptr<AnimatorController> AnimatorController::load(const std::string& path) {
    std::string name = path;
    // Both spellings lead to the same file: "Animations/Pad" and "Pad" become
    // "animations/Pad.json".
    for (const char* prefix : {"Animations/", "animations/"})
        if (name.starts_with(prefix)) name = name.substr(std::string(prefix).size());
    std::string file = "animations/" + name + ".json";
    std::string text;
    if (!Resources::readText(file, text)) {
        Log::warningOnce("render", file, "animation file \"" + file + "\" not found");
        return nullptr;
    }
    return fromJson(text, file);
}

} // namespace eng
