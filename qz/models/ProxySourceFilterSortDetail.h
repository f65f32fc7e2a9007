// Pieces shared by the proxy's source files: the pass guard of the match cache and the row order.
#pragma once

#include "qz/models/ProxySourceFilterSort.h"

namespace qz {

// An outermost pass that applies the pass rule activates the match cache (ancestor option on, a filter
// set) and switches it off when it ends, also when it is left early; nested passes share it.
class ProxySourceFilterSort::PassScope {
public:
    explicit PassScope(ProxySourceFilterSort& proxy) : proxy(proxy) {
        if (!proxy.keepAncestorsOfMatches || proxy.filterIsEmpty || proxy.matchCacheActive) return;
        proxy.matchCache.clear();
        proxy.matchCacheActive = true;
        owner = true;
    }
    ~PassScope() {
        if (owner) proxy.matchCacheActive = false;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    ProxySourceFilterSort& proxy;
    bool owner = false;
};

// The order of the rows of one node: by the sort column's value with the input row breaking ties, or by
// input row alone; reversed for sort order 2.
struct ProxySourceFilterSort::RowOrder {
    RowOrder(const ProxySourceFilterSort& proxy, const ParentNode& node, bool byValue)
        : proxy(proxy), node(node), byValue(byValue), descending(proxy.sortOrder == 2) {}

    Value valueOf(int32_t inputRow) const {
        const ItemIndex index = proxy.inputIndexOf(node, inputRow);
        return index.source->value(index, proxy.sortColumn);
    }
    bool before(const Value& va, int32_t ra, const Value& vb, int32_t rb) const noexcept {
        if (byValue) {
            const Value& low = descending ? vb : va;
            const Value& high = descending ? va : vb;
            if (Value::lessThan(low, high)) return true;
            if (Value::lessThan(high, low)) return false;
        }
        return descending ? rb < ra : ra < rb;
    }

    const ProxySourceFilterSort& proxy;
    const ParentNode& node;
    bool byValue;
    bool descending;
};

} // namespace qz
