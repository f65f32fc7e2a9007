// What the number fields record under a small sheet, against the same primitives drawn by hand: a
// draggable field in its display state (the "draggable" look, no caret) and, after a click, in its editing
// state (the focus border, the caret after the text); the drop-down field with its button at the end and
// the caret glyph centred in the button's icon; and the slider with its field laid over it ("overlay"),
// the text drawn after the track and thumb, with a caret only once Ctrl+press made the text editable. The
// font has fixed metrics (10 px a character, 20 px a row).
#include "EditFieldFixture.h"
#include "PaintedControlsFixture.h"

#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "qz/text/Font.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZNumberEditDropdown.h"
#include "qz/widgets/QZNumberEditSlider.h"

#include <string>

namespace qz::testing {
namespace {

constexpr uint32_t kNumberPaintDragBackground = 0xFF302010u; // #102030 as 0xAABBGGRR
constexpr uint32_t kNumberPaintBackground = 0xFF403020u;     // #203040
constexpr uint32_t kNumberPaintBorder = 0xFF605040u;         // #405060
constexpr uint32_t kNumberPaintFocusBorder = 0xFF0000FFu;    // #ff0000
constexpr uint32_t kNumberPaintInk = 0xFFD0D0D0u;
constexpr uint32_t kNumberPaintCaret = 0xFF00FF00u;
constexpr uint32_t kNumberPaintButton = 0xFF706050u; // #506070
constexpr uint32_t kNumberPaintIcon = 0xFFE0E0E0u;
constexpr uint32_t kNumberPaintTrack = 0xFF111111u;
constexpr uint32_t kNumberPaintThumb = 0xFF777777u;
constexpr uint32_t kNumberPaintOverlayInk = 0xFFEEEEEEu;

constexpr const char* kNumberPaintSheet = R"(
QZNumberEditInt, QZNumberEditDropdown { background-color: #203040; border: 1px solid #405060; padding: 2px 4px;
    color: #d0d0d0; caret-color: #00ff00; }
QZNumberEditInt.draggable { background-color: #102030; }
QZNumberEditInt:focus { border-color: #ff0000; }
QZNumberEditDropdown QZButton { background-color: #506070; padding: 1px 3px; }
QZIcon.caret-down { width: 10px; height: 10px; }
QZIcon.caret-down::after { content: "\f0d7"; color: #e0e0e0; font-family: StyleEditMono; text-align: center; }
QZNumberEditSlider QZSlider { background-color: #111111; height: 12px; }
QZSliderThumb { background-color: #777777; width: 10px; height: 12px; }
QZNumberEditSlider QZNumberEditFloat { color: #eeeeee; caret-color: #00ff00; }
)";

class NumberEditPaint : public HandPaintedFixture<EditFieldFixture> {
protected:
    void SetUp() override {
        HandPaintedFixture<EditFieldFixture>::SetUp();
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(kNumberPaintSheet, *sheet, ui->styleContext);
        ui->styleContext->addStyleSheet(sheet.release(), css::Origin::App, true);
    }
    // The widget painted by its parent, as a frame paints it.
    std::string paintedInPanel(QZWidget* w) {
        list.clear();
        w->getParent()->paintChildrenOffset(&list, PaintProps{}, {0, 0, 400, 300}, w);
        return pmw::printCommands(*graphics, handle);
    }
    std::string byHand() {
        std::string out = drawnByHand();
        expected.clear();
        return out;
    }
    // Moves into a child's rect; `outOf` moves back.
    void into(const QZWidget& w) { expected.translate(float(w.getRect().x), float(w.getRect().y)); }
    void outOf(const QZWidget& w) { expected.translate(-float(w.getRect().x), -float(w.getRect().y)); }
    // A field's CSS box: the background over the 1 px border, which lies outside the rect, then the border.
    void boxByHand(const QZWidget& w, uint32_t background, uint32_t border) {
        const jx::RectT<int32_t> r = w.getRect();
        expected.fillRectI({-1, -1, r.w + 2, r.h + 2}, background);
        expected.beginPath();
        expected.rect(-0.5f, -0.5f, float(r.w + 1), float(r.h + 1));
        expected.stroke(border, 1.0f, 0x10);
    }
    void textByHand(QZEditFieldCustom* f, float x, std::string_view t, uint32_t color) {
        TextDrawParams params(f->getEngine().getFont(), color,
                              TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop);
        f->getEngine().fillTextDrawParams(params);
        qz::drawText(expected, params, x, 0, t);
    }
    // The text of a field (and its caret after `caretAfter` characters, when any) inside its content root
    // and scroll root.
    void contentByHand(QZEditFieldCustom* f, std::string_view t, uint32_t ink, int caretAfter) {
        QZWidget& view = f->getScrollRoot();
        into(*view.getParent());
        into(view);
        textByHand(f, 0, t, ink);
        if (caretAfter >= 0) expected.fillRectI({caretAfter * 10, 0, 2, 20}, kNumberPaintCaret);
        outOf(view);
    }
};

TEST_F(NumberEditPaint, ADraggableFieldInBothStates) {
    auto* f = field<QZNumberEditInt>("n", {10, 10, 100, 28});
    f->setValue(42);
    settle();
    struct Case {
        const char* state;
        Step step;
        bool readOnly;
        uint32_t background, border;
        int caretAfter;
    };
    const Case cases[] = {
        {"display", [] {}, true, kNumberPaintDragBackground, kNumberPaintBorder, -1},
        // A click without travel starts editing with the caret at the end.
        {"editing after a click", click(60, 24), false, kNumberPaintBackground, kNumberPaintFocusBorder, 2},
        // Enter leaves editing; the field keeps the focus.
        {"display again after Enter", press(KeyCode::Enter), true, kNumberPaintDragBackground,
         kNumberPaintFocusBorder, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.step();
        settle();
        ASSERT_EQ(f->isReadOnly(), c.readOnly);
        into(*f);
        boxByHand(*f, c.background, c.border);
        contentByHand(f, "42", kNumberPaintInk, c.caretAfter);
        outOf(*f->getScrollRoot().getParent());
        outOf(*f);
        const std::string want = byHand();
        EXPECT_EQ(paintedInPanel(f), want);
    }
}

// The glyph's font is the one the pseudo-element resolved (the list keeps it); its place, colour and
// glyph are checked against the hand-drawn run.
TEST_F(NumberEditPaint, TheDropDownButtonWithItsCaretIcon) {
    auto* d = field<QZNumberEditDropdown>("d", {10, 10, 120, 28});
    d->setValue(7);
    settle();
    QZButton& button = d->getButton();
    QZWidget* icon = button.getLayout().firstChild();
    while (icon && !typedCast<QZIcon>(icon))
        icon = icon->nextInList();
    ASSERT_NE(icon, nullptr);
    QZWidget& content = *d->getScrollRoot().getParent();
    ASSERT_EQ(button.getParent(), &content) << "the button sits beside the text";
    // At the end of the field's content, after the text's view.
    EXPECT_EQ(button.getRect().x + button.getRect().w, content.getRect().w);
    EXPECT_GE(button.getRect().x, d->getScrollRoot().getRect().x + d->getScrollRoot().getRect().w);
    EXPECT_EQ(icon->getRect().w, 10);

    const std::string got = paintedInPanel(d);
    Font* iconFont = nullptr;
    for (uint32_t i = 0; i < list.keptFontCount(); ++i) {
        auto* font = static_cast<Font*>(list.keptFont(i));
        if (font != d->getEngine().getFont()) iconFont = font;
    }
    ASSERT_NE(iconFont, nullptr) << got;

    into(*d);
    boxByHand(*d, kNumberPaintBackground, kNumberPaintBorder);
    contentByHand(d, "7", kNumberPaintInk, -1);
    into(button);
    expected.fillRectI({0, 0, button.getRect().w, button.getRect().h}, kNumberPaintButton);
    into(*icon->getParent());
    into(*icon);
    // The caret-down code point centred in the icon's box.
    const char* caretDown = "\xEF\x83\x97";
    TextDrawParams params(iconFont, kNumberPaintIcon, TextDrawParams::kAlignCenter | TextDrawParams::kMiddle);
    params.pixelSnapping = 2; // below 144 dpi
    qz::drawText(expected, params, float(icon->getRect().w) / 2, float(icon->getRect().h) / 2, caretDown);
    outOf(*icon);
    outOf(*icon->getParent());
    outOf(button);
    outOf(content);
    outOf(*d);
    EXPECT_EQ(got, byHand());
}

TEST_F(NumberEditPaint, TheOverlayPlacementDrawsTheTextOverTheSlider) {
    auto* s = place(new QZNumberEditSlider, "s", {10, 10, 200, 24});
    s->setFont(mono);
    s->setEditPlacement(QZNumberEditSlider::EditPlacement::Overlay);
    s->setSliderRange(jx::RangeD{0, 100});
    s->setValue(30);
    settle();
    QZNumberEditFloat& edit = s->getEdit();
    QZSlider& slider = s->getSlider();
    struct Case {
        const char* state;
        Step step;
        int caretAfter;
    };
    const Case cases[] = {
        {"read-only over the slider", [] {}, -1},
        // The press lands on the slider, which would take Ctrl+press as a fine drag.
        {"editable after Ctrl+press",
         [&] {
             run({down(110, 22, KeyModifier::Ctrl), up(110, 22)});
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.step();
        settle();
        ASSERT_EQ(edit.isReadOnly(), c.caretAfter < 0);
        into(*s);
        into(s->getLayout());
        into(slider);
        expected.fillRectI({0, 0, slider.getRect().w, slider.getRect().h}, kNumberPaintTrack);
        // The range fill has no rule and draws nothing; the thumb is filled.
        for (QZWidget* part = slider.firstChild(); part; part = part->nextInList()) {
            into(*part);
            if (part == &slider.getThumb())
                expected.fillRectI({0, 0, part->getRect().w, part->getRect().h}, kNumberPaintThumb);
            outOf(*part);
        }
        outOf(slider);
        outOf(s->getLayout());
        into(edit);
        contentByHand(&edit, "30", kNumberPaintOverlayInk, c.caretAfter);
        outOf(*edit.getScrollRoot().getParent());
        outOf(edit);
        outOf(*s);
        const std::string want = byHand();
        EXPECT_EQ(paintedInPanel(s), want);
    }
    // The thumb stands for 30 of 0 … 100.
    const jx::RectT<int32_t> thumb = slider.getThumb().getRect();
    EXPECT_EQ(thumb.x, std::lround(0.3 * (slider.getRect().w - thumb.w)));
}

} // namespace
} // namespace qz::testing
