// The inspector's number text against numpy's shortest round-trip forms (the shorter of positional and
// scientific, positional on a tie) for random 32-bit floats, and the colour text.
#include "qz/driver/StyleValueText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// Each row pins one branch of the choice: 1e-7 has nine characters as 0.0000001 but five as 1e-07,
// so scientific wins, while 123456 stays positional.
TEST(StyleValueText, NumbersAreTheShortestRoundTripTexts) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{12.0f, "12"},    {0.5f, "0.5"},    {0.1f, "0.1"}, {400.0f, "400"},      {-2.25f, "-2.25"},
                 {1e20f, "1e+20"}, {1e-7f, "1e-07"}, {0.0f, "0"},   {123456.0f, "123456"}};
    for (const auto& c : cases)
        EXPECT_EQ(cssNumberText(c.value), c.text) << c.text;
    // A double literal, where the table passes floats. 1.5 is exact in both types, so the shortest
    // text is the same.
    EXPECT_EQ(cssNumberText(1.5), "1.5");
}

TEST(StyleValueText, RandomFloatsMatchNumpy) {
    // The fixed seed makes the engine give the same values on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(20261214);
    std::vector<float> values;
    // Bit patterns spread over every exponent, finite ones only.
    while (values.size() < 4000) {
        // Patterns whose eight exponent bits are all ones are infinities or NaNs, about 1 in 256,
        // and are dropped.
        const float v = std::bit_cast<float>(uint32_t(random()));
        if (std::isfinite(v)) values.push_back(v);
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time out of each other's files.
    const std::string input = (folder / ("qz-floats-" + std::to_string(::getpid()) + ".txt")).string();
    const std::string output = input + ".out";
    {
        // The enclosing scope closes the stream, so the whole list is written out before python
        // opens the file.
        std::ofstream out(input);
        // Floats travel as the decimal integer of their bits, so no decimal conversion can alter a
        // value on the way.
        for (float v : values)
            out << std::bit_cast<uint32_t>(v) << "\n";
    }
    // The strict length comparison keeps the positional form on a tie, and trim='-' drops trailing
    // zeros and a bare point.
    const std::string command = "/usr/bin/python3 -c \"import numpy as np,sys\n"
                                "out=open(sys.argv[2],'w')\n"
                                "for line in open(sys.argv[1]):\n"
                                "  f=np.array([int(line)],dtype=np.uint32).view(np.float32)[0]\n"
                                "  p=np.format_float_positional(f,unique=True,trim='-')\n"
                                "  s=np.format_float_scientific(f,unique=True,trim='-')\n"
                                "  out.write((s if len(s)<len(p) else p)+'\\n')\n"
                                "\" " +
                                input + " " + output;
    ASSERT_EQ(std::system(command.c_str()), 0) << "numpy is needed: python3-numpy";
    std::ifstream in(output);
    size_t checked = 0;
    for (float v : values) {
        std::string expected;
        // Line n of the output answers value n. A missing line ends the test here, because later
        // comparisons would have nothing to compare with.
        ASSERT_TRUE(std::getline(in, expected));
        EXPECT_EQ(cssNumberText(v), expected) << std::bit_cast<uint32_t>(v);
        ++checked;
    }
    EXPECT_EQ(checked, values.size());
    std::remove(input.c_str());
    std::remove(output.c_str());
}

TEST(StyleValueText, ColoursAsHexWhenOpaqueElseRgba) {
    EXPECT_EQ(cssColorText(0xff3322aa), "#aa2233");
    EXPECT_EQ(cssColorText(0x80000000), "rgba(0, 0, 0, 0.502)");
    EXPECT_EQ(cssColorText(0x00ffffff), "rgba(255, 255, 255, 0.000)");
}

} // namespace
} // namespace qz
