// The widget class registry: records in registration order, indexed by name.
#include "qz/core/WidgetClassRegistry.h"

#include "qz/core/ToolkitContext.h"

namespace qz {

void WidgetClassRegistry::add(std::string_view name, WidgetClassEntry::CreateFunction create, TypeID typeId,
                              uint32_t valueKind, PropertyList* properties, uint32_t reserved) {
    WidgetClassEntry entry;
    entry.name = name.data();
    entry.nameLength = name.size();
    entry.create = create;
    entry.typeId = typeId;
    entry.valueKind = valueKind;
    entry.properties = properties;
    entry.reserved = reserved;
    // Taken before the append, so it equals the new record's index: with three records stored, the
    // fourth gets 3. Positions stay valid when the vector reallocates, as pointers would not.
    const auto position = static_cast<uint32_t>(records_.size());
    records_.push_back(entry);
    index_.try_emplace(name, position);
}

const WidgetClassEntry* WidgetClassRegistry::find(std::string_view name) const {
    const auto found = index_.find(name);
    if (found == index_.end()) return nullptr;
    // Points into the vector, so a later add may invalidate it; callers should not keep it across
    // registrations.
    return &records_[found->second];
}

WidgetClassRegistry* widgetClassRegistry() {
    return &toolkitContext()->widgetClasses;
}

} // namespace qz
