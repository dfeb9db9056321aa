/*
 * Loads assets by type and path and remembers the outcome until it is forgotten or the cache is
 * cleared. Prefabs go through the scene loader behind guards against cycles and deep nesting,
 * while other types use the loader registered for them. Scenes have a separate store that holds
 * one template at a time and hands out clones of it. The caches are plain globals without a lock.
 */
#include "engine/core/Resources.h"

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace eng {
namespace {
std::filesystem::path gRoot = "assets";
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> gCache;
std::set<std::string> gLoadingPrefabs; // guards against a prefab that contains itself
std::set<std::string> gScenesRead;
struct SceneTemplate {
    std::string path;
    std::vector<std::shared_ptr<GameObject>> roots;
} gScene;
} // namespace

std::map<std::type_index, Resources::Loader>& Resources::loaders() {
    static std::map<std::type_index, Loader> map;
    return map;
}

void Resources::setRoot(const std::filesystem::path& assetDir) {
    gRoot = assetDir;
    // Cache keys hold only the relative path, so entries from the old folder would otherwise
    // answer for the new one.
    clearCache();
}

const std::filesystem::path& Resources::root() { return gRoot; }

std::filesystem::path Resources::file(const std::string& path) { return gRoot / path; }

bool Resources::readText(const std::string& path, std::string& out) {
    // Refuse paths that climb out of the assets folder, and links that lead out of it:
    // the file reached must lie inside the assets folder once every link is resolved.
    std::filesystem::path rel(path);
    if (rel.is_absolute()) return false;
    for (auto& part : rel)
        if (part == "..") return false;
    std::error_code ec;
    std::filesystem::path root = std::filesystem::canonical(gRoot, ec);
    if (ec) return false;
    // canonical() fails for a missing path, so an absent file ends here without a log line.
    std::filesystem::path target = std::filesystem::canonical(file(path), ec);
    if (ec) return false;
    // Compares whole path parts, not characters: with root /g/assets, the target /g/assets2/x
    // differs at the second name and is refused. A target equal to the root is refused too.
    auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetAt == target.end()) {
        Log::warningOnce("resources", path, "\"" + path + "\" leads out of the assets folder; not read");
        return false;
    }
    if (!std::filesystem::is_regular_file(target, ec)) return false;
    std::ifstream in(target, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

namespace {
// `cacheable` turns false when the failure lies in how the load was reached, not in the file.
std::shared_ptr<GameObject> readPrefab(const std::string& path, bool& cacheable) {
    cacheable = false;
    if (gLoadingPrefabs.count(path)) {
        Log::error("resources", "prefab \"" + path + "\" contains itself");
        return nullptr;
    }
    // Each load in progress holds one entry, so the size of the set is the current nesting depth.
    if (gLoadingPrefabs.size() >= static_cast<size_t>(SceneLoader::kMaxDepth)) {
        Log::error("resources", "prefab \"" + path + "\": prefabs nest deeper than " +
                                    std::to_string(SceneLoader::kMaxDepth) + " levels");
        return nullptr;
    }
    cacheable = true;
    // Left again however the load ends, or a later load would read as containing itself.
    struct Loading {
        const std::string& path;
        explicit Loading(const std::string& p) : path(p) { gLoadingPrefabs.insert(path); }
        ~Loading() { gLoadingPrefabs.erase(path); }
    } loading(path);
    return SceneLoader::readPrefab(path + ".json"); // the loader logs why it failed
}
} // namespace

std::shared_ptr<void> Resources::loadErased(std::type_index type, const std::string& path) {
    auto key = std::make_pair(type, path);
    if (auto it = gCache.find(key); it != gCache.end()) return it->second;
    std::shared_ptr<void> result;
    if (type == std::type_index(typeid(GameObject))) {
        bool cacheable = false;
        result = readPrefab(path, cacheable);
        // A refusal for a cycle or for depth is not stored, so the same path can still load when
        // reached another way.
        if (!cacheable) return nullptr;
    } else {
        auto it = loaders().find(type);
        if (it == loaders().end()) {
            Log::warningOnce("resources", path, "no loader for the type of \"" + path + "\"");
        } else {
            result = it->second(path);
            if (!result) Log::warningOnce("resources", path, "resource \"" + path + "\" could not be loaded");
        }
    }
    // A null result is stored as well, so a broken file is not read again on each request.
    gCache[key] = result;
    return result;
}

std::shared_ptr<GameObject> Resources::loadPrefab(const std::string& path) { return load<GameObject>(path); }

// Uses a cached prefab if there is one, even a cached failure, but does not store what it builds:
// the caller's pointer is then what keeps the object alive.
std::shared_ptr<GameObject> Resources::buildPrefab(const std::string& path) {
    if (auto it = gCache.find({std::type_index(typeid(GameObject)), path}); it != gCache.end())
        return std::static_pointer_cast<GameObject>(it->second);
    bool cacheable = false;
    return readPrefab(path, cacheable);
}

// Drops only the cache's share; an object still held elsewhere lives on, and the next load builds
// a second one.
void Resources::forgetPrefab(const std::string& path) { gCache.erase({std::type_index(typeid(GameObject)), path}); }

bool Resources::readScene(const std::string& path, std::vector<std::shared_ptr<GameObject>>& roots) {
    if (gScene.path == path) {
        roots = cloneHierarchies(gScene.roots);
        return true;
    }
    if (!SceneLoader::readScene(path, roots)) return false;
    // The first successful read gives its objects straight to the caller and keeps no template.
    // Only a second read shows the scene is being repeated: reading A, A, A parses the file twice
    // and clones for the third.
    if (gScenesRead.insert(path).second) return true;
    // Replaces the template of another scene. That scene stays marked as read, so its next read
    // parses the file once and makes it the template again.
    gScene = {path, std::move(roots)};
    // The caller gets clones, so changes made while playing do not reach the template.
    roots = cloneHierarchies(gScene.roots);
    return true;
}

void Resources::clearCache() {
    gCache.clear();
    gScenesRead.clear();
    gScene = {};
}

} // namespace eng
