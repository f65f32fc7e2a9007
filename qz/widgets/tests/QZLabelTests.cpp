// The label and its text record on the dummy font (every character advances 1300/2048 em): measuring,
// alignment, elision, transforms, spacing, DPI snapping, ligature requests and the re-measure when the
// face's table arrives, hit testing and the paint stream of shadows and decorations, compared with the same
// primitives drawn by hand.
#include "PaintedControlsFixture.h"

#include "qz/css/StyleStore.h"
#include "qz/css/ValueHandles.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/FontRendererDummy.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/widgets/QZLabel.h"

#include <cmath>
#include <string>

namespace qz::testing {
namespace {

constexpr float kPx = 20.0f;
// One character's advance at 20 px, rounded as whole-pixel snapping rounds it.
const int32_t kAdvance = int32_t(std::lround(FontRendererDummy::kAdvance / 2048.0f * kPx));

FontDescription font20() {
    FontDescription d;
    d.setSizePx(kPx);
    return d;
}

class Labels : public PaintedControlsFixture {
public:
    // The font is assigned directly instead of coming from a style. The caller may delete the
    // label itself, as the table-driven tests do after each case.
    QZLabel* label(const char* text, jx::RectT<int32_t> r) {
        auto* l = place(new QZLabel, "label", r);
        l->resolvedFont = font20();
        l->setText(jx::ImmutableString(text));
        return l;
    }
    // Text drawn by hand with the label's font at whole-pixel advances.
    TextDrawParams params(QZLabel* l, uint32_t color, const jx::RectT<int32_t>& clip) {
        // The font is taken from the label's own text record. The tests paint the label before
        // they call this, so both sides draw with the same font.
        TextDrawParams p(l->getLabelText().getFont(), color,
                         TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop);
        p.pixelSnapping = 2;
        p.setBounds(clip);
        return p;
    }
};

TEST(LabelTextTransform, OnlyAsciiLettersChange) {
    struct Case {
        uint8_t keyword;
        const char* in;
        const char* out;
    };
    // The keywords act as upper case (38), lower case (39), a capital at the start of each word
    // (40) and no change (41). For 40, the whitespace characters listed here start a new word, but
    // a hyphen does not, so "x-ray" becomes "X-ray".
    const Case cases[] = {
        {38, "straße über", "STRAßE üBER"},
        {39, "ÀB CD", "Àb cd"},
        {40, "hello world", "Hello World"},
        {40,
         "\xc3\xa9"
         "clair bon",
         "\xc3\xa9"
         "clair Bon"}, // a word starting with a non-ASCII letter stays
        {40, "a\tb\nc\rd\fe  f", "A\tB\nC\rD\fE  F"},
        {40, "x-ray 2nd", "X-ray 2nd"},
        {41, "abc", "abc"},
        {38, "\xff\x80\xe9", "\xff\x80\xe9"}, // bytes above 0x7F are never mapped
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyTextTransform(jx::ImmutableString(c.in), c.keyword).view(), c.out) << c.in;
}

TEST_F(Labels, MeasuresTheDisplayedText) {
    struct Case {
        const char* text;
        bool startAtNewline;
        bool squeezable;
        int32_t chars; // the displayed characters
    };
    // With startAtNewline the text after the newline counts: "ab\ncdef" shows 4 characters and
    // "ab\n" shows none. Text without a newline is shown whole.
    const Case cases[] = {
        {"", false, false, 0},        {"abc", false, false, 3}, {"abc", false, true, 3},
        {"ab\ncdef", true, false, 4}, {"abcd", true, false, 4}, {"ab\n", true, false, 0},
    };
    for (const Case& c : cases) {
        QZLabel* l = label(c.text, {0, 0, 200, 40});
        l->setStartAtNewline(c.startAtNewline);
        l->setSqueezable(c.squeezable);
        const PreferredSize s = l->getPreferredContentSize(packAvailable(100, 100));
        const Font* font = l->getLabelText().getFont();
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(s.prefWidth, c.chars * kAdvance) << c.text;
        // Squeezing lowers the minimum to 0 and leaves the preferred width alone: "abc" still
        // prefers 3 * 13 = 39 px.
        EXPECT_EQ(s.minWidth, c.squeezable ? 0 : c.chars * kAdvance) << c.text;
        // The height is one line even for the empty text, and the maximum equals it, so a label
        // does not ask to grow in height.
        EXPECT_EQ(s.prefHeight, int32_t(std::lround(font->lineHeight))) << c.text;
        EXPECT_EQ(s.maxHeight, s.prefHeight) << c.text;
        delete l;
    }
}

TEST_F(Labels, SettersInvalidateOnlyOnChange) {
    QZLabel* l = label("abc", {0, 0, 200, 40});
    // Measuring and laying out first brings the layout level back to 0 and marks the text as
    // measured. Without that, the checks below could not tell an unchanged text from a changed
    // one.
    l->getPreferredContentSize(0);
    root->layoutNow();
    l->setText(jx::ImmutableString("abc"));
    EXPECT_EQ(l->getLayoutLevel(), 0) << "the same text again";
    EXPECT_TRUE(l->getLabelText().isMeasured());
    l->setText(jx::ImmutableString("abcd"));
    EXPECT_EQ(l->getLayoutLevel(), 3);
    EXPECT_FALSE(l->getLabelText().isMeasured());

    l->scale = 1.5f;
    // The setters take unscaled values and the record stores them multiplied by the scale: 2 * 1.5
    // = 3 and 4 * 1.5 = 6.
    l->setLetterSpacing(2.0f);
    EXPECT_FLOAT_EQ(l->getLabelText().letterSpacing, 3.0f);
    l->setWordSpacing(4.0f);
    EXPECT_FLOAT_EQ(l->getLabelText().wordSpacing, 6.0f);
}

TEST_F(Labels, LigaturesAreRequestedAndArriveWithOneRemeasure) {
    // The font-feature settings of a style sheet: any non-empty list wants ligatures.
    static const css::CSSValue features[] = {css::CSSValue::integer(1)};
    const uint16_t featureHandle = css::registerValueHandle(features, 1);
    // In the cases below 0 means no feature settings, so a registered list must get another
    // handle.
    ASSERT_NE(featureHandle, 0);
    struct Case {
        const char* what;
        uint8_t mode;
        uint16_t features;
        bool asks;
    };
    // Either route is enough to ask for ligatures: mode 2 on the text record, or a feature list
    // passed along with the text transform.
    const Case cases[] = {
        {"plain text asks nothing", 0, 0, false},
        {"ligature mode 2", 2, 0, true},
        {"font-feature settings", 0, featureHandle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZLabel* l = label("office", {0, 0, 300, 40});
        LabelText& text = l->getLabelText();
        text.setLigatureMode(c.mode);
        l->setTextTransform(0, c.features);
        // The first measure makes the label choose its font, which the next line needs to reach
        // the face.
        l->getPreferredContentSize(0);
        Face* face = text.getFont()->face;
        ASSERT_NE(face, nullptr);

        // A new font asks its face (the dummy renderer has no tables: it answers "none" at once).
        face->ligatureState = 0;
        FontDescription bigger = font20();
        bigger.setSizePx(30.0f);
        // The size differs from the 20 px font, so setFont reports a change. The state is then
        // read from the face found through the old font, because both sizes use that one face.
        EXPECT_TRUE(text.setFont(bigger));
        EXPECT_EQ(face->ligatureState != 0, c.asks);
        // The feature list raises the effective mode to 2 although the mode itself stays 0.
        EXPECT_EQ(text.effectiveLigatureMode(), c.asks ? 2 : 0);

        // The table arrives: the next paint asks for a layout, and the next measure measures again,
        // once. The letter spacing was changed behind the cache's back, so only a re-measure shows it.
        text.measure();
        const int32_t before = text.width();
        text.letterSpacing = 10.0f;
        face->ligatureState = 2;
        // The pending layout is done first, so a level of 3 after the paint can have come from
        // that paint alone.
        root->layoutNow();
        painted(l);
        EXPECT_EQ(l->getLayoutLevel() == 3, c.asks);
        text.measure();
        // The spacing set to 10 shows up as a larger width if the text was really measured again.
        // Text that asked for no ligatures keeps its old width.
        EXPECT_EQ(text.width() > before, c.asks);
        EXPECT_EQ(text.ligaturesSeen(), c.asks);
        text.letterSpacing = 20.0f;
        const int32_t after = text.width();
        text.measure();
        EXPECT_EQ(text.width(), after) << "measured again only once";
        // The state forced above is replaced before the next case, so the face is not left
        // claiming a table.
        face->ligatureState = 255;
        delete l;
    }
}

TEST_F(Labels, SnapsToWholePixelsBelow144Dpi) {
    struct Case {
        float scale;
        int32_t snapping;
    };
    // 144 dpi is a scale of 1.5, so 1.49 and 1.5 sit on the two sides of the limit.
    const Case cases[] = {{1.0f, 2}, {1.49f, 2}, {1.5f, 1}, {2.0f, 1}};
    for (const Case& c : cases) {
        QZLabel* l = label("abcdefg", {0, 0, 200, 40});
        // The font was assigned by hand and stays at 20 px, so the scale changes nothing but the
        // rounding.
        l->scale = c.scale;
        const int32_t width = l->getPreferredContentSize(0).prefWidth;
        EXPECT_EQ(l->getLabelText().snapping, c.snapping) << c.scale;
        // Seven exact advances are about 88.9 px, rounded up to 89. Snapped to whole pixels they
        // are 7 * 13 = 91.
        const float exact = 7 * FontRendererDummy::kAdvance / 2048.0f * kPx;
        EXPECT_EQ(width, c.snapping == 2 ? 7 * kAdvance : int32_t(std::ceil(exact))) << c.scale;
        delete l;
    }
}

TEST_F(Labels, TextOriginAlignsAndClamps) {
    struct Case {
        int32_t align;
        uint8_t ellipsis;
        int32_t direction;
        // r is the text rectangle the result must stay in, and a is the area the text is aligned
        // to. They differ in one row: right-aligned in a, the text would start at 250 - 39 = 211,
        // and r pulls it back to 110 - 39 = 71.
        jx::RectT<int32_t> r, a;
        jx::Vec2T<int32_t> origin;
        int32_t defaultAlign = 1;
    };
    const int32_t w = 3 * kAdvance;
    const Case cases[] = {
        {1, 0, 0, {0, 0, 100, 30}, {0, 0, 100, 30}, {0, 0}},
        {3, 0, 0, {0, 0, 100, 30}, {0, 0, 100, 30}, {100 - w, 0}},
        {2, 0, 0, {0, 0, 100, 30}, {0, 0, 100, 30}, {(100 - w) / 2, 0}},
        {0, 0, 0, {0, 0, 100, 30}, {0, 0, 100, 30}, {0, 0}},                // the default alignment
        {0, 0, 0, {0, 0, 100, 30}, {0, 0, 100, 30}, {(100 - w) / 2, 0}, 0}, // undefined everywhere: centred
        {1, 1, 0, {0, 0, 100, 30}, {0, 0, 100, 30}, {100 - w, 0}},          // start ellipsis: right, always
        {3, 0, 0, {10, 0, 100, 30}, {-50, 0, 300, 30}, {110 - w, 0}},       // kept inside the text rect
        {1, 0, 0, {10, 0, 20, 30}, {10, 0, 20, 30}, {10, 0}},               // wider than the rect: left wins
        {1, 0, 2, {0, 0, 30, 100}, {0, 0, 30, 100}, {0, 0}},
        {1, 0, 1, {0, 0, 30, 100}, {0, 0, 30, 100}, {0, w}}, // up: the run starts at its bottom
    };
    for (const Case& c : cases) {
        QZLabel* l = label("abc", {0, 0, 200, 40});
        LabelText& t = l->getLabelText();
        // The fields below are written straight into the text record, past the label's setters, so
        // the font has to be there before measure() is called by hand.
        l->ensureFont();
        t.textAlign = c.align;
        t.ellipsisMode = c.ellipsis;
        t.textDirection = c.direction;
        t.measure();
        const int32_t h = t.height();
        const jx::Vec2T<int32_t> o = t.textOrigin(c.r, c.a, c.defaultAlign);
        // The table holds the position along the run. The position across it depends on the
        // measured height, so it is worked out here: y for horizontal text, x for the two vertical
        // directions.
        const int32_t y = c.direction == 0 ? (c.r.h - h) / 2 + c.r.y - t.verticalOffset : c.origin.y;
        const int32_t x = c.direction == 0 ? c.origin.x : (c.r.w - h) / 2 + c.r.x;
        EXPECT_EQ(o.x, x) << c.align << " " << int(c.ellipsis) << " " << c.direction;
        EXPECT_EQ(o.y, y) << c.align << " " << int(c.ellipsis) << " " << c.direction;
        delete l;
    }
}

TEST_F(Labels, ElidesAtEitherEnd) {
    // "abcdefgh" (8 glyphs) in 70 px: "..." takes 3 advances, leaving 70 - 39 = 31 px of glyphs.
    struct Case {
        const char* name;
        uint8_t mode;
        int32_t width;
        uint32_t first, end; // the glyphs kept
        float glyphX, dotsX; // where the kept run and "..." are drawn (dotsX < -1000: not drawn)
    };
    const float a = float(kAdvance);
    // 31 px hold two glyphs of 13 px. At the start, the kept run ends at 70, so it begins at 70 -
    // 26 = 44 with the dots 39 px before it, at 5. The kept glyphs still have their places in the
    // full run, where the seventh lies at 78, so the run is drawn from 44 - 78 = -34.
    const Case cases[] = {
        {"end", 0, 70, 0, 2, 0.0f, 2 * a},
        {"start", 1, 70, 6, 8, 70 - 2 * a - 6 * a, 70 - 2 * a - 3 * a},
        {"narrower than the ellipsis", 0, 30, 0, 0, 0.0f, -9999.0f},
        {"start, narrower than the ellipsis", 1, 30, 8, 8, 0.0f, -9999.0f},
        {"just one glyph beside the ellipsis", 0, 3 * kAdvance + kAdvance, 0, 1, 0.0f, a},
    };
    for (const Case& c : cases) {
        QZLabel* l = label("abcdefgh", {0, 0, c.width, 30});
        l->setEllipsisMode(c.mode);
        PaintProps props;
        props.textColor = 0xFF0000FFu;
        const std::string stream = painted(l, props);
        LabelText& t = l->getLabelText();
        const jx::RectT<int32_t> r{0, 0, c.width, 30};
        const int32_t y = (30 - t.height()) / 2 - t.verticalOffset;
        TextDrawParams p = params(l, props.textColor, r);
        expected.clear();
        TextDrawParams unclipped = p;
        // Clipping is switched off so that all 8 glyphs are laid out, including those beyond the
        // label's width.
        unclipped.flags |= TextDrawParams::kNoClip;
        GlyphVector run;
        layoutText(run, unclipped, 0.0f, "abcdefgh");
        ASSERT_EQ(run.size(), 8u);
        // The streams are compared as text, so the order counts: cut at the end, the glyphs come
        // before the dots, and cut at the start, the dots come first.
        if (c.mode == 0) {
            if (c.end > c.first) {
                GlyphVector kept;
                for (uint32_t i = c.first; i < c.end; ++i)
                    kept.push(run[i].x, run[i].glyph);
                drawGlyphRun(expected, c.glyphX, float(y), p, kept);
            }
            if (c.dotsX > -1000) drawText(expected, p, c.dotsX, float(y), "...");
        } else {
            if (c.dotsX > -1000) drawText(expected, p, c.dotsX, float(y), "...");
            if (c.end > c.first) {
                GlyphVector kept;
                for (uint32_t i = c.first; i < c.end; ++i)
                    kept.push(run[i].x, run[i].glyph);
                drawGlyphRun(expected, c.glyphX, float(y), p, kept);
            }
        }
        EXPECT_EQ(stream, drawnByHand()) << c.name;
        EXPECT_TRUE(l->getTooltip(nullptr)) << c.name << ": cut text offers itself as tooltip";
        delete l;
    }
}

TEST_F(Labels, ShadowsPaintUnderTheTextInOrderThenDecorations) {
    QZLabel* l = label("ab", {0, 0, 100, 30});
    l->scale = 1.5f;
    // The shadow takes a pointer to this array and a count, so the array must live until the label
    // has been painted.
    css::ShadowLayer more[2];
    more[0] = {2, 2, 0, 0, 0xFF00FF00u, 0};
    // -1 * 1.5 = -1.5 becomes -2 and 3 * 1.5 = 4.5 becomes 5, so halves are rounded away from
    // zero.
    more[1] = {-1, 3, 0, 0, 0xFF0000FFu, 0};
    PaintProps props;
    props.textColor = 0xFF112233u;
    props.textAlign = 1;
    props.textShadow = {4, 5, 0xFFFF0000u, more, 2, 1};
    props.textDecoration.lines = 0x2 | 0x8; // underline and line-through
    const std::string stream = painted(l, props);

    LabelText& t = l->getLabelText();
    const jx::RectT<int32_t> r{0, 0, 100, 30};
    const int32_t y = (30 - t.height()) / 2 - t.verticalOffset;
    expected.clear();
    // Text and clip rectangle move by the same offset, so a shadow is cut in the same place
    // relative to its letters as the text itself.
    auto text = [&](int32_t dx, int32_t dy, uint32_t color) {
        TextDrawParams p = params(l, color, {r.x + dx, r.y + dy, r.w, r.h});
        // At scale 1.5 the label no longer snaps to whole pixels, so the value set by params() is
        // replaced by the label's own.
        p.pixelSnapping = uint32_t(t.snapping);
        drawText(expected, p, float(dx), float(y + dy), "ab");
    };
    text(-2, 5, 0xFF0000FFu); // the last further layer first, scaled by 1.5 and rounded
    text(3, 3, 0xFF00FF00u);
    text(4, 5, 0xFFFF0000u); // the first layer, already in device pixels
    text(0, 0, props.textColor);
    const float fontHeight = t.getFont()->lineHeight;
    // A line is a fourteenth of the line height thick, but at least one pixel.
    const float thickness = std::max(fontHeight / 14.0f, 1.0f);
    // The underline lies one line height below the text's top and the line-through at half of
    // that. Both follow the text in the stream and therefore cover it.
    drawTextDecoration(expected,
                       {0.0f, float(y) + fontHeight, float(t.width()), thickness, props.textColor, 0});
    drawTextDecoration(expected,
                       {0.0f, float(y) + fontHeight / 2, float(t.width()), thickness, props.textColor, 0});
    EXPECT_EQ(stream, drawnByHand());
}

TEST_F(Labels, HitOnlyTextPassesClicksBesideTheText) {
    struct Case {
        bool onlyText;
        int32_t x;
        int32_t code;
    };
    // "abc" is 39 px wide and starts at 0, so x = 38 is the last column that hits the text and x =
    // 39 the first that passes through.
    const Case cases[] = {
        {true, 0, HitCode::WidgetAndChildren},       {true, 3 * kAdvance - 1, HitCode::WidgetAndChildren},
        {true, 3 * kAdvance, HitCode::ChildrenOnly}, {true, 90, HitCode::ChildrenOnly},
        {false, 90, HitCode::WidgetAndChildren},
    };
    for (const Case& c : cases) {
        QZLabel* l = label("abc", {0, 0, 100, 30});
        l->setHitOnlyText(c.onlyText);
        painted(l); // the hit test aligns as the last paint did
        EXPECT_EQ(l->hitTest({c.x, 10}, false), c.code) << c.onlyText << " " << c.x;
        delete l;
    }
}

TEST_F(Labels, EmptyAndHugeTexts) {
    QZLabel* l = label("", {0, 0, 100, 30});
    EXPECT_EQ(painted(l), "");
    EXPECT_FALSE(l->getTooltip(nullptr));
    // The text has 1,048,576 characters and its newline at index 500, so 1,048,075 of them remain
    // to be measured once startAtNewline is set.
    std::string big(1 << 20, 'x');
    big[500] = '\n';
    l->setText(jx::ImmutableString(big.data(), big.size()));
    l->setStartAtNewline(true);
    const PreferredSize s = l->getPreferredContentSize(0);
    // At 13 px each, the width is above 13 million, which still fits in 32 bits. The check would
    // catch a result that wrapped to a negative number.
    EXPECT_GT(s.prefWidth, 100);
    painted(l);
    EXPECT_TRUE(l->getTooltip(nullptr));
}

} // namespace
} // namespace qz::testing
