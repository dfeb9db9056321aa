// GLSL of every program, written once for OpenGL 3.3 core and OpenGL ES 3.0: only
// the version line and precision differ. Private to the render module (and tests).
#pragma once

#include "engine/render/Shader.h"

#include <string>
#include <vector>

namespace eng::gl {

struct ProgramSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

// What is linked: one program for instanced and plain draws, one for unlit, glow and
// sprite drawing, and on desktop GL one for lit and clipped meshes.
enum class Family { Lit, Clip, Wind, Flat, Ground, Stroke };
Family family(Shader::Program program, bool es);

// Sources of a family, for desktop GL or for GLSL ES.
ProgramSource programSource(Family family, bool es);
// Every program the render system may build.
std::vector<ProgramSource> allProgramSources(bool es);

// The soft key-light term shared by the lit programs (also used by tests to predict
// pixels): ambient + light * max(0, (n.l + 0.25) / 1.25).
inline constexpr float kWrap = 0.25f;

} // namespace eng::gl
