// Shader: a named way of drawing, looked up by the names content and game code use
// ("Standard", "Custom/SingleClip", "Custom/WindClip" ...). It is data: the render
// system maps its program to GLSL, so materials and their shaders also work headless.
//
// Programs and the material properties they read:
//   Lit        "_Color", "_MainTex" (+offset/scale): one directional light and ambient,
//              wrapped diffuse so faces turned from the light still read.
//   Unlit      "_Color", "_MainTex".
//   Clip       as Lit, and discards the side of the plane through "_ClipCenter" toward
//              which "_ClipPlane" points (a zero "_ClipPlane" clips nothing).
//   Wind       transparent, scrolling "_MainTex" tinted by "_Color"; on each side of the
//              plane through "_Center" with normal "_VerticalPlane" it stops at the plane
//              through "_ClipBase1" (side "_VerticalPlane" points to) or "_ClipBase2"
//              with normal "_HorizontalPlane".
//   Glow       additive, "_Color" * "_MainTex" * "_Multiplier".
//   Sprite     transparent, unlit, per-vertex colour (sprites, particles, trails, interface).
//   Stroke     lit rounded tubes of StrokeRenderer (no material shader selects it).
//   Ground     as Lit, for level ground: a lighter top face, a band of "_EdgeColor"
//              "_EdgeWidth" deep (world units, default 0.18) along the top of the sides
//              (the top of the mesh's bounds), a faint procedural grain.
// Depends on the core log.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Shader {
public:
    enum class Program { Lit, Unlit, Clip, Wind, Glow, Sprite, Stroke, Ground };
    enum class Blend { Opaque, Alpha, Additive };

    Shader(std::string name, Program program, Blend blend) : mName(std::move(name)), mProgram(program), mBlend(blend) {}

    const std::string& name() const { return mName; }
    Program program() const { return mProgram; }
    Blend blend() const { return mBlend; }
    bool transparent() const { return mBlend != Blend::Opaque; }

    // The shader of that name, shared for the run; nullptr (logged once) when unknown.
    static std::shared_ptr<Shader> find(const std::string& name);
    static std::shared_ptr<Shader> standard() { return find("Standard"); }
    static std::vector<std::string> names();

private:
    std::string mName;
    Program mProgram;
    Blend mBlend;
};

} // namespace eng
