#pragma once
// Sizing shared by the sprite-strip widgets whose frames stack vertically in one image.
#include "qz/core/QZWidget.h"

namespace qz {

// Drops the widget's background while it has a state image, and fixes its size to one of the image's
// `frames` frames; a widget without a usable image keeps its layout parameters.
void sizeToStripFrame(QZWidget& widget, int32_t frames);

} // namespace qz
