// The text of a selection that runs over the log view's records: from the anchor's offset in its record
// to the focus in its record, records joined by line feeds. The rows may have been recycled since the
// selection was made, so the text is read from the items, not from the rows' text areas.
#pragma once

#include "qz/core/ItemIndex.h"

#include <cstdint>
#include <string>

namespace qz {

// The two ends as the view keeps them: the anchor is a range {start, end} in its record, the focus one
// offset in its record. A negative offset is unset (the anchor of a select-all, for instance).
struct LogSelectionEnds {
    ItemIndex anchorItem;
    int32_t anchorStart = -1;
    int32_t anchorEnd = -1;
    ItemIndex focusItem;
    int32_t focus = -1;
};

// Empty unless both items are valid items of one flat source. Offsets are held within [0, the record's
// length]: a selection ending at the end of a record keeps its last byte, and an empty record gives
// nothing. In one record: the text between the smaller and the larger offset; with the start unset the
// text from the end offset on, with the end unset from the start offset on, with both unset all of it.
// Over several records: the first from its offset, the ones between whole, the last up to its offset
// (all of it when unset).
std::string logSelectedText(const LogSelectionEnds& ends);

} // namespace qz
