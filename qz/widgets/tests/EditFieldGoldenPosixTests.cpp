// A focused multi-line edit field in the default style sheet, painted through the CPU reference renderer
// and compared with its committed golden PNG byte for byte: a selection over two rows, the caret at its
// end, boundary whitespace marks, and the fades on all four edges of a view scrolled into the middle of
// its text. Only scripts/regenerate-reference-goldens.sh rewrites the golden (it sets
// QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/widgets/QZEditField.h"

namespace qz::testing {
namespace {

using EditFieldGolden = StyledTreeFixture;

TEST_F(EditFieldGolden, SelectionCaretMarksAndFadesOfAScrolledField) {
    constexpr uint16_t width = 240, height = 120;
    QZWidget* r = makeDefaultLookRoot(width, height);
    auto* f = new QZEditField;
    r->insertChildRelative(f, ChildRelation::Before, nullptr, 0);
    f->setRect({8, 8, 224, 104});
    f->setMultiline(true);
    f->setOverflowFadeout(true);
    f->getEngine().setWhitespaceMode(WhiteSpaceVisibility::Boundary);
    f->setText("  The first row of a field, so much longer than its view that it scrolls sideways  \n"
               "second row  with  double  spaces inside it\n"
               "    an indented third row that runs on and on\n"
               "the fourth row ends with spaces    \n"
               "fifth\n"
               "sixth row\n"
               "seventh row\n"
               "\teighth, after a tab\n"
               "ninth\n"
               "tenth row  \n"
               "eleventh row\n"
               "twelfth row, the last one");
    settleTree();
    ASSERT_TRUE(QZWidget::setFocus(f, FocusReason::Programmatic, false));
    StyleEdit& e = f->getEngine();
    e.selectRange(140, 190); // from the third row into the fourth, the caret at its end
    settleTree();
    f->applyScrollPosition({16, 24}, true, false); // the third row on top, two characters in
    ASSERT_TRUE(f->getScrollInfo().canScrollX() && f->getScrollInfo().canScrollY());
    ASSERT_GT(f->getScrollInfo().maxX, f->getScrollInfo().x) << "content on the right as well";
    ASSERT_GT(f->getScrollInfo().maxY, f->getScrollInfo().y) << "and below";
    settleTree();
    e.caretVisible = true;

    const std::vector<uint8_t> pixels = referenceFrame(width, height);
    QZWidget::setFocus(nullptr, FocusReason::None, false);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_WIDGETS_GOLDENS, "edit-field.png"));
}

} // namespace
} // namespace qz::testing
