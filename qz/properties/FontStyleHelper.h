// qz::FontStyleHelper: the value record of a widget's "font" property. It unpacks the widget's font
// description and text decoration into plain fields that tools and resources set one by one.
#pragma once

#include <cstdint>

namespace qz {

struct FontStyleHelper {
    float size = 0.0f;   // pixels; 0 leaves the size to inheritance
    int16_t family = -1; // font registry family id: -1 none, -2 unknown
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool overline = false;
    bool strikethrough = false;

    friend bool operator==(const FontStyleHelper&, const FontStyleHelper&) = default;
};

} // namespace qz
