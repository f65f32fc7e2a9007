// The menus' picture in the default style sheet read back from the recorded command stream: every row's
// columns draw where the layout put them (label, shortcut text or key chips, check and radio marks, the
// item's icon, the sub-menu arrow), an unchecked mark and a disabled row draw faded, a separator row is one
// line across, the highlight fill lies under the selected row only and follows it, and the open combo box
// highlights its selected row in the same fill; the editable combo box draws its frame and, at its right
// end inside the frame, a bare arrow button.
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/menus/QZEditableComboBox.h"
#include "qz/widgets/menus/tests/MenuPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// One drawing command with the place its origin stood at (the "Translate" lines added up) and the alpha
// the "MultiplyAlpha" lines inside open "Save" scopes left.
struct DrawnCommand {
    int32_t x = 0, y = 0;
    float alpha = 1.0f;
    std::string name; // the command's first word
    std::string line; // the whole line
};

std::vector<DrawnCommand> drawnCommands(const std::string& text) {
    std::vector<DrawnCommand> out;
    double x = 0, y = 0;
    std::vector<float> alphas{1.0f};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "Translate") {
            double dx = 0, dy = 0;
            words >> dx >> dy;
            x += dx;
            y += dy;
        } else if (name == "Save") {
            alphas.push_back(alphas.back());
        } else if (name == "Restore") {
            if (alphas.size() > 1) alphas.pop_back();
        } else if (name == "MultiplyAlpha") {
            float factor = 1.0f;
            words >> factor;
            alphas.back() *= factor;
        } else {
            out.push_back({int32_t(std::lround(x)), int32_t(std::lround(y)), alphas.back(), name, line});
        }
    }
    return out;
}

// The commands drawn with their origin at the widget's top left corner.
std::vector<DrawnCommand> drawnAt(const std::vector<DrawnCommand>& all, const QZWidget* w) {
    const jx::RectT<int32_t> r = w->getRootRect();
    std::vector<DrawnCommand> out;
    for (const DrawnCommand& c : all)
        if (c.x == r.x && c.y == r.y) out.push_back(c);
    return out;
}

// The number of glyphs of a "GlyphRun" line; -1 for other lines.
int32_t glyphCount(const DrawnCommand& c) {
    if (c.name != "GlyphRun") return -1;
    const size_t at = c.line.find(" glyphs ");
    return at == std::string::npos ? -1 : std::atoi(c.line.c_str() + at + 8);
}

std::vector<int32_t> glyphRuns(const std::vector<DrawnCommand>& commands) {
    std::vector<int32_t> out;
    for (const DrawnCommand& c : commands)
        if (c.name == "GlyphRun") out.push_back(glyphCount(c));
    return out;
}

// The "FillRect 0 0 w h" lines over the widget's whole rectangle, by their colour.
std::vector<std::string> fillsOver(const std::vector<DrawnCommand>& all, const QZWidget* w) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "FillRect 0 0 %d %d ", w->getRect().w, w->getRect().h);
    std::vector<std::string> out;
    for (const DrawnCommand& c : drawnAt(all, w))
        if (c.line.rfind(prefix, 0) == 0) out.push_back(c.line.substr(std::string(prefix).size()));
    return out;
}

class MenuPaint : public PaintedTreeFixture {
protected:
    std::vector<DrawnCommand> paintRoot() {
        list.clear();
        root->paint(&list, PaintProps{}, {0, 0, kMenuPictureWidth, kMenuPictureHeight}, nullptr);
        return drawnCommands(printed());
    }
    QZVirtualListRow* row(QZMenuWindow* menu, int32_t at) {
        settleTree();
        return menu->getList().getContainer().rowAt(at);
    }
};

TEST_F(MenuPaint, RowsDrawTheirColumnsWhereTheLayoutPutThem) {
    addSheet(defaultStyleSheetText());
    addSheet(".menu-picture-icon { background-color: #00ff00; }");
    QZWidget* r = makeRoot({0, 0, kMenuPictureWidth, kMenuPictureHeight});
    MenuPicture picture;
    picture.build(r, 1.0f, [this] { settleTree(); });
    if (HasFatalFailure()) return;
    const std::vector<DrawnCommand> all = paintRoot();

    struct Case {
        MenuPictureRow row;
        const char* label;
        std::vector<int32_t> checkColumn; // glyph runs of the check column
        float checkAlpha;
        bool icon;                     // the check column fills the item's icon
        std::vector<int32_t> shortcut; // glyph runs of the shortcut column (one per chip)
        std::vector<int32_t> arrow;    // glyph runs of the arrow column
        bool faded;                    // a disabled row draws under an alpha below 1
    };
    const Case cases[] = {
        {kRowSave, "Save", {}, 1, false, {6}, {}, false},
        {kRowFind, "Find", {}, 1, false, {4, 5, 1}, {}, false},
        {kRowWrap, "Wrap lines", {1}, 1, false, {}, {}, false},
        {kRowNarrow, "Narrow", {1}, 1, false, {}, {}, false},
        {kRowWide, "Wide", {1}, 0, false, {}, {}, false},
        {kRowExport, "Export", {}, 1, true, {}, {}, false},
        {kRowDisabled, "Disabled", {}, 1, false, {}, {}, true},
        {kRowRecent, "Recent", {}, 1, false, {}, {1}, false},
    };
    int32_t labelX = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QZVirtualListRow* shown = picture.menu->getList().getContainer().rowAt(c.row);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->getChildCount(), 4);
        QZWidget* check = shown->getChildAt(0);
        QZWidget* label = shown->getChildAt(1);
        QZWidget* shortcut = shown->getChildAt(2);
        QZWidget* arrow = shown->getChildAt(3);

        const std::vector<DrawnCommand> text = drawnAt(all, label);
        EXPECT_EQ(glyphRuns(text), std::vector<int32_t>{int32_t(std::string(c.label).size())});
        for (const DrawnCommand& d : text) {
            if (c.faded)
                EXPECT_TRUE(d.alpha > 0.0f && d.alpha < 1.0f) << d.line;
            else
                EXPECT_FLOAT_EQ(d.alpha, 1.0f) << d.line;
        }
        // Marks, icons or nothing in the check column: every label starts at the same x.
        if (labelX < 0) labelX = label->getRootRect().x;
        EXPECT_EQ(label->getRootRect().x, labelX);

        const std::vector<DrawnCommand> marks = drawnAt(all, check);
        EXPECT_EQ(glyphRuns(marks), c.checkColumn);
        EXPECT_EQ(fillsOver(all, check).size(), c.icon ? 1u : 0u);
        for (const DrawnCommand& d : marks)
            EXPECT_FLOAT_EQ(d.alpha, c.checkAlpha) << d.line;

        std::vector<int32_t> shortcutRuns = glyphRuns(drawnAt(all, shortcut));
        int32_t chipFrames = 0;
        for (QZWidget* chip = shortcut->firstChild(); chip; chip = chip->nextInList()) {
            const std::vector<DrawnCommand> drawn = drawnAt(all, chip);
            for (int32_t n : glyphRuns(drawn))
                shortcutRuns.push_back(n);
            for (const DrawnCommand& d : drawn)
                chipFrames += d.name == "Stroke";
        }
        EXPECT_EQ(shortcutRuns, c.shortcut);
        EXPECT_EQ(chipFrames, c.shortcut.size() > 1 ? int32_t(c.shortcut.size()) : 0)
            << "a framed chip per word";

        EXPECT_EQ(glyphRuns(drawnAt(all, arrow)), c.arrow);
    }

    // The separator row has no columns: it is one line across the menu's width, in the middle of its gap.
    QZVirtualListRow* separator = picture.menu->getList().getContainer().rowAt(kRowSeparator);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->getChildCount(), 0);
    EXPECT_EQ(separator->getRect().h, 1);
    EXPECT_EQ(fillsOver(all, separator).size(), 1u);
    const jx::RectT<int32_t> line = separator->getRootRect(),
                             rowAbove =
                                 picture.menu->getList().getContainer().rowAt(kRowExport)->getRootRect();
    const jx::RectT<int32_t> rowBelow =
        picture.menu->getList().getContainer().rowAt(kRowDisabled)->getRootRect();
    EXPECT_EQ(line.y - (rowAbove.y + rowAbove.h), rowBelow.y - (line.y + line.h));
    EXPECT_GT(line.x, rowAbove.x);
    EXPECT_EQ(line.x + line.w - rowAbove.x, rowAbove.w - (line.x - rowAbove.x))
        << "inset alike on both sides";
    root.reset();
}

TEST_F(MenuPaint, TheHighlightFillsTheSelectedRowOnlyAndFollowsIt) {
    addSheet(defaultStyleSheetText());
    QZWidget* r = makeRoot({0, 0, kMenuPictureWidth, kMenuPictureHeight});
    MenuPicture picture;
    picture.build(r, 1.0f, [this] { settleTree(); });
    if (HasFatalFailure()) return;

    // The open combo box's selected row sets the colour: both lists highlight in the one menu fill.
    std::vector<DrawnCommand> all = paintRoot();
    QZVirtualListRow* chosen = row(picture.dropDown, 1);
    ASSERT_NE(chosen, nullptr);
    const std::vector<std::string> dropFills = fillsOver(all, chosen);
    ASSERT_EQ(dropFills.size(), 1u);
    const std::string highlight = dropFills[0];
    for (int32_t other : {0, 2})
        EXPECT_TRUE(fillsOver(all, row(picture.dropDown, other)).empty()) << other;

    struct Case {
        const char* name;
        MenuPictureRow selected;
    };
    const Case cases[] = {
        {"the first row, as built", kRowSave},
        {"a checked row", kRowWrap},
        {"the sub-menu row", kRowRecent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picture.menu->selectRow(c.selected, false);
        for (int i = 0; i < 3; ++i)
            settleTree();
        all = paintRoot();
        for (int32_t at = 0; at < kMenuPictureRows; ++at) {
            if (at == kRowSeparator) continue;
            const std::vector<std::string> fills = fillsOver(all, row(picture.menu, at));
            if (at == c.selected)
                EXPECT_EQ(fills, std::vector<std::string>{highlight}) << at;
            else
                EXPECT_TRUE(fills.empty()) << at;
        }
    }
    root.reset();
}

TEST_F(MenuPaint, TheEditableComboBoxDrawsABareArrowButtonInsideItsFrame) {
    addSheet(defaultStyleSheetText());
    QZWidget* r = makeRoot({0, 0, kMenuPictureWidth, kMenuPictureHeight});
    auto* box = new QZEditableComboBox;
    r->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
    box->setRect({20, 20, 160, 24});
    box->appendItem(QZID(1), jx::ImmutableString("Apple"));
    box->setText(jx::ImmutableString("Apple"));
    const std::string before = backend.text();
    for (int i = 0; i < 4; ++i)
        settleTree();
    const std::vector<DrawnCommand> all = paintRoot();

    QZEditableComboBoxButton& button = box->getButton();
    const jx::RectT<int32_t> frame = box->getRootRect(), inside = button.getRootRect();
    ASSERT_GT(inside.w, 0);
    ASSERT_GT(inside.h, 0);
    EXPECT_EQ(inside.x + inside.w, frame.x + box->getPaddingRect().x + box->getPaddingRect().w)
        << "at the right end";
    EXPECT_LT(inside.x + inside.w, frame.x + frame.w) << "inside the frame";
    int32_t frames = 0;
    for (const DrawnCommand& d : drawnAt(all, box))
        frames += d.name == "Stroke";
    EXPECT_EQ(frames, 1) << "the box draws its frame";
    for (const DrawnCommand& d : drawnAt(all, &button))
        EXPECT_TRUE(d.name == "GlyphRun") << "the button draws no box of its own: " << d.line;
    ASSERT_EQ(button.getChildCount(), 1);
    EXPECT_EQ(glyphRuns(drawnAt(all, button.getChildAt(0))), std::vector<int32_t>{1}) << "the arrow";

    // The headless toolkit has no font files: falling back to the dummy font is the one announced warning.
    std::string logged = backend.text().substr(before.size());
    const std::string announced = "Warning: No fonts registered. Using dummy font fallback.\n";
    if (const size_t at = logged.find(announced); at != std::string::npos) logged.erase(at, announced.size());
    EXPECT_EQ(logged, "");
    root.reset();
}

} // namespace
} // namespace qz::testing
