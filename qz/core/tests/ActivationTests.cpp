// Window activation: raising the already active window, the fall-back when the active window goes, a
// docked window's chain, activation by insertion, and the focus memory.
#include "qz/core/QZBaseActivatingWidget.h"

#include "InputFixture.h"

namespace qz::testing {
namespace {

// An activating widget that floats or is docked and counts its raises and activations.
class ActWindow : public QZBaseActivatingWidget {
    QZOBJECT(ActWindow, QZBaseActivatingWidget)

public:
    // Constant, so a test decides the outcome through floating, maximized and the child order
    // alone.
    bool acceptsActivation() const override { return true; }
    bool isFloating() const override { return floating; }
    bool isMaximized() const override { return maximized; }
    // Counts the call without reordering anything, so the children stay in the order in which a
    // test inserted them.
    void bringToFront() override { ++raises; }
    void onActivated() override { ++activations; }
    // Tests set these two before activating, since they decide which window is raised.
    bool floating = true;
    bool maximized = false;
    int raises = 0;
    int activations = 0;
};

// Builds small window trees under the input fixture's root and shortens the static activation
// calls. The windows are plain heap objects handed to their parent.
class Activation : public InputFixture {
protected:
    // A window under `parent`, behind its other children so the insertion does not activate it.
    ActWindow* window(QZWidget* parent, bool floating = true) {
        auto* w = new ActWindow;
        w->floating = floating;
        w->rect = {0, 0, 100, 100};
        // In an empty parent the new window would be the last child as well as the first, and
        // insertion as the last child activates. The filler child takes that place first.
        if (!parent->firstChild()) add(parent, "front", {0, 0, 1, 1}, false);
        parent->insertChildRelative(w, ChildRelation::After, nullptr, 0);
        return w;
    }
    // With the default flags of 0 the call does not ask for RestoreFocus; the focus tests pass it
    // explicitly.
    static void activate(QZBaseActivatingWidget* w, uint32_t flags = 0) {
        QZBaseActivatingWidget::activate(w, flags, FocusReason::None);
    }
    static QZBaseActivatingWidget* active() { return QZBaseActivatingWidget::getActive(); }
};

TEST_F(Activation, ActivatingTheActiveFloatingWindowOnlyRaisesIt) {
    ActWindow* a = window(root);
    activate(a);
    EXPECT_EQ(a->activations, 1);
    EXPECT_EQ(a->raises, 1);
    EXPECT_TRUE(a->isActive());
    // The second call finds the window already active, so it takes the path that raises without a
    // new onActivated.
    activate(a);
    EXPECT_EQ(a->activations, 1) << "not activated again";
    EXPECT_EQ(a->raises, 2) << "only raised";
}

TEST_F(Activation, RemovingTheActiveWindowFallsBackToTheMostRecentOutsideIt) {
    ActWindow* a = window(root);
    ActWindow* b = window(root);
    // Docked inside b, so removing b takes inner out of the tree with it.
    ActWindow* inner = window(b, false);
    activate(a);
    activate(b);
    // The order of use is now a, b, inner. Removing b rules out the two most recent windows, which
    // leaves a as the fall-back.
    activate(inner);
    EXPECT_EQ(active(), inner);
    EXPECT_TRUE(b->isActive()) << "the chain around a docked window is selected";
    EXPECT_FALSE(a->isActive());
    // Removal detaches b without deleting it, so the checks below may still read b and inner. The
    // test owns b from here on and deletes it at the end.
    root->removeChild(b, 0);
    EXPECT_EQ(active(), a) << "the most recent window not inside the removed one";
    EXPECT_FALSE(inner->isActive());
    EXPECT_FALSE(b->isActive());
    for (ActivationEntry* e = ui->activationList.first(); e; e = e->nextInList())
        EXPECT_NE(e->widget.get(), inner) << "entries inside the removed window are dropped";
    delete b;
}

TEST_F(Activation, DockedWindowMarksAndRaisesItsFloatingWindowUnlessMaximised) {
    struct Case {
        bool maximized;
        int raises;
    };
    // A maximised outer window is still marked active but gets no raise, hence the 0 in the second
    // row.
    const Case cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        ActWindow* outer = window(root);
        outer->maximized = c.maximized;
        ActWindow* docked = window(outer, false);
        activate(docked);
        EXPECT_EQ(active(), docked);
        EXPECT_TRUE(outer->isActive());
        EXPECT_EQ(outer->raises, c.raises) << c.maximized;
        EXPECT_EQ(docked->raises, 0) << "a docked window is not raised itself";
        // Deactivating the docked window alone is not what is tested: WholeChain must clear the
        // mark on outer too, and it leaves no active window behind for the next case.
        QZBaseActivatingWidget::deactivate(docked, DeactivateFlags::WholeChain);
        EXPECT_EQ(active(), nullptr);
        EXPECT_FALSE(outer->isActive());
        delete outer;
    }
}

TEST_F(Activation, InsertionAsLastChildActivates) {
    add(root, "front", {0, 0, 1, 1}, false);
    // The root's activation panel is active to begin with.
    QZBaseActivatingWidget* before = active();
    auto* behind = new ActWindow;
    root->insertChildRelative(behind, ChildRelation::After, nullptr, 0);
    EXPECT_EQ(active(), before) << "added behind another child";
    auto* last = new ActWindow;
    // Before with no reference child appends at the end, whereas After with none puts the widget
    // behind the others. Only the first of these activates.
    root->insertChildRelative(last, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(active(), last);
    EXPECT_EQ(last->activations, 1);
}

TEST_F(Activation, ReactivationRestoresTheRememberedFocus) {
    ActWindow* w = window(root);
    // The insertion order matters: once second is deleted, the last step expects the focus to fall
    // to the first focusable child.
    RecordingWidget* first = add(w, "first", {0, 0, 20, 20});
    RecordingWidget* second = add(w, "second", {0, 30, 20, 20});
    ActWindow* other = window(root);
    RecordingWidget* elsewhere = add(other, "elsewhere", {0, 0, 20, 20});
    ASSERT_TRUE(QZWidget::setFocus(second, FocusReason::None, false));
    EXPECT_EQ(active(), w) << "focusing a widget activates its window";
    EXPECT_EQ(w->getFocusWidget(), second);
    ASSERT_TRUE(QZWidget::setFocus(elsewhere, FocusReason::None, false));
    EXPECT_EQ(active(), other);
    // The focus is in the other window at this point, so it can return to second only through what
    // w remembered.
    activate(w, ActivateFlags::RestoreFocus);
    EXPECT_EQ(QZWidget::getFocusedWidget(), second);

    activate(other, ActivateFlags::RestoreFocus);
    EXPECT_EQ(QZWidget::getFocusedWidget(), elsewhere);
    // Deleted while its window is inactive, so w has to cope with a remembered widget that no
    // longer exists when it is activated again.
    delete second;
    activate(w, ActivateFlags::RestoreFocus);
    EXPECT_EQ(QZWidget::getFocusedWidget(), first)
        << "the remembered widget is gone: the first focusable one";
}

TEST_F(Activation, DockedWindowIsRememberedByItsFloatingWindow) {
    ActWindow* outer = window(root);
    ActWindow* docked = window(outer, false);
    RecordingWidget* field = add(docked, "field", {0, 0, 20, 20});
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::None, false));
    EXPECT_EQ(docked->getFocusWidget(), field);
    // The memory is kept level by level: outer remembers the docked window, not the field that
    // actually holds the focus.
    EXPECT_EQ(outer->getFocusWidget(), docked);
}

} // namespace
} // namespace qz::testing
