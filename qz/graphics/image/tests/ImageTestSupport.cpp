// Helpers of the image tests.
#include "ImageTestSupport.h"

#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/graphics/image/SvgRasterizer.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>

namespace qztest {

// Gives the image tests their input and turns SVG text into shapes or pixels. Fixtures are read
// from a folder fixed at build time, while in-memory files go through the process-wide file
// system, so the real loaders find them by path. A list that lives as long as the process lets
// those files be mounted again.
std::string fixturePath(const std::string& name) {
    return std::string(QZ_IMAGE_FIXTURE_DIR) + "/" + name;
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Marks the test as failed but lets it go on with an empty vector.
        ADD_FAILURE() << "cannot open " << path.string();
        return bytes;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return bytes;
}

std::vector<uint8_t> readFixture(const std::string& name) {
    return readFileBytes(fixturePath(name));
}

void addMemoryImage(std::string_view path, std::vector<uint8_t> bytes) {
    constexpr uint32_t kMountName = 0x1a6e7e57u;
    static std::mutex lock;
    // Appending to a deque does not move its elements, so pointers to the bytes of earlier files
    // stay valid.
    static std::deque<std::pair<std::string, std::vector<uint8_t>>> kept;
    std::lock_guard<std::mutex> guard(lock);
    // Stored before the mounts are searched, so a newly made file system gets this file along with
    // the earlier ones.
    kept.emplace_back(std::string(path), std::move(bytes));
    // A toolkit shutdown drops every mount: mount a fresh memory file system with every file kept so far.
    for (const auto& mount : qz::fileSystem().getMounts())
        if (mount.nameId == kMountName) {
            static_cast<qz::MemoryFileSystem*>(mount.fileSystem.get())
                ->addFile(path, kept.back().second.data(), kept.back().second.size());
            return;
        }
    auto memory = std::make_unique<qz::MemoryFileSystem>();
    for (const auto& [name, data] : kept)
        memory->addFile(name, data.data(), data.size());
    qz::fileSystem().mount(std::move(memory), kMountName);
}

SvgImagePtr parseSvg(std::string_view text) {
    // The parser writes into its text, so it gets a writable, terminated copy.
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
    // The 0xEE fill makes bytes the rasterizer leaves untouched stand out from cleared ones.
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
