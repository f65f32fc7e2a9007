// qz::drawStyleIconFit: a named image of the widget's style context drawn as large as fits in a rectangle,
// centred, tinted.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>
#include <string_view>

namespace qz {

class DrawList;
class QZWidget;

// Looks the image up by the hash of its name, loading the file at `dpi` (96 when 0) when the context does
// not hold it yet. False when the name is empty, the rectangle is empty, the widget has no computed style
// or the image cannot be had.
bool drawStyleIconFit(const QZWidget& widget, DrawList& list, std::string_view name,
                      const jx::RectT<int32_t>& r, uint32_t color, uint32_t dpi);

} // namespace qz
