// The state image cache's search through the state's entry and the context's image table.
#include "qz/audio/widgets/StateImageCache.h"

namespace qz {

BitmapFragment* StateImageCache::lookUp(const QZWidget& widget) {
    css::StyleContext* context = widget.styleKey.context;
    if (!context) return nullptr;
    const css::ComputedStyle* entry = widget.getCurrentStyleEntry();
    if (!entry || entry->backgroundImage == 0) return nullptr;
    if (fragment_ && context == context_ && entry->backgroundImage == imageId_ &&
        latestImageTableRevision() == revision_)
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

} // namespace qz
