// What the editor's scroll root records: the caret-line fill (none while text is selected), an
// indentation guide, the gutter background, the numbers with the caret's in the active colour, and the
// find bar's marker fills. Fills are compared in order; numbers are counted by colour.
#include "TextEditorFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/widgets/SearchBox.h"
#include "qz/widgets/editor/QZTextEditor.h"
#include "qz/widgets/tests/PaintedControlsFixture.h"

#include <cstdio>
#include <sstream>

namespace qz::testing {
namespace {

// Every colour here is different, so a recorded command can be traced to the part that drew it by
// its colour alone.
constexpr uint32_t kEdPaintLine = 0xff111111u;
constexpr uint32_t kEdPaintGuide = 0xff222222u;
constexpr uint32_t kEdPaintMarker = 0xff333333u;
constexpr uint32_t kEdPaintActiveMarker = 0xff444444u;
constexpr uint32_t kEdPaintCaretLine = 0xff555555u;
constexpr uint32_t kEdPaintNumber = 0xff666666u;
constexpr uint32_t kEdPaintActiveNumber = 0xff777777u;
constexpr uint32_t kEdPaintGutter = 0xff262223u; // the gutter variable's default

// Must reproduce the recorder's text exactly, including eight upper-case hex digits, since fills
// are compared as strings. Even four 11-character integers need only 67 characters, so the buffer
// suffices.
std::string edPaintFill(int x, int y, int w, int h, uint32_t color) {
    char line[96];
    std::snprintf(line, sizeof line, "FillRect %d %d %d %d 0x%08X", x, y, w, h, color);
    return line;
}

class TextEditorPaint : public HandPaintedFixture<TextEditorFixture> {
protected:
    QZTextEditor* paintedEditor(const char* text) {
        QZTextEditor* e = field<QZTextEditor>("editor", {0, 0, 400, 300});
        e->setText(jx::ImmutableString::fromView(text));
        settle();
        // The colours are written after settle(), so nothing applied while settling can replace
        // them.
        e->getLineHighlighter().color = kEdPaintLine;
        e->getIndentGuideHighlighter().guideColor = kEdPaintGuide;
        e->getLineNumberDecorator().color = kEdPaintNumber;
        e->getLineNumberDecorator().activeColor = kEdPaintActiveNumber;
        return e;
    }
    // The fill commands of one paint of the scroll root, and the text runs' colours counted.
    std::vector<std::string> fills(QZTextEditor* e) {
        const std::string all = painted(&e->getScrollRoot(), PaintProps{});
        std::vector<std::string> out;
        std::istringstream lines(all);
        std::string line;
        // Cleared on each call, so runsIn() counts only the most recent paint and has to be called
        // after fills().
        runColors.clear();
        while (std::getline(lines, line)) {
            if (line.rfind("FillRect", 0) == 0) out.push_back(line);
            if (line.rfind("GlyphRun", 0) == 0) {
                std::istringstream f(line);
                std::string tag, font, x, y, color;
                // The colour is the fifth field of a glyph run, after the tag, font, x and y.
                f >> tag >> font >> x >> y >> color;
                runColors.push_back(color);
            }
        }
        return out;
    }
    // Formats the colour as the recorder does, so the comparison is between equal strings.
    int runsIn(uint32_t color) const {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", color);
        return int(std::count(runColors.begin(), runColors.end(), std::string(text)));
    }
    std::vector<std::string> runColors;
};

TEST_F(TextEditorPaint, LineGuideGutterAndNumbers) {
    QZTextEditor* e = paintedEditor("a\n\tb\n\tc\nd");
    StyleEdit& engine = e->getEngine();
    engine.placeCaret(engine.getBlock(0), 0, false, true);
    // Rows are 20 high here, so line n, counted from zero, starts at top + 20 * n. x0 is where
    // text begins, to the right of the gutter and shifted by the scroll position.
    const int32_t top = engine.paddingTop - engine.scrollY;
    const int32_t x0 = engine.paddingLeft + engine.getGutterWidth() - engine.scrollX;
    ASSERT_EQ(engine.getGutterWidth(), 60);
    const std::vector<std::string> plain = fills(e);
    // The caret is in the first line, so its fill covers the first row over the whole view width.
    // The two indented lines share one guide, 1 wide and 40 high, starting at the second row.
    const std::vector<std::string> expected = {
        edPaintFill(0, top, engine.getViewWidth(), 20, kEdPaintLine),
        edPaintFill(x0, top + 20, 1, 40, kEdPaintGuide),
    };
    // Must stop the test when there are fewer than three fills, because the lines below index up
    // to plain[2].
    ASSERT_GE(plain.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(plain.begin(), plain.begin() + 2), expected);
    // The third fill is the gutter: it starts at x 0, is 60 wide and ends in the gutter colour.
    // Its y and height are not compared.
    EXPECT_EQ(plain[2].substr(0, 11), "FillRect 0 ");
    EXPECT_NE(plain[2].find(" 60 "), std::string::npos) << plain[2];
    // The prefix "FillRect 0 0 0 0" is 16 characters long, so substr(16) leaves a space and the
    // colour, which matches a fill of any position and size.
    EXPECT_TRUE(plain[2].ends_with(edPaintFill(0, 0, 0, 0, kEdPaintGutter).substr(16))) << plain[2];
    // Four lines give four numbers: the caret's line in the active colour and the other three in
    // the normal one.
    EXPECT_EQ(runsIn(kEdPaintActiveNumber), 1);
    EXPECT_EQ(runsIn(kEdPaintNumber), 3);

    // With a selection the caret line is not filled; the guide stays.
    engine.selectRange(0, 3);
    const std::vector<std::string> selected = fills(e);
    // Counted over the whole list instead of by index, because dropping the caret-line fill shifts
    // the positions of the others.
    EXPECT_EQ(std::count(selected.begin(), selected.end(), expected[0]), 0);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), expected[1]), 1);
}

// Covers drawing order: the caret line's fill has to come before the active marker in the same
// row, or it would paint over the marker.
TEST_F(TextEditorPaint, FindMarkersKeepTheCaretLineVisible) {
    QZTextEditor* e = paintedEditor("xb\nab\nb");
    EXPECT_TRUE(EditFieldFixture::runCommand(e, "find"));
    SearchBox* bar = e->getSearchBox();
    auto& markers = bar->getMarkers();
    // Set after the find command, because opening the bar gives the markers their colours.
    markers.markerColor = kEdPaintMarker;
    markers.activeMarkerColor = kEdPaintActiveMarker;
    markers.caretLineColor = kEdPaintCaretLine;
    // The caret goes to the start of the second line before the search, so the match chosen is the
    // "b" at offset 4 and not the one at offset 1.
    e->getEngine().placeCaret(e->getEngine().getBlock(1), 0, false, true);
    bar->getFindField()->setText(jx::ImmutableString::fromView("b"));
    bar->updateSearch(true); // selects "b" in the second line
    StyleEdit& engine = e->getEngine();
    const int32_t top = engine.paddingTop - engine.scrollY;
    const int32_t x0 = engine.paddingLeft + engine.getGutterWidth() - engine.scrollX;
    // Only the marker highlighter's fills: its three colours.
    std::vector<std::string> got;
    for (const std::string& f : fills(e))
        for (uint32_t color : {kEdPaintMarker, kEdPaintActiveMarker, kEdPaintCaretLine})
            if (f.ends_with(edPaintFill(0, 0, 0, 0, color).substr(16))) got.push_back(f);
    // Characters are 10 wide. In the first two lines "b" is the second character, at x0 + 10; in
    // the third it is the first, at x0. The fills run from top to bottom, and only the selected
    // match has the active colour.
    const std::vector<std::string> expected = {
        edPaintFill(x0 + 10, top, 10, 20, kEdPaintMarker),
        edPaintFill(0, top + 20, engine.getViewWidth(), 20, kEdPaintCaretLine),
        edPaintFill(x0 + 10, top + 20, 10, 20, kEdPaintActiveMarker),
        edPaintFill(x0, top + 40, 10, 20, kEdPaintMarker),
    };
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace qz::testing
