// The menu button's triggers and the value they leave, the empty menu that opens nothing, and the tab
// container's overflow button, which is a menu button once the menus are installed.
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <string>

namespace qz::testing {
namespace {

class MenuButtonTest : public ControlsFixture {
protected:
    // The button's menu while it is open and not closing.
    static QZMenuWindow* openMenuOf(QZMenuButton* button) {
        // findOpenMenu may still hand back a window that is on its way out; such a menu counts as
        // none here.
        QZMenuWindow* menu = button->findOpenMenu();
        return menu && !menu->isDyingInTree() ? menu : nullptr;
    }
};

// The button's value has to mirror the menu: 1 while one is open, 0 after a trigger that opened
// nothing and again after the menu closes.
TEST_F(MenuButtonTest, TriggersOpenTheMenuAndEveryTriggerThatOpensNothingTurnsTheButtonOff) {
    enum class Trigger { Enter, Down, Press };
    struct Case {
        const char* name;
        Trigger trigger;
        bool withItems;
        bool opens;
        // Read only in cases that open a menu; the others leave the loop body before it is
        // compared.
        int64_t menuValue; // the highlighted row of the open menu
    };
    const Case cases[] = {
        {"Enter opens the menu with the first row highlighted", Trigger::Enter, true, true, 0},
        {"Down does the same", Trigger::Down, true, true, 0},
        {"a pointer press opens it with no row highlighted", Trigger::Press, true, true, -1},
        {"Enter without items leaves the value at 0", Trigger::Enter, false, false, 0},
        {"a pointer press without items leaves the value at 0", Trigger::Press, false, false, 0},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
        // Without this step the button's own item source stays empty, which is what the cases that
        // open nothing rely on.
        if (c.withItems) {
            button->getItems().appendItem(new MenuItem(jx::ImmutableString("A"), QZID(1), 0u));
            button->getItems().appendItem(new MenuItem(jx::ImmutableString("B"), QZID(2), 0u));
        }
        switch (c.trigger) {
        case Trigger::Enter:
            run({focus(button), key(KeyCode::Enter, true), key(KeyCode::Enter, false)});
            break;
        case Trigger::Down:
            run({focus(button), key(KeyCode::Down, true), key(KeyCode::Down, false)});
            break;
        case Trigger::Press:
            // The point (20, 15) lies inside the button, which covers x 10 to 90 and y 10 to 30.
            run({down(20, 15), up(20, 15)});
            break;
        }
        settle();
        QZMenuWindow* menu = button->findOpenMenu();
        EXPECT_EQ(menu != nullptr, c.opens) << c.name;
        EXPECT_EQ(button->getValue(), c.opens ? 1 : 0) << c.name;
        // Cases that open nothing end here, since everything below dereferences the menu.
        if (!menu) continue;
        EXPECT_EQ(menu->getValue(), c.menuValue) << c.name;
        EXPECT_EQ(menu->rowCount(), 2) << c.name;
        QZBaseWindow::close(menu);
        settle();
        EXPECT_EQ(button->getValue(), 0) << c.name << ": closing the menu turns the button off";
    }
}

// The same button gets the same kind of event twice, so the one added item is all that decides
// whether a menu opens.
TEST_F(MenuButtonTest, AMenuEventOpensNothingForAnEmptySource) {
    auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
    WidgetEvent menu(EventType::Menu);
    dispatchEvent(button, menu);
    EXPECT_EQ(button->findOpenMenu(), nullptr);
    button->getItems().appendItem(new MenuItem(jx::ImmutableString("A"), QZID(1), 0u));
    // A new event is used so that nothing the first dispatch left in the old one can affect the
    // second.
    WidgetEvent again(EventType::Menu);
    dispatchEvent(button, again);
    EXPECT_NE(button->findOpenMenu(), nullptr);
}

TEST_F(MenuButtonTest, TheFocusGoesBackToTheTextFieldTheMenusWereOpenedFrom) {
    struct Case {
        const char* name;
        bool throughSecondMenu; // the second button pressed while the first one's menu is open
    };
    const Case cases[] = {
        {"one menu opened from the field", false},
        {"a second bar menu pressed while the first was open", true},
    };
    for (const Case& c : cases) {
        resetPanel();
        // At y 200 the field lies well below both buttons, so the presses at y 15 cannot land on
        // it.
        auto* field = place(new QZWidget, "field", {10, 200, 100, 20});
        field->changeFlags(WidgetFlags::Focusable, 0);
        QZMenuButton* buttons[2] = {place(new QZMenuButton, "first", {10, 10, 60, 20}),
                                    place(new QZMenuButton, "second", {80, 10, 60, 20})};
        for (QZMenuButton* b : buttons)
            b->getItems().appendItem(new MenuItem(jx::ImmutableString("A"), QZID(1), 0u));
        // The field takes the focus before the press; that order makes it the widget the focus
        // must return to.
        run({focus(field), down(20, 15), up(20, 15)});
        settle();
        ASSERT_NE(buttons[0]->findOpenMenu(), nullptr) << c.name;
        QZMenuButton* last = buttons[0];
        if (c.throughSecondMenu) {
            // x 90 falls in the second button (80 to 140) and outside the first (10 to 70), and
            // the first menu is still open at this moment.
            run({down(90, 15), up(90, 15)});
            settle();
            // openMenuOf is used because the first menu may still be in the tree while it closes.
            EXPECT_EQ(openMenuOf(buttons[0]), nullptr) << c.name;
            last = buttons[1];
        }
        QZMenuWindow* menu = last->findOpenMenu();
        ASSERT_NE(menu, nullptr) << c.name;
        // Proves that the focus really moved into the menu; without it the final check could pass
        // with the focus never having left the field.
        EXPECT_TRUE(isSelfOrAncestor(menu, QZWidget::getFocusedWidget())) << c.name;
        // This single key press has to close the last menu and hand the focus back.
        run({key(1, true)});
        settle();
        EXPECT_EQ(openMenuOf(last), nullptr) << c.name;
        // In the second case the focus was in the first menu when the second button was pressed,
        // yet it must return to the field, not to the first menu or its button.
        EXPECT_EQ(QZWidget::getFocusedWidget(), field) << c.name;
    }
}

TEST_F(MenuButtonTest, TheTabOverflowMenuListsTheLivePagesAndAChoiceSelectsOne) {
    // Has to come before the overflow button is used: the cast below succeeds only if that button
    // is a QZMenuButton.
    installTabOverflowMenu();
    auto* tabs = place(new QZTabContainer, "tabs", {0, 0, 400, 300});
    for (int i = 0; i < 6; ++i) {
        auto* page = new QZWidget;
        // With no sibling given, each page goes to the end, as the p0 to p5 order expected below
        // requires.
        tabs->addChildRelative(page, ChildRelation::Before, nullptr, 0);
        tabs->setTabTitle(page, jx::ImmutableString(("p" + std::to_string(i)).c_str()));
    }
    auto* button = typedCast<QZMenuButton>(&tabs->getOverflowButton());
    ASSERT_NE(button, nullptr);
    WidgetEvent open(EventType::Menu);
    dispatchEvent(button, open);
    QZMenuWindow* menu = button->findOpenMenu();
    ASSERT_NE(menu, nullptr);
    MenuItemSource& items = button->getItems();
    std::string titles;
    // Walks only the root's direct children, from the first to the index that is no longer valid.
    for (ItemIndex item = items.firstChild(items.rootIndex()); item.isValid(); item = items.nextSibling(item))
        titles +=
            std::string(items.recordOf(item)->text.view()) + "=" + std::to_string(items.itemId(item)) + " ";
    // Each item's id equals its page's zero-based position, so "p4=4" names the page that value 4
    // selects.
    EXPECT_EQ(titles, "p0=0 p1=1 p2=2 p3=3 p4=4 p5=5 ");
    // Setting the value only picks the row; the Enter press after it makes the choice, and the
    // container's value must then be 4 as well.
    menu->setValue(4);
    run({key(KeyCode::Enter, true)});
    settle();
    EXPECT_EQ(tabs->getValue(), 4);
}

} // namespace
} // namespace qz::testing
