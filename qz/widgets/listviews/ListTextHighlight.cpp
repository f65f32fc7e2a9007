// ListTextHighlight: choosing the text the rows highlight and handing it down on the list-item context stack.
#include "qz/widgets/listviews/ListTextHighlight.h"

#include "qz/core/UIContext.h"
#include "qz/models/ProxySourceFilterSort.h"

namespace qz {

// Chooses the text to highlight, the explicit one first and a filter proxy's otherwise, and pushes
// it with a generation that rises when the text changes; popContext needs pushContext's answer to
// keep the stack balanced.
bool ListTextHighlight::setText(const jx::ImmutableString& text) {
    if (explicitText.view() == text.view()) return false;
    explicitText = text;
    return true;
}

bool ListTextHighlight::pushContext(ItemSource* source) {
    jx::ImmutableString text = explicitText;
    if (text.view().empty()) {
        if (auto* proxy = typedCast<ProxySourceFilterSort>(source)) text = proxy->filterText();
    }
    if (text.view().empty()) {
        // Forgetting the text makes the same one count as new when it returns, so the generation
        // rises again.
        currentText.makeEmpty();
        return false;
    }
    if (text.view() != currentText.view()) {
        currentText = text;
        ++generation;
    }
    currentListItemContextStack().push_back({currentText, generation});
    return true;
}

void ListTextHighlight::popContext(bool pushed) {
    if (pushed) currentListItemContextStack().pop_back();
}

} // namespace qz
