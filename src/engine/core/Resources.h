// Resources: content loaded by path from the assets folder, cached for the run.
// Prefabs (templates of game objects) are built in; modules register loaders for
// their own types (materials, sprites, clips, shaders). A failed load returns empty,
// logs once and is not retried.
#pragma once

#include "engine/core/GameObject.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace eng {

class Resources {
public:
    using Loader = std::function<std::shared_ptr<void>(const std::string& path)>;

    static void setRoot(const std::filesystem::path& assetDir);
    static const std::filesystem::path& root();
    // Full path of an asset file; `path` is relative to the assets folder.
    static std::filesystem::path file(const std::string& path);
    // Reads an asset file as text; false when it cannot be read.
    static bool readText(const std::string& path, std::string& out);

    template <class T>
    static void registerLoader(std::function<std::shared_ptr<T>(const std::string& path)> loader) {
        loaders()[std::type_index(typeid(T))] = [loader](const std::string& p) -> std::shared_ptr<void> {
            return loader(p);
        };
    }

    template <class T>
    static std::shared_ptr<T> load(const std::string& path) {
        return std::static_pointer_cast<T>(loadErased(std::type_index(typeid(T)), path));
    }
    static std::shared_ptr<void> loadErased(std::type_index type, const std::string& path);

    // A template object tree, never part of a world ("Prefabs/Coin" reads prefabs/Coin.json
    // when no such file exists at the path as given).
    static std::shared_ptr<GameObject> loadPrefab(const std::string& path);
    // The cached template, or one built for the caller alone and not kept (checks of
    // prefabs built later on demand); nullptr on failure, logged each time.
    static std::shared_ptr<GameObject> buildPrefab(const std::string& path);
    // Drops a prefab's cached template (those who hold it keep theirs).
    static void forgetPrefab(const std::string& path);
    // Builds the root objects of a scene file, worldless; false on failure (logged). A scene
    // read a second time in the run (a retry) is kept, one scene at a time, and its later
    // loads copy it instead of reading the file; a scene visited once costs no memory.
    static bool readScene(const std::string& path, std::vector<std::shared_ptr<GameObject>>& roots);

    // Forgets cached resources (tests).
    static void clearCache();

private:
    static std::map<std::type_index, Loader>& loaders();
};

} // namespace eng
