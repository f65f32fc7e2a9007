// qz::QZCSSRootWidget: a plain container that starts a style scope of its own. It is a style root (it keeps
// its style context when inserted under another widget), fills its rectangle with its computed background,
// and whenever its context has a new version it hands its computed text colour and font and the context's
// root custom properties to the context's root style.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/css/StyleContextBinding.h"

namespace qz {

// Application thread only.
class QZCSSRootWidget : public QZWidget {
    QZOBJECT(QZCSSRootWidget, QZWidget)

public:
    QZCSSRootWidget();
    // Lets go of the scope's context.
    ~QZCSSRootWidget() override { styleScope.clear(this); }

    bool resolveStyle(const void* parentEntry, FontDescription parentFont, float letterSpacing,
                      float lineHeight, int32_t textTransform, float wordSpacing) override;
    void onStyleRootAttached() override;

    // The scope's context; set it with setContext or ensureOwnContext.
    css::StyleContextBinding styleScope;
};

} // namespace qz
