// PNG writing for screenshots (stb_image_write, private to this module).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// `rgba` holds rows bottom to top (as GL reads them); the file gets them top down.
// False, with a log line, when the file cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace eng
