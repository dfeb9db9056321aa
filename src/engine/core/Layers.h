// The 32 physics and render layers, by number or by name.
#pragma once

#include <cstdint>
#include <string>

namespace eng {

namespace Layers {
constexpr int kDefault = 0;
constexpr int kUIFront = 8;
constexpr uint32_t kAll = 0xFFFFFFFFu;

// -1 for an unknown name.
int nameToLayer(const std::string& name);
std::string layerToName(int layer);
inline uint32_t mask(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }
} // namespace Layers

} // namespace eng
