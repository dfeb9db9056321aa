#include "engine/render/GlShaders.h"

namespace eng::gl {
namespace {

// Every program but the stroke's shares this vertex stage and so one set of varyings, all
// of them read by each fragment stage: a software GL builds the triangle set-up code per
// set of fragment inputs, anew in every run. A plain draw gives the instance attributes
// as constant vertex attributes, so instanced and plain draws share one program. Desktop
// GL cuts at the clip plane by a clip distance, switched on for clipped draws only, so
// the lit program draws those too and without a discard.
const char* kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 aModel;
layout(location = 8) in vec4 aTint;
uniform mat4 uViewProj;
uniform vec4 uTexST;
#ifdef CLIP_DISTANCE
uniform vec4 uClipPlane;
uniform vec4 uClipCenter;
#endif
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 w = aModel * vec4(aPos, 1.0);
#ifdef CLIP_DISTANCE
    gl_ClipDistance[0] = dot(uClipCenter.xyz - w.xyz, uClipPlane.xyz);
#endif
    vWorld = w.xyz;
    vNormal = transpose(inverse(mat3(aModel))) * aNormal;
    vUv = aUv * uTexST.xy + uTexST.zw;
    vColor = aColor * aTint;
    gl_Position = uViewProj * w;
}
)";

// What every fragment stage of the shared vertex stage starts with.
const char* kFragmentInputs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
)";

// Unlit, glow and sprite drawing share the FLAT program, told apart by uniforms (a
// multiplier of one and a cut below zero leave a pixel as it was): each linked program
// costs a software GL half a megabyte or more. Lighting, the clip plane and the wind's
// planes stay in programs of their own, as such a GL runs both sides of a branch and a
// discard of one kind would slow every draw of the others. What a program does not need
// of the shared varyings it still reads, weighed by a zero.
const char* kFragment = R"(
uniform vec4 uClipPlane;
uniform vec4 uClipCenter;
uniform vec4 uCenter;
uniform vec4 uVerticalPlane;
uniform vec4 uHorizontalPlane;
uniform vec4 uClipBase1;
uniform vec4 uClipBase2;
uniform float uMultiplier;
uniform float uAlphaCut;
uniform float uZero;
void main() {
    vec4 c = texture(uMainTex, vUv) * uColor * vColor;
#ifdef CLIP
    // Cut away the side of the plane the clip normal points to.
    if (dot(uClipPlane.xyz, uClipPlane.xyz) > 0.0 && dot(vWorld - uClipCenter.xyz, uClipPlane.xyz) > 0.0) discard;
#endif
#ifdef WIND
    vec3 base = dot(vWorld - uCenter.xyz, uVerticalPlane.xyz) >= 0.0 ? uClipBase1.xyz : uClipBase2.xyz;
    if (dot(vWorld - base, uHorizontalPlane.xyz) > 0.0) discard;
#endif
#ifdef LIT
    float d = dot(normalize(vNormal), -uLightDir);
    c.rgb *= uAmbient + uLightColor * max(0.0, (d + 0.25) / 1.25);
#endif
#ifdef FLAT
    c.rgb *= uMultiplier;
    c.a = clamp(c.a * uMultiplier, 0.0, 1.0);
    if (c.a <= uAlphaCut) discard;
#endif
#if !defined(CLIP) && !defined(WIND)
    c.rgb += uZero * vWorld;
#endif
#ifndef LIT
    c.rgb += uZero * vNormal;
#endif
    fragColor = c;
}
)";

// Ground: a lighter top, a band of the theme's edge colour along the top of the sides
// with a soft shade under it, and a faint grain of speckles and strata. Its own program:
// a software GL runs both sides of a branch, and the grain is costly. The depth below the
// mesh's top is a plane in world space, so the varyings stay the surface's.
const char* kGroundFragment = R"(
uniform vec4 uEdgeColor;
uniform float uEdgeWidth;
uniform vec4 uTopPlane;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
vec3 ground(vec3 base, vec3 n) {
    bool top = n.y > 0.5;
    vec2 p = top ? vWorld.xz : vec2(vWorld.x + vWorld.z, vWorld.y);
    float grain = noise(p * 2.1) * 0.6 + noise(p * 6.3) * 0.4;
    vec3 c = base * (0.93 + 0.12 * grain);
    if (top) return mix(c, uEdgeColor.rgb, 0.35) * 1.12;
    c *= 1.0 - 0.05 * smoothstep(0.35, 0.65, noise(vec2(vWorld.x * 0.15, vWorld.y * 1.6)));
    float belowTop = dot(uTopPlane.xyz, vWorld) + uTopPlane.w;
    float wavy = uEdgeWidth * (0.85 + 0.3 * noise(vec2(vWorld.x * 3.0 + vWorld.z, 0.5)));
    if (belowTop < wavy) return uEdgeColor.rgb * (0.94 + 0.1 * grain) * (belowTop > wavy * 0.7 ? 0.86 : 1.0);
    return c * (1.0 - 0.22 * (1.0 - smoothstep(0.0, 0.45, belowTop - wavy)));
}
void main() {
    vec4 c = texture(uMainTex, vUv) * uColor * vColor;
    c.rgb = ground(c.rgb, normalize(vNormal));
    float d = dot(normalize(vNormal), -uLightDir);
    c.rgb *= uAmbient + uLightColor * max(0.0, (d + 0.25) / 1.25);
    fragColor = c;
}
)";

// A tube piece is a flat quad around the segment a-b in the drawing plane; each
// fragment finds its distance to the segment, shades the round surface above that point
// and writes its depth, so overlapping pieces merge into one smooth tube. The edge's
// coverage goes out as alpha (alpha-to-coverage smooths it under multisampling).
const char* kStrokeVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 4) in vec3 aFrom;
layout(location = 5) in vec4 aTo;
uniform mat4 uViewProj;
out vec3 vWorld;
flat out vec3 vFacing;
flat out vec3 vFrom;
flat out vec4 vTo;
void main() {
    vWorld = aPos;
    vFacing = aNormal;
    vFrom = aFrom;
    vTo = aTo;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kStrokeFragment = R"(
in vec3 vWorld;
flat in vec3 vFacing;
flat in vec3 vFrom;
flat in vec4 vTo;
out vec4 fragColor;
uniform mat4 uViewProj;
uniform vec4 uColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uHardEdge;
void main() {
    float radius = vTo.w;
    vec3 ab = vTo.xyz - vFrom;
    float len2 = dot(ab, ab);
    float t = len2 > 0.0 ? clamp(dot(vWorld - vFrom, ab) / len2, 0.0, 1.0) : 0.0;
    vec3 off = vWorld - (vFrom + ab * t);
    float d = length(off);
    float coverage = clamp((radius - d) / max(fwidth(d), 1e-6) + 0.5, 0.0, 1.0);
    if (coverage <= 0.0) discard;
    float s = min(d / radius, 1.0);
    float h = sqrt(max(0.0, 1.0 - s * s));
    vec3 side = d > 1e-6 ? off / d : vec3(0.0);
    vec3 n = normalize(side * s + vFacing * h + vec3(1e-6));
    float diffuse = max(0.0, (dot(n, -uLightDir) + 0.25) / 1.25);
    vec3 c = uColor.rgb * (uAmbient + uLightColor * diffuse);
    vec3 halfway = normalize(-uLightDir + vFacing);
    c += vec3(0.35) * pow(max(0.0, dot(n, halfway)), 24.0);
    c *= mix(1.0, 0.7, smoothstep(0.8, 1.0, s)); // a darker rim keeps the edge crisp on light pads
    vec4 clip = uViewProj * vec4(vWorld + vFacing * (h * radius + 0.02), 1.0);
    gl_FragDepth = 0.5 * clip.z / clip.w + 0.5;
    if (uHardEdge > 0.0 && coverage < 0.5) discard; // single-sampled target
    fragColor = vec4(min(c, vec3(1.0)), coverage);
}
)";

} // namespace

Family family(Shader::Program program, bool es) {
    switch (program) {
    case Shader::Program::Lit: return Family::Lit;
    case Shader::Program::Clip: return es ? Family::Clip : Family::Lit;
    case Shader::Program::Wind: return Family::Wind;
    case Shader::Program::Ground: return Family::Ground;
    case Shader::Program::Stroke: return Family::Stroke;
    case Shader::Program::Unlit:
    case Shader::Program::Glow:
    case Shader::Program::Sprite: break;
    }
    return Family::Flat;
}

ProgramSource programSource(Family f, bool es) {
    std::string head = es ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n" : "#version 330 core\n";
    const std::string vertex = head + (es ? "" : "#define CLIP_DISTANCE\n") + kVertex;
    auto surface = [&](const char* name, const char* defines) {
        return ProgramSource{name, vertex, head + defines + kFragmentInputs + kFragment};
    };
    switch (f) {
    case Family::Lit: return surface("lit", "#define LIT\n");
    case Family::Clip: return surface("clip", "#define LIT\n#define CLIP\n");
    case Family::Wind: return surface("wind", "#define WIND\n");
    case Family::Ground: return ProgramSource{"ground", vertex, head + kFragmentInputs + kGroundFragment};
    case Family::Stroke: return ProgramSource{"stroke", head + kStrokeVertex, head + kStrokeFragment};
    case Family::Flat: break;
    }
    return surface("flat", "#define FLAT\n");
}

std::vector<ProgramSource> allProgramSources(bool es) {
    std::vector<ProgramSource> out;
    for (auto f : {Family::Lit, Family::Clip, Family::Wind, Family::Flat, Family::Ground, Family::Stroke})
        out.push_back(programSource(f, es));
    return out;
}

} // namespace eng::gl
