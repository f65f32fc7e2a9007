// qz::TypeAheadSearch: type-to-search over the top-level items of a source, as closed combo boxes and
// drop-downs do it. The typed text is kept between keys and starts anew after a pause; the first item
// whose text begins with it (ASCII letters without case) is found.
#pragma once

#include "qz/core/ItemIndex.h"
#include "qz/core/UIContext.h"

#include <cstdint>
#include <string>

namespace qz {

struct TypeAheadResult {
    bool handled = false; // false: the key ends the search and goes on to other handling
    ItemIndex found;      // the first matching child of the parent; invalid when none matched
};

// Works on a buffer the caller keeps: the UI context's one, so every combo box of the context types into
// the same text.
class TypeAheadSearch {
public:
    explicit TypeAheadSearch(TypeAheadBuffer& buffer) noexcept : buffer(buffer) {}

    // Backspace drops the text's last byte; a code point > 0 is appended as UTF-8. A Backspace on an empty
    // text, or a code point of 0, declines unless the pause just cleared the text. No match clears the text.
    TypeAheadResult onKey(const ItemIndex& parent, bool backspace, uint32_t codePoint, double now,
                          double resetAfter);

    const std::string& getText() const noexcept { return buffer.text; }
    void clear() noexcept { buffer.text.clear(); }

private:
    TypeAheadBuffer& buffer;
};

} // namespace qz
