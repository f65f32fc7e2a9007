// QZListBoxBase's property list (spacings, sizing, header, paint flags, distribution and the live column
// records) and resource keys, including the "header" and "columns" child nodes.
#include "qz/widgets/listviews/QZListBoxBase.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "qz/core/InflateContext.h"
#include "qz/models/ItemSource.h"
#include "qz/properties/InflateTarget.h"
#include "qz/properties/PropertyDetailT.h"
#include "qz/properties/PropertyRows.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/widgets/InflateInnerWidget.h"

#include <utility>

namespace qz {

// Named, not anonymous: the sources compile in unity batches.
namespace list_box_base_properties {

// Exposes the list box's settings in two ways: as a property list for code that reads and writes
// them by name, and as keys read from a resource node. getClassProperties builds one static set of
// descriptors, each pairing a key with a setter and a getter that take a plain QZWidget pointer
// and cast it here. onInflate does not go through those descriptors: it reads the same key names
// from the node and calls the setters itself, so a key's spelling must match in both places. The
// "columns" entry differs from the rest, since it hands out the list's own records and its
// sub-properties write into them.
QZListBoxBase* asList(QZWidget* widget) {
    return static_cast<QZListBoxBase*>(widget);
}

// The member functions are template arguments, so set and get are ordinary static functions whose
// addresses fit the function pointer types in Regular. The getter must be const and noexcept and
// return the same V that the setter takes by value, or the arguments do not match.
template <typename V, void (QZListBoxBase::*Set)(V), V (QZListBoxBase::*Get)() const noexcept>
struct Access {
    static void set(QZWidget* w, V v) { (asList(w)->*Set)(v); }
    static V get(QZWidget* w) { return (asList(w)->*Get)(); }
};

template <typename V>
using Regular = PropertyDetailT<void (*)(QZWidget*, V), V (*)(QZWidget*)>;

void setPaintRowSpacesOf(QZWidget* w, bool on) {
    asList(w)->setPaintRowSpaces(on);
}

// Serves as both setter and getter of the "columns" descriptor. It returns a reference, so an edit
// made through it lands in the list's own records, not in a copy.
std::vector<ListColumn>& columnsOf(QZWidget* w) {
    return asList(w)->getColumns();
}

// Changes one bit and keeps the others: with Bit 4, flags 5 become 1 when switched off, and 1
// becomes 5 when switched on.
template <uint32_t Bit>
struct ColumnFlag {
    static void set(ListColumn* c, bool on) { c->flags = on ? (c->flags | Bit) : (c->flags & ~Bit); }
    static bool get(ListColumn* c) { return (c->flags & Bit) != 0; }
};

using ColumnSpacing =
    Access<int32_t, &QZListBoxBase::setColumnSpacing, &QZListBoxBase::getExplicitColumnSpacing>;
using RowSpacing = Access<int32_t, &QZListBoxBase::setRowSpacing, &QZListBoxBase::getExplicitRowSpacing>;
using Sizing = Access<ColumnSizing, &QZListBoxBase::setColumnSizing, &QZListBoxBase::getColumnSizing>;
using Header = Access<bool, &QZListBoxBase::setShowHeader, &QZListBoxBase::getShowHeader>;
using ColumnSpaces = Access<bool, &QZListBoxBase::setPaintColumnSpaces, &QZListBoxBase::getPaintColumnSpaces>;
using Distribution =
    Access<LayoutDistribution, &QZListBoxBase::setColumnDistribution, &QZListBoxBase::getColumnDistribution>;
// A column's fields lie in the list's element, which the "columns" list hands over by reference.
using ColumnFlagProperty = PropertyDetailT<void (*)(ListColumn*, bool), bool (*)(ListColumn*), ListColumn&>;

bool paintRowSpacesOf(QZWidget* w) {
    return asList(w)->getPaintRowSpaces();
}

// The descriptors are members whose addresses go into the list and into the "columns" entry, so
// this object has to stay where it was built. The static in getClassProperties provides that.
struct Descriptors {
    Regular<int32_t> columnSpacing{"column-spacing", &ColumnSpacing::set, &ColumnSpacing::get};
    Regular<int32_t> rowSpacing{"row-spacing", &RowSpacing::set, &RowSpacing::get};
    Regular<ColumnSizing> columnSizing{"column-sizing", &Sizing::set, &Sizing::get};
    Regular<bool> showHeader{"show-header", &Header::set, &Header::get};
    Regular<bool> paintRowSpaces{"paint-row-spaces", &setPaintRowSpacesOf, &paintRowSpacesOf};
    Regular<bool> paintColumnSpaces{"paint-column-spaces", &ColumnSpaces::set, &ColumnSpaces::get};
    Regular<LayoutDistribution> columnDistribution{"column-distribution", &Distribution::set,
                                                   &Distribution::get};
    PropertyDetailT<std::vector<ListColumn>& (*)(QZWidget*), std::vector<ListColumn>& (*)(QZWidget*)> columns{
        "columns", &columnsOf, &columnsOf};
    PropertyDetailT<jx::ImmutableString ListColumn::*, jx::ImmutableString ListColumn::*, ListColumn&>
        columnName{"name", &ListColumn::name, &ListColumn::name};
    ColumnFlagProperty columnExpand{"expand", &ColumnFlag<ColumnFlags::Expand>::set,
                                    &ColumnFlag<ColumnFlags::Expand>::get};
    ColumnFlagProperty columnHidden{"hidden", &ColumnFlag<ColumnFlags::Hidden>::set,
                                    &ColumnFlag<ColumnFlags::Hidden>::get};
    ColumnFlagProperty columnNoTextSelect{"no-text-select", &ColumnFlag<ColumnFlags::NoTextSelect>::set,
                                          &ColumnFlag<ColumnFlags::NoTextSelect>::get};

    // Declared after the descriptors and started from the base class's list, whose own function
    // runs first, so the base properties are set up before any row is added here.
    PropertyList list{QZScrollContainerBase::getClassProperties()};

    explicit Descriptors(InflateTargetBase* header) {
        list.primaryValueKind = PropertyList::ValueNone;
        // The default is the unset marker and not a pixel count. It pairs with the explicit
        // getters, which are used here in place of the getColumnSpacing that layout code calls.
        columnSpacing.setDefault(kUnsetSize);
        columnSpacing.setHintBits(0x10, true);
        rowSpacing.setDefault(kUnsetSize);
        rowSpacing.setHintBits(0x10, true);
        // The same element name that readColumnsNode accepts; change both together.
        columns.elementName = jx::ImmutableString::fromLiteral("column");
        // Completes the "columns" entry with its fields before the entry itself is added to the
        // list.
        buildColumnFields();
        addPropertyRows(
            list, "QZListBoxBase",
            {
                {&columnSpacing, "Column Spacing", "Spacing between columns. Default uses skin spacing."},
                {&rowSpacing, "Row Spacing", "Spacing between rows. Default uses skin spacing."},
                {&columnSizing, "Column Sizing", "Column resize mode via mouse."},
                {&showHeader, "Show Header", "Show the column header."},
                {&paintRowSpaces, "Paint Row Spaces", "Paint row spaces if supported by the skin."},
                {&paintColumnSpaces, "Paint Column Spaces", "Paint column spaces if supported by the skin."},
                {&columnDistribution, "Column Distribution", "Column layout distribution."},
                {&columns, "Columns", "Column definitions for the list."},
            });
        list.addInflateTarget(header);
    }

    // A column record's fields, each unset at its default: an empty name and no flag.
    void buildColumnFields() {
        columnName.setDefault(jx::ImmutableString());
        // Base pointers let the name and the flags share one loop for the common settings. Their
        // order here is the order in which the fields are added to "columns".
        const std::pair<PropertyBase*, const char*> fields[] = {{&columnName, "Name"},
                                                                {&columnExpand, "Expand"},
                                                                {&columnHidden, "Hidden"},
                                                                {&columnNoTextSelect, "No Text-Select"}};
        // Defaults are set through the concrete type, because the name takes a string and the
        // flags take a bool.
        for (ColumnFlagProperty* flag : {&columnExpand, &columnHidden, &columnNoTextSelect})
            flag->setDefault(false);
        for (const auto& [field, displayName] : fields) {
            // The fields belong to the column record, so they carry its name and not that of the
            // list box.
            field->ownerClassName = jx::ImmutableString::fromLiteral("ListColumn");
            field->setDisplayName(jx::ImmutableString::fromLiteral(displayName));
            columns.addSubProperty(field);
        }
    }
};

// A length key: nothing for a missing or empty text; text that does not start like a number gives -5555.
void readSpacingKey(QZListBoxBase& box, QZNode* node, std::string_view key,
                    void (QZListBoxBase::*set)(int32_t), Logger* logger) {
    // The setter runs only when the reader reports a value, so a list without the key keeps the
    // spacing it already has.
    int32_t value = kUnsetSize;
    if (readLengthKey(node, key, box.getDpiRatio(), kUnsetSize, value, logger)) (box.*set)(value);
}

// Gathers the column children first and hands them over in a single setColumns call, so the list
// never sees a half-read set. Children with other names are skipped and do not take up a column
// index: "column", "spacer", "column" gives columns 0 and 1.
void readColumnsNode(QZListBoxBase& box, QZNode* columnsNode, Logger* logger) {
    ScratchVector<ColumnInfo> infos(jx::Arena::current());
    for (QZNode* c = columnsNode->firstChild(); c; c = c->nextSibling()) {
        if (c->name() != "column") continue;
        ColumnInfo info;
        info.name = c->getValueStringOrEmpty("name", logger);
        // A missing flag key reads as false and adds nothing. A column with expand and hidden both
        // true ends up with those two bits joined.
        if (readBoolKey(c, "expand", false, logger)) info.flags |= ColumnFlags::Expand;
        if (readBoolKey(c, "hidden", false, logger)) info.flags |= ColumnFlags::Hidden;
        if (readBoolKey(c, "no-text-select", false, logger)) info.flags |= ColumnFlags::NoTextSelect;
        infos.push_back(info);
    }
    // A "columns" node without any column child leaves the list's present columns alone; it does
    // not clear them.
    if (!infos.empty()) box.setColumns(infos);
    // Comes last because setColumns still reads the elements.
    infos.release();
}

} // namespace list_box_base_properties

PropertyList& QZListBoxBase::getClassProperties() {
    // Must be declared before the descriptors, which take its address. Both are function statics,
    // built once on the first call and shared by every later one.
    static InflateTargetT<QZListHeader QZListBoxBase::*> headerTarget{
        jx::ImmutableString::fromLiteral("header"), &QZListBoxBase::header, 0};
    static list_box_base_properties::Descriptors descriptors(&headerTarget);
    return descriptors.list;
}

// Each setting's current value is passed as the fallback, so an absent key sets the value it
// already had. The readers receive the node as it is, null included; only the child lookups below
// dereference it and need the check.
void QZListBoxBase::onInflate(InflateContext& context) {
    using namespace list_box_base_properties;
    QZNode* node = context.node;
    Logger* logger = context.logger;
    readSpacingKey(*this, node, "column-spacing", &QZListBoxBase::setColumnSpacing, logger);
    readSpacingKey(*this, node, "row-spacing", &QZListBoxBase::setRowSpacing, logger);
    setColumnSizing(readEnumValue(node, "column-sizing", columnSizing, logger));
    setColumnDistribution(readEnumValue(node, "column-distribution", columnDistribution, logger));
    setShowHeader(readBoolKey(node, "show-header", showHeader, logger));
    setPaintRowSpaces(readBoolKey(node, "paint-row-spaces", paintRowSpaces, logger));
    setPaintColumnSpaces(readBoolKey(node, "paint-column-spaces", paintColumnSpaces, logger));
    if (node) {
        if (QZNode* headerNode = node->getNode("header")) inflateInnerWidget(header, headerNode, context);
        if (QZNode* columnsNode = node->getNode("columns")) readColumnsNode(*this, columnsNode, logger);
    }
    // The base class reads its keys from the same context after the list's own settings, header
    // and columns have been applied.
    QZScrollContainerBase::onInflate(context);
}

} // namespace qz
