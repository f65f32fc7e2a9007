// The cost model, the comparison trees and the tree edit distance of window-set matching.
#include "qz/widgets/windowsets/WindowSetMatch.h"

#include "jx/Hash.h"
#include "jx/ScratchContainers.h"
#include "qz/base/Logger.h"
#include "qz/widgets/windowsets/WindowRegistry.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr double kInf = WindowSetMatch::kInfinity;

bool isFixedKind(uint8_t kind) noexcept {
    return kind == WindowSet::Root || kind == WindowSet::DockContainer ||
           kind == WindowSet::DockContainerMain;
}

uint32_t layoutIdentity(const WindowSet::Node& n) noexcept {
    if (n.kind != WindowSet::Layout || n.id != 0) return n.id;
    switch (n.gravity) {
    case 7:
    case 13:
        return jx::hashId("start");
    case 11:
    case 14:
        return jx::hashId("end");
    case 15:
        return jx::hashId("layout");
    default:
        return 0;
    }
}

// Pre-order of the subtree at h (h first), without recursion: sets read from files may nest deeply.
void preOrder(const WindowSet& set, uint16_t h, std::vector<uint16_t>& out) {
    out.clear();
    out.push_back(h);
    set.forEachDescendant(h, [&](uint16_t d) { out.push_back(d); });
}

} // namespace

void WindowSetMatch::computeCosts(Costs& costs, WindowSet& set, bool ignorePositions,
                                  const WindowRegistry& registry) {
    const uint32_t capacity = std::min<uint32_t>(set.allocator().capacity(), 0xFFFF);
    costs.assign(capacity, NodeCost{});
    std::vector<uint16_t> order;
    preOrder(set, set.root(), order);
    const double idCount = std::max<double>(registry.getIdCount(), 1.0);
    // Positions top-down (pre-order), sums bottom-up (reverse pre-order visits children before parents).
    std::vector<double> x(capacity, 0.0);
    for (uint16_t h : order) {
        const auto& l = set.links(h);
        const double span = std::max<double>(l.childCount - 1, 1.0);
        int32_t k = 0;
        for (uint16_t c = l.firstChild; c != jx::kNoNode; c = set.links(c).nextSibling, ++k)
            x[c] = ignorePositions ? 0.0 : k / span;
    }
    std::vector<double> largest(capacity, 0.0);
    for (size_t i = order.size(); i-- > 0;) {
        const uint16_t h = order[i];
        const WindowSet::Node& n = set.data(h);
        NodeCost& c = costs[h];
        if (n.kind == WindowSet::Window) {
            const WindowRegistry::Handle e = registry.find(n.id);
            const double t = e == WindowRegistry::kNoEntry ? 0.1 : 0.1 * e / idCount;
            c.position = 0.05 * x[h];
            c.weight = 100.0 + t;
            c.cost = c.position + 100.0 + t;
        } else {
            c.position = 0.06 * x[h];
            c.spread = c.weight - largest[h];
            c.cost = isFixedKind(n.kind) ? kInf : c.spread + c.position + 1.0;
        }
        const uint16_t p = set.links(h).parent;
        if (h == set.root() || p == jx::kNoNode) continue;
        NodeCost& pc = costs[p];
        pc.subtreeCost += c.subtreeCost + c.cost;
        pc.weight += c.weight;
        largest[p] = std::max(largest[p], c.weight);
    }
}

void WindowSetMatch::buildSideIndex(SideIndex& index, WindowSet& set, const Costs& costs) {
    index.items.clear();
    index.set = &set;
    if (!set.isValidHandle(set.dockContainerMain)) return;
    auto add = [&](uint16_t node, uint32_t side) {
        index.items.push_back({costs[node].subtreeCost + costs[node].cost, node, side});
    };
    for (uint16_t b = set.dockContainerMain;
         b != jx::kNoNode && set.data(b).kind != WindowSet::DockContainer;) {
        const auto& l = set.links(b);
        if (l.parent == jx::kNoNode) break;
        const bool alongY = set.data(l.parent).axis == 1;
        // Every sibling is a side of its own, nearest first: a layout holding two splits on one edge of
        // the path would otherwise leave the farther one out of the merge, and its windows with it.
        for (uint16_t next = l.nextSibling, prev = l.prevSibling;
             next != jx::kNoNode || prev != jx::kNoNode;) {
            if (next != jx::kNoNode) {
                add(next, alongY ? 3 : 1);
                next = set.links(next).nextSibling;
            }
            if (prev != jx::kNoNode) {
                add(prev, alongY ? 2 : 0);
                prev = set.links(prev).prevSibling;
            }
        }
        b = l.parent;
    }
}

WindowSetMatch::LayoutTree WindowSetMatch::buildLayoutTree(WindowSet& set, WindowSet::Ref ref,
                                                           const Costs& costs) {
    LayoutTree tree;
    tree.nodes.resize(1);
    if (!set.owns(ref)) return tree;
    // Post-order by an explicit walk: descend to first children, climb while a node is its parent's last.
    const uint16_t top = ref.handle;
    ScratchVector<int32_t> number(jx::Arena::current());
    number.assign(set.allocator().capacity(), 0);
    auto emit = [&](uint16_t h) {
        LayoutNode node;
        node.handle = h;
        if (h != top) {
            const WindowSet::Node& d = set.data(h);
            const NodeCost& c = costs[h];
            node.cost = c.cost;
            node.weight = c.weight;
            node.position = c.position;
            node.identity = layoutIdentity(d);
            node.kind = d.kind;
            node.split = set.links(h).childCount <= 1 ? 0 : d.axis == 1 ? 2 : 1;
        }
        // Children come before h; the first child's leftmost leaf is h's.
        const uint16_t first = set.links(h).firstChild;
        number[h] = int32_t(tree.nodes.size());
        node.leftmost = first == jx::kNoNode ? number[h] : tree.nodes[size_t(number[first])].leftmost;
        tree.nodes.push_back(node);
    };
    for (uint16_t n = top;;) {
        while (set.links(n).firstChild != jx::kNoNode)
            n = set.links(n).firstChild;
        for (;;) {
            emit(n);
            if (n == top) break;
            if (set.links(n).nextSibling != jx::kNoNode) {
                n = set.links(n).nextSibling;
                break;
            }
            n = set.links(n).parent;
        }
        if (n == top) break;
    }
    // Keyroots: every node with a left sibling, then the root, in increasing order.
    for (int32_t i = 1; i < tree.size(); ++i) {
        const uint16_t h = tree.nodes[size_t(i)].handle;
        if (set.links(h).prevSibling != jx::kNoNode) tree.keyroots.push_back(i);
    }
    tree.keyroots.push_back(tree.size());
    return tree;
}

double WindowSetMatch::renameCost(const LayoutNode& a, const LayoutNode& b) noexcept {
    if (a.kind != b.kind) return kInf;
    switch (a.kind) {
    case WindowSet::Tabs:
        return std::fabs(a.position - b.position);
    case WindowSet::Layout:
        if (a.identity != b.identity) return kInf;
        if (a.split != 0 && b.split != 0 && a.split != b.split) return std::max(a.weight, b.weight);
        return 0.0;
    case WindowSet::Window:
        return a.identity == b.identity ? 0.0 : kInf;
    default:
        return 0.0;
    }
}

// --- The edit distance.

template <typename Level>
double WindowSetMatch::TreeEditDistance::compute(Level& level, const std::vector<int32_t>& keyrootsA,
                                                 const std::vector<int32_t>& keyrootsB, int32_t n,
                                                 int32_t m) {
    rows = int64_t(n) + 1;
    cols = int64_t(m) + 1;
    const size_t cells = size_t(rows * cols);
    treeDistance_.resize(cells);
    forestDistance_.resize(cells);
    // A block's first column depends only on its first keyroot: summed once for all its blocks.
    ScratchVector<double> delRun(jx::Arena::current());
    delRun.resize(size_t(rows) + 1);
    for (int32_t i : keyrootsA) {
        const bool leafI = level.leftmostA(i) == i;
        runningSums(
            level.leftmostA(i), i, [&](int32_t x) { return level.del(x); }, delRun.data());
        for (int32_t j : keyrootsB) {
            // Two leaves need no block: delete one and insert the other (both orders sum the same two
            // costs), or pair them. The last pair's block is still read back for the script.
            if (leafI && level.leftmostB(j) == j && (i != n || j != m))
                tree(i, j) = std::min(level.del(i) + level.ins(j), level.ren(i, j));
            else
                forestDistance(level, i, j, delRun.data());
        }
    }
    return tree(n, m);
}

template <typename Cost>
void WindowSetMatch::TreeEditDistance::runningSums(int32_t from, int32_t to, Cost cost, double* out) {
    // The sum stays in a register: reading back the value just stored would put a store-to-load
    // forwarding delay on every step of the chain.
    double run = 0.0;
    out[0] = run;
    for (int32_t k = from; k <= to; ++k)
        out[k - from + 1] = run = run + cost(k);
}

template <typename Level>
void WindowSetMatch::TreeEditDistance::forestDistance(Level& level, int32_t i, int32_t j,
                                                      const double* delRun) {
    const int32_t a = level.leftmostA(i);
    const int32_t b = level.leftmostB(j);
    blockRow_ = a - 1;
    blockCol_ = b - 1;
    blockWidth_ = j - b + 2;
    double* corner = &forest(a - 1, b - 1);
    runningSums(
        b, j, [&](int32_t y) { return level.ins(y); }, corner);
    for (int32_t x = a; x <= i; ++x)
        corner[(x - a + 1) * blockWidth_] = delRun[x - a + 1];
    // In every cell the term that waits on the cell before it is taken last: the other two are ready
    // early, so the chain from cell to cell is one add and one min.
    if (b == j) {
        // One column (the second subtree is a leaf): the chain runs down it, a cell a row, and the
        // row loop's setup would cost more than the cell.
        const int64_t w = blockWidth_;
        const double iy = level.ins(b);
        double up = corner[1];
        for (int32_t x = a; x <= i; ++x) {
            double* cell = &corner[(x - a + 1) * w + 1];
            const int32_t lx = level.leftmostA(x);
            const double pair = lx == a ? cell[-w - 1] + level.ren(x, b) : forest(lx - 1, b - 1) + tree(x, b);
            up = std::min(std::min(cell[-1] + iy, pair), up + level.del(x));
            *cell = up;
            if (lx == a) tree(x, b) = up;
        }
        return;
    }
    for (int32_t x = a; x <= i; ++x) {
        const double dx = level.del(x);
        const int32_t lx = level.leftmostA(x);
        const double* above = &forest(x - 1, b - 1);
        double* row = &forest(x, b - 1);
        double* treeRow = &treeDistance_[size_t(x * cols)];
        if (lx != a && x + 3 <= i && level.leftmostA(x + 1) != a && level.leftmostA(x + 2) != a &&
            level.leftmostA(x + 3) != a) {
            // Four such rows side by side: more chains in flight while each waits on its neighbour.
            const double* sub[4];
            double* out[4];
            const double* treeRows[4];
            double dr[4], left[4];
            for (int r = 0; r < 4; ++r) {
                sub[r] = &forest(level.leftmostA(x + r) - 1, b - 1);
                out[r] = &forest(x + r, b - 1);
                treeRows[r] = &treeDistance_[size_t((x + r) * cols)];
                dr[r] = level.del(x + r);
                left[r] = out[r][0];
            }
            for (int32_t y = b; y <= j; ++y) {
                const int32_t k = y - b + 1;
                const int32_t ly = level.leftmostB(y) - b;
                const double iy = level.ins(y);
                double up = above[k];
                for (int r = 0; r < 4; ++r) {
                    left[r] = std::min(std::min(up + dr[r], sub[r][ly] + treeRows[r][y]), left[r] + iy);
                    out[r][k] = left[r];
                    up = left[r];
                }
            }
            x += 3;
            continue;
        }
        if (lx != a && x < i && level.leftmostA(x + 1) != a) {
            // Two rows off the leftmost path at once: each cell waits on its left neighbour, and the
            // second row's chain runs beside the first's instead of after it. The terms are the
            // one-row loop's, only taken in another order, so every value is the same.
            const double dx1 = level.del(x + 1);
            const double* sub0 = &forest(lx - 1, b - 1);
            const double* sub1 = &forest(level.leftmostA(x + 1) - 1, b - 1);
            double* row1 = &forest(x + 1, b - 1);
            const double* treeRow1 = &treeDistance_[size_t((x + 1) * cols)];
            double left0 = row[0], left1 = row1[0];
            for (int32_t y = b; y <= j; ++y) {
                const int32_t k = y - b + 1;
                const int32_t ly = level.leftmostB(y) - b;
                const double iy = level.ins(y);
                left0 = std::min(std::min(above[k] + dx, sub0[ly] + treeRow[y]), left0 + iy);
                row[k] = left0;
                left1 = std::min(std::min(left0 + dx1, sub1[ly] + treeRow1[y]), left1 + iy);
                row1[k] = left1;
            }
            ++x;
            continue;
        }
        if (lx != a) {
            // Off the leftmost path every cell of the row takes the subtree step or an edit.
            const double* sub = &forest(lx - 1, b - 1); // forest(lx - 1, ly - 1) is sub[ly - b]
            double left = row[0];
            for (int32_t y = b; y <= j; ++y) {
                const int32_t k = y - b + 1;
                const double s = sub[level.leftmostB(y) - b] + treeRow[y];
                left = std::min(std::min(above[k] + dx, s), left + level.ins(y));
                row[k] = left;
            }
            continue;
        }
        // On the leftmost path forest(lx - 1, ly - 1) is the block's first row. The columns on the second
        // tree's leftmost path (b and its ancestors up to j) price the pair itself; the runs between them
        // go without a per-cell test.
        const double* sub = &forest(a - 1, b - 1);
        double left = row[0];
        for (int32_t y = b;;) {
            int32_t k = y - b + 1;
            left = std::min(std::min(above[k] + dx, above[k - 1] + level.ren(x, y)), left + level.ins(y));
            row[k] = left;
            treeRow[y] = left;
            if (y == j) break;
            const int32_t next = level.parentB(y);
            for (++y, ++k; y < next; ++y, ++k) {
                left = std::min(std::min(above[k] + dx, sub[level.leftmostB(y) - b] + treeRow[y]),
                                left + level.ins(y));
                row[k] = left;
            }
        }
    }
}

template <typename Level>
WindowSetMatch::TreeEditDistance::Backpointer
WindowSetMatch::TreeEditDistance::stepInto(Level& level, int32_t x, int32_t y) {
    const int32_t a = int32_t(blockRow_) + 1;
    const int32_t b = int32_t(blockCol_) + 1;
    if (x < a && y < b) return {};
    const Backpointer del{StepDelete, Delete, x - 1, y, x, 0, 0, 0};
    const Backpointer ins{StepInsert, Insert, x, y - 1, 0, y, 0, 0};
    if (y < b) return del;
    if (x < a) return ins;
    // The ties fall as in the pass that filled the cell: delete, then insert (on the leftmost paths
    // only when the pair costs more), then the pair or the subtree step.
    const double best = forest(x, y);
    const bool deletes = forest(x - 1, y) + level.del(x) <= best;
    const bool inserts = forest(x, y - 1) + level.ins(y) <= best;
    const int32_t lx = level.leftmostA(x);
    const int32_t ly = level.leftmostB(y);
    if (lx == a && ly == b) {
        if (deletes) return del;
        const double diag = forest(x - 1, y - 1);
        if (!inserts) return {StepMatch, uint8_t(diag == best ? Keep : Change), x - 1, y - 1, x, y, 0, 0};
        return ins;
    }
    if (deletes) return del;
    if (inserts) return ins;
    return {StepSubtree, Keep, lx - 1, ly - 1, 0, 0, x, y};
}

template <typename Level>
void WindowSetMatch::TreeEditDistance::readScript(Level& level, std::vector<Entry>& out) {
    out.clear();
    if (rows < 2 || cols < 2) return;
    // Each frame holds one cell's path, newest step first, and reads it from the end (forward order).
    struct Frame {
        size_t begin, next; // steps [begin, next) in `steps` still to read, next counting down
    };
    jx::Arena* arena = jx::Arena::current();
    ScratchVector<Backpointer> steps(arena);
    ScratchVector<Frame> stack(arena);
    // The root pair's block is still the one held from the distance pass.
    bool held = true;
    ScratchVector<double> delRun(arena);
    auto open = [&](int32_t x, int32_t y) {
        if (!held) {
            // The block of the two subtrees, not of their keyroots.
            delRun.resize(size_t(x - level.leftmostA(x) + 2));
            runningSums(
                level.leftmostA(x), x, [&](int32_t k) { return level.del(k); }, delRun.data());
            forestDistance(level, x, y, delRun.data());
        }
        held = false;
        const size_t begin = steps.size();
        for (Backpointer s = stepInto(level, x, y); s.step != None; s = stepInto(level, s.prevRow, s.prevCol))
            steps.push_back(s);
        stack.push_back({begin, steps.size()});
    };
    open(int32_t(rows - 1), int32_t(cols - 1));
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.begin) {
            steps.resize(f.begin);
            stack.pop_back();
            continue;
        }
        const Backpointer s = steps[--f.next];
        if (s.step == StepSubtree)
            open(s.subRow, s.subCol);
        else
            out.push_back({s.kind, s.first, s.second});
    }
}

// --- The two levels.

namespace {

struct LayoutLevel {
    const WindowSetMatch::LayoutTree& a;
    const WindowSetMatch::LayoutTree& b;
    // The inner loop's reads, as flat arrays in the thread's scratch arena (a switch compares many pairs).
    jx::Arena* arena = jx::Arena::current();
    ScratchVector<double> delA{arena}, insB{arena};
    ScratchVector<int32_t> lmlA{arena}, lmlB{arena}, parentOfB{arena};
    LayoutLevel(const WindowSetMatch::LayoutTree& ta, const WindowSetMatch::LayoutTree& tb) : a(ta), b(tb) {
        delA.reserve(a.nodes.size());
        lmlA.reserve(a.nodes.size());
        insB.reserve(b.nodes.size());
        lmlB.reserve(b.nodes.size());
        for (const auto& n : a.nodes) {
            delA.push_back(insertOrDelete(n));
            lmlA.push_back(n.leftmost);
        }
        for (const auto& n : b.nodes) {
            insB.push_back(insertOrDelete(n));
            lmlB.push_back(n.leftmost);
        }
        // A node's children in post-order: the last is just before it, each earlier one just before the
        // leftmost leaf of the next.
        parentOfB.assign(b.nodes.size(), 0);
        for (int32_t y = 1; y <= b.size(); ++y)
            for (int32_t c = y - 1; c >= lmlB[size_t(y)]; c = lmlB[size_t(c)] - 1)
                parentOfB[size_t(c)] = y;
    }
    static double insertOrDelete(const WindowSetMatch::LayoutNode& n) noexcept {
        return n.kind <= WindowSet::DockContainerMain ? kInf : n.cost;
    }
    double del(int32_t x) const noexcept { return delA[size_t(x)]; }
    double ins(int32_t y) const noexcept { return insB[size_t(y)]; }
    double ren(int32_t x, int32_t y) const noexcept {
        return WindowSetMatch::renameCost(a.nodes[size_t(x)], b.nodes[size_t(y)]);
    }
    int32_t leftmostA(int32_t x) const noexcept { return lmlA[size_t(x)]; }
    int32_t leftmostB(int32_t y) const noexcept { return lmlB[size_t(y)]; }
    int32_t parentB(int32_t y) const noexcept { return parentOfB[size_t(y)]; }
};

int64_t cellsOf(const WindowSetMatch::LayoutTree& a, const WindowSetMatch::LayoutTree& b) noexcept {
    return (int64_t(a.size()) + 1) * (int64_t(b.size()) + 1);
}

// Too large to pair: every current node leaves and every target node arrives; the roots still pair.
double replaceEverything(WindowSet& cs, WindowSet& ts, const WindowSetMatch::LayoutTree& a,
                         const WindowSetMatch::LayoutTree& b, WindowSetMatch::LayoutScript* script) {
    Logger* logger = currentLogger();
    logger->logFormat(LogLevel::Warning, {}, "[WindowSet] %d x %d nodes are too many to match; replacing all",
                      a.size(), b.size());
    double total = 0.0;
    for (int32_t x = 1; x < a.size(); ++x) {
        const double c = LayoutLevel::insertOrDelete(a.nodes[size_t(x)]);
        total += c;
        if (script)
            script->push_back(
                {c, cs.node(a.nodes[size_t(x)].handle), {}, {}, WindowSetMatch::Delete, {0, 0}});
    }
    for (int32_t y = 1; y < b.size(); ++y) {
        const double c = LayoutLevel::insertOrDelete(b.nodes[size_t(y)]);
        total += c;
        if (script)
            script->push_back(
                {c, {}, ts.node(b.nodes[size_t(y)].handle), {}, WindowSetMatch::Insert, {0, 0}});
    }
    if (script && a.size() > 0 && b.size() > 0)
        script->push_back({0.0,
                           cs.node(a.nodes.back().handle),
                           ts.node(b.nodes.back().handle),
                           {},
                           WindowSetMatch::Keep,
                           {0, 0}});
    return total;
}

} // namespace

double WindowSetMatch::matchLayoutTrees(WindowSet& currentSet, WindowSet::Ref current, WindowSet& targetSet,
                                        WindowSet::Ref target, const Costs& currentCosts,
                                        const Costs& targetCosts, LayoutScript& script) {
    script.clear();
    const LayoutTree a = buildLayoutTree(currentSet, current, currentCosts);
    const LayoutTree b = buildLayoutTree(targetSet, target, targetCosts);
    if (a.size() == 0 || b.size() == 0) return 0.0;
    if (cellsOf(a, b) > kMaxCells) return replaceEverything(currentSet, targetSet, a, b, &script);
    LayoutLevel level(a, b);
    TreeEditDistance ted;
    const double distance = ted.compute(level, a.keyroots, b.keyroots, a.size(), b.size());
    std::vector<TreeEditDistance::Entry> entries;
    ted.readScript(level, entries);
    script.reserve(entries.size());
    for (const auto& e : entries) {
        LayoutEditOp op;
        op.kind = e.kind;
        if (e.first) op.current = currentSet.node(a.nodes[size_t(e.first)].handle);
        if (e.second) op.target = targetSet.node(b.nodes[size_t(e.second)].handle);
        if (e.kind == Delete)
            op.cost = level.del(e.first);
        else if (e.kind == Insert)
            op.cost = level.ins(e.second);
        else
            op.cost = level.ren(e.first, e.second);
        script.push_back(op);
    }
    return distance;
}

double WindowSetMatch::layoutTreeDistance(WindowSet& currentSet, WindowSet::Ref current, WindowSet& targetSet,
                                          WindowSet::Ref target, const Costs& currentCosts,
                                          const Costs& targetCosts) {
    const LayoutTree a = buildLayoutTree(currentSet, current, currentCosts);
    const LayoutTree b = buildLayoutTree(targetSet, target, targetCosts);
    if (a.size() == 0 || b.size() == 0) return 0.0;
    if (cellsOf(a, b) > kMaxCells) return replaceEverything(currentSet, targetSet, a, b, nullptr);
    LayoutLevel level(a, b);
    TreeEditDistance ted;
    return ted.compute(level, a.keyroots, b.keyroots, a.size(), b.size());
}

namespace {

// Side comparison trees: a root (post-order number k + 1) over one leaf per item (numbers 1..k).
struct SideLevel {
    const WindowSetMatch::SideIndex& a;
    const WindowSetMatch::SideIndex& b;
    const WindowSetMatch::Costs& costsA;
    const WindowSetMatch::Costs& costsB;
    struct Memo {
        uint32_t key;
        double distance;
    };
    std::vector<Memo> memo;
    int64_t hits = 0, lookups = 0;

    int32_t na() const noexcept { return int32_t(a.items.size()); }
    int32_t nb() const noexcept { return int32_t(b.items.size()); }
    double del(int32_t x) const noexcept { return x > na() ? kInf : a.items[size_t(x - 1)].cost; }
    double ins(int32_t y) const noexcept { return y > nb() ? kInf : b.items[size_t(y - 1)].cost; }
    int32_t leftmostA(int32_t x) const noexcept { return x > na() ? 1 : x; }
    int32_t leftmostB(int32_t y) const noexcept { return y > nb() ? 1 : y; }
    int32_t parentB(int32_t) const noexcept { return nb() + 1; }
    double ren(int32_t x, int32_t y) {
        const bool rootA = x > na();
        const bool rootB = y > nb();
        if (rootA || rootB) return rootA && rootB ? 0.0 : kInf;
        const WindowSetMatch::SideItem& ia = a.items[size_t(x - 1)];
        const WindowSetMatch::SideItem& ib = b.items[size_t(y - 1)];
        const bool liveA = a.set && a.set->isValidHandle(ia.node);
        const bool liveB = b.set && b.set->isValidHandle(ib.node);
        if (liveA != liveB) return kInf;
        if (!liveA) return 0.0;
        if (ia.side != ib.side) return kInf;
        // A pair hands the current side's widget to the target's node: a window must not become a split
        // or another window, so only nodes of one kind and identity pair.
        const WindowSet::Node& na = a.set->data(ia.node);
        const WindowSet::Node& nb = b.set->data(ib.node);
        if (na.kind != nb.kind) return kInf;
        if ((na.kind == WindowSet::Window || na.kind == WindowSet::Layout) &&
            layoutIdentity(na) != layoutIdentity(nb))
            return kInf;
        const uint32_t key = uint32_t(ia.node) * 65536u + ib.node;
        ++lookups;
        for (const Memo& m : memo)
            if (m.key == key) {
                ++hits;
                return m.distance;
            }
        const double d = WindowSetMatch::layoutTreeDistance(*a.set, a.set->node(ia.node), *b.set,
                                                            b.set->node(ib.node), costsA, costsB);
        memo.push_back({key, d});
        return d;
    }
};

} // namespace

double WindowSetMatch::matchSides(const SideIndex& current, const SideIndex& target,
                                  const Costs& currentCosts, const Costs& targetCosts,
                                  std::vector<SideEditOp>& script, int64_t* memoHits, int64_t* memoLookups) {
    script.clear();
    SideLevel level{current, target, currentCosts, targetCosts, {}};
    const int32_t n = level.na() + 1;
    const int32_t m = level.nb() + 1;
    // Every leaf but the first has a left sibling; the root comes last.
    std::vector<int32_t> keyA, keyB;
    for (int32_t x = 2; x <= n; ++x)
        keyA.push_back(x);
    if (n == 1) keyA.push_back(1);
    for (int32_t y = 2; y <= m; ++y)
        keyB.push_back(y);
    if (m == 1) keyB.push_back(1);
    TreeEditDistance ted;
    const double distance = ted.compute(level, keyA, keyB, n, m);
    std::vector<TreeEditDistance::Entry> entries;
    ted.readScript(level, entries);
    auto itemOf = [](int32_t k, int32_t count) -> uint16_t {
        if (k == 0) return kNoSide;
        return k > count ? kSideRoot : uint16_t(k - 1);
    };
    for (const auto& e : entries)
        script.push_back({itemOf(e.first, level.na()), itemOf(e.second, level.nb()), e.kind});
    if (memoHits) *memoHits += level.hits;
    if (memoLookups) *memoLookups += level.lookups;
    return distance;
}

} // namespace qz
