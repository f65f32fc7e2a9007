// A 40-line code editor in the default style sheet, painted through the CPU reference renderer and
// compared with its committed golden PNG byte for byte: line numbers with the caret's in the active
// colour, indentation guides through blank lines, the gutter, and find markers with the active one at the
// caret. Only scripts/regenerate-reference-goldens.sh rewrites the golden (it sets
// QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/SearchBox.h"
#include "qz/widgets/editor/QZTextEditor.h"
#include "testsupport/LogWatch.h"

namespace qz::testing {
namespace {

using TextEditorGolden = StyledTreeFixture;

std::string goldenEditorText() {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        const int depth = i % 8 < 4 ? i % 8 : 8 - i % 8;
        if (i % 7 == 6) {
            text += "\n"; // blank lines the guides run through
            continue;
        }
        text += std::string(size_t(depth), '\t') + (depth ? "value = item" : "block item") +
                std::to_string(i) + ";\n";
    }
    return text;
}

TEST_F(TextEditorGolden, GuidesNumbersAndFindMarkers) {
    constexpr uint16_t width = 360, height = 280;
    // When earlier tests registered the widget classes, the find bar's buttons are built and the default
    // sheet gives one of them more state selectors than a style variant tracks; the bar stays closed here.
    const test::ExpectLogWarning manyStates("per-element variant limit", false);
    QZWidget* r = makeDefaultLookRoot(width, height);
    auto* e = new QZTextEditor;
    r->insertChildRelative(e, ChildRelation::Before, nullptr, 0);
    e->setRect({0, 0, width, height});
    e->setText(jx::ImmutableString::fromView(goldenEditorText()));
    settleTree();
    ASSERT_EQ(e->getEngine().getBlockCount(), 40);
    StyleEdit& engine = e->getEngine();
    engine.placeCaret(engine.getBlock(3), 3, false, true);
    SearchBox* bar = e->getSearchBox();
    bar->setOpen(true);
    ASSERT_NE(bar->getMarkers().markerColor, 0u) << "the open bar took the editor's colours";
    bar->runSearch("item1");
    ASSERT_GT(bar->getMatchCount(), 5);
    bar->selectMatch(1);
    settleTree();
    const std::vector<uint8_t> pixels = referenceFrame(width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_EDITOR_GOLDENS, "text-editor.png"));
}

} // namespace
} // namespace qz::testing
