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
        if (!context) return nullptr;
        const css::StyleTable* table = widget.styleKey.styleNode;
        const uint32_t revision = latestImageTableRevision();
        // A current table without state variants matches its first entry whatever the state.
        const uint32_t generation = context->generation;
        if (fragment_ && context == context_ && revision == revision_ && table && table->relevantCount == 0 &&
            widget.styleKey.appliedGeneration == generation && widget.styleKey.nodeGeneration == generation) {
            const css::ComputedStyle* first = table->variant(0);
            if (first && first->backgroundImage == imageId_) return fragment_;
        }
        const css::ComputedStyle* entry = widget.getCurrentStyleEntry();
        if (!entry || entry->backgroundImage == 0) return nullptr;
        if (fragment_ && context == context_ && entry->backgroundImage == imageId_ && revision == revision_)
            return fragment_;
        BitmapFragmentTable& images = context->imageTable();
        BitmapFragment* found = images.find(entry->backgroundImage);
        // A fallback's answer is not the table's to keep, so only the table's own fragments are kept here.
        fragment_ = found && images.get(entry->backgroundImage) == found ? found : nullptr;
        context_ = context;
        imageId_ = entry->backgroundImage;
        revision_ = latestImageTableRevision(); // a fallback may have loaded into a table meanwhile
        return found;
    }

private:
    BitmapFragment* fragment_ = nullptr;
    const css::StyleContext* context_ = nullptr;
    uint32_t imageId_ = 0;
    uint32_t revision_ = 0;
};

} // namespace qz
