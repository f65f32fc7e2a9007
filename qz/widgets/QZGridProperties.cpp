// QZGrid's property list, resource keys (track templates, implicit tracks and named areas exist only as
// keys) and the placement keys of its children's nodes.
#include "qz/widgets/QZGrid.h"

#include "qz/core/InflateContext.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/QZFlexBox.h"

#include <string>
#include <vector>

namespace qz {

// Named, not anonymous: the widget sources compile in unity batches.
namespace grid_properties {

// Connects the grid's settings and its children's placement to named properties and to resource
// nodes. Each descriptor pairs a setter with a getter, and one list built on the base widget's
// holds them for the class. Inflation reads the grid's own keys through the same setters, while a
// child's node goes through onChildInflated, which looks its area name up among the areas the grid
// holds at that moment. The grid's areas therefore have to be set before its children are placed.
QZGrid* asGrid(QZWidget* widget) {
    return static_cast<QZGrid*>(widget);
}

// Fixes a pair of member functions as template arguments and wraps them in plain static functions,
// so a descriptor can hold ordinary function pointers. The cast behind it is unchecked: the widget
// passed in must really be a QZGrid.
template <typename V, void (QZGrid::*Set)(V), V (QZGrid::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (asGrid(w)->*Set)(v); }
    static V get(QZWidget* w) { return (asGrid(w)->*Get)(); }
};
// The same for placement properties, whose accessors take two widgets. The second goes unused
// because the child's own layout value holds everything the static setters and getters need.
template <typename V, void (*Set)(QZWidget*, V), V (*Get)(const QZWidget*)>
struct ChildAccess {
    static void set(QZWidget* child, QZWidget*, V v) { Set(child, v); }
    static V get(QZWidget* child, QZWidget*) { return Get(child); }
};

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;
template <typename V>
using Attached = PropertyDetailT<void (*)(QZWidget*, QZWidget*, V), V (*)(QZWidget*, QZWidget*)>;

using AutoFlow = Access<GridAutoFlow, &QZGrid::setAutoFlow, &QZGrid::getAutoFlow>;
using JustifyItems = Access<GridAlignItems, &QZGrid::setJustifyItems, &QZGrid::getJustifyItems>;
using AlignItems = Access<GridAlignItems, &QZGrid::setAlignItems, &QZGrid::getAlignItems>;
using JustifyContent = Access<GridAlignContent, &QZGrid::setJustifyContent, &QZGrid::getJustifyContent>;
using AlignContent = Access<GridAlignContent, &QZGrid::setAlignContent, &QZGrid::getAlignContent>;
using ColumnGap = Access<int32_t, &QZGrid::setColumnGap, &QZGrid::getColumnGap>;
using RowGap = Access<int32_t, &QZGrid::setRowGap, &QZGrid::getRowGap>;
using ColumnStart = ChildAccess<int32_t, &QZGrid::setColumnStart, &QZGrid::getColumnStart>;
using ColumnEnd = ChildAccess<int32_t, &QZGrid::setColumnEnd, &QZGrid::getColumnEnd>;
using RowStart = ChildAccess<int32_t, &QZGrid::setRowStart, &QZGrid::getRowStart>;
using RowEnd = ChildAccess<int32_t, &QZGrid::setRowEnd, &QZGrid::getRowEnd>;
using JustifySelf = ChildAccess<GridAlignSelf, &QZGrid::setJustifySelf, &QZGrid::getJustifySelf>;
using AlignSelf = ChildAccess<GridAlignSelf, &QZGrid::setAlignSelf, &QZGrid::getAlignSelf>;
// The flex box and the grid keep a child's order in the same field.
using Order = ChildAccess<int32_t, &QZGrid::setOrder, &QZFlexBox::getOrder>;

// The rows are given the addresses of these members, so the descriptors have to stay where they
// are for as long as the list is used. That is why the list lives in the same object, which is
// never copied out.
struct Descriptors {
    Regular<GridAutoFlow> autoFlow{"grid-auto-flow", &AutoFlow::set, &AutoFlow::get};
    Regular<GridAlignItems> justifyItems{"justify-items", &JustifyItems::set, &JustifyItems::get};
    Regular<GridAlignItems> alignItems{"align-items", &AlignItems::set, &AlignItems::get};
    Regular<GridAlignContent> justifyContent{"justify-content", &JustifyContent::set, &JustifyContent::get};
    Regular<GridAlignContent> alignContent{"align-content", &AlignContent::set, &AlignContent::get};
    Regular<int32_t> columnGap{"column-gap", &ColumnGap::set, &ColumnGap::get};
    Regular<int32_t> rowGap{"row-gap", &RowGap::set, &RowGap::get};
    Attached<int32_t> columnStart{"grid-column-start", &ColumnStart::set, &ColumnStart::get};
    Attached<int32_t> columnEnd{"grid-column-end", &ColumnEnd::set, &ColumnEnd::get};
    Attached<int32_t> rowStart{"grid-row-start", &RowStart::set, &RowStart::get};
    Attached<int32_t> rowEnd{"grid-row-end", &RowEnd::set, &RowEnd::get};
    Attached<GridAlignSelf> justifySelf{"justify-self", &JustifySelf::set, &JustifySelf::get};
    Attached<GridAlignSelf> alignSelf{"align-self", &AlignSelf::set, &AlignSelf::get};
    Attached<int32_t> order{"order", &Order::set, &Order::get};

    PropertyList list{QZWidgetProperties::getClassProperties()};

    Descriptors() {
        // Runs in the constructor body, when every descriptor and the list are already
        // constructed.
        addPropertyRows(
            list, "QZGrid",
            {
                {&autoFlow, "Auto Flow", "Direction and density of auto-placement algorithm."},
                {&justifyItems, "Justify Items", "Default inline-axis alignment for grid items."},
                {&alignItems, "Align Items", "Default block-axis alignment for grid items."},
                {&justifyContent, "Justify Content", "Distribution of columns within the container."},
                {&alignContent, "Align Content", "Distribution of rows within the container."},
                {&columnGap, "Column Gap", "Gap between columns."},
                {&rowGap, "Row Gap", "Gap between rows."},
                {&columnStart, "Column Start",
                 "Grid column start line (0=auto, positive=line, negative=span)."},
                {&columnEnd, "Column End", "Grid column end line (0=auto, positive=line, negative=span)."},
                {&rowStart, "Row Start", "Grid row start line (0=auto, positive=line, negative=span)."},
                {&rowEnd, "Row End", "Grid row end line (0=auto, positive=line, negative=span)."},
                {&justifySelf, "Justify Self", "Inline-axis alignment override for this item."},
                {&alignSelf, "Align Self", "Block-axis alignment override for this item."},
                {&order, "Order", "Layout order override for this item."},
            });
    }
};

// The first track of a non-empty list that parsed whole; false otherwise.
bool readFirstTrack(const jx::ImmutableString& text, GridTrack& out) {
    // Parsing goes to a local list, so the caller's track is written only on success and otherwise
    // keeps its earlier value.
    std::vector<GridTrack> tracks;
    // The parser takes a C string and a view promises no terminator, hence the copy; it lives
    // until the whole condition has been evaluated.
    if (!parseGridTrackList(std::string(text.view()).c_str(), tracks) || tracks.empty()) return false;
    // With two tracks in the text, the second is dropped.
    out = tracks.front();
    return true;
}

} // namespace grid_properties

PropertyList& QZGrid::getClassProperties() {
    // Built on the first call and shared by all grids; the static keeps the returned reference
    // valid after the call.
    static grid_properties::Descriptors descriptors;
    return descriptors.list;
}

void QZGrid::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        // A template keeps whatever parsed before a bad token.
        const jx::ImmutableString columns = node->getValueStringOrEmpty("grid-template-columns", logger);
        // An empty text leaves the tracks set earlier in place instead of clearing them.
        if (!columns.view().empty()) setTemplateColumns(std::string(columns.view()).c_str());
        const jx::ImmutableString rows = node->getValueStringOrEmpty("grid-template-rows", logger);
        if (!rows.view().empty()) setTemplateRows(std::string(rows.view()).c_str());
        // One variable serves both keys. If the columns parse and the rows do not, the column
        // track still in it is not applied to the rows, because each setter runs only after its
        // own read succeeded.
        GridTrack track;
        if (grid_properties::readFirstTrack(node->getValueStringOrEmpty("grid-auto-columns", logger), track))
            setAutoColumns(track);
        if (grid_properties::readFirstTrack(node->getValueStringOrEmpty("grid-auto-rows", logger), track))
            setAutoRows(track);
        const jx::ImmutableString areasText = node->getValueStringOrEmpty("grid-template-areas", logger);
        if (!areasText.view().empty()) {
            std::vector<GridArea> areas;
            int32_t rowCount = 0, columnCount = 0;
            // Unlike the templates, the areas are taken whole or not at all: a failed parse leaves
            // the earlier ones, and what it had gathered is discarded with the local vector.
            if (parseGridTemplateAreas(std::string(areasText.view()).c_str(), areas, rowCount, columnCount))
                setTemplateAreas(std::move(areas));
        }
    }
    // The current value goes in as the fallback, so a key that is not given writes back what was
    // there. These reads also run when there is no node.
    setAutoFlow(readEnumValue(node, "grid-auto-flow", getAutoFlow(), logger));
    setJustifyItems(readEnumValue(node, "justify-items", getJustifyItems(), logger));
    setAlignItems(readEnumValue(node, "align-items", getAlignItems(), logger));
    setJustifyContent(readEnumValue(node, "justify-content", getJustifyContent(), logger));
    setAlignContent(readEnumValue(node, "align-content", getAlignContent(), logger));
    // Gaps are device pixels as written, like the flex box's.
    int32_t gap = 0;
    // The setter runs only when the key was read, so a column gap left in the shared variable does
    // not become the row gap.
    if (readLengthKey(node, "column-gap", DpiRatio{}, 0, gap, logger)) setColumnGap(gap);
    if (readLengthKey(node, "row-gap", DpiRatio{}, 0, gap, logger)) setRowGap(gap);
    // The base comes last and so finds the tracks, areas and gaps already set.
    QZWidget::onInflate(context);
}

// Not the base's: grid items are placed by the grid pass, not by gravity. A named area of the parent
// beats explicit lines.
void QZGrid::onChildInflated(QZWidget* child, InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    // All keys are read into locals before anything is written, each with the child's present
    // value as fallback. A node that gives only a column start of 2 for a child whose column end
    // is 4 keeps that 4.
    int32_t columnStart = readIntKey(node, "grid-column-start", getColumnStart(child), logger);
    int32_t columnEnd = readIntKey(node, "grid-column-end", getColumnEnd(child), logger);
    int32_t rowStart = readIntKey(node, "grid-row-start", getRowStart(child), logger);
    int32_t rowEnd = readIntKey(node, "grid-row-end", getRowEnd(child), logger);
    if (node) {
        const jx::ImmutableString areaName = node->getValueStringOrEmpty("grid-area", logger);
        if (!areaName.view().empty()) {
            // A name that matches no area leaves the lines read above in force. A match replaces
            // all four together: with an explicit column start of 5 and an area starting at column
            // 2, the child starts at 2.
            if (const GridArea* area = findArea(areaName)) {
                columnStart = area->columnStart;
                columnEnd = area->columnEnd;
                rowStart = area->rowStart;
                rowEnd = area->rowEnd;
            }
        }
    }
    // An area decides only the lines; alignment and order still come from the child's own keys.
    const GridAlignSelf justifySelf = readEnumValue(node, "justify-self", getJustifySelf(child), logger);
    const GridAlignSelf alignSelf = readEnumValue(node, "align-self", getAlignSelf(child), logger);
    const int32_t order = readIntKey(node, "order", QZFlexBox::getOrder(child), logger);
    // The setters clamp what they store, so a line of 200 becomes 127 and, further down, an order
    // of 5000 becomes 2047.
    setColumnStart(child, columnStart);
    setColumnEnd(child, columnEnd);
    setRowStart(child, rowStart);
    setRowEnd(child, rowEnd);
    setJustifySelf(child, justifySelf);
    setAlignSelf(child, alignSelf);
    setOrder(child, order);
}

} // namespace qz
