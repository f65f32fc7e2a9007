// qz::PropertyTable (the ordered descriptors of a class or of a composite's fields), qz::PropertyList (a
// class's regular and attached tables, inflate targets and primary value kind) and the per-class range
// overrides through which a class narrows the limits of an inherited property without touching the
// shared descriptor. Lists are built once on the application thread and read-only afterwards.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/properties/PropertyAccess.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <string_view>

namespace qz {

class InflateTargetBase;
class MultiPropertyBase;
class PropertyBase;

class PropertyTable {
public:
    struct Entry {
        PropertyBase* property;
        // Index into the global range-override vector; -1 for none.
        int32_t rangeOverrideIndex;
        // The descriptor's key hash when the entry was added.
        uint32_t keyHash;
    };

    enum Kind : uint8_t { Regular = 0, Attached = 1 };

    explicit PropertyTable(Kind kind = Regular) : kind_(kind) {}
    // A table of the given composite's fields.
    explicit PropertyTable(MultiPropertyBase* owner) : owner_(owner) {}
    // The same entries (descriptors, overrides, hashes) and kind, without an owner.
    PropertyTable(const PropertyTable& other);
    PropertyTable& operator=(const PropertyTable&) = delete;

    // Appends an entry for the descriptor and, on its first insertion into a table with an owner (or
    // whenever it has none yet), links it: owner, index, depth and the composite flags. A descriptor
    // that already has an owner keeps it and is only marked recursive when this table's owner chain
    // contains it.
    void add(PropertyBase* property);
    // The first entry whose descriptor's name (not its node key) equals the text; -1 when none.
    int32_t indexOfName(std::string_view name) const;

    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    const Entry& entry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
    Entry& entry(int32_t index) { return entries_[static_cast<size_t>(index)]; }
    PropertyBase* property(int32_t index) const { return entries_[static_cast<size_t>(index)].property; }
    MultiPropertyBase* owner() const { return owner_; }
    Kind kind() const { return kind_; }

private:
    llvm::SmallVector<Entry, 8> entries_;
    MultiPropertyBase* owner_ = nullptr;
    Kind kind_ = Regular;
};

// A class-specific copy of a property's limits and default. Each value sits in an 8-byte slot: a double
// for floating-point properties, a 32-bit integer in the low half for integer properties.
struct PropertyRangeOverride {
    struct Slot {
        uint64_t bits = 0;
        uint8_t isSet = 0;

        int32_t asInt() const;
        double asDouble() const;
        void setInt(int32_t value);
        void setDouble(double value);
    };
    // Writes the maximum for the addressed target.
    using MaximumCallback = void (*)(int32_t* result, const PropertyAccess& access);

    Slot minimum;
    Slot maximum;
    double softLow = 0.0;
    double softHigh = 0.0;
    uint8_t hasSoftRange = 0;
    Slot defaultValue;
    uint8_t digits = 0;
    uint8_t hasDigits = 0;
    MaximumCallback maximumCallback = nullptr;
};

// The records live in one process-wide vector that only grows; they are never freed before exit.
// Growth may move them, so handles resolve through their index.
int32_t rangeOverrideCount();
PropertyRangeOverride* rangeOverrideAt(int32_t index);

// The handle PropertyList::overrideRange answers. A handle that resolves to null makes the setters do
// nothing, so a chain of calls on a missing key is safe.
struct PropertyRangeOverrideRef {
    PropertyRangeOverride* record = nullptr;
    int32_t index = -1;
    int32_t typeCode = 0;

    PropertyRangeOverride* get() const;
    // Stores the minimum (as a double for a floating-point property, else as a 32-bit integer).
    PropertyRangeOverrideRef setMinimum(int32_t value) const;
    PropertyRangeOverrideRef setMaximumCallback(PropertyRangeOverride::MaximumCallback callback) const;
};

class PropertyList {
public:
    // The kinds of a class's main value.
    enum ValueKind : int32_t { ValueNone = 0, ValueBool = 1, ValueInt = 2, ValueDouble = 3, ValueText = 4 };

    PropertyList() = default;
    // A class's list starts as a copy of its base class's list: kind, both tables, inflate targets.
    PropertyList(const PropertyList& other);
    PropertyList& operator=(const PropertyList&) = delete;

    // Into the attached table for an attached descriptor, else into the regular table.
    void add(PropertyBase* property);
    void addInflateTarget(InflateTargetBase* target) { inflateTargets_.push_back(target); }
    // A fresh override of the named property for this class only, seeded from the class's previous
    // override or from the descriptor's limits and default; a handle resolving to null when neither
    // table holds the name.
    PropertyRangeOverrideRef overrideRange(const jx::ImmutableString& name);

    int32_t primaryValueKind = ValueNone;
    PropertyTable& regular() { return regular_; }
    const PropertyTable& regular() const { return regular_; }
    PropertyTable& attachedTable() { return attached_; }
    const PropertyTable& attachedTable() const { return attached_; }
    const llvm::SmallVectorImpl<InflateTargetBase*>& inflateTargets() const { return inflateTargets_; }

private:
    PropertyTable regular_{PropertyTable::Regular};
    PropertyTable attached_{PropertyTable::Attached};
    llvm::SmallVector<InflateTargetBase*, 4> inflateTargets_;
};

} // namespace qz
