// The peer of the scrolling text area: Pango (Debian's libpango1.0-dev) wrapping every line of a text at a
// width in a font file added to fontconfig, then locating the screen at a vertical position. Its own file keeps
// glib's headers out of the benchmark sources.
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
// Wraps every line and finds the screen of `height` pixels starting at the middle.
PangoScreen layOutMiddleScreen(const std::string& text, int height);
void close();

} // namespace textpeer
