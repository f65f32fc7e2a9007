// qz::ListTextHighlight: the text an item view asks its rows to highlight while they paint: an explicit text,
// else the filter text of a filter-and-sort proxy source, handed down through the UI context's list-item
// context stack with a generation that tells text widgets when to recompute their highlighted ranges.
#pragma once

#include "jx/ImmutableString.h"

#include <cstdint>

namespace qz {

class ItemSource;

struct ListTextHighlight {
    jx::ImmutableString currentText;
    jx::ImmutableString explicitText;
    int32_t generation = 0;

    // Stores the explicit text; true when it changed.
    bool setText(const jx::ImmutableString& text);
    // Pushes {text, generation} for the rows when there is a text to highlight; answers whether it pushed.
    bool pushContext(ItemSource* source);
    // Pops what pushContext pushed (pass its answer).
    static void popContext(bool pushed);
};

} // namespace qz
