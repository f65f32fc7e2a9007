// The virtual list view on the headless backend: construction, rows only for the band while scrolling a
// 100 000-item list, keys and clicks selecting and activating, the events it sends, and handlers that
// delete the view or its rows.
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/PaintProps.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A cell of a fixed height.
class VirtualTestCell : public QZWidget {
    QZOBJECT(VirtualTestCell, QZWidget)

public:
    explicit VirtualTestCell(int32_t h = 20) : height(h) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 50, kUnboundedSize, height, height, height, 0};
    }
    int32_t height;
};

// Builds one fixed-height cell per row and counts what the view asks for.
class VirtualTestDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex&, int32_t, QZWidget* existing, ItemSourceViewer*,
                               int32_t* span) override {
        *span = 0;
        if (existing && typedCast<VirtualTestCell>(existing)) return existing;
        ++cellsMade;
        return new VirtualTestCell(20);
    }
    void updateItemWidget(ItemSource*, uint32_t flags, const ItemIndex&, QZWidget*,
                          ItemSourceViewer*) override {
        updates.push_back(flags);
    }
    int cellsMade = 0;
    std::vector<uint32_t> updates;
};

// A string source that answers its items' flags.
class FlaggedStringSource : public StringItemSource {
public:
    uint32_t itemFlags(const ItemIndex& index) const override {
        return index.isValid() && !isRootIndex(index) ? static_cast<StringItem*>(index.item)->flags : 0;
    }
};

// Records the Click, Changed and Custom events the view sends.
struct VirtualEventLog : WidgetListener {
    struct Entry {
        uint32_t type;
        uint32_t id;
        int32_t count;
        int32_t row;
    };
    bool onWidgetEvent(QZWidget*, const WidgetEvent& event) override {
        if (event.type == EventType::Click || event.type == EventType::Changed ||
            event.type == EventType::Custom)
            entries.push_back({event.type, event.id, event.count, event.item.row});
        return false;
    }
    std::vector<Entry> entries;
};

class ListViewVirtualTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        for (int i = 0; i < items; ++i)
            source.appendItem(new StringItem(jx::ImmutableString("item"), QZID(1000 + i)), true);
        view = new QZListViewVirtual();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setItemSource(&source, {}, &delegate);
        view->addListener(&log);
        layout();
    }
    void TearDown() override {
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    void layout() {
        view->invalidate(3, false);
        view->layoutNow();
        view->getContainer().layoutNow();
    }
    void key(uint32_t code, uint32_t modifiers = 0) {
        QZWidget::setFocus(view, FocusReason::Programmatic, true);
        view->invokeKey(view, int32_t(code), 0, modifiers, true, 0, 0, 0);
        view->invokeKey(view, int32_t(code), 0, modifiers, false, 0, 0, 0);
    }
    std::vector<int32_t> selectedRows() {
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < items; ++r)
            if (view->getSelection().isSelected(source.child(r, source.rootIndex()))) rows.push_back(r);
        return rows;
    }
    int items = 100000;
    FlaggedStringSource source;
    VirtualTestDelegate delegate;
    VirtualEventLog log;
    QZListViewVirtual* view = nullptr;
};

TEST_F(ListViewVirtualTest, ConstructionSetsFlagsAxesAndContainer) {
    EXPECT_TRUE(view->getFlags() & WidgetFlags::Focusable);
    EXPECT_TRUE(view->getFlags() & WidgetFlags::KeyClick);
    EXPECT_TRUE(view->getFlags2() & WidgetFlags2::NoDefaultFocus);
    EXPECT_EQ(view->getContainer().getParent(), &view->root);
    EXPECT_EQ(view->getContainer().getGravity(), 15u);
    EXPECT_TRUE(view->getContainer().getFlags2() & WidgetFlags2::NoKeyFocusChildren);
    EXPECT_EQ(view->getScrollAxisY().scrollbar, ScrollbarMode::Auto);
    EXPECT_EQ(view->getValueKind(), 4);
    EXPECT_EQ(view->getValue(), -1);
    EXPECT_EQ(view->getSelectMode(), ItemSelectMode::Multi);
    EXPECT_EQ(view->getClickMode(), ListClickMode::ContentDown);
    // Children cannot be added to the container from outside.
    auto* stray = new QZWidget();
    view->getContainer().insertChildRelative(stray, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(stray->getParent(), nullptr);
    delete stray;
}

// A 100 000-item list keeps rows only for the visible band; scrolling recycles them and the cells they hold.
TEST_F(ListViewVirtualTest, RowsExistOnlyForTheBandWhileScrolling) {
    QZListViewVirtualContainer& c = view->getContainer();
    const int32_t H = c.rect.h;
    ASSERT_GT(H, 0);
    ASSERT_GT(c.engine.rowCount(), 0);
    const int32_t pitch = c.engine.slot(0).pitch; // a cell of 20 plus the row's padding and spacing
    ASSERT_GE(pitch, 20);
    const int32_t bound = H / pitch + 2;
    EXPECT_LE(c.getChildCount(), bound);
    EXPECT_EQ(c.engine.firstRow, 0);
    EXPECT_EQ(view->scrollInfo.maxY,
              int64_t(items) * pitch - c.engine.slot(0).pitch + c.engine.slot(0).height - H);
    const int cellsAfterFirstFill = delegate.cellsMade;
    for (int64_t position :
         {int64_t(7), int64_t(4000), int64_t(1000000), view->scrollInfo.maxY, int64_t(0)}) {
        view->setScrollPosition(0, position, true);
        layout();
        EXPECT_LE(c.getChildCount(), bound) << position;
        ASSERT_GT(c.getChildCount(), 0);
        auto* first = static_cast<QZVirtualListRow*>(c.firstChild());
        EXPECT_EQ(first->item.row, c.engine.firstRow);
        EXPECT_EQ(QZWidget::findItemReference(first->firstChild()), first->item) << "cells find their item";
        EXPECT_EQ(int64_t(c.engine.firstRow), std::min<int64_t>(position / pitch, items - 1)) << position;
        EXPECT_EQ(view->scrollInfo.y, position);
    }
    EXPECT_LE(delegate.cellsMade, cellsAfterFirstFill + bound) << "recycled rows keep their cells";
}

TEST_F(ListViewVirtualTest, KeysMoveSelectAndExtend) {
    key(KeyCode::Down); // no current item: the first selectable one
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{0});
    key(KeyCode::Down);
    key(KeyCode::Down);
    key(KeyCode::Down);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{3});
    key(KeyCode::Down, KeyModifier::Shift);
    key(KeyCode::Down, KeyModifier::Shift);
    EXPECT_EQ(selectedRows(), (std::vector<int32_t>{3, 4, 5}));
    key(KeyCode::Down);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{6});
    EXPECT_EQ(view->getValue(), 6);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().type, EventType::Changed);
    EXPECT_EQ(log.entries.back().id, jx::hashId("SelectReasonKey"));

    key(KeyCode::End);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{items - 1});
    EXPECT_EQ(view->scrollInfo.y, view->scrollInfo.maxY);
    key(KeyCode::Down);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{items - 1}) << "no cycle";
    view->setKeyCycle(true);
    key(KeyCode::Down);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{0});
    view->setSelectOnPageNav(false);
    key(KeyCode::End);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{0}) << "home and end only scroll";
}

TEST_F(ListViewVirtualTest, SelectModesAndSelectAll) {
    struct Case {
        ItemSelectMode mode;
        uint32_t modifiers;
        std::vector<int32_t> expected; // after down, down, modified down
    };
    const Case cases[] = {
        {ItemSelectMode::None, 0, {}},
        {ItemSelectMode::Single, KeyModifier::Shift, {2}},
        {ItemSelectMode::SingleNoDeselect, KeyModifier::Ctrl, {2}},
        {ItemSelectMode::Multi, KeyModifier::Ctrl, {1}}, // the current item moves, the selection stays
    };
    for (const Case& c : cases) {
        view->getSelection().clearAll(false);
        view->getSelection().setCurrentItem({}, SelectOpNone, SelectReasonUnknown, false);
        view->setSelectMode(c.mode);
        key(KeyCode::Down);
        key(KeyCode::Down);
        key(KeyCode::Down, c.modifiers);
        EXPECT_EQ(selectedRows(), c.expected) << int(c.mode);
    }
    view->setSelectMode(ItemSelectMode::Multi);
    log.entries.clear();
    WidgetEvent shortcut(EventType::Shortcut);
    shortcut.id = jx::hashId("selectall");
    dispatchEvent(view, shortcut);
    EXPECT_EQ(int32_t(selectedRows().size()), items);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].id, jx::hashId("SelectReasonKey"));
}

// Clicks by click mode: "click" selects and activates on the Click; "down" on the press.
TEST_F(ListViewVirtualTest, PointerByClickMode) {
    struct Case {
        ListClickMode mode;
        uint32_t type;
        bool onCell;
        bool selects;
        int clicks; // Click events the view sends
    };
    const Case cases[] = {
        {ListClickMode::Click, EventType::MouseDown, false, false, 0},
        {ListClickMode::Click, EventType::Click, false, true, 1},
        {ListClickMode::Down, EventType::MouseDown, false, true, 1},
        {ListClickMode::Down, EventType::Click, false, false, 0},
        {ListClickMode::ContentDown, EventType::MouseDown, true, true, 1},
        {ListClickMode::ContentDown, EventType::MouseDown, false, false, 0},
    };
    for (const Case& c : cases) {
        view->getSelection().clearAll(false);
        log.entries.clear();
        view->setClickMode(c.mode);
        auto* row = static_cast<QZVirtualListRow*>(view->getContainer().getChildAt(2));
        ASSERT_NE(row, nullptr);
        WidgetEvent e(c.type);
        e.button = 1;
        e.count = 1;
        dispatchEvent(c.onCell ? row->firstChild() : row, e);
        EXPECT_EQ(selectedRows() == std::vector<int32_t>{2}, c.selects) << int(c.mode) << " " << c.type;
        int clicks = 0;
        for (const auto& entry : log.entries)
            clicks += entry.type == EventType::Click && entry.id == QZID(1002);
        EXPECT_EQ(clicks, c.clicks) << int(c.mode) << " " << c.type;
        QZWidget::setPointerDragged(false);
    }
}

// An activation callback that deletes the view ends the handling without touching the view again.
TEST_F(ListViewVirtualTest, ActivationCallbackMayDeleteTheView) {
    int calls = 0;
    view->setActivationCallback([&](QZListViewVirtual* v, const ItemIndex& item, bool twice) {
        ++calls;
        EXPECT_EQ(item.row, 1);
        EXPECT_TRUE(twice);
        view->removeListener(&log);
        view = nullptr;
        delete v;
    });
    QZListViewVirtual* target = view;
    key(KeyCode::Down);
    key(KeyCode::Down);
    WidgetEvent enter(EventType::KeyDown);
    enter.specialKey = KeyCode::Enter;
    EXPECT_TRUE(dispatchEvent(target, enter));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(view, nullptr);
}

// Batches are applied before input maps items to rows; a destroyed source drops everything.
TEST_F(ListViewVirtualTest, SourceBatchesAndDestruction) {
    view->setScrollPosition(0, 2000, true);
    layout();
    const int32_t first = view->getContainer().engine.firstRow;
    const int64_t yOfFirst = view->getContainer().engine.rowOrigin + view->getContainer().engine.slot(0).y;
    source.insertBefore(source.child(0, source.rootIndex()), new StringItem(jx::ImmutableString("new")),
                        false);
    layout();
    EXPECT_EQ(view->getContainer().engine.firstRow, first + 1) << "rows above shift their numbers only";
    EXPECT_EQ(view->getContainer().engine.rowOrigin + view->getContainer().engine.slot(0).y, yOfFirst);
    {
        StringItemSource doomed;
        doomed.appendItem(new StringItem(jx::ImmutableString("a")));
        view->setItemSource(&doomed, {}, &delegate);
        layout();
        doomed.removeItem(doomed.child(0, doomed.rootIndex()), false); // pending when the source dies
    }
    layout();
    EXPECT_EQ(view->getSource(), nullptr);
    EXPECT_EQ(view->getContainer().getChildCount(), 0);
}

// A Changed handler that deletes the view: the key handlers stop there.
TEST_F(ListViewVirtualTest, ChangedHandlerMayDeleteTheView) {
    for (uint32_t code : {KeyCode::End, KeyCode::PageDown, KeyCode::Down}) {
        struct Deleter : WidgetListener {
            bool onWidgetEvent(QZWidget* w, const WidgetEvent& event) override {
                if (event.type == EventType::Changed && !done) {
                    done = true;
                    QZWidget::die(w);
                }
                return false;
            }
            bool done = false;
        } deleter;
        if (!view) {
            view = new QZListViewVirtual();
            mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
            view->setRect({0, 0, 200, 300});
            view->setItemSource(&source, {}, &delegate);
            layout();
        }
        view->removeListener(&log);
        key(KeyCode::Down);
        view->addListener(&deleter);
        QZListViewVirtual* target = view;
        view = nullptr;
        WidgetEvent e(EventType::KeyDown);
        e.specialKey = code;
        dispatchEvent(target, e);
        EXPECT_TRUE(deleter.done) << code;
        settle();
    }
}

// Hovering selects with select-on-hover; leaving the rows clears the selection except in
// "single-no-deselect"; a separator row never becomes the hovered item.
TEST_F(ListViewVirtualTest, HoverSelection) {
    struct Case {
        ItemSelectMode mode;
        bool selectOnHover;
        std::vector<int32_t> afterHover, afterLeave;
    };
    const Case cases[] = {
        {ItemSelectMode::Multi, true, {3}, {}},
        {ItemSelectMode::SingleNoDeselect, true, {3}, {3}},
        {ItemSelectMode::Multi, false, {}, {}},
    };
    for (const Case& c : cases) {
        view->getSelection().clearAll(false);
        view->setSelectMode(c.mode);
        view->setSelectOnHover(c.selectOnHover);
        auto* row = static_cast<QZVirtualListRow*>(view->getContainer().getChildAt(3));
        view->setHoverRow(row, false);
        EXPECT_TRUE(row->state & StateBits::Hovered);
        EXPECT_EQ(selectedRows(), c.afterHover);
        view->setHoverRow(nullptr, false);
        EXPECT_FALSE(row->state & StateBits::Hovered);
        EXPECT_EQ(selectedRows(), c.afterLeave);
    }
}

// Update flags handed to the cells: 0xF for a fresh row, 0x2 for a row re-bound in place, 0x4 for a content
// change and 0x4 | 0x8 when the flags changed too; hidden, disabled and separator items.
TEST_F(ListViewVirtualTest, RowBindingFlagsAndItemStates) {
    ASSERT_FALSE(delegate.updates.empty());
    EXPECT_EQ(delegate.updates.front(), ItemWidgetUpdate::kAll);
    auto flagsOf = [&](int32_t row) -> uint32_t& {
        return static_cast<StringItem*>(source.child(row, source.rootIndex()).item)->flags;
    };
    struct Case {
        const char* name;
        uint32_t newFlags; // of row 2; ~0u: content only
        uint32_t expected;
    };
    const Case cases[] = {
        {"content", ~0u, ItemWidgetUpdate::kContent},
        {"flags", ItemFlags::kDisabled, ItemWidgetUpdate::kContent | ItemWidgetUpdate::kFlags},
    };
    for (const Case& c : cases) {
        delegate.updates.clear();
        if (c.newFlags != ~0u) flagsOf(2) = c.newFlags;
        source.notifyItemChanged(source.child(2, source.rootIndex()));
        layout();
        ASSERT_FALSE(delegate.updates.empty()) << c.name;
        EXPECT_EQ(delegate.updates.front(), c.expected) << c.name;
    }
    auto* row2 = view->getContainer().rowAt(2);
    ASSERT_NE(row2, nullptr);
    EXPECT_TRUE(row2->state & StateBits::Disabled);

    flagsOf(3) = ItemFlags::kHidden;
    source.notifyItemChanged(source.child(3, source.rootIndex()));
    layout();
    auto* row3 = view->getContainer().rowAt(3);
    ASSERT_NE(row3, nullptr);
    EXPECT_TRUE(row3->isGone());
    EXPECT_EQ(view->getContainer().rowAt(4)->rect.y, row3->rect.y) << "a hidden row takes no room";

    // A separator between rows 5 and 7 hands the pointer to the row on the side of the point.
    flagsOf(6) = ItemFlags::kSeparator;
    source.notifyItemChanged(source.child(6, source.rootIndex()));
    layout();
    auto* separator = view->getContainer().rowAt(6);
    const jx::RectT<int32_t> r = separator->getRectInAncestor(view, false);
    EXPECT_EQ(view->findChildAt({r.x + 5, r.y + 1}, true, nullptr), view->getContainer().rowAt(5));
    EXPECT_EQ(view->findChildAt({r.x + 5, r.y + r.h - 1}, true, nullptr), view->getContainer().rowAt(7));

    // Rows laid out again from the first item when the list sticks to its top: the new item gets a fresh
    // row and every existing row keeps its item, so nothing is re-bound.
    view->setStickToTop(true);
    QZVirtualListRow* rowOfFirst = view->getContainer().rowAt(0);
    delegate.updates.clear();
    source.insertBefore(source.child(0, source.rootIndex()), new StringItem(jx::ImmutableString("top")),
                        false);
    layout();
    EXPECT_EQ(view->getContainer().rowAt(1), rowOfFirst);
    EXPECT_EQ(view->getContainer().rowAt(0)->rect.y, 0);
    EXPECT_EQ(std::count(delegate.updates.begin(), delegate.updates.end(), ItemWidgetUpdate::kRebound), 0);
    EXPECT_EQ(view->getContainer().rowAt(0)->item, source.child(0, source.rootIndex()));
}

// A resource node fills the default source without attaching it and sets the view's keys; names that
// match no click mode keep the current one; the cache extent reads back as set, however large.
class ListViewVirtualInflateTest : public ToolkitFixture {};

TEST_F(ListViewVirtualInflateTest, ItemsAndKeys) {
    struct Case {
        const char* text;
        int32_t items;
        ItemSelectMode mode;
        ListClickMode click;
        bool stickToBottom;
        int32_t cache;
    };
    const Case cases[] = {
        {"items\n\titem\n\t\ttext a\n\titem\n\t\ttext b\n", 2, ItemSelectMode::Multi,
         ListClickMode::ContentDown, false, 0},
        {"select-mode single\nclick-mode down\nstick-to-bottom true\ncache-extent 120\n", 0,
         ItemSelectMode::Single, ListClickMode::Down, true, 120},
        {"click-mode sideways\ncache-extent 2147483647\n", 0, ItemSelectMode::Multi,
         ListClickMode::ContentDown, false, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QZNode node;
        ASSERT_TRUE(node.readData(c.text));
        QZListViewVirtual view;
        InflateContext context;
        context.node = &node;
        view.onInflate(context);
        EXPECT_EQ(view.getDefaultSource().childCount(view.getDefaultSource().rootIndex()), c.items);
        EXPECT_EQ(view.getSource(), nullptr) << "the default source is not attached by the view";
        EXPECT_EQ(view.getSelectMode(), c.mode);
        EXPECT_EQ(view.getClickMode(), c.click);
        EXPECT_EQ(view.getStickToBottom(), c.stickToBottom);
        EXPECT_EQ(view.getCacheExtent(), c.cache);
        EXPECT_LE(view.getContainer().engine.getScaledCacheExtent(), VirtualRowEngine::kMaxScaledCacheExtent);
    }
}

// A cell that notes the highlight text handed down while it paints.
class HighlightProbeCell : public VirtualTestCell {
public:
    void onPaint(DrawList*, const PaintProps&, const jx::RectT<int32_t>&) override {
        const auto& stack = currentListItemContextStack();
        seen.push_back(stack.empty() ? std::string("-") : std::string(stack.back().text.view()));
    }
    static inline std::vector<std::string> seen;
};

// The highlight text is pushed around the children's painting and popped after it.
TEST_F(ListViewVirtualTest, HighlightContextWrapsThePaintOfTheRows) {
    struct Case {
        const char* text;
        const char* seen;
    };
    const Case cases[] = {{"", "-"}, {"needle", "needle"}};
    auto* row = view->getContainer().rowAt(0);
    ASSERT_NE(row, nullptr);
    auto* probe = new HighlightProbeCell();
    row->insertChildRelative(probe, ChildRelation::Before, nullptr, 0);
    probe->setRect({0, 0, 10, 10});
    pmw::Context* graphics = ui->retainedLists.context();
    ASSERT_NE(graphics, nullptr);
    DrawList list;
    list.listHandle = graphics->createList(0);
    for (const Case& c : cases) {
        HighlightProbeCell::seen.clear();
        view->setHighlightText(jx::ImmutableString(c.text));
        list.clear();
        view->paintChildrenOffset(&list, PaintProps{}, {0, 0, view->rect.w, view->rect.h},
                                  view->firstChild());
        ASSERT_FALSE(HighlightProbeCell::seen.empty()) << c.text;
        EXPECT_EQ(HighlightProbeCell::seen.front(), c.seen);
        EXPECT_TRUE(currentListItemContextStack().empty()) << "popped after the children";
    }
    list.clear();
    graphics->destroyList(list.listHandle);
}

// A pointer that moves 5 px on a selected row does not start a drag; 6 px does, at scale 1.
TEST_F(ListViewVirtualTest, DragStartsAtTheThreshold) {
    struct Case {
        int64_t travelSquared;
        bool selected;
        bool starts;
    };
    const Case cases[] = {{25, true, false}, {36, true, true}, {36, false, false}};
    for (const Case& c : cases) {
        view->getSelection().clearAll(false);
        if (c.selected) view->selectItemIfAllowed(source.child(1, source.rootIndex()), SelectReasonClick);
        log.entries.clear();
        auto* row = view->getContainer().rowAt(1);
        QZWidget::setCapturedWidget(row, 1, false);
        ui->pointerTravelSquared = c.travelSquared;
        WidgetEvent move(EventType::MouseMove);
        dispatchEvent(row, move);
        const bool started =
            std::any_of(log.entries.begin(), log.entries.end(), [](const VirtualEventLog::Entry& e) {
                return e.type == EventType::Custom && e.id == jx::hashId("drag_start") && e.row == 1;
            });
        EXPECT_EQ(started, c.starts) << c.travelSquared << " " << c.selected;
        QZWidget::setCapturedWidget(nullptr, 0, false);
    }
}

// A touch drag starts at the touch distance (20 px at scale 1), also while a platform drag is over the
// window; a mouse drag does not start then.
TEST_F(ListViewVirtualTest, TouchDragStartsAtTheTouchThreshold) {
    struct Case {
        int64_t travelSquared;
        bool touch;
        bool externalDrag;
        bool starts;
    };
    const Case cases[] = {
        {399, true, false, false}, {400, true, false, true},  {400, true, true, true},
        {400, false, true, false}, {400, false, false, true},
    };
    const ItemIndex item = source.child(1, source.rootIndex());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.travelSquared << (c.touch ? " touch" : " mouse")
                                          << (c.externalDrag ? " external" : ""));
        view->getSelection().clearAll(false);
        view->selectItemIfAllowed(item, SelectReasonClick);
        log.entries.clear();
        auto* row = view->getContainer().rowAt(1);
        QZWidget::setCapturedWidget(row, 1, c.touch);
        ui->pointerTravelSquared = c.travelSquared;
        ui->dragState.externalDrag = c.externalDrag ? 1 : 0;
        WidgetEvent move(EventType::MouseMove);
        move.source = c.touch ? 1 : 0;
        dispatchEvent(row, move);
        const bool started =
            std::any_of(log.entries.begin(), log.entries.end(), [](const VirtualEventLog::Entry& e) {
                return e.type == EventType::Custom && e.id == jx::hashId("drag_start") && e.row == 1;
            });
        EXPECT_EQ(started, c.starts);
        ui->dragState.externalDrag = 0;
        QZWidget::setCapturedWidget(nullptr, 0, false);
    }
}

// A preferred row count asks for that many average rows of viewport height.
TEST_F(ListViewVirtualTest, VisibleRowCountSetsThePreferredHeight) {
    const PreferredSize before =
        view->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    const double pitch = view->getContainer().engine.averagePitch;
    ASSERT_GT(pitch, 0.0);
    for (int32_t rows : {5, 12}) {
        view->setVisibleRowCount(rows);
        const PreferredSize size =
            view->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        EXPECT_EQ(size.prefHeight - before.prefHeight, std::llround(rows * pitch) - 100) << rows;
    }
}

// The hovered widget's row becomes the hover row through the HoverChanged event; with select-on-hover it
// is selected with reason Hover.
TEST_F(ListViewVirtualTest, HoverChangedFollowsTheHoveredCell) {
    view->setSelectOnHover(true);
    auto* row = view->getContainer().rowAt(4);
    ASSERT_NE(row, nullptr);
    log.entries.clear();
    QZWidget::setHoveredWidget(row->firstChild(), 0);
    WidgetEvent hover(EventType::HoverChanged);
    dispatchEvent(view, hover);
    EXPECT_EQ(view->hoverRow, row);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{4});
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().id, jx::hashId("SelectReasonHover"));
    QZWidget::setHoveredWidget(nullptr, 0);
    dispatchEvent(view, hover);
    EXPECT_EQ(view->hoverRow, nullptr);
    EXPECT_TRUE(selectedRows().empty());
}

// A drag that began on a row becomes a scroll of the list once the list's kinetic scroller drags.
TEST_F(ListViewVirtualTest, KineticDragTakesTheCaptureFromTheRow) {
    for (bool dragging : {false, true}) {
        auto* row = view->getContainer().rowAt(2);
        QZWidget::setCapturedWidget(row, 1, false);
        KineticScrollState* state = ui->kineticScroll.acquire(view);
        ASSERT_NE(state, nullptr);
        state->mode = dragging ? KineticScrollState::Dragging : KineticScrollState::Idle;
        WidgetEvent move(EventType::MouseMove);
        dispatchEvent(row, move);
        EXPECT_EQ(QZWidget::getCapturedWidget() == view, dragging);
        ui->kineticScroll.releaseState(state);
        QZWidget::setCapturedWidget(nullptr, 0, false);
    }
}

} // namespace
} // namespace qz::testing
