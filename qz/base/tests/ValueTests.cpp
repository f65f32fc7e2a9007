// Tagged value: construction by type, ownership of strings, objects and arrays, conversions, the sort
// order, and the reading of resource text (including views that are not NUL-terminated).
#include "qz/base/Value.h"

#include "qz/base/QZNodeArena.h"
#include "qz/base/TypedObject.h"

#include "jx/Color.h"
#include "jx/ImmutableString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts its live instances, so that ownership mistakes show up as a wrong count.
class Tracked : public qz::TypedObject {
    QZOBJECT(Tracked, qz::TypedObject)

public:
    Tracked() { ++alive; }
    ~Tracked() override { --alive; }
    static inline int alive = 0;
};

int32_t refCount(const jx::ImmutableString& s) {
    return s.buffer() ? s.buffer()->count.load() : 0;
}

TEST(Value, ConstructorByTypeGivesTheDefaults) {
    struct Case {
        int requested;
        uint8_t type;
        bool owned;
    };
    const Case cases[] = {
        {0, qz::Value::kNull, false},     {1, qz::Value::kString, false},   {2, qz::Value::kDouble, false},
        {3, qz::Value::kInt, false},      {4, qz::Value::kInt, false},      {5, qz::Value::kInt64, false},
        {6, qz::Value::kColor, false},    {7, qz::Value::kUnsigned, false}, {8, qz::Value::kObject, true},
        {9, qz::Value::kArrayRef, false}, {10, qz::Value::kArray, true},    {11, qz::Value::kNull, false},
        {-1, qz::Value::kNull, false},
    };
    for (const Case& c : cases) {
        qz::Value v(c.requested);
        EXPECT_EQ(v.type(), c.type) << c.requested;
        EXPECT_EQ(v.isOwned(), c.owned) << c.requested;
        EXPECT_EQ(v.getInt(), 0) << c.requested;
        EXPECT_EQ(v.getDouble(), 0.0) << c.requested;
        EXPECT_EQ(v.getObject(), nullptr) << c.requested;
    }
    qz::Value array(10);
    ASSERT_NE(array.getArray(), nullptr);
    EXPECT_EQ(array.getArray()->count(), 0);
    EXPECT_TRUE(qz::Value(1).toString().empty());
}

TEST(Value, StringReferencesAreCountedExactly) {
    jx::ImmutableString text("a shared text");
    ASSERT_EQ(refCount(text), 1);
    {
        qz::Value v;
        v.setString(text);
        EXPECT_EQ(refCount(text), 2);
        v.setString(text); // already a string: shares again, no leak
        EXPECT_EQ(refCount(text), 2);
        v.setNull();
        EXPECT_EQ(refCount(text), 1);
        v.setString(text);
        v.setInt(5); // replacing the content releases the string
        EXPECT_EQ(refCount(text), 1);
        v.setString(text);
    }
    EXPECT_EQ(refCount(text), 1); // the destructor released it

    jx::ImmutableString moved("moved into the value");
    const jx::ImmutableString::Buffer* buffer = moved.buffer();
    qz::Value fromMove(std::move(moved));
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.buffer(), nullptr);
    EXPECT_EQ(fromMove.toString().buffer(), buffer);
}

TEST(Value, CopyFromByType) {
    jx::ImmutableString text("copied");
    qz::Value str{jx::ImmutableString(text)};
    qz::Value copy;
    copy.copyFrom(str);
    EXPECT_EQ(copy.type(), qz::Value::kString);
    EXPECT_EQ(copy.toString().buffer(), str.toString().buffer()); // shared, not duplicated

    qz::Value b;
    b.setBool(0x100); // low byte 0
    copy.copyFrom(b);
    EXPECT_EQ(copy.type(), qz::Value::kBool);
    EXPECT_FALSE(copy.getBool());

    qz::Value big;
    big.setInt64(~uint64_t(0));
    copy.copyFrom(big);
    EXPECT_EQ(copy.getInt64(), ~uint64_t(0));

    qz::Value obj;
    obj.setObject(new Tracked());
    copy.copyFrom(obj);
    EXPECT_EQ(copy.type(), qz::Value::kObject);
    EXPECT_EQ(copy.getObject(), nullptr); // an owned object is never shared
    EXPECT_NE(obj.getObject(), nullptr);
    EXPECT_EQ(Tracked::alive, 1);
    obj.setNull();
    EXPECT_EQ(Tracked::alive, 0);

    qz::ValueArray shared;
    shared.addNew()->setInt(3);
    qz::Value ref;
    ref.setArrayRef(&shared);
    copy.copyFrom(ref);
    EXPECT_EQ(copy.type(), qz::Value::kArrayRef);
    EXPECT_EQ(copy.getArray(), &shared);

    qz::Value owned;
    owned.setArray(&shared, 0);
    copy.copyFrom(owned);
    ASSERT_EQ(copy.type(), qz::Value::kArray);
    EXPECT_NE(copy.getArray(), owned.getArray()); // deep copy
    EXPECT_EQ(copy.getArray()->get(0)->getInt(), 3);
    copy.copyFrom(qz::Value());
    EXPECT_TRUE(copy.isNull());
}

TEST(Value, CopyFromAnElementOfItsOwnArray) {
    qz::Value v;
    v.setFromText("7 eight 9");
    ASSERT_EQ(v.type(), qz::Value::kArray);
    v.copyFrom(*v.getArray()->get(1)); // the source dies with the array being replaced
    EXPECT_EQ(v.type(), qz::Value::kString);
    EXPECT_EQ(v.toString(), "eight");
    v.copyFrom(v); // self: unchanged
    EXPECT_EQ(v.toString(), "eight");
}

TEST(Value, MoveAndTakeFromLeaveTheSourceNull) {
    Tracked::alive = 0;
    qz::Value obj;
    obj.setObject(new Tracked());
    qz::Value moved;
    moved = std::move(obj);
    EXPECT_TRUE(obj.isNull());
    EXPECT_TRUE(moved.isOwned());
    EXPECT_EQ(Tracked::alive, 1);
    moved = std::move(moved); // self: nothing
    EXPECT_EQ(Tracked::alive, 1);

    qz::Value taker;
    taker.takeFrom(moved);
    EXPECT_TRUE(moved.isNull());
    EXPECT_TRUE(taker.isOwned());
    EXPECT_EQ(Tracked::alive, 1);
    taker.setNull();
    EXPECT_EQ(Tracked::alive, 0);

    // An owned array is taken over; one that the source did not own is deep-copied.
    qz::Value ownedArray(10);
    ownedArray.getArray()->addNew()->setInt(1);
    qz::ValueArray* original = ownedArray.getArray();
    taker.takeFrom(ownedArray);
    EXPECT_EQ(taker.getArray(), original);
    EXPECT_TRUE(ownedArray.isNull());

    qz::ValueArray external;
    external.addNew()->setInt(2);
    qz::Value unowned;
    unowned.setArray(&external, 2);
    EXPECT_FALSE(unowned.isOwned());
    taker.takeFrom(unowned);
    EXPECT_TRUE(unowned.isNull());
    EXPECT_TRUE(taker.isOwned());
    EXPECT_NE(taker.getArray(), &external);
    EXPECT_EQ(taker.getArray()->get(0)->getInt(), 2);
    EXPECT_EQ(external.count(), 1);

    jx::ImmutableString text("taken text");
    qz::Value s{jx::ImmutableString(text)};
    EXPECT_EQ(refCount(text), 2);
    taker.takeFrom(s);
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(refCount(text), 2); // moved, not duplicated
    taker.setNull();
    EXPECT_EQ(refCount(text), 1);
}

TEST(Value, SetObjectOwnsAndReplaces) {
    Tracked::alive = 0;
    qz::Value v;
    auto* first = new Tracked();
    v.setObject(first);
    v.setObject(first); // the same object: kept alive
    EXPECT_EQ(Tracked::alive, 1);
    EXPECT_EQ(v.getObject(), first);
    v.setObject(new Tracked()); // another: the old one goes first
    EXPECT_EQ(Tracked::alive, 1);
    EXPECT_EQ(v.toString(), "Tracked");
    EXPECT_EQ(v.getString(), "Tracked");
    EXPECT_EQ(v.type(), qz::Value::kObject); // getString does not turn an object into a string
    v.setObject(nullptr);
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(v.type(), qz::Value::kObject);
    EXPECT_TRUE(v.toString().empty());
}

TEST(Value, SetArrayModes) {
    qz::Value v;
    v.setArray(nullptr, 1);
    EXPECT_TRUE(v.isNull());
    v.setArray(nullptr, 2);
    EXPECT_TRUE(v.isNull());

    auto* adopted = new qz::ValueArray();
    adopted->addNew()->setDouble(1.5);
    v.setArray(adopted, 1);
    EXPECT_TRUE(v.isOwned());
    EXPECT_EQ(v.getArray(), adopted);
    v.setArray(adopted, 1); // the same array again must not free it
    ASSERT_EQ(v.getArray(), adopted);
    EXPECT_EQ(adopted->get(0)->getDouble(), 1.5);
    v.setNull(); // frees it with its elements (the leak checker confirms)

    qz::ValueArray external;
    v.setArray(&external, 7);
    EXPECT_EQ(v.type(), qz::Value::kArray);
    EXPECT_FALSE(v.isOwned());
    v.setNull(); // not deleted: `external` is still usable
    EXPECT_NE(external.addNew(), nullptr);
}

TEST(Value, GetStringConvertsNumbersInPlace) {
    qz::Value v;
    v.setDouble(0.5);
    EXPECT_EQ(v.toString(), "0.5");
    EXPECT_EQ(v.type(), qz::Value::kDouble); // toString does not change the value
    EXPECT_EQ(v.getString(), "0.5");
    EXPECT_EQ(v.type(), qz::Value::kString);

    qz::Value arr(10);
    EXPECT_TRUE(arr.getString().empty());
    EXPECT_EQ(arr.type(), qz::Value::kArray);
}

TEST(Value, ToStringByType) {
    struct Case {
        const char* name;
        void (*set)(qz::Value&);
        const char* text;
    };
    const Case cases[] = {
        {"null", [](qz::Value& v) { v.setNull(); }, ""},
        {"double", [](qz::Value& v) { v.setDouble(1234567.0); }, "1.23457e+06"},
        {"true", [](qz::Value& v) { v.setBool(1); }, "true"},
        {"false", [](qz::Value& v) { v.setBool(0); }, "false"},
        {"int", [](qz::Value& v) { v.setInt(-42); }, "-42"},
        {"int64 all ones", [](qz::Value& v) { v.setInt64(~uint64_t(0)); }, "18446744073709551615"},
        {"opaque colour", [](qz::Value& v) { v.setColor(jx::Color(0xff, 0x00, 0x80)); }, "#FF0080"},
        {"unsigned", [](qz::Value& v) { v.setUnsigned(4000000000u); }, "4000000000"},
        {"array", [](qz::Value& v) { v.setFromText("1 2"); }, ""},
    };
    for (const Case& c : cases) {
        qz::Value v;
        c.set(v);
        EXPECT_EQ(v.toString(), c.text) << c.name;
    }
}

TEST(Value, GetBoolOfStrings) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"Yes", true},    {"NO", false},  {"1", true},     {"0", false},
                          {"2", true},      {"abc", false}, {"", false},     {"TRUE", true},
                          {"fAlse", false}, {"-3", true},   {"0x10", false}, {" 7", true}};
    for (const Case& c : cases) {
        qz::Value v;
        v.setString(jx::ImmutableString(c.text));
        EXPECT_EQ(v.getBool(), c.expected) << '"' << c.text << '"';
    }
}

TEST(Value, NumericConversionsByType) {
    qz::Value v;
    v.setDouble(std::nan(""));
    EXPECT_FALSE(v.getBool());
    EXPECT_EQ(v.getInt(), 0);
    v.setDouble(-2.9);
    EXPECT_EQ(v.getInt(), -2);                 // truncated toward zero
    EXPECT_EQ(v.getInt64(), ~uint64_t(0) - 1); // negative values wrap
    v.setDouble(1e30);
    EXPECT_EQ(v.getInt(), std::numeric_limits<int32_t>::max()); // saturates instead of overflowing

    v.setInt(-1);
    EXPECT_EQ(v.getInt64(), ~uint64_t(0)); // sign-extended
    EXPECT_EQ(v.getDouble(), -1.0);
    EXPECT_EQ(v.getColor().toWord(), 0xFFFFFFFFu);

    v.setUnsigned(0x80000000u);
    EXPECT_EQ(v.getInt64(), 0x80000000u); // zero-extended
    EXPECT_EQ(v.getDouble(), 0.0);
    EXPECT_FALSE(v.getBool());

    v.setInt64(~uint64_t(0));
    EXPECT_EQ(v.getDouble(), 18446744073709551616.0);
    EXPECT_EQ(v.getInt(), -1); // the low 32 bits
    EXPECT_TRUE(v.getBool());

    v.setColor(jx::Color::fromWord(0x11223344u));
    EXPECT_EQ(v.getInt(), 0x11223344);
    EXPECT_FALSE(v.getBool());
    EXPECT_EQ(v.getDouble(), 0.0);

    v.setBool(1);
    EXPECT_EQ(v.getColor().toWord(), 0u);
    EXPECT_EQ(v.getInt(), 1);
}

TEST(Value, GetColor) {
    qz::Value v;
    v.setInt(0x12345678);
    EXPECT_EQ(v.getColor().toWord(), 0x12345678u);
    v.setString(jx::ImmutableString("#ff0000"));
    EXPECT_EQ(v.getColor().toWord(), 0xff0000ffu);
    v.setBool(1);
    EXPECT_EQ(v.getColor().toWord(), 0u);
    v.setString(jx::ImmutableString("not a colour"));
    EXPECT_EQ(v.getColor().toWord(), 0u);
}

// Strings that are slices of a longer text are not NUL-terminated: the number readers must stop at the
// end of the slice.
TEST(Value, NumbersFromStringSlicesStopAtTheSliceEnd) {
    const jx::ImmutableString whole("12345678.25e3");
    qz::Value v;
    v.setString(whole.slice(0, 3)); // "123", followed in memory by "45678..."
    EXPECT_EQ(v.getInt(), 123);
    EXPECT_EQ(v.getInt64(), 123u);
    EXPECT_EQ(v.getDouble(), 123.0);
    EXPECT_TRUE(v.getBool());
    v.setString(whole.slice(4, 6)); // "5678.2"
    EXPECT_DOUBLE_EQ(v.getDouble(), 5678.2);
}

TEST(Value, SetFromTextTypes) {
    struct Case {
        const char* text;
        uint8_t type;
        const char* asText; // toString of the result ("" for arrays and null)
    };
    const Case cases[] = {
        {"", qz::Value::kNull, ""},
        {"true", qz::Value::kBool, "true"},
        {"yes", qz::Value::kBool, "true"},
        {"false", qz::Value::kBool, "false"},
        {"no", qz::Value::kBool, "false"},
        {"TRUE", qz::Value::kString, "TRUE"},
        {"Yes", qz::Value::kString, "Yes"},
        {"42", qz::Value::kInt, "42"},
        {"+5", qz::Value::kInt, "5"},
        {"-17", qz::Value::kInt, "-17"},
        {"5.", qz::Value::kDouble, "5"},
        {"-.5", qz::Value::kDouble, "-0.5"},
        {"3.25  ", qz::Value::kDouble, "3.25"},
        {"12  ", qz::Value::kInt, "12"},
        {"12abc", qz::Value::kString, "12abc"},
        {" 5", qz::Value::kString, " 5"},
        {"-", qz::Value::kString, "-"},
        {".", qz::Value::kString, "."},
        {"1.2.3", qz::Value::kString, "1.2.3"},
        {"1e5", qz::Value::kString, "1e5"},
        {"hello world", qz::Value::kString, "hello world"},
        {"10 20 30", qz::Value::kArray, ""},
        {"1.5, 2", qz::Value::kArray, ""},
        {"12 abc", qz::Value::kArray, ""},
        {"12x y", qz::Value::kArray, ""},
        {"- 1", qz::Value::kString, "- 1"},
        {"7 ,", qz::Value::kArray, ""},
    };
    for (const Case& c : cases) {
        qz::Value v;
        v.setFromText(c.text);
        EXPECT_EQ(v.type(), c.type) << '"' << c.text << '"';
        EXPECT_EQ(v.toString(), c.asText) << '"' << c.text << '"';
    }
}

// Numbers in resource text read exactly as strtoll (clamped to 32 bits) and strtod read them, rounding,
// saturation, underflow and the sign of zero included.
TEST(Value, SetFromTextNumbersReadAsTheCLibraryDoes) {
    const std::string texts[] = {"0.1",
                                 "-0.0",
                                 "+2.5",
                                 "5.",
                                 ".5",
                                 "0.30000000000000004",
                                 "9007199254740993.0",
                                 "1.7976931348623157",
                                 "123456789012345678901234567890.5",
                                 "0." + std::string(320, '0') + "5",
                                 "0." + std::string(400, '0') + "1",
                                 std::string(400, '9') + ".0",
                                 "-" + std::string(400, '9') + ".",
                                 "2147483647",
                                 "2147483648",
                                 "-2147483649",
                                 "99999999999999999999",
                                 "-99999999999999999999",
                                 "+0",
                                 "007",
                                 "1.25   ",
                                 "4.35",
                                 "1.005",
                                 "-8.2",
                                 "123456.789012345",
                                 "0.00000000000001",
                                 "999999999999999999",
                                 "-000000000000000000012",
                                 "-999999999999999"};
    for (const std::string& text : texts) {
        qz::Value v;
        v.setFromText(text);
        if (text.find('.') == std::string::npos) {
            const long long expected = std::strtoll(text.c_str(), nullptr, 10);
            ASSERT_EQ(v.type(), qz::Value::kInt) << text;
            EXPECT_EQ(v.getInt(), std::clamp<long long>(expected, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()))
                << text;
        } else {
            const double expected = std::strtod(text.c_str(), nullptr);
            const double read = v.getDouble();
            ASSERT_EQ(v.type(), qz::Value::kDouble) << text;
            EXPECT_EQ(std::memcmp(&expected, &read, sizeof(double)), 0) << text << ": " << read;
        }
    }
}

// Short decimals, the ones read without the C library: for every count f of fraction digits up to the 15
// digits read exactly, values whose quotient by 10^f is exact (multiples of 5^f) and their inexact neighbours
// read bit for bit as strtod reads them.
TEST(Value, SetFromTextShortDecimalsReadAsTheCLibraryDoes) {
    for (int fractionDigits = 0; fractionDigits <= 15; ++fractionDigits) {
        uint64_t fivePower = 1;
        for (int i = 0; i < fractionDigits; ++i)
            fivePower *= 5;
        const uint64_t largest = 999999999999999; // 15 digits
        const uint64_t multiples[] = {1, 2, 3, 7, largest / fivePower / 3, largest / fivePower};
        for (const uint64_t multiple : multiples) {
            for (const int64_t offset : {-1, 0, 1}) {
                const uint64_t mantissa = multiple * fivePower + static_cast<uint64_t>(offset);
                if (mantissa == 0 || mantissa > largest) continue;
                std::string digits = std::to_string(mantissa);
                if (digits.size() <= static_cast<size_t>(fractionDigits))
                    digits.insert(0, static_cast<size_t>(fractionDigits) + 1 - digits.size(), '0');
                const std::string text =
                    digits.insert(digits.size() - static_cast<size_t>(fractionDigits), ".");
                for (const std::string& number : {text, "-" + text}) {
                    qz::Value v;
                    v.setFromText(number);
                    const double expected = std::strtod(number.c_str(), nullptr);
                    const double read = v.getDouble();
                    ASSERT_EQ(v.type(), qz::Value::kDouble) << number;
                    EXPECT_EQ(std::memcmp(&expected, &read, sizeof(double)), 0) << number << ": " << read;
                }
            }
        }
    }
}

TEST(Value, SetFromTextArrays) {
    struct Element {
        uint8_t type;
        const char* text;
    };
    struct Case {
        const char* text;
        std::vector<Element> elements;
    };
    const Case cases[] = {
        {"10 20 30", {{qz::Value::kInt, "10"}, {qz::Value::kInt, "20"}, {qz::Value::kInt, "30"}}},
        {"1.5, 2", {{qz::Value::kDouble, "1.5"}, {qz::Value::kInt, "2"}}},
        {"12 abc", {{qz::Value::kInt, "12"}, {qz::Value::kString, "abc"}}},
        {"-1 ,, yes  no,",
         {{qz::Value::kInt, "-1"}, {qz::Value::kBool, "true"}, {qz::Value::kBool, "false"}}},
        {"1 2", {{qz::Value::kInt, "1"}, {qz::Value::kInt, "2"}}},
    };
    for (const Case& c : cases) {
        qz::Value v;
        v.setFromText(c.text);
        ASSERT_EQ(v.type(), qz::Value::kArray) << c.text;
        EXPECT_TRUE(v.isOwned());
        const qz::ValueArray* array = v.getArray();
        ASSERT_EQ(array->count(), static_cast<int32_t>(c.elements.size())) << c.text;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            const qz::Value* e = array->get(static_cast<int32_t>(i));
            EXPECT_EQ(e->type(), c.elements[i].type) << c.text << " [" << i << "]";
            EXPECT_EQ(e->toString(), c.elements[i].text) << c.text << " [" << i << "]";
        }
        EXPECT_EQ(array->get(static_cast<int32_t>(c.elements.size())), nullptr);
        EXPECT_EQ(array->get(-1), nullptr);
    }
}

// A number read where it stands in a line reads as setFromText reads the text before the stop; anything
// that is not a lone number before the stop is left alone.
TEST(Value, SetFromNumberBeforeMatchesTheTextBeforeTheStop) {
    const char* numbers[] = {
        "320, min: 1", "7",    "007,", "123456789,", "1234567890,", "2147483648",          "99999999999,",
        "12  , x",     "5.5,", "-3,",  "+4",         "-.5 ,",       "0.30000000000000004,"};
    for (const char* text : numbers) {
        const std::string_view view(text);
        qz::Value read;
        const char* stop = read.setFromNumberBefore(view, ',');
        ASSERT_NE(stop, nullptr) << text;
        EXPECT_TRUE(stop == view.data() + view.size() || *stop == ',') << text;
        qz::Value expected;
        expected.setFromText(view.substr(0, static_cast<size_t>(stop - view.data())));
        EXPECT_EQ(read.type(), expected.type()) << text;
        EXPECT_EQ(read.toString(), expected.toString()) << text;
    }
    for (const char* text : {"12x,", "1 2,", "abc", "", "-,", "1.2.3", "12\t,"}) {
        qz::Value untouched;
        untouched.setInt(5);
        EXPECT_EQ(untouched.setFromNumberBefore(text, ','), nullptr) << text;
        EXPECT_EQ(untouched.getInt(), 5) << text;
    }
}

// Lists longer than the few numbers read in one pass, and lists that turn out not to be all numbers, keep
// every element in order.
TEST(Value, SetFromTextLongAndMixedLists) {
    for (const int count : {15, 16, 17, 40}) {
        for (const bool mixed : {false, true}) {
            std::string text;
            for (int i = 0; i < count; ++i)
                text += (i == count - 1 && mixed ? "end" : std::to_string(i * 3)) + (i % 2 ? ", " : " ");
            qz::Value v;
            v.setFromText(text);
            ASSERT_EQ(v.type(), qz::Value::kArray) << text;
            const qz::ValueArray* array = v.getArray();
            ASSERT_EQ(array->count(), count) << text;
            for (int i = 0; i < count - 1; ++i)
                EXPECT_EQ(array->get(i)->getInt(), i * 3) << text;
            EXPECT_EQ(array->get(count - 1)->toString(), mixed ? "end" : std::to_string((count - 1) * 3))
                << text;
        }
    }
}

// Number-led text in every arrangement of numbers, spaces and commas: a lone number (trailing spaces only)
// is a number; a space with more text after it makes a list, unless the text starts with '+'; anything else
// is the string. Each list element reads as setFromText reads its token alone.
TEST(Value, SetFromTextNumberLedShapes) {
    struct Case {
        const char* text;
        uint8_t type;
        int32_t elements; // for a list
    };
    const Case cases[] = {
        {"5", qz::Value::kInt, 0},
        {"5  ", qz::Value::kInt, 0},
        {"-5.25 ", qz::Value::kDouble, 0},
        {"5,", qz::Value::kString, 0},
        {"5, ", qz::Value::kString, 0},
        {"5,6", qz::Value::kString, 0},
        {"5,6 ", qz::Value::kString, 0},
        {"5,,6  ", qz::Value::kString, 0},
        {"+5 6", qz::Value::kString, 0},
        {"+5 ,", qz::Value::kString, 0},
        {"1\t2", qz::Value::kString, 0},
        {"5 ,", qz::Value::kArray, 1},
        {"5 ,  ", qz::Value::kArray, 1},
        {"5 ,6", qz::Value::kArray, 2},
        {"5,6 7", qz::Value::kArray, 3},
        {"5 6,", qz::Value::kArray, 2},
        {"-5 +6", qz::Value::kArray, 2},
        {"1.5 -2.", qz::Value::kArray, 2},
        {".5 5.", qz::Value::kArray, 2},
        {"0.25 0.5 0.25", qz::Value::kArray, 3},
        {"1 2 x", qz::Value::kArray, 3},
        {"1 2x", qz::Value::kArray, 2},
        {"1 2\t", qz::Value::kArray, 2},
        {"1 - 2", qz::Value::kArray, 3},
        {"1 . 2", qz::Value::kArray, 3},
        {"1 +", qz::Value::kArray, 2},
        {"99999999999 -99999999999", qz::Value::kArray, 2},
        {"1.0000000000000002 3.14159265358979323 1", qz::Value::kArray, 3},
        {"0.000000000000000000001 -0.0", qz::Value::kArray, 2},
    };
    for (const Case& c : cases) {
        const std::string_view text(c.text);
        qz::Value v;
        v.setFromText(text);
        ASSERT_EQ(v.type(), c.type) << '"' << text << '"';
        if (c.type == qz::Value::kString) {
            EXPECT_EQ(v.toString(), text);
        }
        if (c.type != qz::Value::kArray) continue;
        const qz::ValueArray* array = v.getArray();
        ASSERT_EQ(array->count(), c.elements) << '"' << text << '"';
        size_t at = 0;
        for (int32_t i = 0; i < c.elements; ++i) {
            at = text.find_first_not_of(" ,", at);
            const size_t tokenEnd = std::min(text.find_first_of(" ,", at), text.size());
            qz::Value alone;
            alone.setFromText(text.substr(at, tokenEnd - at));
            const qz::Value* element = array->get(i);
            EXPECT_EQ(element->type(), alone.type()) << '"' << text << "\" [" << i << "]";
            EXPECT_EQ(element->getInt64(), alone.getInt64()) << '"' << text << "\" [" << i << "]";
            const double read = element->getDouble();
            const double wanted = alone.getDouble();
            EXPECT_EQ(std::memcmp(&read, &wanted, sizeof(double)), 0) << '"' << text << "\" [" << i << "]";
            EXPECT_EQ(element->toString(), alone.toString()) << '"' << text << "\" [" << i << "]";
            at = tokenEnd;
        }
    }
}

namespace {

// Whether `token` is a number of resource text: an optional sign, digits with at most one point, at least
// one digit.
bool isNumberToken(const std::string& token) {
    size_t digits = 0;
    size_t points = 0;
    for (size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0; i < token.size(); ++i) {
        if (token[i] >= '0' && token[i] <= '9') {
            ++digits;
        } else if (token[i] == '.') {
            ++points;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

// Whether `value` holds what `token` reads as by the C library: a number without a point is an int
// (strtoll, clamped to 32 bits), with one a double (strtod, bit for bit); any other token is its string.
bool readsAsToken(const qz::Value& value, const std::string& token) {
    if (!isNumberToken(token)) return value.type() == qz::Value::kString && value.toString() == token;
    if (token.find('.') == std::string::npos) {
        const long long wanted = std::strtoll(token.c_str(), nullptr, 10);
        return value.type() == qz::Value::kInt &&
               value.getInt() == std::clamp<long long>(wanted, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max());
    }
    const double wanted = std::strtod(token.c_str(), nullptr);
    const double read = value.getDouble();
    return value.type() == qz::Value::kDouble && std::memcmp(&read, &wanted, sizeof(double)) == 0;
}

// A copy of a text in a block of exactly its size: a read past its end is caught by the address sanitizer.
class ExactText {
public:
    explicit ExactText(const std::string& text)
        : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
        std::memcpy(bytes_.get(), text.data(), text.size());
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// Number tokens of every shape: 1 to 20 digits, leading zeros, a point before, between and after 1 to 9
// digits, signs.
std::vector<std::string> numberTokens() {
    std::vector<std::string> tokens;
    const std::string digits = "31415926535897932384";
    for (size_t n = 1; n <= digits.size(); ++n)
        tokens.push_back(digits.substr(0, n));
    for (const char* zeros : {"0", "00", "007", "00000042", "000000042"})
        tokens.push_back(zeros);
    const std::string fractionDigits = "271828182";
    for (size_t n = 1; n <= fractionDigits.size(); ++n) {
        for (size_t point = 0; point <= n; ++point)
            tokens.push_back(fractionDigits.substr(0, point) + "." + fractionDigits.substr(point, n - point));
    }
    for (const char* other :
         {"0.25", "0.5", "0.0", "99999999", "-5", "+5", "-0", "-0.5", "+.25", "-12345678", "-9."})
        tokens.push_back(other);
    return tokens;
}

} // namespace

// Lists of numbers, alone or among tokens that are not numbers, with every separator run, in exactly sized
// blocks (the last number ends the text) and read on the heap and into a read's arena: each element reads
// as the C library reads its token, a lone number as that number.
TEST(Value, SetFromTextNumberListsReadAsTheCLibraryDoes) {
    const std::vector<std::string> numbers = numberTokens();
    std::vector<std::string> laterTokens = numbers;
    for (const char* odd :
         {".", "..", "1.2.3", "1..2", "..5", "5..", "-", "+", "5-", "1e5", "12ab", "-.", "+-1"})
        laterTokens.push_back(odd);
    std::vector<std::string> shortTokens;
    for (const std::string& token : laterTokens) {
        if (token.size() <= 3) shortTokens.push_back(token);
    }
    qz::QZNodeArena arena;
    auto expectList = [&](const std::vector<std::string>& tokens, const std::string& text) {
        for (qz::QZNodeArena* into : {static_cast<qz::QZNodeArena*>(nullptr), &arena}) {
            const ExactText exact(text);
            qz::Value v;
            v.setFromText(exact.view(), into);
            if (tokens.size() == 1) {
                EXPECT_TRUE(readsAsToken(v, tokens[0])) << '"' << text << '"';
                continue;
            }
            ASSERT_EQ(v.type(), qz::Value::kArray) << '"' << text << '"';
            ASSERT_EQ(v.getArray()->count(), static_cast<int32_t>(tokens.size())) << '"' << text << '"';
            for (size_t i = 0; i < tokens.size(); ++i)
                EXPECT_TRUE(readsAsToken(*v.getArray()->get(static_cast<int32_t>(i)), tokens[i]))
                    << '"' << text << "\" [" << i << "]";
        }
    };
    // A list's first token is a number not led by '+', which would make the whole text its string.
    auto firstOfList = [](const std::string& token) { return token[0] != '+' && isNumberToken(token); };
    for (const std::string& first : numbers) {
        expectList({first}, first);
        if (!firstOfList(first)) continue;
        for (const std::string& second : laterTokens) {
            for (const char* separator : {" ", "  ", ", ", " ,", " , "}) {
                for (const char* tail : {"", " ", ","})
                    expectList({first, second}, first + separator + second + tail);
            }
        }
    }
    // Three and four short tokens, one space apart: the lists of 8 to 16 bytes and those around them.
    for (const std::string& first : shortTokens) {
        if (!firstOfList(first)) continue;
        for (const std::string& second : shortTokens) {
            for (const std::string& third : shortTokens) {
                expectList({first, second, third}, first + " " + second + " " + third);
                if (first.size() + second.size() + third.size() > 5) continue;
                for (const std::string& fourth : shortTokens)
                    expectList({first, second, third, fourth},
                               first + " " + second + " " + third + " " + fourth);
            }
        }
    }
    // The text may lie in the value's own string, its only holder, which goes only once the list is read.
    for (const char* text : {"0 40 800 600", "12345678", "0.25 0.5 0.25"}) {
        qz::Value own;
        own.setString(jx::ImmutableString(text));
        const std::string_view inside = own.toString().view(); // the shared copy is gone again
        own.setFromText(inside);
        qz::Value fresh;
        fresh.setFromText(text);
        ASSERT_EQ(own.type(), fresh.type()) << text;
        if (own.type() != qz::Value::kArray) {
            EXPECT_EQ(own.getInt64(), fresh.getInt64()) << text;
            continue;
        }
        ASSERT_EQ(own.getArray()->count(), fresh.getArray()->count()) << text;
        for (int32_t i = 0; i < own.getArray()->count(); ++i)
            EXPECT_EQ(own.getArray()->get(i)->toString(), fresh.getArray()->get(i)->toString()) << text;
    }
    // Up to 9 one-digit numbers, point-led or not: as many numbers as 16 bytes hold, and one more.
    for (const char* lead : {"", "."}) {
        std::vector<std::string> tokens;
        std::string text;
        for (int count = 1; count <= 9; ++count) {
            tokens.push_back(lead + std::to_string(count * 7 % 10));
            text += (count > 1 ? " " : "") + tokens.back();
            expectList(tokens, text);
        }
    }
}

// Views into a longer text, as the resource reader hands them over: nothing after the view may count.
TEST(Value, SetFromTextReadsOnlyTheView) {
    struct Case {
        std::string_view view;
        uint8_t type;
        const char* asText;
    };
    const std::string source = "1234.5678 999,xyz";
    const Case cases[] = {
        {std::string_view(source).substr(0, 2), qz::Value::kInt, "12"},
        {std::string_view(source).substr(0, 6), qz::Value::kDouble, "1234.5"},
        {std::string_view(source).substr(5, 4), qz::Value::kInt, "5678"},
        {std::string_view(source).substr(0, 12), qz::Value::kArray, ""},
        {std::string_view(source).substr(10, 2), qz::Value::kInt, "99"},
    };
    for (const Case& c : cases) {
        qz::Value v;
        v.setFromText(c.view);
        EXPECT_EQ(v.type(), c.type) << c.view;
        EXPECT_EQ(v.toString(), c.asText) << c.view;
    }
    qz::Value array;
    array.setFromText(cases[3].view); // "1234.5678 99"
    ASSERT_EQ(array.getArray()->count(), 2);
    EXPECT_EQ(array.getArray()->get(1)->getInt(), 99);

    // A very long number still reads in full.
    std::string longNumber(300, '0');
    longNumber += "42";
    qz::Value big;
    big.setFromText(longNumber);
    EXPECT_EQ(big.getInt(), 42);
}

TEST(Value, SetFromTextOfItsOwnString) {
    qz::Value v;
    v.setString(jx::ImmutableString("3 4 five"));
    const jx::ImmutableString own = v.toString();
    v.setFromText(own.view());
    ASSERT_EQ(v.type(), qz::Value::kArray);
    EXPECT_EQ(v.getArray()->get(2)->toString(), "five");

    // With no other holder of the old string, the text is copied before that string is released.
    using Setter = void (*)(qz::Value&, std::string_view);
    const Setter setters[] = {
        [](qz::Value& value, std::string_view text) { value.setFromText(text); },
        [](qz::Value& value, std::string_view text) { value.setStringCopy(text); },
    };
    for (const Setter set : setters) {
        qz::Value sole;
        sole.setString(jx::ImmutableString("words, only words"));
        const std::string_view inside = sole.toString().view().substr(7); // the shared copy is gone again
        set(sole, inside);
        EXPECT_EQ(sole.type(), qz::Value::kString);
        EXPECT_EQ(sole.toString(), "only words");
    }
}

TEST(Value, LessThanOrdersByTypeThenValue) {
    qz::Value null;
    qz::Value str;
    str.setString(jx::ImmutableString("b"));
    qz::Value shorter;
    shorter.setString(jx::ImmutableString("ab"));
    qz::Value prefix;
    prefix.setString(jx::ImmutableString("a"));
    qz::Value dbl;
    dbl.setDouble(-100.0);
    qz::Value nan1;
    nan1.setDouble(std::nan(""));
    qz::Value nan2;
    nan2.setDouble(std::nan(""));
    qz::Value negInt;
    negInt.setInt(-1);
    qz::Value posInt;
    posInt.setInt(1);
    qz::Value highUnsigned;
    highUnsigned.setUnsigned(0xFFFFFFFFu);
    qz::Value lowUnsigned;
    lowUnsigned.setUnsigned(1);
    qz::Value big64;
    big64.setInt64(~uint64_t(0));
    qz::Value small64;
    small64.setInt64(1);

    struct Case {
        const char* name;
        const qz::Value* a;
        const qz::Value* b;
        bool less;
    };
    const Case cases[] = {
        {"null before string", &null, &str, true},
        {"string not before null", &str, &null, false},
        {"string before double", &str, &dbl, true},
        {"null never less than null", &null, &null, false},
        {"bytes decide", &shorter, &str, true},
        {"a prefix comes first", &prefix, &shorter, true},
        {"NaN is less", &nan1, &nan2, true},
        {"NaN both ways", &nan2, &nan1, true},
        {"NaN against a number", &dbl, &nan1, true},
        {"ints are signed", &negInt, &posInt, true},
        {"unsigned are unsigned", &lowUnsigned, &highUnsigned, true},
        {"64-bit values are unsigned", &small64, &big64, true},
        {"64-bit not reversed", &big64, &small64, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::Value::lessThan(*c.a, *c.b), c.less) << c.name;
}

TEST(Value, LooksLikeNumber) {
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"", false},   {"1", true},    {"-1", true}, {".5", true},  {"-.5", true},
                          {"+1", false}, {"--1", false}, {"-", false}, {"a1", false}, {"..5", false}};
    for (const Case& c : cases)
        EXPECT_EQ(qz::StringView::looksLikeNumber(c.text), c.expected) << '"' << c.text << '"';
}

// Elements move when an array outgrows its block; every kind of payload must arrive intact, and the
// strings' reference counts must stay exact (no lost or doubled reference).
TEST(ValueArray, GrowingKeepsEveryElement) {
    Tracked::alive = 0;
    jx::ImmutableString text("moved text");
    {
        qz::Value v;
        v.setFromText("1 2"); // an array whose block holds exactly two elements
        qz::ValueArray* array = v.getArray();
        ASSERT_NE(array, nullptr);
        array->addNew()->setString(text);
        array->addNew()->setObject(new Tracked());
        array->addNew()->setFromText("7 8 9");
        for (int i = 0; i < 20; ++i)
            array->addNew()->setInt(100 + i);
        ASSERT_EQ(array->count(), 25);
        EXPECT_EQ(array->get(0)->getInt(), 1);
        EXPECT_EQ(array->get(1)->getInt(), 2);
        EXPECT_EQ(array->get(2)->toString(), "moved text");
        EXPECT_EQ(refCount(text), 2);
        EXPECT_NE(array->get(3)->getObject(), nullptr);
        EXPECT_EQ(Tracked::alive, 1);
        ASSERT_NE(array->get(4)->getArray(), nullptr);
        EXPECT_EQ(array->get(4)->getArray()->get(2)->getInt(), 9);
        EXPECT_EQ(array->get(24)->getInt(), 119);

        qz::Value copy;
        copy.copyFrom(v);
        EXPECT_EQ(copy.getArray()->count(), 25);
        EXPECT_EQ(refCount(text), 3);
    }
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(refCount(text), 1);
}

TEST(ValueArray, DestroyingReleasesElements) {
    Tracked::alive = 0;
    jx::ImmutableString text("element text");
    {
        qz::Value v(10);
        qz::ValueArray* array = v.getArray();
        array->addNew()->setObject(new Tracked());
        array->addNew()->setString(text);
        array->addNew()->setFromText("1 2 3");
        EXPECT_EQ(array->count(), 3);
        EXPECT_EQ(Tracked::alive, 1);
        EXPECT_EQ(refCount(text), 2);
    }
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(refCount(text), 1);
}

// A list read as plain numbers gives up its elements like any array: each may be given a payload of its
// own, or the list taken over by another value, and every payload is released with it exactly once.
TEST(ValueArray, ReadNumberListsReleaseWhatTheirElementsWereGiven) {
    struct Case {
        const char* text;
        bool moveOut; // the list changes hands before its elements are given payloads
    };
    const Case cases[] = {{"1 2 3", false}, {"0.5 -2 7.25", true}, {"4, 5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tracked::alive = 0;
        jx::ImmutableString text("element text");
        {
            qz::Value read;
            read.setFromText(c.text);
            qz::Value moved;
            qz::Value& holder = c.moveOut ? (moved = std::move(read)) : read;
            qz::ValueArray* array = holder.getArray();
            ASSERT_NE(array, nullptr);
            array->get(0)->setString(text);
            array->get(1)->setObject(new Tracked());
            EXPECT_EQ(refCount(text), 2);
            EXPECT_EQ(Tracked::alive, 1);
        }
        EXPECT_EQ(refCount(text), 1);
        EXPECT_EQ(Tracked::alive, 0);
    }
}

} // namespace
