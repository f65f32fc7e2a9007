// Pseudo-element content: UTF-8 of code points, the icon glyph in the icon family centred in its parent,
// positioned boxes sized by their text, rotation about the centre, opacity and text colour and alignment.
#include "qz/core/ToolkitContext.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/PseudoElements.h"
#include "qz/css/tests/PaintTestSupport.h"
#include "qz/text/Face.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/FontRendererSTB.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextMeasure.h"
#include "qz/text/tests/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace qz::css;
using paint_test::countLines;
using paint_test::PaintFixture;

TEST(EncodeUtf8, OneToFourBytes) {
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    };
    // For example 0xF00D splits into the bits F, 00 and 0D, which gives EF 80 8D. The surrogate
    // 0xD800 and 0x110000, just past the last code point, encode to no bytes at all.
    const Case cases[] = {
        {0x41, "A"},  {0xE9, "\xC3\xA9"}, {0xF00D, "\xEF\x80\x8D"}, {0x1F600, "\xF0\x9F\x98\x80"},
        {0xD800, ""}, {0x110000, ""}};
    for (const Case& c : cases) {
        char out[4];
        // The encoder answers the byte count and four bytes leave no room for a terminator, so the
        // string has to be built from pointer and length.
        EXPECT_EQ(std::string(out, encodeUtf8(c.codePoint, out)), c.bytes) << std::hex << c.codePoint;
    }
}

TEST(PseudoTextStyle, OwnValuesThenOwnerThenPaint) {
    ComputedStyle pseudo, owner;
    ComputedStyle::initialize(pseudo);
    ComputedStyle::initialize(owner);
    EXPECT_EQ(pseudoTextColor(pseudo, &owner, 7u), 7u);
    // The set flag makes a colour count, not its value, so both fields are needed at each level.
    owner.colorSet = 1;
    owner.textColor = 8;
    EXPECT_EQ(pseudoTextColor(pseudo, &owner, 7u), 8u);
    pseudo.colorSet = 1;
    pseudo.textColor = 9;
    EXPECT_EQ(pseudoTextColor(pseudo, &owner, 7u), 9u);
    // While the pseudo-element has no alignment of its own the number passed in decides, 3 for
    // right and 0 for left. Its own centre then wins over the same 3.
    EXPECT_EQ(pseudoTextAlign(pseudo, 3), qz::TextDrawParams::kAlignRight);
    EXPECT_EQ(pseudoTextAlign(pseudo, 0), qz::TextDrawParams::kAlignLeft);
    pseudo.textAlign = KwCenter;
    EXPECT_EQ(pseudoTextAlign(pseudo, 3), qz::TextDrawParams::kAlignCenter);
}

// The product's fonts in the toolkit's registry, served from memory, once per process.
class PseudoElements : public PaintFixture {
protected:
    // The draw list keeps glyph sources; those the text area records are its fonts.
    qz::Font* keptFont(uint32_t i) const { return static_cast<qz::Font*>(drawList.keptFont(i)); }

    // Registration goes into the shared registry, which outlives the suite, so the ready flag
    // keeps a repeated run in the same process from adding the fonts a second time.
    static void SetUpTestSuite() {
        // The renderer is given the address of these files, so they are static and stay in place
        // until the process ends.
        static qz::testing::MemoryFonts fonts;
        static bool ready = false;
        if (ready) return;
        ready = true;
        fonts.addHost("/resources/fonts/forkawesome-webfont.ttf", qz::testing::kForkAwesome);
        fonts.addHost("/resources/fonts/Roboto-Regular.ttf", qz::testing::kRobotoRegular);
        qz::FontRegistry& registry = *qz::fontRegistry();
        registry.addRenderer(std::make_unique<qz::FontRendererSTB>(&fonts.files));
        registry.registerFontFile("FontAwesome", "/resources/fonts/forkawesome-webfont.ttf", 0);
        registry.registerFontFile("Roboto", "/resources/fonts/Roboto-Regular.ttf", 0);
    }
    void SetUp() override {
        // The base has to run first: it initialises the style and would wipe the content set
        // below.
        PaintFixture::SetUp();
        style.hasContent = 1;
        style.contentCodePoint = 0xF00D;
        parentFont.family = qz::fontRegistry()->findFamily("Roboto");
        // The box heights expected below are built from these 14 px.
        parentFont.setSizePx(14);
    }
    std::string paintPseudo(jx::RectT<int> parent, float scale = 1.0f, std::string_view attribute = {},
                            uint32_t align = qz::TextDrawParams::kAlignCenter) {
        // Starting from an empty list makes keptFont(0) the font of this paint and not of an
        // earlier one.
        drawList.clear();
        paintPseudoElement(drawList, parent, style, 0xFF112233u, align, nullptr, scale, attribute,
                           parentFont);
        return recorded();
    }
    // Where the first glyph of the first run lands, and its handle.
    static float firstGlyph(const std::string& text, unsigned& handle) {
        const size_t at = text.find("GlyphRun ");
        float runX = 0, glyphX = 0;
        handle = 0;
        if (at == std::string::npos) return 0;
        // The nine characters of the name and its space are passed, then the search for the next
        // blank skips the first operand, so the number read is the second one, the run's x.
        std::sscanf(text.c_str() + text.find(' ', at + 9), " %f", &runX);
        // The glyph count is read and dropped. The glyph's own x is relative to the run, so the
        // two are added.
        std::sscanf(text.c_str() + text.find("glyphs ", at), "glyphs %*u %f %u", &glyphX, &handle);
        return runX + glyphX;
    }
    // Stands for the parent's font: attribute text takes its family from here, while an icon code
    // point switches to the icon family.
    qz::FontDescription parentFont;
};

TEST_F(PseudoElements, AnIconCodePointIsDrawnInTheIconFamilyCentred) {
    const std::string text = paintPseudo({10, 20, 40, 30});
    ASSERT_EQ(countLines(text, "GlyphRun"), 1u) << text;
    ASSERT_EQ(drawList.keptFontCount(), 1u);
    qz::Font* font = keptFont(0);
    EXPECT_EQ(font->description.family, qz::fontRegistry()->findFamily(kIconFontFamily));
    unsigned handle = 0;
    const float x = firstGlyph(text, handle);
    EXPECT_EQ(handle, unsigned(font->face->handleFor(0xF00D))) << "one glyph, the cross: " << text;
    qz::TextDrawParams params(font);
    // These three bytes are U+F00D in UTF-8, the same glyph the style paints.
    const float width = qz::measureText(params, "\xEF\x80\x8D");
    // The parent spans x from 10 to 50, so its centre is 30 and the glyph starts half its width
    // before that, give or take a pixel for rounding.
    EXPECT_NEAR(x, 30 - width / 2, 1.0f) << text;
    // Neither colour is set on the style, so the colour passed to the painter comes through.
    EXPECT_NE(text.find(" 0xFF112233 glyphs 1"), std::string::npos) << text;

    // An attribute text replaces the code point and keeps the parent's family.
    style.contentAttribute = 0x1234;
    // The attribute's text is passed in by the caller; the style only says that an attribute is
    // wanted.
    paintPseudo({10, 20, 40, 30}, 1.0f, "Hi");
    ASSERT_EQ(drawList.keptFontCount(), 1u);
    EXPECT_EQ(keptFont(0)->description.family, parentFont.family);
}

TEST_F(PseudoElements, PositionedBoxesTakeTheirTextWidth) {
    style.position = KwAbsolute;
    style.inset[1] = 0;
    style.insetSet[1] = 1;
    style.padding[0] = 3, style.padding[2] = 5; // left, right
    style.backgroundColor = 0xFF00FF00u;
    const std::string text = paintPseudo({10, 20, 200, 30}, 2.0f);
    ASSERT_EQ(drawList.keptFontCount(), 1u);
    qz::TextDrawParams params(keptFont(0));
    // The padding counts scaled, (3 + 5) x 2 = 16. The text needs no factor because the recorded
    // font already has the scaled size.
    const float width = 16 + qz::measureText(params, "\xEF\x80\x8D");
    // Height: (padding 0 + the parent's 14 px) x 2.
    char box[64];
    std::snprintf(box, sizeof box, "FillRect 10 20 %ld 28 0xFF00FF00", std::lround(width));
    // Searching backwards from position 0 is a prefix test, so the background must be the first
    // command.
    EXPECT_EQ(text.rfind(box, 0), 0u) << text;

    style.minWidth = 100; // x 2 = 200 is larger
    EXPECT_EQ(paintPseudo({10, 20, 200, 30}, 2.0f).rfind("FillRect 10 20 200 28 ", 0), 0u);

    // Anchored on the right when only right is set.
    style.insetSet[1] = 0;
    style.inset[2] = 10;
    style.insetSet[2] = 1;
    // The explicit width beats both the text and the minWidth of 100 still set. The parent's right
    // edge is 10 + 200 = 210, less the inset of 10 and the width of 20 gives x = 180.
    style.width = 20;
    EXPECT_EQ(paintPseudo({10, 20, 200, 30}, 1.0f).rfind("FillRect 180 20 20 14 ", 0), 0u);
}

TEST_F(PseudoElements, RotationAboutTheCentreTurnsBoxAndGlyph) {
    style.rotation = 45;
    style.backgroundColor = 0xFF00FF00u;
    // The centre of the 40 x 40 parent is 20,20 and 45 degrees are 0.785398 radians, which gives
    // the prefix checked below.
    const std::string text = paintPseudo({0, 0, 40, 40});
    EXPECT_EQ(countLines(text, "Rotate"), 2u)
        << "the box through paintBox, the glyph about the centre: " << text;
    EXPECT_EQ(text.rfind("Save\nTranslate 20 20\nRotate 0.785398\nTranslate -20 -20\n", 0), 0u) << text;

    // Another origin turns everything together about that origin.
    style.transformOrigin[0] = 0;
    style.transformOrigin[1] = 0;
    const std::string about = paintPseudo({0, 0, 40, 40});
    EXPECT_EQ(countLines(about, "Rotate"), 1u) << about;
    // The text is compared exactly, including the -0 that printing a negated zero offset gives.
    EXPECT_EQ(about.rfind("Save\nTranslate 0 0\nRotate 0.785398\nTranslate -0 -0\n", 0), 0u) << about;

    // Opacity wraps everything; none at all paints nothing.
    style.opacity = 0.5f;
    EXPECT_EQ(paintPseudo({0, 0, 40, 40}).rfind("Save\nMultiplyAlpha 0.5\n", 0), 0u);
    // Invisible content leaves no trace, not even an empty Save and Restore pair.
    style.opacity = 0;
    EXPECT_EQ(paintPseudo({0, 0, 40, 40}), "");
    // The opacity is restored first, so that the empty stream can only come from the missing
    // content.
    style.opacity = 1;
    style.hasContent = 0;
    EXPECT_EQ(paintPseudo({0, 0, 40, 40}), "");
}

} // namespace
