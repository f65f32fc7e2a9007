// The font file check against tables the way the rasteriser finds them: with two directory records of one
// tag, the first is the one stb_truetype reads, so it is the one that must be sound.
#include "FontTestSupport.h"

#include "qz/text/FontFileCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Gives the directory record of `from` the tag `to`; false when the font has no such record.
bool fontCheckRetag(std::vector<uint8_t>& font, const char* from, const char* to) {
    const size_t count = size_t(font[4]) << 8 | font[5];
    for (size_t i = 0; i < count; ++i) {
        uint8_t* record = font.data() + 12 + i * 16;
        if (std::memcmp(record, from, 4) != 0) continue;
        std::memcpy(record, to, 4);
        return true;
    }
    return false;
}

TEST(FontFileCheck, ChecksTheFirstRecordOfATag) {
    const std::vector<uint8_t> font = qz::testing::readHostFile(qz::testing::kDejaVuSans);
    ASSERT_FALSE(font.empty()) << "DejaVu Sans is missing: run scripts/setup.sh";
    struct Case {
        const char* what;
        const char* retagged; // a table listed before or after "cmap" in the sorted directory
        bool sound;
    } const cases[] = {
        {"the font as it is", nullptr, true},
        {"a table that is no cmap listed first as one", "OS/2", false},
        {"a table that is no cmap listed second as one", "post", true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = font;
        if (c.retagged) {
            ASSERT_TRUE(fontCheckRetag(bytes, c.retagged, "cmap")) << c.what;
        }
        EXPECT_EQ(qz::checkFontFile(bytes.data(), bytes.size(), 0), c.sound) << c.what;
    }
}

} // namespace
