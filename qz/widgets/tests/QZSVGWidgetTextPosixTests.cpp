// SVG text drawn as glyph outlines of a registered TrueType face: one filled path per run, placed by its
// anchor so that "end" runs end at their x and "middle" runs are centred on it.
#include "qz/widgets/QZSVGWidget.h"

#include "PaintedControlsFixture.h"

#include "qz/base/FileSystem.h"
#include "qz/text/FontRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

// The host's Roboto, as the font tests use it (scripts/setup.sh installs it).
constexpr const char* kOutlineFontPath =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

class SvgWidgetText : public PaintedControlsFixture {
public:
    void SetUp() override {
        PaintedControlsFixture::SetUp();
        fileSystem().createDefaultMounts();
        ASSERT_TRUE(fileSystem().exists(kOutlineFontPath)) << kOutlineFontPath << " is missing";
        fontRegistry()->registerFontFile("SvgOutlineRoboto", kOutlineFontPath, 0);
    }
    // The horizontal extent of every path point a document's text records, and the fills.
    struct Outline {
        float minX = std::numeric_limits<float>::max();
        float maxX = -std::numeric_limits<float>::max();
        int points = 0;
        std::string fills;
    };
    Outline textOf(const std::string& anchor) {
        const std::string path = ::testing::TempDir() + "qz_svg_text_" + anchor + ".svg";
        {
            std::ofstream out(path);
            out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"60\"><text x=\"150\" "
                   "y=\"40\" "
                   "font-family=\"SvgOutlineRoboto, sans-serif\" font-size=\"20\" fill=\"#204080\" "
                   "text-anchor=\""
                << anchor << "\">Hello</text></svg>";
        }
        QZSVGWidget* w = place(new QZSVGWidget, "svg", {0, 0, 300, 60});
        w->setFilePath(path);
        list.clear();
        w->textRunsToDrawList(list);
        Outline o;
        std::istringstream lines(pmw::printCommands(*graphics, handle));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            if (name == "Fill") o.fills += line + "\n";
            const int pairs = name == "MoveTo" || name == "LineTo" ? 1
                              : name == "QuadTo"                   ? 2
                              : name == "BezierTo"                 ? 3
                                                                   : 0;
            for (int i = 0; i < pairs; ++i) {
                float x = 0.0f, y = 0.0f;
                words >> x >> y;
                o.minX = std::min(o.minX, x);
                o.maxX = std::max(o.maxX, x);
                ++o.points;
            }
        }
        delete w;
        return o;
    }
};

TEST_F(SvgWidgetText, AnchorsPlaceTheOutlinesAroundTheirX) {
    const Outline start = textOf("start");
    ASSERT_GT(start.points, 20) << "the glyphs' outlines were recorded";
    EXPECT_NE(start.fills.find("Fill 0x00000005 0xFF804020"), std::string::npos) << start.fills;
    EXPECT_GE(start.minX, 150.0f) << "a start run begins at its x";
    const Outline end = textOf("end");
    const Outline middle = textOf("middle");
    const float width = start.minX - end.minX; // how far the end anchor moved the run back
    EXPECT_GT(width, 30.0f);
    EXPECT_NEAR(end.maxX, start.maxX - width, 1e-3f);
    EXPECT_LE(end.maxX, 150.0f) << "an end run ends at its x";
    EXPECT_GT(end.maxX, 145.0f);
    EXPECT_NEAR(start.minX - middle.minX, width / 2.0f, 1e-3f) << "a middle run is centred on its x";
}

} // namespace
} // namespace qz::testing
