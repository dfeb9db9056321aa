/*
 * Maps layer numbers to names and back through one fixed table.
 */
#include "engine/core/Layers.h"

#include <array>

namespace eng::Layers {
namespace {
// Slots past the ninth are null, which both lookups test before using the entry as a string.
const std::array<const char*, 32> kNames = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "",
                                            "UIFront"};
}

int nameToLayer(const std::string& name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] && name == kNames[i] && !name.empty()) return static_cast<int>(i);
    return -1;
}

std::string layerToName(int layer) {
    if (layer < 0 || layer >= 32 || !kNames[layer]) return {};
    return kNames[layer];
}

} // namespace eng::Layers
