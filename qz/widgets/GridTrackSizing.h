// Track sizing of a grid axis: tracks start from their definitions, children spanning one track raise it,
// children spanning several spread what they still lack, then fixed and intrinsic tracks take their growth
// limits and the fr tracks share the free space in whole pixels.
#pragma once

#include "qz/core/DpiScaling.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/GridTemplate.h"

#include <cstdint>
#include <span>

namespace qz {

class QZWidget;

// One visible child of a grid during a pass: its placement as 0-based half-open track ranges (start -1 while
// an axis is automatic) and its size constraints.
struct GridItem {
    QZWidget* widget = nullptr;
    int32_t columnStart = -1;
    int32_t columnEnd = -1;
    int32_t rowStart = -1;
    int32_t rowEnd = -1;
    int32_t columnSpan = 1;
    int32_t rowSpan = 1;
    PreferredSize size;
    int32_t order = 0;
    GridAlignSelf justifySelf = GridAlignSelf::Auto;
    GridAlignSelf alignSelf = GridAlignSelf::Auto;
};

enum class GridAxis : uint8_t { Columns, Rows };

struct GridTrackState {
    float base = 0.0f;
    float growth = 0.0f;
    float position = 0.0f;
    GridTrack track;
    bool unbounded = false; // the growth limit is not known yet
    bool frozen = false;    // kept its base while the fr tracks shared the free space
};

// Track i takes template track i while there is one, else the implicit track.
void initGridTracks(std::span<GridTrackState> tracks, std::span<const GridTrack> templateTracks,
                    const GridTrack& implicitTrack);
void addSingleSpanContributions(std::span<GridTrackState> tracks, std::span<const GridItem> items,
                                GridAxis axis);
void distributeSpanningItems(std::span<GridTrackState> tracks, std::span<const GridItem> items, GridAxis axis,
                             float gap);
// Sizes every track: bases and growth limits end equal.
void expandFlexibleTracks(std::span<GridTrackState> tracks, float available, float gap);

} // namespace qz
