// The peer of the scrolling text area: Pango (Debian's libpango1.0-dev) wrapping the lines of a text at a
// width in a font file added to fontconfig, then locating the screen at a vertical position. Its own file
// keeps glib's headers out of the benchmark sources.
#pragma once

#include <string>

namespace textpeer {

struct PangoScreen {
    int textHeight = 0; // pixels, all wrapped lines
    int firstIndex = -1;
    int lastIndex = -1; // byte offsets at the screen's top and bottom
};

// False when the font file or the font map is missing.
bool open(const char* fontFile, const char* family, int pixels, int width);
// The form a log view over Pango takes (as GtkTextView validates lines): every line counts as one row
// until it is laid out, and only the lines of the screen of `height` pixels at the middle of that
// estimate are wrapped. textHeight is the estimate corrected by the wrapped lines.
PangoScreen layOutMiddleScreenLazily(const std::string& text, int height);
// Wraps every line and finds the screen of `height` pixels starting at the middle: exact heights, at the
// price of shaping the whole text.
PangoScreen layOutMiddleScreenWrappingAll(const std::string& text, int height);
void close();

} // namespace textpeer
