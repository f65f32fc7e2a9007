// The item widgets this library builds for the models: the item source's default rows and in-place
// editors with their commits, the menu source's row widgets of each column, and the node tree's colour
// swatch cell with its reuse; and the views' registration of the builders.
#include "qz/models/tests/CellSource.h"
#include "qz/models/tests/ModelTestSupport.h"
#include "qz/models/tests/NodeTreeFixture.h"

#include "jx/Hash.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/ItemWidgetBuilders.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorSwatch.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/ShortcutText.h"
#include "qz/widgets/listviews/ItemSourceWidgets.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"
#include "qz/widgets/listviews/QZSimpleLayoutItemWidget.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::testing {
namespace {

// Widgets need a started UI context, and the sources build them with this library's builders.
class ItemWidgetsFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // This call is what separates the three aliases below from ItemWidgetRegistration, which
        // stays on the plain ToolkitFixture so that its test can start without builders. The base
        // SetUp runs first because it starts the UI context.
        registerItemWidgetBuilders();
    }
};
using ItemSourceWidgets = ItemWidgetsFixture;
using MenuItemRowWidgets = ItemWidgetsFixture;
using NodeTreeSourceWidgets = ItemWidgetsFixture;
using ItemWidgetRegistration = ToolkitFixture;

// Follows the builders from unset to set: without them the source makes nothing, and constructing
// a list view is enough to install them.
TEST_F(ItemWidgetRegistration, AViewHandsTheModelsTheBuilders) {
    // The builders sit behind a global setter and getter, so a test that ran earlier in the same
    // process may have left them set. Clearing them makes the null result below independent of
    // test order.
    setItemWidgetBuilders(nullptr);
    CellSource source;
    fillStrings(source, {"plain"});
    int32_t span = 1;
    EXPECT_EQ(source.createItemWidget(source.child(0, source.rootIndex()), 0, nullptr, nullptr, &span),
              nullptr);
    {
        // The view gets no source and no layout; its construction alone has to install the
        // builders.
        QZListViewVirtual view;
        EXPECT_NE(itemWidgetBuilders(), nullptr);
    }
    // The view is already destroyed here, so this also shows that the registration outlives the
    // view that made it. The source returns a raw pointer that the caller must free.
    std::unique_ptr<QZWidget> row(
        source.createItemWidget(source.child(0, source.rootIndex()), 0, nullptr, nullptr, &span));
    EXPECT_NE(typedCast<QZTextArea>(row.get()), nullptr);
}

// Walks one source through its three row kinds, offering each call the widget of the row before
// it. A widget of the wrong kind is passed over, a fitting one is returned and refilled.
TEST_F(ItemSourceWidgets, SeparatorTextAndIconRows) {
    CellSource source;
    fillStrings(source, {"-", "plain", "icon"});
    source.recordOf(source.child(0, source.rootIndex()))->flags = ItemFlags::kSeparator;
    StringItem* iconItem = source.recordOf(source.child(2, source.rootIndex()));
    iconItem->image = 501;
    const ItemIndex separator = source.child(0, source.rootIndex());

    int32_t span = 1;
    std::unique_ptr<QZWidget> cell(source.createItemWidget(separator, 0, nullptr, nullptr, &span));
    auto* line = typedCast<QZSeparator>(cell.get());
    ASSERT_NE(line, nullptr);
    // span is an in-out argument: it went in as 1 and the separator wrote 0. It is therefore set
    // back to 1 before later calls, or a stale 0 would be read as their result.
    EXPECT_EQ(span, 0);
    EXPECT_EQ(line->getAxis(), 1);
    EXPECT_FALSE(line->getFollowParentAxis());
    EXPECT_EQ(line->getGravity(), 3u);
    span = 1;
    // Offered its own widget, the source returns the same pointer. The result is compared and not
    // wrapped, since a second unique_ptr on it would delete the separator twice.
    EXPECT_EQ(source.createItemWidget(separator, 0, cell.get(), nullptr, &span), cell.get());
    // In this source a separator has a widget in column 0 and none in column 1.
    EXPECT_EQ(source.createItemWidget(separator, 1, nullptr, nullptr, &span), nullptr);

    span = 1;
    // The separator is offered for a text row. The text area that comes back is a new object, and
    // the separator still belongs to cell, so each has its own owner.
    std::unique_ptr<QZWidget> text(
        source.createItemWidget(source.child(1, source.rootIndex()), 0, cell.get(), nullptr, &span));
    auto* area = typedCast<QZTextArea>(text.get());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(span, 1);
    EXPECT_EQ(std::string(area->getText().view()), "plain");

    std::unique_ptr<QZWidget> row(
        source.createItemWidget(source.child(2, source.rootIndex()), 0, text.get(), nullptr, &span));
    auto* simple = typedCast<QZSimpleLayoutItemWidget>(row.get());
    ASSERT_NE(simple, nullptr);
    // Two children means icon and label; an arrow would be a third, and this item has no submenu
    // yet.
    ASSERT_EQ(simple->getChildCount(), 2);
    EXPECT_EQ(simple->firstChild(), simple->getIcon());
    EXPECT_EQ(simple->getIcon()->getIcon(), 501u);
    EXPECT_EQ(std::string(simple->getLabel()->getText().view()), "icon");
    // The icon goes away from the reused row when the item loses it.
    iconItem->image = 0;
    // The submenu lives on this test's stack and is destroyed before source, so the item's pointer
    // to it is cleared again further down.
    StringItemSource submenu;
    iconItem->submenu = &submenu;
    EXPECT_EQ(source.createItemWidget(source.child(2, source.rootIndex()), 0, row.get(), nullptr, &span),
              row.get());
    // The count stays at two because one part leaves as another arrives: the icon goes, the arrow
    // is added behind the label. The simple pointer is still good because the same row came back.
    ASSERT_EQ(simple->getChildCount(), 2);
    EXPECT_EQ(simple->firstChild(), simple->getLabel());
    EXPECT_EQ(simple->getLabel()->nextInList(), simple->getArrow());
    // With neither left the item is plain text again: a text area, not the offered row.
    iconItem->submenu = nullptr;
    std::unique_ptr<QZWidget> plain(
        source.createItemWidget(source.child(2, source.rootIndex()), 0, row.get(), nullptr, &span));
    EXPECT_NE(plain.get(), row.get());
    EXPECT_NE(typedCast<QZTextArea>(plain.get()), nullptr);
}

// Gives each row a different value type, then checks which editor class it gets and what a commit
// reports. Row 4 is never passed to setCell, so it keeps its string and covers the text case.
TEST_F(ItemSourceWidgets, EditorsByValueTypeAndTheirCommits) {
    CellSource source;
    fillStrings(source, {"d", "b", "i", "c", "s", "l"});
    Value d, b, i, c, l;
    d.setDouble(2.5);
    b.setBool(1);
    i.setInt(-7);
    c.setColor(jx::Color(255, 0, 0));
    // This value needs more than 32 bits. Its case below commits 18446744073709551615, which is
    // 2^64 - 1 and beyond the signed 64-bit maximum, so the typed text has to be read as unsigned
    // to come back unchanged.
    l.setInt64(12345678901234ull);
    source.setCell(0, 0, std::move(d));
    source.setCell(1, 0, std::move(b));
    source.setCell(2, 0, std::move(i));
    source.setCell(3, 0, std::move(c));
    source.setCell(5, 0, std::move(l));
    struct Case {
        int32_t row;
        const char* editorClass;
        std::function<void(QZWidget*)> edit;
        const char* committed;
    };
    const Case cases[] = {
        {0, "QZNumberEditFloat", [](QZWidget* e) { e->setValueDouble(0.75); }, "0/0 type 2 0.75"},
        {1, "QZCheckBox", [](QZWidget* e) { e->setValue(0); }, "1/0 type 3 false"},
        {2, "QZNumberEditInt", [](QZWidget* e) { e->setValue(42); }, "2/0 type 4 42"},
        {3, "QZColorButton",
         [](QZWidget* e) { static_cast<QZColorButton*>(e)->setColor(jx::Color(0, 255, 0)); },
         "3/0 type 6 #00FF00"},
        {4, "QZEditField", [](QZWidget* e) { e->setText("typed"); }, "4/0 type 1 typed"},
        {5, "QZEditField", [](QZWidget* e) { e->setText("18446744073709551615"); },
         "5/0 type 5 18446744073709551615"},
    };
    // Each pass creates an editor, changes it and commits it. The committed string reads
    // row/column, type number, value: for row 2 the editor is set to 42 and the commit gives "2/0
    // type 4 42". The loop's c hides the colour Value of that name, which has been moved from by
    // now.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editorClass);
        const ItemIndex index = source.child(c.row, source.rootIndex());
        std::unique_ptr<QZWidget> editor(source.createEditor(index, 0, nullptr));
        ASSERT_NE(editor, nullptr);
        EXPECT_STREQ(editor->getClassName(), c.editorClass);
        // The cast gives null for editors that are not a QZEditFieldCustom, and those skip the
        // select-all check.
        if (auto* field = typedCast<QZEditFieldCustom>(editor.get())) {
            EXPECT_TRUE(field->getFocusSelectAll());
        }
        c.edit(editor.get());
        EXPECT_TRUE(source.commitEditor(index, 0, editor.get()));
        // The whole string is compared with this pass's entry alone, so committed holds the latest
        // commit and does not collect them.
        EXPECT_EQ(source.committed, c.committed);
    }
    // The editors hold the current values.
    std::unique_ptr<QZWidget> number(source.createEditor(source.child(0, source.rootIndex()), 0, nullptr));
    // The loop committed 0.75 for this cell, yet a new editor starts at 2.5: in this source a
    // commit is recorded in committed and leaves the cell as it was. The same holds for row 2,
    // still -7 after 42.
    EXPECT_DOUBLE_EQ(number->getValueDouble(), 2.5);
    EXPECT_FALSE(static_cast<QZNumberEditFloat*>(number.get())->isDraggable());
    std::unique_ptr<QZWidget> whole(source.createEditor(source.child(2, source.rootIndex()), 0, nullptr));
    EXPECT_EQ(whole->getValue(), -7);
    // A null editor makes the commit report false, even at a valid index.
    EXPECT_FALSE(source.commitEditor(source.child(0, source.rootIndex()), 0, nullptr));
}

// Each case sets a single obstacle and leaves the rest permissive, so a null editor can be put
// down to that obstacle. The read-only case is the one that asks for column 1, as the flag
// concerns the second column.
TEST_F(ItemSourceWidgets, NoEditorWhereEditingIsBarred) {
    struct Case {
        const char* name;
        uint32_t editable;
        uint32_t flags;
        uint32_t readOnlyColumn;
        int32_t column;
    };
    const Case cases[] = {
        {"source not editable", 0, 0, 0, 0},
        {"separator", 1, ItemFlags::kSeparator, 0, 0},
        {"disabled", 1, ItemFlags::kDisabled, 0, 0},
        {"read-only column", 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source per case keeps one case's flags from reaching the next.
        CellSource source;
        fillStrings(source, {"x"});
        source.editable = c.editable;
        source.readOnlySecondColumn = c.readOnlyColumn;
        source.recordOf(source.child(0, source.rootIndex()))->flags = c.flags;
        std::unique_ptr<QZWidget> editor(
            source.createEditor(source.child(0, source.rootIndex()), c.column, nullptr));
        EXPECT_EQ(editor, nullptr);
    }
}

// Style classes are stored as hashed ids, so the name is hashed before the comparison. This also
// finds an icon by name when the item's image was set to the hash of that name, as with "disk"
// below.
bool hasMenuClass(const QZWidget* widget, const char* name) {
    for (QZID held : widget->styleKey.classes)
        if (held == jx::hashId(name)) return true;
    return false;
}

// Covers the four columns of a menu row: mark or icon, text, shortcut and submenu arrow. Where an
// ordinary item has nothing to show, the widget is still made and gets visibility 1; a separator
// gives null outside column 1.
TEST_F(MenuItemRowWidgets, EachColumnFollowsTheItem) {
    MenuItemSource menu;
    StringItemSource external;
    external.appendItem(new StringItem("x"), true);
    // The check kind picks the mark and kChecked decides on the extra "unchecked" class. This item
    // gets "menu-radio" alone, while the next one, of the other kind and not checked, gets
    // "menu-checkmark" together with "unchecked".
    auto* radio = new MenuItem("Radio", 1, ItemFlags::kCheckKind2 | ItemFlags::kChecked);
    auto* unchecked = new MenuItem("Check", 2, ItemFlags::kCheckKind1);
    auto* iconItem = new MenuItem("Icon", 3, 0u);
    iconItem->image = jx::hashId("disk");
    iconItem->shortcut = "F5";
    iconItem->submenu = &external;
    auto* plain = new MenuItem("Plain", 4, 0u);
    const ItemIndex radioAt = menu.appendItem(radio, true);
    const ItemIndex checkAt = menu.appendItem(unchecked, true);
    const ItemIndex iconAt = menu.appendItem(iconItem, true);
    const ItemIndex plainAt = menu.appendItem(plain, true);
    // No kSeparator flag is passed, yet this item is built as a QZSeparator in the checks at the
    // end.
    const ItemIndex separatorAt = menu.appendItem(new MenuItem("-", 0u), true);

    struct Column0Case {
        ItemIndex at;
        bool checkmark, radioMark, uncheckedClass, icon;
        uint32_t visibility;
    };
    const Column0Case column0[] = {
        {radioAt, false, true, false, false, 0},
        {checkAt, true, false, true, false, 0},
        {iconAt, false, false, false, true, 0},
        {plainAt, false, false, false, false, 1},
    };
    // One widget reused down the rows: each row's classes replace the last one's.
    std::unique_ptr<QZWidget> cell;
    // The row order makes leftovers visible: the check row must drop "menu-radio" from the row
    // before it, and the plain row must drop "disk" and turn hidden.
    for (const Column0Case& c : column0) {
        int32_t span = 1;
        QZWidget* made = menu.createItemWidget(c.at, 0, cell.get(), nullptr, &span);
        // Reset just when a different widget came back. Resetting a unique_ptr to the pointer it
        // already holds deletes the object and leaves the pointer dangling.
        if (made != cell.get()) cell.reset(made);
        ASSERT_NE(typedCast<QZIcon>(made), nullptr);
        EXPECT_EQ(span, 1);
        EXPECT_EQ(hasMenuClass(made, "menu-checkmark"), c.checkmark) << c.at.row;
        EXPECT_EQ(hasMenuClass(made, "menu-radio"), c.radioMark) << c.at.row;
        EXPECT_EQ(hasMenuClass(made, "unchecked"), c.uncheckedClass) << c.at.row;
        EXPECT_EQ(hasMenuClass(made, "disk"), c.icon) << c.at.row;
        EXPECT_EQ(made->getVisibility(), c.visibility) << c.at.row;
    }
    EXPECT_EQ(cell.get() != nullptr, true);

    int32_t span = 1;
    std::unique_ptr<QZWidget> label(menu.createItemWidget(iconAt, 1, nullptr, nullptr, &span));
    auto* text = typedCast<QZLabel>(label.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getText().view(), "Icon");
    EXPECT_EQ(text->getTextAlign(), 1);
    ASSERT_NE(text->getLayoutParams(), nullptr);
    // The text column sets a minimum width of 100 and leaves the maximum unset, so the label has a
    // floor but no cap.
    EXPECT_EQ(text->getLayoutParams()->minWidth, 100);
    EXPECT_EQ(text->getLayoutParams()->maxWidth, kUnsetSize);

    std::unique_ptr<QZWidget> shortcut(menu.createItemWidget(iconAt, 2, nullptr, nullptr, &span));
    auto* shortcutLabel = typedCast<QZLabel>(shortcut.get());
    ASSERT_NE(shortcutLabel, nullptr);
    EXPECT_EQ(shortcutLabel->getText().view(), "F5");
    EXPECT_EQ(shortcutLabel->getTextAlign(), 3);
    EXPECT_EQ(shortcutLabel->getVisibility(), 0u);
    std::unique_ptr<QZWidget> emptyShortcut(menu.createItemWidget(plainAt, 2, nullptr, nullptr, &span));
    EXPECT_EQ(emptyShortcut->getVisibility(), 1u);

    std::unique_ptr<QZWidget> arrow(menu.createItemWidget(iconAt, 3, nullptr, nullptr, &span));
    EXPECT_TRUE(hasMenuClass(arrow.get(), "menu-arrow"));
    EXPECT_EQ(arrow->getVisibility(), 0u);
    std::unique_ptr<QZWidget> noArrow(menu.createItemWidget(plainAt, 3, nullptr, nullptr, &span));
    EXPECT_EQ(noArrow->getVisibility(), 1u);

    // The menu's separator sits in column 1, unlike the item source's, which sits in column 0. The
    // other columns give null and not a hidden widget.
    for (int32_t column : {0, 2, 3})
        EXPECT_EQ(menu.createItemWidget(separatorAt, column, nullptr, nullptr, &span), nullptr);
    span = 1;
    std::unique_ptr<QZWidget> line(menu.createItemWidget(separatorAt, 1, nullptr, nullptr, &span));
    auto* separator = typedCast<QZSeparator>(line.get());
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(span, 0);
    EXPECT_EQ(separator->getAxis(), 1);
    EXPECT_FALSE(separator->getFollowParentAxis());
    EXPECT_EQ(separator->getGravity(), 3u);
}

// Joins the chips' texts with "|" so that one comparison covers their number, order and wording.
// The EXPECTs inside record a failure for a wrongly styled chip and let the loop go on. A box
// without children gives an empty string.
std::string chipTexts(const QZWidget* chips) {
    std::string out;
    for (int32_t i = 0; i < chips->getChildCount(); ++i) {
        const QZWidget* chip = chips->getChildAt(i);
        if (!out.empty()) out += "|";
        out += std::string(chip->getText().view());
        EXPECT_TRUE(hasMenuClass(chip, "shortcut-chip"));
        EXPECT_EQ(chip->getTextAlign(), 2);
    }
    return out;
}

// A packed key shortcut is shown as a box with one chip per modifier and one for the key. The test
// shrinks it, then swaps it for a text shortcut.
TEST_F(MenuItemRowWidgets, ShortcutKeysBecomeChipsReusedInOrder) {
    MenuItemSource menu;
    const std::string keyWord(keyName(87, false).view());
    // An empty key name would let a chip without text satisfy the comparisons below, so the test
    // stops here in that case.
    ASSERT_FALSE(keyWord.empty());
    // The second argument is a set of modifier bits: 1 | 2 gives the Ctrl and Shift chips, and 4
    // further down gives Alt.
    auto* save = new MenuItem("Save as", 1, packShortcut(87, 1 | 2), 0u);
    const ItemIndex at = menu.appendItem(save, true);
    int32_t span = 1;
    std::unique_ptr<QZWidget> cell(menu.createItemWidget(at, 2, nullptr, nullptr, &span));
    auto* chips = typedCast<QZBoxLayout>(cell.get());
    ASSERT_NE(chips, nullptr);
    EXPECT_TRUE(hasMenuClass(chips, "shortcut-chips"));
    EXPECT_EQ(chipTexts(chips), "Ctrl|Shift|" + keyWord);
    QZWidget* firstChip = chips->getChildAt(0);

    save->shortcutKey = packShortcut(87, 4);
    EXPECT_EQ(menu.createItemWidget(at, 2, cell.get(), nullptr, &span), cell.get());
    // Three chips become two: the first chip object stays and changes from "Ctrl" to "Alt". A
    // surplus third chip would show up here, because chipTexts walks all the children.
    EXPECT_EQ(chipTexts(chips), "Alt|" + keyWord);
    EXPECT_EQ(chips->getChildAt(0), firstChip);

    // Back to a text shortcut: the chips make way for a label.
    save->shortcutKey = 0;
    save->shortcut = "any";
    // The chip box is offered but cannot serve as a label, so a new widget comes back and the box
    // stays with cell. Both need an owner.
    std::unique_ptr<QZWidget> replaced(menu.createItemWidget(at, 2, cell.get(), nullptr, &span));
    ASSERT_NE(replaced.get(), cell.get());
    EXPECT_EQ(typedCast<QZLabel>(replaced.get())->getText().view(), "any");
}

// Refreshes a built row in place through updateItemWidget, which finds the cells by their position
// among the row's children.
TEST_F(MenuItemRowWidgets, UpdateRefreshesTheFourColumnsOfARow) {
    MenuItemSource menu;
    auto* item = new MenuItem("Wrap", 1, ItemFlags::kCheckKind1);
    const ItemIndex at = menu.appendItem(item, true);
    QZWidget row;
    for (int32_t column = 0; column < 4; ++column) {
        int32_t span = 1;
        // Each insert lands behind the earlier ones, so a child's index equals its column. That
        // works because an ordinary item gets a widget in every column, even with no shortcut or
        // submenu to show.
        row.insertChildRelative(menu.createItemWidget(at, column, nullptr, nullptr, &span), 0, nullptr, 0);
    }
    QZWidget* icon = row.getChildAt(0);
    EXPECT_TRUE(hasMenuClass(icon, "unchecked"));
    item->flags |= ItemFlags::kChecked;
    item->text = "Wrapped";
    // The item has already changed, but this update carries just the flags bit, so the row goes on
    // showing the old state.
    menu.updateItemWidget(ItemWidgetUpdate::kFlags, at, &row, nullptr);
    EXPECT_TRUE(hasMenuClass(icon, "unchecked")); // no content flag: nothing refreshed
    menu.updateItemWidget(ItemWidgetUpdate::kContent, at, &row, nullptr);
    // The icon is the same object after the content update; its classes were rewritten and the
    // widget was not replaced.
    EXPECT_EQ(row.getChildAt(0), icon);
    EXPECT_FALSE(hasMenuClass(icon, "unchecked"));
    EXPECT_EQ(row.getChildAt(1)->getText().view(), "Wrapped");
    item->shortcutKey = packShortcut(69, 1);
    menu.updateItemWidget(ItemWidgetUpdate::kContent, at, &row, nullptr);
    // A label cannot show key chips, so the third cell is replaced by a box. The count of four and
    // the index 2 below show that the old cell was taken out and the new one put in its place.
    ASSERT_EQ(row.getChildCount(), 4);
    EXPECT_NE(typedCast<QZBoxLayout>(row.getChildAt(2)), nullptr);
}

// A colour value is shown as a box holding a swatch followed by a label with the hex text. Other
// cells are plain labels.
TEST_F(NodeTreeSourceWidgets, ColourValuesGetASwatchThatIsReused) {
    NodeTreeFixture f;
    int32_t span = 1;
    std::unique_ptr<QZWidget> cell(f.source.createItemWidget(f.inPanel(0), 1, nullptr, nullptr, &span));
    auto* box = typedCast<QZBoxLayout>(cell.get());
    ASSERT_NE(box, nullptr);
    auto* swatch = typedCast<QZColorSwatch>(box->firstChild());
    ASSERT_NE(swatch, nullptr);
    auto* label = typedCast<QZLabel>(swatch->nextInList());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(swatch->getColor(), jx::Color(255, 0, 0));
    ASSERT_NE(swatch->getLayoutParams(), nullptr);
    EXPECT_EQ(swatch->getLayoutParams()->minWidth, 40);
    EXPECT_EQ(swatch->getLayoutParams()->prefWidth, 40);
    EXPECT_EQ(swatch->getLayoutParams()->prefHeight, 10);
    EXPECT_EQ(swatch->getLayoutParams()->maxWidth, kUnsetSize);
    EXPECT_EQ(label->getText(), jx::ImmutableString("#ff0000"));

    // The box comes back for another colour with its children kept, so the swatch and label
    // pointers taken above stay valid and show the new value.
    EXPECT_EQ(f.source.createItemWidget(f.inPanel(1), 1, cell.get(), nullptr, &span), cell.get());
    EXPECT_EQ(box->firstChild(), swatch);
    EXPECT_EQ(swatch->getColor(), jx::Color(0, 255, 0));
    EXPECT_EQ(label->getText(), jx::ImmutableString("#00ff00"));

    // Other cells are labels; a label offered for reuse is kept.
    std::unique_ptr<QZWidget> name(f.source.createItemWidget(f.inPanel(1), 0, nullptr, nullptr, &span));
    ASSERT_NE(typedCast<QZLabel>(name.get()), nullptr);
    EXPECT_EQ(name->getText(), jx::ImmutableString("green"));
    // The label was made for column 0 of another row and is still accepted for column 1 here,
    // since this value is not shown as a colour and a label is the kind of widget needed.
    EXPECT_EQ(f.source.createItemWidget(f.inPanel(2), 1, name.get(), nullptr, &span), name.get());
    EXPECT_EQ(name->getText(), jx::ImmutableString(""));
    // A default-constructed index names no node, so there is no widget even for column 0.
    EXPECT_EQ(f.source.createItemWidget({}, 0, nullptr, nullptr, &span), nullptr);
}

} // namespace
} // namespace qz::testing
