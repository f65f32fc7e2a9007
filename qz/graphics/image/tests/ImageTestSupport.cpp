// Helpers of the image tests.
#include "ImageTestSupport.h"

#include "qz/core/FileSystem.h"
#include "qz/core/MemoryFileSystem.h"
#include "qz/graphics/image/SvgRasterizer.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

namespace qztest {

std::string fixturePath(const std::string& name) { return std::string(QZ_IMAGE_FIXTURE_DIR) + "/" + name; }

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path.string();
        return bytes;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return bytes;
}

std::vector<uint8_t> readFixture(const std::string& name) { return readFileBytes(fixturePath(name)); }

void addMemoryImage(std::string_view path, std::vector<uint8_t> bytes) {
    static std::mutex lock;
    static std::deque<std::vector<uint8_t>> kept;
    static qz::MemoryFileSystem* memory = [] {
        auto fs = std::make_unique<qz::MemoryFileSystem>();
        qz::MemoryFileSystem* raw = fs.get();
        qz::fileSystem().mount(std::move(fs), 0x1a6e7e57u);
        return raw;
    }();
    std::lock_guard<std::mutex> guard(lock);
    kept.push_back(std::move(bytes));
    memory->addFile(path, kept.back().data(), kept.back().size());
}

SvgImagePtr parseSvg(std::string_view text) {
    std::string copy(text);
    return SvgImagePtr(qz::svgParse(copy.data(), "px", 96.0f));
}

std::vector<const qz::SvgShape*> shapesOf(const qz::SvgImage* image) {
    std::vector<const qz::SvgShape*> shapes;
    for (const qz::SvgShape* s = image ? image->shapes : nullptr; s; s = s->next)
        shapes.push_back(s);
    return shapes;
}

std::vector<uint8_t> rasterizeSvg(std::string_view text, int width, int height, float scale) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xEE);
    SvgImagePtr image = parseSvg(text);
    qz::SvgRasterizer* rasterizer = qz::svgCreateRasterizer();
    if (!image || !rasterizer) {
        ADD_FAILURE() << "no image or rasterizer";
    } else {
        qz::svgRasterize(rasterizer, image.get(), 0.0f, 0.0f, scale, pixels.data(), width, height, width * 4);
    }
    qz::svgDeleteRasterizer(rasterizer);
    return pixels;
}

} // namespace qztest
