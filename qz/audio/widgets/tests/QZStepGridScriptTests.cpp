// The step grid driven through the headless backend's input path: a paint drag under pointer capture, the
// copy and paste shortcuts from the keyboard moving cells between two grids through the clipboard,
// and arrow nudges to the focused grid.
#include "qz/audio/widgets/QZStepGrid.h"

#include "qz/core/ToolkitContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <utility>
#include <vector>

namespace qz::testing {
namespace {

class StepGridScript : public ControlsFixture {
protected:
    // A key press and release through the toolkit's input router, which turns ctrl+letter into shortcuts.
    Step routedKey(uint32_t code, uint32_t modifiers) {
        return [=, this] {
            const uint8_t queued = toolkit->queueInput;
            toolkit->queueInput = 0;
            Viewport* viewport = ui->viewports.getMainViewport();
            toolkit->addKey(viewport, int32_t(code), false, modifiers, true, 0, 0, 0);
            toolkit->addKey(viewport, int32_t(code), false, modifiers, false, 0, 0, 0);
            toolkit->queueInput = queued;
        };
    }
};

std::vector<std::pair<int32_t, int32_t>> scriptCells(const StepGridModel& m) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const StepCell& c : m.cells)
        out.emplace_back(c.step, c.row);
    return out;
}

TEST_F(StepGridScript, PaintCopyAndPasteBetweenTwoGrids) {
    StepGridModel first, second;
    first.stepCount = second.stepCount = 8;
    first.rowCount = second.rowCount = 6;
    auto* a = place(new QZStepGrid, "a", {0, 0, 8 * 24, 6 * 16});
    auto* b = place(new QZStepGrid, "b", {0, 120, 8 * 24, 6 * 16});
    a->setModel(&first);
    b->setModel(&second);
    int changes = 0;
    a->onPatternChanged = std::make_unique<std::function<void()>>([&] { ++changes; });
    setClipboardText(jx::ImmutableString(""));

    run({down(24 + 5, 2 * 16 + 5), move(3 * 24 + 5, 2 * 16 + 5), move(300, 2 * 16 + 5), up(300, 40)});
    EXPECT_EQ(scriptCells(first), (std::vector<std::pair<int32_t, int32_t>>{
                                      {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(first.undoStack.size(), 1u);
    EXPECT_FALSE(first.dragging);

    ASSERT_EQ(ui->focused, a);
    run({routedKey(KeyCode::LetterA + 2, KeyModifier::Ctrl)});
    EXPECT_EQ(getClipboardText().view().substr(0, 17), "QZSTEPCELLS 1 7 1");

    // A ctrl-press on the second grid focuses it without painting; ctrl+V pastes at step 0, row 0.
    run({down(5, 120 + 5, KeyModifier::Ctrl), up(5, 125)});
    run({routedKey(KeyCode::LetterA + 21, KeyModifier::Ctrl)});
    ASSERT_EQ(scriptCells(second), (std::vector<std::pair<int32_t, int32_t>>{
                                       {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    run({press(KeyCode::Down)});
    EXPECT_EQ(second.cells[0].row, 1);
    run({routedKey(KeyCode::LetterA + 25, KeyModifier::Ctrl)});
    EXPECT_EQ(second.cells[0].row, 0); // undo
}

} // namespace
} // namespace qz::testing
