// qz::QZNumberEditT: a one-line edit field that holds a number (int or double). The number is the truth
// and the text is formatted from it. A draggable field has a display state (read-only text; the pointer
// drags the number, left and right step it) and an editing state (the user types a number or an
// arithmetic expression, committed by Enter or focus loss). QZNumberEditInt and QZNumberEditFloat are the
// instances resources create by name.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "qz/widgets/QZEditField.h"

#include <cstdint>
#include <optional>

namespace qz {

// The clamp of a number field: each side optional.
template <typename ValueT>
struct NumberEditClampT {
    std::optional<ValueT> min;
    std::optional<ValueT> max;
    friend bool operator==(const NumberEditClampT&, const NumberEditClampT&) = default;
};

// Application thread only.
template <typename ValueT>
class QZNumberEditT : public QZEditFieldCustom {
public:
    using Super = QZEditFieldCustom;
    QZOBJECT_BODY_("QZNumberEditT<ValueT>")

public:
    using Range = jx::RangeT<ValueT>;
    using Clamp = NumberEditClampT<ValueT>;

    QZNumberEditT();
    ~QZNumberEditT() override;

    // ---- QZWidget ----
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    // "QZNumberEdit" for the template; the registered classes answer their own names.
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onCaptureChanged(bool captured) override;
    void onInflate(InflateContext& context) override;
    MouseCursor getMouseCursor() const override;
    // setNumberValue (v, false, false); a double for the int field saturates to its range (NaN refused).
    void setValue(int64_t value) override;
    int64_t getValue() const override;
    void setValueDouble(double value) override;
    double getValueDouble() const override { return double(value); }
    void setReadOnly(bool on) override;
    void onMessageReceived(Message& message) override;

    // Turns the typed text into the value; text that is no expression or has no finite value changes
    // nothing (and is replaced by the current value's text when `reformatOnError`).
    virtual void commitText(bool reformatOnError);

    // The one path by which the number changes; answers whether it changed. NaN is refused (false).
    bool setNumberValue(ValueT v, bool inProgress, bool force);
    bool setNumberValueDouble(double v, bool inProgress, bool force);
    void showEmpty(bool inProgress);
    void updateText();

    void setClamp(const Clamp& clamp);
    Clamp getClamp() const;
    void setClampMin(std::optional<ValueT> v);
    void setClampMax(std::optional<ValueT> v);
    void setDragRange(std::optional<Range> range);
    std::optional<Range> getDragRange() const;
    void setDigits(int32_t value);
    int32_t getDigits() const noexcept { return digits; }
    void setEmptyValue(std::optional<ValueT> v);
    std::optional<ValueT> getEmptyValue() const;
    // Only a format with one conversion of the value's type is taken (see isNumberFormatFor); otherwise
    // the current format stays and a warning is logged. An empty text restores the default format.
    void setFormatString(const jx::ImmutableString& format);
    const jx::ImmutableString& getFormatString() const noexcept { return formatString; }
    void setDraggable(bool on);
    bool isDraggable() const noexcept { return draggable; }
    void setPower(double p) noexcept { power = p; }
    double getPower() const noexcept { return power; }
    void setSpeed(float s) noexcept { speed = s > 0.0001f ? s : 0.0001f; }
    float getSpeed() const noexcept { return speed; }
    ValueT getNumber() const noexcept { return value; }
    bool isShowingEmpty() const noexcept { return showingEmpty; }
    bool isChangePending() const noexcept { return changePending; }

    // The range a drag covers: the drag range limited by the clamps, else the clamps, else 0..100.
    Range getEffectiveDragRange() const;
    // The change of the value that `pixels` of pointer travel make with the modifiers (shift alone ten
    // times coarser, alt alone twenty times finer), snapped to a step when power is 1.
    double computeDragDelta(int32_t pixels, uint32_t modifiers) const;
    // The change a step key makes.
    ValueT getStep() const;

protected:
    // Answers 1 consumed, -1 stop (not consumed, not passed on), 0 not handled here.
    int handleNumberEvent(const WidgetEvent& event);
    void sendFinalChanged();
    void enterEditing();
    ValueT clampValue(ValueT v) const;
    // A double as the field's type: the int field truncates toward zero and saturates.
    static ValueT fromDouble(double v);

private:
    bool handleDrag(const WidgetEvent& event);
    bool handleStepKey(const WidgetEvent& event);
    void placeFormatted();
    void logRefusedFormat(const jx::ImmutableString& format) const;

    jx::ImmutableString formatString;
    Range dragRange{};
    ValueT value = 0;
    ValueT emptyValue = 0;
    ValueT clampMin = 0;
    ValueT clampMax = 0;
    int32_t digits = -1;
    float speed = 1.0f;
    double power = 1.0;
    bool draggable = true;
    bool hasEmptyValue = false;
    bool hasClampMin = false;
    bool hasClampMax = false;
    bool hasDragRange = false;
    bool showingEmpty = false;
    bool changePending = false;
};

extern template class QZNumberEditT<int>;
extern template class QZNumberEditT<double>;

class QZNumberEditInt : public QZNumberEditT<int> {
    QZOBJECT(QZNumberEditInt, QZNumberEditT<int>)

public:
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    int32_t getValueKind() const override { return 4; }
};

class QZNumberEditFloat : public QZNumberEditT<double> {
    QZOBJECT(QZNumberEditFloat, QZNumberEditT<double>)

public:
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    int32_t getValueKind() const override { return 2; }
};

} // namespace qz
