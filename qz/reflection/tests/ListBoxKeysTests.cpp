// Resource snippets for the list box family: spacings with and without "px" at a DPI ratio, sizing names
// matched exactly, "columns" with foreign children, the "header" and "list-layout" targets, the row's
// cross-axis keys and the attached "column-span" and "column-exclude" of its cells.
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/MultiPropertyBase.h"
#include "qz/properties/PropertyT.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/listviews/ListCells.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

namespace {

using qz::QZListBox;
using qz::QZListRow;
using qz::QZWidget;

// Every case inflates tab-indented resource text into the fixture's host and then asks the
// resulting list box, its layouts and its rows what they hold. The first test runs a table of
// snippets with the host reset before each one. The second walks the "columns" property by hand
// and reads its fields against two inflated column records.
class ListBoxKeys : public qz::testing::HostedReflectionFixture {};

TEST_F(ListBoxKeys, SnippetsLeaveTheExpectedState) {
    // One snippet with the host's DPI ratio it is read at. The check receives the host's first
    // child, which is the list box the text starts with.
    struct Case {
        const char* name;
        float scale;
        const char* text;
        std::function<void(QZWidget* first)> check;
    };
    // The cast is unchecked, so it relies on each text in the table having QZListBox as its top
    // node.
    const auto list = [](QZWidget* w) { return static_cast<QZListBox*>(w); };
    // One tab makes a line a key or child of the list, and two tabs put it under that key. Lengths
    // with "px" ignore the ratio and others are multiplied by it: at 1.5 "4px" stays 4, while at
    // 2.0 a plain 6 becomes 12.
    const Case cases[] = {
        {"a node without list keys changes nothing", 1.0f, "QZListBox\n",
         [&](QZWidget* w) {
             EXPECT_EQ(list(w)->getColumnSizing(), qz::ColumnSizing::HeaderFixed);
             EXPECT_EQ(list(w)->getColumnDistribution(), qz::LayoutDistribution::Gravity);
             EXPECT_FALSE(list(w)->getShowHeader());
             EXPECT_FALSE(list(w)->getPaintRowSpaces());
             EXPECT_FALSE(list(w)->getPaintColumnSpaces());
             // The explicit getters tell "no key given" apart from a number. The later case with
             // "wide" uses the same value to show that unreadable text leaves the spacing unset
             // instead of turning it into 0.
             EXPECT_EQ(list(w)->getExplicitColumnSpacing(), qz::kUnsetSize);
             EXPECT_EQ(list(w)->getExplicitRowSpacing(), qz::kUnsetSize);
             // A list without a "columns" node still has one column. The inflated columns take its
             // place, so the case with two valid nodes ends at 2 columns and not 3.
             EXPECT_EQ(list(w)->getColumnCount(), 1);
         }},
        {"\"px\" spacings are device pixels", 1.5f, "QZListBox\n\tcolumn-spacing 4px\n\trow-spacing 3px\n",
         [&](QZWidget* w) {
             EXPECT_EQ(list(w)->getColumnSpacing(), 4);
             EXPECT_EQ(list(w)->getRowSpacing(), 3);
             // The row spacing is also held by the row layout that places the rows, so both must
             // give the same number.
             EXPECT_EQ(list(w)->getRowLayout().getSpacing(), 3);
         }},
        {"other spacings scale", 2.0f, "QZListBox\n\tcolumn-spacing 6\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getColumnSpacing(), 12); }},
        {"a spacing that is not a number stays with the style", 1.0f, "QZListBox\n\tcolumn-spacing wide\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getExplicitColumnSpacing(), qz::kUnsetSize); }},
        {"huge spacings are kept in range", 1.0f, "QZListBox\n\tcolumn-spacing 1000000000px\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getColumnSpacing(), qz::kMaxListSpacing); }},
        {"sizing names match exactly", 1.0f, "QZListBox\n\tcolumn-sizing Full-Adaptive\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getColumnSizing(), qz::ColumnSizing::HeaderFixed); }},
        {"an unknown sizing keeps the current one", 1.0f, "QZListBox\n\tcolumn-sizing sideways\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getColumnSizing(), qz::ColumnSizing::HeaderFixed); }},
        {"the list keys", 1.0f,
         "QZListBox\n\tcolumn-sizing full-adaptive\n\tcolumn-distribution equal\n\tshow-header yes\n"
         "\tpaint-row-spaces true\n\tpaint-column-spaces true\n",
         [&](QZWidget* w) {
             EXPECT_EQ(list(w)->getColumnSizing(), qz::ColumnSizing::FullAdaptive);
             // This text has no "columns" node, so column 0 is the one the list starts with.
             EXPECT_EQ(list(w)->getColumn(0).weight, 1.0);
             EXPECT_EQ(list(w)->getColumnDistribution(), qz::LayoutDistribution::Equal);
             EXPECT_TRUE(list(w)->getShowHeader());
             // The flag alone would not show anything. The header widget itself must also stop
             // being gone.
             EXPECT_FALSE(list(w)->getHeader().isGone());
             EXPECT_TRUE(list(w)->getPaintRowSpaces());
             // Like the row spacing, this switch has to arrive at the row layout as well as at the
             // list.
             EXPECT_TRUE(list(w)->getRowLayout().getPaintSpaces());
             EXPECT_TRUE(list(w)->getPaintColumnSpaces());
         }},
        {"columns with foreign children", 1.0f,
         "QZListBox\n\tcolumns\n\t\tcolumn\n\t\t\tname Name\n\t\t\texpand true\n\t\tcolumns\n\t\t\tname "
         "Skipped\n"
         "\t\tcolumn\n\t\t\tname Size\n\t\t\thidden yes\n\t\t\tno-text-select 1\n\t\tColumn\n\t\t\tname "
         "Also\n",
         [&](QZWidget* w) {
             // Four nodes lie under "columns" and two count. The nested "columns" and the
             // capitalised "Column" are passed over, since only the exact name "column" makes a
             // record. The count is asserted because the next lines index both records.
             ASSERT_EQ(list(w)->getColumnCount(), 2);
             EXPECT_EQ(list(w)->getColumn(0).name.view(), "Name");
             // The three yes/no keys are bits of one flags value. Comparing the whole value also
             // shows that no other bit was set, which a test of the Expand bit alone would miss.
             EXPECT_EQ(list(w)->getColumn(0).flags, qz::ColumnFlags::Expand);
             EXPECT_EQ(list(w)->getColumn(1).name.view(), "Size");
             // "yes" and "1" are both read as true, and the two keys are combined instead of the
             // later one replacing the earlier.
             EXPECT_EQ(list(w)->getColumn(1).flags, qz::ColumnFlags::Hidden | qz::ColumnFlags::NoTextSelect);
         }},
        {"a columns node without columns changes nothing", 1.0f, "QZListBox\n\tcolumns\n\t\tname x\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getColumnCount(), 1); }},
        {"the header target configures the header in place", 1.0f, "QZListBox\n\theader\n\t\tid top\n",
         [&](QZWidget* w) {
             // The id is stored as the hash of its text, so it is compared with the hash of "top".
             EXPECT_EQ(list(w)->getHeader().id, jx::hashId("top"));
             // The header still hangs under the list's own header root, so the node configured the
             // existing widget and did not add a second one.
             EXPECT_EQ(list(w)->getHeader().getParent(), &list(w)->headerRoot);
         }},
        {"list-layout wins over row-distribution", 1.0f,
         "QZListBox\n\trow-distribution equal\n\tlist-layout\n\t\tdistribution available\n",
         [&](QZWidget* w) {
             // Both keys set the same distribution. Here "equal" is given first and the nested
             // "available" is what remains.
             EXPECT_EQ(list(w)->getRowDistribution(), qz::LayoutDistribution::Available);
             // The row layout must stay the list's own child after its node has been read, because
             // the list reaches its rows through it.
             EXPECT_EQ(list(w)->getRowLayout().getParent(), &list(w)->root);
         }},
        {"row-distribution alone", 1.0f, "QZListBox\n\trow-distribution equal\n",
         [&](QZWidget* w) { EXPECT_EQ(list(w)->getRowDistribution(), qz::LayoutDistribution::Equal); }},
        {"rows land in the row layout and read their cells' keys", 1.0f,
         "QZListBox\n\tQZListRow\n\t\tcross-axis-size preferred\n\t\tcross-axis-align end\n"
         "\t\tQZWidget\n\t\t\tcolumn-span 2\n\t\tQZWidget\n\t\t\tcolumn-exclude true\n\t\t\tgravity right\n"
         "\t\t\tlp\n\t\t\t\tpref-width 30\n\t\t\t\tpref-height 10\n\t\tQZWidget\n",
         [&](QZWidget* w) {
             // The row is written directly under the list but is looked up in the row layout,
             // where the list puts it.
             QZWidget* first = list(w)->getRowLayout().firstChild();
             auto* row = qz::typedCast<QZListRow>(first);
             ASSERT_NE(row, nullptr);
             // The row's parent is the layout, not the list, so its link to the list is checked
             // separately.
             EXPECT_EQ(row->getList(), list(w));
             // The names are stored as small numbers: "preferred" reads back as 1 here, and "end"
             // as 2 on the next line.
             EXPECT_EQ(row->getCrossAxisSize(), 1);
             EXPECT_EQ(row->getCrossAxisAlign(), 2);
             ASSERT_EQ(row->getChildCount(), 3);
             // The cells keep the order of the text: the one with a span, the excluded one, then
             // one without keys.
             QZWidget* spanned = row->firstChild();
             QZWidget* excluded = spanned->nextInList();
             QZWidget* plain = excluded->nextInList();
             EXPECT_EQ(row->childColumnSpan(spanned), 2);
             // Span and exclusion are independent. The cell that spans 2 is not excluded, and the
             // excluded one keeps the default span of 1.
             EXPECT_FALSE(row->childColumnExclude(spanned));
             EXPECT_TRUE(row->childColumnExclude(excluded));
             EXPECT_EQ(row->childColumnSpan(excluded), 1);
             EXPECT_EQ(row->childColumnSpan(plain), 1);
             // The excluded child was placed by its gravity (at the row's right edge) when inflated.
             EXPECT_EQ(excluded->rect.w, 30);
             // The right edge is compared with the row's width, so the check holds for whatever
             // width the row was given: the 30 wide cell must start at that width minus 30.
             EXPECT_EQ(excluded->rect.x + excluded->rect.w, row->rect.w);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, firstChild() below could return the list of an earlier case.
        resetHost();
        // The ratio has to be in place before inflating, because the spacings without "px" are
        // scaled by it.
        host->setScaleFactor(c.scale, true);
        ASSERT_TRUE(inflate(c.text));
        ASSERT_NE(host->firstChild(), nullptr);
        c.check(host->firstChild());
    }
}

// The fields of a column record as the property system shows them: their keys, types, display names and
// record name, and each unset while it holds its default (an empty name, no flag).
TEST_F(ListBoxKeys, ColumnFieldsAreNamedAndUnsetAtTheirDefaults) {
    // The first column sets a name and one flag. The second is an empty node, which still makes a
    // record, with every field at its default.
    auto* box = qz::typedCast<QZListBox>(
        inflateFirst("QZListBox\n\tcolumns\n\t\tcolumn\n\t\t\tname Size\n\t\t\texpand true\n\t\tcolumn\n"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->getColumnCount(), 2);
    const qz::PropertyTable& table = box->getProperties()->regular();
    // The cast gives null if "columns" is not a property with fields of its own, and the assertion
    // below stops the test before it is used.
    const auto* columns =
        dynamic_cast<const qz::MultiPropertyBase*>(table.property(table.indexOfName("columns")));
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->elementName, "column");

    struct Field {
        const char* key;
        int32_t typeCode;
        const char* displayName;
        // Whether the first inflated column differs from the field's default, which makes
        // isDefault() false for it.
        bool setInFirstColumn;
    };
    // The order matters, as entry i is compared with field i of the table.
    const Field expected[] = {
        {"name", qz::PropertyTypeText, "Name", true},
        {"expand", qz::PropertyTypeBool, "Expand", true},
        {"hidden", qz::PropertyTypeBool, "Hidden", false},
        {"no-text-select", qz::PropertyTypeBool, "No Text-Select", false},
    };
    const qz::PropertyTable& fields = columns->subProperties();
    ASSERT_EQ(fields.count(), int32_t(std::size(expected)));
    for (int32_t i = 0; i < fields.count(); ++i) {
        const Field& f = expected[i];
        SCOPED_TRACE(f.key);
        const qz::PropertyBase* field = fields.property(i);
        EXPECT_EQ(field->getName(), f.key);
        EXPECT_EQ(field->getTypeCode(), f.typeCode);
        EXPECT_EQ(field->displayName, f.displayName);
        EXPECT_EQ(field->ownerClassName, "ListColumn");
        if (f.typeCode == qz::PropertyTypeText) {
            const auto* text = dynamic_cast<const qz::PropertyMappedT<jx::ImmutableString>*>(field);
            ASSERT_NE(text, nullptr);
            // The default must be marked as set before its value means anything.
            ASSERT_TRUE(text->getDefault().isSet);
            EXPECT_EQ(text->getDefault().value, "");
        } else {
            const auto* flag = dynamic_cast<const qz::PropertyMappedT<bool>*>(field);
            ASSERT_NE(flag, nullptr);
            ASSERT_TRUE(flag->getDefault().isSet);
            EXPECT_FALSE(flag->getDefault().value);
        }
        // A column field reads the column record it is handed, as a field of the "columns" list.
        qz::PropertyAccess access;
        access.property = field;
        access.owner = columns;
        access.target = box;
        // The field reads from this record, not from the widget. Only this pointer changes between
        // the two checks, so the different answers come from the records alone.
        access.ownerValue = &box->getColumns()[0];
        // For the first column "name" holds "Size" and is not the empty default, so false is
        // expected. "hidden" was not given, so true is expected.
        EXPECT_EQ(field->isDefault(access), !f.setInFirstColumn) << "first column";
        access.ownerValue = &box->getColumns()[1];
        EXPECT_TRUE(field->isDefault(access)) << "a column of defaults";
        jx::ImmutableString text;
        // The access still points at the second column. A flag at its default gives empty text
        // too, not a word for false.
        field->toText(access, text, false);
        EXPECT_EQ(text, "") << "a default shows no text";
    }
}

} // namespace
