// qz::QZColorSwatch: a rectangle filled with one colour.
#pragma once

#include "jx/Color.h"
#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZColorSwatch : public QZWidget {
    QZOBJECT(QZColorSwatch, QZWidget)

public:
    // Repaints when the colour changes.
    void setColor(jx::Color value);
    jx::Color getColor() const noexcept { return color; }
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

private:
    jx::Color color{0, 0, 0, 255};
};

} // namespace qz
