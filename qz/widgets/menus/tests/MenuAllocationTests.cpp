// Warm menu work allocates nothing: the pointer moving over the rows of a 1000-row menu, and the key
// moving the highlight (and with it the value) in an open drop-down.
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include "qz/widgets/tests/ControlsFixture.h"
#include "testsupport/AllocationHooks.h"

#include <string>

namespace qz::testing {
namespace {

class MenuAllocationTest : public ControlsFixture {};

TEST_F(MenuAllocationTest, PointerMovesOverAThousandRowMenuAllocateNothing) {
    auto* target = place(new QZWidget, "target", {10, 10, 40, 20});
    MenuItemSource items;
    for (int i = 0; i < 1000; ++i)
        items.appendItem(
            new MenuItem(jx::ImmutableString(("Item " + std::to_string(i)).c_str()), QZID(i), 0u));
    auto* menu = new QZMenuWindow(target, QZID(0), 0);
    PopupShowRequest request;
    request.source = &items;
    request.visibleRows = 12;
    menu->popup(request);
    settle();
    QZListViewVirtual& list = menu->getList();
    QZVirtualListRow* first = list.getContainer().rowAt(0);
    ASSERT_NE(first, nullptr);
    const jx::RectT<int32_t> rows = list.getRootRect();
    const int32_t pitch = list.getContainer().rowAt(1)->getRect().y - first->getRect().y;
    const auto sweep = [&] {
        for (int32_t row = 0; row < 10; ++row)
            root->invokePointerMove({rows.x + 10, rows.y + row * pitch + pitch / 2}, 0, false);
    };
    sweep();
    sweep();
    ASSERT_GT(menu->getValue(), 0) << "the sweep moved the highlight";
    test::ScopedAllocationCounter counter;
    sweep();
    EXPECT_EQ(counter.allocations(), 0u);
    QZBaseWindow::close(menu);
    settle();
}

TEST_F(MenuAllocationTest, KeyMovesInAnOpenDropDownAllocateNothing) {
    auto* combo = place(new QZComboBox, "combo", {10, 10, 120, 20});
    panel->names.erase(combo); // the panel's trace would grow with every Changed
    for (int i = 0; i < 200; ++i)
        combo->appendItem(QZID(i), jx::ImmutableString(("Entry " + std::to_string(i)).c_str()));
    combo->setSelectedIndex(0, false);
    run({focus(combo), press(KeyCode::Enter)});
    settle();
    ASSERT_NE(combo->activeMenuWindow(), nullptr);
    // Straight to the input entry: the fixture's step lists allocate themselves.
    const auto pressKey = [&](uint32_t code) {
        root->invokeKey(root, int32_t(code), 0, 0, true, 0, 0, 0);
        root->invokeKey(root, int32_t(code), 0, 0, false, 0, 0, 0);
    };
    const auto moves = [&] {
        for (int i = 0; i < 6; ++i)
            pressKey(KeyCode::Down);
        for (int i = 0; i < 6; ++i)
            pressKey(KeyCode::Up);
    };
    moves();
    moves();
    test::ScopedAllocationCounter counter;
    moves();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(combo->getValue(), 0);
}

} // namespace
} // namespace qz::testing
