// The spectrogram's colour maps, scroll smoother and the CPU twin of its post program against their Python
// transcriptions: every texel of the 24 palettes exactly, the names in order, out-of-range indices, 400
// smoother steps, and 720 pixels of the post program (decode, range, tilt, palette, stereo) within 1e-5.
#include "qz/audio/analysis/ScrollSmoother.h"
#include "qz/audio/widgets/SpectrogramPalettes.h"
#include "qz/audio/widgets/reference/AudioProgramTwins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The table gives each map two lines: a header of kind, index and name, which the for loop reads,
// then a line of hexadecimal texels, which the inner getline takes. Lines of other kinds are
// skipped, so the same table can serve the smoother and post tests below.
TEST(SpectrogramPalettes, EveryTexelOfEveryMapMatchesTheGradientRule) {
    std::ifstream file(QZ_SPECTROGRAM_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    const auto maps = qz::spectrogramColorMaps();
    ASSERT_EQ(maps.size(), size_t(qz::kSpectrogramColorMapCount));
    int palettes = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream head(line);
        std::string kind, name;
        int index = -1;
        head >> kind;
        if (kind != "palette") continue;
        head >> index >> name;
        ASSERT_TRUE(index >= 0 && index < qz::kSpectrogramColorMapCount) << line;
        // The stream extraction above stops at white space, so a name of several words is stored
        // with underscores; they become spaces again before the comparison.
        for (char& c : name)
            if (c == '_') c = ' ';
        EXPECT_EQ(maps[index].name, name);
        std::string texels;
        ASSERT_TRUE(std::getline(file, texels));
        std::istringstream in(texels);
        const uint32_t* palette = qz::spectrogramPalette(index);
        // Every differing texel is counted but only the first four are printed: the increment runs
        // only when the texels differ, and the check after the loop still sees the full count.
        int mismatches = 0;
        for (int j = 0; j < qz::kSpectrogramPaletteSize; ++j) {
            std::string word;
            ASSERT_TRUE(in >> word) << name;
            const uint32_t expected = uint32_t(std::stoul(word, nullptr, 16));
            if (palette[j] != expected && mismatches++ < 4)
                ADD_FAILURE() << name << " texel " << j << ": " << std::hex << palette[j]
                              << " != " << expected;
        }
        EXPECT_EQ(mismatches, 0) << name;
        ++palettes;
    }
    // Without this count a table holding no palette lines would pass, since the loop body would
    // never reach a comparison.
    EXPECT_EQ(palettes, qz::kSpectrogramColorMapCount);
}

TEST(SpectrogramPalettes, IndicesOutsideTheMapsGiveViridis) {
    const uint32_t* viridis = qz::spectrogramPalette(0);
    EXPECT_EQ(qz::spectrogramColorMaps()[0].name, "Viridis");
    // This compares pointers, not texels: an index outside the maps must give the very array of
    // map 0, and a copy with equal colours would fail.
    for (int32_t index : {24, 30, 1000, -1})
        EXPECT_EQ(qz::spectrogramPalette(index), viridis) << index;
    EXPECT_NE(qz::spectrogramPalette(23), viridis);
    // The ends are the first and last stops, opaque.
    EXPECT_EQ(viridis[0], 0xFF540144u);
    // Red sits in the lowest byte and alpha in the highest, so this texel is red 0xFD, green 0xE7,
    // blue 0x25 and alpha 0xFF.
    EXPECT_EQ(viridis[255], 0xFF25E7FDu);
}

TEST(ScrollSmoother, FollowsItsTranscriptionStepByStep) {
    std::ifstream file(QZ_SPECTROGRAM_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    // One smoother runs through the whole table because each result depends on the earlier calls;
    // the lines must be taken in file order, and none may be left out.
    qz::ScrollSmoother smoother;
    int steps = 0;
    for (std::string line; std::getline(file, line);) {
        // With a start position of 0, rfind can match only at the beginning of the line, which
        // makes this a prefix test; substr(7) then drops the seven characters of the prefix.
        if (line.rfind("smooth ", 0) != 0) continue;
        std::istringstream in(line.substr(7));
        std::string x, dt, cutoff, y;
        in >> x >> dt >> cutoff >> y;
        // The tolerance below is relative to this value, so it shrinks with it, and an expected 0
        // must be met exactly.
        const double expected = std::strtod(y.c_str(), nullptr);
        const double got = smoother(std::strtod(x.c_str(), nullptr), std::strtod(dt.c_str(), nullptr),
                                    std::strtod(cutoff.c_str(), nullptr));
        // tan() of the platform's library may differ from Python's in the last bits.
        ASSERT_NEAR(got, expected, std::abs(expected) * 1e-12) << "step " << steps;
        ++steps;
    }
    EXPECT_EQ(steps, 400);
}

TEST(ScrollSmoother, ResetAndShiftMoveTheWholeState) {
    qz::ScrollSmoother a, b;
    a.resetTo(100.0, 5.0);
    b.resetTo(40.0, 5.0);
    // A shift subtracts its argument: 40 - (-60) = 100, the value the other smoother was reset to.
    // The loop then feeds both the same input, so state left behind by the shift would show as a
    // difference.
    b.shift(-60.0);
    for (int i = 0; i < 20; ++i) {
        const double x = 100.0 + i * 0.5;
        EXPECT_NEAR(a(x, 1.0 / 60.0, 5.0), b(x, 1.0 / 60.0, 5.0), 1e-9);
    }
    qz::ScrollSmoother settled;
    settled.resetTo(7.0, 100.0);
    EXPECT_DOUBLE_EQ(settled(7.0, 1.0 / 60.0, 100.0), 7.0) << "a settled smoother stays put";
}

TEST(SpectrogramPostTwin, FollowsItsTranscriptionPixelByPixel) {
    std::ifstream file(QZ_SPECTROGRAM_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    // These outlive a single table line: a "post" line fills the history, palette and uniforms,
    // and the "pixel" lines after it are all computed from them until the next "post" line
    // replaces them.
    qz::reference::FloatImage history, palette;
    float uniforms[12] = {};
    int pixels = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "post") {
            uint32_t w = 0, h = 0;
            int index = 0;
            in >> w >> h >> index;
            std::string bytes, values;
            ASSERT_TRUE(std::getline(file, bytes) && std::getline(file, values));
            std::istringstream b(bytes), v(values);
            history.resize(w, h);
            // The table lists the channels in the image's storage order, one hexadecimal byte
            // each, so ff becomes 1.0. If the list is too short, stoul throws on the empty word
            // and the test fails.
            for (float& channel : history.rgba) {
                std::string hex;
                b >> hex;
                channel = float(std::stoul(hex, nullptr, 16)) / 255.0f;
            }
            for (float& u : uniforms) {
                std::string hex;
                v >> hex;
                u = std::strtof(hex.c_str(), nullptr);
            }
            palette.resize(qz::kSpectrogramPaletteSize, 1);
            // The packed texels are split into channels from the low byte upwards: 0xFF25E7FD
            // gives 253/255, 231/255 and 37/255. Alpha is set to 1 without reading the top byte.
            const uint32_t* texels = qz::spectrogramPalette(index);
            for (int j = 0; j < qz::kSpectrogramPaletteSize; ++j)
                palette.set(uint32_t(j), 0,
                            {float(texels[j] & 0xFF) / 255.0f, float((texels[j] >> 8) & 0xFF) / 255.0f,
                             float((texels[j] >> 16) & 0xFF) / 255.0f, 1.0f});
            continue;
        }
        if (kind != "pixel") continue;
        std::string u, v, r, g, b;
        in >> u >> v >> r >> g >> b;
        qz::reference::ProgramInputs inputs;
        inputs.textures[0] = &history;
        inputs.textures[1] = &palette;
        // The inputs hold a pointer to the array, not a copy. Because it is a true array, sizeof
        // gives all 12 floats, 48 bytes, rather than the size of a pointer.
        inputs.constants = reinterpret_cast<const uint8_t*>(uniforms);
        inputs.constantBytes = sizeof uniforms;
        const qz::reference::Rgba got = qz::reference::spectrogramPostPixel(
            inputs, std::strtof(u.c_str(), nullptr), std::strtof(v.c_str(), nullptr));
        ASSERT_NEAR(got.r, std::strtof(r.c_str(), nullptr), 1e-5) << line;
        ASSERT_NEAR(got.g, std::strtof(g.c_str(), nullptr), 1e-5) << line;
        ASSERT_NEAR(got.b, std::strtof(b.c_str(), nullptr), 1e-5) << line;
        EXPECT_EQ(got.a, 1.0f);
        ++pixels;
    }
    // Guards against a table whose pixel lines are missing or cut short, which would otherwise
    // pass with fewer comparisons.
    EXPECT_EQ(pixels, 720);
}

} // namespace
