// The enumeration catalogue: the shape of every table (count, listed count, integer type, flags), the
// name round trip of every named row, the flag-set round trip over every combination of single bits,
// and the rows that make a table unusual.
#include "qz/properties/EnumCatalogue.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Pairs an enumeration's table with the shape expected of it. The table is held through its
// interface, so one loop can walk enumerations of different types and widths. count includes
// nameless and unlisted rows: TextAlign has 4 rows, of which 3 are listed.
struct CatalogueRow {
    const char* name;
    // Shared ownership keeps the row copyable: the vector copies its elements out of a braced
    // initializer list, which a unique_ptr member would not allow.
    std::shared_ptr<const qz::VirtualEnumInfoI> info;
    bool flags;
    int32_t count;
    int32_t listed;
    int32_t integerType;
};

// The caller spells out ExpectedInteger by hand, so each row states a width and sign independently
// of the traits. The same type supplies the integerType code, which EveryTableHasItsShape compares
// with what the table object answers at run time.
template <typename E, typename ExpectedInteger>
CatalogueRow catalogueRow(const char* name, bool flags, int32_t count, int32_t listed) {
    // is_same_v is exact, so int32_t against uint32_t stops the build just as a different width
    // does. The sign matters: a fallback of -1 comes back as 4294967295 from an unsigned 32-bit
    // table and as -1 from a signed one.
    static_assert(std::is_same_v<typename qz::EnumTraits<E>::Underlying, ExpectedInteger>,
                  "the enumeration's integer type");
    return {name,   std::make_shared<qz::VirtualEnumInfoT<E>>(), flags, count,
            listed, qz::enumIntegerTypeCode<ExpectedInteger>()};
}

// The local static is built once, on the first call, so the tests share one set of table objects
// and do not depend on the order in which static objects of other files are initialised.
const std::vector<CatalogueRow>& catalogue() {
    // Gravity, true, 9, 4 reads as a flag set of nine rows with four of them listed. Adding or
    // removing a row also means changing the size checked in EveryTableHasItsShape.
    static const std::vector<CatalogueRow> rows = {
        catalogueRow<qz::TextAlign, uint32_t>("TextAlign", false, 4, 3),
        catalogueRow<qz::LayoutAxis, uint32_t>("LayoutAxis", false, 2, 2),
        catalogueRow<qz::Gravity, uint32_t>("Gravity", true, 9, 4),
        catalogueRow<qz::Visibility, uint32_t>("Visibility", false, 3, 3),
        catalogueRow<qz::WidgetState, uint32_t>("WidgetState", true, 20, 1),
        catalogueRow<qz::TextDirection, int32_t>("TextDirection", false, 3, 3),
        catalogueRow<qz::CrossAxisSize, uint32_t>("CrossAxisSize", false, 3, 3),
        catalogueRow<qz::CrossAxisAlign, uint32_t>("CrossAxisAlign", false, 4, 4),
        catalogueRow<qz::LayoutOverflow, uint32_t>("LayoutOverflow", false, 5, 5),
        catalogueRow<qz::LayoutDistribution, uint32_t>("LayoutDistribution", false, 5, 5),
        catalogueRow<qz::MainAxisAlign, uint32_t>("MainAxisAlign", false, 4, 4),
        catalogueRow<qz::LayoutGapDrag, uint32_t>("LayoutGapDrag", false, 3, 3),
        catalogueRow<qz::FlexDirection, uint32_t>("FlexDirection", false, 4, 4),
        catalogueRow<qz::FlexWrap, uint32_t>("FlexWrap", false, 3, 3),
        catalogueRow<qz::FlexJustify, uint32_t>("FlexJustify", false, 6, 6),
        catalogueRow<qz::FlexAlignItems, uint32_t>("FlexAlignItems", false, 4, 4),
        catalogueRow<qz::FlexAlignContent, uint32_t>("FlexAlignContent", false, 6, 6),
        catalogueRow<qz::FlexAlignSelf, uint32_t>("FlexAlignSelf", false, 5, 5),
        catalogueRow<qz::GridAutoFlow, uint32_t>("GridAutoFlow", false, 4, 4),
        catalogueRow<qz::GridAlignItems, uint32_t>("GridAlignItems", false, 4, 4),
        catalogueRow<qz::GridAlignContent, uint32_t>("GridAlignContent", false, 7, 7),
        catalogueRow<qz::GridAlignSelf, uint32_t>("GridAlignSelf", false, 5, 5),
        catalogueRow<qz::WheelScrolling, uint32_t>("WheelScrolling", false, 4, 4),
        catalogueRow<qz::ScrollbarTrackClickMode, uint8_t>("ScrollbarTrackClickMode", false, 2, 2),
        catalogueRow<qz::ScrollbarMode, int32_t>("ScrollbarMode", false, 3, 3),
        catalogueRow<qz::AlignContent, int32_t>("AlignContent", false, 3, 3),
        catalogueRow<qz::AdaptContent, uint32_t>("AdaptContent", true, 4, 2),
        catalogueRow<qz::AdaptToContent, uint32_t>("AdaptToContent", true, 5, 3),
        catalogueRow<qz::Align, uint32_t>("Align", false, 4, 4),
        catalogueRow<qz::TitlePosition, int32_t>("TitlePosition", false, 4, 4),
        catalogueRow<qz::TabOverflowMode, uint8_t>("TabOverflowMode", false, 3, 3),
        catalogueRow<qz::ToggleContainerToggle, int32_t>("ToggleContainerToggle", false, 7, 7),
        catalogueRow<qz::TextVertFit, int32_t>("TextVertFit", false, 3, 3),
        catalogueRow<qz::TextEllipsisMode, uint8_t>("TextEllipsisMode", false, 2, 2),
        catalogueRow<qz::TextFormatType, int32_t>("TextFormatType", false, 5, 5),
        catalogueRow<qz::WhiteSpaceVisibility, int32_t>("WhiteSpaceVisibility", false, 5, 5),
        catalogueRow<qz::EditType, int32_t>("EditType", false, 7, 7),
        catalogueRow<qz::ComboSearchMode, int32_t>("ComboSearchMode", false, 3, 3),
        catalogueRow<qz::SpinButtonLayout, int32_t>("SpinButtonLayout", false, 4, 4),
        catalogueRow<qz::NumberEditPlacement, int32_t>("NumberEditPlacement", false, 3, 3),
        catalogueRow<qz::CaretStyle, int32_t>("CaretStyle", false, 4, 4),
        catalogueRow<qz::ImageFit, int32_t>("ImageFit", false, 4, 4),
        catalogueRow<qz::BlendMode, uint32_t>("BlendMode", false, 7, 7),
        catalogueRow<qz::ShapeType, int32_t>("ShapeType", false, 4, 4),
        catalogueRow<qz::ShapePaintOrder, int32_t>("ShapePaintOrder", false, 6, 6),
        catalogueRow<qz::ShapeFillType, int32_t>("ShapeFillType", false, 6, 6),
        catalogueRow<qz::ShapeStrokeType, int32_t>("ShapeStrokeType", false, 3, 3),
        catalogueRow<qz::ColumnSizing, int32_t>("ColumnSizing", false, 5, 5),
        catalogueRow<qz::ItemSelectMode, int32_t>("ItemSelectMode", false, 5, 5),
        catalogueRow<qz::ListClickMode, int32_t>("ListClickMode", false, 3, 3),
        catalogueRow<qz::TreeClickMode, int32_t>("TreeClickMode", false, 3, 3),
        catalogueRow<qz::ExpandRevealMode, uint8_t>("ExpandRevealMode", false, 2, 2),
        catalogueRow<qz::ExpanderIndent, uint8_t>("ExpanderIndent", false, 3, 3),
        catalogueRow<qz::RowAnimEffect, uint8_t>("RowAnimEffect", false, 4, 4),
        catalogueRow<qz::ItemCheckKind, uint32_t>("ItemCheckKind", false, 3, 3),
        catalogueRow<qz::FileBrowserColumnVisibility, uint32_t>("FileBrowserColumnVisibility", true, 8, 5),
        catalogueRow<jx::Easing, uint32_t>("jx::Easing", false, 44, 43),
        catalogueRow<qz::TooltipSide, uint8_t>("TooltipSide", false, 3, 3),
        catalogueRow<qz::TimeDisplayFormat, int32_t>("TimeDisplayFormat", false, 9, 9),
    };
    return rows;
}

TEST(EnumCatalogue, EveryTableHasItsShape) {
    ASSERT_EQ(catalogue().size(), 59u);
    for (const CatalogueRow& row : catalogue()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.info->isFlags(), row.flags);
        EXPECT_EQ(row.info->getCount(), row.count);
        EXPECT_EQ(row.info->getListedCount(), row.listed);
        EXPECT_EQ(row.info->getIntegerType(), row.integerType);
    }
}

// Goes from row to value, from value to name, and back through the parser. The name comes from
// getName and not getNameAt, so rows that share a value are tested with the name that a lookup by
// value gives.
TEST(EnumCatalogue, EveryNamedRowParsesBackToItsValue) {
    for (const CatalogueRow& row : catalogue()) {
        const qz::VirtualEnumInfoI& info = *row.info;
        for (int32_t i = 0; i < info.getCount(); ++i) {
            if (info.getNameAt(i).empty()) continue;
            const int64_t value = info.getValueAt(i);
            // getName returns a temporary, so its text is copied before the statement ends and the
            // view with it.
            const std::string name(info.getName(value).view());
            SCOPED_TRACE(std::string(row.name) + " " + name);
            ASSERT_FALSE(name.empty());
            // A fallback unlike the value, so that a failed parse shows.
            EXPECT_EQ(info.parseName(name, value ^ 1), value);
        }
    }
}

TEST(EnumCatalogue, FlagSetsRoundTripEveryCombinationOfSingleBits) {
    for (const CatalogueRow& row : catalogue()) {
        if (!row.flags) continue;
        SCOPED_TRACE(row.name);
        const qz::VirtualEnumInfoI& info = *row.info;
        std::vector<int64_t> bits;
        for (int32_t i = 0; i < info.getCount(); ++i) {
            const uint64_t v = static_cast<uint64_t>(info.getValueAt(i));
            // A popcount of 1 drops zero and the composites, such as 3 and 12 of Gravity. The name
            // test drops the nameless row of FileBrowserColumnVisibility, which repeats the value
            // 1.
            if (!info.getNameAt(i).empty() && std::popcount(v) == 1) bits.push_back(static_cast<int64_t>(v));
        }
        // With no bits the loop below would run once, with mask 0, and pass without having tested
        // a combination.
        ASSERT_FALSE(bits.empty());
        // Counts through the subsets: bit b of pick says whether bits[b] is in the mask. Pick 5 is
        // binary 101 and takes bits[0] and bits[2]; four bits give 16 masks. The work doubles with
        // each named bit, and the 20 rows of WidgetState bound it at 2^20 masks.
        for (uint64_t pick = 0; pick < (uint64_t(1) << bits.size()); ++pick) {
            int64_t mask = 0;
            for (size_t b = 0; b < bits.size(); ++b)
                if (pick & (uint64_t(1) << b)) mask |= bits[b];
            const jx::ImmutableString text = info.toString(mask, " ");
            // The empty set is written as empty text, for which the parser answers its fallback,
            // so the fallback has to be 0 for pick 0 to hold. For any other mask 0 is a wrong
            // answer, so a failed parse still shows.
            ASSERT_EQ(info.parseName(text.view(), 0), mask) << text.view();
        }
    }
}

// ListClickMode and TreeClickMode agree in names and values row by row, yet their type IDs must
// differ: the identity belongs to the enumeration type and cannot be worked out from the contents
// of the table.
TEST(EnumCatalogue, TwoClickModesAreTwoEnumerations) {
    const qz::VirtualEnumInfoT<qz::ListClickMode> list;
    const qz::VirtualEnumInfoT<qz::TreeClickMode> tree;
    EXPECT_NE(list.getEnumTypeID(), tree.getEnumTypeID());
    for (int32_t i = 0; i < list.getCount(); ++i) {
        EXPECT_EQ(list.getNameAt(i).view(), tree.getNameAt(i).view());
        EXPECT_EQ(list.getValueAt(i), tree.getValueAt(i));
    }
}

TEST(EnumCatalogue, BlendModeZeroHasNoName) {
    const qz::VirtualEnumInfoT<qz::BlendMode> info;
    EXPECT_TRUE(info.getName(0).empty());
    // The parser must not match the empty text with the nameless row 0; if it did, the answer
    // would be 0 and not the fallback 4.
    EXPECT_EQ(info.parseName("", 4), 4);
    EXPECT_EQ(info.getName(1).view(), "Alpha");
}

TEST(EnumCatalogue, FileBrowserColumnsNeverWriteTheNamelessRow) {
    const qz::VirtualEnumInfoT<qz::FileBrowserColumnVisibility> info;
    EXPECT_EQ(info.getName(1).view(), "name");
    // Row 6 repeats the value 1 without a name. Lookups by value and the writer have to answer
    // with the named row, or this column would vanish from the written text.
    EXPECT_TRUE(info.getNameAt(6).empty());
    EXPECT_EQ(info.getValueAt(6), 1);
    EXPECT_FALSE(info.isListed(6));
    EXPECT_EQ(info.toString(1, " ").view(), "name");
    EXPECT_EQ(info.toString(31, " ").view(), "name ext size modified created");
    EXPECT_EQ(info.parseName("all", 0), 31);
}

// Composite names parse to their bits but are written with the single names; "all" of the gravity is
// written first.
TEST(EnumCatalogue, CompositeNamesParseButAreWrittenAsSingleNames) {
    struct Case {
        std::shared_ptr<const qz::VirtualEnumInfoI> info;
        const char* parsed;
        int64_t value;
        const char* written;
    };
    const auto gravity = std::make_shared<qz::VirtualEnumInfoT<qz::Gravity>>();
    const auto adapt = std::make_shared<qz::VirtualEnumInfoT<qz::AdaptContent>>();
    const auto adaptTo = std::make_shared<qz::VirtualEnumInfoT<qz::AdaptToContent>>();
    // Gravity has left 1, right 2, top 4 and bottom 8, so default is 1 | 4 = 5 and top-bottom is 4
    // | 8 = 12. The all of AdaptToContent joins three bits, 1 | 2 | 4 = 7.
    const Case cases[] = {
        {gravity, "default", 5, "left top"},
        {gravity, "left-right", 3, "left right"},
        {gravity, "top-bottom", 12, "top bottom"},
        {gravity, "all", 15, "all"},
        {gravity, "none", 0, ""},
        {adapt, "all", 3, "shrink grow"},
        {adaptTo, "all", 7, "min pref max"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parsed);
        // 99 is not the value of any case, so the 0 for none shows a recognised word and not the
        // fallback.
        EXPECT_EQ(c.info->parseName(c.parsed, 99), c.value);
        EXPECT_EQ(c.info->toString(c.value, " ").view(), c.written);
    }
}

TEST(EnumCatalogue, UnlistedRowsStillWriteAndParse) {
    const qz::VirtualEnumInfoT<qz::WidgetState> state;
    EXPECT_TRUE(state.isListed(1));
    EXPECT_FALSE(state.isListed(15));
    EXPECT_EQ(state.toString(1 | 4096 | 16384, " ").view(), "disabled active hovered");
    EXPECT_EQ(state.parseName("hovered key-edit", 0), 16384 | 262144);
    const qz::VirtualEnumInfoT<jx::Easing> easing;
    // Row 0 has a name but is not listed, which is why the easing table lists 43 of its 44 rows.
    EXPECT_FALSE(easing.isListed(0));
    EXPECT_EQ(easing.getNameAt(0).view(), "Default");
}

// The 8-bit enumerations compare only the low byte of a value.
TEST(EnumCatalogue, EightBitTablesCompareTheLowByte) {
    for (const CatalogueRow& row : catalogue()) {
        if (row.integerType != qz::EnumIntegerUInt8) continue;
        SCOPED_TRACE(row.name);
        const qz::VirtualEnumInfoI& info = *row.info;
        for (int32_t i = 0; i < info.getCount(); ++i) {
            // Adding 256 leaves the low byte as it is: 2 + 256 = 258 = 0x102, whose low byte is 2.
            // Getting i back also needs the values within a table to be distinct, since a repeated
            // value could answer with another row.
            EXPECT_EQ(info.indexOfValue(info.getValueAt(i) + 256), i);
            EXPECT_EQ(info.getName(info.getValueAt(i) + 512).view(), info.getNameAt(i).view());
        }
    }
    const qz::VirtualEnumInfoT<qz::TabOverflowMode> overflow;
    EXPECT_EQ(overflow.getName(258).view(), "shrink");
}

} // namespace
