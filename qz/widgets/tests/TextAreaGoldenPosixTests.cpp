// Text areas in the default style sheet painted through the CPU reference renderer and compared with
// their committed golden PNG byte for byte: a wrapped bbcode area with a selection and a context
// highlight across its style runs, and a row cut with an ellipsis. Only
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/base/FileSystem.h"
#include "qz/core/UIContext.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/text/FontRegistry.h"
#include "qz/widgets/QZTextArea.h"

namespace qz::testing {
namespace {

// The host's Roboto, as the font tests use it (scripts/setup.sh installs it).
constexpr const char* kTextGoldenFontPath =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
constexpr uint16_t kTextGoldenWidth = 240;
constexpr uint16_t kTextGoldenHeight = 160;

using TextAreaGolden = StyledTreeFixture;

TEST_F(TextAreaGolden, WrappedBBCodeWithSelectionHighlightAndEllipsis) {
    fileSystem().createDefaultMounts();
    ASSERT_TRUE(fileSystem().exists(kTextGoldenFontPath)) << kTextGoldenFontPath << " is missing";
    fontRegistry()->registerFontFile("TextGoldenRoboto", kTextGoldenFontPath, 0);
    FontDescription font;
    font.family = fontRegistry()->findFamily("TextGoldenRoboto");
    font.setSizePx(13.0f);
    QZWidget* r = makeDefaultLookRoot(kTextGoldenWidth, kTextGoldenHeight);
    auto add = [r, font](QZTextArea* a, jx::RectT<int32_t> at, const char* text) {
        r->insertChildRelative(a, ChildRelation::Before, nullptr, 0);
        a->setRect(at);
        a->setFont(font);
        a->setText(jx::ImmutableString(text));
        return a;
    };
    auto* wrapped = new QZTextArea;
    wrapped->setWrap(true);
    wrapped->setTextFormat(TextFormatType::Bbcode);
    add(wrapped, {8, 8, 224, 100},
        "Plain words, then [b]bo[/b]ld and [color=#e04040]red[/color] text with [i]italic words[/i] that "
        "wrap "
        "onto the next rows.\n[u]Underlined[/u] and [s]struck[/s] lines.");
    // A selection from inside the first row to the second.
    wrapped->setSelection(6, 40);
    auto* cut = new QZTextArea;
    cut->setOverflowEllipsis(true);
    add(cut, {8, 116, 150, 36}, "A single line far too long for its box\n...");
    settleTree();

    // "wor" and "bold" are highlighted wherever they stand, "bold" across the end of the bold run.
    std::vector<ListItemContext>& context = currentListItemContextStack();
    context.push_back({jx::ImmutableString::fromLiteral("wor bold"), 1});
    const std::vector<uint8_t> pixels = referenceFrame(kTextGoldenWidth, kTextGoldenHeight);
    context.clear();
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(wrapped->rowCount(), 3);
    EXPECT_EQ(cut->rowCount(), 2);
    EXPECT_TRUE(matchesGolden(pixels, kTextGoldenWidth, kTextGoldenHeight, QZ_WIDGETS_GOLDENS,
                              "text-area-bbcode.png"));
}

} // namespace
} // namespace qz::testing
