// Once warm, the edit field takes nothing from the heap in a caret-blink frame, in a paint of an unchanged
// view, or in one drag frame of a selection across 200 sources (fields and stand-ins) once the area has
// put its sources in order for the drag.
#include "EditFieldFixture.h"
#include "TextSelectStandIn.h"

#include "qz/core/PaintProps.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/TextSelectArea.h"
#include "testsupport/AllocationHooks.h"

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

using EditFieldAllocations = EditFieldFixture;

// Rows 0 to 9 take 37 bytes each and later ones 38. Doubled, leading and trailing spaces give the
// whitespace marks of the paint test something to draw, and the newline after the last row leaves
// an empty row at the end.
std::string allocationRows(int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i)
        text += "  row " + std::to_string(i) + " of the field, with  spaces  \n";
    return text;
}

TEST_F(EditFieldAllocations, ABlinkFrameAllocatesNothing) {
    auto* f = field("f", {10, 10, 200, 60});
    f->setMultiline(true);
    f->setText(allocationRows(20).c_str());
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    settle();
    ASSERT_TRUE(f->isCaretInView());
    const bool before = f->getEngine().caretVisible;
    // Four steps of 0.56 s toggle the caret four times, which warms the blink path and brings the
    // caret back to the state held in `before`.
    run({wait(0.56), wait(0.56), wait(0.56), wait(0.56)});
    // The clock is moved by hand so that the counted scope holds the frame alone, without the step
    // list that `run` takes. This fifth toggle is the odd one, so the caret must end up different
    // from `before`.
    backend.now += 0.56;
    test::ScopedAllocationCounter counter;
    toolkit->frameTick();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_NE(f->getEngine().caretVisible, before) << "the frame blinked (five toggles)";
}

TEST_F(EditFieldAllocations, ASteadyPaintAllocatesNothing) {
    auto* f = field("f", {10, 10, 200, 60});
    f->setMultiline(true);
    f->setOverflowFadeout(true);
    f->getEngine().setWhitespaceMode(WhiteSpaceVisibility::All);
    f->setText(allocationRows(40).c_str());
    QZWidget::setFocus(f, FocusReason::Programmatic, false);
    settle();
    f->getEngine().selectRange(30, 130);
    // At 10 px a character and 20 px a row this scrolls four characters sideways and five rows
    // down.
    f->applyScrollPosition({40, 100}, true, false);
    settle();
    // Set directly, so that the blink phase left by settling can't decide whether the caret is
    // part of the paint.
    f->getEngine().caretVisible = true;
    pmw::Context* graphics = ui->retainedLists.context();
    ASSERT_NE(graphics, nullptr);
    DrawList list(graphics->createList(0));
    PaintProps props;
    props.textColor = 0xff202020u;
    QZEditFieldScrollRoot& scrollRoot = f->getScrollRoot();
    const jx::RectT<int32_t> clip{0, 0, scrollRoot.getRect().w, scrollRoot.getRect().h};
    // Identical paints first, so that buffers grown on first use already have their size when
    // counting starts.
    for (int i = 0; i < 3; ++i) {
        list.clear();
        scrollRoot.onPaint(&list, props, clip);
    }
    list.clear();
    test::ScopedAllocationCounter counter;
    scrollRoot.onPaint(&list, props, clip);
    // Read before the checks below, because printing the commands builds a string and would add to
    // the count.
    const uint64_t allocations = counter.allocations();
    EXPECT_EQ(allocations, 0u);
    // A paint that drew nothing would also allocate nothing, so the zero counts only if glyphs
    // were recorded.
    EXPECT_NE(pmw::printCommands(*graphics, list.listHandle).find("GlyphRun"), std::string::npos)
        << "the paint recorded the view";
    list.clear();
    // The list was created by this test straight from the context, so the test also destroys it.
    graphics->destroyList(list.listHandle);
}

TEST_F(EditFieldAllocations, ADragFrameAcross200SourcesAllocatesNothing) {
    auto* area = place(new QZTextSelectArea, "area", {0, 0, 400, 300});
    auto* background = new QZWidget;
    background->changeFlags2(WidgetFlags2::PressStartsSelection, 0);
    area->insertChildRelative(background, ChildRelation::Before, nullptr, 0);
    // Cell 198 is column 8 of row 19, at x 316 and y 270; the last column ends at 391 and the last
    // row at 282, inside the 400 × 300 area.
    background->setRect({0, 0, 400, 300});
    // 20 rows of 10 sources, each 36 × 12; every fourth an edit field.
    auto cell = [](int i) { return jx::RectT<int32_t>{4 + 39 * (i % 10), 4 + 14 * (i / 10), 36, 12}; };
    for (int i = 0; i < 200; ++i) {
        if (i % 4 == 0) {
            auto* f = field(("f" + std::to_string(i)).c_str(), cell(i), background);
            f->setText("abc");
            f->setUseSelectArea(true);
        } else {
            auto* s = new TextSelectStandIn("xyz");
            background->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
            s->setRect(cell(i));
        }
    }
    area->invalidate(3, true);
    settle();
    auto centre = [&](int i) {
        const jx::RectT<int32_t> r = cell(i);
        return jx::Vec2T<int32_t>{r.x + 15, r.y + 6};
    };
    auto moveTo = [&](jx::Vec2T<int32_t> p) {
        root->invokePointerMove(p, 0, false);
        toolkit->frameTick();
    };
    backend.now += 2.0;
    toolkit->frameTick();
    root->dispatchPointerAt(centre(0), 1, 1, 0, false);
    // The first moves rebuild the order and warm every list the frame paints into.
    for (int k = 0; k < 3; ++k) {
        // The warm-up ends on source 101, so the counted move back to 198 has to extend the
        // selection over the sources between them instead of repeating the last position.
        moveTo(centre(198));
        moveTo(centre(101));
    }
    test::ScopedAllocationCounter counter;
    moveTo(centre(198));
    EXPECT_EQ(counter.allocations(), 0u);
    root->invokePointerUp(centre(198), 1, 0, false);
    int32_t a = -1, b = -1;
    auto* last = dynamic_cast<TextSelectSource*>(background->getChildAt(198));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->getSelection(a, b)) << "the drag reached the far source";
}

} // namespace
} // namespace qz::testing
