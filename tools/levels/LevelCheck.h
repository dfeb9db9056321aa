// LevelCheck: the validator of level templates. Reads a template's JSON the way the game
// places it (prefab instances expanded, every collider in world space, projected on the
// play plane) and reports what would make the level unfair or broken, one line per
// finding naming the level and the object.
#pragma once

#include "LevelSource.h"

#include <functional>
#include <string>
#include <vector>

namespace levels {

// The part of the play plane (z = 0) the play camera shows, in world units.
struct View {
    double left = -7.47, right = 7.47, bottom = -13.28, top = 13.28;
    // From the game scene's main camera at the phone's 9:16 aspect.
    static View FromScene(const Json& scene);
};

// Loads a prefab's file (version and root) by its asset path, e.g. "Prefabs/Coin".
using PrefabLoader = std::function<Json(const std::string& asset)>;

// Every finding for one template; `level` names it in each line.
std::vector<std::string> Check(const Json& templateFile, const std::string& level, const View& view,
                               const PrefabLoader& prefabs);

} // namespace levels
