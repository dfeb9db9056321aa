// Scene and prefab files (JSON, with a "version" field).
//
// A prefab holds one "root" object; a scene holds a list of "objects". An object:
//   {"name": "Coin", "tag": "Coin", "layer": 0, "active": true,
//    "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Coin", "enabled": true, "fields": {"rotateSpeed": 90}}],
//    "children": [ ... ]}
// or an instance of another prefab with overrides of its root's pose and name and
// of component fields anywhere inside it ("" or "." names the instance's root):
//   {"prefab": "Prefabs/Coin", "name": "Coin (2)", "position": [3, 1, 0],
//    "overrides": {"Model": {"MeshRenderer": {"color": [1, 0.8, 0, 1]}}}}
// References to objects of the same file are paths from the file's top: in a scene
// the first part names a root object; in a prefab "." is the root and "A/B" descends.
// A malformed file fails the whole load with one message naming the file and the
// JSON path; nothing of it is kept. A file nests at most kMaxDepth levels of objects
// and builds at most kMaxObjects.
#pragma once

#include "engine/core/GameObject.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class World;

class SceneLoader {
public:
    static constexpr int kVersion = 1;
    // Limits of one file, prefab instances counted whole: deeper nesting or more
    // objects fail the load with a message.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxObjects = 20000;

    // Builds the root objects of a scene file, worldless; empty on failure (logged).
    static bool readScene(const std::string& assetPath, std::vector<std::shared_ptr<GameObject>>& outRoots);
    // Builds a prefab's template tree; nullptr on failure (logged).
    static std::shared_ptr<GameObject> readPrefab(const std::string& assetPath);
    // Same, from text (tests, tools); `label` names the source in messages.
    static bool readSceneText(const std::string& text, const std::string& label,
                              std::vector<std::shared_ptr<GameObject>>& outRoots);
    static std::shared_ptr<GameObject> readPrefabText(const std::string& text, const std::string& label);
};

// Copies a worldless or live hierarchy with its registered components and fields.
std::shared_ptr<GameObject> cloneHierarchy(const GameObject& original);
// Copies several roots as one: references between them point between the copies.
std::vector<std::shared_ptr<GameObject>> cloneHierarchies(const std::vector<std::shared_ptr<GameObject>>& originals);

} // namespace eng
