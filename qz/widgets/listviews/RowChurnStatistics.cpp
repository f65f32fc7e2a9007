// The row-churn diagnostic: the items of one pass that lost a row and got another widget for it.
#include "qz/widgets/listviews/RowChurnStatistics.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace qz {

namespace {

bool churnOrder(const ItemIndex& a, const ItemIndex& b) {
    if (a.item != b.item) return std::less<const void*>()(a.item, b.item);
    if (a.source != b.source) return std::less<const void*>()(a.source, b.source);
    return std::tie(a.row, a.extra) < std::tie(b.row, b.extra);
}

} // namespace

RowChurnStatistics& rowChurnStatistics() {
    thread_local RowChurnStatistics statistics;
    return statistics;
}

void RowChurnStatistics::begin(bool fullRebuild, const char* passName) {
    if (!enabled) return;
    if (depth++ > 0) return;
    lastPass = passName;
    rebuilding = fullRebuild;
    removed.clear();
    created.clear();
}

void RowChurnStatistics::end() {
    if (!enabled || depth == 0) return;
    if (--depth > 0) return;
    ++passes;
    lastChurn = 0;
    if (rebuilding) return;
    // Both lists are short (the rows of one viewport and its bands): sort one, look the other up.
    std::sort(removed.begin(), removed.end(), churnOrder);
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    std::sort(created.begin(), created.end(), churnOrder);
    created.erase(std::unique(created.begin(), created.end()), created.end());
    for (const ItemIndex& item : created)
        if (std::binary_search(removed.begin(), removed.end(), item, churnOrder)) ++lastChurn;
    totalChurn += lastChurn;
}

void RowChurnStatistics::rowRemoved(const ItemIndex& item) {
    if (recording()) removed.push_back(item);
}

void RowChurnStatistics::rowCreated(const ItemIndex& item) {
    if (recording()) created.push_back(item);
}

} // namespace qz
