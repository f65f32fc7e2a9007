// Test support for the DirectWrite renderer under wine: a renderer over a memory file system of the
// Debian fonts, the fontTools reference files, and a mapper that stands in for system font fallback
// (wine's maps nothing).
#pragma once

#include "FontTestSupport.h"

#include "qz/text/win32/FontRendererDirectWrite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

inline const std::string kOracleDir = QZ_TEXT_ORACLES;
inline const uint32_t kRegularSpec = 0x2A5 | 1u << 11; // weight 5, style 1, stretch 5

// The "cmap" and "adv" lines of a fontTools reference file.
struct FontReference {
    std::string path;
    std::map<uint32_t, uint32_t> cmap;
    std::vector<uint32_t> advances;
};

inline FontReference readFontReference(const std::string& name) {
    FontReference r;
    std::ifstream in(kOracleDir + "/" + name + ".txt");
    EXPECT_TRUE(in) << "missing reference " << name << ": python3-fonttools (scripts/setup.sh)";
    std::string key, rest;
    while (in >> key) {
        if (key == "path") {
            in >> r.path;
        } else if (key == "cmap") {
            uint32_t cp = 0, gid = 0;
            in >> cp >> gid;
            r.cmap[cp] = gid;
        } else if (key == "adv") {
            uint32_t gid = 0, advance = 0;
            in >> gid >> advance;
            r.advances.push_back(advance);
        } else {
            std::getline(in, rest);
        }
    }
    return r;
}

class DirectWriteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        renderer = FontRendererDirectWrite::create(&fonts.files);
        ASSERT_TRUE(renderer && renderer->isReady());
    }
    void TearDown() override { renderer.reset(); }

    // A face of a host font served from memory at `path`.
    std::unique_ptr<FaceDWrite> memoryFace(const std::string& path, const std::string& hostPath,
                                           uint32_t spec = kRegularSpec) {
        fonts.addHost(path, hostPath);
        return std::unique_ptr<FaceDWrite>(static_cast<FaceDWrite*>(renderer->loadFaceFile(path, 0, &spec)));
    }
    // A fresh IDWriteFontFace of a face, counted for the caller (what a fallback mapper hands back).
    static IDWriteFontFace* counted(FaceDWrite& face) {
        face.fontFace->AddRef();
        return face.fontFace.Get();
    }

    MemoryFonts fonts;
    std::unique_ptr<FontRendererDirectWrite> renderer;
};

} // namespace qz::testing
