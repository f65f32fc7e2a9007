// The file browser's rows read back from the recorded command stream: each row's icon fills in the colour
// its icon class is given (open and closed folders, files), the Ext cell's text ends at the cell's right
// edge whatever its length, and the drop-target row fills its highlight at the row's place.
#include "FileBrowserViewFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listviews/QZTreeViewDrag.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qz;

// Painted fills are told apart by colour alone, so the three icon colours and the drop colour must
// all differ. The words are laid out 0xAABBGGRR with full alpha: 0xFF0000A1 is a dark red, not a
// blue.
constexpr uint32_t kOpenColor = 0xFF0000A1u, kClosedColor = 0xFF0000A2u, kFileColor = 0xFF0000A3u;
constexpr uint32_t kDropColor = 0xFF00B000u;

// One recorded command at its place in the browser ("Translate" lines add up).
struct Placed {
    // The sum of the translations before the command. Coordinates the command carries itself stay
    // in `line`, so a reader has to add the two.
    double x, y;
    std::string line;
};

// Splits the printed text into lines, folding each Translate into a running offset instead of
// returning it. After "Translate 10 20" and "Translate 0 5", the next command is placed at 10, 25.
// The offset changes only through Translate lines.
std::vector<Placed> placedCommands(const std::string& text) {
    std::vector<Placed> out;
    double x = 0, y = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; `at` then passes the size and
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        double dx, dy;
        if (std::sscanf(line.c_str(), "Translate %lf %lf", &dx, &dy) == 2) {
            x += dx;
            y += dy;
        } else {
            out.push_back({x, y, std::move(line)});
        }
    }
    return out;
}

// The places of the rectangle fills in `color`, each as "x y".
std::vector<std::string> fillsOf(const std::vector<Placed>& commands, uint32_t color) {
    std::vector<std::string> out;
    for (const Placed& c : commands) {
        float fx, fy, w, h;
        unsigned fill;
        // All five values must parse, which also rejects every line that is not a FillRect.
        // Matches keep the order of the commands, so callers can compare whole vectors.
        if (std::sscanf(c.line.c_str(), "FillRect %f %f %f %f 0x%X", &fx, &fy, &w, &h, &fill) == 5 &&
            fill == color) {
            char place[48];
            // Must use the same "%g %g" format as placeOf, because the tests compare places as
            // strings.
            std::snprintf(place, sizeof place, "%g %g", c.x + fx, c.y + fy);
            out.emplace_back(place);
        }
    }
    return out;
}

// The first glyph's offset in a printed glyph run ("... glyphs N x id cluster ...").
double firstGlyphX(const std::string& run) {
    // Falls back to 0 when the run has no glyphs or cannot be read, which leaves the run's own
    // origin as the start. " glyphs 3 12.5 ..." gives 12.5.
    const size_t at = run.find(" glyphs ");
    unsigned count = 0;
    float x = 0;
    if (at == std::string::npos || std::sscanf(run.c_str() + at, " glyphs %u %f", &count, &x) != 2 ||
        count == 0)
        return 0;
    return x;
}

std::string placeOf(const QZWidget* w, const QZWidget* ancestor) {
    const auto p = w->convertToAncestor({0, 0}, ancestor);
    char place[48];
    std::snprintf(place, sizeof place, "%g %g", double(p.x), double(p.y));
    return place;
}

// Paints a browser into one reusable command list and reads the printed commands back, with a
// sheet that gives each icon class and the drop target a colour of its own.
class FileBrowserPaint : public fbtest::FileBrowserViewFixture {
protected:
    void SetUp() override {
        FileBrowserViewFixture::SetUp();
        graphics = ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        list.listHandle = graphics->createList(0);
        char sheetText[512];
        // The padding in %06X matters: the drop colour becomes 00B000, while an unpadded B000
        // would be read as a four-digit colour with alpha.
        std::snprintf(sheetText, sizeof sheetText,
                      ".fb-icon { min-width: 12px; min-height: 12px; }"
                      ".fb-icon.folder.open { background-color: #%06X; }"
                      ".fb-icon.folder.closed { background-color: #%06X; }"
                      ".fb-icon.file { background-color: #%06X; }"
                      ".tree-drop-target { background-color: #%06X; }",
                      rgbOf(kOpenColor), rgbOf(kClosedColor), rgbOf(kFileColor), rgbOf(kDropColor));
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(sheetText, *sheet, toolkit->rootStyleContext);
        toolkit->rootStyleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    }
    void TearDown() override {
        // The list was created in a context obtained from `ui`, so it is given back before the
        // base fixture tears down.
        list.clear();
        graphics->destroyList(list.listHandle);
        FileBrowserViewFixture::TearDown();
    }
    // 0xAABBGGRR as the sheet's #RRGGBB.
    static unsigned rgbOf(uint32_t word) {
        // Swaps the red and blue bytes and drops alpha: 0xFF0000A1 becomes 0xA10000.
        return ((word & 0xFFu) << 16) | (word & 0xFF00u) | ((word >> 16) & 0xFFu);
    }
    std::vector<Placed> paintBrowser(QZFileBrowser* b) {
        list.clear();
        // Painting with the browser's corner at 0, 0 makes the recorded places comparable with
        // placeOf(widget, b).
        b->paint(&list, PaintProps{}, {0, 0, b->getRect().w, b->getRect().h}, nullptr);
        // The text has to be taken before the list is cleared again.
        std::string text = pmw::printCommands(*graphics, list.listHandle);
        list.clear();
        return placedCommands(text);
    }
    // Walks the row's subtree in tree order and returns the first icon, or null if there is none.
    static QZWidget* iconOf(QZVirtualTreeRow* row) {
        for (QZWidget* w = row; w; w = QZWidget::nextInTreeOrder(w, row, 0))
            if (typedCast<QZIcon>(w)) return w;
        return nullptr;
    }

    pmw::Context* graphics = nullptr;
    DrawList list;
};

TEST_F(FileBrowserPaint, RowIconsFillInTheColourOfTheirClass) {
    makeDir("open/child");
    makeDir("shut/child");
    writeFile("song.wav");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    b->setItemExpanded(indexOf(b, pathOf("open/")), true);
    // The child's row can only be looked up once the expanded folder has been listed.
    ASSERT_TRUE(pumpUntil([&] { return idle() && indexOf(b, pathOf("open/child/")).isValid(); }));
    ASSERT_TRUE(idle());

    struct Case {
        const char* path;
        uint32_t color;
    };
    // Listed from the top row down, because the places are compared in paint order: open/child/
    // comes before shut/ among the closed folders.
    const Case cases[] = {{"open/", kOpenColor},
                          {"open/child/", kClosedColor},
                          {"shut/", kClosedColor},
                          {"song.wav", kFileColor}};
    std::vector<std::string> expected[3];
    for (const Case& c : cases) {
        QZVirtualTreeRow* row = b->rowForItem(indexOf(b, pathOf(c.path)));
        ASSERT_NE(row, nullptr) << c.path;
        QZWidget* icon = iconOf(row);
        ASSERT_NE(icon, nullptr) << c.path;
        ASSERT_GT(icon->getRect().w, 0) << c.path;
        const int slot = c.color == kOpenColor ? 0 : c.color == kClosedColor ? 1 : 2;
        expected[slot].push_back(placeOf(icon, b));
    }
    const std::vector<Placed> commands = paintBrowser(b);
    // Comparing whole vectors also fails on an extra fill, not only on a missing or misplaced one.
    EXPECT_EQ(fillsOf(commands, kOpenColor), expected[0]);
    EXPECT_EQ(fillsOf(commands, kClosedColor), expected[1]);
    EXPECT_EQ(fillsOf(commands, kFileColor), expected[2]);

    // Closed again, the folder paints the closed colour in the same place.
    b->setItemExpanded(indexOf(b, pathOf("open/")), false);
    ASSERT_TRUE(idle());
    // The row is looked up again after collapsing rather than reusing the earlier pointer.
    const std::string openPlace = placeOf(iconOf(b->rowForItem(indexOf(b, pathOf("open/")))), b);
    const std::vector<Placed> closed = paintBrowser(b);
    EXPECT_TRUE(fillsOf(closed, kOpenColor).empty());
    const std::vector<std::string> closedFills = fillsOf(closed, kClosedColor);
    // Only membership is checked, since shut/ fills the closed colour too.
    EXPECT_NE(std::find(closedFills.begin(), closedFills.end(), openPlace), closedFills.end());
}

TEST_F(FileBrowserPaint, ExtTextsEndAtTheCellsRightEdge) {
    struct Case {
        const char* file;
        const char* ext;
    };
    const Case cases[] = {{"a.c", ".c"}, {"b.wav", ".wav"}, {"c.longext", ".longext"}};
    for (const Case& c : cases)
        writeFile(c.file);
    QZFileBrowser* b = makeBrowser(true, {0, 0, 400, 300});
    // Bit n shows column n, so this leaves Name (0) and Ext (1), the column whose cell is read
    // below.
    b->setColumnVisibility(1 | 2);
    ASSERT_TRUE(idle());
    const std::vector<Placed> commands = paintBrowser(b);

    // Each Ext label's glyph run: its start, and where the label's box ends in the browser.
    std::vector<double> starts, rightEdges;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QZVirtualTreeRow* row = b->rowForItem(indexOf(b, pathOf(c.file)));
        ASSERT_NE(row, nullptr);
        auto* ext = typedCast<QZLabel>(QZTreeView::cellWidgetOf(row, 1));
        ASSERT_NE(ext, nullptr);
        ASSERT_EQ(ext->getText().view(), c.ext);
        const auto origin = ext->convertToAncestor({0, 0}, b);
        const double left = origin.x, top = origin.y, bottom = origin.y + ext->getRect().h;
        // Stays below any cell's left edge if no run matches, so the check after the loop fails.
        double start = -1;
        for (const Placed& p : commands) {
            float gx, gy;
            // The word after GlyphRun is skipped; the two numbers are the run's origin.
            if (std::sscanf(p.line.c_str(), "GlyphRun %*s %f %f", &gx, &gy) != 2) continue;
            // The run's glyphs carry the alignment in their own offsets.
            if (p.y + gy < top || p.y + gy > bottom || p.x + gx < left) continue;
            // Together with the checks above, this keeps only runs whose origin lies in this
            // label's box, which shuts out the Name text and the other rows.
            if (p.x + gx > left + ext->getRect().w) continue;
            start = p.x + gx + firstGlyphX(p.line);
        }
        ASSERT_GE(start, left) << "the Ext text is painted inside its cell";
        starts.push_back(start);
        rightEdges.push_back(left + ext->getRect().w);
    }
    // The cells share their right edge; the longer the text, the further left it starts.
    EXPECT_EQ(rightEdges[0], rightEdges[1]);
    EXPECT_EQ(rightEdges[1], rightEdges[2]);
    EXPECT_GT(starts[0], starts[1]);
    EXPECT_GT(starts[1], starts[2]);
    // Growing starts alone would also fit centred text. Centred, the shortest text could not start
    // past the midpoint between the longest text's start and the right edge. With an edge at 400
    // and the longest starting at 340, it must start beyond 370.
    EXPECT_GT(starts[0], (rightEdges[0] + starts[2]) / 2) << "the shortest text sits at the right";
}

TEST_F(FileBrowserPaint, DropTargetRowFillsItsHighlight) {
    makeDir("first");
    makeDir("second");
    makeDir("third");
    QZFileBrowser* b = makeBrowser();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(fillsOf(paintBrowser(b), kDropColor).empty()) << "no row is a drop target yet";
    for (const char* path : {"second/", "third/"}) {
        SCOPED_TRACE(path);
        QZVirtualTreeRow* row = b->rowForItem(indexOf(b, pathOf(path)));
        ASSERT_NE(row, nullptr);
        // The second pass marks third/ without clearing second/ first, so the single expected fill
        // also shows that the mark moved.
        b->setDropTarget(row, TreeDropPosition::Into);
        ASSERT_TRUE(idle());
        // The highlight belongs to the inner row, so its place is expected rather than that of the
        // outer row.
        EXPECT_EQ(fillsOf(paintBrowser(b), kDropColor), std::vector<std::string>{placeOf(&row->innerRow, b)});
    }
    b->clearDropTarget();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(fillsOf(paintBrowser(b), kDropColor).empty());
}

} // namespace
