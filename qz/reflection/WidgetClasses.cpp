// The registration tables. Each is one table in the documented row order; a class's row joins the table
// together with its class's property table.
#include "qz/reflection/WidgetClasses.h"

#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/widgets/QZGridWidget.h"
#include "qz/widgets/QZRuler.h"

#include <span>

namespace qz {

namespace {

struct ClassRow {
    std::string_view name;
    WidgetClassEntry::CreateFunction create;
    TypeID typeId;
    uint32_t valueKind;
    PropertyList& (*properties)();
};

template <typename T>
constexpr ClassRow row(std::string_view name, uint32_t valueKind, PropertyList& (*properties)()) {
    return {name, &createWidgetOf<T>, T::staticTypeID(), valueKind, properties};
}

// Registration asks each class for its property list, so every list exists from then on.
void registerRows(std::span<const ClassRow> rows) {
    WidgetClassRegistry* registry = widgetClassRegistry();
    if (rows.empty() || registry->find(rows.front().name)) return;
    for (const ClassRow& r : rows) registry->add(r.name, r.create, r.typeId, r.valueKind, &r.properties(), 0);
}

} // namespace

void registerBuiltinWidgetClasses() {
    static const ClassRow rows[] = {
        row<QZWidget>("QZWidget", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
        row<QZGridWidget>("QZGridWidget", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
    };
    registerRows(rows);
}

void registerExtendedWidgetClasses() {
    static const ClassRow rows[] = {
        row<QZRuler>("QZRuler", WidgetValueKind::None, &QZWidgetProperties::getClassProperties),
    };
    registerRows(rows);
}

} // namespace qz
