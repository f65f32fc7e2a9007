// What the pointer shows for each cursor shape (the CSS cursor keywords in order, 0 to 35): a system
// cursor, one of the built-in images, or nothing, with the fallback chain for images that cannot be made.
#pragma once

#include <cstdint>

namespace qz::detached {

inline constexpr int32_t kCursorShapeCount = 36;

// The system cursors, by their Win32 resource numbers (IDC_*).
namespace SystemCursor {
inline constexpr int32_t None = 0;
inline constexpr int32_t Arrow = 32512;
inline constexpr int32_t IBeam = 32513;
inline constexpr int32_t Wait = 32514;
inline constexpr int32_t Cross = 32515;
inline constexpr int32_t SizeNwSe = 32642;
inline constexpr int32_t SizeNeSw = 32643;
inline constexpr int32_t SizeWe = 32644;
inline constexpr int32_t SizeNs = 32645;
inline constexpr int32_t SizeAll = 32646;
inline constexpr int32_t No = 32648;
inline constexpr int32_t Hand = 32649;
inline constexpr int32_t AppStarting = 32650;
inline constexpr int32_t Help = 32651;
} // namespace SystemCursor

// The system cursor of a shape; SystemCursor::None for the image shapes, the arrow outside the table.
int32_t cursorShapeSystemCursor(int32_t shape);
// Whether the shape is drawn from a built-in image.
bool cursorShapeHasImage(int32_t shape);

struct CursorChoice {
    enum class Kind { Hidden, System, Image } kind = Kind::System;
    int32_t systemCursor = SystemCursor::Arrow; // for System
    int32_t imageShape = 0;                     // for Image
};

// What a shape shows. `imageMade(shape)` says whether the shape's built-in image could be made; only the
// asked shape's own image is tried, the fallback chain then runs through system cursors.
template <class ImageMade>
CursorChoice chooseCursor(int32_t shape, ImageMade&& imageMade);

// The shape an image shape falls back to (0 for every other).
int32_t cursorShapeFallback(int32_t shape);

template <class ImageMade>
CursorChoice chooseCursor(int32_t shape, ImageMade&& imageMade) {
    constexpr int32_t kDefault = 1, kNone = 2;
    if (shape == kDefault) shape = 0;
    if (shape == kNone) return {CursorChoice::Kind::Hidden, SystemCursor::None, 0};
    if (cursorShapeHasImage(shape) && imageMade(shape))
        return {CursorChoice::Kind::Image, SystemCursor::None, shape};
    // Every chain ends at a system cursor within three steps.
    while (cursorShapeHasImage(shape))
        shape = cursorShapeFallback(shape);
    return {CursorChoice::Kind::System, cursorShapeSystemCursor(shape), 0};
}

} // namespace qz::detached
