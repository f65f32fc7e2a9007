// The cursor-shape table.
#include "qz/platform/CursorShapes.h"

namespace qz::detached {

namespace cursor_shapes {

using namespace SystemCursor;

// Each shape number indexes one row, which names a system cursor or None with a fallback shape.
// The accessors check the range before they index, so any number may be passed. chooseCursor uses
// them to walk from an image shape to a system cursor.
struct Entry {
    int32_t system;  // None for an image shape
    int8_t fallback; // for an image shape
};

// The fallbacks must not form a cycle, or chooseCursor would loop forever. Shape 18 goes to 17,
// then to 5, which is Hand.
constexpr Entry kShapes[kCursorShapeCount] = {
    {Arrow, 0},       {Arrow, 0},    {None, 0},    {Arrow, 0},    {Help, 0},     {Hand, 0},     // 0-5
    {AppStarting, 0}, {Wait, 0},     {None, 9},    {Cross, 0},    {IBeam, 0},    {None, 10},    // 6-11
    {None, 0},        {None, 0},     {SizeAll, 0}, {No, 0},       {No, 0},       {None, 5},     // 12-17
    {None, 17},       {SizeWe, 0},   {SizeNs, 0},  {SizeNeSw, 0}, {SizeNwSe, 0}, {SizeNs, 0},   // 18-23
    {SizeNwSe, 0},    {SizeNeSw, 0}, {SizeWe, 0},  {SizeWe, 0},   {SizeNs, 0},   {SizeNeSw, 0}, // 24-29
    {SizeNwSe, 0},    {None, 27},    {None, 28},   {SizeAll, 0},  {None, 0},     {None, 0},     // 30-35
};

// Its row reads like that of an image shape, so cursorShapeHasImage has to exclude it by number.
constexpr int32_t kHiddenShape = 2;

} // namespace cursor_shapes

int32_t cursorShapeSystemCursor(int32_t shape) {
    if (shape < 0 || shape >= kCursorShapeCount) return SystemCursor::Arrow;
    return cursor_shapes::kShapes[shape].system;
}

bool cursorShapeHasImage(int32_t shape) {
    return shape >= 0 && shape < kCursorShapeCount && shape != cursor_shapes::kHiddenShape &&
           cursor_shapes::kShapes[shape].system == SystemCursor::None;
}

int32_t cursorShapeFallback(int32_t shape) {
    return cursorShapeHasImage(shape) ? cursor_shapes::kShapes[shape].fallback : 0;
}

} // namespace qz::detached
