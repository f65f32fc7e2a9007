// QZCSSRootWidget: the style scope of a subtree.
#include "qz/widgets/QZCSSRootWidget.h"

namespace qz {

// Marks the widget as a style root on construction, brings its scope up to date before each style
// resolve, and passes the scope's root values on when the root is attached.
QZCSSRootWidget::QZCSSRootWidget() {
    flags2 |= WidgetFlags2::OwnStyleRoot | WidgetFlags2::ParentBackground;
}

bool QZCSSRootWidget::resolveStyle(const void* parentEntry, FontDescription parentFont, float letterSpacing,
                                   float lineHeight, int32_t textTransform, float wordSpacing) {
    // Must come before the base call, which would otherwise resolve with a stale scope.
    styleScope.refresh(this);
    return QZWidget::resolveStyle(parentEntry, parentFont, letterSpacing, lineHeight, textTransform,
                                  wordSpacing);
}

void QZCSSRootWidget::onStyleRootAttached() {
    css::applyStyleRootValues(this, styleScope);
}

} // namespace qz
