// Run-time enum properties over a name table built at run time ("none" -1 and a few parameter
// names, signed 64-bit, like the parameter names of a plug-in): the default as unset, exact names,
// numbers with and without rows, refused kinds, reset, a missing target, and the operations that
// paths apply to the property itself.
#include "qz/properties/PropertyPath.h"
#include "qz/properties/PropertyVirtualEnum.h"

#include "qz/base/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

using qz::PropertyAccess;
using qz::PropertyVirtualEnum;
using qz::Value;

// Row index and value are off by one in this table ("none" is row 0 with value -1, "Ratio" is row
// 2 with value 1), so code that mixes the two up gives wrong results in the tests. The rows are
// filled once by the constructor and no method changes them.
class ParamNames final : public qz::VirtualEnumInfoI {
public:
    ParamNames() : rows_{{"none", -1}, {"Threshold", 0}, {"Ratio", 1}, {"Attack", 2}, {"Release", 3}} {}

    int32_t getCount() const override { return static_cast<int32_t>(rows_.size()); }
    bool isFlags() const override { return false; }
    // An index outside the table answers 0, which is also the value of "Threshold", so a caller
    // that must tell the two apart has to check the index.
    int64_t getValueAt(int32_t index) const override { return inRange(index) ? rows_[index].second : 0; }
    jx::ImmutableString getNameAt(int32_t index) const override {
        return inRange(index) ? rows_[index].first : jx::ImmutableString();
    }
    bool isListed(int32_t index) const override { return inRange(index); }
    int32_t getListedCount() const override { return getCount(); }
    // Linear scan where the first matching row wins. The result is a row index, not a value:
    // looking up -1 finds "none" and answers 0, while a result of -1 means no row.
    int32_t indexOfValue(int64_t value) const override {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].second == value) return static_cast<int32_t>(i);
        return -1;
    }
    // The comparison is exact, so "attack" does not find "Attack". Empty text is refused before
    // comparing and would not match even a row with an empty name.
    int32_t indexOfName(std::string_view text) const override {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (!text.empty() && rows_[i].first.view() == text) return static_cast<int32_t>(i);
        return -1;
    }
    // The miss is decided by the index and not by the value, because -1 is a real value here:
    // "none" gives -1 from its row, while "Knee" gives the fallback.
    int64_t getValue(std::string_view text, int64_t fallback) const override {
        const int32_t index = indexOfName(text);
        return index < 0 ? fallback : rows_[index].second;
    }
    // A value without a row sends index -1 into getNameAt, whose range check turns it into the
    // empty string, so 17 has an empty name.
    jx::ImmutableString getName(int64_t value) const override { return getNameAt(indexOfValue(value)); }
    int32_t getIntegerType() const override { return qz::EnumIntegerInt64; }
    // The last argument is ignored: the table is not a flag set, so a value has one name or none
    // and there is nothing to join.
    void toText(int64_t value, jx::ImmutableString& out, std::string_view) const override {
        out = getName(value);
    }
    jx::ImmutableString toString(int64_t value, std::string_view) const override { return getName(value); }
    int64_t parseName(std::string_view text, int64_t fallback) const override {
        return getValue(text, fallback);
    }
    // The caller provides storage that is large enough and aligned for ParamNames. The copy has
    // its own vector, so its destructor must run before the storage is released.
    qz::VirtualEnumInfoI* cloneInto(void* storage) const override { return new (storage) ParamNames(*this); }
    void reserved() const override {}
    // The identity is the object's address, so a copy made by cloneInto has another type ID than
    // its source.
    const void* getEnumTypeID() const override { return this; }

private:
    // Both the miss result -1 and an index past the end fail here, which lets getName pass on the
    // result of indexOfValue unchecked.
    bool inRange(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < rows_.size(); }
    std::vector<std::pair<jx::ImmutableString, int64_t>> rows_;
};

struct ParamWidget {
    int64_t param = -1;
    // Tells a write that stored the same value apart from no write at all.
    int setCalls = 0;
    const PropertyVirtualEnum* lastProperty = nullptr;
};

// The value arrives twice, directly and through the record pointer, and the two must agree on each
// call.
void setParam(void* target, int64_t value, const int64_t* record, const PropertyVirtualEnum* property) {
    auto* widget = static_cast<ParamWidget*>(target);
    EXPECT_EQ(*record, value);
    widget->param = value;
    widget->lastProperty = property;
    ++widget->setCalls;
}

int64_t getParam(void* target, const PropertyVirtualEnum*) {
    return static_cast<ParamWidget*>(target)->param;
}

// A function-local static is built on first use and stays at one address until the program ends,
// so properties can keep the pointer and tests can compare it.
const ParamNames& names() {
    static const ParamNames table;
    return table;
}

struct Fixture {
    // The default -1 equals the starting value of ParamWidget::param, so a new fixture begins in
    // the unset state.
    PropertyVirtualEnum param{"param", &names(), &setParam, &getParam, -1};
    ParamWidget widget;

    // The access holds pointers into the fixture, so it must not outlive it.
    PropertyAccess access() {
        PropertyAccess a;
        a.property = &param;
        a.target = &widget;
        return a;
    }
};

TEST(VirtualEnumProperty, DescribesItselfAsARunTimeEnumeration) {
    Fixture f;
    EXPECT_STREQ(f.param.getClassName(), "PropertyVirtualEnum");
    EXPECT_TRUE(qz::isOfType<qz::EnumPropertyBase>(&f.param));
    EXPECT_EQ(f.param.getTypeCode(), qz::PropertyTypeEnum);
    EXPECT_EQ(f.param.enumInfo, &names());
    EXPECT_EQ(f.param.optional, 1);
    EXPECT_EQ(f.param.firstSwitch, 0);
    EXPECT_EQ(f.param.secondSwitch, 0);
    EXPECT_EQ(f.param.getDefault().value, -1);
    EXPECT_FALSE(f.param.getRange().minimum.isSet);
}

TEST(VirtualEnumProperty, DefaultCountsAsUnset) {
    Fixture f;
    const PropertyAccess a = f.access();
    EXPECT_TRUE(f.param.isDefault(a));
    // Old contents are put in first, to show that an unset value clears the output instead of
    // leaving it alone. The int 4 below does the same for the node, which must turn into an empty
    // string.
    jx::ImmutableString text("stale");
    f.param.toText(a, text, false);
    EXPECT_TRUE(text.empty());
    Value out;
    out.setInt(4);
    f.param.writeValue(a, out, false);
    EXPECT_EQ(out.type(), Value::kString);
    EXPECT_TRUE(out.toString().empty());
    int64_t got = 0;
    EXPECT_FALSE(f.param.getValue(a, &got, false, false));

    f.widget.param = 1;
    EXPECT_FALSE(f.param.isDefault(a));
    f.param.writeValue(a, out, false);
    EXPECT_EQ(out.toString().view(), "Ratio");
    ASSERT_TRUE(f.param.getValue(a, &got, false, false));
    EXPECT_EQ(got, 1);
}

TEST(VirtualEnumProperty, ReadsExactNamesAndNumbersWithRows) {
    struct Case {
        const char* what;
        // Varies per row so that a default without a row in the table can be tried: 99 is accepted
        // as the default, but 98 has neither a row nor the default to match.
        int64_t defaultValue;
        void (*input)(Value&);
        bool accepted;
        // Compared only when the input is accepted; refused rows carry a 0 here as filler.
        int64_t expected;
    };
    const Case cases[] = {
        {"exact name", -1, [](Value& v) { v.setString("Attack"); }, true, 2},
        {"other case", -1, [](Value& v) { v.setString("attack"); }, false, 0},
        {"empty name", -1, [](Value& v) { v.setString(""); }, false, 0},
        {"int with a row", -1, [](Value& v) { v.setInt(3); }, true, 3},
        {"double with a row", -1, [](Value& v) { v.setDouble(1.0); }, true, 1},
        {"int64 with a row", -1, [](Value& v) { v.setInt64(2); }, true, 2},
        {"int without a row", -1, [](Value& v) { v.setInt(17); }, false, 0},
        {"default without a row", 99, [](Value& v) { v.setInt(99); }, true, 99},
        {"near the default", 99, [](Value& v) { v.setInt(98); }, false, 0},
        {"bool", -1, [](Value& v) { v.setBool(1); }, false, 0},
        {"null", -1, [](Value& v) { v.setNull(); }, false, 0},
        {"identifier", -1, [](Value& v) { v.setUnsigned(1); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyVirtualEnum param("param", &names(), &setParam, &getParam, c.defaultValue);
        ParamWidget widget;
        // No accepted row expects 0, so a successful read always changes the field, and a refused
        // one must leave the 0 in place.
        widget.param = 0;
        PropertyAccess a;
        a.property = &param;
        a.target = &widget;
        Value in;
        c.input(in);
        // The kind of the input counts as well as its number: 1 is accepted as a double but
        // refused as an unsigned, although "Ratio" has that value.
        EXPECT_EQ(param.readValue(a, in), c.accepted);
        EXPECT_EQ(widget.setCalls, c.accepted ? 1 : 0);
        EXPECT_EQ(widget.param, c.accepted ? c.expected : 0);
        if (c.accepted) {
            EXPECT_EQ(widget.lastProperty, &param);
        }
    }
}

TEST(VirtualEnumProperty, ResetStoresTheDefault) {
    Fixture f;
    f.widget.param = 3;
    // Reset goes through the setter, which the call count of 1 confirms.
    f.param.resetValue(f.access());
    EXPECT_EQ(f.widget.param, -1);
    EXPECT_EQ(f.widget.setCalls, 1);
}

TEST(VirtualEnumProperty, WithoutATargetReadsAreUnsetAndWritesDoNothing) {
    Fixture f;
    PropertyAccess a = f.access();
    a.target = nullptr;
    Value in;
    // "Ratio" has a row, so the refusal below can only come from the missing target.
    in.setString("Ratio");
    EXPECT_FALSE(f.param.readValue(a, in));
    f.param.resetValue(a);
    const int64_t value = 2;
    f.param.setValue(a, &value);
    EXPECT_FALSE(f.param.getOptional(a, false).isSet);
    EXPECT_TRUE(f.param.isDefault(a));
    EXPECT_EQ(f.widget.setCalls, 0);
}

TEST(VirtualEnumProperty, PathOperationsApplyToThePropertyItself) {
    Fixture f;
    const PropertyAccess a = f.access();
    // A null path of length 0 makes the operation land on the property itself instead of on
    // something below it.
    const auto apply = [&](qz::PropertyPathOp op, void* request) {
        return f.param.applyPath(a, nullptr, 0, static_cast<int32_t>(op), request);
    };
    int32_t count = 0;
    ASSERT_TRUE(apply(qz::PropertyPathOp::Count, &count));
    EXPECT_EQ(count, 1);

    int64_t value = 3;
    ASSERT_TRUE(apply(qz::PropertyPathOp::Set, &value));
    EXPECT_EQ(f.widget.param, 3);
    int64_t read = 0;
    qz::PropertyPathGet get{&read, false};
    ASSERT_TRUE(apply(qz::PropertyPathOp::Get, &get));
    EXPECT_EQ(read, 3);

    Value node;
    // WriteValue fills the node from the property, and ReadValue goes the other way, from the node
    // into the property.
    ASSERT_TRUE(apply(qz::PropertyPathOp::WriteValue, &node));
    EXPECT_EQ(node.toString().view(), "Release");
    node.setString("Threshold");
    ASSERT_TRUE(apply(qz::PropertyPathOp::ReadValue, &node));
    EXPECT_EQ(f.widget.param, 0);
    node.setString("Knee");
    EXPECT_FALSE(apply(qz::PropertyPathOp::ReadValue, &node));
    EXPECT_FALSE(apply(static_cast<qz::PropertyPathOp>(5), &node));

    // At the default the value is unset: Get answers false.
    f.widget.param = -1;
    EXPECT_FALSE(apply(qz::PropertyPathOp::Get, &get));
    EXPECT_FALSE(f.param.applyToValue(&f.widget, nullptr, 1, 0, &count));
    // Count answered 1 for the property, yet there is no element to hand out.
    EXPECT_EQ(f.param.getElement(&f.widget, 0), nullptr);
}

} // namespace
