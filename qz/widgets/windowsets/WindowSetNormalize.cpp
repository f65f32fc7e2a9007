// Shaping window sets for a switch: clean-up of collapsing containers and the normal form the merge
// compares.
#include "qz/widgets/windowsets/WindowSet.h"

namespace qz {

namespace {

bool isContainerKind(uint8_t kind) noexcept {
    return kind == WindowSet::DockContainer || kind == WindowSet::DockContainerMain ||
           kind == WindowSet::ContainerWindow || kind == WindowSet::Layout;
}

} // namespace

// Takes the first child each time and appends it, so the order is kept and the moved children
// follow those `to` already has. The two nodes must differ, or the loop would not end.
void WindowSet::moveChildren(uint16_t from, uint16_t to) {
    while (links(from).firstChild != jx::kNoNode) {
        const uint16_t c = links(from).firstChild;
        unlinkFromParent(c);
        appendChild(to, c);
    }
}

// Works from the bottom up: each child is cleaned before its own collapse is decided, so its child
// count is final by then. The node passed in is not removed itself, but may take over the content
// of a sole layout child.
void WindowSet::cleanup(Ref ref) {
    if (!owns(ref)) return;
    const uint16_t h = ref.handle;
    for (uint16_t c = links(h).firstChild; c != jx::kNoNode;) {
        uint16_t next = links(c).nextSibling;
        cleanup(node(c));
        // A window leaving and the same window arriving beside it: it simply stays.
        if (next != jx::kNoNode && data(c).kind == Window && data(next).kind == Window &&
            data(c).id == data(next).id) {
            Node& a = data(c);
            Node& b = data(next);
            // In both orders the leaving node survives and merely loses its removed flag, while
            // the arriving twin is deleted. A twin that is flagged removed as well does not count
            // as arriving.
            const bool aLeavesBArrives =
                (a.flags & kRemoved) && (b.flags & kInserted) && !(b.flags & kRemoved);
            const bool bLeavesAArrives =
                (b.flags & kRemoved) && (a.flags & kInserted) && !(a.flags & kRemoved);
            if (aLeavesBArrives) {
                a.flags &= uint8_t(~kRemoved);
                // The successor has to be read before its predecessor is deleted, or the walk
                // would lose its place.
                const uint16_t after = links(next).nextSibling;
                removeNode(node(next));
                next = after;
            } else if (bLeavesAArrives) {
                b.flags &= uint8_t(~kRemoved);
                removeNode(node(c));
                c = next;
                // The survivor has not been cleaned yet, so the loop goes round again with it as
                // the current child.
                continue;
            }
        }
        Node& d = data(c);
        const uint16_t count = links(c).childCount;
        // With autoDelete 0 the container stays, with 1 it goes when empty, and with other values
        // also when one child is left. A tab stack with autoDelete 2 and a single window is thus
        // replaced by that window.
        if ((d.kind == Tabs || d.kind == Layout) && links(c).parent != jx::kNoNode && d.autoDelete != 0 &&
            (count == 0 || (count == 1 && d.autoDelete != 1))) {
            if (count == 1) {
                const uint16_t only = links(c).firstChild;
                unlinkFromParent(only);
                insertBefore(node(h), node(only), node(c));
                Node& o = data(only);
                // The child takes over the container's slot, and so also its dragScale and its
                // motion.
                o.dragScale = d.dragScale;
                o.takeMotion(d);
            }
            removeNode(node(c));
        }
        c = next;
    }
    const uint16_t only = links(h).firstChild;
    if (only == jx::kNoNode || links(h).childCount != 1 || data(only).kind != Layout) return;
    const uint8_t kind = data(h).kind;
    // Dock containers keep a layout that arranges two or more children; with fewer the layout is
    // dissolved into them. Other nodes absorb their sole layout whatever it holds.
    if ((kind == DockContainer || kind == DockContainerMain) && links(only).childCount > 1) return;
    data(h).axis = data(only).axis;
    moveChildren(only, h);
    removeNode(node(only));
}

void WindowSet::normalize() {
    // 1. Containers hold one layout with their axis; leaves and tab stacks have none.
    std::vector<uint16_t> stack{root()};
    while (!stack.empty()) {
        const uint16_t h = stack.back();
        stack.pop_back();
        Node& n = data(h);
        const uint16_t count = links(h).childCount;
        if (n.kind == Root || n.kind == Tabs || n.kind == Window) {
            n.axis = 0;
        } else if (isContainerKind(n.kind)) {
            const uint16_t first = links(h).firstChild;
            if (count == 0) {
                n.axis = 0;
            } else if (n.kind == Layout && n.gravity == 15) {
                // Such a layout is left unwrapped, and loses its axis when it has a single child
                // to arrange.
                if (count == 1) n.axis = 0;
            } else if (count >= 2 || data(first).kind != Layout) {
                // The container's axis is handed to the new layout and only then cleared. A dock
                // container with axis 1 and two children becomes one with axis 0 that holds a
                // layout with axis 1.
                wrapChildrenInLayout(node(h), n.axis, 2);
                data(h).axis = 0;
            } else {
                n.axis = 0;
            }
        }
        // Pre-order: the first child on top.
        for (uint16_t c = links(h).lastChild; c != jx::kNoNode; c = links(c).prevSibling)
            stack.push_back(c);
    }
    // 2. A dock container and a central area always exist.
    auto addContainer = [this](uint16_t parent, uint8_t kind) {
        const Ref r = newNode();
        if (r.isEmpty()) return jx::kNoNode;
        Node& n = data(r.handle);
        n.kind = kind;
        n.flags = kInserted;
        n.autoDelete = 0;
        n.gravity = 15;
        n.axis = 0;
        appendChild(parent, r.handle);
        return r.handle;
    };
    // The dock container comes first because the central area is created inside it. If either
    // cannot be made, the remaining steps are given up, as they start from both.
    if (!isValidHandle(dockContainer)) dockContainer = addContainer(root(), DockContainer);
    if (!isValidHandle(dockContainer)) return;
    if (!isValidHandle(dockContainerMain)) dockContainerMain = addContainer(dockContainer, DockContainerMain);
    if (!isValidHandle(dockContainerMain)) return;
    // 3. The layouts right around the central area stand for no window.
    for (uint16_t p = links(dockContainerMain).parent; p != jx::kNoNode && data(p).kind == Layout;
         p = links(p).parent)
        data(p).id = kOuterId;
    // 4. Walking out from the central area: siblings that flank the path on one side are pulled into
    // the enclosing layout, and single-child chains collapse.
    uint16_t d = dockContainerMain;
    // Each round either removes a node or moves `d` one level up, so the walk ends at the dock
    // container or the root.
    for (;;) {
        const uint16_t e = links(d).parent;
        if (e == jx::kNoNode || e == dockContainer) break;
        const uint16_t f = links(e).parent;
        if (f == jx::kNoNode) break;
        if (data(e).axis == data(f).axis) {
            const auto& dl = links(d);
            const auto& el = links(e);
            // Applies when `d` is first in its layout and that layout is last in the one around
            // it, or the reverse. With f = [S, e] and e = [d, T] on one axis, S moves into e,
            // giving [S, d, T], and the collapse below then dissolves e into f.
            if (dl.prevSibling == jx::kNoNode && dl.nextSibling != jx::kNoNode &&
                el.prevSibling != jx::kNoNode && el.nextSibling == jx::kNoNode) {
                const uint16_t s = el.prevSibling;
                unlinkFromParent(s);
                prependChild(e, s);
            } else if (dl.nextSibling == jx::kNoNode && dl.prevSibling != jx::kNoNode &&
                       el.nextSibling != jx::kNoNode && el.prevSibling == jx::kNoNode) {
                const uint16_t s = el.nextSibling;
                unlinkFromParent(s);
                appendChild(e, s);
            }
        }
        // The dock container keeps its layout unless that holds a single child, as in cleanup.
        if (links(f).childCount == 1 && (f != dockContainer || links(e).childCount == 1)) {
            data(f).axis = data(e).axis;
            moveChildren(e, f);
            removeNode(node(e));
            // `d` has a new parent now, so it is looked at again from the same place.
            continue;
        }
        d = e;
    }
    // 5 and 6. The dock container and the central area each hold a single layout along x.
    auto wrapSingle = [this](uint16_t h, bool outer) {
        const uint16_t count = links(h).childCount;
        Ref wrap;
        if (count > 1) {
            wrap = wrapChildrenInLayout(node(h), data(h).axis, 2);
        } else if (count == 1) {
            const uint16_t only = links(h).firstChild;
            if (data(only).kind != Layout || data(only).axis != 0) wrap = wrapInLayout(node(only), 0, 2);
        }
        // Only a layout newly made around the central area gets the outer id; one inside that area
        // does not.
        if (outer && !wrap.isEmpty()) data(wrap.handle).id = kOuterId;
    };
    wrapSingle(dockContainer, true);
    wrapSingle(dockContainerMain, false);
}

} // namespace qz
