// qz::QZBox: a plain box that style rules give its looks.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZBox : public QZWidget {
    QZOBJECT(QZBox, QZWidget)
};

} // namespace qz
