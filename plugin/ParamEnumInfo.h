// qza::ParamEnumInfo: the enumeration of the plug-in's parameters by readable key ("threshold",
// "sc-filter"), through which resources and blueprints name the parameter a widget edits. Entry 0 is
// "none" (-1); then one entry per parameter in table order, valued by the parameter's id.
#pragma once

#include "jx/ImmutableString.h"
#include "plugin/PluginDescriptor.h"
#include "qz/properties/EnumInfo.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qza {

// The three parallel tables behind the enumeration. Read-only once built.
struct ParamKeyTable {
    // Keys are cut at this many characters before a uniqueness suffix.
    static constexpr size_t kMaxKeyChars = 124;

    // Entry 0 "none", then the parameters of the table (none for null) with unique keys.
    static ParamKeyTable build(const PluginDescriptor* descriptor);
    // The key of a parameter name: its ASCII letters (lower-cased) and digits, each run of anything else
    // turned into one '-' between them.
    static jx::ImmutableString makeKey(std::string_view name);
    // First entry with the name (exact), -1 when none.
    int32_t indexOfName(std::string_view text) const;
    int32_t indexOfValue(int64_t value) const;

    std::vector<jx::ImmutableString> names;
    std::vector<int64_t> values;
    std::vector<uint8_t> listed;
};

// Stateless: every instance reads the table of the process's plug-in, built on its first read after the
// plug-in's descriptor was named (thread-safe) and kept until exit, so a clone is only the interface.
class ParamEnumInfo final : public qz::VirtualEnumInfoI {
public:
    static const ParamEnumInfo& instance();
    // Names the descriptor whose parameters the keys list: a library holds one plug-in, so the first
    // descriptor named stays. The editor's build names its core's before the editor reads a key. Answers
    // whether `descriptor` is the one named (false for null or after another).
    static bool useDescriptor(const PluginDescriptor* descriptor);
    // The named descriptor's table; "none" alone while none is named.
    static const ParamKeyTable& table();

    int32_t getCount() const override { return static_cast<int32_t>(table().names.size()); }
    bool isFlags() const override { return false; }
    int64_t getValueAt(int32_t index) const override;
    jx::ImmutableString getNameAt(int32_t index) const override;
    bool isListed(int32_t index) const override;
    int32_t getListedCount() const override;
    int32_t indexOfValue(int64_t value) const override { return table().indexOfValue(value); }
    int32_t indexOfName(std::string_view text) const override { return table().indexOfName(text); }
    int64_t getValue(std::string_view text, int64_t fallback) const override;
    jx::ImmutableString getName(int64_t value) const override;
    int32_t getIntegerType() const override { return qz::EnumIntegerInt64; }
    void toText(int64_t value, jx::ImmutableString& out, std::string_view separator) const override;
    jx::ImmutableString toString(int64_t value, std::string_view separator) const override;
    int64_t parseName(std::string_view text, int64_t fallback) const override {
        return getValue(text, fallback);
    }
    VirtualEnumInfoI* cloneInto(void* storage) const override;
    void reserved() const override {}
    const void* getEnumTypeID() const override;
};

} // namespace qza
