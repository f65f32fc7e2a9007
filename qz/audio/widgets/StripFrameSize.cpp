/*
 * Matches a widget to its strip image: the background flag follows whether a state image exists,
 * then minimum, preferred and maximum size are pinned to one frame.
 */
#include "qz/audio/widgets/StripFrameSize.h"

#include "qz/css/BitmapFragmentTable.h"

namespace qz {

void sizeToStripFrame(QZWidget& widget, int32_t frames) {
    const BitmapFragment* image = widget.getStateImage();
    if (image)
        widget.changeFlags(WidgetFlags::NoBackground, 0);
    else
        widget.changeFlags(0, WidgetFlags::NoBackground);
    if (!image || image->width <= 0 || image->height <= 0 || frames <= 0) return;
    LayoutParams lp;
    lp.minWidth = lp.prefWidth = lp.maxWidth = image->width;
    // Integer division drops leftover rows: a height of 100 with 3 frames gives 33.
    lp.minHeight = lp.prefHeight = lp.maxHeight = image->height / frames;
    widget.setLayoutParams(lp);
}

} // namespace qz
