// The gradient editor panel: its rows, keeping the stop controls in step with the editor, and turning
// control changes and button clicks into editor operations.
#include "qz/widgets/menus/QZGradientEditorPanel.h"

#include "jx/Color.h"
#include "jx/Hash.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/ChangedEvent.h"

#include <algorithm>

namespace qz {

// Named, not anonymous: the menu sources compile in unity batches.
namespace gradient_panel {

// Builds the panel from embedded widgets and links them to the gradient editor in both directions.
// A control's Changed event or a button's Click becomes an operation on the editor; a Changed
// event from the editor refreshes the controls and is then sent on as the panel's own. Gradient
// and selection live in the editor alone and are read from it each time. Positions and mid points
// are fractions there and percentages in the controls, while opacity is the top byte of a stop's
// colour word.
constexpr uint32_t kAllGravity = 15;
constexpr uint32_t kLeftRight = 3;
constexpr int32_t kSpacing = 6;
constexpr int32_t kCrossAvailable = 2;
constexpr double kPercent = 0.01;
// Turns an alpha byte into a percentage: 255 gives 100 and 128 gives about 50.2.
constexpr double kPercentPerAlphaByte = 0.3921569; // 100 / 255
constexpr uint32_t kOpaque = 0xFF000000u;
// The index of "Radial" in kTypeItems. The combo is set and read by index, so reordering the items
// means changing this too.
constexpr int32_t kRadialItem = 1;
enum Row : uint32_t { TypeRow, ValueRow, ColorRow, ButtonRow };
const char* const kTypeItems[] = {"Linear", "Radial"};
// In the order of the Action enum, because the constructor pairs texts and buttons by index.
const char* const kActionTexts[] = {"Insert", "Copy", "Delete", "Reverse"};
constexpr float kInsertAfterLast = 0.1f;
constexpr float kInsertLastLimit = 0.9f;
constexpr float kCopyOffset = 0.05f;
constexpr float kCopyLimit = 0.95f;

} // namespace gradient_panel

QZGradientEditorPanel::QZGradientEditorPanel() : QZBoxLayout(1) {
    using namespace gradient_panel;
    setGravity(kAllGravity);
    setDistribution(LayoutDistribution::Preferred);
    setCrossAxisSize(kCrossAvailable);
    insertChildRelative(&editor, ChildRelation::Before, nullptr, 0);
    editor.setGravity(kLeftRight);
    for (QZBoxLayout& row : rows) {
        insertChildRelative(&row, ChildRelation::Before, nullptr, 0);
        row.setGravity(kLeftRight);
    }
    const auto add = [this](Row row, QZWidget& w) {
        rows[row].insertChildRelative(&w, ChildRelation::Before, nullptr, 0);
    };
    const auto caption = [&](Caption c, Row row, const char* text) {
        captions[c].setText(jx::ImmutableString::fromLiteral(text));
        add(row, captions[c]);
    };

    caption(TypeCaption, TypeRow, "Type:");
    for (const char* item : kTypeItems)
        typeCombo.appendItem(jx::hashId(item), jx::ImmutableString::fromLiteral(item));
    typeCombo.setSelectedIndex(0, false);
    typeCombo.setGravity(kLeftRight);
    add(TypeRow, typeCombo);

    caption(PositionCaption, ValueRow, "Position:");
    add(ValueRow, positionEdit);
    caption(OpacityCaption, ValueRow, "Opacity:");
    add(ValueRow, opacityEdit);
    caption(MidPointCaption, ValueRow, "Mid Point:");
    add(ValueRow, midPointEdit);
    for (QZNumberEditFloat* edit : {&positionEdit, &opacityEdit, &midPointEdit}) {
        edit->setClampMin(0.0);
        edit->setClampMax(100.0);
        edit->setDigits(0);
    }

    caption(ColorCaption, ColorRow, "Colour:");
    // Opacity has its own edit, so the button handles the colour alone; onControlChanged joins the
    // two again.
    colorButton.setShowOpacity(false);
    colorButton.setShowHex(true);
    add(ColorRow, colorButton);

    for (uint32_t a = 0; a < ActionCount; ++a) {
        actionButtons[a].setText(jx::ImmutableString::fromLiteral(kActionTexts[a]));
        add(ButtonRow, actionButtons[a]);
    }
    applySpacing();
    // Comes last because it selects an entry of the type combo, which must have its items by then,
    // and enables or disables the finished controls to match the editor's selection.
    updateControls();
}

// The order is the reverse of the member declarations, which is also the order in which the
// members are destroyed. A widget newly embedded in the panel needs to be detached here as well.
QZGradientEditorPanel::~QZGradientEditorPanel() {
    // The embedded parts leave the tree, leaves first, before their storage goes.
    const auto detach = [](QZWidget& w) {
        if (QZWidget* parent = w.getParent()) parent->removeChild(&w, 0);
    };
    for (QZButton& b : actionButtons)
        detach(b);
    detach(colorButton);
    for (QZWidget* w : {static_cast<QZWidget*>(&midPointEdit), static_cast<QZWidget*>(&opacityEdit),
                        static_cast<QZWidget*>(&positionEdit), static_cast<QZWidget*>(&typeCombo)})
        detach(*w);
    for (QZLabel& label : captions)
        detach(label);
    for (QZBoxLayout& row : rows)
        detach(row);
    detach(editor);
}

QZID QZGradientEditorPanel::getClassID() const {
    return jx::hashId(staticClassName());
}
jx::ImmutableString QZGradientEditorPanel::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(staticClassName());
}

// The spacing is stored already scaled, 6 becoming 9 at a ratio of 1.5, so it has to be set again
// on the panel and on each row whenever the scale changes.
void QZGradientEditorPanel::applySpacing() {
    const int32_t spacing = getDpiRatio().scale(gradient_panel::kSpacing);
    setSpacing(spacing);
    for (QZBoxLayout& row : rows)
        row.setSpacing(spacing);
}

void QZGradientEditorPanel::onScaleFactorChanged(float oldScale) {
    QZBoxLayout::onScaleFactorChanged(oldScale);
    applySpacing();
}

// Rejects both a negative index and one past the end: with three stops, 0 to 2 pass while -1 and 3
// fail. Code that indexes the gradient by the selection relies on such a test.
bool QZGradientEditorPanel::validSelection() const {
    const int32_t s = editor.getSelectedIndex();
    return s >= 0 && uint32_t(s) < editor.getGradient().size();
}

void QZGradientEditorPanel::updateControls() {
    using namespace gradient_panel;
    // Lasts until the method returns, the early return included. Filling in the controls must not
    // count as editing, or onControlChanged would write the shown values back to the stop.
    InflatingFlagScope quiet(this);
    const GradientStopList& gradient = editor.getGradient();
    const int32_t s = editor.getSelectedIndex();
    const bool valid = validSelection();
    // Set before the selection is looked at, because the type belongs to the whole gradient and
    // not to a stop.
    typeCombo.setSelectedIndex(gradient.getType() == GradientStopList::kRadial ? kRadialItem : 0, false);
    positionEdit.changeState(StateBits::Disabled, !valid);
    opacityEdit.changeState(StateBits::Disabled, !valid);
    colorButton.changeState(StateBits::Disabled, !valid);
    // The last stop's midpoint belongs to no segment.
    midPointEdit.changeState(StateBits::Disabled, !valid || uint32_t(s) + 1 == gradient.size());
    // Without a stop to read, the disabled edits and colour button keep their last values.
    if (!valid) return;
    const GradientStop& stop = gradient[uint32_t(s)];
    positionEdit.setNumberValue(double(stop.position) * 100.0, false, false);
    opacityEdit.setNumberValue(double(stop.color >> 24) * kPercentPerAlphaByte, false, false);
    midPointEdit.setNumberValue(double(stop.midpoint) * 100.0, false, false);
    // Alpha is forced to full so that the button shows the plain colour even for a transparent
    // stop.
    colorButton.setColor(jx::Color::fromWord(stop.color | kOpaque));
}

bool QZGradientEditorPanel::onControlChanged(const QZWidget* sender) {
    using namespace gradient_panel;
    const int32_t s = editor.getSelectedIndex();
    // Replaces the alpha of a colour with the opacity edit's percentage, 50 becoming 0.5, and
    // keeps the rest. Changing the colour thus keeps the opacity, and changing the opacity keeps
    // the colour.
    const auto withOpacity = [this](jx::Color c) {
        return c.withAlpha(float(opacityEdit.getNumber() * kPercent)).toWord();
    };
    if (sender == &typeCombo) {
        editor.setType(typeCombo.getValue() == kRadialItem);
    } else if (sender == &positionEdit) {
        editor.setStopPosition(s, float(positionEdit.getNumber() * kPercent));
    } else if (sender == &opacityEdit) {
        // This branch reads the stop's colour itself, so the index has to be checked first.
        if (validSelection())
            editor.setStopColor(s, withOpacity(jx::Color::fromWord(editor.getGradient()[uint32_t(s)].color)));
    } else if (sender == &midPointEdit) {
        editor.setStopMidpoint(s, float(midPointEdit.getNumber() * kPercent));
    } else if (sender == &colorButton) {
        editor.setStopColor(s, withOpacity(colorButton.getColor()));
    } else {
        return false;
    }
    return true;
}

bool QZGradientEditorPanel::onAction(const QZWidget* sender) {
    using namespace gradient_panel;
    const GradientStopList& gradient = editor.getGradient();
    const int32_t s = editor.getSelectedIndex();
    const uint32_t count = gradient.size();
    if (sender == &actionButtons[Insert]) {
        // Stays in use when no stop is selected, as in an empty gradient.
        float position = 0.5f;
        if (s >= 0 && uint32_t(s) + 1 < count) {
            // Halfway to the next stop: between 0.2 and 0.6 the new one goes to 0.4.
            position = gradient[uint32_t(s)].position +
                       (gradient[uint32_t(s) + 1].position - gradient[uint32_t(s)].position) * 0.5f;
        } else if (s >= 0 && uint32_t(s) + 1 == count) {
            const float p = gradient[uint32_t(s)].position;
            // After the last stop there is no neighbour to halve the distance to, so the step is
            // fixed: 0.7 gives 0.8. Above 0.9 the step would pass the end, so the result is 1.
            position = p > kInsertLastLimit ? 1.0f : std::max(p + kInsertAfterLast, 0.0f);
        }
        editor.insertStopAt(position);
    } else if (sender == &actionButtons[Copy]) {
        if (!validSelection()) {
            editor.insertStopAt(0.5f);
            return true;
        }
        // A copy, not a reference: insertStopAt changes the list that the stop is read from, and
        // the colour is still needed afterwards.
        const GradientStop stop = gradient[uint32_t(s)];
        // Places the copy slightly to the right, 0.5 giving 0.55 and 0.97 giving 1. The colour
        // then goes to the index that insertStopAt returns, not to an assumed s + 1.
        const int32_t index = editor.insertStopAt(
            stop.position > kCopyLimit ? 1.0f : std::max(stop.position + kCopyOffset, 0.0f));
        editor.setStopColor(index, stop.color);
    } else if (sender == &actionButtons[Delete]) {
        editor.removeSelected();
    } else if (sender == &actionButtons[Reverse]) {
        editor.reverse();
    } else {
        return false;
    }
    return true;
}

bool QZGradientEditorPanel::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Changed && event.target == &editor) {
        // The controls are refreshed before listeners hear of the change, so a listener that reads
        // them sees the new values.
        updateControls();
        sendChanged(this, event.inProgress != 0);
        return true;
    }
    // A control's change is only applied to the editor here. The panel's own Changed event is sent
    // in the branch above, once the editor reports a change.
    if (event.type == EventType::Changed && onControlChanged(event.target)) return true;
    if (event.type == EventType::Click && onAction(event.target)) return true;
    return QZBoxLayout::onEvent(event);
}

} // namespace qz
