#include "engine/core/Resources.h"

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

#include <fstream>
#include <set>
#include <sstream>

namespace eng {
namespace {
std::filesystem::path gRoot = "assets";
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> gCache;
std::set<std::string> gLoadingPrefabs; // guards against a prefab that contains itself
} // namespace

std::map<std::type_index, Resources::Loader>& Resources::loaders() {
    static std::map<std::type_index, Loader> map;
    return map;
}

void Resources::setRoot(const std::filesystem::path& assetDir) {
    gRoot = assetDir;
    clearCache();
}

const std::filesystem::path& Resources::root() { return gRoot; }

std::filesystem::path Resources::file(const std::string& path) { return gRoot / path; }

bool Resources::readText(const std::string& path, std::string& out) {
    // Refuse paths that climb out of the assets folder.
    std::filesystem::path rel(path);
    if (rel.is_absolute()) return false;
    for (auto& part : rel)
        if (part == "..") return false;
    std::ifstream in(file(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::shared_ptr<void> Resources::loadErased(std::type_index type, const std::string& path) {
    auto key = std::make_pair(type, path);
    if (auto it = gCache.find(key); it != gCache.end()) return it->second;
    std::shared_ptr<void> result;
    if (type == std::type_index(typeid(GameObject))) {
        if (gLoadingPrefabs.count(path)) {
            Log::error("resources", "prefab \"" + path + "\" contains itself");
            return nullptr;
        }
        gLoadingPrefabs.insert(path);
        result = SceneLoader::readPrefab(path + ".json");
        gLoadingPrefabs.erase(path); // the loader has logged why it failed
    } else {
        auto it = loaders().find(type);
        if (it == loaders().end()) {
            Log::warningOnce("resources", path, "no loader for the type of \"" + path + "\"");
        } else {
            result = it->second(path);
            if (!result) Log::warningOnce("resources", path, "resource \"" + path + "\" could not be loaded");
        }
    }
    gCache[key] = result;
    return result;
}

std::shared_ptr<GameObject> Resources::loadPrefab(const std::string& path) { return load<GameObject>(path); }

void Resources::clearCache() { gCache.clear(); }

} // namespace eng
