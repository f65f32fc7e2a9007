// qz::rowChurnStatistics: a diagnostic of the tree view's row passes, off by default. While it is on, the
// outermost pass scope collects the items whose rows were removed and the items that got a new row widget,
// and at its close counts the items that had their row taken away and replaced by another widget within the
// same pass: work a pass should not do, since a surviving row keeps its widget. A pass that rebuilds every
// row counts nothing. UI thread only.
#pragma once

#include "qz/core/ItemIndex.h"

#include <cstdint>
#include <vector>

namespace qz {

class RowChurnStatistics {
public:
    // The diagnostics switch; while off every call does nothing.
    bool enabled = false;

    // Scopes nest; the outermost one names the pass and decides whether it counts.
    void begin(bool fullRebuild, const char* passName);
    void end();
    // While suspended, removals and creations are not recorded (a rebuild that is not the pass's doing).
    void suspend() noexcept { ++suspended; }
    void resume() noexcept { suspended = suspended > 0 ? suspended - 1 : 0; }

    void rowRemoved(const ItemIndex& item);
    void rowCreated(const ItemIndex& item);

    // Results: the last outermost pass's name and churn, and the totals since the switch went on.
    const char* lastPass = "";
    uint32_t lastChurn = 0;
    uint64_t passes = 0;
    uint64_t totalChurn = 0;

private:
    bool recording() const noexcept { return enabled && depth > 0 && suspended == 0; }

    int32_t depth = 0;
    int32_t suspended = 0;
    bool rebuilding = false;
    std::vector<ItemIndex> removed;
    std::vector<ItemIndex> created;
};

RowChurnStatistics& rowChurnStatistics();

// Opens a statistics scope for the lifetime of the object.
class RowChurnScope {
public:
    RowChurnScope(bool fullRebuild, const char* passName) {
        rowChurnStatistics().begin(fullRebuild, passName);
    }
    ~RowChurnScope() { rowChurnStatistics().end(); }
    RowChurnScope(const RowChurnScope&) = delete;
    RowChurnScope& operator=(const RowChurnScope&) = delete;
};

} // namespace qz
