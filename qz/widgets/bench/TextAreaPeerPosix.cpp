// Pango through its cairo font map: the text's font file is added to fontconfig so that the family
// resolves to the same file the toolkit reads; lines are wrapped at the width, all of them or only those
// of the screen.
#include "TextAreaPeer.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace textpeer {

namespace {
// Measures how Pango wraps a text's lines and which bytes fall on the screen at its middle. The
// font map, context and layout are shared by both measuring functions; open creates them, close
// releases them, and a close belongs between two opens because open overwrites the pointers. The
// single layout is refilled for each line, so it can answer only for the line set last.
PangoFontMap* fontMap = nullptr;
PangoContext* context = nullptr;
PangoLayout* layout = nullptr;
} // namespace

bool open(const char* fontFile, const char* family, int pixels, int width) {
    // The file is added before the font map is created, so that the new map can find the family.
    if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(fontFile)))
        return false;
    fontMap = pango_cairo_font_map_new();
    if (!fontMap) return false;
    context = pango_font_map_create_context(fontMap);
    layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family);
    // An absolute size is in device units and ignores the font map's resolution: 13 px becomes 13
    // * 1024 = 13312 Pango units.
    pango_font_description_set_absolute_size(description, double(pixels) * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    // The layout keeps its own copy of the description.
    pango_font_description_free(description);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    // Breaks between words, and inside a word only when it does not fit a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    return true;
}

PangoScreen layOutMiddleScreenLazily(const std::string& text, int height) {
    std::vector<size_t> starts;
    starts.reserve(text.size() / 64);
    // Only newlines are sought here; nothing is shaped yet. A final newline opens no extra line:
    // "a\nb\n" gives the starts 0 and 2.
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const void* end = std::memchr(text.data() + at, '\n', text.size() - at);
        if (!end) break;
        at = size_t(static_cast<const char*>(end) - text.data()) + 1;
    }
    PangoScreen screen;
    if (starts.empty()) return screen;
    pango_layout_set_text(layout, "X", 1);
    int width = 0, rowHeight = 0;
    pango_layout_get_pixel_size(layout, &width, &rowHeight);
    if (rowHeight <= 0) return screen;
    const int estimate = int(starts.size()) * rowHeight;
    // With 1001 lines of 15 px the estimate is 15015, top is 7507 and line is 500, whose y is
    // 7500; the screen then begins 7 px into that line.
    const int top = estimate / 2;
    size_t line = size_t(top / rowHeight);
    int y = int(line) * rowHeight, trailing = 0, index = 0;
    for (; line < starts.size() && y < top + height; ++line) {
        const size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        pango_layout_set_text(layout, text.data() + starts[line], int(end - starts[line]));
        int lineHeight = 0;
        pango_layout_get_pixel_size(layout, &width, &lineHeight);
        // Only a line starting above top is asked at an offset; the others are asked at their own
        // top. The index counts from the start of this line's text, hence the added starts[line].
        pango_layout_xy_to_index(layout, 0, std::max(0, top - y) * PANGO_SCALE, &index, &trailing);
        if (screen.firstIndex < 0) screen.firstIndex = int(starts[line]) + index;
        screen.lastIndex = int(starts[line]) + index;
        y += lineHeight;
        // Adds just what the estimate missed: a line wrapped into three rows of 15 px adds 30.
        screen.textHeight += lineHeight - rowHeight;
    }
    screen.textHeight += estimate;
    return screen;
}

PangoScreen layOutMiddleScreenWrappingAll(const std::string& text, int height) {
    // One layout per line, as a log view over Pango keeps them: a single layout of the whole text grows
    // quadratically with its paragraphs (16 000 lines take 44 s), so this is the peer at its best.
    std::vector<int> tops;
    tops.reserve(text.size() / 64);
    std::vector<size_t> starts;
    starts.reserve(text.size() / 64);
    int y = 0;
    // The first pass wraps each line once and fills tops and starts in step, so one index serves
    // both and tops is in ascending order.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        pango_layout_set_text(layout, text.data() + at, int(end - at));
        int width = 0, lineHeight = 0;
        pango_layout_get_pixel_size(layout, &width, &lineHeight);
        tops.push_back(y);
        starts.push_back(at);
        y += lineHeight;
        at = end + 1;
    }
    PangoScreen screen;
    screen.textHeight = y;
    const int top = y / 2;
    auto lineAt = [&](int pixel) {
        return size_t(std::upper_bound(tops.begin(), tops.end(), pixel) - tops.begin()) - 1;
    };
    // The clamp to y - 1 keeps the screen's bottom on the last line when the text ends sooner.
    const size_t first = lineAt(top), last = lineAt(std::min(top + height, y - 1));
    int trailing = 0, index = 0;
    // The screen's lines are wrapped a second time, since the first pass kept their tops but not
    // their layouts.
    for (size_t line = first; line <= last; ++line) {
        const size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        pango_layout_set_text(layout, text.data() + starts[line], int(end - starts[line]));
        pango_layout_xy_to_index(layout, 0, (line == first ? top - tops[line] : 0) * PANGO_SCALE, &index,
                                 &trailing);
        if (line == first) screen.firstIndex = int(starts[line]) + index;
        screen.lastIndex = int(starts[line]) + index;
    }
    return screen;
}

// The checks and resets let this run after an open that failed early, or twice. The font file
// stays registered with fontconfig.
void close() {
    if (layout) g_object_unref(layout);
    if (context) g_object_unref(context);
    if (fontMap) g_object_unref(fontMap);
    layout = nullptr;
    context = nullptr;
    fontMap = nullptr;
}

} // namespace textpeer
