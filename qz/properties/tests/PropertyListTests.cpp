// Property tables and lists: linkage of descriptors as tables receive them, copies of base lists, name
// lookup, range overrides on a base and a derived fixture class, composite sub-property tables and
// inflate targets.
#include "PropertyFixtures.h"

#include "qz/properties/InflateTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace fixture;
using qz::PropertyList;
using qz::PropertyTable;

using AmountProperty = Detail<void (Target::*)(double), double (Target::*)() const>;

// The members a fixture class exposes as inflate targets.
struct Panel : Target {
    // Both members are held by value, so the addresses the inflate targets return stay valid as
    // long as the panel does. The header is reached through a pointer to the data member and the
    // body through a getter, which covers both forms a descriptor can be built from.
    Target header;
    Target body;
    Target* content() { return &body; }
};

// The descriptors of the two fixture classes, linked into their lists only.
struct ListDescriptors {
    AmountProperty valueDouble{"value-double", &Target::setAmount, &Target::getAmount};
    IntMember value{"value", &Target::setCount, &Target::getCount};
    WeightProperty weight{"weight", &setWeight, &getWeight};
    IntMember own{"own", &Target::setCount, &Target::getCount};
    // The third argument ends up in targetFlag: 1 here, which the last test of these reads back.
    qz::InflateTargetT<Target Panel::*> header{"header", &Panel::header, 1};
    qz::InflateTargetT<Target* (Panel::*)()> content{"content", &Panel::content, 0};

    ListDescriptors() {
        // The name stays "value-double" while the node key becomes "value", the same text as the
        // next descriptor's name. This clash lets the tests tell a lookup by name from a lookup by
        // key.
        valueDouble.setNodeKey("value");
        valueDouble.limits.minimum = qz::Optional<double>::of(0.5);
        valueDouble.limits.maximum = qz::Optional<double>::of(2.5);
        valueDouble.limits.setDigits(qz::Optional<int32_t>::of(3));
        // This descriptor has a default and digits but no soft range, and "value" below has a soft
        // range but no default. Override records seeded from the two therefore differ in which
        // parts are set.
        valueDouble.setDefault(1.0);
        value.limits.minimum = qz::Optional<int32_t>::of(-10);
        value.limits.maximum = qz::Optional<int32_t>::of(10);
        value.limits.softRange = qz::Optional<qz::PropertySoftRange<int32_t>>::of({0, 5});
    }
};

// One shared instance gives each descriptor a single address, which the tables store and the tests
// compare. The list functions below call this while building their own static, so the descriptors
// are finished first and destroyed after the lists that point to them.
ListDescriptors& listDescriptors() {
    static ListDescriptors all;
    return all;
}

// The base fixture class: two values sharing one node key, an attached property, two inflate targets.
PropertyList& baseList() {
    static PropertyList list = [] {
        ListDescriptors& d = listDescriptors();
        PropertyList l;
        l.primaryValueKind = PropertyList::ValueInt;
        // The order of the calls fixes the positions the tests rely on: "value-double" becomes
        // regular entry 0 and "value" entry 1. The weight goes to the attached table, which counts
        // from 0 on its own.
        l.add(&d.valueDouble);
        l.add(&d.value);
        l.add(&d.weight);
        l.addInflateTarget(&d.header);
        l.addInflateTarget(&d.content);
        return l;
    }();
    return list;
}

// A class without properties of its own.
PropertyList& plainDerivedList() {
    // Calling baseList() inside the initializer makes sure the base is complete before it is
    // copied, whichever test runs first.
    static PropertyList list(baseList());
    return list;
}

// A class that narrows "value" and adds a property.
PropertyList& derivedList() {
    static PropertyList list = [] {
        // The list starts as a copy, so the override index below is written into this class's
        // entry and the base's entry keeps -1.
        PropertyList l(baseList());
        l.primaryValueKind = PropertyList::ValueDouble;
        // The override lands on entry 1, the one named "value", and not on entry 0, whose node key
        // is also "value". The callback ignores its access argument, so a test can call it with an
        // empty one.
        l.overrideRange("value").setMinimum(3).setMaximumCallback(
            [](int32_t* result, const qz::PropertyAccess&) { *result = 42; });
        // Added after the two copied entries, so it is the third regular entry and the count
        // becomes 3.
        l.add(&listDescriptors().own);
        return l;
    }();
    return list;
}

// A class below the derived one that narrows "value" again.
PropertyList& thirdList() {
    static PropertyList list = [] {
        PropertyList l(derivedList());
        // No setter follows on purpose: the call alone gives this class a record of its own,
        // filled from the derived class's record. The values match while the index differs.
        l.overrideRange("value");
        return l;
    }();
    return list;
}

void expectSameEntries(const PropertyTable& a, const PropertyTable& b) {
    // A failed ASSERT leaves this helper at once, which keeps the loop from reading past the end
    // of a shorter table. It does not end the calling test.
    ASSERT_EQ(a.count(), b.count());
    for (int32_t i = 0; i < a.count(); ++i) {
        // Comparing pointers shows that a copied list refers to the same descriptors and does not
        // clone them.
        EXPECT_EQ(a.entry(i).property, b.entry(i).property);
        EXPECT_EQ(a.entry(i).rangeOverrideIndex, b.entry(i).rangeOverrideIndex);
        EXPECT_EQ(a.entry(i).keyHash, b.entry(i).keyHash);
    }
}

TEST(PropertyList, CopyOfABaseListEqualsItEntryForEntry) {
    const PropertyList& base = baseList();
    const PropertyList& copy = plainDerivedList();
    EXPECT_EQ(copy.primaryValueKind, base.primaryValueKind);
    expectSameEntries(copy.regular(), base.regular());
    expectSameEntries(copy.attachedTable(), base.attachedTable());
    // A class-level table belongs to no composite, so its owner is null, and copying must not
    // invent one.
    EXPECT_EQ(copy.regular().owner(), nullptr);
    EXPECT_EQ(copy.attachedTable().kind(), PropertyTable::Attached);
    // The size has to be asserted before the two elements are read, since indexing past the end of
    // the vector is undefined.
    ASSERT_EQ(copy.inflateTargets().size(), 2u);
    EXPECT_EQ(copy.inflateTargets()[0], &listDescriptors().header);
    EXPECT_EQ(copy.inflateTargets()[1], &listDescriptors().content);
}

TEST(PropertyList, AddingLinksClassLevelDescriptors) {
    const PropertyList& base = baseList();
    ListDescriptors& d = listDescriptors();
    EXPECT_EQ(base.regular().count(), 2);
    EXPECT_EQ(base.attachedTable().count(), 1);
    EXPECT_EQ(base.attachedTable().property(0), &d.weight);
    // The index is the position within the receiving table. "value" is the second regular entry
    // and gets 1, while the weight below gets 0 as the first attached one.
    EXPECT_EQ(d.value.index, 1);
    // Depth 1 with a null owner is the state of a descriptor that sits directly in a class list.
    // Fields of a composite carry the composite as owner instead.
    EXPECT_EQ(d.value.depth, 1);
    EXPECT_EQ(d.value.ownerComposite, nullptr);
    EXPECT_EQ(d.weight.index, 0);
    // An entry keeps the key hash of the node key, not of the name.
    EXPECT_EQ(base.regular().entry(0).keyHash, qz::propertyKeyHash("value"));
    // -1 marks an entry without an override record. The derived list's override must leave this
    // value as it is.
    EXPECT_EQ(base.regular().entry(0).rangeOverrideIndex, -1);
}

TEST(PropertyList, SameDescriptorTwiceTakesTheSecondIndex) {
    IntMember twice("twice", &Target::setCount, &Target::getCount);
    PropertyList list;
    list.add(&twice);
    list.add(&listDescriptors().own);
    // The table keeps both entries, but the descriptor has room for one index, so the later add
    // wins: it is 0 after the first call, "own" takes 1, and this call sets it to 2.
    list.add(&twice);
    EXPECT_EQ(list.regular().count(), 3);
    EXPECT_EQ(twice.index, 2);
    EXPECT_EQ(list.regular().property(0), &twice);
    EXPECT_EQ(list.regular().property(2), &twice);
}

TEST(PropertyList, TablesGrowBeyondTheirInlineEntries) {
    // The table stores plain pointers, so the descriptors are allocated one by one: growing the
    // vector moves the unique_ptrs and leaves the descriptors where they are. The vector is
    // declared before the table and so outlives it.
    std::vector<std::unique_ptr<IntMember>> many;
    PropertyTable table;
    for (int i = 0; i < 20; ++i) {
        many.push_back(std::make_unique<IntMember>(jx::ImmutableString::format("p%d", i), &Target::setCount,
                                                   &Target::getCount));
        table.add(many.back().get());
    }
    ASSERT_EQ(table.count(), 20);
    for (int i = 0; i < 20; ++i) {
        // The names run from "p0" to "p19" in order of adding, so position, name and stored index
        // must agree for all twenty, including the entries moved when the table grew.
        EXPECT_EQ(table.indexOfName(many[static_cast<size_t>(i)]->getName().view()), i);
        EXPECT_EQ(many[static_cast<size_t>(i)]->index, i);
        EXPECT_EQ(table.entry(i).keyHash, many[static_cast<size_t>(i)]->getKeyHash());
    }
    // A copy has to carry over the entries beyond the inline ones too, which is why the last one,
    // 19, is checked.
    const PropertyTable copy(table);
    EXPECT_EQ(copy.count(), 20);
    EXPECT_EQ(copy.property(19), many[19].get());
}

TEST(PropertyList, IndexOfNameComparesNamesNotNodeKeys) {
    const PropertyTable& table = baseList().regular();
    // Entry 0 has the node key "value", so a search by key would stop there and answer 0. The
    // answer 1 comes from comparing names.
    EXPECT_EQ(table.indexOfName("value"), 1);
    EXPECT_EQ(table.indexOfName("value-double"), 0);
    // Letter case counts, and an empty name or an empty table gives -1 just as an unknown name
    // does.
    EXPECT_EQ(table.indexOfName("Value"), -1);
    EXPECT_EQ(table.indexOfName(""), -1);
    EXPECT_EQ(PropertyTable().indexOfName("value"), -1);
}

TEST(PropertyList, RangeOverrideChangesOnlyTheDerivedClass) {
    const PropertyList& derived = derivedList();
    const PropertyList& base = baseList();
    // The index is read before thirdList() is called further down, so that the last line can show
    // the derived entry still refers to the same record.
    const int32_t index = derived.regular().entry(1).rangeOverrideIndex;
    ASSERT_NE(index, -1);
    EXPECT_EQ(base.regular().entry(1).rangeOverrideIndex, -1);
    EXPECT_EQ(plainDerivedList().regular().entry(1).rangeOverrideIndex, -1);
    EXPECT_EQ(derived.primaryValueKind, PropertyList::ValueDouble);
    EXPECT_EQ(derived.regular().count(), 3);

    // This pointer is good only until another override is added, since the records live in a
    // vector. Its last use comes before thirdList(), and after that the record is fetched again by
    // index.
    const qz::PropertyRangeOverride* record = qz::rangeOverrideAt(index);
    ASSERT_NE(record, nullptr);
    // Seeded from the integer limits, then the minimum replaced by a 32-bit 3.
    EXPECT_TRUE(record->minimum.isSet);
    EXPECT_EQ(record->minimum.asInt(), 3);
    // As a double, 3.0 would have the bit pattern 0x4008000000000000. Plain 3 shows that the
    // descriptor's integer type decided how the value is stored.
    EXPECT_EQ(record->minimum.bits, 3u);
    EXPECT_TRUE(record->maximum.isSet);
    // Setting a maximum callback leaves the stored maximum alone: the 10 from the descriptor
    // remains, and the callback that answers 42 sits beside it.
    EXPECT_EQ(record->maximum.asInt(), 10);
    EXPECT_TRUE(record->hasSoftRange);
    EXPECT_EQ(record->softLow, 0.0);
    EXPECT_EQ(record->softHigh, 5.0);
    EXPECT_FALSE(record->defaultValue.isSet);
    ASSERT_NE(record->maximumCallback, nullptr);
    int32_t maximum = 0;
    record->maximumCallback(&maximum, qz::PropertyAccess());
    EXPECT_EQ(maximum, 42);

    // A class below starts from its base's override. The vector may grow: records resolve by index.
    const int32_t third = thirdList().regular().entry(1).rangeOverrideIndex;
    // A shared index would let a change made for the third class show in the derived one, so the
    // two must differ.
    ASSERT_NE(third, index);
    const qz::PropertyRangeOverride* copy = qz::rangeOverrideAt(third);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->minimum.asInt(), 3);
    EXPECT_EQ(copy->maximumCallback, qz::rangeOverrideAt(index)->maximumCallback);
    EXPECT_EQ(derivedList().regular().entry(1).rangeOverrideIndex, index);
}

TEST(PropertyList, RangeOverrideOfADoubleStoresDoubles) {
    // The override index goes into this local copy, so the shared base list keeps -1 for the other
    // tests.
    PropertyList list(baseList());
    const qz::PropertyRangeOverrideRef ref = list.overrideRange("value-double").setMinimum(3);
    // The integer 3 passed above is converted according to this type code, so the record holds
    // 3.0. Parts without a setter call come from the descriptor: maximum 2.5, default 1.0 and
    // three digits.
    EXPECT_EQ(ref.typeCode, qz::PropertyTypeFloat);
    const qz::PropertyRangeOverride* record = ref.get();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->minimum.asDouble(), 3.0);
    EXPECT_EQ(record->maximum.asDouble(), 2.5);
    EXPECT_TRUE(record->defaultValue.isSet);
    EXPECT_EQ(record->defaultValue.asDouble(), 1.0);
    EXPECT_TRUE(record->hasDigits);
    EXPECT_EQ(record->digits, 3);
    EXPECT_FALSE(record->hasSoftRange);
    // The shared descriptor's limits are untouched.
    EXPECT_EQ(listDescriptors().valueDouble.getRange().minimum.value, 0.5);
}

TEST(PropertyList, RangeOverrideOfAMissingKeyIsASafeNullHandle) {
    PropertyList list(baseList());
    // The total is taken first to show that a failed lookup adds no record, even though two
    // setters are chained onto its result.
    const int32_t before = qz::rangeOverrideCount();
    const qz::PropertyRangeOverrideRef ref =
        list.overrideRange("missing").setMinimum(0).setMaximumCallback(nullptr);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(ref.index, -1);
    EXPECT_EQ(qz::rangeOverrideCount(), before);
    // Adding 5 to the count puts the index past the last record. Here get() answers null and the
    // setter below does nothing, the same as for index -1.
    const qz::PropertyRangeOverrideRef outside{nullptr, qz::rangeOverrideCount() + 5, qz::PropertyTypeInt};
    EXPECT_EQ(outside.get(), nullptr);
    outside.setMinimum(1);
    // Attached properties are found in the attached table.
    EXPECT_NE(list.overrideRange("weight").get(), nullptr);
    EXPECT_NE(list.attachedTable().entry(0).rangeOverrideIndex, -1);
}

TEST(CompositeProperty, FieldsAreLinkedUnderTheirFirstComposite) {
    using Items = ItemsProperty;
    Items outer("items", &itemsOf, &itemsOf);
    ItemChildren children("children", &Item::children, &Item::children);
    ItemIdField id("id", &Item::id, &Item::id);
    IntMember text("text", &Target::setCount, &Target::getCount);
    // The first add fixes owner, index and depth, so the order here produces the indexes 0, 1 and
    // 2 in the table below.
    outer.addSubProperty(&id);
    outer.addSubProperty(&text);
    outer.addSubProperty(&children);
    struct Case {
        const qz::PropertyBase* field;
        int32_t index;
    };
    const Case fields[] = {{&id, 0}, {&text, 1}, {&children, 2}};
    for (const Case& c : fields) {
        EXPECT_EQ(c.field->ownerComposite, &outer);
        EXPECT_EQ(c.field->index, c.index);
        EXPECT_EQ(c.field->depth, 1); // the composite itself is still at depth 0
        EXPECT_EQ(c.field->insideComposite, 1);
    }
    // A composite nested in another is not a top-level one, although it can hold fields itself.
    // The outer one gets that mark at the end, when a class list takes it.
    EXPECT_EQ(children.topLevelComposite, 0);

    // Shared with a second composite: the first owner, index and depth stay.
    outer.cacheWord = 7;
    children.addSubProperty(&id);
    EXPECT_EQ(id.ownerComposite, &outer);
    EXPECT_EQ(id.index, 0);
    // Being listed in two composites is not recursion. The mark needs a composite that lists
    // itself, as the next step does.
    EXPECT_EQ(id.recursive, 0);
    EXPECT_EQ(children.subProperties().count(), 1);
    // The list inside an element lists itself below: recursive.
    children.addSubProperty(&children);
    EXPECT_EQ(children.recursive, 1);
    EXPECT_EQ(children.ownerComposite, &outer);
    EXPECT_EQ(outer.cacheWord, 7u);
    // Adding a field resets the cached word of the composite that receives it. The two adds to the
    // nested list left the outer 7 in place, and this one clears it, even though the field was
    // already listed.
    outer.addSubProperty(&text);
    EXPECT_EQ(outer.cacheWord, 0u);

    // Added to a class list, the composite is a top-level composite at depth 1.
    PropertyList list;
    // The list raises the composite's depth from 0 to 1. Its fields were linked while it was still
    // 0, which is how they came to have depth 1 themselves.
    list.add(&outer);
    EXPECT_EQ(outer.depth, 1);
    EXPECT_EQ(outer.topLevelComposite, 1);
}

TEST(CompositeProperty, OwnerCycleStopsTheRecursionWalk) {
    ItemChildren a("a", &Item::children, &Item::children);
    ItemChildren b("b", &Item::children, &Item::children);
    ItemIdField id("id", &Item::id, &Item::id);
    // After these two calls each composite is the other's owner. Climbing from a leads to b, then
    // to a again, so the later adds return only if the walk up the owners notices the cycle.
    a.addSubProperty(&b);
    b.addSubProperty(&a);
    a.addSubProperty(&id);
    b.addSubProperty(&id);
    EXPECT_EQ(id.recursive, 0);
    EXPECT_EQ(a.recursive, 0);
    // Sitting below b did not mark a as recursive, as the line above shows. Adding it directly to
    // itself does.
    a.addSubProperty(&a);
    EXPECT_EQ(a.recursive, 1);
}

TEST(CompositeProperty, FieldsNeverKeepASwitchTheirCompositeHasClear) {
    struct Case {
        uint8_t first;
        uint8_t second;
    };
    const Case cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (const Case& c : cases) {
        // New descriptors are built for every case because adding a field changes its switches for
        // good.
        SizeProperty size("size", &Target::setSize, &Target::getSize);
        size.firstSwitch = c.first;
        size.secondSwitch = c.second;
        SizeField field("min-width", &SizeRecord::minWidth, &SizeRecord::minWidth);
        // The field must start with both switches on, before it is added. A result of 0 can then
        // come only from the composite: with {1, 0} the field ends as 1 and 0.
        field.firstSwitch = field.secondSwitch = 1; // a field that would allow both on its own
        size.addSubProperty(&field);
        EXPECT_EQ(field.firstSwitch, c.first);
        EXPECT_EQ(field.secondSwitch, c.second);
    }
}

// Reference access and in-place write follow the form in which the owner hands its record over.
TEST(CompositeProperty, FieldsTakeTheirAccessFromTheOwnersForm) {
    IntMember topLevel("count", &Target::setCount, &Target::getCount);
    SizeField byConstReference("min-width", &SizeRecord::minWidth, &SizeRecord::minWidth);
    StyleSizeField byCopy("size", &StyleRecord::setSize, &StyleRecord::getSize);
    // The third template argument, a non-const reference, says that the owner hands out the record
    // itself. That keeps both switches on, whereas a const reference loses the second and a copy
    // loses both.
    Detail<int32_t SizeRecord::*, int32_t SizeRecord::*, SizeRecord&> inPlace(
        "max-width", &SizeRecord::maxWidth, &SizeRecord::maxWidth);
    struct Case {
        const qz::PropertyBase* field;
        uint8_t first, second;
    };
    for (const Case& c :
         {Case{&topLevel, 1, 1}, Case{&inPlace, 1, 1}, Case{&byConstReference, 1, 0}, Case{&byCopy, 0, 0}}) {
        SCOPED_TRACE(c.field->getName().view());
        EXPECT_EQ(c.field->firstSwitch, c.first);
        EXPECT_EQ(c.field->secondSwitch, c.second);
    }
}

TEST(InflateTarget, AnswersTheMemberSubWidget) {
    ListDescriptors& d = listDescriptors();
    Panel panel;
    // The answer is the address of the member inside this very panel, so the target can be changed
    // through it.
    EXPECT_EQ(d.header.getTarget(&panel), &panel.header);
    EXPECT_EQ(d.content.getTarget(&panel), &panel.body);
    EXPECT_EQ(d.header.getName(), "header");
    EXPECT_EQ(d.header.fourthText, "header");
    EXPECT_TRUE(d.header.firstText.empty());
    EXPECT_EQ(d.header.targetFlag, 1);
    // The two template instances have different type ids but the same class name, so code that
    // must tell them apart has to use the id. Both can still be recognised through the base's id.
    EXPECT_NE(d.header.getTypeID(), d.content.getTypeID());
    EXPECT_STREQ(d.header.getClassName(), d.content.getClassName());
    EXPECT_TRUE(d.content.isOfTypeID(qz::InflateTargetBase::staticTypeID()));
}

} // namespace
