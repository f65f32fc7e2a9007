// Capture of live dock trees built through the docking operations: floating windows, container windows,
// the main area wherever it sits, tab stacks, excluded kinds, leaving windows and the top-level order.
#include "WindowManagerFixture.h"
#include "WindowSetText.h"

#include "jx/Hash.h"
#include "qz/widgets/docking/QZDockTabContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace qz::testing {
namespace {

// Each test arranges windows by docking calls, lets captured() copy the live widget tree into
// `set`, and compares that set's text with an expected string. Tests that need more than the text
// then read `set` directly or through nodeOf(), so captured() has to run first.
class WindowSetCapture : public WindowManagerFixture {
protected:
    void SetUp() override {
        WindowManagerFixture::SetUp();
        for (const char* name : {"A", "B", "C", "D"})
            kinds[name] = kind(name);
        // X alone carries ExcludeFromSets, so the other kinds show the normal result and X shows
        // what the flag changes.
        kinds["X"] = kind("X", WindowRegistry::ExcludeFromSets);
    }

public:
    // The name must already be in `kinds`: operator[] would otherwise insert a default handle,
    // which captured() would later look up in the registry.
    QZDockWindow* open(const char* name) { return show(kinds[name]); }
    // The captured set with window ids shown by their kind's text.
    std::string captured(bool skipLeaving = true) {
        // Docked nodes take their geometry from the layout, so pending layout runs before the
        // capture. The check lets a test detach the main container and still capture.
        manager->mainDockContainer ? container->layoutNow() : void();
        set.clear();
        WindowSet::capture(*manager, set, skipLeaving);
        std::string text = printSet(set);
        for (const auto& [name, h] : kinds) {
            // Ids print as ":i" and a number, which would make expected strings unreadable, so
            // ":i<number>" of kind A becomes ":A". An id that belongs to no entry in `kinds` stays
            // a number.
            const std::string id = ":i" + std::to_string(manager->registry.entry(h)->id);
            for (size_t at = text.find(id); at != std::string::npos; at = text.find(id))
                text.replace(at, id.size(), ":" + name);
        }
        return text;
    }
    // The node of the first window captured with the kind's id.
    const WindowSet::Node* nodeOf(const char* name) {
        // A kind's id is the hash of its name, so no registry lookup is needed. The result is null
        // when nothing matches, and it points into `set`, so it must not be used after the next
        // captured().
        const uint32_t id = jx::hashId(name);
        const WindowSet::Node* found = nullptr;
        set.forEachDescendant(set.root(), [&](uint16_t h) {
            if (!found && set.data(h).id == id) found = &set.data(h);
        });
        return found;
    }

    std::map<std::string, WindowRegistry::Handle> kinds;
    WindowSet set;
};

struct CaptureCase {
    const char* name;
    std::function<void(WindowSetCapture&)> build;
    const char* expected;
};

TEST_F(WindowSetCapture, LiveTreesAsSets) {
    const CaptureCase cases[] = {
        {"an empty dock container", [](WindowSetCapture&) {}, "C{M}"},
        {"a floating and a docked window",
         [](WindowSetCapture& t) {
             t.open("A");
             t.open("B")->dockIntoContainer(t.container);
         },
         "W:g5:A C{M{W:B}}"},
        {"a tab stack holds its windows once, under the tabs",
         [](WindowSetCapture& t) {
             QZDockWindow* a = t.open("A");
             a->dockIntoContainer(t.container);
             EXPECT_TRUE(t.open("B")->dockTo(a, DockSide::Centre));
         },
         "C{M{T:g5{W:A W:B}}}"},
        {"the main area below edge splits is still the DockContainerMain",
         [](WindowSetCapture& t) {
             // The order of calls decides the nesting. Docking B at the left wraps the main area
             // in a layout with B before M; docking C at the bottom then wraps that whole layout
             // in a y layout with C after it. M ends up two layouts below C{ and must still be
             // recognised.
             t.open("A")->dockIntoContainer(t.container);
             t.container->dockAtEdge(t.open("B"), DockSide::Left);
             t.container->dockAtEdge(t.open("C"), DockSide::Bottom);
         },
         "C{L:a2:y{L:a2{L:g13:a1{W:B} M{W:A}} L:g11:a1:y{W:C}}}"},
        {"a floating container window and its split",
         [](WindowSetCapture& t) {
             // The first dock puts A and B side by side in a floating container window. The second
             // splits only A's place, so A and C share a nested y layout while B stays its
             // sibling.
             QZDockWindow* a = t.open("A");
             EXPECT_TRUE(t.open("B")->dockTo(a, DockSide::Right));
             EXPECT_TRUE(t.open("C")->dockTo(a, DockSide::Bottom));
         },
         "B:g5:a2{L:a2:y{W:A W:C} W:B} C{M}"},
        {"excluded kinds are not floating nodes and have no id when docked",
         [](WindowSetCapture& t) {
             // X yields no top-level node. Docked beside A it still takes a node, printed as a
             // bare W, so its place in the layout is kept.
             t.open("X");
             QZDockWindow* a = t.open("A");
             a->dockIntoContainer(t.container);
             QZDockWindow* x = t.open("X");
             EXPECT_TRUE(x->dockTo(a, DockSide::Right));
         },
         "C{M{W:A W}}"},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(*this);
        finishAnimations();
        EXPECT_EQ(captured(), c.expected);
        EXPECT_NE(set.dockContainer, jx::kNoNode);
        EXPECT_TRUE(set.validate(nullptr)) << "a captured arrangement is a valid set";
        // Every node is bound to the widget it was captured from.
        set.forEachDescendant(set.root(),
                              [&](uint16_t h) { EXPECT_NE(set.data(h).widget.get(), nullptr) << h; });
        // Deleting a window takes it off the open list, so the walk runs from the end: with three
        // windows it visits 2, 1, 0 and no index shifts under it.
        for (int i = manager->openWindowCount(); i-- > 0;)
            delete manager->openWindowAt(i).window;
        resetDock();
        // Container windows are not deleted through the open list, and one left in the root would
        // show up in the next case's text. The next sibling is read before the delete because the
        // child's links die with it.
        for (QZWidget* child = root->firstChild(); child;) {
            QZWidget* next = child->nextInList();
            if (typedCast<QZDockContainerWindow>(child)) delete child;
            child = next;
        }
        frame();
    }
}

TEST_F(WindowSetCapture, WindowsWithAUIStateHandlerSaveItsText) {
    struct Case {
        const char* name;
        // Places the notes window N beside the plain window A.
        void (*place)(WindowSetCapture&, QZDockWindow* n, QZDockWindow* a);
        const char* expected;
    };
    const Case cases[] = {
        {"floating", [](WindowSetCapture&, QZDockWindow*, QZDockWindow*) {}, "W:g5:A W:g5:N C{M}"},
        {"docked",
         [](WindowSetCapture& t, QZDockWindow* n, QZDockWindow* a) {
             a->dockIntoContainer(t.container);
             EXPECT_TRUE(n->dockTo(a, DockSide::Right));
         },
         "C{M{W:A W:N}}"},
        {"a tab page",
         [](WindowSetCapture& t, QZDockWindow* n, QZDockWindow* a) {
             a->dockIntoContainer(t.container);
             EXPECT_TRUE(n->dockTo(a, DockSide::Centre));
         },
         "C{M{T:g5{W:A W:N}}}"},
    };
    // N is added to `kinds` as well as registered, since open() finds it there and captured()
    // needs the entry to print W:N instead of a number.
    kinds["N"] = notesKind("N");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZDockWindow* a = open("A");
        // The cast holds because notesKind() registered N; the other kinds open plain windows.
        auto* n = static_cast<NotesWindow*>(open("N"));
        n->notes = jx::ImmutableString("scroll 120; page 3");
        c.place(*this, n, a);
        finishAnimations();
        EXPECT_EQ(captured(), c.expected);
        EXPECT_EQ(std::string(nodeOf("N")->uiState.view()), "scroll 120; page 3");
        EXPECT_TRUE(nodeOf("A")->uiState.empty()) << "a plain window has no handler";
        delete n;
        delete a;
        resetDock();
    }
}

TEST_F(WindowSetCapture, TabIndexAndSpecialNodes) {
    QZDockWindow* a = open("A");
    a->dockIntoContainer(container);
    QZDockWindow* b = open("B");
    ASSERT_TRUE(b->dockTo(a, DockSide::Centre));
    finishAnimations();
    EXPECT_EQ(captured(), "C{M{T:g5{W:A W:B}}}");
    // The tab stack is the main area's only content, so its node is the first child there.
    const uint16_t tabs = set.links(set.dockContainerMain).firstChild;
    EXPECT_EQ(set.data(tabs).kind, WindowSet::Tabs);
    // Pages count from 0, and docking B into the centre of A made B the current page, hence 1.
    EXPECT_EQ(set.data(tabs).tabIndex, 1) << "the second page is current";
    EXPECT_EQ(set.data(set.dockContainer).widget.get(), container);
    // The two special nodes bind to different widgets: the outer one to the container, the main
    // one to the layout that is a member of it.
    EXPECT_EQ(set.data(set.dockContainerMain).widget.get(), &container->mainLayout);
    EXPECT_TRUE(set.validate(nullptr));
}

TEST_F(WindowSetCapture, GeometryOfFloatingAndDockedNodes) {
    QZDockWindow* a = open("A");
    a->setRect({30, 40, 420, 310});
    QZDockWindow* b = open("B");
    b->dockIntoContainer(container);
    finishAnimations();
    // This is an assertion because the lines below dereference nodeOf() results, which are null if
    // A or B was not captured.
    ASSERT_EQ(captured(), "W:g5:A C{M{W:B}}");
    const WindowSet::Node* floating = nodeOf("A");
    EXPECT_EQ(floating->x, 30);
    EXPECT_EQ(floating->y, 40);
    EXPECT_EQ(floating->w, 420);
    EXPECT_EQ(floating->h, 310);
    EXPECT_EQ(floating->viewport, 0);
    const WindowSet::Node* docked = nodeOf("B");
    // Captured positions are relative to the root, so a docked window is compared by its root
    // rectangle and not by its rectangle within the parent.
    const jx::RectT<int32_t> r = b->getRootRect();
    EXPECT_EQ(docked->x, r.x);
    EXPECT_EQ(docked->w, r.w);
    EXPECT_EQ(docked->parentAxis, 0u);
    // Along the main area's x axis: the width plus its spacing; across it the parent's extent.
    EXPECT_EQ(docked->extentX, container->mainLayout.getSpacing() + r.w);
    EXPECT_EQ(docked->extentY, set.data(set.dockContainerMain).extentY);
    // Without this, the equality above would also pass if both extents had been left unset.
    EXPECT_NE(docked->extentY, WindowSet::kUnsetExtent);
}

TEST_F(WindowSetCapture, PlaceholdersStandForTheirWindowIds) {
    struct Case {
        const char* id;
        const char* expected;
    };
    // The last expected text is only a prefix. Its id has no entry in `kinds`, so the number stays
    // in the output and is appended below from the same hash.
    const Case cases[] = {{"B", "C{M{W:A W:B}}"}, {"X", "C{M{W:A W:X}}"}, {"Unregistered", "C{M{W:A W:i"}};
    for (const Case& c : cases) {
        QZDockWindow* a = open("A");
        a->dockIntoContainer(container);
        auto* placeholder = new WindowManager::PlaceholderWindow;
        placeholder->setId(jx::hashId(c.id));
        // The placeholder does not come from the manager, so the test puts it in the root itself
        // before docking it, and deletes it itself afterwards.
        root->insertChildRelative(placeholder, ChildRelation::Before, nullptr, 0);
        ASSERT_TRUE(placeholder->dockTo(a, DockSide::Right));
        finishAnimations();
        const std::string got = captured();
        // An excluded kind keeps the placeholder's own id; an unregistered one shows as a number.
        const std::string expected = std::string(c.expected) == "C{M{W:A W:i"
                                         ? std::string(c.expected) + std::to_string(jx::hashId(c.id)) + "}}"
                                         : std::string(c.expected);
        EXPECT_EQ(got, expected) << c.id;
        delete placeholder;
        delete a;
        resetDock();
    }
    EXPECT_STREQ(WindowManager::PlaceholderWindow::staticClassName(), "WindowManager::PlaceholderWindow");
    WindowManager::PlaceholderWindow probe;
    EXPECT_TRUE(isOfType<QZDockWindow>(&probe));
    // `probe` is still alive here, so the count shows that a placeholder's existence alone does
    // not register it as open.
    EXPECT_EQ(manager->openWindowCount(), 0) << "placeholders are no open windows";
}

TEST_F(WindowSetCapture, WithoutRootOrContainer) {
    open("A");
    // Only the manager's reference is dropped; the container widget lives on. The C node
    // disappears while floating A is still found through the root.
    manager->mainDockContainer.reset();
    EXPECT_EQ(captured(), "W:g5:A");
    EXPECT_EQ(set.dockContainer, jx::kNoNode);
    manager->rootWidget.reset();
    EXPECT_EQ(captured(), "");
    // With the root reference gone too, the set holds nothing but its own root node.
    EXPECT_EQ(set.allocator().count(), 1u);
}

TEST_F(WindowSetCapture, LeavingWindowsAreSkippedOnlyWhenAsked) {
    QZDockWindow* a = open("A");
    open("B");
    ASSERT_TRUE(a->animateHide()) << "the window fades out and is deleted at the end";
    // A single frame leaves A in the middle of its fade. finishAnimations() would run the fade to
    // its end and delete A before the capture.
    frame();
    EXPECT_EQ(captured(true), "W:g5:B C{M}");
    EXPECT_EQ(captured(false), "W:g5:A W:g5:B C{M}");
    // C is marked as dying and captured at once, with skipLeaving off, so its absence comes from
    // dying and not from that flag.
    QZWidget::die(open("C"));
    EXPECT_EQ(captured(false), "W:g5:A W:g5:B C{M}") << "a dying window is never captured";
}

TEST_F(WindowSetCapture, TopLevelNodesFollowTheStackingOrder) {
    QZDockWindow* a = open("A");
    QZDockWindow* b = open("B");
    // The container window made by this dock takes B's place in the stacking order, between A and
    // D.
    ASSERT_TRUE(open("C")->dockTo(b, DockSide::Right));
    QZDockWindow* d = open("D");
    finishAnimations();
    EXPECT_EQ(captured(), "W:g5:A B:g5:a2{W:B W:C} W:g5:D C{M}");
    // Top-level nodes run from back to front, so raising A moves it behind D in the text, while
    // the dock container stays last whatever is raised.
    a->bringToFront();
    EXPECT_EQ(captured(), "B:g5:a2{W:B W:C} W:g5:D W:g5:A C{M}");
    d->bringToFront();
    EXPECT_EQ(captured(), "B:g5:a2{W:B W:C} W:g5:A W:g5:D C{M}");
}

} // namespace
} // namespace qz::testing
