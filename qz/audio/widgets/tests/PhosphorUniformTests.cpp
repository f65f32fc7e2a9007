// The phosphor layer's uniform record byte for byte against Python's struct.pack of its field table: YT and
// XY scenes, no afterglow, zero and one trace points, clamped gamma, beam, bloom and blur, random settings.
#include "qz/audio/widgets/PlotLayerPhosphor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Replays a generated case table: each line supplies settings and the expected bytes, and the
// record that makeUniform returns for those settings must match them. Fields are taken from one
// stream, so the reads must keep the table's column order.
float phosphorCaseFloat(std::istringstream& in) {
    std::string hex;
    in >> hex;
    return std::strtof(hex.c_str(), nullptr);
}

TEST(PhosphorUniform, BytesMatchTheFieldTable) {
    std::ifstream file(QZ_PHOSPHOR_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    int cases = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind, dt;
        uint32_t width = 0, height = 0, n = 0;
        int xy = 0;
        in >> kind >> width >> height >> n >> dt >> xy;
        // A new layer for each line keeps settings from carrying over between cases.
        qz::PlotLayerPhosphor layer;
        layer.xyMode = xy != 0;
        layer.xyRange = phosphorCaseFloat(in);
        // Declarators initialise left to right, so yMin is read first; as two function arguments
        // the reads would have no fixed order.
        const float yMin = phosphorCaseFloat(in), yMax = phosphorCaseFloat(in);
        layer.intensity = phosphorCaseFloat(in);
        layer.gamma = phosphorCaseFloat(in);
        layer.beamWidth = phosphorCaseFloat(in);
        layer.persistence = phosphorCaseFloat(in);
        layer.bloom = phosphorCaseFloat(in);
        layer.bloomSize = phosphorCaseFloat(in);
        layer.persistBlur = phosphorCaseFloat(in);
        std::string hex;
        in >> hex;
        // 96 bytes at two digits each. A line short of fields leaves hex empty and stops here,
        // before substr or stoul can throw.
        ASSERT_EQ(hex.size(), 192u) << line;
        uint8_t expected[96];
        for (int i = 0; i < 96; ++i)
            expected[i] = uint8_t(std::stoul(hex.substr(size_t(i) * 2, 2), nullptr, 16));
        const qz::ViewportUniform u =
            layer.makeUniform(width, height, n, std::strtod(dt.c_str(), nullptr), yMin, yMax);
        uint8_t got[96];
        std::memcpy(got, &u, sizeof got);
        for (int i = 0; i < 96; ++i)
            if (got[i] != expected[i]) {
                // Clearing the low two bits gives the four-byte field's start: byte 37 reports 36.
                ADD_FAILURE() << "byte " << i << " (field at " << (i & ~3) << ") of: " << line;
                break;
            }
        ++cases;
    }
    // An empty or truncated table would otherwise pass with few or no comparisons.
    EXPECT_EQ(cases, 45);
}

} // namespace
