/*
 * Builds the descriptor tables and keeps the process-wide vector of range overrides. Adding a
 * descriptor links it to the table's owning composite, or detects that it closes a cycle.
 * overrideRange finds an entry by name, copies the previous record or the descriptor's own limits
 * into a new record, and stores its index in the entry. The handle it answers then edits that
 * record in place. Descriptors are shared between copied lists, while the override index belongs
 * to each list's own entry.
 */
#include "qz/properties/PropertyTable.h"

#include "qz/base/ThreadState.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyT.h"

#include <cassert>
#include <cstring>
#include <vector>

namespace qz {

namespace {

std::vector<PropertyRangeOverride>& rangeOverrides() {
    assert(onApplicationThread() && "the range overrides belong to the application thread");
    static std::vector<PropertyRangeOverride> records;
    return records;
}

// Whether `property` lies on the owner chain that starts at `start`. The walk stops at a composite it
// has seen before, so a cycle among composites cannot hang it.
bool ownerChainContains(const MultiPropertyBase* start, const PropertyBase* property) {
    // fast takes two owner steps per round and slow one, so in a cycle they must meet. fast is
    // compared after each step, so no owner is skipped, and slow trails it and is never null here.
    const PropertyBase* slow = start;
    const PropertyBase* fast = start;
    while (fast) {
        if (fast == property) return true;
        fast = fast->ownerComposite;
        if (!fast) return false;
        if (fast == property) return true;
        fast = fast->ownerComposite;
        slow = slow->ownerComposite;
        if (fast && fast == slow) return false;
    }
    return false;
}

template <typename T>
void seedLimits(const PropertyBase* property, PropertyRangeOverride& seed,
                void (PropertyRangeOverride::Slot::*store)(T)) {
    // The cast goes to the mapped layer, so an int16_t or uint8_t property is seeded through the
    // same int32_t instance as an int32_t one.
    const auto* typed = typedCast<PropertyMappedT<T>>(property);
    if (!typed) return;
    const PropertyLimits<T> limits = typed->getRange();
    if (limits.minimum.isSet) {
        (seed.minimum.*store)(limits.minimum.value);
        seed.minimum.isSet = 1;
    }
    if (limits.maximum.isSet) {
        (seed.maximum.*store)(limits.maximum.value);
        seed.maximum.isSet = 1;
    }
    if (limits.softRange.isSet) {
        seed.softLow = static_cast<double>(limits.softRange.value.low);
        seed.softHigh = static_cast<double>(limits.softRange.value.high);
        seed.hasSoftRange = 1;
    }
    seed.digits = limits.digits.value;
    seed.hasDigits = limits.digits.isSet;
    const Optional<T> defaultValue = typed->getDefault();
    if (defaultValue.isSet) {
        (seed.defaultValue.*store)(defaultValue.value);
        seed.defaultValue.isSet = 1;
    }
}

} // namespace

PropertyTable::PropertyTable(const PropertyTable& other) : entries_(other.entries_), kind_(other.kind_) {}

void PropertyTable::add(PropertyBase* property) {
    // An already linked descriptor keeps its first index and depth; it still gets an entry below,
    // so one descriptor can appear in several tables.
    if (property->ownerComposite) {
        if (owner_ && ownerChainContains(owner_, property)) property->recursive = 1;
    } else {
        property->ownerComposite = owner_;
        // Taken before the entry is appended, so it equals the entry's position: the third
        // descriptor gets 2.
        property->index = count();
        if (owner_) property->insideComposite = (owner_->composite || owner_->insideComposite) ? 1 : 0;
        // Reads insideComposite, so it must follow the line that sets it.
        if (property->composite && !property->insideComposite) property->topLevelComposite = 1;
        // A descriptor in a table without an owner has depth 1, a field of such a composite 2, and
        // so on down.
        property->depth = owner_ ? owner_->depth + 1 : 1;
    }
    entries_.push_back(Entry{property, -1, property->getKeyHash()});
    if (owner_) owner_->cacheWord = 0;
}

int32_t PropertyTable::indexOfName(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].property->getName().view() == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t PropertyRangeOverride::Slot::asInt() const {
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

double PropertyRangeOverride::Slot::asDouble() const {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void PropertyRangeOverride::Slot::setInt(int32_t value) {
    // The value goes through uint32_t, so the high half stays zero: -1 is stored as
    // 0x00000000FFFFFFFF, and asInt reads the low half back as -1.
    bits = static_cast<uint32_t>(value);
}

void PropertyRangeOverride::Slot::setDouble(double value) {
    std::memcpy(&bits, &value, sizeof(value));
}

int32_t rangeOverrideCount() {
    return static_cast<int32_t>(rangeOverrides().size());
}

// The pointer holds only until the next overrideRange call, whose push_back may move the records.
// An entry without an override passes -1 and gets null.
PropertyRangeOverride* rangeOverrideAt(int32_t index) {
    if (index < 0 || index >= rangeOverrideCount()) return nullptr;
    return &rangeOverrides()[static_cast<size_t>(index)];
}

PropertyRangeOverride* PropertyRangeOverrideRef::get() const {
    if (record) return record;
    return rangeOverrideAt(index);
}

PropertyRangeOverrideRef PropertyRangeOverrideRef::setMinimum(int32_t value) const {
    if (PropertyRangeOverride* r = get()) {
        // The slot carries no type tag, so the write must match the form its reader expects: 5
        // becomes the double 5.0 for a float property.
        if (typeCode == PropertyTypeFloat)
            r->minimum.setDouble(value);
        else
            r->minimum.setInt(value);
        r->minimum.isSet = 1;
    }
    return *this;
}

PropertyRangeOverrideRef
PropertyRangeOverrideRef::setMaximumCallback(PropertyRangeOverride::MaximumCallback callback) const {
    if (PropertyRangeOverride* r = get()) r->maximumCallback = callback;
    return *this;
}

PropertyList::PropertyList(const PropertyList& other)
    : primaryValueKind(other.primaryValueKind), regular_(other.regular_), attached_(other.attached_),
      inflateTargets_(other.inflateTargets_) {}

void PropertyList::add(PropertyBase* property) {
    (property->attached ? attached_ : regular_).add(property);
}

PropertyRangeOverrideRef PropertyList::overrideRange(const jx::ImmutableString& name) {
    PropertyTable* table = &regular_;
    // Regular names are searched first, so they win over an attached property of the same name.
    int32_t position = regular_.indexOfName(name.view());
    if (position < 0) {
        table = &attached_;
        position = attached_.indexOfName(name.view());
    }
    if (position < 0) return {};

    PropertyTable::Entry& entry = table->entry(position);
    const int32_t previous = entry.rangeOverrideIndex;
    std::vector<PropertyRangeOverride>& records = rangeOverrides();

    // Seeded by value and appended afterwards, so growth of the vector cannot disturb the source
    // record. Types other than float and int start with every slot unset.
    PropertyRangeOverride seed;
    if (const PropertyRangeOverride* base = rangeOverrideAt(previous)) {
        seed = *base; // a class below a class with an override starts from that override
    } else if (entry.property->getTypeCode() == PropertyTypeFloat) {
        seedLimits<double>(entry.property, seed, &PropertyRangeOverride::Slot::setDouble);
    } else if (entry.property->getTypeCode() == PropertyTypeInt) {
        seedLimits<int32_t>(entry.property, seed, &PropertyRangeOverride::Slot::setInt);
    }
    const int32_t created = static_cast<int32_t>(records.size());
    records.push_back(seed);
    // Only this list's entry moves to the new record. With three records and a previous index of
    // 1, this entry gets 3, while the base class's list still uses 1.
    entry.rangeOverrideIndex = created;
    return PropertyRangeOverrideRef{nullptr, created, entry.property->getTypeCode()};
}

} // namespace qz
