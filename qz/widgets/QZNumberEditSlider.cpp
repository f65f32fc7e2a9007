// The slider with a number field: placement, keeping both sides equal and the overlay's text mode.
#include "qz/widgets/QZNumberEditSlider.h"

#include "jx/Hash.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/ChangedEvent.h"

namespace qz {

namespace number_slider {
// Keeps a slider and a number field on one value and moves the field between a shared box layout
// and a place over the slider. A Changed from either part arrives in onEvent, which copies the
// value across and dispatches the event again on this widget. In the overlay placement
// handleOverlay switches text entry on and off; it is reached from onEvent, from the listener on
// the field and from the press listeners on the slider and its thumb. Loss of focus ends text
// entry as well.
constexpr QZID kCloseCommand = jx::hashId("close");
constexpr uint32_t kAllSides = 15;
constexpr uint32_t kLeftRight = GravityBits::Left | GravityBits::Right;
constexpr uint32_t kTopBottom = GravityBits::Top | GravityBits::Bottom;
constexpr int32_t kEditPreferredWidth = 60;
} // namespace number_slider

// Builds the After placement by hand. This has to match the initial value of editPlacement,
// because setEditPlacement returns early when asked for the placement already noted.
QZNumberEditSlider::QZNumberEditSlider() {
    layout.setGravity(number_slider::kAllSides);
    slider.setGravity(number_slider::kLeftRight);
    // The slider's own wheel option is off; onEvent calls applyWheel instead, where the wheel flag
    // can veto it.
    slider.setOption(QZSlider::kWheel, false);
    editfield.setDraggable(false);
    LayoutParams lp;
    lp.prefWidth = number_slider::kEditPreferredWidth;
    editfield.setLayoutParams(lp);
    layout.insertChildRelative(&slider, ChildRelation::Before, nullptr, 0);
    layout.insertChildRelative(&editfield, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&layout, ChildRelation::Before, nullptr, 0);
    layout.setRect(getPaddingRect());
    editfield.addListener(this);
    slider.addListener(&sliderPress);
    slider.getThumb().addListener(&thumbPress);
}

QZNumberEditSlider::~QZNumberEditSlider() {
    // Comes first, so that nothing detachParts sets off in the field, such as a loss of focus,
    // calls back into a widget being destroyed.
    editfield.removeListener(this);
    detachParts();
    if (layout.getParent() == this) removeChild(&layout, 0);
}

void QZNumberEditSlider::detachParts() {
    // Asks each part for its parent, since the field hangs under the layout or directly under this
    // widget, depending on the placement.
    for (QZWidget* part : {static_cast<QZWidget*>(&slider), static_cast<QZWidget*>(&editfield)})
        if (QZWidget* parent = part->getParent()) parent->removeChild(part, 0);
}

void QZNumberEditSlider::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWidget::onPaddingRectChanged(oldPaddingRect);
    layout.setRect(getPaddingRect());
    if (editPlacement == EditPlacement::Overlay) editfield.setRect(getPaddingRect());
}

void QZNumberEditSlider::setAxis(int32_t axis) {
    layout.setAxis(axis);
    slider.setAxis(axis);
    slider.setGravity(axis != 0 ? number_slider::kTopBottom : number_slider::kLeftRight);
}

// Read-only, Focusable and IgnoreInput change together. Other methods use isReadOnly() to tell
// whether the overlay is in text entry.
void QZNumberEditSlider::setEditInteractive(bool on) {
    editfield.setReadOnly(!on);
    if (on)
        editfield.changeFlags(WidgetFlags::Focusable, WidgetFlags::IgnoreInput);
    else
        editfield.changeFlags(WidgetFlags::IgnoreInput, WidgetFlags::Focusable);
}

// Both parts leave the tree first, as the field may change parents or the order in the layout may
// flip. The path for Before and After also undoes what the overlay set on the field: its gravity
// and its non-interactive state.
void QZNumberEditSlider::setEditPlacement(EditPlacement placement) {
    if (placement == editPlacement) return;
    editPlacement = placement;
    detachParts();
    if (placement == EditPlacement::Overlay) {
        layout.insertChildRelative(&slider, ChildRelation::Before, nullptr, 0);
        editfield.setGravity(number_slider::kAllSides);
        setEditInteractive(false);
        insertChildRelative(&editfield, ChildRelation::Before, nullptr, 0);
        editfield.setRect(getPaddingRect());
        return;
    }
    editfield.setGravity(GravityBits::Default);
    setEditInteractive(true);
    QZWidget* first = placement == EditPlacement::Before ? static_cast<QZWidget*>(&editfield) : &slider;
    QZWidget* second = placement == EditPlacement::Before ? static_cast<QZWidget*>(&slider) : &editfield;
    layout.insertChildRelative(first, ChildRelation::Before, nullptr, 0);
    layout.insertChildRelative(second, ChildRelation::Before, nullptr, 0);
}

void QZNumberEditSlider::setClamp(const NumberEditClampT<double>& clamp) {
    if (clamp == editfield.getClamp()) return;
    const double before = editfield.getNumber();
    {
        InflatingFlagScope quiet(this);
        editfield.setClamp(clamp);
        // The slider gets the new range before the value, so the value is set against the new
        // bounds. If the clamp takes the number from 80 to 50, a Changed follows; a number that
        // stays at 30 sends none.
        const jx::RangeD range = editfield.getEffectiveDragRange();
        slider.setRange(range.min, range.max);
        slider.setValueDouble(editfield.getNumber());
    }
    if (editfield.getNumber() != before) sendChanged(this, false);
}

void QZNumberEditSlider::setSliderRange(std::optional<jx::RangeD> range) {
    if (range == editfield.getDragRange()) return;
    InflatingFlagScope quiet(this);
    editfield.setDragRange(range);
    const jx::RangeD effective = editfield.getEffectiveDragRange();
    slider.setRange(effective.min, effective.max);
}

bool QZNumberEditSlider::handleOverlay(const WidgetEvent& event) {
    if (editPlacement != EditPlacement::Overlay) return false;
    const bool inside = event.target && isAncestorOf(this, event.target);
    // The equality wants Ctrl alone, so Ctrl with Shift is not taken. Each such press flips the
    // mode: into text entry when the field is read-only, else out of it with a commit.
    if (event.type == EventType::MouseDown && event.modifiers == KeyModifier::Ctrl && inside) {
        setPointerDragged(true);
        if (editfield.isReadOnly()) {
            // Comes before setFocus, because until then the field lacks the Focusable flag.
            setEditInteractive(true);
            setHoveredWidget(&editfield, event.extra[0]);
            setFocus(&editfield, FocusReason::None, false);
            if (editfield.getFocusSelectAll()) {
                editfield.getEngine().selectAll();
                editfield.getEngine().moveCaretToBoundary(1);
                editfield.emitCaretEvents(true);
            }
        } else {
            setEditInteractive(false);
            setHoveredWidget(&slider, event.extra[0]);
            editfield.commitText(true);
        }
        return true;
    }
    const bool closing = (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) ||
                         (event.type == EventType::Shortcut && event.id == number_slider::kCloseCommand);
    // Enter and close are consumed only while text entry is on; otherwise the answer is false and
    // they stay available to other handlers.
    if (closing && inside && !editfield.isReadOnly()) {
        editfield.commitText(true);
        setEditInteractive(false);
        return true;
    }
    return false;
}

bool QZNumberEditSlider::onEvent(const WidgetEvent& event) {
    if (handleOverlay(event)) return true;
    if (event.type == EventType::Changed && !syncing &&
        (event.target == &slider || event.target == &editfield)) {
        // Writing the other side can bring that side's Changed back here; the flag keeps it from
        // being copied back and announced a second time.
        syncing = true;
        if (event.target == &slider)
            editfield.setValueDouble(slider.getValueDouble());
        else
            slider.setValueDouble(editfield.getValueDouble());
        syncing = false;
        WidgetEvent copy = event;
        dispatchEvent(this, copy);
        return true;
    }
    if (event.type == EventType::Wheel && wheel) return slider.applyWheel(event.deltaX, event.deltaY);
    return false;
}

void QZNumberEditSlider::onFocusChanged(QZWidget* widget, bool focused, int32_t) {
    if (widget != &editfield || focused || editPlacement != EditPlacement::Overlay) return;
    // A field that is already read-only had its text entry ended by handleOverlay, which commits
    // by itself, so the text is not committed twice.
    if (!editfield.isReadOnly()) {
        editfield.setReadOnly(true);
        editfield.commitText(true);
    }
    editfield.changeFlags(WidgetFlags::IgnoreInput, 0);
}

bool QZNumberEditSlider::onWidgetEvent(QZWidget* widget, const WidgetEvent& event) {
    if (widget != &editfield || event.target != &editfield) return false;
    return handleOverlay(event);
}

// Takes only a press aimed at the watched widget itself. For a press without Ctrl handleOverlay
// answers false, which leaves the press to the slider.
bool QZNumberEditSlider::PressListener::onWidgetEvent(QZWidget* widget, const WidgetEvent& event) {
    return event.target == widget && event.type == EventType::MouseDown && owner.handleOverlay(event);
}

} // namespace qz
