// How a click changes a list or tree view's selection under the modifiers its select mode lets count.
#pragma once

#include "qz/core/WidgetEvent.h"
#include "qz/models/ItemSelectionSource.h"

#include <cstdint>

namespace qz::list_input {

// Plain replaces the selection with the item, Ctrl toggles it, Shift selects the range from the anchor
// (through `anchorRange(true)`, extending) and Ctrl+Shift adds that range (`anchorRange(false)`); any other
// combination changes nothing. `modifiers` holds only the modifiers that count. Answers what the selection
// answered, true for a combination that changes nothing.
template <typename AnchorRange>
bool selectByClickModifiers(ItemSelectionSource& selection, const ItemIndex& item, uint32_t modifiers,
                            AnchorRange anchorRange) {
    switch (modifiers) {
    case 0:
        return selection.setCurrentItem(item, SelectOpReplace, SelectReasonClick, false);
    case KeyModifier::Ctrl:
        return selection.setCurrentItem(item, SelectOpToggle, SelectReasonClick, false);
    case KeyModifier::Shift:
        selection.setCurrentItem(item, SelectOpNone, SelectReasonClick, true);
        return anchorRange(true);
    case KeyModifier::Ctrl | KeyModifier::Shift:
        selection.setCurrentItem(item, SelectOpNone, SelectReasonClick, true);
        return anchorRange(false);
    default:
        return true;
    }
}

} // namespace qz::list_input
