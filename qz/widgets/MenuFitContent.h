// qz::MenuFitContent: the width rules of an open menu. A menu with fit content on grows to the widest list
// it has shown since it opened (rows are built as they scroll in, so a wider row may appear late) and
// never shrinks back while open; a maximum width caps the growth.
#pragma once

#include "qz/core/DpiScaling.h"

#include <cstdint>

namespace qz {

struct MenuFitContent {
    // A request's maximum width in device pixels: negative takes `defaultAt96` (0 unlimited) scaled by
    // the window's ratio; 0 is unlimited.
    static int32_t resolveMaxWidth(int32_t requested, int32_t defaultAt96, DpiRatio ratio) noexcept;
    // The widest list width seen after the list asked for `preferred` (device pixels). Only growth counts;
    // with a positive `maxWidth` the list may take the max width less the window's horizontal padding
    // (`windowWidth` − `listInnerWidth`, at least 0).
    static int32_t grow(int32_t widestSeen, int32_t preferred, int32_t maxWidth, int32_t windowWidth,
                        int32_t listInnerWidth) noexcept;
    // The list's minimum layout width after growing: the widest seen in 96-DPI units when that is larger
    // than `currentMinWidth`, which stays otherwise.
    static int32_t minWidth(int32_t widestSeen, int32_t currentMinWidth, DpiRatio ratio) noexcept;
};

} // namespace qz
