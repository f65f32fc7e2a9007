// Focus, hover and capture: the derived state bits, focus redirection, refusals and locks, the chains of
// ancestors, hover suppression under capture, the events and hooks in order, activation, and what the
// capture does with a kinetic drag and the touch slot.
#include "InputFixture.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/UIContext.h"

#include <functional>

namespace qz::testing {
namespace {

using Focus = InputFixture;

// Writes each focus signal as name, plus or minus, and reason, for example "a-9" when a loses the
// focus with reason 9. The cast is unchecked, so only RecordingWidgets may change focus while it
// is connected. The slot is bound to this object's address, so the record must stay where it is.
struct FocusSignalRecord {
    FocusSignalRecord() { slot.setCallback(this, &FocusSignalRecord::onFocus); }
    void onFocus(QZWidget* w, bool focused, int32_t reason) {
        seen.push_back(static_cast<RecordingWidget*>(w)->name + (focused ? "+" : "-") +
                       std::to_string(reason));
    }
    std::vector<std::string> seen;
    jx::Slot<QZWidget*, bool, int32_t> slot;
};

// Refuses the hover for one chosen widget. It assigns refuse on each call, so for other widgets it
// also overwrites whatever value was passed in.
struct HoverVeto {
    HoverVeto() { slot.setCallback(this, &HoverVeto::onHover); }
    void onHover(QZWidget* w, bool& refuse) { refuse = w == vetoed; }
    QZWidget* vetoed = nullptr;
    jx::Slot<QZWidget*, bool&> slot;
};

// Each row writes the context and widget fields directly instead of going through setFocus and its
// siblings. This isolates the derivation from the code that maintains the inputs, and it is why
// the chain rows must set the chain flags themselves.
TEST_F(Focus, ComputeStateDerivesBitsFromTheContext) {
    RecordingWidget* parent = add(root, "p", {0, 0, 100, 100});
    RecordingWidget* w = add(parent, "w", {0, 0, 50, 50});
    struct Case {
        const char* name;
        std::function<void()> setup;
        const QZWidget* subject;
        // Passed to the query and merged into the result as it stands; the second row sends
        // 0x40000 through.
        uint32_t extra;
        // The complete mask is compared, so a surplus bit fails a row as surely as a missing one.
        uint32_t expected;
    };
    using S = std::function<void()>;
    // Several bits come with a Parent twin on the same widget: stored Selected yields Selected and
    // ParentSelected, while Disabled yields itself alone.
    const Case cases[] = {
        {"nothing", S([] {}), w, 0, 0},
        {"stored and extra", S([&] { w->state = StateBits::Selected | StateBits::Disabled; }), w, 0x40000,
         StateBits::Selected | StateBits::ParentSelected | StateBits::Disabled | 0x40000},
        {"capture button 1", S([&] {
             ui->captured = w;
             // The button picks the bit: 1 gives Pressed with its Parent twin, 3 gives
             // PressedRight and 2 gives PressedOther, the last two without a twin.
             ui->captureButton = 1;
         }),
         w, 0, StateBits::Pressed | StateBits::ParentPressed},
        {"capture button 3", S([&] {
             ui->captured = w;
             ui->captureButton = 3;
         }),
         w, 0, StateBits::PressedRight},
        {"capture button 2", S([&] {
             ui->captured = w;
             ui->captureButton = 2;
         }),
         w, 0, StateBits::PressedOther},
        {"capture while dragged", S([&] {
             ui->captured = w;
             ui->captureButton = 1;
             // A drag takes the pressed bits away although the capture is still held. The
             // touch-held row with the same flag behaves alike.
             ui->pointerFlags = PointerFlags::Dragged;
         }),
         w, 0, 0},
        {"touch held", S([&] { w->changeFlags(WidgetFlags::TouchHeld, 0); }), w, 0,
         StateBits::Pressed | StateBits::ParentPressed},
        {"touch held while dragged", S([&] {
             w->changeFlags(WidgetFlags::TouchHeld, 0);
             ui->pointerFlags = PointerFlags::Dragged;
         }),
         w, 0, 0},
        {"hovered", S([&] { ui->hovered = w; }), w, 0, StateBits::Hovered | StateBits::ParentHovered},
        {"hover suppressed", S([&] {
             ui->hovered = w;
             w->changeFlags(WidgetFlags::HoverSuppressed, 0);
         }),
         w, 0, 0},
        {"hover suppressed but pressed", S([&] {
             // Being captured as well as hovered overrides HoverSuppressed, so the widget under an
             // active press keeps both its hover and its pressed bits.
             ui->hovered = ui->captured = w;
             ui->captureButton = 1;
             w->changeFlags(WidgetFlags::HoverSuppressed, 0);
         }),
         w, 0, StateBits::Hovered | StateBits::ParentHovered | StateBits::Pressed | StateBits::ParentPressed},
        {"focused, show focus", S([&] {
             ui->focused = w;
             // With ShowFocus the result is FocusVisible instead of Focused and ParentFocused, not
             // in addition to them.
             ui->pointerFlags = PointerFlags::ShowFocus;
         }),
         w, 0, StateBits::FocusVisible},
        {"focused", S([&] { ui->focused = w; }), w, 0, StateBits::Focused | StateBits::ParentFocused},
        {"focus chain, focusable", S([&] { parent->changeFlags2(WidgetFlags2::FocusChain, 0); }), parent, 0,
         StateBits::ChildFocused},
        {"focus chain, not focusable", S([&] {
             parent->changeFlags2(WidgetFlags2::FocusChain, 0);
             // The chain flag alone is not enough: an unfocusable ancestor does not report
             // ChildFocused.
             parent->changeFlags(0, WidgetFlags::Focusable);
         }),
         parent, 0, 0},
        {"hover chain", S([&] {
             parent->changeFlags2(WidgetFlags2::HoverChain, 0);
             ui->hovered = w;
         }),
         parent, 0, StateBits::ChildHovered},
        {"hover chain, suppressed", S([&] {
             parent->changeFlags2(WidgetFlags2::HoverChain, 0);
             ui->hovered = w;
             // The suppression sits on the hovered child, yet it also takes ChildHovered away from
             // the parent. The next row shows that capturing the child brings it back.
             w->changeFlags(WidgetFlags::HoverSuppressed, 0);
         }),
         parent, 0, 0},
        {"hover chain, suppressed but captured", S([&] {
             parent->changeFlags2(WidgetFlags2::HoverChain, 0);
             ui->hovered = ui->captured = w;
             w->changeFlags(WidgetFlags::HoverSuppressed, 0);
         }),
         parent, 0, StateBits::ChildHovered},
        {"press chain", S([&] { parent->changeFlags2(WidgetFlags2::PressChain, 0); }), parent, 0,
         StateBits::ChildPressed},
    };
    for (const Case& c : cases) {
        for (QZWidget* x : {static_cast<QZWidget*>(parent), static_cast<QZWidget*>(w)}) {
            x->state = 0;
            // changeFlags takes the bits to set and then the bits to clear. Both widgets go back
            // to focusable and unmarked, since a row's leftovers would otherwise leak into the
            // next.
            x->changeFlags(WidgetFlags::Focusable, WidgetFlags::TouchHeld | WidgetFlags::HoverSuppressed);
            x->changeFlags2(0,
                            WidgetFlags2::FocusChain | WidgetFlags2::HoverChain | WidgetFlags2::PressChain);
        }
        ui->focused = ui->hovered = ui->captured = nullptr;
        ui->captureButton = 0;
        ui->pointerFlags = 0;
        // Must follow the reset above, which would wipe out what the row prepares.
        c.setup();
        EXPECT_EQ(QZWidget::computeState(c.subject, ui, c.extra), c.expected) << c.name;
        // Same question without naming the context; both entry points have to agree on each row.
        EXPECT_EQ(QZWidget::getEffectiveState(c.subject, c.extra), c.expected) << c.name;
    }
    // These pointers were assigned by hand, so they are cleared by hand before the widgets go
    // away.
    ui->focused = ui->hovered = ui->captured = nullptr;
}

// Six widgets are joined by five links. Starting at chain[0], four redirects lead to chain[4],
// which takes the focus itself although it still points at chain[5]. The bound also keeps a loop
// of targets from running on forever.
TEST_F(Focus, RedirectsAtMostFourTimes) {
    RecordingWidget* chain[6];
    for (int i = 0; i < 6; ++i)
        chain[i] = add(root, "w", {i * 10, 0, 10, 10});
    for (int i = 0; i < 5; ++i)
        chain[i]->focusTarget = chain[i + 1];
    EXPECT_TRUE(QZWidget::setFocus(chain[0], FocusReason::None, false));
    EXPECT_EQ(QZWidget::getFocusedWidget(), chain[4]) << "the fifth widget takes the focus";
    // With the link cut, only two redirects are left to follow and the walk ends at chain[2],
    // below the limit.
    chain[2]->focusTarget = nullptr;
    EXPECT_TRUE(QZWidget::setFocus(chain[0], FocusReason::None, false));
    EXPECT_EQ(QZWidget::getFocusedWidget(), chain[2]);
}

// Each row spoils one condition, on the widget itself or on its parent, and expects both a false
// result and no focused widget at all.
TEST_F(Focus, RefusesHiddenDisabledAndUnfocusableWidgets) {
    struct Case {
        const char* name;
        std::function<void(QZWidget* parent, QZWidget* w)> setup;
    };
    const Case cases[] = {
        {"invisible ancestor", [](QZWidget* p, QZWidget*) { p->setVisibility(1); }},
        {"gone ancestor", [](QZWidget* p, QZWidget*) { p->setVisibility(2); }},
        {"transparent ancestor", [](QZWidget* p, QZWidget*) { p->setOpacity(0.0f); }},
        {"disabled ancestor", [](QZWidget* p, QZWidget*) { p->state |= StateBits::Disabled; }},
        {"disabled", [](QZWidget*, QZWidget* w) { w->state |= StateBits::Disabled; }},
        {"not focusable", [](QZWidget*, QZWidget* w) { w->changeFlags(0, WidgetFlags::Focusable); }},
        {"dying ancestor", [](QZWidget* p, QZWidget*) { p->changeFlags(WidgetFlags::Dying, 0); }},
    };
    for (const Case& c : cases) {
        // A fresh pair per row, because the setups leave lasting changes behind.
        RecordingWidget* parent = add(root, "p", {0, 0, 100, 100});
        RecordingWidget* w = add(parent, "w", {0, 0, 10, 10});
        c.setup(parent, w);
        EXPECT_FALSE(QZWidget::setFocus(w, FocusReason::None, false)) << c.name;
        EXPECT_EQ(QZWidget::getFocusedWidget(), nullptr) << c.name;
        // One row sets Dying by hand without a real death. The flag is taken off again before the
        // delete; for the other rows this changes nothing.
        parent->changeFlags(0, WidgetFlags::Dying);
        delete parent;
    }
}

TEST_F(Focus, LocksNestAndChangeNothing) {
    RecordingWidget* a = add(root, "a", {0, 0, 10, 10});
    RecordingWidget* b = add(root, "b", {10, 0, 10, 10});
    ASSERT_TRUE(QZWidget::setFocus(a, FocusReason::None, false));
    {
        FocusLock outer;
        {
            FocusLock inner;
            EXPECT_TRUE(QZWidget::isFocusLocked());
        }
        // The inner scope has ended, but the lock is counted, so the outer one still holds.
        EXPECT_TRUE(QZWidget::isFocusLocked()) << "one release of two";
        EXPECT_FALSE(QZWidget::setFocus(b, FocusReason::None, false));
        // Clearing the focus is a change too and is refused like any other, so a keeps it.
        EXPECT_FALSE(QZWidget::setFocus(nullptr, FocusReason::None, false));
        EXPECT_FALSE(QZWidget::focusFirstInChain(b, FocusReason::None));
        EXPECT_FALSE(QZWidget::focusFirstInWindow(root, FocusReason::None));
        EXPECT_EQ(QZWidget::getFocusedWidget(), a);
    }
    EXPECT_FALSE(QZWidget::isFocusLocked());
    EXPECT_TRUE(QZWidget::setFocus(b, FocusReason::None, false));
}

// The reasons 7, 9 and 3 are just distinct numbers that show which call a record came from. When b
// takes over, a's loss is signalled with b's reason, giving "a-9" and then "b+9".
TEST_F(Focus, TellsOldThenNewUnlessQuiet) {
    RecordingWidget* a = add(root, "a", {0, 0, 10, 10});
    RecordingWidget* b = add(root, "b", {10, 0, 10, 10});
    a->hooks = b->hooks = true;
    FocusSignalRecord record;
    record.slot.connect(&ui->signals.focusChanged);
    std::vector<std::string>& signal = record.seen;
    ASSERT_TRUE(QZWidget::setFocus(a, FocusReason{7}, false));
    ASSERT_TRUE(QZWidget::setFocus(b, FocusReason{9}, false));
    EXPECT_EQ(joined(), "a:focus a:blur b:focus");
    EXPECT_EQ(signal, (std::vector<std::string>{"a+7", "a-9", "b+9"}));
    trace.clear();
    signal.clear();
    // The third argument makes the change quiet: the focus does move to a, but neither the hooks
    // nor the signal hear of it.
    ASSERT_TRUE(QZWidget::setFocus(a, FocusReason{3}, true));
    EXPECT_EQ(QZWidget::getFocusedWidget(), a);
    EXPECT_TRUE(trace.empty()) << joined();
    EXPECT_TRUE(signal.empty());
}

TEST_F(Focus, ChainsMarkAncestorsAndMoveWithTheWidget) {
    RecordingWidget* outer = add(root, "outer", {0, 0, 200, 200});
    RecordingWidget* left = add(outer, "left", {0, 0, 50, 50});
    RecordingWidget* right = add(outer, "right", {100, 0, 50, 50});
    ASSERT_TRUE(QZWidget::setFocus(left, FocusReason::None, false));
    // The chain runs from the focused widget itself up to the root, both ends included.
    for (QZWidget* w : {static_cast<QZWidget*>(left), static_cast<QZWidget*>(outer), root})
        EXPECT_TRUE(w->getFlags2() & WidgetFlags2::FocusChain);
    EXPECT_TRUE(QZWidget::getEffectiveState(outer, 0) & StateBits::ChildFocused);
    ASSERT_TRUE(QZWidget::setFocus(right, FocusReason::None, false));
    EXPECT_FALSE(left->getFlags2() & WidgetFlags2::FocusChain);
    EXPECT_TRUE(right->getFlags2() & WidgetFlags2::FocusChain);
    // An ancestor common to the old and the new focus stays marked; only left drops out.
    EXPECT_TRUE(outer->getFlags2() & WidgetFlags2::FocusChain);
    // The rebuild mark is a working bit and must not remain on any widget once the focus change
    // has returned.
    for (QZWidget* w :
         {static_cast<QZWidget*>(left), static_cast<QZWidget*>(right), static_cast<QZWidget*>(outer), root})
        EXPECT_FALSE(w->getFlags2() & WidgetFlags2::ChainRebuildMark);
    // Hover on left and capture on right mark outer through different children, so the chains are
    // kept independently of each other and of the focus.
    QZWidget::setHoveredWidget(left, 0);
    EXPECT_TRUE(outer->getFlags2() & WidgetFlags2::HoverChain);
    QZWidget::setCapturedWidget(right, 1, false);
    EXPECT_TRUE(outer->getFlags2() & WidgetFlags2::PressChain);
    EXPECT_TRUE(QZWidget::getEffectiveState(outer, 0) & StateBits::ChildPressed);
    ASSERT_TRUE(QZWidget::setFocus(nullptr, FocusReason::None, false));
    QZWidget::setHoveredWidget(nullptr, 0);
    QZWidget::releaseCapture(right);
    // After focus, hover and capture are given up, none of the four widgets may keep a chain bit.
    for (QZWidget* w :
         {static_cast<QZWidget*>(left), static_cast<QZWidget*>(right), static_cast<QZWidget*>(outer), root})
        EXPECT_FALSE(w->getFlags2() &
                     (WidgetFlags2::FocusChain | WidgetFlags2::HoverChain | WidgetFlags2::PressChain));
}

TEST_F(Focus, DestroyingTheCapturedWidgetClearsTheCapture) {
    RecordingWidget* w = add(root, "w", {0, 0, 10, 10});
    QZWidget::setCapturedWidget(w, 1, false);
    ASSERT_EQ(QZWidget::getCapturedWidget(), w);
    delete w;
    EXPECT_EQ(QZWidget::getCapturedWidget(), nullptr);
    // Deletion clears the captured pointer at once but only marks the press chain dirty. Code that
    // reads the chain must reckon with this state until the next capture call rebuilds it.
    EXPECT_TRUE(ui->pointerFlags & PointerFlags::PressChainDirty);
    QZWidget::setCapturedWidget(nullptr, 1, false); // the dirty chain is rebuilt without the dead widget
    EXPECT_FALSE(ui->pointerFlags & PointerFlags::PressChainDirty);
    EXPECT_TRUE(ui->pressChain.empty());
}

// A hover set during another widget's capture is recorded but does not show. Repeating the call
// changes nothing while a holds the capture; after the release, the next call with reason 0 makes
// b look hovered.
TEST_F(Focus, HoverUnderAnotherCaptureIsSuppressed) {
    RecordingWidget* a = add(root, "a", {0, 0, 10, 10});
    RecordingWidget* b = add(root, "b", {10, 0, 10, 10});
    QZWidget::setCapturedWidget(a, 1, false);
    QZWidget::setHoveredWidget(b, 0);
    EXPECT_FALSE(QZWidget::getEffectiveState(b, 0) & StateBits::Hovered) << "a holds the capture";
    QZWidget::setHoveredWidget(b, 0);
    EXPECT_FALSE(QZWidget::getEffectiveState(b, 0) & StateBits::Hovered) << "still captured by a";
    QZWidget::releaseCapture(a);
    QZWidget::setHoveredWidget(b, 0);
    EXPECT_TRUE(QZWidget::getEffectiveState(b, 0) & StateBits::Hovered) << "reason 0 lifts the suppression";
    QZWidget::setHoveredWidget(a, 1);
    EXPECT_FALSE(QZWidget::getEffectiveState(a, 0) & StateBits::Hovered) << "a nonzero reason suppresses";
}

// The trace shows the order for a move from a to b: first both hooks, a:leave and b:enter, and
// only then the two HoverChanged events, the old widget's before the new one's.
TEST_F(Focus, HoverTellsHooksThenEventsAndHonoursTheVeto) {
    RecordingWidget* a = add(root, "a", {0, 0, 10, 10});
    RecordingWidget* b = add(root, "b", {10, 0, 10, 10});
    RecordingWidget* off = add(root, "off", {20, 0, 10, 10});
    off->state |= StateBits::Disabled;
    for (RecordingWidget* w : {a, b}) {
        w->hooks = true;
        w->recorded.insert(EventType::HoverChanged);
    }
    QZWidget::setHoveredWidget(a, 0);
    QZWidget::setHoveredWidget(b, 0);
    EXPECT_EQ(joined(), "a:enter a:Hover a:leave b:enter a:Hover b:Hover");
    EXPECT_EQ(b->lastEvent.entered, 1);
    // The refused widget leaves the current hover alone, so b keeps it. This differs from the veto
    // below, after which nothing is hovered.
    QZWidget::setHoveredWidget(off, 0);
    EXPECT_EQ(QZWidget::getHoveredWidget(), b) << "a disabled widget does not become hovered";
    HoverVeto veto;
    veto.vetoed = a;
    veto.slot.connect(&ui->hoverVeto);
    QZWidget::setHoveredWidget(a, 0);
    EXPECT_EQ(QZWidget::getHoveredWidget(), nullptr) << "a vetoed widget is replaced by none";
}

TEST_F(Focus, CaptureChangeReleasesAKineticDragWithFactor08) {
    RecordingWidget* list = add(root, "list", {0, 0, 100, 100});
    RecordingWidget* item = add(list, "item", {0, 0, 100, 20});
    RecordingWidget* other = add(root, "other", {200, 0, 10, 10});
    // The scroller belongs to list while the capture and the drag flag will be on its child item,
    // so the release has to get from the one to the other.
    KineticScrollState* scroller = ui->kineticScroll.acquire(list);
    ASSERT_NE(scroller, nullptr);
    scroller->onDrag({0, -5});
    QZWidget::setCapturedWidget(item, 1, false);
    // Set by hand to pose as a drag in progress; moving the capture away must take it off again.
    item->changeFlags(WidgetFlags::KineticDrag, 0);
    // Button 0 stands for no button given, which leaves the earlier button 1 in captureButton.
    QZWidget::setCapturedWidget(other, 0, false);
    EXPECT_EQ(scroller->mode, KineticScrollState::Flinging);
    EXPECT_FALSE(scroller->y.fling.finished) << "the drag's 5 px give the fling its speed";
    EXPECT_FALSE(item->getFlags() & WidgetFlags::KineticDrag);
    EXPECT_EQ(ui->captureButton, 1) << "a new capture without a button keeps the previous one";
}

TEST_F(Focus, CaptureReexpressesThePressPosition) {
    RecordingWidget* a = add(root, "a", {10, 10, 50, 50});
    RecordingWidget* b = add(root, "b", {100, 40, 50, 50});
    QZWidget::setCapturedWidget(a, 1, false);
    // Both positions are relative to the captured widget a, which sits at 10,10 in the root.
    ui->pressPosition = {5, 6};
    ui->pointerPosition = {8, 9};
    QZWidget::setCapturedWidget(b, 1, false);
    // The press at 5,6 in a is 15,16 in the root, and less b's origin 100,40 that is -85,-24. The
    // pointer goes the same way: 8 + 10 - 100 = -82 and 9 + 10 - 40 = -21.
    EXPECT_EQ(ui->pressPosition, (jx::Vec2T<int32_t>{-85, -24}));
    EXPECT_EQ(ui->pressRootPosition, (jx::Vec2T<int32_t>{15, 16}));
    EXPECT_EQ(ui->pointerPosition, (jx::Vec2T<int32_t>{-82, -21}));
    QZWidget::setCapturedWidget(nullptr, 1, false);
    // Releasing to no widget resets the button even though 1 was passed in.
    EXPECT_EQ(ui->captureButton, 0);
}

// A window that agrees to be activated and counts how often it is, so that a repeated activation
// shows up in the number.
class TestWindow : public QZBaseActivatingWidget {
    QZOBJECT(TestWindow, QZBaseActivatingWidget)

public:
    bool acceptsActivation() const override { return true; }
    void onActivated() override { ++activations; }
    int activations = 0;
};

TEST_F(Focus, FocusActivatesTheWindowThatAcceptsActivation) {
    auto* window = new TestWindow;
    window->rect = {0, 0, 200, 200};
    // Behind another child: insertion does not activate it.
    add(root, "front", {300, 300, 10, 10}, false);
    root->insertChildRelative(window, ChildRelation::After, nullptr, 0);
    EXPECT_EQ(window->activations, 0);
    RecordingWidget* field = add(window, "field", {0, 0, 50, 20});
    field->hooks = true;
    // Focusing a child activates its window, and the activation comes back into the focus code.
    // The single "field:focus" in the trace below proves that the hook still runs only once.
    EXPECT_TRUE(QZWidget::setFocus(field, FocusReason{5}, false));
    EXPECT_EQ(window->activations, 1);
    EXPECT_EQ(QZBaseActivatingWidget::getActive(), window);
    EXPECT_EQ(window->getFocusWidget(), field);
    EXPECT_EQ(QZWidget::getFocusedWidget(), field) << "activation re-entered the focus";
    EXPECT_TRUE(window->state & StateBits::Selected) << "the active chain carries the selected state";
    EXPECT_EQ(joined(), "field:focus");
    RecordingWidget* second = add(window, "second", {0, 30, 50, 20});
    EXPECT_TRUE(QZWidget::setFocus(second, FocusReason{5}, false));
    EXPECT_EQ(window->activations, 1) << "an active window is not activated again";
    // Dropping the focus with this reason also ends the activation, so the window loses its
    // Selected bit along with its active role.
    EXPECT_TRUE(QZWidget::setFocus(nullptr, FocusReason::Programmatic, false));
    EXPECT_FALSE(window->state & StateBits::Selected) << "clearing with reason 1 leaves nothing selected";
    EXPECT_EQ(QZBaseActivatingWidget::getActive(), nullptr) << "and nothing active";
}

TEST_F(Focus, FirstInChainAndFirstInWindow) {
    RecordingWidget* outer = add(root, "outer", {0, 0, 100, 100});
    // The last argument of add leaves inner and leaf unfocusable, so both searches below have to
    // pass over them.
    RecordingWidget* inner = add(outer, "inner", {0, 0, 50, 50}, false);
    RecordingWidget* leaf = add(inner, "leaf", {0, 0, 10, 10}, false);
    RecordingWidget* later = add(outer, "later", {60, 0, 10, 10});
    EXPECT_TRUE(QZWidget::focusFirstInChain(leaf, FocusReason::None));
    EXPECT_EQ(QZWidget::getFocusedWidget(), outer) << "the first focusable on the way up";
    // The search covers descendants only: outer is focusable and even holds the focus, but it is
    // not a candidate. Inner and leaf are skipped, which leaves later.
    EXPECT_TRUE(QZWidget::focusFirstInWindow(outer, FocusReason::None));
    EXPECT_EQ(QZWidget::getFocusedWidget(), later) << "descendants in tree order";
}

TEST_F(Focus, ShowFocusIsForcedBySettingsAndClickToleranceIsScaled) {
    QZWidget::setShowFocus(false);
    EXPECT_FALSE(ui->pointerFlags & PointerFlags::ShowFocus);
    toolkit->settings.focusAlwaysVisible = 1;
    // The same call as before, now overruled by the setting: asking for no visible focus still
    // turns the flag on.
    QZWidget::setShowFocus(false);
    EXPECT_TRUE(ui->pointerFlags & PointerFlags::ShowFocus);

    RecordingWidget* w = add(root, "w", {0, 0, 10, 10});
    // Scale 2 corresponds to 192 DPI, so the limits become 2 px, or 16 px for touch.
    w->scale = 2.0f;
    ui->pressRootPosition = {5, 9};
    struct Off {
        jx::Vec2T<int32_t> point;
        bool touch;
        bool expected;
    };
    // Off the widget, the distance from the press counts: 1 px (touch: 8 px) at 96 DPI, doubled at 192.
    const Off off[] = {{{5, 11}, false, true}, {{5, 12}, false, false}, {{5, 25}, true, true},
                       {{5, 26}, true, false}, {{-11, 9}, true, true},  {{-12, 9}, true, false}};
    for (const Off& c : off) {
        EXPECT_EQ(QZWidget::isWithinClickTolerance(1, w, c.point, c.touch), c.expected)
            << c.point.x << "," << c.point.y;
    }
    // This point is 4 px from the press, more than the 2 px allowed, but it lies on the widget,
    // where the distance does not count.
    EXPECT_TRUE(QZWidget::isWithinClickTolerance(1, w, {5, 5}, false));
    EXPECT_FALSE(QZWidget::isWithinClickTolerance(2, w, {5, 5}, false)) << "only the primary button clicks";
    QZWidget::setPointerDragged(true);
    EXPECT_FALSE(QZWidget::isWithinClickTolerance(1, w, {5, 5}, false)) << "never after a drag";
}

} // namespace
} // namespace qz::testing
