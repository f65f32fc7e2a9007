// The window manager's part of a switch's merge: floating windows follow their ids to the nearest target
// window, and window nodes are bound to windows within the instance limits.
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowSetMergePlan.h"

#include <algorithm>
#include <vector>

namespace qz {

namespace {

using Distance = unsigned __int128;

Distance centreDistance(const WindowSet::Node& a, const WindowSet::Node& b) {
    // Rects read from a file may lie anywhere in the 32-bit range: differences need 33 bits, their squares
    // and sum up to 67.
    const int64_t dx = (int64_t(a.x) + a.w / 2) - (int64_t(b.x) + b.w / 2);
    const int64_t dy = (int64_t(a.y) + a.h / 2) - (int64_t(b.y) + b.h / 2);
    const Distance ux = Distance(dx < 0 ? -dx : dx), uy = Distance(dy < 0 ? -dy : dy);
    return ux * ux + uy * uy;
}

bool removedOrInRemoved(const WindowSet& set, uint16_t h) {
    for (uint16_t p = h; p != jx::kNoNode; p = set.links(p).parent)
        if (set.data(p).flags & WindowSet::kRemoved) return true;
    return false;
}

// A copy of the top-level node and its subtree appended to `merged`'s root, every node flagged `flag`;
// without `keepWidgets` the copies bind no widgets (a saved set's widgets may be bound elsewhere now).
void copyTopLevel(const WindowSet& from, uint16_t node, WindowSet& merged, uint8_t flag, bool keepWidgets) {
    auto copy = [&](auto& self, uint16_t source, uint16_t parent) -> void {
        const WindowSet::Ref n = merged.newNode();
        if (n.isEmpty()) return;
        WindowSet::Node& data = merged.data(n.handle);
        data = from.data(source);
        data.planIndex = -1;
        data.flags = flag;
        if (!keepWidgets) data.widget.set(nullptr);
        merged.appendChild(parent, n.handle);
        for (uint16_t c = from.links(source).firstChild; c != jx::kNoNode; c = from.links(c).nextSibling)
            self(self, c, n.handle);
    };
    copy(copy, node, merged.root());
}

} // namespace

void WindowManager::mergeSets(WindowSet& current, const WindowSet& target, WindowSet& merged) {
    // 1. The current floating windows wait in an unlinked holder.
    const WindowSet::Ref holder = current.newNode();
    if (holder.isEmpty()) return;
    for (uint16_t c = current.links(current.root()).firstChild; c != jx::kNoNode;) {
        const uint16_t next = current.links(c).nextSibling;
        if (current.data(c).kind == WindowSet::Window) {
            current.data(c).flags &= uint8_t(~WindowSet::kInserted);
            current.unlinkFromParent(c);
            current.appendChild(holder.handle, c);
        }
        c = next;
    }
    {
        // 2. The docked part.
        WindowSetMergePlan plan(current, target, registry);
        plan.build(merged, false);
    }
    merged.name = target.name;
    merged.nameHash = target.nameHash;
    // Floating container windows are not matched: the current ones leave with their content and the
    // target's arrive, so their windows are never left out of the merged set; the window assignment
    // below hands windows of limited kinds from the leaving content to the arriving one.
    for (uint16_t c = current.links(current.root()).firstChild; c != jx::kNoNode;
         c = current.links(c).nextSibling)
        if (current.data(c).kind == WindowSet::ContainerWindow)
            copyTopLevel(current, c, merged, WindowSet::kRemoved, true);
    const uint16_t dockedEnd = merged.links(merged.root()).lastChild;
    // 3. The target's floating windows arrive.
    for (uint16_t c = target.links(target.root()).firstChild; c != jx::kNoNode;
         c = target.links(c).nextSibling) {
        if (target.data(c).kind == WindowSet::ContainerWindow)
            copyTopLevel(target, c, merged, WindowSet::kInserted, false);
        if (target.data(c).kind != WindowSet::Window) continue;
        const WindowSet::Ref n = merged.newNode();
        if (n.isEmpty()) break;
        WindowSet::Node& node = merged.data(n.handle);
        node = target.data(c);
        node.flags =
            uint8_t((node.flags | WindowSet::kInserted) & ~(WindowSet::kRemoved | WindowSet::kPlaced));
        // A saved set still names the windows it was captured from; the window an arrival gets is the
        // nearest current one below, never the one saved.
        node.widget.set(nullptr);
        merged.appendChild(merged.root(), n.handle);
    }
    // 4. Each takes the nearest current window of its id: windows of their own first.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint16_t c = merged.links(merged.root()).firstChild; c != jx::kNoNode;
             c = merged.links(c).nextSibling) {
            WindowSet::Node& n = merged.data(c);
            if (n.kind != WindowSet::Window || n.widget.get() || (n.flags & WindowSet::kRemoved)) continue;
            if ((pass == 0) != (n.viewport != 0)) continue;
            uint16_t best = jx::kNoNode;
            Distance bestDistance = 0;
            for (uint16_t k = current.links(holder.handle).firstChild; k != jx::kNoNode;
                 k = current.links(k).nextSibling) {
                const WindowSet::Node& kn = current.data(k);
                if (kn.id != n.id) continue;
                const Distance d = centreDistance(kn, n);
                if (best == jx::kNoNode || d < bestDistance) {
                    best = k;
                    bestDistance = d;
                }
            }
            if (best == jx::kNoNode) continue;
            n.widget.set(current.data(best).widget.get());
            current.removeNode(current.node(best));
        }
    }
    // 5. The rest leave, in their old order, between the docked part and the arrivals.
    while (current.links(holder.handle).lastChild != jx::kNoNode) {
        const uint16_t k = current.links(holder.handle).lastChild;
        const WindowSet::Ref n = merged.newNode();
        if (n.isEmpty()) break;
        WindowSet::Node& node = merged.data(n.handle);
        node = current.data(k);
        node.flags = uint8_t((node.flags | WindowSet::kRemoved) & ~WindowSet::kInserted);
        current.removeNode(current.node(k));
        if (dockedEnd == jx::kNoNode)
            merged.prependChild(merged.root(), n.handle);
        else
            merged.insertAfter(merged.root(), n.handle, merged.node(dockedEnd));
    }
    current.removeNode(holder);
    // 6.
    assignWindows(merged);
}

void WindowManager::assignWindows(WindowSet& merged) {
    struct Lists {
        std::vector<uint16_t> held, wanting;
    };
    std::vector<Lists> perEntry(size_t(registry.entryCount()));
    int32_t wantingTotal = 0;
    // Children before their parents: the pre-order read backwards.
    std::vector<uint16_t> order;
    merged.forEachDescendant(merged.root(), [&](uint16_t h) { order.push_back(h); });
    for (size_t i = order.size(); i-- > 0;) {
        const uint16_t h = order[i];
        WindowSet::Node& n = merged.data(h);
        if (n.kind != WindowSet::Window) continue;
        const WindowRegistry::Handle e = registry.find(n.id);
        if (e == WindowRegistry::kNoEntry || e >= perEntry.size()) continue;
        QZWidget* window = n.widget.get();
        const bool placeholder = typedCast<PlaceholderWindow>(window) != nullptr;
        if (removedOrInRemoved(merged, h)) {
            // A leaving node with a real window can hand it over.
            if (window && !placeholder) perEntry[e].held.push_back(h);
            continue;
        }
        if (placeholder) {
            n.widget.set(nullptr);
            QZWidget::die(window);
        }
        if (!n.widget.get()) {
            perEntry[e].wanting.push_back(h);
            ++wantingTotal;
        }
    }
    // A held window moves to a wanting node; a placeholder takes its place in the leaving node.
    auto handOver = [&](uint16_t from, uint16_t to) {
        WindowSet::Node& held = merged.data(from);
        QZWidget* x = held.widget.get();
        if (currentAnimationManagerOrNull()) currentWidgetAnimationManager().abortWidgetAnimations(x);
        merged.data(to).widget.set(x);
        auto* placeholder = new PlaceholderWindow;
        placeholder->setId(held.id);
        placeholder->setGravity(x->getGravity());
        placeholder->setRect(x->getRect());
        held.widget.set(placeholder);
        --wantingTotal;
    };
    for (size_t e = 0; e < perEntry.size(); ++e) {
        Lists& l = perEntry[e];
        const int32_t limit = registry.entry(WindowRegistry::Handle(e))->maxInstances;
        int32_t combined = int32_t(l.held.size() + l.wanting.size());
        if (limit <= 0 || combined <= limit) continue;
        auto area = [&](uint16_t h) -> int64_t {
            const QZWidget* w = merged.data(h).widget.get();
            if (!w) return -100000;
            const jx::RectT<int32_t> r = w->getRect();
            const int64_t a = std::abs(int64_t(r.w) * r.h);
            return r.w < 1 || r.h < 1 ? -a : a;
        };
        std::stable_sort(l.held.begin(), l.held.end(),
                         [&](uint16_t a, uint16_t b) { return area(a) < area(b); });
        size_t k = 0;
        for (; k < l.held.size() && k < l.wanting.size() && combined > limit; ++k, --combined)
            handOver(l.held[k], l.wanting[k]);
        l.held.erase(l.held.begin(), l.held.begin() + ptrdiff_t(k));
        l.wanting.erase(l.wanting.begin(), l.wanting.begin() + ptrdiff_t(k));
    }
    // More windows wanted than the pool can open: wanting nodes take the windows of leaving nodes of
    // their kind first; the rest stay without (a docked one shows a placeholder when built).
    int32_t shortfall = openCount + wantingTotal - kMaxOpenWindows;
    for (size_t e = 0; e < perEntry.size() && shortfall > 0; ++e) {
        Lists& l = perEntry[e];
        for (size_t k = 0; k < l.held.size() && k < l.wanting.size() && shortfall > 0; ++k, --shortfall)
            handOver(l.held[k], l.wanting[k]);
    }
}

} // namespace qz
