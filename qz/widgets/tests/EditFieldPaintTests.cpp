// What the edit field's scroll root records, compared as command streams against the same primitives
// drawn by hand: the three caret styles and when no caret shows, the selection under the text, the
// placeholder of an empty field, whitespace marks in the text colour at half alpha, and the overflow fades
// over the whole text area or split at the gutter. The font has fixed metrics (10 px a character, 20 px
// a row), so every position below is counted in characters and rows.
#include "EditFieldFixture.h"
#include "PaintedControlsFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <functional>
#include <string>

namespace qz::testing {
namespace {

// Colours are 0xAARRGGBB. Ink, caret, selection and caret text all differ, so a command painted in
// the wrong role's colour changes the stream and fails the comparison.
constexpr uint32_t kFieldPaintInk = 0xff202020u;
constexpr uint32_t kFieldPaintCaret = 0xff0000ffu;
constexpr uint32_t kFieldPaintSelection = 0x80ff8000u;
constexpr uint32_t kFieldPaintCaretText = 0xffffffffu; // "--text-editor-bg" unset

// A gutter column that takes room and draws nothing.
class FieldPaintGutter : public GutterDecorator {
public:
    // Takes 30 px from the 100 px view, which leaves 70 px for text. With nothing painted here,
    // the expected stream needs no gutter commands except its fades.
    int32_t getWidth(StyleEdit*) override { return 30; }
};

class EditFieldPaint : public HandPaintedFixture<EditFieldFixture> {
protected:
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own removal runs, so the gutter, a
        // member of this fixture, is detached here while its field can still be reached.
        if (gutterOwner) gutterOwner->getEngine().removeGutterDecorator(&gutter);
        HandPaintedFixture<EditFieldFixture>::TearDown();
    }
    // Records the scroll root alone, with the ink handed in as the inherited text colour.
    // Positions are therefore relative to the root, not to the panel.
    std::string paintedRoot(QZEditFieldCustom* f) {
        PaintProps props;
        props.textColor = kFieldPaintInk;
        return painted(&f->getScrollRoot(), props);
    }
    // Draws one run into `expected` with the field's own font and engine parameters, so only
    // position, text and colour are stated by hand. The y is the top of the line box, not the
    // baseline.
    void text(QZEditFieldCustom* f, float x, float y, std::string_view t, uint32_t color = kFieldPaintInk) {
        TextDrawParams params(f->getEngine().getFont(), color,
                              TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop);
        f->getEngine().fillTextDrawParams(params);
        qz::drawText(expected, params, x, y, t);
    }
    // Takes the stream before clearing the list, so that the next case starts from an empty one.
    std::string byHand() {
        std::string out = drawnByHand();
        expected.clear();
        return out;
    }

    FieldPaintGutter gutter;
    // The field whose engine currently holds `gutter`, or null when none does. Non-null means a
    // removal is still due.
    QZEditFieldCustom* gutterOwner = nullptr;
};

// `width` characters of `c` on each of `rows` lines.
std::string fieldPaintRows(int rows, int width) {
    std::string out;
    for (int i = 0; i < rows; ++i)
        out += (i ? "\n" : "") + std::string(size_t(width), char('a' + i));
    return out;
}

TEST_F(EditFieldPaint, CaretSelectionPlaceholderMarksAndFades) {
    using Field = QZEditFieldCustom;
    struct Case {
        const char* name;
        jx::RectT<int32_t> rect;
        std::function<void(Field*)> setUp;      // after the field settled with the font
        std::function<void(Field*)> drawByHand; // into `expected`, in the root's coordinates
    };
    const ScrollFadeStyle fade = makeScrollFadeStyle(kDefaultScrollFadeSize, kDefaultScrollFadeColor);
    auto caretAt = [](Field* f, const char* t, int32_t offset, CaretStyle style) {
        f->setText(t);
        StyleEdit& e = f->getEngine();
        e.caretStyle = style;
        QZWidget::setFocus(f, FocusReason::Programmatic, false);
        e.placeCaretAtOffset(offset, true, true);
        // Forced on so that the blink phase does not decide whether the caret is painted.
        e.caretVisible = true;
    };
    // Six rows of 30 characters in a 100 × 60 view scrolled to (50, 20): rows 1 to 3 show.
    auto scrolledRows = [this](Field* f, bool withGutter) {
        f->setMultiline(true);
        // Without a bar the text keeps the full 100 px, on which the scroll ranges worked out
        // below depend.
        f->setHideScrollbar(true);
        f->setOverflowFadeout(true);
        f->setText(fieldPaintRows(6, 30).c_str());
        if (withGutter) {
            f->getEngine().addGutterDecorator(&gutter, false);
            f->getEngine().updateGutterWidth();
            gutterOwner = f;
        }
        // The scroll range follows from the laid-out text and gutter, so both must be settled
        // before the position is applied.
        settle();
        f->applyScrollPosition({50, 20}, true, false);
    };
    // `textLeft` is 0, or 30 beside the gutter. Row 1 lands at y 0, row 2 at 20 and row 3 at 40,
    // each starting 50 px left of `textLeft`.
    auto rowsByHand = [this](Field* f, int32_t textLeft) {
        expected.save();
        // The clip spans the whole root even with a gutter, so the text starting at x -20 also
        // runs beneath the gutter column.
        expected.intersectClipI({0, 0, 100, 60});
        for (int row = 1; row <= 3; ++row)
            text(f, float(textLeft - 50), float(row * 20 - 20),
                 fieldPaintRows(row + 1, 30).substr(size_t(row) * 31));
        expected.restore();
    };
    const Case cases[] = {
        {"line caret after the text",
         {0, 0, 100, 20},
         [&](Field* f) { caretAt(f, "ab", 2, CaretStyle::Line); },
         [&](Field* f) {
             text(f, 0, 0, "ab");
             expected.fillRectI({20, 0, 2, 20}, kFieldPaintCaret); // max(row / 20, 96 / 48) wide
         }},
        {"block caret repeats its character",
         {0, 0, 100, 20},
         [&](Field* f) { caretAt(f, "ab", 0, CaretStyle::Block); },
         [&](Field* f) {
             text(f, 0, 0, "ab");
             expected.fillRectI({0, 0, 10, 20}, kFieldPaintCaret);
             // The block covers the glyph drawn first, so the character is drawn again on top in
             // the caret text colour.
             text(f, 0, 0, "a", kFieldPaintCaretText);
         }},
        {"block outline at the end is a dash wide",
         {0, 0, 100, 20},
         [&](Field* f) { caretAt(f, "ab", 2, CaretStyle::BlockOutline); },
         [&](Field* f) {
             text(f, 0, 0, "ab");
             // A dash is 10 px in this font, like the other characters, and the outline starts
             // after two of them, at x 20.
             expected.strokeRectI({20, 0, 10, 20}, kFieldPaintCaret, 1.0f);
         }},
        {"a caret blinked off",
         {0, 0, 100, 20},
         [&](Field* f) {
             caretAt(f, "ab", 1, CaretStyle::Line);
             f->getEngine().caretVisible = false;
         },
         [&](Field* f) { text(f, 0, 0, "ab"); }},
        {"no caret without focus",
         {0, 0, 100, 20},
         [&](Field* f) {
             caretAt(f, "ab", 1, CaretStyle::Block);
             QZWidget::setFocus(nullptr, FocusReason::None, false);
             // Turned back on after the focus is gone, so that the missing focus alone keeps the
             // caret away.
             f->getEngine().caretVisible = true;
         },
         [&](Field* f) { text(f, 0, 0, "ab"); }},
        {"no caret when read-only",
         {0, 0, 100, 20},
         [&](Field* f) {
             caretAt(f, "ab", 1, CaretStyle::Line);
             f->setReadOnly(true);
             // As above, the flag is on, which leaves read-only as the sole reason for no caret.
             f->getEngine().caretVisible = true;
         },
         [&](Field* f) { text(f, 0, 0, "ab"); }},
        {"selection under the text",
         {0, 0, 100, 20},
         [&](Field* f) {
             f->setText("abcd");
             f->getEngine().selectRange(1, 3);
         },
         [&](Field* f) {
             // Offsets 1 to 3 cover "bc", from x 10 to x 30. The fill comes first so that the text
             // stays on top.
             expected.fillRectI({10, 0, 20, 20}, kFieldPaintSelection);
             text(f, 0, 0, "abcd");
         }},
        {"placeholder of an empty field at 0.3 of the ink",
         {0, 0, 100, 20},
         [&](Field* f) { f->setPlaceholder("name"); },
         [&](Field* f) {
             LabelText label;
             label.setText("name");
             label.setFont(f->resolvedFont);
             // 0.3 of the opaque alpha 255 is 76.5, rounded up to 77, which is 0x4d.
             label.paintSimple(expected, {0, 0, 100, 20}, 0x4d202020u, TextDecoration{}, 0, 0);
         }},
        {"no placeholder once there is text",
         {0, 0, 100, 20},
         [&](Field* f) {
             f->setPlaceholder("name");
             f->setText("x");
         },
         [&](Field* f) { text(f, 0, 0, "x"); }},
        {"whitespace marks in the ink at half alpha",
         {0, 0, 100, 20},
         [&](Field* f) {
             f->getEngine().setWhitespaceMode(WhiteSpaceVisibility::All);
             f->setText("a b");
         },
         [&](Field* f) {
             text(f, 0, 0, "a");
             // The bytes are UTF-8 for a middle dot, drawn in the space's cell as a run of its own
             // between the letters. Half of 255 is cut down to 127, 0x7f.
             text(f, 10, 0, "\xC2\xB7", 0x7f202020u);
             text(f, 20, 0, "b");
         }},
        {"a marker colour of its own is kept",
         {0, 0, 100, 20},
         [&](Field* f) {
             f->getEngine().setWhitespaceMode(WhiteSpaceVisibility::All);
             f->getEngine().whitespaceMarkerColor = 0xff00ff00u;
             f->setText("a b");
         },
         [&](Field* f) {
             text(f, 0, 0, "a");
             // An explicit marker colour keeps its full alpha; the halving applies to the ink
             // only.
             text(f, 10, 0, "\xC2\xB7", 0xff00ff00u);
             text(f, 20, 0, "b");
         }},
        {"fades over the whole text area",
         {0, 0, 100, 60},
         [&](Field* f) { scrolledRows(f, false); },
         [&](Field* f) {
             rowsByHand(f, 0);
             ScrollInfo info;
             // 30 characters are 300 px in a 100 px view, so maxX is 200; six rows are 120 px in
             // 60, so maxY is 60. Both positions lie strictly inside, so all four edges fade.
             info.x = 50, info.maxX = 200, info.y = 20, info.maxY = 60;
             drawScrollFade(&expected, {0, 0, 100, 60}, info, fade);
         }},
        {"fades split at the gutter",
         {0, 0, 100, 60},
         [&](Field* f) { scrolledRows(f, true); },
         [&](Field* f) {
             rowsByHand(f, 30);
             ScrollInfo info;
             info.x = 50, info.maxX = 230, info.y = 20, info.maxY = 60; // 300 px of text in a 70 px view
             drawScrollFade(&expected, {30, 0, 70, 60}, info, fade);
             // The x range stays zero, so the gutter strip fades only at its top and bottom, since
             // it does not scroll sideways.
             ScrollInfo vertical;
             vertical.y = 20, vertical.maxY = 60;
             drawScrollFade(&expected, {0, 0, 30, 60}, vertical, fade);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the panel is reset, while the previous case's field is still there to
        // be called.
        if (gutterOwner) gutterOwner->getEngine().removeGutterDecorator(&gutter);
        gutterOwner = nullptr;
        resetPanel();
        Field* f = field<QZEditField>("f", c.rect);
        c.setUp(f);
        settle();
        StyleEdit& e = f->getEngine();
        paintedRoot(f); // the first paint copies the style's caret and selection colours
        // Set between the two paints: the first would overwrite them, and the second is the one
        // compared.
        e.caretColor = kFieldPaintCaret;
        e.selectionColor = kFieldPaintSelection;
        // The hand-drawn coordinates assume a root as large as the field, with no room lost to
        // padding or a bar.
        ASSERT_EQ(f->getScrollRoot().getRect().w, c.rect.w);
        ASSERT_EQ(f->getScrollRoot().getRect().h, c.rect.h);
        const std::string got = paintedRoot(f);
        c.drawByHand(f);
        EXPECT_EQ(got, byHand());
    }
    // The last case leaves its gutter attached. Clearing the owner afterwards keeps TearDown from
    // removing it twice.
    if (gutterOwner) gutterOwner->getEngine().removeGutterDecorator(&gutter);
    gutterOwner = nullptr;
}

} // namespace
} // namespace qz::testing
