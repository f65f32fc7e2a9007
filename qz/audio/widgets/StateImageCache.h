// qz::StateImageCache: a widget's CSS state image found again cheaply: the image table's hashed search is
// repeated only when the matched image id changed or any image table changed (which also covers a new
// context at an old one's address), and a style table without state variants is read without working out
// the widget's state.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/css/BitmapFragmentTable.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/ImageTableRevision.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleTable.h"

#include <cstdint>

namespace qz {

class StateImageCache {
public:
    // What `QZWidget::getStateImage` answers for the widget now.
    BitmapFragment* find(const QZWidget& widget) {
        css::StyleContext* context = widget.styleKey.context;
        const css::StyleTable* table = widget.styleKey.styleNode;
        // A current table without state variants matches its first entry whatever the state (a kept
        // fragment means a context was there to keep).
        if (fragment_ && context == context_ && table && table->relevantCount == 0 &&
            latestImageTableRevision() == revision_ &&
            widget.styleKey.appliedGeneration == context->generation &&
            widget.styleKey.nodeGeneration == context->generation) {
            const css::ComputedStyle* first = table->variant(0);
            if (first && first->backgroundImage == imageId_) return fragment_;
        }
        return lookUp(widget);
    }

private:
    // The state's entry and its image searched again; kept out of line so that the check above stays
    // small enough for paints to take in.
    BitmapFragment* lookUp(const QZWidget& widget);

    BitmapFragment* fragment_ = nullptr;
    const css::StyleContext* context_ = nullptr;
    uint32_t imageId_ = 0;
    uint32_t revision_ = 0;
};

} // namespace qz
