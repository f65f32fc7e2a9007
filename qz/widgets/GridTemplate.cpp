#include "qz/widgets/GridTemplate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace qz {
namespace {

bool isWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// What may follow a keyword or a unit; the end of the text is one.
bool isKeywordDelimiter(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == ' ' || c == '(' || c == ')' || c == ',';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Consumes `word` when the text starts with it and a keyword delimiter follows.
bool takeKeyword(const char*& cursor, std::string_view word) {
    if (std::strncmp(cursor, word.data(), word.size()) != 0 || !isKeywordDelimiter(cursor[word.size()]))
        return false;
    cursor += word.size();
    return true;
}

bool takeChar(const char*& cursor, char c) {
    if (*cursor != c) return false;
    ++cursor;
    return true;
}

// Whether the decimal in [first, last) (digits with an optional '.', an optional exponent) lies nearer
// zero than one: its first significant digit falls below the units place once the exponent is applied.
bool isTiny(const char* p, const char* last) {
    if (*p == '-') ++p;
    int64_t integerDigits = 0; // significant ones
    int64_t leadingFractionZeros = 0;
    bool significant = false;
    for (; p < last && isDigit(*p); ++p) {
        significant = significant || *p != '0';
        if (significant) ++integerDigits;
    }
    if (p < last && *p == '.') {
        for (++p; p < last && isDigit(*p); ++p) {
            if (!significant && *p == '0') ++leadingFractionZeros;
            significant = significant || *p != '0';
        }
    }
    if (!significant) return true;
    int64_t exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; p < last && isDigit(*p); ++p)
            exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1000000);
        if (negative) exponent = -exponent;
    }
    const int64_t position = integerDigits > 0 ? integerDigits - 1 : -leadingFractionZeros - 1;
    return position + exponent < 0;
}

// A decimal number as the C locale writes it: optional sign, digits with at most one '.', an optional
// exponent. The locale's decimal separator, hexadecimal forms, "inf" and "nan" are not numbers here, and a
// value beyond the float range is refused; one too small for it reads as the nearest float, as strtof does.
bool parseNumber(const char*& cursor, float& out) {
    const char* p = cursor;
    const char* first = p;
    if (*p == '+')
        first = ++p;
    else if (*p == '-')
        ++p;
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1]))) return false;
    const char* last = p;
    while (isDigit(*last) || *last == '.' || *last == 'e' || *last == 'E' || *last == '+' || *last == '-')
        ++last;
    float value = 0.0f;
    std::from_chars_result read = std::from_chars(first, last, value, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) {
        double wide = 0.0;
        read = std::from_chars(first, last, wide, std::chars_format::general);
        if (read.ec == std::errc::result_out_of_range) {
            if (!isTiny(first, read.ptr)) return false;
            wide = *first == '-' ? -0.0 : 0.0;
        } else if (read.ec != std::errc()) {
            return false;
        }
        if (!(std::fabs(wide) < double(std::numeric_limits<float>::max()))) return false;
        value = static_cast<float>(wide); // underflow: zero or a subnormal
    } else if (read.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(value)) return false;
    cursor = read.ptr;
    out = value;
    return true;
}

} // namespace

void skipGridWhitespace(const char*& cursor) {
    while (isWhitespace(*cursor))
        ++cursor;
}

bool parseGridTrackSize(const char*& cursor, GridTrackSize& out) {
    skipGridWhitespace(cursor);
    if (takeKeyword(cursor, "auto")) {
        out = {GridTrackSizeKind::Auto, 0.0f};
        return true;
    }
    if (takeKeyword(cursor, "min-content")) {
        out = {GridTrackSizeKind::MinContent, 0.0f};
        return true;
    }
    if (takeKeyword(cursor, "max-content")) {
        out = {GridTrackSizeKind::MaxContent, 0.0f};
        return true;
    }
    float value = 0.0f;
    if (!parseNumber(cursor, value)) return false;
    skipGridWhitespace(cursor);
    if (takeKeyword(cursor, "fr")) {
        if (value < 0.0f) return false;
        out = {GridTrackSizeKind::Flex, value};
        return true;
    }
    takeKeyword(cursor, "px");
    out = {GridTrackSizeKind::Length, value};
    return true;
}

bool parseGridTrack(const char*& cursor, GridTrack& out) {
    skipGridWhitespace(cursor);
    if (takeKeyword(cursor, "fit-content")) {
        skipGridWhitespace(cursor);
        float limit = 0.0f;
        if (!takeChar(cursor, '(')) return false;
        skipGridWhitespace(cursor);
        if (!parseNumber(cursor, limit)) return false;
        skipGridWhitespace(cursor);
        if (!takeKeyword(cursor, "px")) return false;
        skipGridWhitespace(cursor);
        if (!takeChar(cursor, ')')) return false;
        out.minimum = out.maximum = {GridTrackSizeKind::FitContent, limit};
        return true;
    }
    if (takeKeyword(cursor, "minmax")) {
        skipGridWhitespace(cursor);
        GridTrack track;
        if (!takeChar(cursor, '(') || !parseGridTrackSize(cursor, track.minimum)) return false;
        skipGridWhitespace(cursor);
        takeChar(cursor, ',');
        if (!parseGridTrackSize(cursor, track.maximum)) return false;
        skipGridWhitespace(cursor);
        if (!takeChar(cursor, ')')) return false;
        out = track;
        return true;
    }
    GridTrackSize size;
    if (!parseGridTrackSize(cursor, size)) return false;
    // A lone flex size sets only the maximum: a flex minimum would take no contribution from the track's
    // children, so their minimum sizes could not hold the track open.
    out.minimum = size.kind == GridTrackSizeKind::Flex ? GridTrackSize{GridTrackSizeKind::Auto, 0.0f} : size;
    out.maximum = size;
    return true;
}

namespace {

// "repeat" has been consumed. Reads "(<count>, <tracks>)" and appends the group count times; a broken
// group leaves the list as it was.
bool parseRepeat(const char*& cursor, std::vector<GridTrack>& out) {
    skipGridWhitespace(cursor);
    if (!takeChar(cursor, '(')) return false;
    skipGridWhitespace(cursor);
    if (!isDigit(*cursor)) return false;
    int32_t count = 0;
    while (isDigit(*cursor)) {
        count = std::min(count * 10 + (*cursor - '0'), 1000);
        ++cursor;
    }
    if (count < 1 || count > 127) return false;
    skipGridWhitespace(cursor);
    takeChar(cursor, ',');
    const size_t groupStart = out.size();
    for (;;) {
        skipGridWhitespace(cursor);
        if (takeChar(cursor, ')')) break;
        GridTrack track;
        if (*cursor == '\0' || !parseGridTrack(cursor, track)) {
            out.resize(groupStart);
            return false;
        }
        out.push_back(track);
    }
    const size_t groupSize = out.size() - groupStart;
    out.reserve(groupStart + groupSize * size_t(count));
    for (int32_t i = 1; i < count; ++i)
        for (size_t j = 0; j < groupSize; ++j)
            out.push_back(out[groupStart + j]);
    return true;
}

} // namespace

bool parseGridTrackList(const char* text, std::vector<GridTrack>& out) {
    out.clear();
    if (text == nullptr) return true;
    const char* cursor = text;
    for (;;) {
        skipGridWhitespace(cursor);
        if (*cursor == '\0') return true;
        if (takeKeyword(cursor, "repeat")) {
            if (!parseRepeat(cursor, out)) return false;
        } else if (*cursor == '[') {
            const char* close = std::strchr(cursor, ']');
            cursor = close != nullptr ? close + 1 : cursor + std::strlen(cursor);
        } else {
            GridTrack track;
            if (!parseGridTrack(cursor, track)) return false;
            out.push_back(track);
        }
    }
}

namespace {

// Lines are kept in a byte and the child placements stop at line 127, so a cell whose end line would lie
// beyond that belongs to no area.
constexpr int32_t kLastAreaLine = 127;

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool isCellDelimiter(char c, bool quoted) {
    return c == '\0' || c == '\t' || c == '\n' || c == ' ' || c == '/' || (quoted && isQuote(c));
}

void addAreaCell(std::vector<GridArea>& areas, std::string_view name, int32_t row, int32_t column) {
    if (name == "." || row + 2 > kLastAreaLine || column + 2 > kLastAreaLine) return;
    for (GridArea& area : areas) {
        if (area.name.view() != name) continue;
        area.rowEnd = static_cast<uint8_t>(row + 2);
        area.columnEnd = static_cast<uint8_t>(column + 2);
        return;
    }
    GridArea area;
    area.name = jx::ImmutableString::fromView(name);
    area.rowStart = static_cast<uint8_t>(row + 1);
    area.rowEnd = static_cast<uint8_t>(row + 2);
    area.columnStart = static_cast<uint8_t>(column + 1);
    area.columnEnd = static_cast<uint8_t>(column + 2);
    areas.push_back(std::move(area));
}

} // namespace

bool parseGridTemplateAreas(const char* text, std::vector<GridArea>& out, int32_t& rowCount,
                            int32_t& columnCount) {
    out.clear();
    rowCount = 0;
    columnCount = 0;
    if (text == nullptr) return true;
    const char* cursor = text;
    for (;;) {
        skipGridWhitespace(cursor);
        if (*cursor == '\0') return true;
        const bool quoted = isQuote(*cursor);
        if (quoted) ++cursor;
        int32_t cells = 0;
        for (;;) {
            // Within a row a newline ends it, so only the other whitespace is skipped between cells.
            while (*cursor == '\t' || *cursor == ' ' || *cursor == '\r')
                ++cursor;
            if (*cursor == '\0' || *cursor == '/' || *cursor == '\n' || (quoted && isQuote(*cursor))) break;
            const char* start = cursor;
            while (!isCellDelimiter(*cursor, quoted))
                ++cursor;
            addAreaCell(out, std::string_view(start, size_t(cursor - start)), rowCount, cells);
            ++cells;
        }
        if (quoted && isQuote(*cursor)) ++cursor;
        if (cells > 0) {
            ++rowCount;
            if (columnCount == 0) columnCount = cells;
        }
        skipGridWhitespace(cursor);
        takeChar(cursor, '/');
    }
}

} // namespace qz
