// The SVG widget: one recording replayed by every paint, hidden classes, the fill fringe rule, dashes,
// the offscreen texture's size limit and its failure, and loading through the file system.
#include "qz/widgets/QZSVGWidget.h"
#include "qz/widgets/SvgDrawing.h"

#include "PaintedControlsFixture.h"

#include "qz/base/FileSystem.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/RendererI.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A renderer whose targets are only bookkeeping: it records the sizes asked for and fails on demand.
class TargetBookkeepingRenderer final : public RendererWithoutGpuExtras {
public:
    void renderViewport(Viewport*) override {}
    void endFrame() override {}
    uint32_t capabilities() override { return 0; }
    bool readViewport(Viewport*, BitmapData*) override { return false; }
    void* createTexture(const pmw::ContextTexture*, const void*) override { return nullptr; }
    bool deleteTexture(void*) override { return false; }
    bool updateTexture(const pmw::ContextTexture*, int32_t, int32_t, int32_t, int32_t, int32_t,
                       const void*) override {
        return false;
    }
    // Reported larger than the document's own size, so that the first texture can be made at 100
    // by 50 without being cut.
    int32_t maxTextureSize() override { return 16384; }
    void renderBatches(pmw::Context*) override {}
    void releaseBuffers(pmw::Context*) override {}
    uintptr_t createRetainedGeometry(const pmw::RetainedGeometryDesc*) override { return 0; }
    void releaseRetainedGeometry(uintptr_t) override {}
    // Attempts are counted before the failure check, so a refused one shows in creations too, but
    // the size is recorded only on success. 0xFFFF is the handle that stands for failure.
    uint16_t createRenderTarget(const RenderTargetDesc* desc) override {
        ++creations;
        if (failCreation) return 0xFFFF;
        width = desc->width;
        height = desc->height;
        return 1;
    }
    bool destroyRenderTarget(uint16_t) override { return true; }
    // Resizing records the size as creation does, so width and height hold the latest size
    // whichever way the widget adapts its target.
    bool resizeRenderTarget(uint16_t, uint16_t w, uint16_t h) override {
        width = w;
        height = h;
        return true;
    }
    uint16_t renderTargetTexture(uint16_t) override { return 3; }
    // Nothing is drawn; the count alone tells whether the widget rendered its texture again or
    // reused it.
    void renderToTarget(DrawList*, uint16_t, RenderTargetSize, float, uint32_t) override { ++renders; }

    bool failCreation = false;
    int creations = 0;
    int renders = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

class SvgWidgetTest : public PaintedControlsFixture {
public:
    void SetUp() override {
        PaintedControlsFixture::SetUp();
        // The widget loads through the toolkit's file system, so the mounts must exist before a
        // test hands it the path of a temporary file.
        fileSystem().createDefaultMounts();
    }
    // Writes a document to a temporary file and answers its path.
    std::string writeSvg(const std::string& name, const std::string& body, int w = 100, int h = 50) {
        // The name is part of the path, so two documents in use at once need different names. The
        // stream closes when the function returns, so the file is complete before the caller loads
        // it.
        const std::string path = ::testing::TempDir() + "qz_svg_widget_" + name + ".svg";
        std::ofstream out(path, std::ios::binary);
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\">"
            << body << "</svg>";
        return path;
    }
    QZSVGWidget* load(const std::string& name, const std::string& body) {
        auto* w = place(new QZSVGWidget, "svg", {0, 0, 100, 50});
        w->setFilePath(writeSvg(name, body));
        // A failed load is reported but the widget is still returned, so the caller must not take
        // a document for granted.
        EXPECT_TRUE(w->hasDocument()) << name;
        return w;
    }
    // The recorded shapes' commands.
    std::string recorded(QZSVGWidget* w) {
        // The list is reused, so earlier commands are cleared first. Shapes are recorded directly
        // here, without a paint, and their own commands appear instead of one nested list.
        list.clear();
        w->recordShapes(list);
        return pmw::printCommands(*graphics, handle);
    }
    // The lines of a command text starting with a command name.
    static std::vector<std::string> linesOf(const std::string& text, const std::string& command) {
        std::vector<std::string> out;
        std::istringstream in(text);
        // The name must be followed by a space or fill the line, so asking for Fill does not pick
        // up a longer command name that begins with it. Searching backwards from position 0 tests
        // the start of the line only.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(command + " ", 0) == 0 || line == command) out.push_back(line);
        return out;
    }
};

TEST(SvgClassList, HoldsTheNameOnlyAsAWholeWord) {
    struct Case {
        const char* classes;
        const char* name;
        bool holds;
    };
    // A hit inside a longer word must not end the search: in "yx x" the first x belongs to yx and
    // the second one counts. An empty name matches nothing, and repeated spaces do no harm.
    const Case cases[] = {
        {"y x z", "x", true}, {"xy", "x", false}, {"x", "x", true},   {"yx x", "x", true},
        {"xx y", "x", false}, {"", "x", false},   {"x y", "", false}, {"a  x", "x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(svgClassListHas(c.classes, c.name), c.holds) << '"' << c.classes << "\" / " << c.name;
}

TEST_F(SvgWidgetTest, GlyphOutlinesLandAtTheOriginWithYFlipped) {
    list.clear();
    // Outlines have y pointing up and the screen has it pointing down, so a point becomes (10 + x,
    // 50 - y): (3, -4) lands at (13, 54). Control points are converted in the same way as end
    // points.
    GlyphPathEmitter emitter(list, 10.0f, 50.0f);
    emitter.moveTo(1.0f, 2.0f);
    emitter.lineTo(3.0f, -4.0f);
    emitter.quadTo(5.0f, 6.0f, 7.0f, 8.0f);
    emitter.cubicTo(1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f);
    emitter.close();
    expected.clear();
    expected.moveTo(11.0f, 48.0f);
    expected.lineTo(13.0f, 54.0f);
    expected.quadTo(15.0f, 44.0f, 17.0f, 42.0f);
    expected.bezierTo(11.0f, 49.0f, 12.0f, 48.0f, 13.0f, 47.0f);
    expected.closePath();
    EXPECT_EQ(pmw::printCommands(*graphics, handle), drawnByHand());
}

TEST_F(SvgWidgetTest, ADocumentIsRecordedOnceAndReplayed) {
    QZSVGWidget* w = load("once", "<rect x=\"10\" y=\"10\" width=\"30\" height=\"20\" fill=\"#ff0000\"/>");
    // The counter is shared by all the widgets, so only differences from this value mean anything.
    const uint64_t before = QZSVGWidget::recordCount();
    const std::string first = painted(w);
    EXPECT_EQ(QZSVGWidget::recordCount(), before + 1);
    EXPECT_EQ(linesOf(first, "NestedList").size(), 1u) << first;
    painted(w);
    painted(w);
    EXPECT_EQ(QZSVGWidget::recordCount(), before + 1) << "unchanged content only replays";
    w->setScale(2.0);
    painted(w);
    EXPECT_EQ(QZSVGWidget::recordCount(), before + 1) << "a scale replays the same recording";
    QZSVGWidget::Params p;
    // Leaving out strokes changes which commands are recorded, unlike a scale, so the old
    // recording can no longer serve.
    p.noStroke = 1;
    w->setParams(p);
    painted(w);
    EXPECT_EQ(QZSVGWidget::recordCount(), before + 2) << "new parameters record again";
}

TEST_F(SvgWidgetTest, PreferredSizeFollowsTheDocumentAndTheScale) {
    QZSVGWidget* w = load("size", "<rect width=\"10\" height=\"10\"/>");
    PreferredSize p = w->getPreferredContentSize(0);
    // The document is 100 by 50, and the checks take the minimum, preferred and maximum sizes in
    // turn, since all of them follow the scaled document.
    EXPECT_EQ(p.prefWidth, 100);
    EXPECT_EQ(p.maxHeight, 50);
    w->setScale(1.5);
    p = w->getPreferredContentSize(0);
    EXPECT_EQ(p.minWidth, 150);
    EXPECT_EQ(p.prefHeight, 75);
    // 100 * 1e300 is far outside a 32-bit integer, where a plain conversion would be undefined. A
    // scale that is not a number gives 0.
    w->setScale(1e300);
    p = w->getPreferredContentSize(0);
    EXPECT_GT(p.prefWidth, 0) << "a huge scale saturates instead of overflowing";
    w->setScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(w->getPreferredContentSize(0).prefWidth, 0);
}

class SvgInvalidationCounter : public QZSVGWidget {
public:
    // Counts the call and passes it on, so the widget still behaves as usual while being watched.
    int32_t invalidateLayoutLevel(int32_t level) override {
        ++count;
        return QZSVGWidget::invalidateLayoutLevel(level);
    }
    int count = 0;
};

TEST_F(SvgWidgetTest, AFileThatCannotBeReadLeavesAnEmptyWidgetAlone) {
    auto* w = place(new SvgInvalidationCounter, "svg", {0, 0, 100, 50});
    // Placing the widget may itself invalidate the layout, so counting starts afterwards.
    w->count = 0;
    w->setFilePath(::testing::TempDir() + "qz_svg_widget_absent.svg");
    EXPECT_FALSE(w->hasDocument());
    EXPECT_EQ(w->count, 0);
    const PreferredSize p = w->getPreferredContentSize(0);
    // The qualified name skips the override and gives the size of a plain widget, which a widget
    // without a document falls back to.
    const PreferredSize base = w->QZWidget::getPreferredContentSize(0);
    EXPECT_EQ(p.prefWidth, base.prefWidth);
}

TEST_F(SvgWidgetTest, HiddenClassesSkipTheirShapes) {
    QZSVGWidget* w = load("hidden", "<rect class=\"y x z\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                                    "<rect class=\"xy\" width=\"10\" height=\"10\" fill=\"#00ff00\"/>"
                                    "<rect class=\"x\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>");
    EXPECT_EQ(linesOf(recorded(w), "Fill").size(), 3u);
    QZSVGWidget::Params p;
    p.hiddenClass = "x";
    w->setParams(p);
    const std::vector<std::string> fills = linesOf(recorded(w), "Fill");
    ASSERT_EQ(fills.size(), 1u);
    expected.clear();
    // Of the classes "y x z", "xy" and "x", only "xy" lacks x as a whole word, so the green
    // rectangle is the one left. The expected line is printed from a real command, which keeps the
    // test independent of the text format.
    expected.fill(0xFF00FF00u, 5);
    EXPECT_EQ(fills[0], linesOf(drawnByHand(), "Fill")[0]) << "only the class xy is drawn";
}

// The anti-aliased fringe of a fill, kept unless an opaque stroke of a pixel or more covers the edge.
TEST_F(SvgWidgetTest, TheFillFringeRule) {
    struct Case {
        const char* name;
        const char* attributes;
        uint8_t noStroke;
        uint8_t noFillAntialias;
        bool fringe;
    };
    // A stroke can stand in for the fringe only if it is really drawn and hides what lies beneath:
    // width 2 qualifies, but not at half opacity, whether set on the stroke or the whole shape,
    // nor with strokes switched off.
    const Case cases[] = {
        {"no stroke", "", 0, 0, true},
        {"an opaque stroke of 2", "stroke=\"#000000\" stroke-width=\"2\"", 0, 0, false},
        {"an opaque stroke of 1", "stroke=\"#000000\" stroke-width=\"1\"", 0, 0, false},
        {"a thin stroke", "stroke=\"#000000\" stroke-width=\"0.5\"", 0, 0, true},
        {"a translucent stroke", "stroke=\"#000000\" stroke-opacity=\"0.5\" stroke-width=\"2\"", 0, 0, true},
        {"a translucent shape", "stroke=\"#000000\" stroke-width=\"2\" opacity=\"0.5\"", 0, 0, true},
        {"strokes switched off", "stroke=\"#000000\" stroke-width=\"2\"", 1, 0, true},
        {"fill fringes switched off", "", 0, 1, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        QZSVGWidget* w =
            load("fringe" + std::to_string(index++),
                 std::string("<rect width=\"10\" height=\"10\" fill=\"#ff0000\" ") + c.attributes + "/>");
        QZSVGWidget::Params p;
        p.noStroke = c.noStroke;
        p.noFillAntialias = c.noFillAntialias;
        w->setParams(p);
        const std::vector<std::string> fills = linesOf(recorded(w), "Fill");
        ASSERT_EQ(fills.size(), 1u) << c.name;
        // The two values differ in the bit 4 alone, which carries the fringe; the other bit is set
        // in both.
        const std::string flags = c.fringe ? "0x00000005" : "0x00000001";
        EXPECT_NE(fills[0].find(flags), std::string::npos) << c.name << ": " << fills[0];
        delete w;
    }
}

TEST_F(SvgWidgetTest, OneDashValueGivesAnEvenPeriodOfTwice) {
    QZSVGWidget* w =
        load("dash", "<path d=\"M0 0 L50 0\" stroke=\"#000000\" stroke-width=\"2\" fill=\"none\" "
                     "stroke-dasharray=\"4\" stroke-dashoffset=\"2\"/>");
    const std::vector<std::string> dashed = linesOf(recorded(w), "StrokeDashed");
    ASSERT_EQ(dashed.size(), 1u);
    expected.clear();
    // A single dash value of 4 means 4 on and 4 off, a period of 8. The record holds that period,
    // the drawn share 4 / 8 = 0.5 and the offset as a share of the period, 2 / 8 = 0.25.
    expected.strokeDashed(0xFF000000u, 2.0f, 16, pmw::DashRecord::make(8.0f, 0.5f, 0.25f));
    EXPECT_EQ(dashed[0], linesOf(drawnByHand(), "StrokeDashed")[0]);
}

TEST_F(SvgWidgetTest, TheOffscreenTextureStaysWithinItsLimitAndAFailureKeepsVectors) {
    TargetBookkeepingRenderer targets;
    RendererI* saved = toolkit->renderer;
    // The replacement lives on this test's stack, so the saved renderer has to be back in place
    // before the function ends.
    toolkit->renderer = &targets;
    QZSVGWidget* w = load("offscreen", "<rect width=\"100\" height=\"50\" fill=\"#ff0000\"/>");
    QZSVGWidget::Params p;
    p.useOffscreen = 1;
    w->setParams(p);

    const std::string drawn = painted(w);
    EXPECT_EQ(targets.creations, 1);
    EXPECT_EQ(targets.renders, 1);
    EXPECT_EQ(targets.width, 100);
    EXPECT_EQ(targets.height, 50);
    EXPECT_EQ(linesOf(drawn, "NestedList").size(), 0u) << "the texture stands in for the vectors";
    painted(w);
    EXPECT_EQ(targets.renders, 1) << "an unchanged texture is drawn again without rendering";

    w->setScale(1000.0);
    painted(w);
    // The scaled document would be 100000 by 50000. Each side is cut to the limit separately, so
    // the texture becomes square, and the new size costs one more rendering.
    EXPECT_EQ(targets.width, QZSVGWidget::kMaxTargetSize);
    EXPECT_EQ(targets.height, QZSVGWidget::kMaxTargetSize);
    EXPECT_EQ(targets.renders, 2);

    auto* other = load("offscreen-failing", "<rect width=\"100\" height=\"50\" fill=\"#ff0000\"/>");
    other->setParams(p);
    targets.failCreation = true;
    EXPECT_EQ(linesOf(painted(other), "NestedList").size(), 1u) << "a failed target falls back to vectors";
    EXPECT_EQ(other->offscreenFailed, 1);
    targets.failCreation = false;
    // Creation would succeed from here on, so an unchanged count shows that the widget did not try
    // again.
    const int creations = targets.creations;
    EXPECT_EQ(linesOf(painted(other), "NestedList").size(), 1u);
    EXPECT_EQ(targets.creations, creations) << "one failure means vectors for good";

    // The widgets go while the replacement is still installed, so targets they give back reach the
    // renderer that made them.
    delete w;
    delete other;
    toolkit->renderer = saved;
}

} // namespace
} // namespace qz::testing
