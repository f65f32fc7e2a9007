// The row widgets of qz::QZTreeView. A qz::QZVirtualTreeRow is one shown item: its own line (an inner list
// row whose cells align to the view's columns, with the expander in front) and, below it, a
// qz::QZTreeViewContainer with the rows of its children. The view's root container holds the top-level rows.
// The view's row engine decides which rows exist and where they go; these classes create, bind, measure, walk
// and recycle them.
#pragma once

#include "qz/core/QZWidgetArrayBased.h"
#include "qz/widgets/QZToggleButton.h"
#include "qz/widgets/listengine/HIndexMap.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <cstdint>

namespace qz {

class QZTreeView;
class QZVirtualTreeRow;

// The line of a tree row: a list row that answers the item of the row holding it.
class QZVirtualTreeInnerRow : public QZListRow {
    QZOBJECT(QZVirtualTreeInnerRow, QZListRow)

public:
    explicit QZVirtualTreeInnerRow(QZVirtualTreeRow& owner) : owner(owner) {}
    ItemIndex getItemReference() const override;

    QZVirtualTreeRow& owner;
};

// The rows of one tree level: the view's top level, or the children of one row's item.
class QZTreeViewContainer : public QZWidgetArrayBased {
    QZOBJECT(QZTreeViewContainer, QZWidgetArrayBased)

public:
    static constexpr uint16_t kNoRecord = 0xFFFF;

    QZTreeViewContainer(QZTreeView& view, bool isRoot);

    // Forgets, removes and parks (during a pass) or recycles every row; the span becomes empty.
    void removeAllRows();
    // The row of a row number among the item's children (the item is not compared); null outside the span.
    QZVirtualTreeRow* rowAt(int32_t rowNumber) const;
    // The first row whose number is at least rowNumber (positional when not sparse); null when none.
    QZVirtualTreeRow* rowAtOrAfter(int32_t rowNumber) const;
    // The item whose children the container holds.
    ItemIndex itemIndex() const;
    // First, last and the gap flag from the rows held.
    void updateRowSpan();
    // The view's padding for the root container (negative top or bottom count 0), zero for child containers.
    EdgeInsets contentPadding() const;
    int32_t rowCount() const noexcept { return static_cast<int32_t>(getChildArray().size()); }
    QZVirtualTreeRow* rowAtPosition(int32_t position) const;

    // --- QZWidget.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    jx::Vec2T<int32_t> getChildOffset() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    // The root container paints the pinned band; an animating child container clips to its height.
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    QZTreeView& view;
    int32_t originY = 0;         // y of the content; for the root container minus the first row's distance
    int32_t animatedHeight = -1; // while set the container measures as this height
    int32_t firstRow = -1;
    int32_t lastRow = -1;
    int32_t depth = 0;
    uint16_t engineRecord = kNoRecord;
    uint8_t laidOut = 0;
    uint8_t sparse = 0; // the rows' numbers are not one contiguous run
    uint8_t isRoot = 0;
    uint8_t animating = 0;
};

class QZVirtualTreeRow : public QZWidget {
    QZOBJECT(QZVirtualTreeRow, QZWidget)

public:
    static constexpr uint32_t kDepthShift = 6;
    static constexpr uint32_t kDepthMask = 0x3FFu << kDepthShift;

    explicit QZVirtualTreeRow(QZTreeView& view);
    ~QZVirtualTreeRow() override;

    int32_t depth() const noexcept { return int32_t((flags & kDepthMask) >> kDepthShift); }
    void setDepth(int32_t d) noexcept {
        flags = (flags & ~kDepthMask) | ((uint32_t(d) << kDepthShift) & kDepthMask);
    }
    QZTreeViewContainer* parentContainer() const;
    // The row whose child container holds this row; null in the root container.
    QZVirtualTreeRow* parentRow() const;

    // Opens or closes the row and its node state (animations are not built yet: never animated).
    void setExpanded(bool expand, bool animate);
    // Closes the row without touching its node state.
    void collapseNow();
    // The expander shows the state without sending a Changed event.
    void showExpanderValue(bool expand);

    // Where a drag over the row would drop: into, before or after it, by the view's drop mode.
    int32_t dropPositionIn(const WidgetEvent& event) const;

    // Pins the row's cells `offset` pixels below its top as a sticky header, or puts them back.
    void pin(int32_t offset);
    void unpin();

    void ensureChildContainer();
    void releaseChildContainer();
    void setOwnLineHidden(bool hidden);

    // Geometry.
    int32_t indentWidth() const;
    int32_t contentIndent();
    void layoutRow();
    // The height of the row without its children's rows; the cells' height for a row that only holds its
    // children or whose height an animation overrides.
    int32_t ownHeight() const;
    int32_t measuredOwnHeight();
    int32_t lineHeight();
    int32_t stickyLineHeight() { return measuredOwnHeight(); }

    // Walking.
    QZVirtualTreeRow* firstChildRow(bool skipGone) const;
    QZVirtualTreeRow* lastChildRow(bool skipGone) const;
    QZVirtualTreeRow* nextRow(bool skipHidden) const;
    QZVirtualTreeRow* previousRow(bool skipHidden) const;
    QZVirtualTreeRow* lastDescendantRow(bool skipGone) const;
    bool showsChildren() const noexcept;

    // --- QZWidget.
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    ItemIndex getItemReference() const override { return index; }
    PreferredSize getPreferredContentSize(uint32_t available) override;
    // Tree lines and the row gap.
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    // A row with an animated height or ghosts clips its children to its height.
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    QZVirtualTreeInnerRow innerRow{*this};
    QZTreeView& view;
    uint32_t flags = 0; // bits 6..15: depth
    ItemIndex index;
    uint32_t itemFlags = 0;
    QZToggleButton expander;
    NodeRef node;
    QZTreeViewContainer* childContainer = nullptr;
    QZWidget* topDecoration = nullptr;
    QZWidget* bottomDecoration = nullptr;
    int32_t pinOffset = 0;
    int32_t animatedHeight = -1;
    uint32_t passMark = 0; // the row engine's mark of the pass that placed the row
    uint8_t hasGhosts = 0;
    uint8_t pinned = 0;
    uint8_t layoutValid = 0;
    uint8_t expanded = 0;
    uint8_t ownLineHidden = 0;
};

} // namespace qz
