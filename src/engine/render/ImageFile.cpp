/*
 * Checks a pixel buffer and hands it to stb_image_write as a four-channel PNG, reporting failure
 * through the log and the result.
 */
#include "engine/render/ImageFile.h"

#include "engine/core/Log.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace eng {

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Widening to size_t first keeps the product from overflowing int; 2 x 2 pixels need 16 bytes.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        Log::error("render", "screenshot has no pixels");
        return false;
    }
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        Log::error("render", "cannot write \"" + path + "\"");
        return false;
    }
    return true;
}

} // namespace eng
