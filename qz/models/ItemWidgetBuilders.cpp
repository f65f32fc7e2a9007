// The registered builders of item widgets.
#include "qz/models/ItemWidgetBuilders.h"

#include <atomic>

namespace qz {

namespace {
// Every editor window's application thread may register the same table: an atomic, so the writes do not race.
std::atomic<const ItemWidgetBuilders*> gBuilders{nullptr};
} // namespace

void setItemWidgetBuilders(const ItemWidgetBuilders* builders) {
    gBuilders.store(builders, std::memory_order_release);
}

const ItemWidgetBuilders* itemWidgetBuilders() {
    return gBuilders.load(std::memory_order_acquire);
}

} // namespace qz
