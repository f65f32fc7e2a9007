// What the string item source answers from its records.
#include "qz/models/StringItemSource.h"

#include "qz/core/QZWidget.h"

namespace qz {

namespace {

// Answers queries about string items by resolving an index to its record with recordOf and reading
// one field; without a record the answer is an empty value, 0 or null. setItemFlags is the one
// method here that changes a record, and it reports the change after storing it.
int32_t compareTexts(const jx::ImmutableString& a, const jx::ImmutableString& b) noexcept {
    return a.compare(b.view());
}

// The answer is a separate Value filled by copyFrom, so the caller never holds a reference into
// the record.
Value recordUserValue(const Value& value) {
    Value out;
    out.copyFrom(value);
    return out;
}

} // namespace

Value StringItemSource::value(const ItemIndex& index, int32_t) const {
    const StringItem* item = recordOf(index);
    return item ? Value(jx::ImmutableString(item->text)) : Value();
}

uint32_t StringItemSource::itemFlags(const ItemIndex& index) const {
    const StringItem* item = recordOf(index);
    return item ? item->flags : 0;
}

bool StringItemSource::setItemFlags(const ItemIndex& index, uint32_t bits, bool on) {
    constexpr uint32_t kReservedStringItemFlag = 0x100;
    // One overlapping bit refuses the whole request: bits 0x101 change nothing, not even 0x1.
    if (bits & kReservedStringItemFlag) return false;
    StringItem* item = recordOf(index);
    // The root is a record too, but its flags can't be changed here.
    if (!item || item == &root) return false;
    // With flags 0x5, turning 0x2 on gives 0x7 and turning 0x4 off gives 0x1.
    item->flags = on ? item->flags | bits : item->flags & ~bits;
    notifyItemChanged(index);
    return true;
}

QZWidget* StringItemSource::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                             ItemSourceViewer* viewer, int32_t* span) {
    QZWidget* widget = ItemSource::createItemWidget(index, column, existing, viewer, span);
    const StringItem* item = recordOf(index);
    // Set on every call, so a widget that is reused for another item takes that item's id.
    if (widget && item) widget->setId(item->id);
    return widget;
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
