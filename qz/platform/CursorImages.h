// The built-in cursor images of the shapes the system has no cursor for (cell, vertical-text, alias, copy,
// grab, grabbing, col-resize, row-resize, zoom-in, zoom-out), each the bytes of a cursor file. The source
// is generated at build time by tools/cursors/make_cursor_images.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::detached {

struct CursorImage {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The image of a cursor shape; empty for shapes without one.
CursorImage cursorImage(int32_t shape);

} // namespace qz::detached
