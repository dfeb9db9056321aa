/*
 * Holds the table that ties shader names to a program and a blend mode. It is filled on first use,
 * and every lookup of a name returns the same shared object. An unknown name logs a warning and
 * yields null.
 */
#include "engine/render/Shader.h"

#include "engine/core/Log.h"

#include <map>

namespace eng {
namespace {
using P = Shader::Program;
using B = Shader::Blend;

std::map<std::string, std::shared_ptr<Shader>>& table() {
    // A function-local static is ready even for a caller that runs during static initialisation.
    static std::map<std::string, std::shared_ptr<Shader>> t = [] {
        std::map<std::string, std::shared_ptr<Shader>> m;
        auto add = [&m](const std::string& n, P p, B b) { m[n] = std::make_shared<Shader>(n, p, b); };
        add("Standard", P::Lit, B::Opaque);
        add("Standard/Transparent", P::Lit, B::Alpha);
        add("Unlit/Color", P::Unlit, B::Opaque);
        add("Unlit/Texture", P::Unlit, B::Opaque);
        add("Unlit/Transparent", P::Unlit, B::Alpha);
        add("Custom/SingleClip", P::Clip, B::Opaque);
        add("Custom/StandardClip", P::Clip, B::Opaque);
        add("Custom/WindClip", P::Wind, B::Alpha);
        add("Custom/Glow", P::Glow, B::Additive);
        add("Custom/Ground", P::Ground, B::Opaque);
        add("Sprites/Default", P::Sprite, B::Alpha);
        add("Particles/Additive", P::Sprite, B::Additive);
        add("UI/Default", P::Sprite, B::Alpha);
        return m;
    }();
    return t;
}
} // namespace

std::shared_ptr<Shader> Shader::find(const std::string& name) {
    auto& t = table();
    if (auto it = t.find(name); it != t.end()) return it->second;
    // The name is part of the key, so each unknown name gets its own warning.
    Log::warningOnce("render", "shader:" + name, "no shader named \"" + name + "\"");
    return nullptr;
}

std::vector<std::string> Shader::names() {
    std::vector<std::string> out;
    // Map order, so the names come out sorted.
    for (auto& [n, s] : table()) out.push_back(n);
    return out;
}

} // namespace eng
