// AnimatorController: named states, each a keyframed clip of transform properties of
// the animated object or its descendants. A resource read from
// assets/animations/<Name>.json, loaded as "Animations/<Name>" (or "<Name>"):
//   {"version": 1, "defaultState": "Idle",
//    "states": {"Expand": {"length": 0.5, "loop": false,
//                          "tracks": [{"path": "Coil", "property": "localScale",
//                                      "keys": [[0, 1, 1, 1], [0.25, 1, 2.2, 1]]}]}}}
// A key is [time, x, y, z]; properties are "localPosition", "localScale" and
// "localEulerAngles"; "path" is a child path from the animated object ("" itself).
// Values between keys are linear; before the first and after the last they hold.
// Depends on math and the core log and resources.
#pragma once

#include "engine/math/Math.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct AnimationTrack {
    enum class Property { LocalPosition, LocalScale, LocalEulerAngles };
    std::string path;
    Property property = Property::LocalPosition;
    std::vector<float> times;
    std::vector<Vec3> values;
    Vec3 sample(float t) const;
};

struct AnimationState {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
};

class AnimatorController {
public:
    std::string defaultState;
    std::map<std::string, AnimationState> states;

    const AnimationState* find(const std::string& name) const;
    static std::shared_ptr<AnimatorController> fromJson(const std::string& text, const std::string& label);
    static std::shared_ptr<AnimatorController> load(const std::string& path);
};

} // namespace eng
