// qz::QZColorButton: a button showing one colour, the in-place editor of colour cells.
#pragma once

#include "jx/Color.h"
#include "qz/widgets/QZButton.h"

namespace qz {

// Application thread only.
class QZColorButton : public QZButton {
    QZOBJECT(QZColorButton, QZButton)

public:
    void setColor(jx::Color value) {
        if (value == color) return;
        color = value;
        invalidatePaint();
    }
    jx::Color getColor() const noexcept { return color; }

private:
    jx::Color color{0, 0, 0, 255};
};

} // namespace qz
