// The row types of ChromiumGridTable.inc: random grids that headless Chromium laid out with
// tools/css-oracle/grid-chromium.mjs, and where each child went.
#pragma once

#include <cstdint>

namespace qz::testing {

struct ChromiumGridCase {
    int32_t width, height;
    const char* columns;
    const char* rows;
    int32_t columnGap, rowGap;
    int32_t autoFlow, justifyItems, alignItems, justifyContent, alignContent;
    int32_t firstChild, childCount;
};

struct ChromiumGridChild {
    int32_t columnStart, columnEnd, rowStart, rowEnd; // lines, 0 auto
    int32_t width, height;                            // the child's fixed size
    int32_t justifySelf, alignSelf;
    double x, y, w, h; // Chromium's bounding rect
};

#include "ChromiumGridTable.inc"

} // namespace qz::testing
