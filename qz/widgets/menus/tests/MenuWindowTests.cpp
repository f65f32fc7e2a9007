// The menu window on the headless clock: choosing items by keys (action first, then the Click at the
// target, then the chain closes), actions that kill the target or the menu, sub-menus opened and closed by
// the highlight's timers and by keys, and the close rules for Alt, presses and wheels outside.
#include "qz/widgets/menus/QZMenuButton.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include "qz/core/UIDefaults.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <string>

namespace qz::testing {
namespace {

// Opens menus from buttons and plain widgets, acts on them by key, pointer, wheel, touch or direct
// list calls, and checks which Clicks reach the target, which menus stay open and where the focus
// goes. A test fills a MenuItemSource, opens a QZMenuWindow on it, settles, acts and settles again
// before it looks at the outcome. The menu works on the source while it is shown, so the source
// must outlive it. Closing may delete a menu, so tests watch it through a WidgetSafePtrT and count
// a null pointer or a dying menu as closed.
class MenuWindowTest : public ControlsFixture {
protected:
    // A button whose menu holds "Open", "Recent" (with "One", "Two") and "Quit" with ids 1 to 3 and 21, 22.
    QZMenuButton* makeButton() {
        // The tests below rely on the row order: Open is row 0, Recent row 1 and Quit row 2.
        // Changing it breaks their counts of Down presses and their hover() rows.
        auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
        MenuItemSource& items = button->getItems();
        items.appendItem(new MenuItem(jx::ImmutableString("Open"), QZID(1), 0u));
        // The index returned for "Recent" is the parent under which "One" and "Two" are appended,
        // which is what makes this row open a sub-menu.
        const ItemIndex recent = items.appendItem(new MenuItem(jx::ImmutableString("Recent"), QZID(2), 0u));
        items.appendChild(recent, new MenuItem(jx::ImmutableString("One"), QZID(21), 0u), false);
        items.appendChild(recent, new MenuItem(jx::ImmutableString("Two"), QZID(22), 0u), false);
        items.appendItem(new MenuItem(jx::ImmutableString("Quit"), QZID(3), 0u));
        return button;
    }
    // Turns a row number of the top level into the index that recordOf() takes, by asking for that
    // child of the source's invisible root.
    ItemIndex topItem(QZMenuButton* button, int32_t row) {
        MenuItemSource& items = button->getItems();
        return items.child(row, items.rootIndex());
    }
    QZMenuWindow* openByKey(QZMenuButton* button) {
        // Enter is released as well as pressed, so the key that opened the menu is up again before
        // a test presses Enter to choose a row. The result may be null, hence the ASSERT_NE after
        // the calls.
        run({focus(button), key(KeyCode::Enter, true), key(KeyCode::Enter, false)});
        settle();
        return button->findOpenMenu();
    }
    void hover(QZMenuWindow* menu, int32_t row) {
        ItemSource* source = menu->getSource();
        // Selects the row with the hover reason instead of moving a pointer, so the highlight
        // changes at a known moment and the timer tests can count their waits from it.
        menu->getList().selectItemIfAllowed(source->child(row, menu->getList().rootIndex()),
                                            SelectReasonHover);
    }
    // Records the Clicks reaching the button with their ids.
    void recordClicks(QZMenuButton* button) {
        button->eventHandlers.push_back({[this](QZWidget*, const WidgetEvent& event) {
                                             // Clicks whose target is not a menu window are
                                             // ignored, such as one made by pressing the button
                                             // itself. A sub-menu's Click passes this test too,
                                             // because it also comes from a QZMenuWindow.
                                             if (event.type == EventType::Click &&
                                                 typedCast<QZMenuWindow>(event.target))
                                                 log("click=" + std::to_string(event.id));
                                             return false;
                                         },
                                         this});
    }
};

TEST_F(MenuWindowTest, EnterOnALeafRunsTheActionThenClicksTheTargetAndClosesTheChain) {
    QZMenuButton* button = makeButton();
    recordClicks(button);
    // The action is put on the record already in the button's source, before the menu opens. Row 2
    // is "Quit", which would otherwise send click=3.
    MenuItem* quit = button->getItems().recordOf(topItem(button, 2));
    quit->action = [this] { log("action"); };
    QZMenuWindow* menu = openByKey(button);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(button->getValue(), 1);
    EXPECT_EQ(menu->getValue(), 0) << "a key trigger highlights the first row";
    // Drops whatever opening the menu logged, so that take() returns just what the choice caused.
    trace.clear();
    WidgetSafePtrT<QZWidget> alive(menu);
    // The highlight starts on row 0, so two Downs bring it to row 2, "Quit". The trace is compared
    // before settle(): the action runs while Enter is handled, not when the menu has finished
    // closing.
    run({press(KeyCode::Down), press(KeyCode::Down), key(KeyCode::Enter, true)});
    EXPECT_EQ(take(), "action") << "an item whose action handles the choice sends no Click";
    settle();
    EXPECT_TRUE(!alive || alive->isDying());
    EXPECT_EQ(button->getValue(), 0) << "the closing menu turns its button off";

    menu = openByKey(button);
    ASSERT_NE(menu, nullptr);
    trace.clear();
    alive.set(menu);
    // The reopened menu starts again at row 0, so Enter without any Down chooses "Open". It has no
    // action, and its id 1 arrives at the button as click=1.
    run({key(KeyCode::Enter, true)});
    EXPECT_EQ(take(), "click=1");
    settle();
    EXPECT_TRUE(!alive || alive->isDying());
}

TEST_F(MenuWindowTest, EnterOnAParentOpensItsSubMenuWithTheFirstRowAndClosesNothing) {
    QZMenuButton* button = makeButton();
    recordClicks(button);
    QZMenuWindow* menu = openByKey(button);
    ASSERT_NE(menu, nullptr);
    // One Down moves from "Open" to "Recent". Enter on a row with children opens them instead of
    // choosing the row, so the parent menu must survive.
    run({press(KeyCode::Down), key(KeyCode::Enter, true), key(KeyCode::Enter, false)});
    settle();
    QZMenuWindow* sub = menu->getSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(menu->isDying());
    EXPECT_EQ(sub->getValue(), 0);
    // With one level of nesting the parent and the root are the same menu. The sub-menu's list
    // must count as related to that root even though it lies in another window, or input in the
    // sub-menu would be taken for input outside.
    EXPECT_EQ(sub->parentMenu(), menu);
    EXPECT_EQ(sub->rootMenu(), menu);
    EXPECT_TRUE(menu->isRelatedWidget(&sub->getList()));
    // Cleared here and read at the end of the test, so the final comparison also shows that
    // closing with Left and reopening with Right sent no Click.
    trace.clear();
    WidgetSafePtrT<QZWidget> subAlive(sub);
    run({press(KeyCode::Left)});
    settle();
    EXPECT_TRUE(!subAlive || subAlive->isDying()) << "Left in a sub-menu closes it";
    EXPECT_FALSE(menu->isDying()) << "and only it";
    run({press(KeyCode::Right)});
    settle();
    ASSERT_NE(menu->getSubMenu(), nullptr) << "Right opens the sub-menu again";
    // The reopened sub-menu starts on "One", so one Down reaches "Two" with id 22. The handler
    // sits on the button, not on the first menu, so click=22 shows that the Click went to the
    // target of the whole chain.
    run({press(KeyCode::Down), key(KeyCode::Enter, true)});
    EXPECT_EQ(take(), "click=22") << "a sub-menu's Click reaches the root target";
}

TEST_F(MenuWindowTest, SubMenusOpenAndCloseOnTheHighlightTimers) {
    struct Case {
        const char* name;
        double firstWait; // on "Recent"
        int32_t thenRow;  // -1: stay
        double secondWait;
        bool subOpen;
    };
    const Case cases[] = {
        {"resting on the parent row opens its sub-menu after 0.3 s", 0.31, -1, 0.0, true},
        {"before 0.3 s nothing opens", 0.28, -1, 0.0, false},
        {"moving on within the open delay cancels the opening", 0.2, 2, 0.2, false},
        {"an open sub-menu closes 0.17 s after the highlight left its row", 0.31, 0, 0.18, false},
        {"and stays while less than 0.17 s passed", 0.31, 0, 0.15, true},
    };
    // The waits lie just either side of the two delays: 0.31 and 0.28 around 0.3 s, 0.18 and 0.15
    // around 0.17 s. In the third case 0.2 + 0.2 = 0.4 s pass in total, more than the open delay,
    // but just 0.2 s of them on "Recent", so a timer that kept running after the highlight moved
    // on would fail it.
    for (const Case& c : cases) {
        resetPanel();
        QZMenuButton* button = makeButton();
        QZMenuWindow* menu = openByKey(button);
        ASSERT_NE(menu, nullptr) << c.name;
        hover(menu, 1);
        run({wait(c.firstWait)});
        if (c.thenRow >= 0) {
            hover(menu, c.thenRow);
            run({wait(c.secondWait)});
        }
        QZMenuWindow* sub = menu->getSubMenu();
        // A sub-menu that is closing may still be found through its parent, so one that is dying,
        // itself or through an ancestor, counts as closed.
        EXPECT_EQ(sub != nullptr && !sub->isDyingInTree(), c.subOpen) << c.name;
        QZBaseWindow::close(menu);
        settle();
    }
}

TEST_F(MenuWindowTest, ComingBackToTheOpenSubMenusRowKeepsItOpen) {
    QZMenuButton* button = makeButton();
    QZMenuWindow* menu = openByKey(button);
    ASSERT_NE(menu, nullptr);
    hover(menu, 1);
    run({wait(0.31)});
    QZMenuWindow* sub = menu->getSubMenu();
    ASSERT_NE(sub, nullptr);
    hover(menu, 2);
    // 0.1 s is less than the 0.17 s close delay, so the sub-menu is still open with its closing
    // pending when the highlight returns to "Recent".
    run({wait(0.1)});
    hover(menu, 1);
    // A closing still pending from the move to row 2 would be due after another 0.07 s. Waiting
    // 0.3 s goes well past that, so the same sub-menu being there proves that coming back
    // cancelled it. Comparing the pointer also rules out a close followed by a new opening.
    run({wait(0.3)});
    EXPECT_EQ(menu->getSubMenu(), sub);
    EXPECT_FALSE(sub->isDyingInTree());
}

TEST_F(MenuWindowTest, CloseRules) {
    enum class Act { Alt, PressOutside, WheelOutside, PressTheButton };
    struct Case {
        const char* name;
        Act act;
        bool closes;
    };
    const Case cases[] = {
        {"Alt alone closes the menu", Act::Alt, true},
        {"a press outside closes it", Act::PressOutside, true},
        {"a wheel outside is swallowed without closing", Act::WheelOutside, false},
        {"pressing the button that opened it closes it", Act::PressTheButton, true},
    };
    for (const Case& c : cases) {
        resetPanel();
        QZMenuButton* button = makeButton();
        auto* outside = place(new QZWidget, "outside", {200, 250, 50, 20});
        QZMenuWindow* menu = openByKey(button);
        ASSERT_NE(menu, nullptr) << c.name;
        WidgetSafePtrT<QZWidget> alive(menu);
        switch (c.act) {
        case Act::Alt:
            // Just the press is sent, with no second key and no release: the key going down is
            // enough to close the menu.
            run({key(1, true)});
            break;
        case Act::PressOutside:
            // The point lies inside the "outside" widget, which covers x 200 to 250 and y 250 to
            // 270, clear of the button.
            run({down(210, 260), up(210, 260)});
            break;
        case Act::WheelOutside:
            root->invokeWheel({210, 260}, 0.0f, 1.0f, 0);
            break;
        case Act::PressTheButton:
            // The point lies on the button, which covers x 10 to 90 and y 10 to 30. The press must
            // close the open menu and not open a new one straight after: the button's value,
            // checked below, has to end at 0.
            run({down(20, 15), up(20, 15)});
            break;
        }
        settle();
        EXPECT_EQ(!alive || alive->isDying(), c.closes) << c.name;
        // The button's value follows its menu, 1 while it is open and 0 once it has closed, so it
        // must agree with the state of the menu itself in each case.
        EXPECT_EQ(button->getValue(), c.closes ? 0 : 1) << c.name;
        (void)outside;
        // The wheel case leaves the menu open. It is closed here so that the next round's
        // resetPanel() does not start with a menu still showing.
        if (alive) QZBaseWindow::close(static_cast<QZMenuWindow*>(alive.get()));
        settle();
    }
}

TEST_F(MenuWindowTest, LeftAndRightStepAlongAMenuBarRoundTheEnds) {
    auto* bar = place(new QZWidget, "bar", {0, 0, 300, 24});
    // The three buttons become siblings under one group root, which makes them the bar that Left
    // and Right step along.
    bar->setIsGroupRoot(true);
    QZMenuButton* buttons[3] = {};
    const char* names[3] = {"file", "edit", "view"};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = place(new QZMenuButton, names[i], {i * 80, 0, 70, 24}, bar);
        buttons[i]->getItems().appendItem(new MenuItem(jx::ImmutableString("Leaf"), QZID(1), 0u));
        buttons[i]->getItems().appendItem(new MenuItem(jx::ImmutableString("Other"), QZID(2), 0u));
    }
    struct Step {
        uint32_t key;
        int32_t open; // the button whose menu is open afterwards
    };
    // Each step starts from the menu the one before left open, so the order matters. From button
    // 0, Right goes to 1, to 2 and round the end to 0; then Left goes round the other end to 2 and
    // on to 1.
    const Step steps[] = {{KeyCode::Right, 1},
                          {KeyCode::Right, 2},
                          {KeyCode::Right, 0},
                          {KeyCode::Left, 2},
                          {KeyCode::Left, 1}};
    run({focus(buttons[0]), key(KeyCode::Enter, true), key(KeyCode::Enter, false)});
    settle();
    ASSERT_NE(buttons[0]->findOpenMenu(), nullptr);
    for (const Step& step : steps) {
        run({press(step.key)});
        settle();
        // Looks at all three buttons after a step, so a menu left open behind the new one fails
        // just as a missing one does. A menu on its way out may still be found, hence the test for
        // dying.
        for (int i = 0; i < 3; ++i) {
            QZMenuWindow* menu = buttons[i]->findOpenMenu();
            const bool open = menu && !menu->isDyingInTree();
            EXPECT_EQ(open, i == step.open) << names[i] << " after " << step.key;
            EXPECT_EQ(buttons[i]->getValue(), i == step.open ? 1 : 0) << names[i];
            if (open) {
                EXPECT_EQ(menu->getValue(), 0) << "the stepped-to menu highlights its first row";
            }
        }
    }
}

TEST_F(MenuWindowTest, VisibleRowsMaxWidthAndFitContent) {
    auto* target = place(new QZWidget, "target", {10, 10, 40, 20});
    // Declared outside the loop because request.source is a plain pointer and each menu opened
    // below uses this list.
    MenuItemSource items;
    for (int i = 0; i < 300; ++i) {
        const std::string text = "Item " + std::to_string(i);
        items.appendItem(new MenuItem(jx::ImmutableString(text.c_str()), QZID(i), 0u));
    }
    struct Case {
        const char* name;
        int32_t maxWidth;
        int32_t defaultMaxWidth;
        int32_t placedMaxWidth;
    };
    const Case cases[] = {
        {"-1 takes the UI default, 0: unlimited", -1, 0, 0},
        {"-1 takes a UI default of 120", -1, 120, 120},
        {"a width of its own", 200, 120, 200},
    };
    for (const Case& c : cases) {
        // The default is shared state and has to be set before popup(), which works out the width
        // limit. It goes back to 0 before the checks, so an ASSERT that leaves the test early
        // cannot carry 120 into a later one.
        currentDefaults().menuMaxWidth = c.defaultMaxWidth;
        auto* menu = new QZMenuWindow(target, QZID(0), 0);
        PopupShowRequest request;
        request.source = &items;
        request.visibleRows = 12;
        request.maxWidth = c.maxWidth;
        menu->popup(request);
        settle();
        currentDefaults().menuMaxWidth = 0;
        EXPECT_EQ(menu->getPlacement().maxWidth, c.placedMaxWidth) << c.name;
        QZListViewVirtual& list = menu->getList();
        QZVirtualListRow* first = list.getContainer().rowAt(0);
        QZVirtualListRow* second = list.getContainer().rowAt(1);
        ASSERT_TRUE(first && second) << c.name;
        // Measured from the top of one row to the top of the next, so the expected height holds
        // whatever the font or row height is.
        const int32_t pitch = second->getRect().y - first->getRect().y;
        EXPECT_EQ(list.getPaddingRect().h, 12 * pitch) << c.name << ": 12 rows high";
        // The list makes row widgets for a part of the 300 items, so row 250 has none while the
        // top of the list is shown.
        EXPECT_EQ(list.getContainer().rowAt(250), nullptr) << c.name << ": and scrolls";
        QZBaseWindow::close(menu);
        settle();
    }

    auto* menu = new QZMenuWindow(target, QZID(0), 0);
    PopupShowRequest request;
    request.source = &items;
    request.visibleRows = 5;
    menu->popup(request);
    settle();
    const int32_t narrow = menu->getRect().w;
    // Inserted before item 250, the wide item becomes row 250 itself, far below the five visible
    // rows. The menu can therefore keep its narrow width until selectRow(250, true) brings the
    // item into view.
    const ItemIndex wideItem = items.insertBefore(
        items.child(250, items.rootIndex()),
        new MenuItem(jx::ImmutableString(std::string(30, 'W').c_str()), QZID(999), 0u), false);
    settle();
    menu->selectRow(250, true);
    settle();
    settle();
    const int32_t wide = menu->getRect().w;
    EXPECT_GT(wide, narrow) << "a wider item shown while open widens the menu";
    // With the wide item gone and row 0 selected, no long text is left to justify the width; the
    // menu must still keep it, so the width can grow but not shrink while the menu is open.
    items.removeItem(wideItem, false);
    menu->selectRow(0, true);
    settle();
    settle();
    EXPECT_EQ(menu->getRect().w, wide) << "and it does not shrink back while open";
    QZBaseWindow::close(menu);
    settle();
}

TEST_F(MenuWindowTest, ActionsClicksAndDeathsDuringTheChoice) {
    enum class Action { None, Log, DeleteTarget, DeleteMenu, CloseMenu };
    enum class Target { MenuButton, PlainWidget };
    struct Case {
        const char* name;
        Target target;
        Action action;
        uint32_t flags;
        int32_t row; // the item activated; outside the rows: none
        const char* trace;
        bool targetAlive;
        bool menuCloses;
    };
    const Case cases[] = {
        {"an item without action sends its Click to the target", Target::MenuButton, Action::None, 0, 0,
         "click=7", true, true},
        {"an action handles the choice: no Click", Target::MenuButton, Action::Log, 0, 0, "action", true,
         true},
        {"a disabled item keeps its action from running", Target::MenuButton, Action::Log, 0x20, 0, "", true,
         true},
        {"a separator keeps its action from running", Target::MenuButton, Action::Log, 0x2, 0, "", true,
         true},
        {"an action deleting the button: no Click, the menu closes", Target::MenuButton, Action::DeleteTarget,
         0, 0, "action", false, true},
        {"an action deleting a plain target: no Click, the menu closes", Target::PlainWidget,
         Action::DeleteTarget, 0, 0, "action", false, true},
        {"an action deleting the menu itself", Target::MenuButton, Action::DeleteMenu, 0, 0, "action", true,
         true},
        {"an action closing the menu: no Click", Target::MenuButton, Action::CloseMenu, 0, 0, "action", true,
         true},
        {"a row outside the items chooses nothing", Target::MenuButton, Action::Log, 0, 1, "", true, false},
    };
    // Disabled items and separators are expected to send neither action nor Click, yet activating
    // them closes the menu. The last case differs: the source holds one item, so row 1 names none
    // and the menu stays open.
    for (const Case& c : cases) {
        resetPanel();
        MenuItemSource plainItems;
        QZWidget* target = nullptr;
        // Points at the button's own items or at plainItems, depending on the target. An action
        // that deletes the button ends the use of the former, so items is not touched after
        // activateItemAt().
        MenuItemSource* items = &plainItems;
        if (c.target == Target::MenuButton) {
            auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
            items = &button->getItems();
            target = button;
        } else {
            target = place(new QZWidget, "plain", {10, 10, 80, 20});
        }
        target->eventHandlers.push_back({[this](QZWidget*, const WidgetEvent& event) {
                                             if (event.type == EventType::Click &&
                                                 typedCast<QZMenuWindow>(event.target))
                                                 log("click=" + std::to_string(event.id));
                                             return false;
                                         },
                                         this});
        auto* item = new MenuItem(jx::ImmutableString("Item"), QZID(7), 0u);
        item->flags |= c.flags;
        WidgetSafePtrT<QZWidget> targetGuard(target);
        WidgetSafePtrT<QZWidget> menuGuard;
        switch (c.action) {
        case Action::None:
            break;
        case Action::Log:
            item->action = [this] { log("action"); };
            break;
        case Action::DeleteTarget:
            // The guard is captured by reference and read when the action runs. The target dies in
            // the middle of the choice, so the code after the action must find that out before it
            // sends a Click, and still close the menu.
            item->action = [this, &targetGuard] {
                log("action");
                delete targetGuard.get();
            };
            break;
        case Action::DeleteMenu:
            // menuGuard is still empty here and is set once the menu is made, before the item is
            // activated. Capturing it by reference is what lets the action see that menu.
            item->action = [this, &menuGuard] {
                log("action");
                delete menuGuard.get();
            };
            break;
        case Action::CloseMenu:
            item->action = [this, &menuGuard] {
                log("action");
                QZBaseWindow::close(static_cast<QZMenuWindow*>(menuGuard.get()));
            };
            break;
        }
        items->appendItem(item);
        auto* menu = new QZMenuWindow(target, QZID(0), 0);
        menuGuard.set(menu);
        PopupShowRequest request;
        request.source = items;
        menu->popup(request);
        settle();
        trace.clear();
        // Activates the item directly in the list, without key or pointer, so that disabled items
        // and a row that does not exist can be tried as well.
        menu->getList().activateItemAt(items->child(c.row, items->rootIndex()), 1);
        settle();
        EXPECT_EQ(take(), c.trace) << c.name;
        EXPECT_EQ(bool(targetGuard), c.targetAlive) << c.name;
        EXPECT_EQ(!menuGuard || menuGuard->isDying(), c.menuCloses) << c.name;
        if (menuGuard && !menuGuard->isDying())
            QZBaseWindow::close(static_cast<QZMenuWindow*>(menuGuard.get()));
        settle();
        // Removes the target in the rounds where it survived. Where the action deleted it the
        // guard returns null, and deleting null does nothing.
        delete targetGuard.get();
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

class MenuWindowInputTest : public ControlsFixture {
protected:
    // A plain target with a menu of "A" and "B" opened below it, the focus in its list.
    QZMenuWindow* openPlainMenu(QZWidget* target) {
        items.appendItem(new MenuItem(jx::ImmutableString("A"), QZID(1), 0u));
        items.appendItem(new MenuItem(jx::ImmutableString("B"), QZID(2), 0u));
        auto* menu = new QZMenuWindow(target, QZID(0), 0);
        PopupShowRequest request;
        request.source = &items;
        menu->popup(request);
        settle();
        return menu;
    }
    // A member and not a local, because the menu still uses the list after openPlainMenu() has
    // returned. A second call in the same test would append "A" and "B" again.
    MenuItemSource items;
};

// The raw touch events (a primary touch's press comes first as a pointer press, with the press rules).
TEST_F(MenuWindowInputTest, TouchEventsOutsideAreSwallowedWithoutClosing) {
    QZWidget* target = place(new QZWidget, "target", {10, 10, 80, 20});
    QZWidget* outside = place(new QZWidget, "outside", {300, 250, 40, 40});
    QZMenuWindow* menu = openPlainMenu(target);
    ASSERT_NE(menu, nullptr);
    WidgetSafePtrT<QZWidget> alive(menu);
    std::string seen;
    for (QZWidget* w : {outside, static_cast<QZWidget*>(&menu->getList())})
        w->eventHandlers.push_back({[&seen](QZWidget* self, const WidgetEvent& event) {
                                        // Picks the touch events by range, which needs TouchUp to
                                        // lie between TouchDown and TouchMove in the enum. The
                                        // three "list" entries expected below confirm that it
                                        // does.
                                        if (event.type >= EventType::TouchDown &&
                                            event.type <= EventType::TouchMove)
                                            seen += typedCast<QZListViewVirtual>(self) ? "list " : "outside ";
                                        return false;
                                    },
                                    this});
    // Sends six events, each type first to the outside widget and then to the menu's list. Three
    // are recorded, those at the list; the other three are stopped before the outside widget's
    // handler.
    for (uint32_t type : {EventType::TouchDown, EventType::TouchMove, EventType::TouchUp}) {
        for (QZWidget* w : {outside, static_cast<QZWidget*>(&menu->getList())}) {
            WidgetEvent touch(type);
            dispatchEvent(w, touch);
        }
    }
    EXPECT_EQ(seen, "list list list ") << "only the menu's own widgets see touches while it is open";
    EXPECT_TRUE(alive && !alive->isDying());
    QZBaseWindow::close(menu);
    settle();
    seen.clear();
    WidgetEvent touch(EventType::TouchMove);
    dispatchEvent(outside, touch);
    EXPECT_EQ(seen, "outside ") << "with the menu gone touches arrive again";
}

TEST_F(MenuWindowInputTest, RemovalFromTheTreeHandsTheFocusBack) {
    QZWidget* field = place(new QZWidget, "field", {10, 40, 80, 20});
    // The plain widget is made focusable first, so that focus(field) can give it the focus that
    // the menu later has to return.
    field->changeFlags(WidgetFlags::Focusable, 0);
    QZWidget* target = place(new QZWidget, "target", {10, 10, 80, 20});
    run({focus(field)});
    QZMenuWindow* menu = openPlainMenu(target);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(QZWidget::getFocusedWidget(), &menu->getList());
    QZWidget* parent = menu->getParent();
    ASSERT_NE(parent, nullptr);
    // Takes the menu out of the tree without closing it. The focus is checked with no settle() in
    // between, so the removal itself must hand it back. The menu object survives the removal, and
    // the test deletes it.
    parent->removeChild(menu, 0);
    EXPECT_EQ(QZWidget::getFocusedWidget(), field) << "the focus goes back to where it was before the menu";
    delete menu;
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

class MenuDragTest : public ControlsFixture {};

// A press on a menu button opens its menu and keeps the capture; where the pointer is released decides.
TEST_F(MenuDragTest, WhereThePressOfTheButtonIsReleased) {
    enum class Release { OnRow, OnSeparator, OnButton, Outside };
    struct Case {
        const char* name;
        Release release;
        const char* clicks;
        int64_t highlighted; // before the release
        bool closes;
    };
    const Case cases[] = {
        {"dragged onto a row: the row is highlighted and chosen", Release::OnRow, "click=3", 2, true},
        {"dragged onto a separator: nothing is highlighted or chosen", Release::OnSeparator, "", -1, false},
        {"released on the button: the menu stays open", Release::OnButton, "", -1, false},
        {"released outside: the menu closes without a choice", Release::Outside, "", -1, true},
    };
    for (const Case& c : cases) {
        resetPanel();
        auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
        MenuItemSource& items = button->getItems();
        items.appendItem(new MenuItem(jx::ImmutableString("Open"), QZID(1), 0u));
        items.appendItem(new MenuItem(jx::ImmutableString("-"), 0u));
        items.appendItem(new MenuItem(jx::ImmutableString("Quit"), QZID(3), 0u));
        std::string clicks;
        button->eventHandlers.push_back({[&clicks](QZWidget*, const WidgetEvent& event) {
                                             if (event.type == EventType::Click &&
                                                 typedCast<QZMenuWindow>(event.target))
                                                 clicks += "click=" + std::to_string(event.id);
                                             return false;
                                         },
                                         this});
        // Presses without releasing, so the menu opens while the button is still held and the
        // moves below are a drag.
        run({down(20, 15)});
        settle();
        QZMenuWindow* menu = button->findOpenMenu();
        ASSERT_NE(menu, nullptr) << c.name;
        WidgetSafePtrT<QZMenuWindow> alive(menu);
        // Starts as the point of the press, which is what the released-on-the-button case keeps.
        // The other cases replace it.
        jx::Vec2T<int32_t> at{20, 15};
        // Row 2 is "Quit" with id 3 and row 1 the separator. The value goes unused for the two
        // releases that are not on a row.
        const int32_t row = c.release == Release::OnRow ? 2 : 1;
        if (c.release == Release::OnRow || c.release == Release::OnSeparator) {
            QZVirtualListRow* target = menu->getList().getContainer().rowAt(row);
            ASSERT_NE(target, nullptr) << c.name;
            const jx::RectT<int32_t> r = target->getRootRect();
            at = {r.x + r.w / 2, r.y + r.h / 2};
        } else if (c.release == Release::Outside) {
            at = {350, 250};
        }
        run({move(at.x, at.y), move(at.x + 1, at.y)});
        // A menu opened by a press has nothing highlighted, unlike one opened by key, so -1 is
        // expected unless the drag reached a row that can be chosen.
        EXPECT_EQ(menu->getValue(), c.highlighted) << c.name;
        run({up(at.x + 1, at.y)});
        settle();
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(!alive || alive->isDying() || alive->isClosing(), c.closes) << c.name;
        if (alive && !alive->isDying()) QZBaseWindow::close(alive.get());
        settle();
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// A pointer click on a row reaches the target once, as the menu's Click with the item's id: the press and
// release on the row's label (or on the row between its columns) give the pointer's own Click to that
// widget too, and it must not bubble through the menu to the target as a second Click.
TEST_F(MenuWindowTest, APointerClickOnARowReachesTheTargetOnceAsTheMenusClick) {
    enum class On { Label, Shortcut, RowEdge };
    enum class Target { MenuButton, PlainWidget };
    struct Case {
        const char* name;
        Target target;
        On on;
    };
    const Case cases[] = {
        {"the label, from a menu button", Target::MenuButton, On::Label},
        {"the shortcut text, from a menu button", Target::MenuButton, On::Shortcut},
        {"the row's left edge, from a menu button", Target::MenuButton, On::RowEdge},
        {"the label, from a plain target", Target::PlainWidget, On::Label},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPanel();
        MenuItemSource plainItems;
        QZWidget* target = nullptr;
        MenuItemSource* items = &plainItems;
        if (c.target == Target::MenuButton) {
            auto* button = place(new QZMenuButton, "button", {10, 10, 80, 20});
            items = &button->getItems();
            target = button;
        } else {
            target = place(new QZWidget, "plain", {10, 10, 80, 20});
        }
        items->appendItem(new MenuItem(jx::ImmutableString("Open"), QZID(1), 0u));
        auto* save = new MenuItem(jx::ImmutableString("Save"), QZID(2), 0u);
        save->shortcut = jx::ImmutableString("Ctrl+S");
        items->appendItem(save);
        // Every Click reaching the target, by the kind of widget it came from.
        std::string clicks;
        target->eventHandlers.push_back({[&clicks](QZWidget*, const WidgetEvent& event) {
                                             // Unlike recordClicks(), this keeps Clicks from any
                                             // widget and marks their origin, so a pointer Click
                                             // that bubbled up from a label would show as a second
                                             // entry beginning with "other".
                                             if (event.type != EventType::Click) return false;
                                             clicks +=
                                                 typedCast<QZMenuWindow>(event.target) ? "menu" : "other";
                                             clicks += "=" + std::to_string(event.id) + " ";
                                             return false;
                                         },
                                         this});
        auto* menu = new QZMenuWindow(target, QZID(0), 0);
        PopupShowRequest request;
        request.source = items;
        ASSERT_TRUE(menu->popup(request));
        settle();
        settle();
        WidgetSafePtrT<QZMenuWindow> alive(menu);
        QZVirtualListRow* row = menu->getList().getContainer().rowAt(1);
        ASSERT_NE(row, nullptr);
        // The label is read as child 1 and the shortcut as child 2, so the row needs at least
        // three children.
        ASSERT_GE(row->getChildCount(), 3);
        const QZWidget* part = c.on == On::Label      ? row->getChildAt(1)
                               : c.on == On::Shortcut ? row->getChildAt(2)
                                                      : row;
        const jx::RectT<int32_t> r = part->getRootRect();
        ASSERT_GT(r.w, 2);
        // One pixel in from the left edge hits the row itself instead of its label. The check that
        // the part is wider than 2 keeps that point inside it.
        const jx::Vec2T<int32_t> at = c.on == On::RowEdge ? jx::Vec2T<int32_t>{r.x + 1, r.y + r.h / 2}
                                                          : jx::Vec2T<int32_t>{r.x + r.w / 2, r.y + r.h / 2};
        run({move(at.x, at.y), click(at.x, at.y)});
        settle();
        // Row 1 is "Save" with id 2. Comparing the whole string rules out a missing Click, a
        // doubled one and one from the wrong widget in a single check.
        EXPECT_EQ(clicks, "menu=2 ");
        EXPECT_TRUE(!alive || alive->isDying() || alive->isClosing()) << "the choice closes the menu";
        if (alive && !alive->isDying()) QZBaseWindow::close(alive.get());
        settle();
    }
}

} // namespace
} // namespace qz::testing
