// The style pass's notes to a widget about its computed style.
#include "qz/css/StyleWidgetHooks.h"

#include "qz/core/QZWidget.h"
#include "qz/css/ComputedStyle.h"

namespace qz::css {

void noteStyleFont(QZWidget& widget, const ComputedStyle& style) {
    if (style.setsFont()) widget.invalidateFont();
}

} // namespace qz::css
