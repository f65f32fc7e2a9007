// Random layout-tree pairs for the matching's comparison scripts: prints one JSON line per pair with both
// comparison trees, the distance and the edit script that the window-set matching finds.
//   windowsetdump pairs <seed> <count> <max nodes>
#include "qz/widgets/windowsets/WindowRegistry.h"
#include "qz/widgets/windowsets/WindowSetMatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using qz::WindowSet;
using qz::WindowSetMatch;

constexpr int32_t kGravities[] = {15, 7, 13, 11, 14, 3};

// A random subtree under `parent` with at most `budget` more nodes; windows draw ids from a small pool so
// that both trees share some.
void grow(WindowSet& set, uint16_t parent, int32_t& budget, int32_t depth, std::mt19937& rng) {
    const int32_t children = depth > 4 ? 0 : int32_t(rng() % 5);
    for (int32_t i = 0; i < children && budget > 0; ++i) {
        const WindowSet::Ref ref = set.newNode();
        set.appendChild(parent, ref.handle);
        --budget;
        WindowSet::Node& n = set.data(ref.handle);
        const uint32_t pick = rng() % 10;
        n.kind = pick < 4   ? WindowSet::Window
                 : pick < 7 ? WindowSet::Layout
                 : pick < 9 ? WindowSet::Tabs
                            : WindowSet::ContainerWindow;
        n.axis = rng() % 2;
        if (n.kind == WindowSet::Window) {
            n.id = 1 + rng() % 12;
        } else {
            n.gravity = kGravities[rng() % 6];
            n.id = n.kind == WindowSet::Layout && rng() % 3 == 0 ? 100 + rng() % 3 : 0;
            grow(set, ref.handle, budget, depth + 1, rng);
        }
    }
}

void printTree(const WindowSetMatch::LayoutTree& tree, int32_t k, std::string& out);

// The comparison tree below post-order number k as nested JSON objects.
void printTree(const WindowSetMatch::LayoutTree& tree, int32_t k, std::string& out) {
    const WindowSetMatch::LayoutNode& n = tree.nodes[size_t(k)];
    char head[256];
    std::snprintf(head, sizeof head,
                  "{\"cost\":%.17g,\"weight\":%.17g,\"position\":%.17g,\"identity\":%u,\"kind\":%u,\"split\":"
                  "%u,\"children\":[",
                  n.cost, n.weight, n.position, n.identity, unsigned(n.kind), unsigned(n.split));
    out += head;
    // Children of k in order: walk back from k - 1 over whole subtrees down to k's leftmost leaf.
    std::vector<int32_t> kids;
    for (int32_t c = k - 1; c >= n.leftmost; c = tree.nodes[size_t(c)].leftmost - 1)
        kids.insert(kids.begin(), c);
    for (size_t i = 0; i < kids.size(); ++i) {
        if (i) out += ",";
        printTree(tree, kids[i], out);
    }
    out += "]}";
}

int pairs(uint32_t seed, int32_t count, int32_t maxNodes) {
    std::mt19937 rng(seed);
    qz::WindowRegistry registry;
    for (int32_t i = 1; i <= 12; i += 2)
        registry.add(std::string("kind") + std::to_string(i), {}, 0, 0);
    for (int32_t p = 0; p < count; ++p) {
        WindowSet a, b;
        int32_t budgetA = 1 + int32_t(rng() % uint32_t(maxNodes));
        int32_t budgetB = 1 + int32_t(rng() % uint32_t(maxNodes));
        grow(a, a.root(), budgetA, 0, rng);
        grow(b, b.root(), budgetB, 0, rng);
        WindowSetMatch::Costs ca, cb;
        WindowSetMatch::computeCosts(ca, a, false, registry);
        WindowSetMatch::computeCosts(cb, b, false, registry);
        WindowSetMatch::LayoutScript script;
        const double d = WindowSetMatch::matchLayoutTrees(a, a.rootRef(), b, b.rootRef(), ca, cb, script);
        const WindowSetMatch::LayoutTree ta = WindowSetMatch::buildLayoutTree(a, a.rootRef(), ca);
        const WindowSetMatch::LayoutTree tb = WindowSetMatch::buildLayoutTree(b, b.rootRef(), cb);
        // Script nodes as post-order numbers of the comparison trees (0 = absent).
        auto numberOf = [](const WindowSetMatch::LayoutTree& t, const WindowSet::Ref& r) {
            if (r.isEmpty()) return 0;
            for (int32_t k = 1; k <= t.size(); ++k)
                if (t.nodes[size_t(k)].handle == r.handle) return k;
            return -1;
        };
        std::string out = "{\"a\":";
        printTree(ta, ta.size(), out);
        out += ",\"b\":";
        printTree(tb, tb.size(), out);
        char buf[128];
        std::snprintf(buf, sizeof buf, ",\"distance\":%.17g,\"script\":[", d);
        out += buf;
        for (size_t i = 0; i < script.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s[%u,%d,%d,%.17g]", i ? "," : "", unsigned(script[i].kind),
                          numberOf(ta, script[i].current), numberOf(tb, script[i].target), script[i].cost);
            out += buf;
        }
        out += "]}\n";
        std::fputs(out.c_str(), stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "pairs") == 0)
        return pairs(uint32_t(std::strtoul(argv[2], nullptr, 10)), std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: windowsetdump pairs <seed> <count> <max nodes>\n");
    return 2;
}
