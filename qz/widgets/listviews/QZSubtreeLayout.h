// qz::QZSubtreeLayout and qz::QZFirstColumnItemWrapper: one row of a qz::QZListView. The sub-tree layout
// stacks the visible row (a qz::QZListRow with the item's column widgets) over a layout holding the rows of
// the item's children, so a whole sub-tree opens and closes as one widget. The wrapper holds column 0,
// indents it by depth and carries the expand button.
#pragma once

#include "qz/core/ItemIndex.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZToggleButton.h"
#include "qz/widgets/listviews/QZListBoxLayout.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <cstdint>

namespace qz {

class QZListView;
class QZSubtreeLayout;

class QZFirstColumnItemWrapper : public QZBoxLayout {
    QZOBJECT(QZFirstColumnItemWrapper, QZBoxLayout)

public:
    QZFirstColumnItemWrapper();
    ~QZFirstColumnItemWrapper() override;

    // The button shows while expandable and keeps its space otherwise.
    void setExpandable(bool on);
    // The column-0 widget: the last child unless that is the expand button.
    QZWidget* columnWidget() const;
    // Device pixels of indentation for the row's depth.
    int32_t indentation() const;

    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    jx::RectT<int32_t> getPaddingRect() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

    bool expandable = false;
    QZToggleButton expandButton;
    QZSubtreeLayout* owner = nullptr;
    int32_t depth = 0;
};

class QZSubtreeLayout : public QZListBoxLayout {
    QZOBJECT(QZSubtreeLayout, QZListBoxLayout)

public:
    QZSubtreeLayout(QZListView& view, int32_t depth, bool expandable);
    ~QZSubtreeLayout() override;

    void setExpanded(bool on, bool animate);
    bool isExpanded() const noexcept { return expanded; }
    // Shows or hides the child rows, through the layout animation when asked.
    void showChildLayout(bool on, bool animate);
    void collapseSubtree(bool animate);
    // A negative depth has no limit.
    void expandSubtree(bool animate, int32_t depthLimit, bool collapse);

    // Display order.
    QZSubtreeLayout* firstChildRow(bool expandedOnly) const;
    QZSubtreeLayout* lastChildRow() const;
    QZSubtreeLayout* nextSiblingRow() const;
    QZSubtreeLayout* previousSiblingRow() const;
    QZSubtreeLayout* nextInOrder(bool expandedOnly) const;
    QZSubtreeLayout* previousInOrder(bool expandedOnly) const;
    QZSubtreeLayout* parentRow() const;
    bool isShown() const;
    int32_t getDepth() const noexcept { return firstColumn.depth; }
    // Whether the item counts as having children (the source's answer or the flags 0x100 / 0x800).
    bool itemHasChildren() const;

    bool onEvent(const WidgetEvent& event) override;
    // The pointer entering or leaving the row: the view's hovered row follows.
    bool takeHover(const WidgetEvent& event);
    // The layout's own paint, then the tree lines when the view draws them.
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    // The tree lines alone: a tick into a nested row, a line down to the last child row while open.
    void paintTreeLines(DrawList* list, uint32_t color);
    ItemIndex getItemReference() const override { return index; }
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    PreferredSize getPreferredSize(uint32_t available) override;

    ItemIndex index;
    uint32_t itemFlags = 0;
    bool isNew = false;
    QZListView* view = nullptr;
    QZListRow row;
    QZListBoxLayout childLayout;
    QZFirstColumnItemWrapper firstColumn;
    bool expanded = false;
    bool childrenBuilt = false;
};

} // namespace qz
