// The window set's node records and tree edits.
#include "qz/widgets/windowsets/WindowSet.h"

namespace qz {

namespace {

// Indexed directly by Kind, so the entries must keep the enum's order and there must be Invalid
// (7) of them. A kind added before Invalid without a name here would make kindName and
// kindFromName read past the end.
constexpr std::string_view kKindNames[] = {
    "Root", "DockContainer", "DockContainerMain", "Tabs", "ContainerWindow", "Layout", "Window"};

} // namespace

// The copy constructor goes through here as well. A field added to the record must be added to
// this list too, or copied nodes silently keep their default or old value for it.
WindowSetNode& WindowSetNode::operator=(const WindowSetNode& other) {
    if (this == &other) return *this;
    x = other.x;
    y = other.y;
    w = other.w;
    h = other.h;
    id = other.id;
    kind = other.kind;
    gravity = other.gravity;
    axis = other.axis;
    tabIndex = other.tabIndex;
    dragScale = other.dragScale;
    viewport = other.viewport;
    autoDelete = other.autoDelete;
    widget.set(other.widget.get());
    extentX = other.extentX;
    extentY = other.extentY;
    weight = other.weight;
    progress = other.progress;
    elapsedRatio = other.elapsedRatio;
    parentAxis = other.parentAxis;
    animating = other.animating;
    animMode = other.animMode;
    planIndex = other.planIndex;
    flags = other.flags;
    uiState = other.uiState;
    return *this;
}

WindowSet::WindowSet() {
    data(root()).kind = Root;
}

// Delegates first, so that copyFrom starts from a set whose root already exists.
WindowSet::WindowSet(const WindowSet& other) : WindowSet() {
    copyFrom(other);
}

WindowSet& WindowSet::operator=(const WindowSet& other) {
    // The self check matters: copyFrom clears this set before it reads the source.
    if (this != &other) copyFrom(other);
    return *this;
}

void WindowSet::copyFrom(const WindowSet& other) {
    clear();
    // The same handles are taken as in the source, so that handles kept elsewhere (the special ones, plan
    // entries) stay meaningful in the copy: take every handle up to the source's highest live one, then
    // give back those the source does not use.
    uint16_t highest = other.root();
    // Freed handles leave gaps, so the whole capacity is scanned. With live handles 0, 1 and 4,
    // highest becomes 4, and 2 and 3 are taken and then given back.
    for (uint32_t h = 0; h < other.allocator().capacity(); ++h)
        if (other.isValidHandle(uint16_t(h))) highest = uint16_t(h);
    for (uint32_t h = 0; h <= highest; ++h) {
        if (h == root()) continue;
        if (allocateNode() == jx::kNoNode) break;
    }
    // The unsigned counter is tested before it is decremented, so the body sees highest first and
    // 0 last.
    for (uint32_t h = highest + 1; h-- > 0;)
        if (!other.isValidHandle(uint16_t(h))) freeNode(uint16_t(h));
    for (uint32_t h = 0; h <= highest; ++h) {
        if (!other.isValidHandle(uint16_t(h)) || !isValidHandle(uint16_t(h))) continue;
        // The links can be copied verbatim only because a node has the same handle in both sets.
        links(uint16_t(h)) = other.links(uint16_t(h));
        data(uint16_t(h)) = other.data(uint16_t(h));
    }
    name = other.name;
    nameHash = other.nameHash;
    dockContainer = other.dockContainer;
    dockContainerMain = other.dockContainerMain;
}

WindowSet::Node& WindowSet::clear() {
    DataTreeOf::clear();
    Node& r = data(root());
    // A fresh record's default kind is Window, so the root has to be marked again after the base
    // class has cleared.
    r.kind = Root;
    name = jx::ImmutableString();
    nameHash = 0;
    dockContainer = jx::kNoNode;
    dockContainerMain = jx::kNoNode;
    return r;
}

std::string_view WindowSet::kindName(uint8_t kind) noexcept {
    return kind < Invalid ? kKindNames[kind] : std::string_view();
}

WindowSet::Kind WindowSet::kindFromName(std::string_view text) noexcept {
    for (uint8_t k = 0; k < Invalid; ++k)
        if (kKindNames[k] == text) return Kind(k);
    return Invalid;
}

// Goes down to the first child, else climbs until a node has a next sibling. With a root holding A
// (which holds B) and C, the order is root, A, B, C: from B the climb passes A and finds C.
uint16_t WindowSet::nextInPreOrder(uint16_t h) const noexcept {
    if (links(h).firstChild != jx::kNoNode) return links(h).firstChild;
    for (uint16_t n = h; n != jx::kNoNode; n = links(n).parent)
        if (links(n).nextSibling != jx::kNoNode) return links(n).nextSibling;
    return jx::kNoNode;
}

WindowSet::Ref WindowSet::findFirstOfKind(Ref from, uint8_t kind) {
    if (!owns(from)) return {};
    for (uint16_t h = from.handle; h != jx::kNoNode; h = nextInPreOrder(h))
        if (data(h).kind == kind) return node(h);
    return {};
}

void WindowSet::setAutoDeleteBelow(Ref ref, int32_t mode) {
    if (!owns(ref)) return;
    for (uint16_t c = links(ref.handle).firstChild; c != jx::kNoNode; c = links(c).nextSibling) {
        if (data(c).kind != Layout) continue;
        data(c).autoDelete = mode;
        setAutoDeleteBelow(node(c), mode);
    }
}

void WindowSet::removeNode(Ref ref) {
    if (!owns(ref)) return;
    const uint16_t h = ref.handle;
    auto forget = [this](uint16_t freed) {
        if (freed == dockContainer) dockContainer = jx::kNoNode;
        if (freed == dockContainerMain) dockContainerMain = jx::kNoNode;
    };
    // The special handles are reset while the subtree can still be walked. Left alone, they would
    // name freed nodes.
    forEachDescendant(h, forget);
    forget(h);
    removeDescendants(h);
    unlinkFromParent(h);
    freeNode(h);
}

void WindowSet::deleteNodeAndWidget(Ref ref) {
    if (!owns(ref)) return;
    // The widget is read before removeNode frees the record. Only this node's own widget is told
    // to die here; for the nodes below, just the records go.
    if (QZWidget* w = data(ref.handle).widget.get()) QZWidget::die(w);
    removeNode(ref);
}

WindowSet::Ref WindowSet::newNode() {
    const uint16_t h = allocateNode();
    return h == jx::kNoNode ? Ref{} : node(h);
}

WindowSet::Ref WindowSet::wrapInLayout(Ref ref, uint32_t axis, int32_t autoDelete) {
    if (!owns(ref)) return {};
    const Ref wrap = newNode();
    if (wrap.isEmpty()) return {};
    // Both references are taken after newNode, so neither is held across the allocation.
    Node& n = data(ref.handle);
    Node& l = data(wrap.handle);
    l.kind = Layout;
    l.axis = axis;
    l.autoDelete = autoDelete;
    l.gravity = 15;
    l.x = n.x;
    l.y = n.y;
    l.w = n.w;
    l.h = n.h;
    l.dragScale = n.dragScale;
    // The layout now fills the node's slot, so it inherits the motion captured for that slot. The
    // node's weight, progress and animation state then return to their defaults.
    l.takeMotion(n);
    n.dragScale = n.weight = n.progress = 1.0;
    n.elapsedRatio = 0.0;
    n.parentAxis = 0;
    n.animating = n.animMode = 0;
    const uint16_t parent = links(ref.handle).parent;
    if (parent != jx::kNoNode) {
        // The wrapper is linked while the node still marks the position: A, N, B becomes A, N, W,
        // B and then A, W, B. For a node without a parent this is skipped and the wrapper stays a
        // tree top.
        insertAfter(parent, wrap.handle, ref);
        unlinkFromParent(ref.handle);
    }
    appendChild(wrap.handle, ref.handle);
    return wrap;
}

WindowSet::Ref WindowSet::wrapChildrenInLayout(Ref ref, uint32_t axis, int32_t autoDelete) {
    if (!owns(ref)) return {};
    const Ref wrap = newNode();
    if (wrap.isEmpty()) return {};
    Node& l = data(wrap.handle);
    l.kind = Layout;
    l.axis = axis;
    l.autoDelete = autoDelete;
    l.gravity = 15;
    l.extentX = data(ref.handle).extentX;
    l.extentY = data(ref.handle).extentY;
    Links& from = links(ref.handle);
    Links& to = links(wrap.handle);
    // The child chain moves over as a whole. Sibling links stay as they are; only the parent and
    // the index of the children are rewritten, counting from 0, which is why the indices are not
    // stale.
    to.firstChild = from.firstChild;
    to.lastChild = from.lastChild;
    to.childCount = from.childCount;
    to.indicesStale = 0;
    uint16_t index = 0;
    for (uint16_t c = to.firstChild; c != jx::kNoNode; c = links(c).nextSibling) {
        links(c).parent = wrap.handle;
        links(c).indexInParent = index++;
    }
    // The node must be emptied before the wrapper is appended, or it would still list the children
    // that now belong to the wrapper.
    from.firstChild = from.lastChild = jx::kNoNode;
    from.childCount = 0;
    from.indicesStale = 0;
    appendChild(ref.handle, wrap.handle);
    return wrap;
}

void WindowSet::insertBefore(Ref parent, Ref nodeRef, Ref sibling) {
    if (!owns(parent) || !owns(nodeRef)) return;
    if (!owns(sibling) || links(sibling.handle).parent != parent.handle)
        return appendChild(parent.handle, nodeRef.handle);
    const uint16_t prev = links(sibling.handle).prevSibling;
    if (prev == jx::kNoNode) return prependChild(parent.handle, nodeRef.handle);
    insertAfter(parent.handle, nodeRef.handle, node(prev));
}

void WindowSet::insertByPlanIndex(Ref parent, Ref nodeRef) {
    if (!owns(parent) || !owns(nodeRef)) return;
    const int32_t index = data(nodeRef.handle).planIndex;
    // The comparison is strict, so equal indices keep their order of insertion: a 3 added to 1, 3,
    // 5 lands between the 3 and the 5.
    for (uint16_t c = links(parent.handle).firstChild; c != jx::kNoNode; c = links(c).nextSibling)
        if (data(c).planIndex > index) return insertBefore(parent, nodeRef, node(c));
    appendChild(parent.handle, nodeRef.handle);
}

int32_t WindowSet::depth(uint16_t handle) const noexcept {
    // An invalid handle gives 0, just as a node without a parent does, so 0 alone does not prove
    // that the handle is a root.
    if (!isValidHandle(handle)) return 0;
    int32_t d = 0;
    for (uint16_t p = links(handle).parent; p != jx::kNoNode; p = links(p).parent)
        ++d;
    return d;
}

bool WindowSet::isAncestorOrSelf(Ref ancestor, Ref ref) const noexcept {
    if (!owns(ancestor) || !owns(ref)) return false;
    for (uint16_t h = ref.handle; h != jx::kNoNode; h = links(h).parent)
        if (h == ancestor.handle) return true;
    return false;
}

WindowSet::Ref WindowSet::commonAncestor(Ref a, Ref b) {
    if (!a.tree || !b.tree || a.handle == jx::kNoNode) return {};
    if (a.handle == b.handle) return a;
    if (!owns(a) || !owns(b)) return {};
    uint16_t ha = a.handle;
    uint16_t hb = b.handle;
    // Both nodes are first brought to the same depth and then climb in step. With depths 4 and 2,
    // the first climbs two parents before the comparison starts. Nodes of separate unlinked trees
    // run out of parents and give the empty reference.
    int32_t da = depth(ha);
    int32_t db = depth(hb);
    for (; da > db; --da)
        ha = links(ha).parent;
    for (; db > da; --db)
        hb = links(hb).parent;
    while (ha != hb) {
        if (ha == jx::kNoNode || hb == jx::kNoNode) return {};
        ha = links(ha).parent;
        hb = links(hb).parent;
    }
    return ha == jx::kNoNode ? Ref{} : node(ha);
}

bool WindowSet::copySubtreeMarked(Ref from, WindowSet& toSet, Ref to, uint8_t flag) {
    if (!owns(from) || !toSet.owns(to)) return false;
    for (uint16_t c = links(from.handle).firstChild; c != jx::kNoNode; c = links(c).nextSibling) {
        const Ref copy = toSet.newNode();
        if (copy.isEmpty()) return false;
        Node& n = toSet.data(copy.handle);
        // The whole record is taken, so the copy refers to the same widget as its source. Only the
        // plan index and the flags are replaced afterwards.
        n = data(c);
        n.planIndex = -1;
        n.flags = flag;
        // Linked before the recursion, so that a copy cut short by a failed allocation still hangs
        // under its parent.
        toSet.appendChild(to.handle, copy.handle);
        if (!copySubtreeMarked(node(c), toSet, copy, flag)) return false;
    }
    return true;
}

} // namespace qz
