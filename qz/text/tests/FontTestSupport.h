// Fonts for the text tests: Debian's font files, served from a memory file system.
#pragma once

#include "jx/Hash.h"
#include "qz/base/FileSystem.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/text/FontRendererSTB.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

inline const char* const kRobotoRegular =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
inline const char* const kRobotoMedium =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";
inline const char* const kForkAwesome = "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf";
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
inline const char* const kInconsolata = "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf";

inline std::vector<uint8_t> readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file system whose files are byte vectors the fixture keeps.
class MemoryFonts {
public:
    MemoryFonts() {
        auto owned = std::make_unique<MemoryFileSystem>();
        memory_ = owned.get();
        files.mount(std::move(owned), jx::hashId("fonts"));
    }
    // Serves `bytes` at `path`; the bytes must not be empty.
    void add(const std::string& path, std::vector<uint8_t> bytes) {
        std::vector<uint8_t>& kept = contents_[path];
        kept = std::move(bytes);
        memory_->addFile(path, kept.data(), kept.size());
    }
    // Serves a host file at `path`; fails the test when it is missing (the fonts come from setup.sh).
    std::vector<uint8_t> addHost(const std::string& path, const std::string& hostPath) {
        std::vector<uint8_t> bytes = readHostFile(hostPath);
        EXPECT_FALSE(bytes.empty()) << hostPath << " missing: run scripts/setup.sh";
        if (!bytes.empty()) add(path, bytes);
        return bytes;
    }

    FileSystem files;

private:
    MemoryFileSystem* memory_ = nullptr;
    std::map<std::string, std::vector<uint8_t>> contents_;
};

// Roboto Regular served from memory and opened through the TrueType renderer; `face` is null (and the
// test has failed) when the host file is missing.
struct StbRoboto {
    StbRoboto() : stb(&fonts.files) {
        if (fonts.addHost("/fonts/Roboto-Regular.ttf", kRobotoRegular).empty()) return;
        face.reset(stb.loadFaceFile("/fonts/Roboto-Regular.ttf", 0, &spec));
    }

    MemoryFonts fonts;
    FontRendererSTB stb;
    const uint32_t spec = 0x2A5 | 1u << 11;
    std::unique_ptr<Face> face;
};

} // namespace qz::testing
