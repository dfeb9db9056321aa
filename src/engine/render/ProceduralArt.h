// ProceduralArt: the game's 2D art, drawn into textures at load time from distance
// functions (rounded panels, circles, rings, stars, the coin, happy and sad faces,
// the tutorial hand, arrows, the sky gradient, wind streaks, hazard stripes).
// Textures are cached by name for the run; an unknown name logs once and gives null.
// Depends on Texture and the core log.
#pragma once

#include "engine/render/Texture.h"

#include <memory>
#include <string>
#include <vector>

namespace eng::art {

// One of names() ("panel", "coin", "face_happy" ...), cached; nullptr when unknown.
// Safe from any thread.
std::shared_ptr<Texture> texture(const std::string& name);
const std::vector<std::string>& names();
// Starts painting every texture on a few worker threads and returns; texture() takes
// each from there, waiting if it is not done. For a start-up that loads a scene while
// a window opens.
void paintAhead();

// Nine-slice border in pixels of a named texture (rounded panels); 0 for the others.
float sliceBorder(const std::string& name);

} // namespace eng::art
