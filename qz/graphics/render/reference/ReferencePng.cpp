// PNG output of the reference renderer through stb_image_write.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "qz/graphics/render/reference/ReferenceRenderer.h"

#include <cstdio>

namespace qz::reference {

// Encodes RGBA pixels as a PNG in memory and writes it to disk. An empty vector is the failure
// signal between the two functions: encodePng returns it for zero dimensions or too few pixels,
// and writePng then stops before opening the file.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    if (rgba.size() < size_t(width) * height * 4 || width == 0 || height == 0) return out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, int(width), int(height), 4, rgba.data(), int(width * 4));
    return out;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    const std::vector<uint8_t> png = encodePng(rgba, width, height);
    if (png.empty()) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closes the file even after a short write, and counts a failed close as failure because
    // buffered data may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

} // namespace qz::reference
