// Sprite: a texture drawn as a 2D picture, with an optional nine-slice border so
// rounded panels stretch without smearing their corners. Loaded as a resource by the
// procedural art name ("Sprites/coin" or "coin").
// Depends on Texture and ProceduralArt.
#pragma once

#include "engine/render/Texture.h"

#include <memory>
#include <string>

namespace eng {

struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    float border = 0; // nine-slice border, texture pixels
    float pixelsPerUnit = 100;

    // Procedural sprite by art name; nullptr (logged once) when there is none.
    static std::shared_ptr<Sprite> named(const std::string& name);
};

} // namespace eng
