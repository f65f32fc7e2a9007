// QZListView scrolling, hover and pointer extras: Home, End and page keys, rows scrolled into view after
// keys, hover and selection by hover, drag start from a selected row, separator hits, the filter text
// handed to painting rows, and animated opening and closing of child rows.
#include "qz/core/AnimationManager.h"
#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetServices.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "qz/widgets/listviews/tests/ListViewKeyFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Keeps animations suspended for the length of each test, so that state can be checked right after
// a call. The child row test at the end lifts the suspension for some of its cases and puts it
// back.
class ListViewScrollHover : public ListViewKeys {
protected:
    void SetUp() override {
        ListViewKeys::SetUp();
        suspend = std::make_unique<AnimationSuspendScope>(&currentAnimationManager());
    }
    // Undoes SetUp in reverse: the scope was built on the animation manager's address, so it ends
    // before the base fixture is torn down.
    void TearDown() override {
        suspend.reset();
        ListViewKeys::TearDown();
    }
    // The row part's rectangle in the view's coordinates, scrolling included.
    jx::RectT<int32_t> rowPartInView(int32_t r) { return rowAt(r)->row.getRectInAncestor(view, false); }
    // A row counts as shown only when it lies wholly inside the padding rectangle. With a
    // rectangle from 0 to 600, a 20 px row at y 590 ends at 610 and is not shown, while one at 580
    // ends at 600 and is.
    bool rowPartShown(int32_t r) {
        const jx::RectT<int32_t> box = rowPartInView(r);
        const jx::RectT<int32_t> pad = view->getPaddingRect();
        return box.y >= pad.y && box.y + box.h <= pad.y + pad.h;
    }
    // Keeps the horizontal position and lays out afterwards, so that rectangles read next belong
    // to the new position.
    void scrollTo(int64_t y) {
        view->setScrollPosition(view->getScrollInfo().x, y, true);
        layout();
    }
    std::unique_ptr<AnimationSuspendScope> suspend;
};

// Each case calls the view's key handler directly and checks its answer as well as the position.
// The answer is true only when the key moved the view, so a key pressed at the limit it points to
// is left to others.
TEST_F(ListViewScrollHover, HomeEndAndPageKeysScrollWithoutMovingTheSelection) {
    build(std::vector<uint32_t>(80, 0u));
    view->getSelection().setCurrentItem(item(3), SelectOpReplace, SelectReasonKey, false);
    layout();
    // Taken once as a copy. The limits stay valid for all cases because scrolling does not change
    // the rows.
    const ScrollInfo info = view->getScrollInfo();
    ASSERT_TRUE(info.canScrollY()) << "80 rows of 20 px overflow 600 px";
    const int64_t page = view->getPaddingRect().h;
    struct Case {
        const char* name;
        int64_t startY;
        uint32_t key;
        int64_t wantY;
        bool wantHandled;
    };
    // Page targets are clamped to the scroll range. From maxY - 5 a page down moves only 5 px, yet
    // it still counts as handled; from minY or maxY itself, a key in that direction does not.
    const Case cases[] = {
        {"end goes to the bottom", 0, KeyCode::End, info.maxY, true},
        {"end at the bottom does nothing", info.maxY, KeyCode::End, info.maxY, false},
        {"home goes to the top", info.maxY, KeyCode::Home, info.minY, true},
        {"home at the top does nothing", info.minY, KeyCode::Home, info.minY, false},
        {"page down by the content height", 0, KeyCode::PageDown, std::min(page, info.maxY), true},
        {"page down stops at the bottom", info.maxY - 5, KeyCode::PageDown, info.maxY, true},
        {"page up by the content height", info.maxY, KeyCode::PageUp, std::max(info.maxY - page, info.minY),
         true},
        {"page up at the top does nothing", 0, KeyCode::PageUp, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(c.startY);
        // Makes sure the requested start was reached and not clamped, since the expected answers
        // depend on the exact position.
        ASSERT_EQ(view->getScrollInfo().y, c.startY);
        // The view's own answer; the scroll container under it may still take the key.
        WidgetEvent key(EventType::KeyDown);
        key.target = view;
        key.specialKey = c.key;
        EXPECT_EQ(view->onKeyNavigation(key), c.wantHandled);
        layout();
        EXPECT_EQ(view->getScrollInfo().y, c.wantY);
        EXPECT_EQ(view->getScrollInfo().x, info.x);
        EXPECT_EQ(current(), 3) << "the selection stays";
    }
}

// Each case puts the current row at a place where the next one is out of view, presses one arrow
// key and expects the new current row to be fully visible.
TEST_F(ListViewScrollHover, ArrowKeysScrollTheCurrentRowIntoView) {
    build(std::vector<uint32_t>(80, 0u));
    // Needed by the last case only, where Down on row 79 has to wrap to row 0. The other two never
    // reach an end of the list.
    view->setKeyCycle(true);
    // Gives 80 when no row is fully shown, and lastShown gives -1. Neither is a valid row, so the
    // asserts below rely on at least one row fitting the view.
    auto firstShown = [&] {
        int32_t r = 0;
        while (r < 80 && !rowPartShown(r))
            ++r;
        return r;
    };
    auto lastShown = [&] {
        int32_t r = 79;
        while (r >= 0 && !rowPartShown(r))
            --r;
        return r;
    };
    struct Case {
        const char* name;
        bool fromBottom; // scrolled to the bottom first, else the top
        bool down;
        bool lastRowStart; // the current row is the last row, else the edge row shown on the key's side
    };
    const Case cases[] = {
        {"down past the bottom edge", false, true, false},
        {"up past the top edge", true, false, false},
        {"down with cycling to the first row", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(c.fromBottom ? view->getScrollInfo().maxY : 0);
        // If row 28 is the last one shown from the top, the case starts at 28 and wants 29.
        // Scrolled to the bottom with Up, it starts at the first row shown and wants the one
        // before it. The wrapping case goes from 79 to 0.
        const int32_t start = c.lastRowStart ? 79 : (c.down ? lastShown() : firstShown());
        const int32_t want = c.lastRowStart ? 0 : start + (c.down ? 1 : -1);
        view->getSelection().setCurrentItem(item(start), SelectOpReplace, SelectReasonKey, false);
        layout();
        // Start in view and target out of view together prove that the key press did the
        // scrolling, and that setting the current item had not already done it.
        ASSERT_TRUE(rowPartShown(start));
        ASSERT_FALSE(rowPartShown(want)) << "the fixture must start with the target out of view";
        EXPECT_TRUE(press(c.down ? KeyCode::Down : KeyCode::Up));
        EXPECT_EQ(current(), want);
        EXPECT_TRUE(rowPartShown(want));
    }
}

// Setting the value does not scroll by itself, as the check before the second relayout shows;
// relayout is what brings the value row into view. Without a value it leaves the position at 0.
TEST_F(ListViewScrollHover, RelayoutScrollsTheValueRowIntoView) {
    build(std::vector<uint32_t>(80, 0u));
    view->relayout(false);
    EXPECT_EQ(view->getScrollInfo().y, 0) << "nothing without a value row";
    view->setValue(60);
    layout();
    ASSERT_FALSE(rowPartShown(60));
    view->relayout(false);
    EXPECT_TRUE(rowPartShown(60));
}

// Covers three separate results of a hover: the row the view remembers, the Hovered bit on that
// row, and the current item with its change event. Touch gives the first without the second, and
// select-on-hover adds the third.
TEST_F(ListViewScrollHover, HoverMarksTheRowAndSelectsWhenAsked) {
    struct Case {
        const char* name;
        std::vector<uint32_t> flags;
        bool selectOnHover, selectable, touch;
        int32_t start, hover;
        bool wantHoveredState;
        int32_t wantCurrent;
        bool wantHoverEvent;
    };
    const std::vector<uint32_t> plain(4, 0u);
    const Case cases[] = {
        {"hover marks the row only", plain, false, true, false, 0, 2, true, 0, false},
        {"touch sets no hover state", plain, false, true, true, 0, 2, false, 0, false},
        {"select on hover makes it current", plain, true, true, false, 0, 2, true, 2, true},
        {"a separator clears the current item",
         {0, 0, kListKeySep, 0},
         true,
         true,
         false,
         0,
         2,
         true,
         -1,
         true},
        {"a disabled row too", {0, 0, kListKeyDisabled, 0}, true, true, false, 0, 2, true, -1, true},
        {"not selectable: nothing selects", plain, true, false, false, -1, 2, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Source and listener are shared by the cases, while the view is made anew. The old rows
        // and the old view have to go before build makes the next set.
        source.clear();
        if (view) QZWidget::die(view);
        build(c.flags);
        view->setSelectOnHover(c.selectOnHover);
        if (c.start >= 0)
            view->getSelection().setCurrentItem(item(c.start), SelectOpReplace, SelectReasonKey, false);
        view->setSelectable(c.selectable);
        layout();
        // Setting the start item can leave change ids behind, and only those caused by the hover
        // are to be counted.
        events.changedIds.clear();
        WidgetEvent enter(EventType::HoverChanged);
        enter.entered = 1;
        enter.source = c.touch ? 1 : 0;
        // The event goes to the cell inside the row, not to the row, so the view has to find the
        // row that the cell belongs to.
        dispatchEvent(rowAt(c.hover)->firstColumn.columnWidget(), enter);
        // Holds for touch too: the view remembers the row in every case, and only the state bit
        // checked next depends on the pointer kind.
        EXPECT_EQ(view->hoveredRow.get(), &rowAt(c.hover)->row);
        EXPECT_EQ((rowAt(c.hover)->row.state & StateBits::Hovered) != 0, c.wantHoveredState);
        EXPECT_EQ(current(), c.wantCurrent);
        const bool sawHover = std::count(events.changedIds.begin(), events.changedIds.end(),
                                         jx::hashId("SelectReasonHover")) > 0;
        // The event is expected when the current item goes from row 0 to none as well, as over a
        // separator or a disabled row, and not just when it moves to another row.
        EXPECT_EQ(sawHover, c.wantHoverEvent);
        // Leaving for no widget of the view clears the hover.
        WidgetEvent leave(EventType::HoverChanged);
        leave.entered = 0;
        dispatchEvent(rowAt(c.hover)->firstColumn.columnWidget(), leave);
        EXPECT_EQ(view->hoveredRow.get(), nullptr);
        EXPECT_EQ(rowAt(c.hover)->row.state & StateBits::Hovered, 0u);
        view->removeListener(&events);
    }
}

// With "select-on-hover" a release over the rows clicks the hovered (and so selected) row, unless it ends a
// drag; presses select nothing of their own.
TEST_F(ListViewScrollHover, SelectOnHoverClicksTheValueRowOnRelease) {
    struct Case {
        const char* name;
        bool dragged;
        size_t wantClicks;
    };
    const Case cases[] = {{"a release clicks", false, 1}, {"the end of a drag does not", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.clear();
        if (view) QZWidget::die(view);
        build(std::vector<uint32_t>(4, 0u));
        view->setSelectOnHover(true);
        // Row 2 is hovered while press and release go to row 0. The click must name row 2, which
        // shows that it follows the value row and not the cell that received the release.
        view->setHoveredRow(&rowAt(2)->row, false);
        layout();
        ASSERT_EQ(current(), 2);
        events.clicks.clear();
        WidgetEvent press1(EventType::MouseDown);
        press1.button = 1;
        dispatchEvent(rowAt(0)->firstColumn.columnWidget(), press1);
        EXPECT_EQ(current(), 2) << "a press selects nothing itself";
        // Stands in for a real drag between press and release, as no move events are sent here.
        if (c.dragged) ui->pointerFlags |= PointerFlags::Dragged;
        WidgetEvent release(EventType::MouseUp);
        release.button = 1;
        dispatchEvent(rowAt(0)->firstColumn.columnWidget(), release);
        // The flag belongs to the shared context, so it is cleared again before the next case can
        // see it.
        ui->pointerFlags &= uint8_t(~PointerFlags::Dragged);
        // Asserted because back() below must not be called on an empty list.
        ASSERT_EQ(events.clicks.size(), c.wantClicks);
        if (c.wantClicks) {
            EXPECT_EQ(events.clicks.back(), std::make_pair(2, 1));
        }
        view->removeListener(&events);
    }
}

// Both conditions are needed to start a drag: enough travel and a selected row. The last case has
// the travel without the selection and must not start one.
TEST_F(ListViewScrollHover, MovingASelectedRowPastTheThresholdStartsADrag) {
    build(std::vector<uint32_t>(4, 0u));
    // The threshold is scaled to the view's pixel ratio and compared as a square, as the context
    // keeps the travel squared. If t were 4, a travel of 15 would not start a drag and 16 would,
    // so the limit itself counts.
    const int64_t t = view->getDpiRatio().scale(ui->defaults().dragDistanceX);
    // With a threshold of zero the case just below it would ask for a negative squared distance,
    // and the boundary would not be tested.
    ASSERT_GT(t, 0);
    struct Case {
        int64_t travelSquared;
        bool selected;
        bool starts;
    };
    const Case cases[] = {{t * t - 1, true, false}, {t * t, true, true}, {t * t, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.travelSquared) + (c.selected ? " selected" : " not selected"));
        view->getSelection().clearAll(false);
        if (c.selected)
            view->getSelection().setCurrentItem(item(1), SelectOpReplace, SelectReasonClick, false);
        layout();
        events.customs.clear();
        QZWidget* cell = rowAt(1)->firstColumn.columnWidget();
        // Capture and travel are set by hand in place of a press and real moves, so that no press
        // can change the selection under test.
        QZWidget::setCapturedWidget(cell, 1, false);
        ui->pointerTravelSquared = c.travelSquared;
        WidgetEvent move(EventType::MouseMove);
        move.button = 1;
        dispatchEvent(cell, move);
        // Released before the next case, which sets up its own capture.
        QZWidget::setCapturedWidget(nullptr, 0, false);
        const bool started = std::count(events.customs.begin(), events.customs.end(),
                                        std::make_pair(QZID(jx::hashId("drag_start")), 1)) > 0;
        EXPECT_EQ(started, c.starts);
    }
}

TEST_F(ListViewScrollHover, ASeparatorHandsTheHitToTheNearestRowOnThePointsSide) {
    build({0, kListKeySep, kListKeySep, 0});
    struct Case {
        const char* name;
        int32_t row;
        bool lowerHalf;
        int32_t want;
    };
    const Case cases[] = {
        {"a plain row keeps its hit", 0, false, 0},
        {"upper half of the first separator", 1, false, 0},
        {"lower half of the first separator skips the second", 1, true, 3},
        {"upper half of the second separator skips the first", 2, false, 0},
        {"lower half of the second separator", 2, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const jx::RectT<int32_t> r = rowAt(c.row)->getRectInAncestor(view, false);
        // Both points lie one pixel inside the row's edge. For a row 10 px high starting at y 20,
        // the upper point is at 21 and the lower one at 28, whose last pixel line would be 29.
        const jx::Vec2T<int32_t> point{r.x + 20, r.y + (c.lowerHalf ? r.h - 2 : 1)};
        QZWidget* hit = view->findChildAt(point, true, nullptr);
        ASSERT_NE(hit, nullptr);
        // The hit may be the row itself or anything inside it, as the search goes down to the
        // deepest widget.
        const bool inWant = hit == rowAt(c.want) || isAncestorOf(rowAt(c.want), hit);
        EXPECT_TRUE(inWant);
    }
}

// Keys aimed at a row's widget reach the view's listeners as the view's own, and a listener that takes one
// keeps the view from navigating; keys from the header never navigate.
TEST_F(ListViewScrollHover, KeysOnRowWidgetsGoThroughTheViewsListeners) {
    // Notes the target of each key press before it answers, so that the target can be checked
    // whether or not it takes the key. Other event types pass without being noted.
    struct Taker : WidgetListener {
        bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
            if (event.type != EventType::KeyDown) return false;
            targets.push_back(event.target);
            return take;
        }
        bool take = false;
        std::vector<QZWidget*> targets;
    };
    struct Case {
        const char* name;
        bool take, fromHeader;
        int32_t wantCurrent;
    };
    // Row 1 is current at the start, so a Down that navigates ends at 2 and one that is stopped
    // leaves 1.
    const Case cases[] = {
        {"a row widget's key navigates", false, false, 2},
        {"a listener that takes it stops navigation", true, false, 1},
        {"the header's key does not navigate", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.clear();
        if (view) QZWidget::die(view);
        build(std::vector<uint32_t>(4, 0u));
        view->getSelection().setCurrentItem(item(1), SelectOpReplace, SelectReasonKey, false);
        layout();
        Taker taker;
        taker.take = c.take;
        view->addListener(&taker);
        WidgetEvent down(EventType::KeyDown);
        down.specialKey = KeyCode::Down;
        dispatchEvent(c.fromHeader ? static_cast<QZWidget*>(&view->getHeader())
                                   : rowAt(1)->firstColumn.columnWidget(),
                      down);
        layout();
        EXPECT_EQ(current(), c.wantCurrent);
        if (!c.fromHeader) {
            ASSERT_FALSE(taker.targets.empty());
            EXPECT_EQ(taker.targets.back(), view) << "the listener sees the view as the target";
        }
        // The listener lives on this round's stack while the view lives until the next round, so
        // it has to be taken off here.
        view->removeListener(&taker);
        view->removeListener(&events);
    }
}

// A cell that notes the highlight text handed down while it paints.
class ListHighlightProbe : public QZWidget {
public:
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 50, kUnboundedSize, 20, 20, 20, 0};
    }
    // Only the innermost context counts. An empty stack is noted as "-", which keeps "no
    // highlight" apart from a highlight with empty text.
    void onPaint(DrawList*, const PaintProps&, const jx::RectT<int32_t>&) override {
        const auto& stack = currentListItemContextStack();
        seen.push_back(stack.empty() ? std::string("-") : std::string(stack.back().text.view()));
    }
    // Static because the view creates the cells through the delegate, and the test holds no
    // pointer to them.
    static inline std::vector<std::string> seen;
};

class ListHighlightDelegate : public test::CellOnlyDelegate {
public:
    // Hands back an existing cell when there is one, so a new probe is made only for a row that
    // has none.
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 1;
        return existing ? existing : new ListHighlightProbe();
    }
};

// Each step sets the proxy's filter, paints the rows into a real draw list and compares what the
// cells saw while painting. The context must be there only while the rows paint.
TEST_F(ListViewScrollHover, RowsPaintWithTheFilterTextOfAFilterSource) {
    build(std::vector<uint32_t>(3, 0u));
    ProxySourceFilterSort proxy;
    proxy.setInput(&source);
    ListHighlightDelegate probeDelegate;
    view->ItemSourceViewer::setSource(&proxy, &probeDelegate);
    layout();
    pmw::Context* graphics = ui->retainedLists.context();
    ASSERT_NE(graphics, nullptr);
    DrawList list;
    list.listHandle = graphics->createList(0);
    struct Step {
        const char* filter;
        const char* seen;
        int32_t generationStep;
    };
    // The generation goes up when a paint sees a new, non-empty text: once for "it", not for "it"
    // again, once for "ite". Going back to the empty filter hands down no context and leaves the
    // number alone.
    const Step steps[] = {{"", "-", 0}, {"it", "it", 1}, {"it", "it", 0}, {"ite", "ite", 1}, {"", "-", 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.filter);
        proxy.setFilterText(jx::ImmutableString(step.filter));
        layout();
        // Read after the layout and before the paint, so that the difference below counts the
        // paint alone.
        const int32_t before = view->highlight.generation;
        ListHighlightProbe::seen.clear();
        list.clear();
        view->paintChildrenOffset(&list, PaintProps{}, {0, 0, view->rect.w, view->rect.h},
                                  view->firstChild());
        // If the filter hid every row, the loop below would check nothing and pass, so at least
        // one cell must have painted.
        ASSERT_FALSE(ListHighlightProbe::seen.empty());
        for (const std::string& s : ListHighlightProbe::seen)
            EXPECT_EQ(s, step.seen);
        EXPECT_EQ(view->highlight.generation - before, step.generationStep);
        EXPECT_TRUE(currentListItemContextStack().empty()) << "popped after the rows";
    }
    list.clear();
    graphics->destroyList(list.listHandle);
    // Proxy and probe delegate are locals of this test, while the view outlives it, so the view
    // goes back to the fixture's own source and delegate.
    view->ItemSourceViewer::setSource(&source, &delegate);
}

// One row is opened and closed in turn, first with animations running and then suspended.
// Visibility 0 means the child rows are shown and 2 means they are gone.
TEST_F(ListViewScrollHover, ChildRowsOpenAndCloseThroughTheLayoutAnimation) {
    build({0, 0}, true);
    source.appendChild(item(0), new StringItem(jx::ImmutableString("child a")), false);
    source.appendChild(item(0), new StringItem(jx::ImmutableString("child b")), false);
    layout();
    QZSubtreeLayout* row = rowAt(0);
    struct Case {
        const char* name;
        bool suspended;
        bool open;
        bool wantAnimating;
        uint32_t wantVisibilityAtOnce;
        uint32_t wantVisibilityAfter;
    };
    // The cases depend on their order: each starts from the open state the one before left behind.
    // A closing animation keeps the children visible until its end, hence 0 at once and 2 after;
    // suspended, the 2 comes immediately.
    const Case cases[] = {
        {"opening animates", false, true, true, 0, 0},
        {"closing animates and ends gone", false, false, true, 0, 2},
        {"opening while suspended is at once", true, true, false, 0, 0},
        {"closing while suspended is gone at once", true, false, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the scope from SetUp or from the previous case first, because the first two cases
        // need animations to run.
        suspend.reset();
        if (c.suspended) suspend = std::make_unique<AnimationSuspendScope>(&currentAnimationManager());
        row->setExpanded(c.open, true);
        EXPECT_EQ(row->hasChildAnimation(&row->childLayout), c.wantAnimating);
        EXPECT_EQ(row->childLayout.getVisibility(), c.wantVisibilityAtOnce);
        // Steps one frame at a time and gives up after 200, so an animation that never ends fails
        // the next check instead of hanging the test.
        for (int frame = 0; frame < 200 && row->hasChildAnimation(&row->childLayout); ++frame)
            settle(1);
        EXPECT_FALSE(row->hasChildAnimation(&row->childLayout));
        EXPECT_EQ(row->childLayout.getVisibility(), c.wantVisibilityAfter);
    }
    suspend = std::make_unique<AnimationSuspendScope>(&currentAnimationManager());
}

} // namespace
} // namespace qz::testing
