// The selector's cells under the default style sheet (selected, previous and hovered entries) and its one
// fitted label size, with Roboto from the build's fonts.
#include "qz/audio/widgets/QZSelector.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextMeasure.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

size_t countOf(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// The lines of a command listing that start with `word`.
std::vector<std::string> selectorLinesStarting(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, word.size(), word) == 0) out.push_back(line);
    return out;
}

class SelectorPaint : public PaintedTreeFixture {
protected:
    // Roboto from the build's product fonts; its family id.
    uint16_t registerRoboto() {
        const std::string fonts = QZ_AUDIO_FONTS;
        toolkit->fonts.registerFontFile("Roboto", fonts + "/Roboto-Regular.ttf", 0);
        return toolkit->fonts.findFamily("Roboto");
    }
    QZSelector* styledSelector(std::string_view sheet, jx::RectT<int32_t> r) {
        replaceSheets(sheet);
        makeRoot({0, 0, 400, 300});
        auto* s = new QZSelector;
        root->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
        s->setRect(r);
        restyle();
        return s;
    }
    std::string paintSelector(QZSelector* s, const PaintProps& props = {}) {
        list.clear();
        s->onPaint(&list, props, {0, 0, s->getRect().w, s->getRect().h});
        return pmw::printCommands(*graphics, handle);
    }
};

TEST_F(SelectorPaint, DefaultSheetStylesSelectedPreviousAndHoveredCells) {
    const std::string_view sheet = defaultStyleSheetText();
    ASSERT_FALSE(sheet.empty());
    const char* const labels[] = {"a", "b", "c", "d"};
    const uint16_t family = registerRoboto();
    ASSERT_LT(family, 0xFFFE);
    QZSelector* s = styledSelector(sheet, {0, 0, 200, 40});
    s->resolvedFont.family = family;
    s->setOptions(labels, 4);
    s->setColumns(4);
    const std::string plain = paintSelector(s);
    // Four ordinary cells: the button background (--btn-bg #3a3b42) and border (--btn-border #45464d).
    EXPECT_EQ(countOf(plain, "0xFF423B3A"), 4u) << plain;
    EXPECT_EQ(countOf(plain, "0xFF4D4645"), 4u);
    EXPECT_EQ(countOf(plain, "0xFF3139F8"), 0u);

    s->setSelectedIndex(1, false);
    s->setPreviousSelected(2);
    WidgetEvent hover(EventType::MouseMove);
    hover.target = s;
    hover.x = 5 + 45 / 2; // cell 0
    hover.y = 20;
    s->onEvent(hover);
    ASSERT_EQ(s->getHoveredIndex(), 0);
    const std::string styled = paintSelector(s);
    EXPECT_EQ(countOf(styled, "0xFF4E4645"), 1u) << "the hovered cell's background (--btn-bg-hover)\n"
                                                 << styled;
    EXPECT_EQ(countOf(styled, "0xFF423B3A"), 2u) << "cells 2 and 3 keep the button background";
    EXPECT_EQ(countOf(styled, "0xFF3139F8"), 3u)
        << "the selected cell's background and border, the previous one's border";
    EXPECT_EQ(countOf(styled, "0xFFFFFFFF"), 1u) << "the selected label in --text-header\n" << styled;
}

TEST_F(SelectorPaint, OneFittedLabelSizeForAllCells) {
    const uint16_t family = registerRoboto();
    ASSERT_LT(family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
    const char* const labels[] = {"1:1", "10:1", "Limit"};
    float previous = 0.0f;
    for (int32_t width : {30, 60, 120, 240, 480, 960}) {
        SCOPED_TRACE(width);
        QZSelector* s = styledSelector("", {0, 0, width, 40});
        FontDescription roboto;
        roboto.family = family;
        s->resolvedFont = roboto;
        s->setOptions(labels, 3);
        s->setColumns(3);
        const float size = s->getEffectiveFontSize();
        EXPECT_GE(size, 5.0f);
        EXPECT_LE(size, 22.0f);
        EXPECT_GE(size, previous) << "wider cells never shrink the labels";
        previous = size;
        // The widest label fits its cell less 6 px; the size is the largest that does, unless the cell
        // height or the limits decide.
        const int32_t m = std::clamp(std::min(width, 40) / 20, 2, 8);
        const double cw = double(width - 2 * m) / 3.0, ch = double(40 - 2 * m);
        FontDescription at = roboto;
        at.setSizeQuarterPixels(uint32_t(size * 4.0f));
        Font* font = toolkit->fonts.getFont(at, FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
        ASSERT_NE(font, nullptr);
        TextDrawParams params(font, 0xff000000u, 17);
        const float widest = measureText(params, "Limit");
        GlyphRunSource::release(font);
        if (size > 5.0f) {
            EXPECT_LE(widest, cw - 6.0 + 3.0) << "pen advances snap to whole pixels";
        }
        const bool limited =
            size == 5.0f || size == 22.0f || std::fabs(size - float((ch - 4.0) * 0.78)) < 1e-3f;
        if (!limited) {
            EXPECT_GE(widest, cw - 6.0 - 3.0) << "the widest label fills its cell";
        }
    }
    EXPECT_EQ(previous, 22.0f) << "wide cells reach the upper limit";
}

// An option with an icon draws the image as large as fits its cell less 8 by 6 pixels, centred and tinted
// with the cell's text colour (#c0a030 from the sheet), and no label; an option without one draws its label.
TEST_F(SelectorPaint, IconOptionsAreDrawnFittedCentredAndTinted) {
    const uint16_t family = registerRoboto();
    ASSERT_LT(family, 0xFFFE);
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "qz_selector_icon.svg";
    {
        std::ofstream out(file);
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" "
               "height=\"10\" fill=\"#ffffff\"/></svg>";
    }
    const std::string icon = file.generic_string();
    struct Case {
        const char* name;
        jx::RectT<int32_t> rect; // of the selector, two columns
        float x, y, w, h;        // where the icon of option 0 lands
    };
    // The margin m = min(w, h) / 20 within 2..8; cells (w - 2m) / 2 wide and h - 2m high; option 0's icon
    // box {m + 4, m + 3, cw - 8, ch - 6}.
    const Case cases[] = {
        {"the height decides: 90 x 30 takes 60 x 30", {0, 0, 200, 40}, 21.0f, 5.0f, 60.0f, 30.0f},
        {"the width decides: 37 x 88 takes 37 x 18.5", {0, 0, 100, 104}, 9.0f, 42.75f, 37.0f, 18.5f},
    };
    const char* const labels[] = {"a", "b"};
    const char* const icons[] = {icon.c_str(), nullptr};
    constexpr uint32_t kTint = 0xff30a0c0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZSelector* s = styledSelector("QZSelectorOption { color: #c0a030; }", c.rect);
        s->resolvedFont.family = family;
        s->setOptions(labels, 2);
        s->setColumns(2);
        PaintProps props;
        props.textColor = 0xff0000ffu; // the cells' own colour wins
        const std::string first = paintSelector(s, props);
        EXPECT_EQ(countOf(first, "GlyphRun"), 2u) << "both labels without icons\n" << first;
        s->setOptionIcons(icons, 2);
        const std::string painted = paintSelector(s, props);
        BitmapFragment* image = s->styleKey.context->imageTable().find(jx::hashId(icon));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, 20);
        ASSERT_EQ(image->height, 10);
        DrawList expected;
        expected.listHandle = graphics->createList(0);
        expected.drawImage(image->imageHandle(), c.x, c.y, c.w, c.h, kTint, 0);
        const std::string byHand = pmw::printCommands(*graphics, expected.listHandle);
        expected.clear();
        graphics->destroyList(expected.listHandle);
        const std::string word = byHand.substr(0, byHand.find(' '));
        EXPECT_EQ(selectorLinesStarting(painted, word), selectorLinesStarting(byHand, word)) << painted;
        EXPECT_EQ(countOf(painted, "GlyphRun"), 1u) << "only option 1 keeps its label\n" << painted;
        delete s;
    }
}

} // namespace
} // namespace qz::testing
