// Material: a shader and its properties by name (colours, floats, vectors, textures
// with offset and scale). Materials are resources: the asset is shared by every
// renderer that names it; a renderer's own material is a copy (Renderer::material()).
//
// File assets/materials/<Name>.json, loaded as "Materials/<Name>" (or "<Name>"):
//   {"version": 1,
//    "shader": "Standard",                      // Shader::find name; default "Standard"
//    "color": [1, 1, 1, 1] | "#rrggbb[aa]",      // "_Color"
//    "colors":  {"_Tint": [r, g, b, a]},
//    "floats":  {"_Multiplier": 0.7},
//    "vectors": {"_ClipPlane": [1, 0, 0, 0]},    // 2 to 4 numbers
//    "textures": {"_MainTex": {"texture": "wind", "offset": [0, 0], "scale": [1, 1]}},
//    "renderQueue": 2000}                        // optional; transparent default 3000
// Textures name procedural art (ProceduralArt::names()). A broken file or key logs
// one line naming the file and key and gives no material.
// Depends on Shader, Texture, ProceduralArt and the core JSON and log.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Material {
public:
    explicit Material(std::shared_ptr<Shader> shader = Shader::standard(), std::string name = "Material");
    // A copy with the same shader and properties, named "<name> (Instance)".
    std::shared_ptr<Material> clone() const;

    const std::string& name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }
    const std::shared_ptr<Shader>& shader() const { return mShader; }
    // A null shader is ignored (the engines keep the old one).
    void setShader(std::shared_ptr<Shader> shader);

    // "_Color".
    Color color() const { return getColor("_Color"); }
    void setColor(const Color& c) { setColor("_Color", c); }

    bool hasProperty(const std::string& name) const;
    void setColor(const std::string& name, const Color& c);
    Color getColor(const std::string& name) const; // white when unset
    void setFloat(const std::string& name, float v);
    float getFloat(const std::string& name) const; // 0 when unset
    void setVector(const std::string& name, const Vec4& v);
    Vec4 getVector(const std::string& name) const; // zero when unset
    void setTexture(const std::string& name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> getTexture(const std::string& name) const;
    void setTextureOffset(const std::string& name, const Vec2& offset);
    Vec2 getTextureOffset(const std::string& name) const;
    void setTextureScale(const std::string& name, const Vec2& scale);
    Vec2 getTextureScale(const std::string& name) const;
    // "_MainTex".
    std::shared_ptr<Texture> mainTexture() const { return getTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture> t) { setTexture("_MainTex", std::move(t)); }
    Vec2 mainTextureOffset() const { return getTextureOffset("_MainTex"); }
    void setMainTextureOffset(const Vec2& o) { setTextureOffset("_MainTex", o); }

    int renderQueue() const;
    void setRenderQueue(int queue) { mRenderQueue = queue; }
    // Grows on every change (lets the render system skip unchanged uniforms).
    uint64_t version() const { return mVersion; }
    uint64_t id() const { return mId; }

    // From the JSON text above; `label` names the file in messages. nullptr on error.
    static std::shared_ptr<Material> fromJson(const std::string& text, const std::string& label);
    // The resource loader: "Materials/Name", "materials/Name" or "Name".
    static std::shared_ptr<Material> load(const std::string& path);

    struct TextureSlot {
        std::shared_ptr<Texture> texture;
        Vec2 offset{0}, scale{1};
    };
    template <class V>
    struct Prop {
        std::string name;
        V value;
    };
    const std::vector<Prop<Vec4>>& vectors() const { return mVectors; }
    const std::vector<Prop<float>>& floats() const { return mFloats; }

private:
    template <class V>
    static V* findIn(std::vector<Prop<V>>& list, const std::string& name);
    template <class V>
    static const V* findIn(const std::vector<Prop<V>>& list, const std::string& name);
    TextureSlot& slot(const std::string& name);

    std::string mName;
    std::shared_ptr<Shader> mShader;
    std::vector<Prop<Vec4>> mVectors; // colours are stored as vectors too
    std::vector<Prop<float>> mFloats;
    std::vector<Prop<TextureSlot>> mTextures;
    int mRenderQueue = -1;
    uint64_t mVersion = 1;
    uint64_t mId;
};

} // namespace eng
