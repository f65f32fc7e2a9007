// The phosphor programs' CPU twins against numpy transcriptions of each pass: decay, YT and XY beam
// segments, afterglow blur, bloom both ways, the 4 x 4 maximum and the composite, every channel within 1e-5
// (relative above 1).
#include "qz/audio/widgets/reference/AudioProgramTwins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qz::reference::FloatImage;

// Takes the words left on the line up to its end. strtof also reads hexadecimal floats, which
// carry a float's bits exactly, where short decimals would add rounding to a comparison as tight
// as 1e-5.
std::vector<float> readFloats(std::istringstream& in) {
    std::vector<float> values;
    for (std::string hex; in >> hex;)
        values.push_back(std::strtof(hex.c_str(), nullptr));
    return values;
}

// One line "<tag> [w h] floats..."; the image gets the floats when the sizes fit.
bool readImageLine(std::ifstream& file, const char* tag, bool sized, FloatImage& image, uint32_t w = 0,
                   uint32_t h = 0) {
    // Uses up one line of the table per call, so the calls must follow the table's order; a wrong
    // tag or a wrong number of floats answers false and the test stops there.
    std::string line, kind;
    if (!std::getline(file, line)) return false;
    std::istringstream in(line);
    in >> kind;
    if (kind != tag) return false;
    // A sized line overrides w and h with its own numbers; otherwise the caller's stand.
    if (sized) in >> w >> h;
    // Resizing fixes the expected length, four floats a pixel: a 2 x 2 image needs 16 values after
    // the tag and size.
    image.resize(w, h);
    const std::vector<float> values = readFloats(in);
    if (values.size() != image.rgba.size()) return false;
    image.rgba = values;
    return true;
}

// A case is a "pass" header, a line of uniform floats, one "tex" line per texture, then the
// "target" before the pass and the "expect" after it.
TEST(PhosphorPassTwins, FollowTheirTranscriptions) {
    std::ifstream file(QZ_PHOSPHOR_PASS_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    int passes = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream head(line);
        std::string kind;
        int program = 0, blend = 0, targetKind = 0, textureCount = 0;
        uint32_t width = 0, height = 0, vertices = 0;
        head >> kind >> program >> blend >> targetKind >> width >> height >> vertices >> textureCount;
        ASSERT_EQ(kind, "pass") << line;
        SCOPED_TRACE(line);
        std::string words;
        ASSERT_TRUE(std::getline(file, words));
        std::istringstream wordStream(words);
        const std::vector<float> uniform = readFloats(wordStream);
        std::vector<FloatImage> textures;
        // Sized once, before any address is taken: growing the vector later would leave the
        // pointers in in.textures dangling.
        textures.resize(size_t(textureCount));
        qz::reference::ProgramInputs in;
        for (int t = 0; t < textureCount; ++t) {
            ASSERT_TRUE(readImageLine(file, "tex", true, textures[size_t(t)]));
            // A texture given with zero width is not bound, and its slot keeps its default.
            if (textures[size_t(t)].width) in.textures[t] = &textures[size_t(t)];
        }
        FloatImage target, expected;
        ASSERT_TRUE(readImageLine(file, "target", false, target, width, height));
        ASSERT_TRUE(readImageLine(file, "expect", false, expected, width, height));
        // Points into uniform without copying, so uniform has to live until the twin has run.
        in.constants = reinterpret_cast<const uint8_t*>(uniform.data());
        in.constantBytes = uint32_t(uniform.size() * sizeof(float));
        in.vertexCount = vertices;
        // The target goes in with its old content and comes out as the result, which is what the
        // blending passes work on.
        ASSERT_TRUE(qz::reference::runProgramTwin(qz::CustomProgram(program), in, uint8_t(blend), targetKind,
                                                  target));
        int wrong = 0;
        for (size_t i = 0; i < target.rgba.size(); ++i) {
            const float want = expected.rgba[i];
            // The allowance grows with values above 1: 4.0 may be off by 4e-5, 0.5 by 1e-5. At
            // most three wrong channels are printed per pass. With width 10, index 93 is pixel 23,
            // so column 3, row 2, channel 1.
            if (std::fabs(target.rgba[i] - want) > 1e-5f * std::max(1.0f, std::fabs(want)) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << i / 4 % width << "," << i / 4 / width << " channel " << i % 4
                              << ": " << target.rgba[i] << " against " << want;
        }
        ++passes;
    }
    // A table cut short between cases, or an empty one, would otherwise pass, because the loop
    // simply ends.
    EXPECT_EQ(passes, 21);
}

} // namespace
