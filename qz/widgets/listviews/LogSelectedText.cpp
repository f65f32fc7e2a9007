// Copying a selection over log records.
#include "qz/widgets/listviews/LogSelectedText.h"

#include "qz/models/ItemSource.h"

#include <algorithm>
#include <string_view>

namespace qz {

namespace {

// An offset held within the text; negative offsets stay unset.
int32_t limitOffset(int32_t offset, size_t length) {
    // The sign is tested before the cast, since a negative value turned into size_t would be huge
    // and the minimum would make it the text's length. In a 5-byte text, 12 becomes 5 and -1 stays
    // -1.
    return offset < 0 ? offset : int32_t(std::min<size_t>(size_t(offset), length));
}

std::string oneRecord(std::string_view text, int32_t start, int32_t end) {
    start = limitOffset(start, text.size());
    end = limitOffset(end, text.size());
    if (start < 0 && end < 0) return std::string(text);
    if (start < 0) return std::string(text.substr(size_t(end)));
    if (end < 0) return std::string(text.substr(size_t(start)));
    const auto low = size_t(std::min(start, end)), high = size_t(std::max(start, end));
    return std::string(text.substr(low, high - low));
}

} // namespace

std::string logSelectedText(const LogSelectionEnds& ends) {
    const ItemIndex& anchor = ends.anchorItem;
    const ItemIndex& focus = ends.focusItem;
    // Row numbers can only be ordered within one source, so ends from two sources give no text.
    if (!anchor.isValid() || !focus.isValid() || anchor.source != focus.source) return {};
    if (anchor == focus) {
        const jx::ImmutableString text = ItemSource::itemText(anchor, 0);
        // With the anchor range {3, 7}, a focus at 10 copies 3 to 10 and a focus at 1 copies 1 to
        // 7, so the anchor's own range stays in the copy either way.
        return oneRecord(text.view(), std::min(ends.anchorStart, ends.focus),
                         std::max(ends.anchorEnd, ends.focus));
    }
    // The anchor gives its start offset when it opens the selection and its end offset when it
    // closes it, so its range is covered in both directions.
    const bool forwards = anchor.row < focus.row;
    const ItemIndex& first = forwards ? anchor : focus;
    const ItemIndex& last = forwards ? focus : anchor;
    const jx::ImmutableString firstText = ItemSource::itemText(first, 0);
    // An unset start, or an empty first record, starts at the record's beginning.
    const int32_t from = std::max(0, limitOffset(forwards ? ends.anchorStart : ends.focus, firstText.size()));
    std::string out(firstText.view().substr(size_t(from)));
    // For neighbouring records the first sibling is already `last`, so the body does not run. The
    // validity test ends the walk if the siblings run out early.
    for (ItemIndex at = first.source->nextSibling(first); at.isValid() && !(at == last);
         at = at.source->nextSibling(at)) {
        out += '\n';
        out += ItemSource::itemText(at, 0).view();
    }
    const jx::ImmutableString lastText = ItemSource::itemText(last, 0);
    const int32_t to = limitOffset(forwards ? ends.focus : ends.anchorEnd, lastText.size());
    out += '\n';
    // An offset of 0 adds nothing here, but the line feed before it stays, so the copy then ends
    // in a line feed.
    out += to < 0 ? lastText.view() : lastText.view().substr(0, size_t(to));
    return out;
}

} // namespace qz
