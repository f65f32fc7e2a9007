// Descriptor base: fields after construction, node keys and their hashes, and the run-time type identity
// of every descriptor class (names, chains, depths, type tests).
#include "PropertyFixtures.h"

#include "PropertyOracle.inc"
#include "jx/Hash.h"
#include "qz/properties/InflateTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fixture;
using qz::TypedObject;
using qz::TypeID;

// The descriptor is a local one, so nothing another test does to the shared descriptors can alter
// the values read here.
TEST(PropertyBase, FreshDescriptorHasNoLinkageAndBothSwitchesOn) {
    const IntMember property("text-direction", &Target::setCount, &Target::getCount);
    // Name and node key both start as the constructor's string, and the hash is taken from that
    // same string.
    EXPECT_EQ(property.getName(), "text-direction");
    EXPECT_EQ(property.getNodeKey(), "text-direction");
    EXPECT_EQ(property.getKeyHash(), jx::hashId("text-direction"));
    EXPECT_EQ(property.getTypeCode(), qz::PropertyTypeInt);
    EXPECT_EQ(property.index, -1);
    EXPECT_EQ(property.depth, 0);
    EXPECT_EQ(property.ownerComposite, nullptr);
    EXPECT_EQ(property.firstSwitch, 1);
    EXPECT_EQ(property.secondSwitch, 1);
    EXPECT_EQ(property.thirdFurtherFlag, 1);
    EXPECT_EQ(property.recursive, 0);
    EXPECT_TRUE(property.displayName.empty());
    EXPECT_EQ(property.availability, nullptr);
}

// Compares the stored hash with a table of expected values. Sign extension matters only for key
// bytes of 0x80 and above: such a byte enters the hash as a negative number, so its upper 24 bits
// are ones instead of zeros. Plain ASCII keys hash the same either way.
TEST(PropertyBase, KeyHashMatchesSignExtendingFnv1a) {
    for (const KeyHashCase& c : kKeyHashes) {
        // Pointer and length are passed together, so the key does not depend on a terminating zero
        // and may contain zero bytes.
        const jx::ImmutableString key(c.key, c.length);
        // PrintToString escapes unprintable bytes, which keeps the failure message readable for
        // keys that are not plain text.
        SCOPED_TRACE(testing::PrintToString(std::string(c.key, c.length)));
        const IntMember property(key, &Target::setCount, &Target::getCount);
        EXPECT_EQ(property.getKeyHash(), c.hash);
    }
}

TEST(PropertyBase, KnownHashVectors) {
    struct Case {
        const char* key;
        uint32_t hash;
    };
    // The values for "a" and "foobar" are the published 32-bit FNV-1a results. They pin the
    // function itself, independently of the oracle table.
    const Case cases[] = {{"", 0u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
    for (const Case& c : cases)
        EXPECT_EQ(qz::propertyKeyHash(c.key), c.hash) << c.key;
}

// The name and the node key are separate after construction: changing the key must recompute the
// hash and leave the name alone.
TEST(PropertyBase, SetNodeKeyChangesKeyAndHashButNotName) {
    IntMember property("value-double", &Target::setCount, &Target::getCount);
    property.setNodeKey("value");
    EXPECT_EQ(property.getName(), "value-double");
    EXPECT_EQ(property.getNodeKey(), "value");
    EXPECT_EQ(property.getKeyHash(), qz::propertyKeyHash("value"));
    // A default-constructed key must give hash 0, not the FNV-1a starting value 0x811c9dc5.
    property.setNodeKey(jx::ImmutableString());
    EXPECT_EQ(property.getKeyHash(), 0u);
}

TEST(PropertyBase, HintBitsSetAndClear) {
    IntMember property("opacity", &Target::setCount, &Target::getCount);
    // The mask 0x30 sets bits 0x10 and 0x20 together. Clearing 0x10 must then leave 0x20 alone,
    // which also shows that no other hint bit was set at construction.
    property.setHintBits(0x30, true);
    property.setHintBits(0x10, false);
    EXPECT_EQ(property.hintFlags, 0x20u);
}

// The chain of class names and identities of an object, from TypedObject down.
struct Chain {
    // Held as std::string so that comparing two vectors compares the text and not the addresses of
    // the names.
    std::vector<std::string> names;
    std::vector<TypeID> ids;
};

// Collects both chains of an object. The two chain calls receive a bare pointer without a length,
// so the buffers must be sized from the depth beforehand. Depth counts the steps below
// TypedObject, hence the extra one: the enumeration descriptor has depth 5 and fills 6 entries.
Chain chainOf(const TypedObject& object) {
    const int length = object.getTypeDepth() + 1;
    std::vector<const char*> names(static_cast<size_t>(length));
    Chain chain;
    chain.ids.resize(static_cast<size_t>(length));
    object.getClassNameChain(names.data());
    object.getTypeIDChain(chain.ids.data());
    for (const char* name : names)
        chain.names.emplace_back(name);
    return chain;
}

// The expected template names keep the parameter names as written, with no actual types filled in,
// so every instance of one template reports the same text.
const char* const kMapped = "QZOBJECT_TEMPLATE(PropertyMappedT<MappedT>)";
const char* const kTyped = "QZOBJECT_TEMPLATE(PropertyT<ValueT>)";
const char* const kDetail = "QZOBJECT_TEMPLATE(PropertyDetailT<SetFuncT, GetFuncT, ParentReturnT>)";

// Adds getTarget and nothing about its type, so at run time it still identifies itself as
// InflateTargetBase. The chain test relies on this to get an object whose chain ends at that base.
class NamedTarget : public qz::InflateTargetBase {
public:
    using InflateTargetBase::InflateTargetBase;
    void* getTarget(void* owner) const override { return owner; }
};

TEST(PropertyIdentity, ChainsAndDepthsOfEveryDescriptorClass) {
    Descriptors& d = descriptors();
    const qz::InflateTargetT<InsetRecord Target::*> inflate("layout", &Target::insets, 1);
    const NamedTarget named("textfield", 0);
    struct Case {
        const char* what;
        const TypedObject* object;
        std::vector<std::string> names;
    };
    // Each list runs from the root to the object's own class. A composite has MultiPropertyBase
    // where a scalar has the mapped template. An enumeration keeps the mapped template and adds
    // EnumPropertyBase, and flags add one more level, giving 7 names and depth 6.
    const std::vector<Case> cases = {
        {"scalar", &d.count, {"TypedObject", "PropertyBase", kMapped, kTyped, kDetail}},
        {"composite", &d.size, {"TypedObject", "PropertyBase", "MultiPropertyBase", kTyped, kDetail}},
        {"enumeration",
         &d.align,
         {"TypedObject", "PropertyBase", kMapped, "EnumPropertyBase", kTyped, kDetail}},
        {"flags",
         &d.gravity,
         {"TypedObject", "PropertyBase", kMapped, "EnumPropertyBase", "FlagsPropertyBase", kTyped, kDetail}},
        {"inflate target",
         &inflate,
         {"TypedObject", "InflateTargetBase", "QZOBJECT_TEMPLATE(InflateTargetT<GetFuncT>)"}},
        {"inflate base", &named, {"TypedObject", "InflateTargetBase"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Chain chain = chainOf(*c.object);
        EXPECT_EQ(chain.names, c.names);
        EXPECT_EQ(c.object->getTypeDepth(), static_cast<int>(c.names.size()) - 1);
        EXPECT_EQ(std::string(c.object->getClassName()), c.names.back());
        // The ends of the identity chain are fixed: the object's own identity comes last and the
        // root's comes first. Each identity in between must also pass the type test.
        EXPECT_EQ(chain.ids.back(), c.object->getTypeID());
        EXPECT_EQ(chain.ids.front(), TypedObject::staticTypeID());
        for (TypeID id : chain.ids)
            EXPECT_TRUE(c.object->isOfTypeID(id));
    }
}

TEST(PropertyIdentity, EnumerationDescriptorIsOfItsBasesOnly) {
    const auto& align = descriptors().align;
    using AlignT = std::remove_cvref_t<decltype(align)>;
    // The mapped base is the int64_t instance although the value type is TextAlign: enumeration
    // values travel as 64-bit integers, while PropertyT keeps the real enumeration type.
    const TypeID yes[] = {TypedObject::staticTypeID(),
                          qz::PropertyBase::staticTypeID(),
                          qz::EnumPropertyBase::staticTypeID(),
                          qz::PropertyMappedT<int64_t>::staticTypeID(),
                          qz::PropertyT<qz::TextAlign>::staticTypeID(),
                          AlignT::staticTypeID()};
    for (TypeID id : yes)
        EXPECT_TRUE(align.isOfTypeID(id));
    // The refused types are near relatives: the composite branch, the flags class one level
    // further down, and PropertyT over a different enumeration.
    EXPECT_FALSE(align.isOfTypeID(qz::MultiPropertyBase::staticTypeID()));
    EXPECT_FALSE(align.isOfTypeID(qz::FlagsPropertyBase::staticTypeID()));
    EXPECT_FALSE(align.isOfTypeID(qz::PropertyT<qz::BlendMode>::staticTypeID()));
    EXPECT_EQ(qz::typedCast<qz::EnumPropertyBase>(&align), &align);
    // Going through PropertyBase first makes this a real run-time question, since
    // MultiPropertyBase also derives from PropertyBase. A mismatch must give null.
    EXPECT_EQ(qz::typedCast<qz::MultiPropertyBase>(static_cast<const qz::PropertyBase*>(&align)), nullptr);
}

// Because class names are shared between template instances, code that must tell two descriptors
// apart has to compare identities, not names.
TEST(PropertyIdentity, TemplateInstancesShareNamesNotIdentities) {
    const Descriptors& d = descriptors();
    // Two detail classes over different value types.
    EXPECT_STREQ(d.count.getClassName(), d.amount.getClassName());
    // count holds int32_t and amount holds double, so the detail classes differ although their
    // names match.
    EXPECT_NE(d.count.getTypeID(), d.amount.getTypeID());
    // Two detail classes over the same value type share their PropertyT and PropertyMappedT identities.
    EXPECT_NE(d.count.getTypeID(), d.tag.getTypeID());
    // tag goes through free functions and count through member functions. That alone makes their
    // detail classes different, yet both sit on PropertyT over int32_t.
    EXPECT_TRUE(d.tag.isOfTypeID(qz::PropertyT<int32_t>::staticTypeID()));
    // small has an int16_t value that is mapped to int32_t, so it shares the mapped base with
    // count but not the PropertyT base.
    EXPECT_TRUE(d.small.isOfTypeID(qz::PropertyMappedT<int32_t>::staticTypeID()));
    EXPECT_FALSE(d.small.isOfTypeID(qz::PropertyT<int32_t>::staticTypeID()));
    EXPECT_NE(qz::PropertyT<int32_t>::staticTypeID(), qz::PropertyT<double>::staticTypeID());
}

TEST(PropertyIdentity, TypeCodesFollowTheValueType) {
    const Descriptors& d = descriptors();
    struct Case {
        const qz::PropertyBase* property;
        int32_t code;
    };
    // Several value types share one code: 32-bit, 16-bit and 8-bit integers are all Int, and both
    // float and double are Float. A record and a list are both Composite.
    const Case cases[] = {
        {&d.count, qz::PropertyTypeInt},       {&d.small, qz::PropertyTypeInt},
        {&d.byte, qz::PropertyTypeInt},        {&d.ratio, qz::PropertyTypeFloat},
        {&d.amount, qz::PropertyTypeFloat},    {&d.flag, qz::PropertyTypeBool},
        {&d.id, qz::PropertyTypeId},           {&d.color, qz::PropertyTypeColor},
        {&d.label, qz::PropertyTypeText},      {&d.align, qz::PropertyTypeEnum},
        {&d.gravity, qz::PropertyTypeFlags},   {&d.size, qz::PropertyTypeComposite},
        {&d.items, qz::PropertyTypeComposite},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.property->getTypeCode(), c.code) << c.property->getName().view();
        // The composite field must agree with the type code in both directions, set for size and
        // items and clear for the others.
        EXPECT_EQ(c.property->composite, c.code == qz::PropertyTypeComposite) << c.property->getName().view();
    }
    // The accessors of weight take a Container besides the child, which makes it attached. Those
    // of count take the target alone.
    EXPECT_EQ(d.weight.attached, 1);
    EXPECT_EQ(d.count.attached, 0);
}

} // namespace
