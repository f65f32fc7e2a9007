// The column layout of a list box: measures the column records into totals and places them (x and width)
// for an available width, by a distribution and a sizing class. Pure arithmetic over the records, so that
// the list box, its tests and its benchmarks run the same code.
#pragma once

#include "qz/core/BoxLayoutParams.h"
#include "qz/widgets/listviews/ListColumn.h"

#include <cstdint>
#include <span>

namespace qz {

struct ColumnArrangeParams {
    LayoutDistribution distribution = LayoutDistribution::Gravity;
    int32_t sizingClass = ColumnSizingClass::Off;
    int32_t spacing = 0;   // between neighbouring visible columns
    int32_t available = 0; // width the columns share, 0..30000
    bool useCellGravity = true;
};

struct ColumnTotals {
    int32_t min = 0;
    int32_t preferred = 0;
    int32_t max = 0;
};

// Measures the columns (hidden ones take no part) and answers the totals with spacing, saturated to the
// int range. With `place`, also writes x and width of every visible column; hidden ones keep theirs.
ColumnTotals arrangeColumnRecords(std::span<ListColumn> columns, const ColumnArrangeParams& params,
                                  bool place);

} // namespace qz
