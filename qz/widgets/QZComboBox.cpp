/*
 * Keeps the selected row valid: a row that does not exist becomes -1.
 */
#include "qz/widgets/QZComboBox.h"

#include "qz/widgets/ChangedEvent.h"

#include <algorithm>

namespace qz {

void DropdownSelectItemViewer::setSelectedIndex(int32_t index, bool forced) {
    const int32_t row = index >= 0 && index < getItemCount() ? index : -1;
    if (row == selectedIndex && !forced) return;
    selectedIndex = row;
    invalidatePaint();
    sendChanged(this, false);
}

void DropdownSelectItemViewer::setValue(int64_t value) {
    // Clamping before narrowing stops a large value from wrapping onto a real row: with 3 items,
    // 4294967296 becomes 3, which selects none, and not 0.
    setSelectedIndex(int32_t(std::clamp<int64_t>(value, -1, getItemCount())), false);
}

} // namespace qz
