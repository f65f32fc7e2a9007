// A shapes-only SVG document drawn by the SVG widget's recording through the CPU reference renderer
// against rsvg-convert's drawing of the same document at the same size (make_svg_widget_rsvg_cases.py,
// run at build time): the mean alpha difference stays under 2 %.
#include "qz/widgets/QZSVGWidget.h"

#include "qz/base/FileSystem.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qz::testing {
namespace {

using SvgWidgetAgainstRsvg = ToolkitFixture;

TEST_F(SvgWidgetAgainstRsvg, ShapesMatchInCoverage) {
    std::ifstream in(QZ_SVG_WIDGET_RSVG_CASES);
    int32_t width = 0, height = 0;
    in >> width >> height;
    ASSERT_GT(width, 0) << "the rsvg-convert drawing was not generated";
    std::vector<int> theirs(size_t(width) * size_t(height));
    for (int& a : theirs)
        in >> a;
    ASSERT_TRUE(in) << "short alpha listing";

    fileSystem().createDefaultMounts();
    QZSVGWidget widget;
    widget.setFilePath(
        (std::filesystem::path(QZ_SVG_WIDGET_RSVG_CASES).parent_path() / "shapes.svg").generic_string());
    ASSERT_TRUE(widget.hasDocument());
    reference::ReferenceStage stage;
    ASSERT_TRUE(stage.isValid());
    const std::vector<uint8_t> pixels = stage.draw(
        uint16_t(width), uint16_t(height), [&](DrawList& d) { widget.recordShapes(d); },
        reference::Rgba{0, 0, 0, 0});
    ASSERT_EQ(pixels.size(), theirs.size() * 4);
    double sum = 0.0;
    int covered = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        sum += std::abs(int(pixels[4 * i + 3]) - theirs[i]);
        covered += theirs[i] > 0;
    }
    const double mean = sum / (255.0 * double(theirs.size()));
    EXPECT_GT(covered, int(theirs.size() / 4)) << "the document covers a good part of the frame";
    EXPECT_LT(mean, 0.02) << "mean alpha difference " << mean;
}

} // namespace
} // namespace qz::testing
