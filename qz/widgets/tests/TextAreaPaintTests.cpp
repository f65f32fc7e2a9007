// What the text area records: rows cut with "..." at their end or start, "..." alone, rows left uncut
// when "..." does not fit, right alignment in start mode, a coloured style run split from the plain text,
// the selection across a line break, and glyphs snapped as the display's resolution asks. The expected lists
// are drawn by hand with the fixed-metrics font (10 px a character, baseline 16 px below the row top).
#include "EditFieldFixture.h"

#include "qz/core/UIContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/TextLayout.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/QZTextAreaScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr uint32_t kAreaInk = 0xff202020u;
constexpr float kAreaBaseline = 16.0f;

class TextAreaPaint : public EditFieldFixture {
protected:
    void SetUp() override {
        EditFieldFixture::SetUp();
        graphics = ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        handle = graphics->createList(0);
        expectedHandle = graphics->createList(0);
        list.listHandle = handle;
        expected.listHandle = expectedHandle;
        props.textColor = kAreaInk;
    }
    void TearDown() override {
        list.clear();
        expected.clear();
        graphics->destroyList(handle);
        graphics->destroyList(expectedHandle);
        EditFieldFixture::TearDown();
    }
    // An area whose padding rect is `contentWidth` wide.
    QZTextArea* area(const char* text, int32_t contentWidth) {
        QZTextArea* a = place(new QZTextArea, "area", {0, 0, 300, 100});
        a->setFont(mono);
        a->setText(jx::ImmutableString::fromView(text));
        settle();
        a->setRect({0, 0, contentWidth + a->getRect().w - a->getPaddingRect().w, 100});
        settle();
        return a;
    }
    std::string painted(QZTextArea* a) {
        list.clear();
        a->onPaint(&list, props, {0, 0, a->getRect().w, a->getRect().h});
        return pmw::printCommands(*graphics, handle);
    }
    // The widget's own box, then the text area's saved and translated state, as the paint starts.
    void beginByHand(QZTextArea* a) {
        expected.clear();
        a->QZWidget::onPaint(&expected, props, {0, 0, a->getRect().w, a->getRect().h});
        expected.save();
        expected.translate(0.0f, 0.0f);
    }
    void textByHand(QZTextArea* a, std::string_view text, float x, float rowTop, uint32_t color = kAreaInk,
                    Font* font = nullptr, const TextDecoration* decoration = nullptr) {
        TextDrawParams params(font ? font : fontOf(a), color,
                              TextDrawParams::kAlignLeft | TextDrawParams::kBaseline);
        if (decoration) {
            params.decorationFlags = decoration->lines;
            params.decorationColor = decoration->color;
            params.decorationThickness = decoration->thickness;
        }
        GlyphVector glyphs;
        layoutText(glyphs, params, 0.0f, text);
        drawGlyphRun(expected, x, rowTop + kAreaBaseline, params, glyphs);
        if (decoration) drawTextDecorations(expected, x, rowTop + kAreaBaseline, params, glyphs);
    }
    std::string endByHand() {
        expected.restore();
        return pmw::printCommands(*graphics, expectedHandle);
    }
    static Font* fontOf(QZTextArea* a) { return a->textFont(); }

    pmw::Context* graphics = nullptr;
    uint16_t handle = 0xFFFF, expectedHandle = 0xFFFF;
    DrawList list, expected;
    PaintProps props;
};

TEST_F(TextAreaPaint, EllipsisCutsAtTheEndOrTheStartOrStandsAlone) {
    struct Case {
        const char* name;
        int32_t width;
        TextEllipsisMode mode;
        const char* kept; // drawn text, "" for none
        float keptX;      // from the padding origin
        float ellipsisX;  // -1 without "..."
    };
    // "abcdefghij" is 100 px and "..." 30 px: 65 px keep 35.5 px of text.
    const Case cases[] = {
        {"end", 65, TextEllipsisMode::End, "abc", 0.0f, 30.0f},
        {"start, right-aligned", 65, TextEllipsisMode::Start, "hij", 35.0f, 5.0f},
        {"only the ellipsis", 35, TextEllipsisMode::End, "", 0.0f, 0.0f},
        {"narrower than the ellipsis", 25, TextEllipsisMode::End, "abcdefghij", 0.0f, -1.0f},
        {"fits", 120, TextEllipsisMode::End, "abcdefghij", 0.0f, -1.0f},
        {"fits, start mode aligns right", 120, TextEllipsisMode::Start, "abcdefghij", 20.0f, -1.0f},
    };
    for (const Case& c : cases) {
        QZTextArea* a = area("abcdefghij", c.width);
        a->setOverflowEllipsis(true);
        a->setEllipsisMode(c.mode);
        const jx::RectT<int32_t> pad = a->getPaddingRect();
        beginByHand(a);
        if (*c.kept) textByHand(a, c.kept, float(pad.x) + c.keptX, float(pad.y));
        if (c.ellipsisX >= 0.0f) textByHand(a, "...", float(pad.x) + c.ellipsisX, float(pad.y));
        EXPECT_EQ(painted(a), endByHand()) << c.name;
        resetPanel();
    }
}

// An underlined paint state underlines the kept text and "..." alike, in the decoration's colour and
// thickness.
TEST_F(TextAreaPaint, TheEllipsisCarriesTheTextDecoration) {
    const TextDecoration underline{2, 0xff00ff00u, 3.0f};
    props.textDecoration = underline;
    QZTextArea* a = area("abcdefghij", 65);
    a->setOverflowEllipsis(true);
    const jx::RectT<int32_t> pad = a->getPaddingRect();
    beginByHand(a);
    textByHand(a, "abc", float(pad.x), float(pad.y), kAreaInk, nullptr, &underline);
    textByHand(a, "...", float(pad.x) + 30.0f, float(pad.y), kAreaInk, nullptr, &underline);
    EXPECT_EQ(painted(a), endByHand());
}

// Every style run of a long row keeps its own colour, with and without a highlight splitting the runs.
TEST_F(TextAreaPaint, EveryStyleRunOfALongRowKeepsItsColour) {
    constexpr int kRuns = 200;
    std::string markup;
    std::vector<uint32_t> colours;
    for (int i = 0; i < kRuns; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof(tag), "[color=#%02x%02x40]%c[/color]", i, 255 - i, i == 0 ? 'q' : 'x');
        markup += tag;
        colours.push_back(0xff400000u | (uint32_t(255 - i) << 8) | uint32_t(i));
    }
    struct Case {
        const char* name;
        const char* query; // the list's query, null for none
    };
    const Case cases[] = {{"runs alone", nullptr}, {"split by a highlight on the first", "q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZTextArea* a = area(markup.c_str(), kRuns * 10 + 10);
        a->setTextFormat(TextFormatType::Bbcode);
        settle();
        if (c.query) currentListItemContextStack().push_back({jx::ImmutableString::fromView(c.query), 1});
        const std::string got = painted(a);
        char last[16];
        std::snprintf(last, sizeof(last), "0x%08X", colours.back());
        EXPECT_NE(got.find(last), std::string::npos) << "the last run's colour";
        if (!c.query) {
            const jx::RectT<int32_t> pad = a->getPaddingRect();
            beginByHand(a);
            for (int i = 0; i < kRuns; ++i)
                textByHand(a, i == 0 ? "q" : "x", float(pad.x + 10 * i), float(pad.y), colours[size_t(i)]);
            EXPECT_EQ(got, endByHand());
        }
        currentListItemContextStack().clear();
        resetPanel();
    }
}

// The glyph positions of the first glyph run of a printed list ("glyphs n x glyph ...").
std::string firstRunGlyphs(const std::string& printed) {
    const size_t run = printed.find("GlyphRun");
    if (run == std::string::npos) return {};
    const size_t at = printed.find("glyphs", run);
    const size_t end = printed.find('\n', at);
    return at == std::string::npos ? std::string() : printed.substr(at, end - at);
}

TEST_F(TextAreaPaint, GlyphsAreSnappedAsTheDisplayResolutionAsks) {
    // At 13 px the mono font's advance is fractional, so the two snapping modes place glyphs apart.
    FontDescription small = mono;
    small.setSizePx(13.0f);
    struct Case {
        float scale;
        uint32_t snapping; // whole-pixel pen advances below 144 dpi, rounded glyph positions above
    };
    const Case cases[] = {{1.0f, 2}, {1.5f, 1}};
    std::vector<std::string> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        QZTextArea* a = place(new QZTextArea, "area", {0, 0, 300, 100});
        a->setScaleFactor(c.scale, true);
        a->setFont(small);
        a->setText(jx::ImmutableString("abcdefghijk"));
        settle();
        const std::string got = firstRunGlyphs(painted(a));
        TextDrawParams params(fontOf(a), kAreaInk, TextDrawParams::kAlignLeft | TextDrawParams::kBaseline);
        params.pixelSnapping = c.snapping;
        GlyphVector glyphs;
        layoutText(glyphs, params, 0.0f, "abcdefghijk");
        expected.clear();
        drawGlyphRun(expected, 0.0f, 0.0f, params, glyphs);
        const std::string want = firstRunGlyphs(pmw::printCommands(*graphics, expectedHandle));
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got, want);
        runs.push_back(want);
        resetPanel();
    }
    EXPECT_NE(runs[0], runs[1]) << "the font must tell the modes apart";
}

TEST_F(TextAreaPaint, AColouredRunIsItsOwnGlyphRun) {
    QZTextArea* a = area("[color=red]ab[/color]cd", 200);
    a->setTextFormat(TextFormatType::Bbcode);
    settle();
    const jx::RectT<int32_t> pad = a->getPaddingRect();
    beginByHand(a);
    textByHand(a, "ab", float(pad.x), float(pad.y), 0xff0000ffu);
    textByHand(a, "cd", float(pad.x) + 20.0f, float(pad.y));
    EXPECT_EQ(painted(a), endByHand());
}

// The list's query "BC" marks b and c on yellow in the highlight style, across the red run's end.
TEST_F(TextAreaPaint, AContextHighlightSpanSplitsAcrossAStyleRun) {
    QZTextArea* a = area("[color=red]ab[/color]cd", 200);
    a->setTextFormat(TextFormatType::Bbcode);
    settle();
    currentListItemContextStack().push_back({jx::ImmutableString::fromLiteral("BC"), 3});
    const std::string got = painted(a);
    const jx::RectT<int32_t> pad = a->getPaddingRect();
    FontDescription boldItalic = a->resolvedFont;
    boldItalic.word =
        (boldItalic.word & ~(FontSpec::kWeightMask | FontSpec::kStyleMask)) | FontSpec::make(8, 3, 0);
    Font* marked = toolkit->fonts.getFont(boldItalic, FontRegistry::kCreate);
    if (!marked) marked = fontOf(a);
    beginByHand(a);
    expected.fillRectI({pad.x + 10, pad.y, 20, 20}, 0xc800ffffu);
    textByHand(a, "a", float(pad.x), float(pad.y), 0xff0000ffu);
    textByHand(a, "b", float(pad.x) + 10.0f, float(pad.y), 0xff000000u, marked);
    textByHand(a, "c", float(pad.x) + 20.0f, float(pad.y), 0xff000000u, marked);
    textByHand(a, "d", float(pad.x) + 30.0f, float(pad.y));
    EXPECT_EQ(got, endByHand());
    EXPECT_EQ(a->getContextHighlight().getGeneration(), 3);
    GlyphRunSource::release(marked);
    currentListItemContextStack().clear();
}

TEST_F(TextAreaPaint, SelectionRunsOnPastTheLineBreak) {
    QZTextArea* a = area("ab\ncd", 200);
    a->setSelection(1, 4);
    const jx::RectT<int32_t> pad = a->getPaddingRect();
    uint32_t selection = a->getCSSVarColor("--edit-selection-bg", 0);
    if ((selection >> 24) == 0)
        selection = (kAreaInk & 0x00ffffffu) | (uint32_t(std::lround(255 * 0.3f)) << 24);
    // Row 0 from "b" to its end, 6 px wider (0.3 x the 20 px font) for the selected line feed; row 1 "c".
    beginByHand(a);
    expected.fillRectI({pad.x + 10, pad.y, 16, 20}, selection);
    textByHand(a, "ab", float(pad.x), float(pad.y));
    expected.fillRectI({pad.x, pad.y + 20, 10, 20}, selection);
    textByHand(a, "cd", float(pad.x), float(pad.y + 20));
    EXPECT_EQ(painted(a), endByHand());
}

// At "line-height" 1.5 rows are 30 px apart and each row's text sits centred in its taller box: the
// 20 px glyph box starts 5 px down, so the baseline is 21 px below the row top.
TEST_F(TextAreaPaint, ATallerLineHeightSpacesRowsAndCentresTheirText) {
    QZTextArea* a = area("ab\ncd", 200);
    a->setLineHeightFactor(1.5f);
    settle();
    const jx::RectT<int32_t> pad = a->getPaddingRect();
    beginByHand(a);
    textByHand(a, "ab", float(pad.x), float(pad.y) + 5.0f);
    textByHand(a, "cd", float(pad.x), float(pad.y) + 35.0f);
    EXPECT_EQ(painted(a), endByHand());
}

// The scrolling wrapper's area paints pulled by the overscroll: clipped, moved by the distance past the
// range's edge, then painted as a text area at the clamped offset.
TEST_F(TextAreaPaint, AnOverscrolledWrapperPullsItsTextPastTheEdge) {
    struct Case {
        const char* name;
        int64_t y;    // the wrapper's vertical position, possibly outside 0..max
        bool pastEnd; // the expected pull is measured from the end
    };
    const Case cases[] = {
        {"above the start", -30, false}, {"inside", 40, false}, {"past the end", 1 << 20, true}};
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "row " + std::to_string(i) + "\n";
    auto* s = place(new QZTextAreaScroll, "scroll", {0, 0, 200, 100});
    s->setFont(mono);
    s->getArea().setFont(mono);
    s->setText(jx::ImmutableString::fromView(text));
    settle();
    QZTextAreaRoot& a = s->getArea();
    const jx::RectT<int32_t> clip{0, 0, a.getRect().w, a.getRect().h};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->setScrollPosition(0, c.pastEnd ? s->getScrollInfo().maxY + 25 : c.y, false);
        const ScrollInfo info = s->getScrollInfo();
        const int64_t clamped = std::clamp(info.y, info.minY, info.maxY);
        EXPECT_EQ(a.getScrollOffset().y, clamped);
        list.clear();
        a.onPaint(&list, props, clip);
        expected.clear();
        expected.save();
        expected.intersectClipI(clip);
        expected.translate(0.0f, float(clamped - info.y));
        a.QZTextArea::onPaint(&expected, props, clip);
        expected.restore();
        EXPECT_EQ(pmw::printCommands(*graphics, handle), pmw::printCommands(*graphics, expectedHandle));
    }
}

} // namespace
} // namespace qz::testing
