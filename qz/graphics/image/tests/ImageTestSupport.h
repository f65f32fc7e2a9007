// Shared helpers of the image tests: fixture files, a memory file system for the loaders, and parsing
// SVG text from a literal.
#pragma once

#include "qz/graphics/image/SvgImage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qztest {

std::vector<uint8_t> readFixture(const std::string& name); // from the generated fixture folder
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
std::string fixturePath(const std::string& name);

// Registers bytes under a path of a memory file system mounted into the process-wide one (mounted
// again, with every file so far, after a toolkit shutdown dropped it). The bytes are copied and kept
// for the rest of the run.
void addMemoryImage(std::string_view path, std::vector<uint8_t> bytes);

struct SvgImageDeleter {
    void operator()(qz::SvgImage* image) const { qz::svgDelete(image); }
};
using SvgImagePtr = std::unique_ptr<qz::SvgImage, SvgImageDeleter>;

// Parses a private copy of the text in "px" at 96 dpi.
SvgImagePtr parseSvg(std::string_view text);
// The shapes of an image in document order.
std::vector<const qz::SvgShape*> shapesOf(const qz::SvgImage* image);
// Rasterises SVG text at scale 1 into width x height RGBA pixels.
std::vector<uint8_t> rasterizeSvg(std::string_view text, int width, int height, float scale = 1.0f);

} // namespace qztest
