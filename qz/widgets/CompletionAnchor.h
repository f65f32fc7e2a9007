// What the completion popup asks of the widget it belongs to: where to anchor, which fonts to use and
// how wide the content is. The code editor implements it. UI thread only.
#pragma once

#include "qz/core/DpiScaling.h"
#include "qz/text/FontDescription.h"

#include <cstdint>

namespace qz {

class QZWidget;

// The look of the completion rows. An unset detail font (size 0, no family) uses the label font.
struct CompletionRowStyle {
    FontDescription labelFont;
    FontDescription detailFont;
    uint32_t highlightColor = 0; // 0 = none
    int32_t rowHeight = 0;       // 0 = natural
};

class ICompletionAnchor {
public:
    virtual ~ICompletionAnchor() = default;
    virtual QZWidget* getWidget() = 0;
    // The child placed at the caret that the popup aligns to.
    virtual QZWidget* getAnchorWidget() = 0;
    virtual DpiRatio getDpiRatio() = 0;
    virtual CompletionRowStyle getFont() = 0;
    virtual int32_t getContentWidth() = 0;
    // Moves the anchor child to the caret.
    virtual void updateAnchorRect() = 0;
};

} // namespace qz
