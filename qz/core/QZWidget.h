// qz::QZWidget: the widget base class. Least form until the widget tree lands: only the repaint mark
// that image code sets on the widget it draws for.
#pragma once

#include "qz/core/TypedObject.h"

#include <cstdint>

namespace qz {

class QZWidget : public TypedObject {
    QZOBJECT(QZWidget, TypedObject)

public:
    // Marks the widget for repaint.
    void invalidatePaint() { ++paintInvalidations_; }
    uint32_t paintInvalidations() const { return paintInvalidations_; }

private:
    uint32_t paintInvalidations_ = 0;
};

} // namespace qz
