// What the menu and string item sources answer from their records.
#include "qz/models/MenuItemSource.h"
#include "qz/models/StringItemSource.h"

namespace qz {

namespace {

// Answers item queries for menu and string sources straight from their records. Each query first
// resolves its index through recordOf, and a null record yields an empty Value, a null submenu or
// 0 instead of a dereference. The two sources mirror each other and share the helpers here for
// text order and user values, so a change to either helper affects both.
int32_t compareTexts(const jx::ImmutableString& a, const jx::ImmutableString& b) noexcept {
    return a.compare(b.view());
}

Value recordUserValue(const Value& value) {
    Value out;
    out.copyFrom(value);
    return out;
}

} // namespace

// The column is ignored, so a record gives the same text in every column.
Value MenuItemSource::value(const ItemIndex& index, int32_t) const {
    const MenuItem* item = recordOf(index);
    return item ? Value(jx::ImmutableString(item->text)) : Value();
}

ItemSource* MenuItemSource::itemSubmenu(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    return item ? item->submenu : nullptr;
}

// The condition groups as (item && column == 0), so columns other than 0 answer 0 even when the
// record has an image.
QZID MenuItemSource::itemIconId(const ItemIndex& index, int32_t column) const {
    const MenuItem* item = recordOf(index);
    return item && column == 0 ? item->image : 0;
}

// A result of 0 is ambiguous: no record, or a record whose id is 0.
QZID MenuItemSource::itemId(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    return item ? item->id : 0;
}

Value MenuItemSource::itemUserValue(const ItemIndex& index) const {
    const MenuItem* item = recordOf(index);
    return item ? recordUserValue(item->value) : Value();
}

// Unlike the index queries, this dereferences both records unchecked, so callers must pass
// non-null pointers.
int32_t MenuItemSource::compareItems(const MenuItem* a, const MenuItem* b, int32_t) const {
    return compareTexts(a->text, b->text);
}

Value StringItemSource::value(const ItemIndex& index, int32_t) const {
    const StringItem* item = recordOf(index);
    return item ? Value(jx::ImmutableString(item->text)) : Value();
}

ItemSource* StringItemSource::itemSubmenu(const ItemIndex& index) const {
    const StringItem* item = recordOf(index);
    return item ? item->submenu : nullptr;
}

QZID StringItemSource::itemIconId(const ItemIndex& index, int32_t column) const {
    const StringItem* item = recordOf(index);
    return item && column == 0 ? item->image : 0;
}

QZID StringItemSource::itemId(const ItemIndex& index) const {
    const StringItem* item = recordOf(index);
    return item ? item->id : 0;
}

Value StringItemSource::itemUserValue(const ItemIndex& index) const {
    const StringItem* item = recordOf(index);
    return item ? recordUserValue(item->value) : Value();
}

int32_t StringItemSource::compareItems(const StringItem* a, const StringItem* b, int32_t) const {
    return compareTexts(a->text, b->text);
}

} // namespace qz
