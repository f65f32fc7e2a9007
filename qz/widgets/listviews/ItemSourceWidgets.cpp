// The item source's default row widgets and in-place editors, the node tree's cells, and the registration
// of this library's builders with the models.
#include "qz/widgets/listviews/ItemSourceWidgets.h"

#include "qz/base/Logger.h"
#include "qz/css/ColorExpr.h"
#include "qz/models/ItemSource.h"
#include "qz/models/ItemWidgetBuilders.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZCheckBox.h"
#include "qz/widgets/QZColorButton.h"
#include "qz/widgets/QZColorSwatch.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZNumberEdit.h"
#include "qz/widgets/QZSeparator.h"
#include "qz/widgets/QZTextArea.h"
#include "qz/widgets/listviews/QZSimpleLayoutItemWidget.h"

#include <cstdlib>
#include <string>

namespace qz {

namespace {

constexpr int32_t kTextAlignLeft = 1;
constexpr uint32_t kFillGravity = GravityBits::Left | GravityBits::Right; // gravity 3: across the row
constexpr int32_t kSwatchWidth = 40;
constexpr int32_t kSwatchHeight = 10;

// Reuses the widget only if it already is a separator. A new one stops following its parent's
// axis, so the axis set here is its own.
QZWidget* separatorWidget(QZWidget* existing) {
    if (auto* separator = typedCast<QZSeparator>(existing)) return separator;
    auto* separator = new QZSeparator;
    separator->setGravity(kFillGravity);
    separator->setFollowParentAxis(false);
    separator->setAxis(1);
    return separator;
}

// The look is set once, when the area is created; the text is set on each call, because a reused
// area still shows its previous item.
QZWidget* textRowWidget(QZWidget* existing, const jx::ImmutableString& text) {
    auto* area = typedCast<QZTextArea>(existing);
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

// Picks the cheapest widget that can show the cell: a separator, a plain text area, or an item row
// when there is an icon or a submenu. A widget of another kind passed as existing is not reused.
// An invalid index has no flags, icon or submenu looked up, so it ends as plain text.
QZWidget* sourceRow(ItemSource& source, const ItemIndex& index, int32_t column, QZWidget* existing,
                    int32_t* span) {
    if (index.isValid() && (source.itemFlags(index) & ItemFlags::kSeparator)) {
        // A separator has a widget in column 0 only, and only that column writes span; the other
        // columns answer null and leave span as it was.
        if (column != 0) return nullptr;
        if (span) *span = 0;
        return separatorWidget(existing);
    }
    const jx::ImmutableString text = ItemSource::itemText(index, column);
    ItemSource* const submenu = index.isValid() ? source.itemSubmenu(index) : nullptr;
    const QZID icon = index.isValid() ? source.itemIconId(index, column) : 0;
    if (!submenu && icon == 0) return textRowWidget(existing, text);
    auto* row = typedCast<QZSimpleLayoutItemWidget>(existing);
    if (!row) row = new QZSimpleLayoutItemWidget;
    // Icon, text and submenu mark are passed together on each call, so a reused row keeps nothing
    // of its previous item.
    row->update(icon, text, submenu != nullptr);
    return row;
}

// Answers a new editor suited to the type of the cell's current value, or null when the source,
// the item or the column rules out editing. commitSourceEditor later reads the editor back, so a
// value type added here needs a matching branch there.
QZWidget* sourceEditor(ItemSource& source, const ItemIndex& index, int32_t column) {
    if (!(source.isEditable() & ItemSourceEditable::kInPlace)) return nullptr;
    if (index.isValid() && (source.itemFlags(index) & (ItemFlags::kSeparator | ItemFlags::kDisabled)))
        return nullptr;
    ColumnInfo info;
    source.columnInfo(column, info);
    if (info.flags & (ColumnInfo::kReadOnly | ColumnInfo::kHidden)) return nullptr;
    const Value current = source.value(index, column);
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
        // Check boxes and colour buttons return directly: they have no text to select, and field
        // is still null here.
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
    field->setFocusSelectAll(true);
    return field;
}

// Turns the editor's content back into a Value and answers what the source's setValue answers; a
// null editor changes nothing and answers false. The type is decided in order: colour by the
// widget's class, 64-bit integers by the stored value, the rest by the editor's value kind.
bool commitSourceEditor(ItemSource& source, const ItemIndex& index, int32_t column, QZWidget* editor) {
    if (!editor) return false;
    const Value current = source.value(index, column);
    Value edited;
    if (auto* button = typedCast<QZColorButton>(editor)) {
        // This test comes before the others because a colour is read through the button's own
        // getter, not through the value kind.
        edited.setColor(button->getColor());
    } else if (current.type() == Value::kInt64) {
        // A 64-bit value is edited in a plain text field, whose kind alone would not tell it from
        // a string, so the stored type decides. Reading the text also avoids the int32_t cast
        // below, which could not hold 5000000000.
        const std::string text(editor->getText().view());
        edited.setInt64(std::strtoull(text.c_str(), nullptr, 10));
    } else {
        switch (editor->getValueKind()) {
        case 2:
            edited.setDouble(editor->getValueDouble());
            break;
        case 3:
            edited.setBool(editor->getValue() != 0 ? 1 : 0);
            break;
        case 4:
            edited.setInt(int32_t(editor->getValue()));
            break;
        default:
            edited.setString(editor->getText());
            break;
        }
    }
    return source.setValue(index, column, edited);
}

// Answers the existing label if it is one, else a new one; passing null asks for a new label. The
// caller sets the text.
QZLabel* nodeCellLabel(QZWidget* existing) {
    if (auto* label = typedCast<QZLabel>(existing)) return label;
    auto* label = new QZLabel;
    label->setSqueezable(true);
    label->setTextAlign(kTextAlignLeft);
    return label;
}

// Column 1 shows a colour swatch beside the text when the node evaluates to a colour; every other
// cell is a plain label. The colour comes from the node, the text from the cell value.
QZWidget* nodeTreeCell(QZNode* node, int32_t column, const Value& cell, QZWidget* existing) {
    jx::Color color;
    if (column == 1 && node && css::ColorExpr::evaluate(color, node, toolkitLogger(), 0)) {
        auto* box = typedCast<QZBoxLayout>(existing);
        // A reused box must hold a swatch as first child and a label right after it. Each step
        // passes null on, so a mismatch anywhere leaves label null and the whole box is built
        // anew.
        QZColorSwatch* swatch = box ? typedCast<QZColorSwatch>(box->firstChild()) : nullptr;
        QZLabel* label = swatch ? typedCast<QZLabel>(swatch->nextInList()) : nullptr;
        if (!label) {
            box = new QZBoxLayout(0);
            box->setMainAxisAlign(0);
            box->setCrossAxisSize(2);
            swatch = new QZColorSwatch;
            LayoutParams params;
            params.minWidth = kSwatchWidth;
            params.prefWidth = kSwatchWidth;
            params.prefHeight = kSwatchHeight;
            swatch->setLayoutParams(params);
            label = nodeCellLabel(nullptr);
            // The swatch goes in ahead of the label, because the reuse check above looks for them
            // in that order.
            box->insertChildRelative(swatch, ChildRelation::Before, nullptr, 0);
            box->insertChildRelative(label, ChildRelation::Before, nullptr, 0);
        }
        // Runs for new and reused boxes alike, since a reused one still has its last node's colour
        // and text.
        swatch->setColor(color);
        label->setText(cell.toString());
        return box;
    }
    QZLabel* label = nodeCellLabel(existing);
    // In column 0 only string values are shown and other types leave the label empty; the other
    // columns show any type as text.
    label->setText(column == 0 && cell.type() != Value::kString ? jx::ImmutableString() : cell.toString());
    return label;
}

// The entries are matched by position, so their order must follow the fields of
// ItemWidgetBuilders.
constexpr ItemWidgetBuilders kListViewBuilders{
    sourceRow,   sourceEditor, commitSourceEditor, item_widgets::menuRow, item_widgets::updateMenuRow,
    nodeTreeCell};

} // namespace

// Hands over the table's address, not a temporary: the table has static storage, so the pointer
// stays valid after this returns.
void registerItemWidgetBuilders() {
    setItemWidgetBuilders(&kListViewBuilders);
}

} // namespace qz
