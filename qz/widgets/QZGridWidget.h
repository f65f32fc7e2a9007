// qz::QZGridWidget: a plain widget under its own class name for resources; style sheets match it as
// "QZWidget".
#pragma once

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"

namespace qz {

class QZGridWidget : public QZWidget {
    QZOBJECT(QZGridWidget, QZWidget)

public:
    QZID getClassID() const override { return jx::hashId("QZWidget"); }
    jx::ImmutableString getClassNameString() const override {
        return jx::ImmutableString::fromLiteral("QZWidget");
    }
};

} // namespace qz
