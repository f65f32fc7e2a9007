// The item source's default row widgets and in-place editors.
#include "qz/models/ItemSource.h"

#include "qz/models/QZSimpleLayoutItemWidget.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZTextArea.h"

#include <cstdlib>
#include <string>

namespace qz {

namespace {

// Builds the widgets that show an item and the editors that change its value, and writes an edited
// value back. For a row, the item's flags, submenu and icon choose between a separator, plain text
// and a composed row, and a passed widget is kept if its type fits that choice. For editing, the
// type of the current value picks the editor in createEditor; commitEditor later reads the editor
// and hands a Value to setValue, so the two must agree on which editor serves which type.
constexpr int32_t kTextAlignLeft = 1;
constexpr uint32_t kFillGravity = GravityBits::Left | GravityBits::Right; // gravity 3: across the row

QZWidget* separatorWidget(QZWidget* existing) {
    // A separator is the same for every item, so an existing one is returned without being set up
    // again. A widget of another type is neither reused nor deleted here.
    if (auto* separator = typedCast<QZSeparator>(existing)) return separator;
    auto* separator = new QZSeparator;
    separator->setGravity(kFillGravity);
    separator->setFollowParentAxis(false);
    separator->setAxis(1);
    return separator;
}

QZWidget* textRowWidget(QZWidget* existing, const jx::ImmutableString& text) {
    auto* area = typedCast<QZTextArea>(existing);
    // The layout settings are made once, at creation; only the text is renewed on reuse.
    if (!area) {
        area = new QZTextArea;
        area->setTextAlign(kTextAlignLeft);
        area->setSqueezable(true);
        area->setOverflowEllipsis(true);
        area->setTextSelect(false);
    }
    area->setText(text);
    return area;
}

} // namespace

QZWidget* ItemSource::createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                                       ItemSourceViewer*, int32_t* span) {
    if (index.isValid() && (itemFlags(index) & ItemFlags::kSeparator)) {
        // Column 0 draws the separator for the whole row: span 0 claims the remaining columns, and
        // those build nothing if asked.
        if (column != 0) return nullptr;
        if (span) *span = 0;
        return separatorWidget(existing);
    }
    const jx::ImmutableString text = itemText(index, column);
    ItemSource* const submenu = index.isValid() ? itemSubmenu(index) : nullptr;
    const QZID icon = index.isValid() ? itemIconId(index, column) : 0;
    // The composed row is built only for an icon or a submenu. An invalid index has neither and
    // ends as a text row with empty text.
    if (!submenu && icon == 0) return textRowWidget(existing, text);
    auto* row = typedCast<QZSimpleLayoutItemWidget>(existing);
    if (!row) row = new QZSimpleLayoutItemWidget;
    row->update(icon, text, submenu != nullptr);
    return row;
}

QZWidget* ItemSource::createEditor(const ItemIndex& index, int32_t column, ItemSourceViewer*) {
    if (!(isEditable() & ItemSourceEditable::kInPlace)) return nullptr;
    // An invalid index skips only this flag test; the column's flags below still apply.
    if (index.isValid() && (itemFlags(index) & (ItemFlags::kSeparator | ItemFlags::kDisabled))) return nullptr;
    ColumnInfo info;
    columnInfo(column, info);
    if (info.flags & (ColumnInfo::kReadOnly | ColumnInfo::kHidden)) return nullptr;
    const Value current = value(index, column);
    QZEditFieldCustom* field = nullptr;
    switch (current.type()) {
    case Value::kDouble: {
        auto* edit = new QZNumberEditFloat;
        edit->setDraggable(false);
        edit->setValueDouble(current.getDouble());
        field = edit;
        break;
    }
    case Value::kBool: {
        auto* box = new QZCheckBox;
        box->setValue(current.getBool() ? 1 : 0);
        // The check box and the colour button return at once, since they are not edit fields and
        // the select-all setting at the end does not concern them.
        return box;
    }
    case Value::kInt: {
        auto* edit = new QZNumberEditInt;
        edit->setDraggable(false);
        edit->setValue(current.getInt());
        field = edit;
        break;
    }
    case Value::kColor: {
        auto* button = new QZColorButton;
        button->setColor(current.getColor());
        return button;
    }
    // Types without a case of their own, kInt64 among them, are edited as text.
    default:
        field = new QZEditField;
        field->setText(current.toString());
        break;
    }
    // With the old value selected on focus, typing replaces it.
    field->setFocusSelectAll(true);
    return field;
}

bool ItemSource::commitEditor(const ItemIndex& index, int32_t column, QZWidget* editor) {
    if (!editor) return false;
    // The value is read again at commit, so its type at this moment decides the kInt64 branch.
    // That branch must come before the switch, because such a value was edited in a plain text
    // field and would otherwise be stored as a string.
    const Value current = value(index, column);
    Value edited;
    if (auto* button = typedCast<QZColorButton>(editor)) {
        edited.setColor(button->getColor());
    } else if (current.type() == Value::kInt64) {
        // The copy gives strtoull the terminating zero that a string view does not promise.
        const std::string text(editor->getText().view());
        edited.setInt64(std::strtoull(text.c_str(), nullptr, 10));
    } else {
        // Here the editor, not the current value, names the type to store; kinds other than 2, 3
        // and 4 are stored as text.
        switch (editor->getValueKind()) {
        case 2: edited.setDouble(editor->getValueDouble()); break;
        case 3: edited.setBool(editor->getValue() != 0 ? 1 : 0); break;
        case 4: edited.setInt(int32_t(editor->getValue())); break;
        default: edited.setString(editor->getText()); break;
        }
    }
    return setValue(index, column, edited);
}

} // namespace qz
