// qz::TextLayout: a text laid out by a platform renderer as one object (FontRendererI::createTextLayout).
// Counted: the last release deletes it. Application thread only.
#pragma once

#include "jx/RefCountObject.h"

#include <cstdint>

namespace qz {

class DrawList;

class TextLayout : public jx::RefCountObjectT<TextLayout> {
public:
    // Draws the layout with its origin at (x, y); false when the platform could not.
    virtual bool draw(DrawList* target, int32_t x, int32_t y, uint32_t color) = 0;

    static void release(TextLayout* layout) noexcept {
        if (!layout) return;
        jx::RefCountObjectT<TextLayout>::release(layout);
        if (layout->refCount() <= 0) delete layout;
    }
};

} // namespace qz
