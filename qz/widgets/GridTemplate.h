// The grid's track and area descriptions, and the readers of their text forms: track lists such as
// "100px minmax(50px, 1fr) repeat(2, auto)" and area templates such as "'head head' 'side main'".
#pragma once

#include "jx/ImmutableString.h"

#include <cstdint>
#include <vector>

namespace qz {

enum class GridTrackSizeKind : uint8_t { Length = 0, Flex, Auto, MinContent, MaxContent, FitContent };

struct GridTrackSize {
    GridTrackSizeKind kind = GridTrackSizeKind::Auto;
    float value = 0.0f; // pixels for lengths and fit-content limits, fr for flex sizes
};

struct GridTrack {
    GridTrackSize minimum;
    GridTrackSize maximum;
};

// A named rectangle of cells, by 1-based grid lines.
struct GridArea {
    jx::ImmutableString name;
    uint8_t rowStart = 0;
    uint8_t rowEnd = 0;
    uint8_t columnStart = 0;
    uint8_t columnEnd = 0;
};

// Moves the cursor past tabs, newlines, carriage returns and spaces.
void skipGridWhitespace(const char*& cursor);
// One size: a keyword (auto, min-content, max-content) or a finite number with an optional px or fr unit.
// A negative fr is refused: a flex sum near zero would blow up the share of each fr.
bool parseGridTrackSize(const char*& cursor, GridTrackSize& out);
// One track: fit-content(<n>px), minmax(<size>[,] <size>) or a single size used for both bounds (a lone
// flex size has minimum auto).
bool parseGridTrack(const char*& cursor, GridTrack& out);
// A whole list with line names and repeat(<count>, <tracks>). Empties the list first; on a syntax error
// returns false and keeps the tracks read before it (a broken repeat group adds none).
bool parseGridTrackList(const char* text, std::vector<GridTrack>& out);
// Rows of cell names, quoted or separated by newlines or "/"; "." cells stay empty. Always true.
bool parseGridTemplateAreas(const char* text, std::vector<GridArea>& out, int32_t& rowCount,
                            int32_t& columnCount);

} // namespace qz
