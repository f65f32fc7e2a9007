// Typed access: every operation over each binding kind and owner kind of the fixtures, the write-back
// of fields through their owner's setter, defaults and static getters, value conversions of the mapped
// layer, list elements, and out-of-range indices and missing owners.
#include "PropertyFixtures.h"

#include "qz/base/FilePath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace fixture;
using qz::Optional;
using qz::PropertyAccess;

// A target with three items (the second with two children), two columns and a container.
struct AccessWorld {
    Target target;
    Container container;

    // The tests rely on this exact shape: items with ids 10, 11 and 12, two children under the
    // item at index 1 only, and two columns. Changing a number here breaks expectations on counts,
    // ids and indices in several tests below.
    AccessWorld() {
        for (int i = 0; i < 3; ++i) {
            auto* item = new Item();
            item->id = 10 + i;
            // The list takes the raw pointer, and nothing here deletes the item. The id 10 + i
            // tells an untouched element from one that a test has written.
            target.items.add(item);
        }
        target.items.get(1)->children.add(new Item());
        target.items.get(1)->children.add(new Item());
        target.columns.resize(2);
    }

    // The access holds plain addresses of this world's members, so the world must outlive it and
    // must not be moved while the access is in use. The element index keeps its initial value, and
    // a test that addresses a list element sets it afterwards.
    PropertyAccess top(const qz::PropertyBase& property) {
        PropertyAccess a;
        a.property = &property;
        a.target = &target;
        a.container = &container;
        return a;
    }
    // Starts from the top-level access and adds the owner, because a field is reached through the
    // same target as its owner. The owner element index matters only when the owner is a list:
    // field(d.itemId, d.items, 2) addresses the id of the third item.
    PropertyAccess field(const qz::PropertyBase& property, const qz::PropertyBase& owner,
                         int32_t ownerElement = 0) {
        PropertyAccess a = top(property);
        a.owner = &owner;
        a.ownerElementIndex = ownerElement;
        return a;
    }
};

// How getValue hands out an int-valued property: the value, or a pointer to a 32- or 16-bit field.
enum class OutForm { Value, Pointer32, Pointer16 };

// For the two pointer forms, the buffer holds the address of the field, so it takes two
// dereferences to reach the number. The 16-bit form widens with its sign, so a stored -3 comes
// back as -3 and not as 65533.
int32_t decode(OutForm form, const void* out) {
    switch (form) {
    case OutForm::Value:
        return *static_cast<const int32_t*>(out);
    case OutForm::Pointer32:
        return **static_cast<int32_t* const*>(out);
    case OutForm::Pointer16:
        return **static_cast<int16_t* const*>(out);
    }
    // Reached only with a form outside the enumeration; it gives the function a result on every
    // path.
    return 0;
}

// One row of the table behind the binding test. The callbacks take the world as an argument
// because each row runs against a fresh one, which does not exist yet when the table is built.
struct IntCase {
    const char* what;
    const qz::PropertyMappedT<int32_t>* property;
    std::function<PropertyAccess(AccessWorld&)> access;
    std::function<int32_t(const AccessWorld&)> stored;
    // Runs of the owner's setter a field write causes, read from the world.
    std::function<int(const AccessWorld&)> ownerCalls;
    // 1 where a field write ends in a call of the owner's setter, 0 where there is no owner or the
    // owner's field is changed in place. The test multiplies it by the number of writes made so
    // far.
    int callsPerWrite;
    // The form of getValue, or nothing when it answers false (a pointer into a copied owner).
    bool getValueAnswers;
    OutForm out;
    // The holder getElement receives, and the address it should answer (null for none).
    std::function<void*(AccessWorld&)> holder;
    std::function<void*(AccessWorld&)> element;
};

// The returned lambdas outlive this call and refer to the descriptors, so descriptors() must
// return an object that lasts beyond the call. A new binding or owner kind is covered by adding a
// row; the test body needs no change as long as the value form is one that decode knows.
std::vector<IntCase> intCases() {
    Descriptors& d = descriptors();
    auto none = [](const AccessWorld&) { return 0; };
    auto sizeCalls = [](const AccessWorld& w) { return static_cast<int>(w.target.sizeCalls.size()); };
    auto styleCalls = [](const AccessWorld& w) { return w.target.styleCalls; };
    auto target = [](AccessWorld& w) -> void* { return &w.target; };
    auto null = [](AccessWorld&) -> void* { return nullptr; };
    return {
        {"member pair", &d.count, [&d](AccessWorld& w) { return w.top(d.count); },
         [](const AccessWorld& w) { return w.target.count; }, none, 0, true, OutForm::Value, target, null},
        {"free pair", &d.tag, [&d](AccessWorld& w) { return w.top(d.tag); },
         [](const AccessWorld& w) { return w.target.tag; }, none, 0, true, OutForm::Value, target, null},
        {"attached pair", &d.weight, [&d](AccessWorld& w) { return w.top(d.weight); },
         [](const AccessWorld& w) {
             // The world is constant here while getWeight takes pointers to non-constant objects.
             // The weight belongs to a pair of target and container, so both have to be passed.
             return getWeight(const_cast<Target*>(&w.target), const_cast<Container*>(&w.container));
         },
         none, 0, true, OutForm::Value, target, null},
        {"owner member pair, owner by value", &d.styleWeight,
         [&d](AccessWorld& w) { return w.field(d.styleWeight, d.style); },
         [](const AccessWorld& w) { return w.target.style.weight; }, styleCalls, 1, true, OutForm::Value,
         [](AccessWorld& w) -> void* { return &w.target.style; }, null},
        {"data member, owner by constant reference", &d.minWidth,
         [&d](AccessWorld& w) { return w.field(d.minWidth, d.size); },
         [](const AccessWorld& w) { return w.target.size ? w.target.size->minWidth : -1; }, sizeCalls, 1,
         false, OutForm::Value, [](AccessWorld& w) -> void* { return w.target.size.get(); },
         [](AccessWorld& w) -> void* { return w.target.size ? &w.target.size->minWidth : nullptr; }},
        {"owner free pair, owner by constant reference", &d.prefWidth,
         [&d](AccessWorld& w) { return w.field(d.prefWidth, d.size); },
         [](const AccessWorld& w) { return w.target.size ? w.target.size->prefWidth : -1; }, sizeCalls, 1,
         true, OutForm::Value, [](AccessWorld& w) -> void* { return w.target.size.get(); },
         [](AccessWorld& w) -> void* { return w.target.size ? &w.target.size->prefWidth : nullptr; }},
        {"data member, owner in place", &d.insetLeft,
         [&d](AccessWorld& w) { return w.field(d.insetLeft, d.insets); },
         [](const AccessWorld& w) { return static_cast<int32_t>(w.target.insets.left); }, none, 0, true,
         OutForm::Pointer16, [](AccessWorld& w) -> void* { return &w.target.insets; },
         [](AccessWorld& w) -> void* { return &w.target.insets.left; }},
        {"data member of an owning-list element", &d.itemId,
         [&d](AccessWorld& w) { return w.field(d.itemId, d.items, 2); },
         [](const AccessWorld& w) { return w.target.items.get(2)->id; }, none, 0, true, OutForm::Pointer32,
         [](AccessWorld& w) -> void* { return w.target.items.get(2); },
         [](AccessWorld& w) -> void* { return &w.target.items.get(2)->id; }},
        {"data member of a vector element", &d.columnWidth,
         [&d](AccessWorld& w) { return w.field(d.columnWidth, d.columns, 1); },
         [](const AccessWorld& w) { return w.target.columns[1].width; }, none, 0, true, OutForm::Pointer32,
         [](AccessWorld& w) -> void* { return &w.target.columns[1]; },
         [](AccessWorld& w) -> void* { return &w.target.columns[1].width; }},
    };
}

// Each row goes through three steps that may run the owner's setter: a typed write of 42, an
// untyped write of -3 and a reset. The later checks depend on that order, since the expected
// setter runs grow from one to two to three times callsPerWrite.
TEST(TypedAccess, EveryOperationOverEveryIntBinding) {
    for (const IntCase& c : intCases()) {
        SCOPED_TRACE(c.what);
        AccessWorld w;
        const PropertyAccess a = c.access(w);
        // Setter runs are compared as differences from this baseline, so the check does not depend
        // on the counter starting at zero.
        const int callsBefore = c.ownerCalls(w);

        // Typed write and read through the mapped layer.
        c.property->setFromRecord(a, 42);
        EXPECT_EQ(c.stored(w), 42);
        EXPECT_EQ(c.ownerCalls(w) - callsBefore, c.callsPerWrite);
        const Optional<int32_t> read = c.property->getOptional(a, false);
        EXPECT_TRUE(read.isSet);
        EXPECT_EQ(read.value, 42);
        EXPECT_FALSE(c.property->isDefault(a));

        // Untyped read: the value, a pointer to the field in place, or false for a field of a copy.
        alignas(8) unsigned char out[16] = {};
        EXPECT_EQ(c.property->getValue(a, out, false, false), c.getValueAnswers);
        // The buffer is decoded only after a successful call, because a false answer promises
        // nothing about its content.
        if (c.getValueAnswers) {
            EXPECT_EQ(decode(c.out, out), 42);
        }

        // Untyped write of a value of the property's own width.
        alignas(8) unsigned char value[8] = {};
        // setValue receives an untyped address and cannot tell how wide the value behind it is, so
        // the caller must supply the property's stored type. The inset field is 16 bits wide
        // although its mapped type is int32_t.
        if (c.out == OutForm::Pointer16) {
            const int16_t v = -3;
            std::memcpy(value, &v, sizeof(v));
        } else {
            const int32_t v = -3;
            std::memcpy(value, &v, sizeof(v));
        }
        c.property->setValue(a, value);
        EXPECT_EQ(c.stored(w), -3);
        // For the style weight this is the second run of the owner's setter: one from
        // setFromRecord, one from setValue. For a top-level or in-place binding it stays 0.
        EXPECT_EQ(c.ownerCalls(w) - callsBefore, 2 * c.callsPerWrite);
        jx::ImmutableString text;
        c.property->toText(a, text, false);
        EXPECT_EQ(text, "-3");

        // Not a list: one element, nothing to append.
        EXPECT_EQ(c.property->getElementCount(a), 1);
        EXPECT_FALSE(c.property->addElement(a));
        // The index 5 is deliberately meaningless: a property that is no list ignores it. The
        // holder is the object that directly contains the property, which is the target at top
        // level and the record or element for a field. Bindings without an address to give answer
        // null.
        EXPECT_EQ(c.property->getElement(c.holder(w), 5), c.element(w));
        // A null holder yields null even for a data member, where adding the member's offset to
        // null would produce a bogus address.
        EXPECT_EQ(c.property->getElement(nullptr, 0), nullptr);

        // Reset: the value stays; an owner held by value or by constant reference is set once more.
        c.property->resetValue(a);
        EXPECT_EQ(c.stored(w), -3);
        // The reset counts as the third write for an owner that is written back, even though it
        // leaves the value at -3.
        EXPECT_EQ(c.ownerCalls(w) - callsBefore, 3 * c.callsPerWrite);
    }
}

TEST(TypedAccess, FieldWithOwnerValueReadsThereAndWritesInPlaceOwnersThere) {
    Descriptors& d = descriptors();
    AccessWorld w;
    SizeRecord mine;
    mine.minWidth = 12;
    // The target stores no size record at this point, so a read of 12 can only have come from the
    // caller's record.
    PropertyAccess a = w.field(d.minWidth, d.size);
    a.ownerValue = &mine;
    // Reads are served from the caller's record without asking the owner (which stores none).
    EXPECT_EQ(d.minWidth.getIfSet(a, false).value, 12);
    jx::ImmutableString text;
    d.minWidth.toText(a, text, false);
    EXPECT_EQ(text, "12");
    // A field of an owner by constant reference is always written back through the owner's setter.
    d.minWidth.set(a, 9);
    // The write changes neither the caller's record nor its minWidth of 12; the 9 appears only in
    // the record handed to the setter, which the target logs in sizeCalls.
    EXPECT_EQ(mine.minWidth, 12);
    ASSERT_EQ(w.target.sizeCalls.size(), 1u);
    EXPECT_EQ(w.target.sizeCalls[0].minWidth, 9);

    // In place: set takes the caller's element, setValue the one the owner holds.
    Item other;
    PropertyAccess item = w.field(d.itemId, d.items, 0);
    // With a caller's element present, the two write paths part ways. set changes that element, so
    // the stored id stays 10, while setValue ignores it and changes the list's own element. Code
    // that switches between the two calls therefore changes which object is written.
    item.ownerValue = &other;
    d.itemId.set(item, 77);
    EXPECT_EQ(other.id, 77);
    EXPECT_EQ(w.target.items.get(0)->id, 10);
    const int32_t id = 78;
    d.itemId.setValue(item, &id);
    EXPECT_EQ(other.id, 77);
    EXPECT_EQ(w.target.items.get(0)->id, 78);
}

TEST(TypedAccess, FieldOfAMissingRecordGoesThroughTheOwnersSetter) {
    Descriptors& d = descriptors();
    AccessWorld w;
    const PropertyAccess a = w.field(d.minWidth, d.size);
    // With no record stored and the static getter not asked for, there is nothing to read, and an
    // unset field counts as being at its default.
    EXPECT_FALSE(d.minWidth.getIfSet(a, false).isSet);
    EXPECT_TRUE(d.minWidth.isDefault(a));
    // Through the owner's static getter the field reads 7; an untouched field still equals its default.
    EXPECT_EQ(d.minWidth.getIfSet(a, true).value, 7);
    EXPECT_FALSE(d.maxWidth.getIfSet(w.field(d.maxWidth, d.size), true).isSet);

    // There is no record to change, so the write begins with a default-constructed one, sets
    // minWidth to 30 and passes the whole record on. Comparing complete records also proves that
    // the other fields kept their defaults.
    d.minWidth.set(a, 30);
    SizeRecord expected;
    expected.minWidth = 30;
    ASSERT_EQ(w.target.sizeCalls.size(), 1u);
    EXPECT_EQ(w.target.sizeCalls[0], expected);

    // A second world keeps the setter log free of the write above. Resetting a field of a missing
    // record still runs the setter once, with an all-default record.
    AccessWorld fresh;
    d.minWidth.resetValue(fresh.field(d.minWidth, d.size));
    ASSERT_EQ(fresh.target.sizeCalls.size(), 1u);
    EXPECT_EQ(fresh.target.sizeCalls[0], SizeRecord());
}

TEST(TypedAccess, RecordBehindAPointerGetter) {
    Descriptors& d = descriptors();
    AccessWorld w;
    // The last two arguments of getValue are separate switches: the first asks for the static
    // getter, the second for a pointer instead of a copy. Here the type behind the output address
    // must follow the second one: a SizeRecord* when it is true, a SizeRecord when it is false.
    const PropertyAccess a = w.top(d.size);
    SizeRecord* pointer = nullptr;
    EXPECT_FALSE(d.size.getValue(a, &pointer, false, true));
    SizeRecord copy;
    EXPECT_FALSE(d.size.getValue(a, &copy, false, false));
    // Only the static getter can answer while no record is stored, and it supplies the minWidth of
    // 7.
    EXPECT_TRUE(d.size.getValue(a, &copy, true, false));
    EXPECT_EQ(copy.minWidth, 7);
    EXPECT_FALSE(d.size.getIfSet(a, false).isSet);
    EXPECT_TRUE(d.size.isDefault(a));
    EXPECT_EQ(d.size.getIfSet(a, true).value.minWidth, 7);

    SizeRecord r;
    r.maxHeight = 3;
    d.size.set(a, r);
    ASSERT_TRUE(d.size.getValue(a, &pointer, false, true));
    // The pointer refers to the record the target itself holds, so it is usable only as long as
    // the target keeps that record.
    EXPECT_EQ(pointer, w.target.size.get());
    EXPECT_TRUE(d.size.getValue(a, &copy, false, false));
    EXPECT_EQ(copy, r);
    EXPECT_FALSE(d.size.isDefault(a));
    // Every field of a stored record reads in place.
    EXPECT_EQ(d.maxHeight.getIfSet(w.field(d.maxHeight, d.size), false).value, 3);
    // The pointer switch is on here. With it off, the data member minWidth of the same owner
    // answers false in the table above.
    int32_t* field = nullptr;
    ASSERT_TRUE(d.maxHeight.getValue(w.field(d.maxHeight, d.size), &field, false, true));
    EXPECT_EQ(field, &w.target.size->maxHeight);
}

TEST(TypedAccess, RecordHandedOutByValue) {
    Descriptors& d = descriptors();
    AccessWorld w;
    const PropertyAccess a = w.top(d.style);
    // This getter returns a record by value, so there is always one to read, and without a default
    // it counts as set.
    EXPECT_TRUE(d.style.getIfSet(a, false).isSet);
    EXPECT_FALSE(d.style.isDefault(a));
    StyleRecord copy;
    // The pointer switch is on, yet a copy is written, because a getter that returns by value has
    // no lasting address to give. The output must therefore be a full StyleRecord and not a
    // pointer.
    EXPECT_TRUE(d.style.getValue(a, &copy, false, true));
    EXPECT_EQ(copy.weight, 400);

    // The write fetches a copy of the style, changes its size and passes the copy back, which is
    // why styleCalls rises to 1.
    d.styleSize.set(w.field(d.styleSize, d.style), 12.5f);
    EXPECT_EQ(w.target.style.size, 12.5f);
    EXPECT_EQ(w.target.styleCalls, 1);
    // A field of a copy has no address to hand out.
    jx::ImmutableString* family = nullptr;
    EXPECT_FALSE(d.styleFamily.getValue(w.field(d.styleFamily, d.style), &family, false, true));
    // An empty family is the field's default.
    const PropertyAccess familyAccess = w.field(d.styleFamily, d.style);
    EXPECT_FALSE(d.styleFamily.getIfSet(familyAccess, false).isSet);
    d.styleFamily.set(familyAccess, "Inter");
    EXPECT_EQ(d.styleFamily.getIfSet(familyAccess, false).value, "Inter");
}

TEST(TypedAccess, RecordInPlaceIsAssignedAndHandedOutByAddress) {
    Descriptors& d = descriptors();
    AccessWorld w;
    const PropertyAccess a = w.top(d.insets);
    InsetRecord* pointer = nullptr;
    // The reverse of the by-value case: a record held in place is handed out by address although
    // the pointer switch is off, so the output must be an InsetRecord*.
    ASSERT_TRUE(d.insets.getValue(a, &pointer, false, false));
    EXPECT_EQ(pointer, &w.target.insets);
    InsetRecord r;
    r.top = 5;
    d.insets.set(a, r);
    EXPECT_EQ(w.target.insets.top, 5);
    d.insets.set(a, w.target.insets); // the member itself: nothing to copy
    EXPECT_EQ(w.target.insets.top, 5);
    // A single record is no list, so the index 99 has no effect on the address returned.
    EXPECT_EQ(d.insets.getElement(&w.target, 99), &w.target.insets);
}

TEST(TypedAccess, DefaultsAndStaticGetters) {
    AccessWorld w;
    // The test builds its own descriptor because it changes the default and the static getter.
    // Doing that to the shared descriptors would leak into other tests.
    IntMember count("count", &Target::setCount, &Target::getCount);
    count.setDefault(0);
    const PropertyAccess a = w.top(count);
    // The count of 0 equals the default, so the two optional reads report it as unset. getValue
    // makes no such comparison and delivers the 0, replacing the -1 placed in the output
    // beforehand.
    EXPECT_FALSE(count.getIfSet(a, false).isSet);
    EXPECT_FALSE(count.getOptional(a, false).isSet);
    int32_t out = -1;
    EXPECT_TRUE(count.getValue(a, &out, false, false));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(count.getDefault().value, 0);
    EXPECT_TRUE(count.getDefault().isSet);
    // Without a static getter, asking for it reads as usual.
    EXPECT_FALSE(count.getIfSet(a, true).isSet);
    count.staticGetter = [](const Target*) { return 0; };
    // A value from this property's own static getter counts as set even when it equals the
    // default, as 0 does here. A field read through its owner's static getter differs: maxWidth,
    // at its default, is reported as unset in the test of the missing record.
    EXPECT_TRUE(count.getIfSet(a, true).isSet);
    EXPECT_EQ(count.getIfSet(a, true).value, 0);

    // Without a default every value counts as set.
    const IntMember plain("count", &Target::setCount, &Target::getCount);
    EXPECT_TRUE(plain.getIfSet(a, false).isSet);
    EXPECT_FALSE(plain.getDefault().isSet);

    // -0.0 equals a 0.0 default.
    Descriptors& d = descriptors();
    // Floating-point comparison treats -0.0 and 0.0 as equal although their bits differ. Comparing
    // bytes instead would report this size as set.
    w.target.style.size = -0.0f;
    EXPECT_FALSE(d.styleSize.getIfSet(w.field(d.styleSize, d.style), false).isSet);
}

TEST(TypedAccess, MappedConversions) {
    Descriptors& d = descriptors();
    AccessWorld w;
    d.ratio.setFromRecord(w.top(d.ratio), 0.1);
    EXPECT_EQ(w.target.ratio, 0.1f);
    // The double 0.1 is rounded to float when stored and widened again on reading. Widening is
    // exact but cannot restore the lost digits, so the result equals 0.1f and differs from 0.1.
    const Optional<double> ratio = d.ratio.getOptional(w.top(d.ratio), false);
    EXPECT_EQ(ratio.value, static_cast<double>(0.1f));
    EXPECT_NE(ratio.value, 0.1);

    struct Case {
        const char* what;
        const qz::PropertyMappedT<int32_t>* property;
        int32_t in;
        int32_t back;
    };
    // The narrow writes keep the low bits: 0x12345 becomes 0x2345, and 257, which is 0x101,
    // becomes 1. Reading then widens by signedness: the byte 200 stays 200, where sign extension
    // would give -56.
    const Case ints[] = {
        {"short sign-extends", &d.small, -2, -2},
        {"short keeps the low 16 bits", &d.small, 0x12345, 0x2345},
        {"byte zero-extends", &d.byte, 200, 200},
        {"byte keeps the low 8 bits", &d.byte, 257, 1},
    };
    for (const Case& c : ints) {
        c.property->setFromRecord(w.top(*c.property), c.in);
        EXPECT_EQ(c.property->getOptional(w.top(*c.property), false).value, c.back) << c.what;
    }

    struct EnumCase {
        const char* what;
        const qz::EnumPropertyBase* property;
        int64_t in;
        int64_t back;
    };
    // The 32-bit rows store the same bits, all ones, and differ only on reading into 64 bits: the
    // signed type gives -1, the unsigned type 4294967295. The row with 257 must remain the last
    // write to overflow, because the check after the loop reads the stored member.
    const EnumCase enums[] = {
        {"8-bit enumeration", &d.overflow, 200, 200},
        {"8-bit enumeration keeps the low bits", &d.overflow, 257, 1},
        {"signed 32-bit enumeration", &d.direction, -1, -1},
        {"unsigned 32-bit enumeration zero-extends", &d.align, -1, 4294967295},
        {"flags", &d.gravity, 5, 5},
    };
    for (const EnumCase& c : enums) {
        c.property->setFromRecord(w.top(*c.property), c.in);
        EXPECT_EQ(c.property->getOptional(w.top(*c.property), false).value, c.back) << c.what;
    }
    EXPECT_EQ(static_cast<int>(w.target.overflow), 1);
}

TEST(TypedAccess, RangesConvertToTheMappedType) {
    AccessWorld w;
    Detail<void (Target::*)(float), float (Target::*)() const> opacity("opacity", &Target::setRatio,
                                                                       &Target::getRatio);
    opacity.limits.minimum = Optional<float>::of(0.0f);
    opacity.limits.maximum = Optional<float>::of(1.0f);
    opacity.limits.setDigits(Optional<int32_t>::of(3));
    // The limits are kept as float and converted to double on request. 0 and 1 are exact in both
    // types, so they can be compared for equality, and the soft range that was not set stays
    // unset.
    const qz::PropertyLimits<double> range = opacity.getRange();
    EXPECT_TRUE(range.minimum.isSet);
    EXPECT_EQ(range.minimum.value, 0.0);
    EXPECT_EQ(range.maximum.value, 1.0);
    EXPECT_FALSE(range.softRange.isSet);
    EXPECT_EQ(range.digits.value, 3);
    EXPECT_TRUE(range.digits.isSet);

    // Digits that are too large are capped, 1000 becoming 255, while a negative count leaves the
    // digits unset.
    opacity.limits.setDigits(Optional<int32_t>::of(1000));
    EXPECT_EQ(opacity.getRange().digits.value, 255);
    opacity.limits.setDigits(Optional<int32_t>::of(-1));
    EXPECT_FALSE(opacity.getRange().digits.isSet);

    // Boolean and enumeration properties report no limits at all, so a caller must check isSet
    // before using any part of a range.
    const qz::PropertyLimits<bool> flag = descriptors().flag.getRange();
    EXPECT_FALSE(flag.minimum.isSet || flag.maximum.isSet || flag.softRange.isSet || flag.digits.isSet);
    const qz::PropertyLimits<int64_t> align = descriptors().align.getRange();
    EXPECT_FALSE(align.minimum.isSet || align.maximum.isSet || align.softRange.isSet || align.digits.isSet);
    // Values outside the limits are stored unchanged.
    opacity.set(w.top(opacity), 4.0f);
    EXPECT_EQ(w.target.ratio, 4.0f);
}

// Lists: element counts, reads and writes at an index, appends with and without a hook.
TEST(TypedAccess, ListElements) {
    Descriptors& d = descriptors();
    AccessWorld w;
    EXPECT_EQ(d.items.getElementCount(w.top(d.items)), 3);
    // This access carries a target but no property, which is enough for counting the elements of
    // an empty list.
    Target empty;
    PropertyAccess none;
    none.target = &empty;
    EXPECT_EQ(d.items.getElementCount(none), 0);
    EXPECT_EQ(d.columns.getElementCount(w.top(d.columns)), 2);
    // For a nested list the owner element index picks the item whose children are counted: index 1
    // has two, index 0 none.
    EXPECT_EQ(d.itemChildren.getElementCount(w.field(d.itemChildren, d.items, 1)), 2);
    EXPECT_EQ(d.itemChildren.getElementCount(w.field(d.itemChildren, d.items, 0)), 0);
    EXPECT_EQ(d.count.getElementCount(w.top(d.count)), 1);

    PropertyAccess second = w.top(d.items);
    // elementIndex selects an element of the property's own list, whereas ownerElementIndex
    // selects the element of the owner's list that holds the property.
    second.elementIndex = 1;
    const Optional<Item> item = d.items.getIfSet(second, false);
    ASSERT_TRUE(item.isSet);
    EXPECT_EQ(item.value.id, 11);
    EXPECT_EQ(item.value.children.count(), 0); // a copy carries no children
    Item replacement;
    replacement.id = 50;
    d.items.set(second, replacement);
    EXPECT_EQ(w.target.items.get(1)->id, 50);
    // Assigning an item changes its id but leaves the children of the stored item alone. Replacing
    // the element object instead would lose both children.
    EXPECT_EQ(w.target.items.get(1)->children.count(), 2);
    Item* stored = nullptr;
    ASSERT_TRUE(d.items.getValue(second, &stored, false, false));
    // The address of the stored element is handed out even with the pointer switch off, and it is
    // the same object as before the write.
    EXPECT_EQ(stored, w.target.items.get(1));
    EXPECT_EQ(d.items.getElement(&w.target, 2), w.target.items.get(2));

    // The owning list appends through its hook, the vector and the nested list by default.
    EXPECT_TRUE(d.items.addElement(w.top(d.items)));
    EXPECT_EQ(w.target.itemHookCalls, 1);
    // The appended item lands at index 3, behind the three from the constructor, and its id shows
    // that the hook made it.
    EXPECT_EQ(w.target.items.get(3)->id, 1003);
    EXPECT_TRUE(d.columns.addElement(w.top(d.columns)));
    EXPECT_EQ(w.target.columns.size(), 3u);
    EXPECT_EQ(w.target.columns[2].width, 100);
    EXPECT_TRUE(d.itemChildren.addElement(w.field(d.itemChildren, d.items, 0)));
    EXPECT_EQ(w.target.items.get(0)->children.count(), 1);
    EXPECT_FALSE(d.count.addElement(w.top(d.count)));

    // A list's elements are composites: no text, at the default when there is no element.
    jx::ImmutableString text("x");
    // The text starts as "x", so finding it empty proves that toText cleared it and did not merely
    // leave it alone.
    d.items.toText(second, text, true);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(d.items.isDefault(second));
}

TEST(TypedAccess, OutOfRangeIndicesReadNothingAndWriteNothing) {
    Descriptors& d = descriptors();
    // The values are the neighbours just outside the valid range 0 to 2 and the two extremes, for
    // which index arithmetic done before the range check could overflow.
    const int32_t bad[] = {-1, 3, INT32_MAX, INT32_MIN};
    for (int32_t index : bad) {
        SCOPED_TRACE(index);
        AccessWorld w;
        // Grows the columns to three so that 3 is the first index past the end for both lists. The
        // item at index 1 has only two children, so 3 is out of range there too.
        w.target.columns.resize(3);
        PropertyAccess items = w.top(d.items);
        items.elementIndex = index;
        PropertyAccess columns = w.top(d.columns);
        columns.elementIndex = index;
        PropertyAccess children = w.field(d.itemChildren, d.items, 1);
        children.elementIndex = index;

        Item item;
        item.id = 99;
        EXPECT_FALSE(d.items.getIfSet(items, false).isSet);
        EXPECT_TRUE(d.items.isDefault(items));
        // Both write calls return nothing, so a dropped write shows only in the checks on the
        // stored values at the end of the loop.
        d.items.set(items, item);
        d.items.setValue(items, &item);
        void* out = nullptr;
        EXPECT_FALSE(d.items.getValue(items, &out, false, true));
        EXPECT_EQ(d.items.getElement(&w.target, index), nullptr);

        Column column;
        column.width = 7;
        EXPECT_FALSE(d.columns.getIfSet(columns, false).isSet);
        d.columns.set(columns, column);
        EXPECT_FALSE(d.columns.getValue(columns, &out, false, true));
        EXPECT_EQ(d.columns.getElement(&w.target, index), nullptr);

        EXPECT_FALSE(d.itemChildren.getIfSet(children, false).isSet);
        d.itemChildren.set(children, item);
        EXPECT_FALSE(d.itemChildren.getValue(children, &out, false, true));
        // The holder for a nested list is the item that contains it, not the target.
        EXPECT_EQ(d.itemChildren.getElement(w.target.items.get(1), index), nullptr);

        // A field of an element that does not exist: unset, and nothing is written.
        PropertyAccess id = w.field(d.itemId, d.items, index);
        EXPECT_FALSE(d.itemId.getIfSet(id, false).isSet);
        d.itemId.set(id, 5);
        EXPECT_FALSE(d.itemChildren.addElement(w.field(d.itemChildren, d.items, index)));
        EXPECT_EQ(d.itemChildren.getElementCount(w.field(d.itemChildren, d.items, index)), 0);
        // Resetting a field of a missing element must neither create the element nor touch another
        // one.
        d.itemId.resetValue(id);

        // The attempted writes used ids 99 and 5 and width 7, so the original ids and the width of
        // 100 show that none of them reached a neighbouring element.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w.target.items.get(i)->id, 10 + i);
            EXPECT_EQ(w.target.columns[static_cast<size_t>(i)].width, 100);
        }
        EXPECT_EQ(w.target.items.count(), 3);
        EXPECT_EQ(w.target.items.get(1)->children.count(), 2);
    }
}

TEST(TypedAccess, MissingTargetOrOwnerAnswersNothing) {
    // With neither target nor owner, reads answer unset or false and counts answer 0. The writes
    // and the reset have nothing to check, so for them the test only requires that they return.
    Descriptors& d = descriptors();
    PropertyAccess nothing;
    int32_t out = 0;
    EXPECT_FALSE(d.count.getIfSet(nothing, false).isSet);
    EXPECT_FALSE(d.count.getValue(nothing, &out, false, false));
    d.count.set(nothing, 1);
    EXPECT_FALSE(d.minWidth.getIfSet(nothing, false).isSet);
    d.minWidth.set(nothing, 1);
    d.minWidth.resetValue(nothing);
    EXPECT_EQ(d.items.getElementCount(nothing), 0);
    EXPECT_FALSE(d.items.addElement(nothing));
}

// A setter whose parameter type differs from the value type receives the converted value.
class Picture {
public:
    void setPath(const qz::FilePath& path) { path_ = path; }
    jx::ImmutableString getPath() const { return path_.text(); }

private:
    qz::FilePath path_;
};

TEST(TypedAccess, SetterParameterOfAnotherTypeReceivesTheConvertedValue) {
    // The getter's type is the property's value type, hence the text type code, while the setter
    // takes a FilePath. The descriptor has to build one from the text before it can call setPath.
    Detail<void (Picture::*)(const qz::FilePath&), jx::ImmutableString (Picture::*)() const> path(
        "filepath", &Picture::setPath, &Picture::getPath);
    EXPECT_EQ(path.getTypeCode(), qz::PropertyTypeText);
    Picture picture;
    PropertyAccess a;
    a.target = &picture;
    const jx::ImmutableString text("images/./icons//knob.png");
    path.set(a, text);
    const jx::ImmutableString normalised = qz::FilePath(text).text();
    // Guards the test itself: if FilePath returned this text unchanged, the final comparison would
    // pass without showing that any conversion took place.
    EXPECT_NE(normalised, text);
    EXPECT_EQ(path.getIfSet(a, false).value, normalised);
}

// Optional values: a property whose setter takes an optional value, and optional fields of a record.
struct Clamp {
    Optional<int32_t> min;
    Optional<int32_t> max;
};

// The counters tell a call with an absent value from no call at all, which the stored value alone
// could not show.
class NumberEdit {
public:
    void setEmptyValue(Optional<double> v) {
        emptyValue = v;
        ++emptyValueCalls;
    }
    Optional<double> getEmptyValue() const { return emptyValue; }
    void setClamp(const Clamp& c) {
        clamp = c;
        ++clampCalls;
    }
    // Returns a copy, so writing a field of the clamp works by reading the copy, changing it and
    // calling setClamp. clampCalls counts those round trips.
    Clamp getClamp() const { return clamp; }

    Optional<double> emptyValue;
    int emptyValueCalls = 0;
    Clamp clamp;
    int clampCalls = 0;
};

TEST(TypedAccess, OptionalValuesAreMadeAbsentByReset) {
    Detail<void (NumberEdit::*)(Optional<double>), Optional<double> (NumberEdit::*)() const> emptyValue(
        "empty-value", &NumberEdit::setEmptyValue, &NumberEdit::getEmptyValue, true);
    Detail<void (NumberEdit::*)(const Clamp&), Clamp (NumberEdit::*)() const> clamp(
        "clamp", &NumberEdit::setClamp, &NumberEdit::getClamp);
    Detail<Optional<int32_t> Clamp::*, Optional<int32_t> Clamp::*, Clamp> min("min", &Clamp::min, &Clamp::min,
                                                                              true);
    clamp.addSubProperty(&min);
    // The type code is that of the value inside the Optional; that it may be absent is recorded
    // separately in the optional flag, which the last constructor argument turns on.
    EXPECT_EQ(emptyValue.getTypeCode(), qz::PropertyTypeFloat);
    EXPECT_EQ(emptyValue.optional, 1);

    NumberEdit edit;
    PropertyAccess a;
    a.target = &edit;
    EXPECT_FALSE(emptyValue.getIfSet(a, false).isSet);
    emptyValue.set(a, 2.5);
    EXPECT_TRUE(edit.emptyValue.isSet);
    EXPECT_EQ(emptyValue.getOptional(a, false).value, 2.5);
    // For an optional property a reset passes an absent value to the setter, making the second
    // call after the write of 2.5. The integer properties in the table above keep their value on
    // reset.
    emptyValue.resetValue(a);
    EXPECT_EQ(edit.emptyValueCalls, 2);
    EXPECT_FALSE(edit.emptyValue.isSet);
    EXPECT_TRUE(emptyValue.isDefault(a));

    PropertyAccess field = a;
    field.owner = &clamp;
    // max is a bystander: it must still be 9 after min has been written and reset, which shows
    // that the round trip through the setter carries the whole record.
    edit.clamp.max = Optional<int32_t>::of(9);
    min.set(field, 3);
    EXPECT_EQ(edit.clampCalls, 1);
    EXPECT_EQ(edit.clamp.min.value, 3);
    EXPECT_TRUE(edit.clamp.min.isSet);
    EXPECT_EQ(min.getIfSet(field, false).value, 3);
    // The reset removes min alone and hands the record back, so clampCalls reaches 2.
    min.resetValue(field);
    EXPECT_EQ(edit.clampCalls, 2);
    EXPECT_FALSE(edit.clamp.min.isSet);
    EXPECT_EQ(edit.clamp.max.value, 9);
    EXPECT_FALSE(min.getIfSet(field, false).isSet);
    jx::ImmutableString text("x");
    min.toText(field, text, false);
    EXPECT_TRUE(text.empty());
}

TEST(TypedAccess, AttachedStaticGetterReceivesTheChildAlone) {
    Descriptors& d = descriptors();
    AccessWorld w;
    const PropertyAccess a = w.top(d.weight);
    d.weight.set(a, 6);
    EXPECT_EQ(d.weight.getIfSet(a, false).value, 6);
    // The static getter is not given the container, so it answers 1 although a weight of 6 is
    // stored for this pair.
    EXPECT_EQ(d.weight.getIfSet(a, true).value, 1);
    // The same child in another container has no stored weight and reads 0, so the value belongs
    // to the pair and not to the target alone.
    PropertyAccess elsewhere = a;
    Container other;
    elsewhere.container = &other;
    EXPECT_EQ(d.weight.getIfSet(elsewhere, false).value, 0);
}

TEST(TypedAccess, NodeHooksAnswerForTheDescriptor) {
    AccessWorld w;
    IntMember count("count", &Target::setCount, &Target::getCount);
    const PropertyAccess a = w.top(count);
    qz::Value value;
    value.setInt(5);
    // Without hooks the descriptor's own node form answers; with them the hooks take precedence.
    EXPECT_TRUE(count.readValue(a, value));
    // readValue moves data from the node into the target and writeValue from the target into the
    // node; the directions are named from the node's side.
    EXPECT_EQ(w.target.count, 5);
    count.writeHook = [](const PropertyAccess& access, qz::Value& out) {
        out.setInt(static_cast<Target*>(access.target)->count * 2);
        return true;
    };
    count.readHook = [](const PropertyAccess& access, const qz::Value& in) {
        static_cast<Target*>(access.target)->count = in.getInt() + 1;
        return true;
    };
    // The hooks compute different results, so the numbers reveal which one ran. writeValue doubles
    // 21 and leaves 42 in the node, then readValue takes that 42 and stores 43. The second call
    // depends on the node filled by the first.
    w.target.count = 21;
    count.writeValue(a, value, false);
    EXPECT_EQ(value.getInt(), 42);
    EXPECT_TRUE(count.readValue(a, value));
    EXPECT_EQ(w.target.count, 43);
}

TEST(TypedAccess, ParentAccessAddressesTheOwner) {
    PropertyAccess a;
    // Plain integers stand in for a target and an owner value because the test compares only their
    // addresses.
    int target = 0;
    int value = 0;
    a.property = &descriptors().minWidth;
    a.owner = &descriptors().size;
    a.target = &target;
    a.ownerValue = &value;
    // The two indices differ so that a mix-up would show: the parent is addressed by the owner
    // element index 2, and the field's own index 4 is dropped.
    a.elementIndex = 4;
    a.ownerElementIndex = 2;
    a.kind = 2;
    PropertyAccess parent;
    PropertyAccess::parentAccess(a, parent);
    EXPECT_EQ(parent.property, &descriptors().size);
    EXPECT_EQ(parent.owner, nullptr);
    // The caller's record belongs to the field's access, so it is not carried over to the owner's,
    // and the remaining owner index goes back to 0.
    EXPECT_EQ(parent.ownerValue, nullptr);
    EXPECT_EQ(parent.elementIndex, 2);
    EXPECT_EQ(parent.ownerElementIndex, 0);
    EXPECT_EQ(parent.target, &target);
    EXPECT_EQ(parent.kind, 2u);
    PropertyAccess top;
    // The parent has no owner of its own, so going up once more gives an access without a
    // property, which a caller climbing the chain can use as its end.
    PropertyAccess::parentAccess(parent, top);
    EXPECT_EQ(top.property, nullptr);
}

} // namespace
