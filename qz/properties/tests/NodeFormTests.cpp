// The node form of property values: what each value type reads from every kind of qz::Value (refusals
// leave the target unchanged), what it writes, the rule for enumeration texts that name nothing, and
// composites without hooks.
#include "PropertyFixtures.h"

#include "jx/Hash.h"
#include "qz/base/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

using namespace fixture;
using qz::PropertyAccess;
using qz::Value;

// Stores addresses, so the property and the target must outlive the returned access; the tests use
// named objects or the shared descriptors for both.
PropertyAccess accessOf(const qz::PropertyBase& property, Target& target) {
    PropertyAccess a;
    a.property = &property;
    a.target = &target;
    return a;
}

// Same kind and same text: enough to tell every value of the forms apart.
void expectSameValue(const Value& actual, const Value& expected) {
    EXPECT_EQ(actual.type(), expected.type());
    EXPECT_EQ(actual.toString().view(), expected.toString().view());
}

// One value read into a fresh target. A refused value must leave the target as the seed made it.
struct ReadCase {
    const char* what;
    const qz::PropertyBase* property;
    // May be null. The refused cases all seed a value of their own, so that a reader which resets
    // its target before refusing is caught.
    void (*seed)(Target&);
    void (*input)(Value&);
    bool accepted;
    void (*expected)(Value&); // the node form written back afterwards; unused when refused
};

// Acceptance is not the same as understanding the content. The text maybe sets a bool to false, a
// double sets an id to 0, and Center leaves an enumeration as it was, all with true as the result.
// Colours are stricter: #abc is read, but red is refused.
TEST(NodeForm, ReadsEachValueTypeFromTheKindsItAccepts) {
    const Descriptors& d = descriptors();
    // Doubles are cut towards zero: 12.9 becomes 12 and -2.5 becomes -2. Integers keep the low
    // bits of the target's width: 2^32 + 7 leaves 7, 70000 - 65536 leaves 4464 for 16 bits, 300 -
    // 256 leaves 44 for 8 bits. In #abc each digit is doubled, a to 0xaa, and alpha is 0xff unless
    // a fourth digit gives it.
    const ReadCase cases[] = {
        {"int from text", &d.count, [](Target& t) { t.count = 77; }, [](Value& v) { v.setString("12"); },
         false, nullptr},
        {"int from 12.9", &d.count, nullptr, [](Value& v) { v.setDouble(12.9); }, true,
         [](Value& v) { v.setInt(12); }},
        {"int from -2.5", &d.count, nullptr, [](Value& v) { v.setDouble(-2.5); }, true,
         [](Value& v) { v.setInt(-2); }},
        {"int from int64 2^32+7", &d.count, nullptr, [](Value& v) { v.setInt64((uint64_t(1) << 32) + 7); },
         true, [](Value& v) { v.setInt(7); }},
        {"int from bool", &d.count, [](Target& t) { t.count = 77; }, [](Value& v) { v.setBool(1); }, false,
         nullptr},
        {"int16 keeps the low bits", &d.small, nullptr, [](Value& v) { v.setInt(70000); }, true,
         [](Value& v) { v.setInt(int16_t(70000 & 0xFFFF)); }},
        {"uint8 keeps the low byte", &d.byte, nullptr, [](Value& v) { v.setInt(300); }, true,
         [](Value& v) { v.setInt(44); }},
        {"float from int", &d.ratio, nullptr, [](Value& v) { v.setInt(3); }, true,
         [](Value& v) { v.setDouble(3.0); }},
        {"double from text", &d.amount, [](Target& t) { t.amount = 1.5; }, [](Value& v) { v.setString("2"); },
         false, nullptr},
        {"bool YES", &d.flag, nullptr, [](Value& v) { v.setString("YES"); }, true,
         [](Value& v) { v.setBool(1); }},
        {"bool no", &d.flag, [](Target& t) { t.flag = true; }, [](Value& v) { v.setString("no"); }, true,
         [](Value& v) { v.setBool(0); }},
        {"bool 2", &d.flag, nullptr, [](Value& v) { v.setString("2"); }, true,
         [](Value& v) { v.setBool(1); }},
        {"bool maybe", &d.flag, [](Target& t) { t.flag = true; }, [](Value& v) { v.setString("maybe"); },
         true, [](Value& v) { v.setBool(0); }},
        {"bool 0.0", &d.flag, [](Target& t) { t.flag = true; }, [](Value& v) { v.setDouble(0.0); }, true,
         [](Value& v) { v.setBool(0); }},
        {"bool from colour", &d.flag, [](Target& t) { t.flag = true; },
         [](Value& v) { v.setColor(jx::Color()); }, false, nullptr},
        {"bool from null", &d.flag, [](Target& t) { t.flag = true; }, [](Value& v) { v.setNull(); }, false,
         nullptr},
        {"id from null", &d.id, [](Target& t) { t.id = 5; }, [](Value& v) { v.setNull(); }, true,
         [](Value& v) { v.setUnsigned(0); }},
        {"id from text", &d.id, nullptr, [](Value& v) { v.setString("close-button"); }, true,
         [](Value& v) { v.setUnsigned(jx::hashId("close-button")); }},
        {"id from empty text", &d.id, [](Target& t) { t.id = 5; }, [](Value& v) { v.setString(""); }, true,
         [](Value& v) { v.setUnsigned(0); }},
        {"id from double", &d.id, [](Target& t) { t.id = 5; }, [](Value& v) { v.setDouble(9.0); }, true,
         [](Value& v) { v.setUnsigned(0); }},
        {"id from identifier", &d.id, nullptr, [](Value& v) { v.setUnsigned(0xDEADBEEF); }, true,
         [](Value& v) { v.setUnsigned(0xDEADBEEF); }},
        {"colour #abc", &d.color, nullptr, [](Value& v) { v.setString("#abc"); }, true,
         [](Value& v) { v.setColor(jx::Color(0xaa, 0xbb, 0xcc, 0xff)); }},
        {"colour #abcd", &d.color, nullptr, [](Value& v) { v.setString("#abcd"); }, true,
         [](Value& v) { v.setColor(jx::Color(0xaa, 0xbb, 0xcc, 0xdd)); }},
        {"colour red", &d.color, [](Target& t) { t.color = jx::Color(1, 2, 3); },
         [](Value& v) { v.setString("red"); }, false, nullptr},
        {"colour from double", &d.color, [](Target& t) { t.color = jx::Color(1, 2, 3); },
         [](Value& v) { v.setDouble(1.0); }, false, nullptr},
        {"colour from int word", &d.color, nullptr, [](Value& v) { v.setInt(0x11223344); }, true,
         [](Value& v) { v.setColor(jx::Color::fromWord(0x11223344)); }},
        {"text from bool", &d.label, nullptr, [](Value& v) { v.setBool(1); }, true,
         [](Value& v) { v.setString("true"); }},
        {"text from null", &d.label, [](Target& t) { t.label = "keep"; }, [](Value& v) { v.setNull(); },
         false, nullptr},
        {"enum Center names nothing", &d.align, [](Target& t) { t.align = qz::TextAlign::Right; },
         [](Value& v) { v.setString("Center"); }, true, [](Value& v) { v.setString("right"); }},
        {"enum center", &d.align, nullptr, [](Value& v) { v.setString("center"); }, true,
         [](Value& v) { v.setString("center"); }},
        {"enum from int", &d.align, [](Target& t) { t.align = qz::TextAlign::Right; },
         [](Value& v) { v.setInt(2); }, false, nullptr},
        {"gravity with two spaces", &d.gravity, nullptr, [](Value& v) { v.setString("left  top"); }, true,
         [](Value& v) { v.setString("left top"); }},
        {"gravity with an unknown word", &d.gravity, nullptr, [](Value& v) { v.setString("left sideways"); },
         true, [](Value& v) { v.setString("left"); }},
        {"gravity naming nothing", &d.gravity, [](Target& t) { t.gravity = qz::Gravity::Bottom; },
         [](Value& v) { v.setString("sideways"); }, true, [](Value& v) { v.setString("bottom"); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Target target;
        if (c.seed) c.seed(target);
        const PropertyAccess a = accessOf(*c.property, target);
        Value before;
        // The target's state is compared in its written form, which lets one loop serve every
        // value type. before has to be taken ahead of readValue, as it is what a refused read must
        // leave behind.
        c.property->writeValue(a, before, false);
        Value in;
        c.input(in);
        EXPECT_EQ(c.property->readValue(a, in), c.accepted);
        Value after;
        c.property->writeValue(a, after, false);
        if (!c.accepted) {
            expectSameValue(after, before);
            // Refused cases have no expected function, so the loop must move on before the call
            // through that pointer.
            continue;
        }
        Value expected;
        c.expected(expected);
        expectSameValue(after, expected);
    }
}

// A text that names nothing keeps the current value, or sets 0 when the current value is the default.
TEST(NodeForm, EnumTextNamingNothingAtTheDefaultSetsZero) {
    // The test needs a descriptor of its own, since setDefault changes it and the shared
    // descriptors are handed out as const and serve other tests.
    Detail<void (Target::*)(qz::TextAlign), qz::TextAlign (Target::*)() const> align(
        "text-align", &Target::setAlign, &Target::getAlign);
    align.setDefault(qz::TextAlign::Right);
    Target target;
    target.align = qz::TextAlign::Right;
    Value in;
    // The empty text matches no row. The current value equals the default, Right, so it becomes 0,
    // which is Undefined; in the table above, Center left Right in place.
    in.setString("");
    EXPECT_TRUE(align.readValue(accessOf(align, target), in));
    EXPECT_EQ(target.align, qz::TextAlign::Undefined);
}

TEST(NodeForm, WritesNullAtTheDefaultUnlessAStaticGetterAnswers) {
    IntMember count("count", &Target::setCount, &Target::getCount);
    Target target;
    const PropertyAccess a = accessOf(count, target);
    Value out;
    // An old string in out shows that the write sets the kind as well as the content.
    out.setString("old");
    count.writeValue(a, out, false);
    expectSameValue(out, Value(Value::kInt)); // no default: the value itself
    // The target's count is 0, so it now equals the default and is written as null.
    count.setDefault(0);
    count.writeValue(a, out, false);
    EXPECT_TRUE(out.isNull());
    count.staticGetter = [](const Target*) { return 0; };
    // Differs from the call before in the static getter and in the true passed as third argument.
    // The answer 0 equals the default, yet it is written as an int and not as null.
    count.writeValue(a, out, true);
    expectSameValue(out, Value(Value::kInt));
}

TEST(NodeForm, EnumerationsWriteTheirRowName) {
    Target target;
    const Descriptors& d = descriptors();
    const PropertyAccess a = accessOf(d.align, target);
    Value out;
    d.align.writeValue(a, out, false);
    EXPECT_EQ(out.type(), Value::kString);
    EXPECT_EQ(out.toString().view(), "undefined");
    target.align = static_cast<qz::TextAlign>(9);
    d.align.writeValue(a, out, false);
    // A value without a row gives an empty string, which stays distinct from the null written at
    // the default.
    EXPECT_EQ(out.type(), Value::kString);
    EXPECT_TRUE(out.toString().empty());
}

TEST(NodeForm, CompositeWithoutHooksWritesNullAndRefusesReads) {
    Target target;
    target.setSize(SizeRecord{});
    // Forgets anything recorded by the setup above, so that the check at the end sees the write
    // and the two reads alone.
    target.sizeCalls.clear();
    const Descriptors& d = descriptors();
    const PropertyAccess a = accessOf(d.size, target);
    Value out;
    out.setInt(3);
    d.size.writeValue(a, out, false);
    EXPECT_TRUE(out.isNull());
    // An empty array and then an int are both refused: without hooks, neither kind of input gets
    // through to the target.
    Value in(Value::kArray);
    EXPECT_FALSE(d.size.readValue(a, in));
    in.setInt(1);
    EXPECT_FALSE(d.size.readValue(a, in));
    EXPECT_TRUE(target.sizeCalls.empty());
}

// Replaces whatever v held with a new array and appends the numbers in order. addNew appends an
// element and returns a pointer to it, which is filled at once.
void intArray(Value& v, std::initializer_list<int32_t> numbers) {
    v = Value(Value::kArray);
    for (const int32_t n : numbers)
        v.getArray()->addNew()->setInt(n);
}

// Insets from a node value at a DPI ratio of 96 to 192. A refused value leaves the output as it was.
TEST(NodeForm, InsetsFromEachAcceptedShape) {
    struct Case {
        const char* what;
        void (*input)(Value&);
        bool accepted;
        jx::EdgeInset expected; // left, top, right, bottom
    };
    // No accepted result has -1 on any side, so the comparison at the end tells an untouched
    // output from a written one. The empty braces in the refused cases are not compared.
    const jx::EdgeInset seed{-1, -1, -1, -1};
    // The ratio 96 to 192 doubles plain numbers: 3 gives 6, 1.25 gives 2.5 and rounds to 3, and
    // 40000 gives 80000, which is held at 32767, the largest signed 16-bit value.
    const Case cases[] = {
        {"four: top, right, bottom, left",
         [](Value& v) {
             // The input runs clockwise from the top while EdgeInset starts at the left: top 1,
             // right 2, bottom 3, left 4 become left 8, top 2, right 4, bottom 6.
             intArray(v, {1, 2, 3, 4});
         },
         true,
         {8, 2, 4, 6}},
        {"two: vertical, horizontal",
         [](Value& v) {
             // Vertical comes first: 4 gives 8 for top and bottom, 8 gives 16 for left and right.
             intArray(v, {4, 8});
         },
         true,
         {16, 8, 16, 8}},
        {"an int", [](Value& v) { v.setInt(3); }, true, {6, 6, 6, 6}},
        {"a double rounds half away from zero", [](Value& v) { v.setDouble(1.25); }, true, {3, 3, 3, 3}},
        {"a length in device pixels and a null element",
         [](Value& v) {
             // 5px is already in device pixels and is not doubled. The second element stays null
             // as addNew made it and counts as 0, so left and right are 0.
             v = Value(Value::kArray);
             v.getArray()->addNew()->setString("5px");
             v.getArray()->addNew();
         },
         true,
         {0, 5, 0, 5}},
        {"saturates to 16 bits", [](Value& v) { v.setInt(40000); }, true, {32767, 32767, 32767, 32767}},
        {"three numbers",
         [](Value& v) {
             // Lists of four and of two numbers are read; three are refused as a whole, with no
             // side filled in.
             intArray(v, {1, 2, 3});
         },
         false,
         {}},
        {"a string", [](Value& v) { v.setString("4"); }, false, {}},
        {"null", [](Value&) {}, false, {}},
        {"a bool", [](Value& v) { v.setBool(1); }, false, {}},
    };
    for (const Case& c : cases) {
        Value in;
        c.input(in);
        jx::EdgeInset out = seed;
        EXPECT_EQ(qz::readInsetFromValue(in, qz::DpiRatio{96, 192}, out), c.accepted) << c.what;
        EXPECT_EQ(out, c.accepted ? c.expected : seed) << c.what;
    }
}

} // namespace
