// The edit field's text and its Changed report.
#include "qz/widgets/QZEditField.h"

#include "qz/widgets/ChangedEvent.h"

namespace qz {

void QZEditFieldCustom::setText(const jx::ImmutableString& value) {
    if (text.equals(value.view())) return;
    text = value;
    invalidatePaint();
}

void QZEditFieldCustom::edit(const jx::ImmutableString& value) {
    setText(value);
    sendChanged(this, false);
}

} // namespace qz
