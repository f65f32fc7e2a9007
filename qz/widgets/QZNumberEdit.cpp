// The number field: value, text, drag maths, step keys, commits and the display and editing states.
#include "qz/widgets/QZNumberEdit.h"

#include "jx/Hash.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadState.h"
#include "qz/core/Expression.h"
#include "qz/core/InflateContext.h"
#include "qz/core/MessageHandler.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/NumberEditFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace qz {

namespace number_edit {

constexpr QZID kDraggableClass = jx::hashId("draggable");
constexpr QZID kCloseCommand = jx::hashId("close");
constexpr QZID kFocusSelectAllMessage = jx::hashId("focusSelectall");
constexpr int32_t kTextCursor = 10;
// The further left and right key codes that focus navigation maps to left and right.
constexpr uint32_t kLeftAlt = 105;
constexpr uint32_t kRightAlt = 106;
constexpr int32_t kTabReasonBits = 0x4 | 0x8;

bool isStepKey(uint32_t key) {
    return key == KeyCode::Left || key == KeyCode::Right || key == kLeftAlt || key == kRightAlt;
}
bool isLeftKey(uint32_t key) {
    return key == KeyCode::Left || key == kLeftAlt;
}

// Written out because the Windows C library's round() gives 1 for the largest double below one half;
// v - trunc(v) is exact, so this is right for every finite v.
double roundHalfAway(double v) {
    double r = std::trunc(v);
    if (std::fabs(v - r) >= 0.5) r += std::copysign(1.0, v);
    return r;
}

// 10^n, correctly rounded for |n| <= 22 (the powers a double holds exactly, and their reciprocals): the
// Windows C library's pow(10, -3) is an ulp off and pow(10, -16) fourteen, which moves every drag snap.
double powerOfTen(int n) {
    constexpr int kExact = 22;
    if (n < -kExact || n > kExact) return std::pow(10.0, double(n));
    double p = 1.0;
    for (int i = 0; i < (n < 0 ? -n : n); ++i)
        p *= 10.0;
    return n < 0 ? 1.0 / p : p;
}

// The largest power of ten not above s. log10 is rounded, so within an ulp of a power of ten its floor
// can land on the wrong side; the powers on either side settle it. Zero, infinities and NaN answer
// pow(10, floor(log10(s))): 0, inf and NaN.
double decadeAtOrBelow(double s) {
    if (!(s > 0) || !std::isfinite(s)) return std::pow(10.0, std::floor(std::log10(s)));
    // The logarithm of 0.333 is near -0.48, so e is -1 and the answer 0.1. Should log10(1000) come
    // out just under 3, e starts at 2 and the second test lifts it, because 10^3 is not above
    // 1000.
    int e = int(std::floor(std::log10(s)));
    if (powerOfTen(e) > s)
        --e;
    else if (powerOfTen(e + 1) <= s)
        ++e;
    return powerOfTen(e);
}

// A double as int: truncated toward zero, saturated to the int range, infinities to the limits.
int saturateToInt(double v) {
    // NaN fails both range tests below and would reach the cast, which is undefined for a value
    // that does not fit an int. The limits are tested first for the same reason: 3e9 gives
    // 2147483647.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace number_edit

// The property lists and resource keys (QZNumberEditProperties.cpp).
namespace number_edit_properties {
template <typename V>
PropertyList& numberEditClassProperties();
template <typename V>
void inflateNumberEdit(QZNumberEditT<V>& edit, InflateContext& context);
} // namespace number_edit_properties

template <typename V>
PropertyList& QZNumberEditT<V>::getClassProperties() {
    return number_edit_properties::numberEditClassProperties<V>();
}

template <typename V>
void QZNumberEditT<V>::onInflate(InflateContext& context) {
    number_edit_properties::inflateNumberEdit(*this, context);
}

template <typename V>
V QZNumberEditT<V>::fromDouble(double v) {
    if constexpr (std::is_same_v<V, int>)
        return number_edit::saturateToInt(v);
    else
        return v;
}

template <typename V>
QZNumberEditT<V>::QZNumberEditT() {
    // The field starts in the display state: draggable is true by default, so setReadOnly(true)
    // also adds the draggable class. Virtual calls made here reach this template's versions, not
    // those of a derived class.
    setFocusSelectAll(true);
    updateText();
    setReadOnly(true);
    setFocusSelectAll(true);
}

template <typename V>
QZNumberEditT<V>::~QZNumberEditT() = default;

template <typename V>
QZID QZNumberEditT<V>::getClassID() const {
    return jx::hashId("QZNumberEdit");
}

template <typename V>
jx::ImmutableString QZNumberEditT<V>::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZNumberEdit");
}

template <typename V>
MouseCursor QZNumberEditT<V>::getMouseCursor() const {
    return isReadOnly() ? MouseCursor{} : MouseCursor{number_edit::kTextCursor, 0, 0};
}

// ---- Value ----

template <typename V>
V QZNumberEditT<V>::clampValue(V v) const {
    // The minimum is applied last and so wins when the sides cross: with max 5 and min 10, 7
    // becomes 5 and then 10.
    if (hasClampMax) v = std::min(v, clampMax);
    if (hasClampMin) v = std::max(v, clampMin);
    return v;
}

template <typename V>
bool QZNumberEditT<V>::setNumberValue(V v, bool inProgress, bool force) {
    // NaN goes first, since it could never compare as unchanged. The clamp comes before the
    // comparison with the stored value, so pushing against a limit sends no repeated event.
    // `inProgress` is kept in changePending, which calls for a final event later; a call that
    // changes nothing leaves it standing.
    if constexpr (std::is_floating_point_v<V>) {
        if (std::isnan(v)) return false;
    }
    // The empty value skips the clamp, so it may lie outside the limits, such as -1 for a field
    // clamped to 0..100.
    const bool isEmptyValue = hasEmptyValue && v == emptyValue;
    if (!isEmptyValue) v = clampValue(v);
    if (v == value && !force) {
        showingEmpty = false;
        updateText();
        return false;
    }
    // Tested again because clamping can land on the empty value: with empty value and minimum both
    // 0, -5 becomes 0 and blanks the field.
    if (hasEmptyValue && v == emptyValue) {
        value = v;
        showEmpty(inProgress);
        return true;
    }
    showingEmpty = false;
    value = v;
    changePending = inProgress;
    updateText();
    sendChanged(this, inProgress);
    return true;
}

template <typename V>
bool QZNumberEditT<V>::setNumberValueDouble(double v, bool inProgress, bool force) {
    // Tested before the conversion, because fromDouble turns NaN into 0 for the int field and
    // setNumberValue would then accept it.
    if (std::isnan(v)) return false;
    return setNumberValue(fromDouble(v), inProgress, force);
}

template <typename V>
void QZNumberEditT<V>::showEmpty(bool inProgress) {
    // A field already blank sends nothing. Without an empty value the old number stays in `value`
    // behind the blank text, which is why commitText has to force the next commit.
    if (showingEmpty) return;
    showingEmpty = true;
    if (hasEmptyValue) value = emptyValue;
    changePending = inProgress;
    {
        InflatingFlagScope quiet(this);
        QZEditFieldCustom::setText({});
    }
    sendChanged(this, inProgress);
}

template <typename V>
void QZNumberEditT<V>::updateText() {
    InflatingFlagScope quiet(this);
    if (showingEmpty || (hasEmptyValue && value == emptyValue)) {
        QZEditFieldCustom::setText({});
        return;
    }
    placeFormatted();
}

template <typename V>
void QZNumberEditT<V>::placeFormatted() {
    char text[32];
    size_t length = 0;
    if constexpr (std::is_same_v<V, int>) {
        length = formatNumberText(text, formatString.view().empty() ? "%d" : formatString.c_str(), value);
    } else {
        length = formatString.view().empty() ? formatNumberText(text, digits, value)
                                             : formatNumberText(text, formatString.c_str(), value);
    }
    QZEditFieldCustom::setText(jx::ImmutableString(text, length));
    getEngine().moveCaretToBoundary(1);
}

template <typename V>
void QZNumberEditT<V>::setValue(int64_t v) {
    setNumberValueDouble(double(v), false, false);
}

template <typename V>
int64_t QZNumberEditT<V>::getValue() const {
    if constexpr (std::is_same_v<V, int>)
        return value;
    else
        return int64_t(number_edit::saturateToInt(value));
}

template <typename V>
void QZNumberEditT<V>::setValueDouble(double v) {
    setNumberValueDouble(v, false, false);
}

// ---- Settings ----

template <typename V>
void QZNumberEditT<V>::setClamp(const Clamp& clamp) {
    hasClampMin = clamp.min.has_value();
    clampMin = clamp.min.value_or(V{});
    hasClampMax = clamp.max.has_value();
    clampMax = clamp.max.value_or(V{});
    setNumberValue(value, false, false);
}

template <typename V>
typename QZNumberEditT<V>::Clamp QZNumberEditT<V>::getClamp() const {
    Clamp clamp;
    if (hasClampMin) clamp.min = clampMin;
    if (hasClampMax) clamp.max = clampMax;
    return clamp;
}

template <typename V>
void QZNumberEditT<V>::setClampMin(std::optional<V> v) {
    Clamp clamp = getClamp();
    clamp.min = v;
    // Leaving early keeps text the user is typing, which setClamp would overwrite through
    // updateText even with equal limits.
    if (clamp == getClamp()) return;
    setClamp(clamp);
}

template <typename V>
void QZNumberEditT<V>::setClampMax(std::optional<V> v) {
    Clamp clamp = getClamp();
    clamp.max = v;
    if (clamp == getClamp()) return;
    setClamp(clamp);
}

template <typename V>
void QZNumberEditT<V>::setDragRange(std::optional<Range> range) {
    hasDragRange = range.has_value();
    dragRange = range.value_or(Range{});
}

template <typename V>
std::optional<typename QZNumberEditT<V>::Range> QZNumberEditT<V>::getDragRange() const {
    if (!hasDragRange) return std::nullopt;
    return dragRange;
}

template <typename V>
void QZNumberEditT<V>::setDigits(int32_t d) {
    d = std::clamp(d, -1, 100);
    if (d == digits) return;
    digits = d;
    if constexpr (std::is_floating_point_v<V>) updateText();
}

template <typename V>
std::optional<V> QZNumberEditT<V>::getEmptyValue() const {
    if (!hasEmptyValue) return std::nullopt;
    return emptyValue;
}

template <typename V>
void QZNumberEditT<V>::setEmptyValue(std::optional<V> v) {
    if (v == getEmptyValue()) return;
    // Kept because emptyValue is overwritten below, while a blank field has to fall back to its
    // old number. That number is no longer exempt from the clamp: an old empty value of -1 under a
    // minimum of 0 turns into 0 and sends a change, while an allowed one just becomes visible.
    const V previous = emptyValue;
    hasEmptyValue = v.has_value();
    emptyValue = v.value_or(V{});
    if (showingEmpty) {
        if (!hasEmptyValue) {
            showingEmpty = false;
            setNumberValue(previous, false, false);
            return;
        }
        value = emptyValue;
        changePending = false;
        sendChanged(this, false);
        return;
    }
    if (hasEmptyValue && emptyValue == value) {
        showEmpty(false);
        return;
    }
    // The text of a value that stopped or started matching the empty value follows.
    updateText();
}

template <typename V>
void QZNumberEditT<V>::logRefusedFormat(const jx::ImmutableString& format) const {
    Logger* logger = currentLogger();
    if (!logger->isEnabled(LogLevel::Warning)) return;
    logger->logFormat(LogLevel::Warning, LogPosition{},
                      "%s: format \"%.*s\" refused: it needs one %s conversion", getClassName(),
                      int(format.view().size()), format.data(),
                      std::is_same_v<V, int> ? "integer (d i u x X o)" : "floating-point (f F e E g G a A)");
}

template <typename V>
void QZNumberEditT<V>::setFormatString(const jx::ImmutableString& format) {
    if (!format.view().empty() && !isNumberFormatFor(format.view(), std::is_floating_point_v<V>)) {
        logRefusedFormat(format);
        return;
    }
    formatString = jx::ImmutableString::fromView(format.view());
    updateText();
}

template <typename V>
void QZNumberEditT<V>::setDraggable(bool on) {
    if (on == draggable) return;
    // Set before setReadOnly, which reads it to decide on the CSS class. Switching dragging off
    // leaves a field that can be edited at once.
    draggable = on;
    setReadOnly(on);
}

template <typename V>
void QZNumberEditT<V>::setReadOnly(bool on) {
    QZEditFieldCustom::setReadOnly(on);
    if (draggable && on)
        addCssClass(number_edit::kDraggableClass);
    else
        removeClass(number_edit::kDraggableClass);
}

// ---- Drag maths ----

template <typename V>
typename QZNumberEditT<V>::Range QZNumberEditT<V>::getEffectiveDragRange() const {
    // In double, so that the int field's sums near its limits cannot overflow.
    const double cMin = double(clampMin), cMax = double(clampMax);
    double lo = 0, hi = 100;
    if (hasDragRange) {
        lo = std::min(double(dragRange.min), double(dragRange.max));
        hi = std::max(double(dragRange.min), double(dragRange.max));
        // The drag range is cut to the clamp and its ends stay ordered. Range 0..100 with clamp
        // 20..50 gives 20..50; a range wholly above, 60..80, shrinks to 50..50, and one wholly
        // below, 0..10, to 20..20.
        if (hasClampMin && hasClampMax) {
            if (cMin >= cMax) {
                lo = hi = cMin;
            } else {
                lo = lo > cMax ? cMax : std::max(lo, cMin);
                hi = hi > cMax ? cMax : std::max(hi, cMin);
                hi = std::max(hi, lo);
            }
        } else if (hasClampMin) {
            lo = std::max(lo, cMin);
            hi = std::max(hi, lo);
        } else if (hasClampMax) {
            hi = std::min(hi, cMax);
            lo = std::min(lo, hi);
        }
    } else if (hasClampMin && hasClampMax) {
        lo = cMin;
        hi = cMin < cMax ? cMax : cMin;
    } else if (hasClampMin) {
        // One-sided clamps get a span of at most 100: minimum 5 gives 5..105, maximum 40 gives
        // 0..40, maximum 500 gives 0..100 and maximum -5 gives -105..-5.
        lo = cMin;
        hi = cMin + 100;
    } else if (hasClampMax) {
        if (cMax > 0) {
            lo = 0;
            hi = std::min(cMax, 100.0);
        } else {
            lo = cMax - 100;
            hi = cMax;
        }
    }
    return {fromDouble(lo), fromDouble(hi)};
}

template <typename V>
double QZNumberEditT<V>::computeDragDelta(int32_t pixels, uint32_t modifiers) const {
    // The value becomes a position t in the range, the pixels move it to u, and u is turned back
    // into a number. For 0..100 at 50, with speed 1, equal DPI and no modifier, 30 pixels give 0.5
    // + 30/300 = 0.6, so the target is 60 and the result 10. Nothing is changed here; handleDrag
    // applies the result.
    const DpiRatio ratio = getDpiRatio();
    const double r = ratio.from ? double(ratio.to) / double(ratio.from) : 1.0;
    // The travel in pixels that crosses the whole range at speed 1: 300 at a DPI ratio of 1, 600
    // at 2, and 30 instead of 300 with shift. The modifiers are compared as a whole, so shift and
    // alt together leave it as it is.
    double F = 300.0 * r;
    if (modifiers == KeyModifier::Shift)
        F *= 0.1;
    else if (modifiers == KeyModifier::Alt)
        F *= 20.0;
    const double S = std::max(double(speed), 0.0001);
    const Range range = getEffectiveDragRange();
    const double lo = double(range.min), hi = double(range.max);
    const double current = double(value);
    double target = lo;
    // A power bends the scale. With power 2 on 0..100, 25 sits at t = 0.5; 30 pixels make it 0.6,
    // whose square 0.36 gives 36. A power of 0 or less is treated as linear, but without the
    // snapping below.
    const bool bent = power != 1.0 && power > 0.0;
    if (lo < hi) {
        double t = std::clamp((current - lo) / (hi - lo), 0.0, 1.0);
        if (bent) t = std::pow(t, 1.0 / power);
        double u = std::clamp(double(pixels) * S / F + t, 0.0, 1.0);
        if (bent) u = std::pow(u, power);
        target = lo + (hi - lo) * u;
    }
    if constexpr (std::is_same_v<V, int>) target = number_edit::roundHalfAway(target);
    if (power == 1.0) {
        // s is the change one pixel makes. The target, not the change, is rounded to a multiple of
        // c, which brings an odd value onto the grid: in a double field of 0..100, 50.03 moved by
        // 30 pixels aims at 60.03, c is 0.1, and the target becomes 60.
        const double s = (hi - lo) * S / F;
        const double b = number_edit::decadeAtOrBelow(s);
        if constexpr (std::is_same_v<V, int>) {
            // An int snap is never finer than 1. On 0..10000 a pixel makes 33.3, so c is 10: one
            // pixel from 5000 aims at 5033 and lands on 5030.
            const double c = std::max(1.0, std::isfinite(b) ? std::trunc(b) : 1.0);
            target = std::trunc(number_edit::roundHalfAway(target / c) * c);
        } else {
            double c = b * 0.1;
            for (const double candidate : {b, b * 0.5, b * 0.2}) {
                if (candidate <= 2.0 * r * s) {
                    c = candidate;
                    break;
                }
            }
            if (c > 0 && std::isfinite(c)) target = number_edit::roundHalfAway(target / c) * c;
        }
    }
    return target - current;
}

template <typename V>
V QZNumberEditT<V>::getStep() const {
    const Range range = getEffectiveDragRange();
    // Subtracted in double because the width of a wide int range does not fit an int. A double
    // field steps by 0.2 on 0..20 and by 1 on 0..500.
    const double width = double(range.max) - double(range.min);
    if constexpr (std::is_same_v<V, int>)
        return int(std::min(number_edit::roundHalfAway(0.01 * width), 1.0));
    else
        return std::min(0.01 * width, 1.0);
}

// ---- Commit ----

template <typename V>
void QZNumberEditT<V>::commitText(bool reformatOnError) {
    if (draggable) setReadOnly(true);
    const jx::ImmutableString text = getText();
    if (hasEmptyValue && text.view().empty()) {
        setNumberValue(emptyValue, false, false);
    } else {
        int32_t error = 0;
        const double result = interpretExpression(text.view(), error);
        if (error == 0 && std::isfinite(result)) {
            // Forced when the field was blank with no empty value: the old number is still stored,
            // so typing that same number, say 5 over a hidden 5, would otherwise count as
            // unchanged and send nothing.
            setNumberValueDouble(result, false, showingEmpty && !hasEmptyValue);
        } else if (reformatOnError) {
            updateText();
        }
    }
    if (draggable) getEngine().selectNone();
    // Still set when the commit changed nothing after a drag or step; a commit that changed the
    // number has sent its own final event and cleared the flag.
    if (changePending) sendFinalChanged();
}

template <typename V>
void QZNumberEditT<V>::sendFinalChanged() {
    // Cleared first, so a listener that comes back into this field finds nothing pending and the
    // final event is not sent twice.
    changePending = false;
    sendChanged(this, false);
}

// ---- Events ----

template <typename V>
void QZNumberEditT<V>::enterEditing() {
    setEnterNavigation(false);
    setReadOnly(false);
    if (getFocusSelectAll()) {
        getEngine().selectAll();
        getEngine().moveCaretToBoundary(1);
        emitCaretEvents(true);
    }
}

template <typename V>
bool QZNumberEditT<V>::handleDrag(const WidgetEvent& event) {
    const jx::Vec2T<int32_t> delta = getPointerDelta(event);
    const int32_t d = getAxis() == 0 ? delta.x : delta.y;
    if (d == 0) return true;
    const double change = computeDragDelta(d, event.modifiers);
    // Travel is left to add up until it makes a change. On an int field of 0..100 at 50, one pixel
    // aims at 50.33 and rounds back to 50, so the delta is kept; two pixels aim at 50.67, give 51,
    // and only then is the delta reset.
    if (change == 0) return true;
    resetPointerDelta(event);
    const double moved = double(value) + change;
    if (showingEmpty) {
        const Range range = getEffectiveDragRange();
        if (moved < double(range.min) || moved > double(range.max)) {
            const V target = range.min <= 0 && 0 <= range.max ? V(0) : range.min;
            if (double(target) != moved) setNumberValue(target, true, false);
            return true;
        }
    }
    if (setNumberValue(clampValue(fromDouble(moved)), true, false)) setPointerDragged(true);
    return true;
}

template <typename V>
bool QZNumberEditT<V>::handleStepKey(const WidgetEvent& event) {
    if (event.type == EventType::KeyDown) {
        const double step = double(getStep());
        const double moved = double(value) + (number_edit::isLeftKey(event.specialKey) ? -step : step);
        setNumberValue(fromDouble(moved), true, false);
        return true;
    }
    // Key-downs were sent as in progress, and the key-up sends their final event. While this field
    // holds the capture a drag is still running, and onCaptureChanged settles the change instead.
    if (changePending && getCapturedWidget() != this) {
        sendFinalChanged();
        return true;
    }
    return false;
}

template <typename V>
int QZNumberEditT<V>::handleNumberEvent(const WidgetEvent& event) {
    const bool editing = !isReadOnly();
    // Close gives up the typed text: the number was never touched, so formatting it again restores
    // the display. A change pending from an earlier drag or step is still finished.
    if (event.type == EventType::Shortcut && event.id == number_edit::kCloseCommand && editing) {
        setReadOnly(true);
        updateText();
        if (changePending) sendFinalChanged();
        setShowFocus(false);
        return 1;
    }
    if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
        if (editing) {
            commitText(true);
        } else {
            enterEditing();
            if (changePending) sendFinalChanged();
        }
        setShowFocus(false);
        return 1;
    }
    if ((event.type == EventType::KeyDown || event.type == EventType::KeyUp) &&
        number_edit::isStepKey(event.specialKey)) {
        if (editing) return 0;
        return handleStepKey(event) ? 1 : 0;
    }
    // Only an odd click without pointer travel starts editing; the click that ends a drag must not
    // open the editor.
    if (event.type == EventType::Click && (event.count & 1) && !editing) {
        const UIContext* context = currentUIContext();
        if (context && (context->pointerTravel.x != 0 || context->pointerTravel.y != 0)) return 0;
        enterEditing();
        if (changePending) sendFinalChanged();
        return 1;
    }
    // After a first click has selected everything, the second press puts the caret at the pointer
    // with no selection. The position is made relative to the text by taking off the offsets of
    // the inner layout and the scroll root. A count of 0 is even as well, hence the extra test.
    if (event.type == EventType::MouseDown && event.count % 2 == 0 && event.count > 0 && editing &&
        getEngine().isAllSelected()) {
        const jx::RectT<int32_t> inner = getInnerLayout().getRect();
        const jx::RectT<int32_t> text = getScrollRoot().getRect();
        getEngine().onMouseDown({event.x - inner.x - text.x, event.y - inner.y - text.y}, 1, event.count,
                                event.modifiers, false);
        getEngine().selectNone();
        return 1;
    }
    // In the display state a captured move or a touch move drags. Other mouse events stop here
    // with -1, which keeps the edit field from placing a caret or selecting text.
    if (!editing) {
        if ((event.type == EventType::MouseMove && isPointerCapturedBy(this, event)) ||
            event.type == EventType::TouchMove)
            return handleDrag(event) ? 1 : 0;
        if (event.type == EventType::MouseDown || event.type == EventType::MouseUp ||
            event.type == EventType::MouseMove || event.type == EventType::ContextMenu)
            return -1;
    }
    return 0;
}

template <typename V>
bool QZNumberEditT<V>::onEvent(const WidgetEvent& event) {
    const bool keyEvent = event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
                          event.type == EventType::KeyPressed;
    // While the focus frame shows, navigation keys are refused, so left and right do not step the
    // number. Enter drops the frame, and with enter navigation on it does nothing more; from then
    // on this block is skipped and the arrows reach handleStepKey.
    if (keyEvent && getFocusedWidget() == this && isShowFocus() && currentDefaults().valueEditorMode == 0) {
        if (event.isFocusNavigationKey()) return false;
        if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
            setShowFocus(false);
            if (isEnterNavigation()) return true;
        }
    }
    if (draggable) {
        const int handled = handleNumberEvent(event);
        if (handled > 0) return true;
        if (handled < 0) return false;
    }
    if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter) {
        commitText(false);
        return true;
    }
    return QZEditFieldCustom::onEvent(event);
}

template <typename V>
void QZNumberEditT<V>::onFocusChanged(bool focused, int32_t reason) {
    // A draggable field in its display state is not committed, because its text may be rounded:
    // 0.126 shown as 0.13 would be read back as 0.13.
    if (!focused && (!draggable || !isReadOnly())) commitText(draggable);
    WidgetSafePtrT<QZWidget> alive(this);
    QZEditFieldCustom::onFocusChanged(focused, reason);
    if (!alive.get()) return;
    if (draggable) {
        getEngine().selectNone();
        getEngine().moveCaretToBoundary(1);
        emitCaretEvents(true);
        if (focused && (reason & number_edit::kTabReasonBits) == number_edit::kTabReasonBits &&
            !isEnterNavigation())
            setReadOnly(false);
    }
    if (!focused && changePending) sendFinalChanged();
}

template <typename V>
void QZNumberEditT<V>::onCaptureChanged(bool captured) {
    QZEditFieldCustom::onCaptureChanged(captured);
    // The end of the capture ends a drag, whose moves were sent as in progress; this is their
    // final event.
    if (!captured && isReadOnly() && changePending) sendFinalChanged();
}

template <typename V>
void QZNumberEditT<V>::onMessageReceived(Message& message) {
    if (draggable && message.id == number_edit::kFocusSelectAllMessage) return;
    QZEditFieldCustom::onMessageReceived(message);
}

// The members are defined in this file and the header declares these two instances extern, so
// another value type needs its own line here. The lines must stay below every member definition to
// cover them all.
template class QZNumberEditT<int>;
template class QZNumberEditT<double>;

QZID QZNumberEditInt::getClassID() const {
    return jx::hashId("QZNumberEditInt");
}
jx::ImmutableString QZNumberEditInt::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZNumberEditInt");
}
QZID QZNumberEditFloat::getClassID() const {
    return jx::hashId("QZNumberEditFloat");
}
jx::ImmutableString QZNumberEditFloat::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZNumberEditFloat");
}

} // namespace qz
