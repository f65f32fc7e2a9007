// Enum reflection: counts and listed subsets, lookups in both directions at the enumeration's width,
// the flags writer's passes and the flags parser's words, the served easing table, clones and
// identities, and the index operations outside their range.
#include "PropertyFixtures.h"

#include "qz/base/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

// A table with a row the parsers must skip.
enum class Probe : int32_t { Shown = 1, Hidden = 2 };
// EnumFlagNotParsed hides the second row from parseName and parseEnumName, while indexOfName and
// getValue still find it.
inline constexpr qz::EnumEntry kProbeNames[] = {
    qz::enumEntry("shown", 1),
    qz::enumEntry("hidden", 2, qz::EnumFlagNotParsed),
};
// The specialisation has to stand in a namespace that encloses qz, which an unnamed namespace does
// not, so it stays at global scope. It must also come before the first use of
// VirtualEnumInfoT<Probe>.
template <>
struct qz::EnumTraits<Probe> : qz::EnumTraitsOf<Probe, true> {
    static std::span<const qz::EnumEntry> table() { return kProbeNames; }
};

namespace {

using jx::ImmutableString;
using qz::VirtualEnumInfoI;
using qz::VirtualEnumInfoT;

// The cases below hold the addresses of these objects. Between them they cover unsigned 32-bit,
// unsigned 8-bit and signed 32-bit tables, and both plain enumerations and flag sets.
const VirtualEnumInfoT<qz::TextAlign> textAlign;
const VirtualEnumInfoT<qz::TabOverflowMode> tabOverflow;
const VirtualEnumInfoT<qz::Gravity> gravity;
const VirtualEnumInfoT<qz::AdaptContent> adaptContent;
const VirtualEnumInfoT<qz::WidgetState> widgetState;
const VirtualEnumInfoT<qz::BlendMode> blendMode;
const VirtualEnumInfoT<jx::Easing> easing;
const VirtualEnumInfoT<fixture::Direction> direction;

TEST(EnumReflection, CountsListedSubsetsAndIntegerTypes) {
    struct Case {
        const char* what;
        const VirtualEnumInfoI* info;
        int32_t count;
        int32_t listed;
        bool flags;
        int32_t integerType;
    };
    const Case cases[] = {
        {"TextAlign", &textAlign, 4, 3, false, qz::EnumIntegerUInt32},
        {"TabOverflowMode", &tabOverflow, 3, 3, false, qz::EnumIntegerUInt8},
        {"Gravity", &gravity, 9, 4, true, qz::EnumIntegerUInt32},
        {"AdaptContent", &adaptContent, 4, 2, true, qz::EnumIntegerUInt32},
        {"WidgetState", &widgetState, 20, 1, true, qz::EnumIntegerUInt32},
        {"BlendMode", &blendMode, 7, 7, false, qz::EnumIntegerUInt32},
        {"Easing", &easing, 44, 43, false, qz::EnumIntegerUInt32},
        {"signed fixture", &direction, 3, 3, false, qz::EnumIntegerInt32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.info->getCount(), c.count);
        EXPECT_EQ(c.info->getListedCount(), c.listed);
        EXPECT_EQ(c.info->isFlags(), c.flags);
        EXPECT_EQ(c.info->getIntegerType(), c.integerType);
        // Counts the listed rows one by one, so that getListedCount and isListed are held to the
        // same answer.
        int32_t listed = 0;
        for (int32_t i = 0; i < c.info->getCount(); ++i)
            listed += c.info->isListed(i) ? 1 : 0;
        EXPECT_EQ(listed, c.listed);
    }
}

TEST(EnumReflection, LookupsByNameAndValue) {
    struct NameCase {
        const VirtualEnumInfoI* info;
        const char* text;
        int32_t index;
        int64_t fallback;
        int64_t value;
    };
    // A fallback passes through the enumeration's integer type: -1 comes back as 255 from the
    // 8-bit table, as 4294967295 from the unsigned 32-bit one and as -1 from the signed one. Names
    // are compared with case, so Left is not found, and the empty text does not find the nameless
    // row 0 of BlendMode.
    const NameCase names[] = {
        {&textAlign, "center", 2, 7, 2},
        {&textAlign, "Left", -1, 7, 7},
        {&textAlign, "", -1, 7, 7},
        {&textAlign, "undefined", 0, 7, 0},
        {&tabOverflow, "nothing", -1, -1, 255},
        {&blendMode, "", -1, 3, 3},
        {&blendMode, "Alpha", 1, 0, 1},
        {&gravity, "left-right", 5, 0, 3},
        {&easing, "EaseInQuad", 4, 0, 4},
        {&easing, "Default", 0, 9, 0},
        {&easing, "nope", -1, -1, 4294967295},
        {&direction, "nope", -1, -1, -1},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.info->indexOfName(c.text), c.index);
        EXPECT_EQ(c.info->getValue(c.text, c.fallback), c.value);
    }

    struct ValueCase {
        const VirtualEnumInfoI* info;
        int64_t value;
        int32_t index;
        const char* name;
    };
    // An empty name has two meanings that the index tells apart: BlendMode 0 is row 0 without a
    // name, while TextAlign 9 has no row and gives -1. For the 8-bit table 257 is 256 + 1 and
    // finds row 1.
    const ValueCase values[] = {
        {&textAlign, 0, 0, "undefined"},      {&textAlign, 9, -1, ""},  {&tabOverflow, 257, 1, "dropdown"},
        {&tabOverflow, 258, 2, "shrink"},     {&blendMode, 0, 0, ""},   {&easing, 44, -1, ""},
        {&easing, 43, 43, "EaseOutInBounce"}, {&direction, -1, -1, ""}, {&direction, 2, 2, "down"},
    };
    for (const ValueCase& c : values) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.info->indexOfValue(c.value), c.index);
        const ImmutableString name = c.info->getName(c.value);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(name.buffer(), nullptr); // over the static text
    }
    EXPECT_EQ(blendMode.getNameAt(0), "");
    EXPECT_EQ(textAlign.getValueAt(3), 3);
    EXPECT_FALSE(textAlign.isListed(0));
    EXPECT_TRUE(textAlign.isListed(1));
}

TEST(EnumReflection, ParsersSkipRowsFlaggedNotParsed) {
    const VirtualEnumInfoT<Probe> probe;
    EXPECT_EQ(probe.parseName("hidden", 0), 0);
    // If hidden were parsed the result would be 1 | 2 = 3; the skipped word adds nothing and shown
    // still counts.
    EXPECT_EQ(probe.parseName("shown hidden", 0), 1);
    EXPECT_EQ(probe.indexOfName("hidden"), 1);
    EXPECT_EQ(probe.getValue("hidden", 0), 2);
    EXPECT_EQ(qz::parseEnumName(std::string_view("hidden"), Probe::Shown), Probe::Shown);

    // The easing parser is the table's own.
    EXPECT_EQ(easing.parseName("EaseInQuad", 0), 4);
    EXPECT_EQ(easing.parseName("", 7), 7);
    EXPECT_EQ(qz::parseEnumName(std::string_view("Linear"), jx::Easing(jx::Easing::Step)),
              jx::Easing::fromName("Linear", jx::Easing::Step));
    EXPECT_EQ(textAlign.parseName("right", 0), 3);
    EXPECT_EQ(textAlign.parseName("Right", 1), 1);
}

TEST(EnumReflection, TextOfPlainEnumerations) {
    EXPECT_EQ(textAlign.toString(1, "|"), "left");
    EXPECT_EQ(textAlign.toString(1, ""), "left");
    EXPECT_EQ(textAlign.toString(9, " "), "");
    EXPECT_EQ(blendMode.toString(0, " "), "");

    // toText empties an unshared buffer in place and hands found names out without a buffer.
    ImmutableString out = ImmutableString::format("%s", "previous text");
    const ImmutableString::Buffer* buffer = out.buffer();
    // A null buffer here would let the comparison after toText pass on two null pointers.
    ASSERT_NE(buffer, nullptr);
    textAlign.toText(9, out, " ");
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.buffer(), buffer);
    textAlign.toText(2, out, " ");
    EXPECT_EQ(out, "center");
    EXPECT_EQ(out.buffer(), nullptr);
}

TEST(EnumReflection, FlagsWriter) {
    struct Case {
        const VirtualEnumInfoI* info;
        int64_t value;
        const char* separator;
        const char* text;
    };
    // Bits without a name are dropped: 17 is 16 | 1 and writes left, 16 alone writes nothing. 3
    // comes out as left right although the table has a row left-right, while 15 is written as all.
    // 192 is 64 | 128, two names joined by the given separator.
    const Case cases[] = {
        {&gravity, 15, " ", "all"},
        {&gravity, 3, " ", "left right"},
        {&gravity, 5, " ", "left top"},
        {&gravity, 12, " ", "top bottom"},
        {&gravity, 0, " ", ""},
        {&gravity, 17, " ", "left"},
        {&gravity, 16, " ", ""},
        {&gravity, 3, "", "leftright"},
        {&adaptContent, 3, " ", "shrink grow"},
        {&widgetState, 192, "|", "child-pressed|parent-pressed"},
        {&widgetState, 1, " ", "disabled"},
        {&widgetState, 0, " ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.info->toString(c.value, c.separator), c.text);
        // The old text must be replaced, not appended to, and a value of 0 has to clear it.
        ImmutableString out("stale");
        c.info->toText(c.value, out, c.separator);
        EXPECT_EQ(out, c.text);
    }
}

TEST(EnumReflection, FlagsParser) {
    struct Case {
        const VirtualEnumInfoI* info;
        const char* text;
        int64_t value;
    };
    // The fallback 9 is returned when no word is known. One known word is enough to set it aside:
    // left sideways gives 1, and none counts as known and gives 0. Runs of spaces are skipped, but
    // a tab does not separate words, so left, tab, top is a single unknown word.
    const Case cases[] = {
        {&gravity, "  left   top ", 5},
        {&gravity, "none", 0},
        {&gravity, "sideways", 9},
        {&gravity, "left sideways", 1},
        {&gravity, "Left", 9},
        {&gravity, "left\ttop", 9},
        {&gravity, "", 9},
        {&gravity, "   ", 9},
        {&gravity, "default", 5},
        {&gravity, "top-bottom", 12},
        {&gravity, "all", 15},
        {&adaptContent, "all", 3},
        {&widgetState, "pressed key-edit", 32 | 262144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.info->parseName(c.text, 9), c.value);
    }
    // Starts as true so that the false below must come from the call; the second call then has to
    // turn it back to true. The flag tells a caller whether a word was known, which the returned
    // value alone does not show.
    bool recognised = true;
    EXPECT_EQ(qz::parseFlags(std::string_view("sideways"), qz::Gravity::Top, recognised), qz::Gravity::Top);
    EXPECT_FALSE(recognised);
    EXPECT_EQ(qz::parseFlags(std::string_view("none"), qz::Gravity::Top, recognised), qz::Gravity::None);
    EXPECT_TRUE(recognised);
}

TEST(EnumReflection, IndexOperationsOutsideTheTableAnswerNothing) {
    const VirtualEnumInfoI* infos[] = {&textAlign, &tabOverflow, &gravity, &widgetState, &easing};
    for (const VirtualEnumInfoI* info : infos) {
        // One step outside either end, and the extremes of int32_t. The answer 0 is no sign of a
        // bad index, since a row can have the value 0 too, such as row 0 of TextAlign; a caller
        // has to compare with getCount.
        const int32_t bad[] = {-1, info->getCount(), INT32_MAX, INT32_MIN};
        for (int32_t index : bad) {
            EXPECT_EQ(info->getValueAt(index), 0);
            EXPECT_TRUE(info->getNameAt(index).empty());
            EXPECT_FALSE(info->isListed(index));
        }
    }
}

TEST(EnumReflection, ClonesAnswerAsTheirSourceAndIdentitiesAreDistinct) {
    const VirtualEnumInfoI* sources[] = {&gravity, &tabOverflow, &easing};
    for (const VirtualEnumInfoI* source : sources) {
        // The buffer has the size and alignment of the Gravity instance but also takes the other
        // two, so none of the three may need more room or a stricter alignment.
        alignas(VirtualEnumInfoT<qz::Gravity>) unsigned char storage[sizeof(VirtualEnumInfoT<qz::Gravity>)];
        VirtualEnumInfoI* clone = source->cloneInto(storage);
        EXPECT_EQ(static_cast<void*>(clone), static_cast<void*>(storage));
        EXPECT_EQ(clone->getEnumTypeID(), source->getEnumTypeID());
        EXPECT_EQ(clone->getCount(), source->getCount());
        EXPECT_EQ(clone->getListedCount(), source->getListedCount());
        EXPECT_EQ(clone->isFlags(), source->isFlags());
        EXPECT_EQ(clone->getIntegerType(), source->getIntegerType());
        for (int32_t i = 0; i < source->getCount(); ++i) {
            EXPECT_EQ(clone->getValueAt(i), source->getValueAt(i));
            EXPECT_EQ(clone->getNameAt(i), source->getNameAt(i));
            EXPECT_EQ(clone->indexOfName(source->getNameAt(i)), source->indexOfName(source->getNameAt(i)));
            EXPECT_EQ(clone->toString(source->getValueAt(i), " "),
                      source->toString(source->getValueAt(i), " "));
            EXPECT_EQ(clone->parseName(source->getNameAt(i), -1),
                      source->parseName(source->getNameAt(i), -1));
        }
        clone->reserved();
        // The clone was built in a local buffer, so it is ended by a direct destructor call;
        // delete would try to free stack memory. This has to run before the buffer goes out of
        // scope at the end of each pass.
        clone->~VirtualEnumInfoI();
    }
    EXPECT_NE(gravity.getEnumTypeID(), adaptContent.getEnumTypeID());
    EXPECT_NE(textAlign.getEnumTypeID(), blendMode.getEnumTypeID());
    // A second object of the same type gives the same ID, so the ID does not depend on the object
    // asked.
    EXPECT_EQ(textAlign.getEnumTypeID(), VirtualEnumInfoT<qz::TextAlign>().getEnumTypeID());
}

TEST(EnumReflection, NodeValueConversions) {
    qz::Value value;
    // An integer beforehand shows that the write replaces the kind of the value as well as its
    // content.
    value.setInt(4);
    qz::writeEnumToValue(qz::TextAlign::Center, value);
    EXPECT_EQ(value.type(), qz::Value::kString);
    EXPECT_EQ(value.toString(), "center");
    // 9 names no row. The result is an empty string, not null and not the number.
    qz::writeEnumToValue(static_cast<qz::TextAlign>(9), value);
    EXPECT_EQ(value.type(), qz::Value::kString);
    EXPECT_TRUE(value.toString().empty());
    qz::writeEnumToValue(qz::AdaptContent::All, value);
    EXPECT_EQ(value.toString(), "shrink grow");

    qz::writeIdToValue(0xFFFFFFFFu, value);
    EXPECT_EQ(value.type(), qz::Value::kUnsigned);
    // All 32 bits are set, which would read as -1 in a signed int; the cast compares the bit
    // pattern whatever sign getInt gives back.
    EXPECT_EQ(static_cast<uint32_t>(value.getInt()), 0xFFFFFFFFu);
    qz::writeStringToValue("abc", value);
    EXPECT_EQ(value.toString(), "abc");

    ImmutableString text;
    qz::boolToText(true, text);
    EXPECT_EQ(text, "true");
    qz::boolToText(false, text);
    EXPECT_EQ(text, "false");
}

} // namespace
