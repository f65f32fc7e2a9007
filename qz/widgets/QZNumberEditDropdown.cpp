// The drop-down number field and its slider popup.
#include "qz/widgets/QZNumberEditDropdown.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/base/ThreadState.h"
#include "qz/core/InflateContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetServices.h"
#include "qz/properties/QZWidgetProperties.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

namespace number_dropdown {
constexpr QZID kCloseCommand = jx::hashId("close");
constexpr uint32_t kAllSides = 15;
constexpr int32_t kLeftButton = 1;
} // namespace number_dropdown

// ---- QZSliderPopup ----

QZSliderPopup::QZSliderPopup(QZWidget* target) : QZPopupWindow(target, PopupWindowOptions::TargetInside) {
    layout.addCssClass(jx::hashId("padding"));
    layout.setGravity(number_dropdown::kAllSides);
    slider.setGravity(number_dropdown::kAllSides);
    layout.insertChildRelative(&slider, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&layout, ChildRelation::Before, nullptr, 0);
    // Gives the layout its first rectangle; later ones come from onPaddingRectChanged.
    layout.setRect(getPaddingRect());
}

QZSliderPopup::~QZSliderPopup() {
    // The layout and the slider are part of this object, so they are detached, the inner one
    // first, before their destruction could leave a parent pointing at them. The parent tests
    // allow for a child that has already been moved away.
    if (slider.getParent() == &layout) layout.removeChild(&slider, 0);
    if (layout.getParent() == this) removeChild(&layout, 0);
}

QZID QZSliderPopup::getClassID() const {
    return jx::hashId("QZPopupWindow");
}

jx::ImmutableString QZSliderPopup::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZPopupWindow");
}

void QZSliderPopup::setAxis(int32_t value) {
    layout.setAxis(value);
    slider.setAxis(value);
}

void QZSliderPopup::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZPopupWindow::onPaddingRectChanged(oldPaddingRect);
    layout.setRect(getPaddingRect());
}

// ---- QZNumberEditDropdown ----

QZNumberEditDropdown::QZNumberEditDropdown() {
    icon.addCssClass(jx::hashId("caret-down"));
    button.addCssClass(jx::hashId("flat"));
    button.addCssClass(jx::hashId("narrow"));
    button.changeFlags(0, WidgetFlags::Focusable);
    button.setButtonFlag(QZButton::kConsumeMove, true);
    button.addChildRelative(&icon, ChildRelation::Before, nullptr, 0);
    addChildRelative(&button, ChildRelation::Before, nullptr, 0);
    setEmptyValue(std::nullopt);
    // Leaves the field editable from the start: the base onEvent then skips handleNumberEvent, and
    // Enter or focus loss commits the text.
    setDraggable(false);
}

QZNumberEditDropdown::~QZNumberEditDropdown() {
    popup.set(nullptr);
    if (QZWidget* iconParent = icon.getParent()) iconParent->removeChild(&icon, 0);
    if (QZWidget* buttonParent = button.getParent()) buttonParent->removeChild(&button, 0);
}

PropertyList& QZNumberEditDropdown::getClassProperties() {
    static PropertyList list = [] {
        // A copy, made once, so that the changed value kind stays out of the list the plain double
        // field uses.
        PropertyList copy(QZNumberEditT<double>::getClassProperties());
        copy.primaryValueKind = PropertyList::ValueDouble;
        return copy;
    }();
    return list;
}

QZID QZNumberEditDropdown::getClassID() const {
    return jx::hashId("QZNumberEditDropdown");
}

jx::ImmutableString QZNumberEditDropdown::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZNumberEditDropdown");
}

// A closing popup (dying while it fades out) no longer counts as open.
QZSliderPopup* QZNumberEditDropdown::getOpenPopup() const {
    QZSliderPopup* open = typedCast<QZSliderPopup>(popup.get());
    return open && !qz::isDying(open) ? open : nullptr;
}

void QZNumberEditDropdown::closePopup() {
    if (QZSliderPopup* open = getOpenPopup()) QZBaseWindow::close(open);
}

QZSliderPopup* QZNumberEditDropdown::openPopup() {
    QZSliderPopup* open = getOpenPopup();
    if (open) return open;
    InflatingFlagScope quiet(this);
    open = new QZSliderPopup(this);
    // Recorded before show, so an event that arrives while the popup appears already finds it
    // through getOpenPopup.
    popup.set(open);
    const Range range = getEffectiveDragRange();
    QZSlider& slider = open->getSlider();
    slider.setRange(range.min, range.max);
    slider.setValueDouble(getNumber());
    slider.setPower(getPower());
    open->setAxis(axis);
    PopupShowRequest request;
    request.side = 3;
    request.matchWidth = axis == 0 ? 1 : 0;
    open->show(request);
    return open;
}

bool QZNumberEditDropdown::onEvent(const WidgetEvent& event) {
    // Neither this test nor the next returns: the popup is closed or toggled and the event still
    // goes on to the base class, where Enter can commit the typed text. If that changes the
    // number, the Changed branch below brings a newly opened slider up to date.
    if (event.type == EventType::Shortcut && event.id == number_dropdown::kCloseCommand) closePopup();
    if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
        if (getOpenPopup())
            closePopup();
        else
            openPopup();
    }
    if (event.type == EventType::MouseDown) {
        if (event.button != number_dropdown::kLeftButton) return true;
        if (isAncestorOf(&button, event.target)) {
            if (getOpenPopup()) {
                closePopup();
                return true;
            }
            // Opening and dragging take a single press. The popup is laid out at once so that the
            // thumb has its position before the press is converted; the thumb then gets the
            // capture and a copy of the press in its own coordinates, as if it had been pressed
            // directly.
            QZSliderPopup* open = openPopup();
            if (open && !qz::isDying(open)) {
                InflatingFlagScope quiet(this);
                QZSliderThumb& thumb = open->getSlider().getThumb();
                open->layoutNow();
                setCapturedWidget(&thumb, 1, false);
                WidgetEvent press = event;
                const UIContext* context = currentUIContext();
                const jx::Vec2T<int32_t> at =
                    thumb.convertFromRoot(context ? context->pressRootPosition : jx::Vec2T<int32_t>{});
                press.x = at.x;
                press.y = at.y;
                dispatchEvent(&thumb, press);
                setFocus(&open->getSlider(), FocusReason::Pointer, false);
            }
        } else if (event.target == this) {
            openPopup();
        }
        return true;
    }
    QZSliderPopup* open = getOpenPopup();
    if (event.type == EventType::MouseMove && open && getCapturedWidget()) return true;
    // Field and slider follow each other. The field's own change moves the slider, except while
    // the slider or a part of it holds the capture, since writing back would disturb the drag. A
    // change of the slider goes through setValueDouble, so the field's clamp applies, and the
    // event ends here.
    if (event.type == EventType::Changed && open) {
        QZSlider& slider = open->getSlider();
        if (event.target == this) {
            QZWidget* captured = getCapturedWidget();
            if (!(captured && isAncestorOf(&slider, captured))) {
                InflatingFlagScope quiet(this);
                slider.setValueDouble(getNumber());
            }
        } else if (event.target == &slider) {
            InflatingFlagScope quiet(this);
            setValueDouble(slider.getValueDouble());
            return true;
        }
    }
    return QZNumberEditFloat::onEvent(event);
}

void QZNumberEditDropdown::onFocusChanged(bool focused, int32_t reason) {
    // The base class may commit text and notify listeners that destroy this widget, so it is
    // checked before further use.
    WidgetSafePtrT<QZWidget> alive(this);
    QZNumberEditFloat::onFocusChanged(focused, reason);
    if (!alive.get() || !focused) return;
    QZWidget* captured = getCapturedWidget();
    // A press on the button is left out: if the popup were opened here first, onEvent would find
    // it open and close it again.
    if (captured == this || (reason == int32_t(FocusReason::Pointer) && captured != &button)) openPopup();
}

void QZNumberEditDropdown::commitText(bool reformatOnError) {
    QZNumberEditFloat::commitText(reformatOnError);
    if (!getOpenPopup()) return;
    QZWidget* focused = getFocusedWidget();
    // Moving the focus from the field to its slider also commits, through the focus loss, and the
    // popup must survive that. With the focus anywhere else, or nowhere, it closes.
    if (focused && isLogicalAncestorOf(this, focused)) return;
    closePopup();
}

void QZNumberEditDropdown::onInflate(InflateContext& context) {
    // The present power is the fallback, and the key is read before the base class inflates the
    // rest.
    setPower(readDoubleKey(context.node, "power", getPower(), context.logger));
    QZNumberEditFloat::onInflate(context);
}

} // namespace qz
