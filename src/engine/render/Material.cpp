/*
 * Stores shader properties in small lists searched by name, and builds materials from JSON.
 * Setters update or append an entry and raise the version, while getters fall back to a neutral
 * value when the name is missing. load() turns a resource path into a file name and passes the
 * text to fromJson(), which fills a new material through the same setters. Inside the parser any
 * bad value throws BadKey, which fromJson() turns into one log line and a null result, so a
 * half-filled material does not get out.
 */
#include "engine/render/Material.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/render/ProceduralArt.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace eng {
namespace {
// Atomic, so materials built on different threads still get distinct ids. Counting starts at 1,
// which leaves 0 free.
std::atomic<uint64_t> gNextMaterialId{1};

struct BadKey {
    std::string key, why;
};

// A number as a float; beyond the float range the conversion would be undefined.
float readFloat(const nlohmann::json& j, const std::string& key) {
    if (!j.is_number()) throw BadKey{key, "expected numbers"};
    const double d = j.get<double>();
    // Written as a negated comparison so that NaN fails as well as a value such as 1e39.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) throw BadKey{key, "number out of range"};
    return static_cast<float>(d);
}

int hexDigit(char c, const std::string& key) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw BadKey{key, "expected \"#rrggbb\" or \"#rrggbbaa\""};
}

// Reads 'minCount' to 4 numbers over `fill`, so components left out keep the fill value: [1, 0, 0]
// with a fill of 1 gives alpha 1. Hex strings are accepted for minCount 3 and up, which the colour
// keys use; for vectors, offsets and scales a string ends in the array error.
Vec4 readVector(const nlohmann::json& j, const std::string& key, int minCount, Vec4 fill) {
    if (j.is_string() && minCount >= 3) {
        std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            Vec4 v(1);
            // Each pass takes two digits after the '#': three passes for 7 characters, where alpha
            // keeps its 1, and four for 9. "#ff8000" gives 1, 128/255 (about 0.502) and 0.
            for (size_t i = 0; i * 2 + 1 < s.size(); ++i)
                v[static_cast<int>(i)] =
                    static_cast<float>(hexDigit(s[1 + i * 2], key) * 16 + hexDigit(s[2 + i * 2], key)) / 255.0f;
            return v;
        }
        throw BadKey{key, "expected \"#rrggbb\" or \"#rrggbbaa\""};
    }
    if (!j.is_array() || static_cast<int>(j.size()) < minCount || j.size() > 4)
        throw BadKey{key, "expected an array of " + std::to_string(minCount) + " to 4 numbers"};
    for (size_t i = 0; i < j.size(); ++i) {
        fill[static_cast<int>(i)] = readFloat(j[i], key);
    }
    return fill;
}

Color toColor(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
} // namespace

Material::Material(std::shared_ptr<Shader> shader, std::string name)
    : mName(std::move(name)), mShader(shader ? std::move(shader) : Shader::standard()), mId(gNextMaterialId++) {}

// The copy gets its own id and its version starts again from the default before any later change.
// Property values are independent afterwards, but the shader and the textures themselves stay
// shared.
std::shared_ptr<Material> Material::clone() const {
    auto m = std::make_shared<Material>(mShader, mName + " (Instance)");
    m->mVectors = mVectors;
    m->mFloats = mFloats;
    m->mTextures = mTextures;
    m->mRenderQueue = mRenderQueue;
    return m;
}

void Material::setShader(std::shared_ptr<Shader> shader) {
    if (!shader) return;
    mShader = std::move(shader);
    ++mVersion;
}

// Linear search; the pointer is good until the list next grows, so callers use it at once.
template <class V>
V* Material::findIn(std::vector<Prop<V>>& list, const std::string& name) {
    for (auto& p : list)
        if (p.name == name) return &p.value;
    return nullptr;
}
template <class V>
const V* Material::findIn(const std::vector<Prop<V>>& list, const std::string& name) {
    for (auto& p : list)
        if (p.name == name) return &p.value;
    return nullptr;
}

bool Material::hasProperty(const std::string& name) const {
    return findIn(mVectors, name) || findIn(mFloats, name) || findIn(mTextures, name);
}

void Material::setColor(const std::string& name, const Color& c) { setVector(name, c.toVec4()); }

Color Material::getColor(const std::string& name) const {
    const Vec4* v = findIn(mVectors, name);
    return v ? toColor(*v) : Color(1, 1, 1, 1);
}

// The version rises even if the value is the same as before.
void Material::setFloat(const std::string& name, float v) {
    if (float* f = findIn(mFloats, name)) *f = v;
    else mFloats.push_back({name, v});
    ++mVersion;
}

float Material::getFloat(const std::string& name) const {
    const float* f = findIn(mFloats, name);
    return f ? *f : 0.0f;
}

void Material::setVector(const std::string& name, const Vec4& v) {
    if (Vec4* p = findIn(mVectors, name)) *p = v;
    else mVectors.push_back({name, v});
    ++mVersion;
}

Vec4 Material::getVector(const std::string& name) const {
    const Vec4* v = findIn(mVectors, name);
    return v ? *v : Vec4(0);
}

// Adds a missing entry with no texture, offset 0 and scale 1, so offset and scale may be set
// before the texture. From then on hasProperty() is true for the name, although getTexture() still
// gives null. A later insertion can move the list, so the reference must not be kept.
Material::TextureSlot& Material::slot(const std::string& name) {
    if (TextureSlot* s = findIn(mTextures, name)) return *s;
    mTextures.push_back({name, TextureSlot{}});
    return mTextures.back().value;
}

void Material::setTexture(const std::string& name, std::shared_ptr<Texture> texture) {
    slot(name).texture = std::move(texture);
    ++mVersion;
}

std::shared_ptr<Texture> Material::getTexture(const std::string& name) const {
    const TextureSlot* s = findIn(mTextures, name);
    return s ? s->texture : nullptr;
}

void Material::setTextureOffset(const std::string& name, const Vec2& offset) {
    slot(name).offset = offset;
    ++mVersion;
}

Vec2 Material::getTextureOffset(const std::string& name) const {
    const TextureSlot* s = findIn(mTextures, name);
    return s ? s->offset : Vec2(0);
}

void Material::setTextureScale(const std::string& name, const Vec2& scale) {
    slot(name).scale = scale;
    ++mVersion;
}

Vec2 Material::getTextureScale(const std::string& name) const {
    const TextureSlot* s = findIn(mTextures, name);
    return s ? s->scale : Vec2(1);
}

// A queue of 0 or more overrides the shader; a negative one means the value follows the shader's
// transparency, also after setShader().
int Material::renderQueue() const {
    if (mRenderQueue >= 0) return mRenderQueue;
    return mShader && mShader->transparent() ? 3000 : 2000;
}

std::shared_ptr<Material> Material::fromJson(const std::string& text, const std::string& label) {
    // Exceptions are switched off for the parse, so malformed text comes back as a discarded
    // value.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::error("render", label + ": not a JSON object");
        return nullptr;
    }
    try {
        std::string shaderName = "Standard";
        if (doc.contains("shader")) {
            if (!doc["shader"].is_string()) throw BadKey{"shader", "expected a string"};
            shaderName = doc["shader"].get<std::string>();
        }
        auto shader = Shader::find(shaderName);
        if (!shader) throw BadKey{"shader", "unknown shader \"" + shaderName + "\""};
        std::string name = label;
        // The name is the last path part without its extension: "materials/Red.json" becomes
        // "Red".
        if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
        if (name.size() > 5 && name.ends_with(".json")) name.resize(name.size() - 5);
        auto m = std::make_shared<Material>(shader, name);
        // White goes in first, so "_Color" exists even when the file gives no colour. An entry
        // "_Color" under "colors" is read later and wins over "color".
        m->setColor(Color(1, 1, 1, 1));
        if (doc.contains("color")) m->setColor(toColor(readVector(doc["color"], "color", 3, Vec4(1))));
        // The contains() test comes first because operator[] on a non-const object would insert a
        // missing key. The joined path, such as "floats._Multiplier", is what an error message
        // names.
        auto section = [&](const char* key, auto&& each) {
            if (!doc.contains(key)) return;
            if (!doc[key].is_object()) throw BadKey{key, "expected an object"};
            for (auto& [k, v] : doc[key].items()) each(std::string(key) + "." + k, k, v);
        };
        section("colors", [&](const std::string& path, const std::string& k, const nlohmann::json& v) {
            m->setColor(k, toColor(readVector(v, path, 3, Vec4(1))));
        });
        section("floats", [&](const std::string& path, const std::string& k, const nlohmann::json& v) {
            if (!v.is_number()) throw BadKey{path, "expected a number"};
            m->setFloat(k, readFloat(v, path));
        });
        section("vectors", [&](const std::string& path, const std::string& k, const nlohmann::json& v) {
            m->setVector(k, readVector(v, path, 2, Vec4(0)));
        });
        section("textures", [&](const std::string& path, const std::string& k, const nlohmann::json& v) {
            if (!v.is_object()) throw BadKey{path, "expected an object"};
            if (v.contains("texture")) {
                if (!v["texture"].is_string()) throw BadKey{path + ".texture", "expected a string"};
                auto tex = art::texture(v["texture"].get<std::string>());
                if (!tex) throw BadKey{path + ".texture", "no texture \"" + v["texture"].get<std::string>() + "\""};
                m->setTexture(k, tex);
            }
            // Readers accept up to four numbers here, and Vec2 keeps the first two.
            if (v.contains("offset")) m->setTextureOffset(k, Vec2(readVector(v["offset"], path + ".offset", 2, Vec4(0))));
            if (v.contains("scale")) m->setTextureScale(k, Vec2(readVector(v["scale"], path + ".scale", 2, Vec4(1))));
        });
        if (doc.contains("renderQueue")) {
            const auto& queue = doc["renderQueue"];
            // Unsigned values are tested before the signed read: 18446744073709551615 would
            // otherwise turn into -1 and pass as the default.
            if (!queue.is_number_integer() || (queue.is_number_unsigned() && queue.get<uint64_t>() > 1000000) ||
                queue.get<int64_t>() < -1 || queue.get<int64_t>() > 1000000)
                throw BadKey{"renderQueue", "expected an integer from -1 to 1000000"};
            m->setRenderQueue(static_cast<int>(queue.get<int64_t>()));
        }
        return m;
    } catch (const BadKey& bad) {
        Log::error("render", label + ": key \"" + bad.key + "\": " + bad.why);
        return nullptr;
    }
}

// "Materials/Red", "materials/Red" and "Red" all lead to "materials/Red.json". Each successful
// call builds a new material; sharing one asset is up to the caller.
std::shared_ptr<Material> Material::load(const std::string& path) {
    std::string name = path;
    for (const char* prefix : {"Materials/", "materials/"})
        if (name.starts_with(prefix)) name = name.substr(std::string(prefix).size());
    std::string file = "materials/" + name + ".json";
    std::string text;
    if (!Resources::readText(file, text)) {
        Log::warningOnce("render", file, "material file \"" + file + "\" not found");
        return nullptr;
    }
    return fromJson(text, file);
}

} // namespace eng
