// Type-to-search over a source's top-level items.
#include "qz/models/TypeAheadSearch.h"

#include "jx/Utf8.h"
#include "qz/models/ItemSource.h"

namespace qz {

// Turns one key into a prefix search: a long pause empties the buffer, the key edits the text, and
// the text is looked up among the parent's children. The key time is stored before the key is
// examined, so even a declined key restarts the pause.
TypeAheadResult TypeAheadSearch::onKey(const ItemIndex& parent, bool backspace, uint32_t codePoint,
                                       double now, double resetAfter) {
    std::string& text = buffer.text;
    // A pause of exactly resetAfter still continues the old text.
    const bool cleared = now - buffer.lastKeyTime > resetAfter;
    if (cleared) text.clear();
    buffer.lastKeyTime = now;
    if (backspace) {
        if (!text.empty())
            text.pop_back();
        else if (!cleared)
            return {};
    } else if (codePoint != 0) {
        char bytes[4];
        text.append(bytes, size_t(jx::encodeUtf8(codePoint, bytes)));
    } else if (!cleared) {
        return {};
    }
    const ItemIndex found = ItemSource::findChildByTextPrefix(parent, text);
    if (!found.isValid()) text.clear();
    return {true, found};
}

} // namespace qz
