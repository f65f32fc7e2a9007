// qz::WidgetClassRegistry: the process-wide map from a widget class name, as resources spell it, to the
// class's creator, type identity, value kind and property list. The toolkit context holds the one
// registry; registration and lookup happen on the application thread only, without a lock.
#pragma once

#include "qz/base/TypedObject.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

class PropertyList;
class QZWidget;

// The kind of value a class exchanges (QZWidget::getValueKind's numbering): resources read "value" as a
// double for Continuous and as an integer for every other kind.
namespace WidgetValueKind {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Text = 1;
inline constexpr uint32_t Continuous = 2;
inline constexpr uint32_t Toggle = 3;
inline constexpr uint32_t Integer = 4;
} // namespace WidgetValueKind

struct WidgetClassEntry {
    using CreateFunction = QZWidget* (*)();

    // Not copied: every registration passes a string constant that outlives the registry.
    const char* name = nullptr;
    uint64_t nameLength = 0;
    // A new widget without parent, keys or children; null when it could not be built.
    CreateFunction create = nullptr;
    TypeID typeId = nullptr;
    uint32_t valueKind = WidgetValueKind::None;
    PropertyList* properties = nullptr;
    uint32_t reserved = 0;

    std::string_view getName() const { return {name, static_cast<size_t>(nameLength)}; }
};

class WidgetClassRegistry {
public:
    // Appends a record and indexes its name; a name already indexed keeps its first record.
    void add(std::string_view name, WidgetClassEntry::CreateFunction create, TypeID typeId,
             uint32_t valueKind, PropertyList* properties, uint32_t reserved);
    // Exact, case-sensitive lookup of the whole name; null when the name is not registered. Allocates
    // nothing.
    const WidgetClassEntry* find(std::string_view name) const;

    // The records in registration order, duplicates included.
    const std::vector<WidgetClassEntry>& records() const { return records_; }

private:
    std::vector<WidgetClassEntry> records_;
    std::unordered_map<std::string_view, uint32_t> index_;
};

// The process's registry (the toolkit context's).
WidgetClassRegistry* widgetClassRegistry();

} // namespace qz
