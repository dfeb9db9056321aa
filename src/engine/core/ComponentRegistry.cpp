/*
 * Finds registered component types by name or by an object's own type, and turns JSON references
 * into game objects for the field codecs. Bad references end in ctx.fail(), which throws, so the
 * codecs get either an object or the null that the file asked for.
 */
#include "engine/core/ComponentRegistry.h"

#include "engine/core/Resources.h"

namespace eng {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

const ComponentRegistry::FieldInfo* ComponentRegistry::TypeInfo::findField(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const ComponentRegistry::TypeInfo* ComponentRegistry::find(const std::string& name) const {
    auto it = mByName.find(name);
    return it == mByName.end() ? nullptr : &it->second;
}

// typeid looks at the object's real class, so an unregistered subclass of a registered type is not
// found.
const ComponentRegistry::TypeInfo* ComponentRegistry::find(const Component& c) const {
    auto it = mByType.find(std::type_index(typeid(c)));
    return it == mByType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [n, _] : mByName) out.push_back(n);
    return out;
}

namespace detail {

// Null comes back only for JSON null. When an object has both keys, "ref" wins over "asset".
GameObject* resolveReference(const Json& j, const FieldReadContext& ctx) {
    if (j.is_null()) return nullptr;
    if (!j.is_object()) ctx.fail("expected {\"ref\": \"path\"}, {\"asset\": \"path\"} or null");
    if (auto it = j.find("ref"); it != j.end()) {
        if (!it->is_string()) ctx.fail("\"ref\" must be a string");
        // A context without a resolver is treated like a path that leads nowhere.
        GameObject* g = ctx.resolvePath ? ctx.resolvePath(it->get<std::string>()) : nullptr;
        if (!g) ctx.fail("no object at path \"" + it->get<std::string>() + "\"");
        return g;
    }
    if (auto it = j.find("asset"); it != j.end()) {
        if (!it->is_string()) ctx.fail("\"asset\" must be a string");
        GameObject* g = ctx.resolvePrefab ? ctx.resolvePrefab(it->get<std::string>()) : nullptr;
        if (!g) ctx.fail("prefab \"" + it->get<std::string>() + "\" could not be loaded");
        return g;
    }
    ctx.fail("expected {\"ref\": \"path\"} or {\"asset\": \"path\"}");
}

std::shared_ptr<void> loadResourceErased(std::type_index type, const std::string& path) {
    return Resources::loadErased(type, path);
}

} // namespace detail
} // namespace eng
