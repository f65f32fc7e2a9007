// qz::QZNumberEditFloat and qz::QZNumberEditInt: edit fields that hold a number (a double or an int) and
// show it as text. The in-place editors of item views make them for numeric cells.
#pragma once

#include "qz/widgets/QZEditField.h"

#include <cstdint>

namespace qz {

// Application thread only.
class QZNumberEditFloat : public QZEditField {
    QZOBJECT(QZNumberEditFloat, QZEditField)

public:
    int32_t getValueKind() const override { return 2; }
    void setValueDouble(double value) override;
    // The number the text reads as (the held number when it is not one).
    double getValueDouble() const override;
    void setValue(int64_t value) override { setValueDouble(double(value)); }
    int64_t getValue() const override { return int64_t(getValueDouble()); }
    // Whether a drag over the field changes the number.
    void setDraggable(bool on) noexcept { draggable = on; }
    bool getDraggable() const noexcept { return draggable; }

private:
    double number = 0.0;
    bool draggable = true;
};

class QZNumberEditInt : public QZEditField {
    QZOBJECT(QZNumberEditInt, QZEditField)

public:
    int32_t getValueKind() const override { return 4; }
    void setValue(int64_t value) override;
    int64_t getValue() const override;
    void setValueDouble(double value) override { setValue(int64_t(value)); }
    double getValueDouble() const override { return double(getValue()); }
    void setDraggable(bool on) noexcept { draggable = on; }
    bool getDraggable() const noexcept { return draggable; }

private:
    int64_t number = 0;
    bool draggable = true;
};

} // namespace qz
