// Window-set matching: matchLayoutTrees on two random 300-node layout trees against edit-distance's ted
// (the pinned npm package of tools/windowset-oracle, run under node in the same process run, best of five
// rounds each), and the merge plan between two 40-window sets with the side memo's hit rate.
#include "qz/widgets/windowsets/WindowRegistry.h"
#include "qz/widgets/windowsets/WindowSetMergePlan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace qz;

// A random tree of `nodes` nodes below the root: each new node goes under a random container so far.
void randomTree(WindowSet& set, int nodes, uint32_t seed) {
    // The generator's sequence is set by the C++ standard and is reduced with % rather than a
    // library distribution, so a seed gives the same tree on every platform.
    std::mt19937 rng(seed);
    // Handles that may take children. It starts with the root, so the modulus below is never zero.
    std::vector<uint16_t> containers{set.root()};
    for (int i = 0; i < nodes; ++i) {
        const WindowSet::Ref ref = set.newNode();
        set.appendChild(containers[rng() % containers.size()], ref.handle);
        WindowSet::Node& n = set.data(ref.handle);
        // Of ten values, 0 to 4 make a Window, 5 to 7 a Layout and 8 or 9 Tabs, so about half of
        // the nodes are windows.
        const uint32_t pick = rng() % 10;
        n.kind = pick < 5 ? WindowSet::Window : pick < 8 ? WindowSet::Layout : WindowSet::Tabs;
        n.axis = rng() % 2;
        if (n.kind == WindowSet::Window) {
            // Ids run from 1 to 40. With some 150 windows in a 299-node tree many ids repeat, so a
            // window often has several possible partners.
            n.id = 1 + rng() % 40;
        } else {
            // Only nodes that are not windows join the list, which keeps every window a leaf.
            containers.push_back(ref.handle);
        }
    }
}

// Appends the subtree that ends at node k as nested JSON. Nodes are in postorder, with a subtree
// filling the indices from its leftmost to k, and the callers pass size() as the root's index.
void printTree(const WindowSetMatch::LayoutTree& tree, int32_t k, std::string& out) {
    const WindowSetMatch::LayoutNode& n = tree.nodes[size_t(k)];
    // The fixed text, three doubles of at most 24 characters and three 32-bit numbers come to
    // about 175 characters, so the head fits. %.17g lets the reader recover the exact double,
    // which the distance comparison relies on.
    char head[256];
    std::snprintf(head, sizeof head,
                  "{\"cost\":%.17g,\"weight\":%.17g,\"position\":%.17g,\"identity\":%u,\"kind\":%u,\"split\":"
                  "%u,\"children\":[",
                  n.cost, n.weight, n.position, n.identity, unsigned(n.kind), unsigned(n.split));
    out += head;
    std::vector<int32_t> kids;
    // Walks the children from right to left, jumping over each child's subtree, and inserts at the
    // front to restore their order. For k = 5 with leftmost 1, if node 4 starts at 3 and node 2 at
    // 1, the walk visits 4, then 2, then stops at 0, giving 2, 4.
    for (int32_t c = k - 1; c >= n.leftmost; c = tree.nodes[size_t(c)].leftmost - 1)
        kids.insert(kids.begin(), c);
    for (size_t i = 0; i < kids.size(); ++i) {
        if (i) out += ",";
        printTree(tree, kids[i], out);
    }
    out += "]}";
}

// Runs as a single iteration that does its own timing in rounds. The time the framework reports
// also covers starting node, so the counters hold the results to read.
void BM_MatchLayoutTrees300VersusTed(benchmark::State& state) {
    WindowSet a, b;
    // 299 nodes plus the root make 300. The two seeds give different trees.
    randomTree(a, 299, 11);
    randomTree(b, 299, 12);
    WindowRegistry registry;
    WindowSetMatch::Costs ca, cb;
    // Costs are computed once, ahead of the clock. The same costs go into the JSON, so both sides
    // solve the same problem.
    WindowSetMatch::computeCosts(ca, a, false, registry);
    WindowSetMatch::computeCosts(cb, b, false, registry);
    const std::string dir = QZ_WINDOWSET_ORACLE_DIR;
    const std::string input = dir + "/bench-ted-trees.json";
    {
        std::string json = "{\"a\":";
        const auto ta = WindowSetMatch::buildLayoutTree(a, a.rootRef(), ca);
        const auto tb = WindowSetMatch::buildLayoutTree(b, b.rootRef(), cb);
        printTree(ta, ta.size(), json);
        json += ",\"b\":";
        printTree(tb, tb.size(), json);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before node is started to read it.
        std::ofstream(input, std::ios::binary) << json << "}";
    }
    WindowSetMatch::LayoutScript script;
    for (auto _ : state) {
        // Starts above any real time, so the first round always replaces it and the minimum of the
        // rounds remains.
        double ours = 1e30, distance = 0;
        for (int round = 0; round < 5; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            distance = WindowSetMatch::matchLayoutTrees(a, a.rootRef(), b, b.rootRef(), ca, cb, script);
            ours =
                std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        double distanceOnly = 1e30;
        for (int round = 0; round < 5; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            // The distance is not used further, so without this the compiler could drop the call
            // being timed.
            benchmark::DoNotOptimize(
                WindowSetMatch::layoutTreeDistance(a, a.rootRef(), b, b.rootRef(), ca, cb));
            distanceOnly = std::min(
                distanceOnly, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.counters["distance_only_ms"] = distanceOnly * 1e3;
        const std::string command = "node " + dir + "/bench-ted.mjs " + input + " 5";
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[256] = {};
        // Reading one byte less than the zeroed buffer holds leaves a terminator, so the searches
        // below stay inside it even when nothing was read.
        const size_t length = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
        const char* seconds = std::strstr(buffer, "\"seconds\":");
        const char* theirs = std::strstr(buffer, "\"distance\":");
        // The test for a null pipe comes first, so pclose is called only on an open pipe, and
        // exactly once. A failed exit, empty output or a missing field all end the benchmark with
        // the error.
        if (!pipe || pclose(pipe) != 0 || length == 0 || !seconds || !theirs)
            return state.SkipWithError(
                "the node peer did not run: build windowset_oracle_install and install node");
        double peer = 0, peerDistance = 0;
        // The offsets skip the keys with their quotes and colon: 10 characters for "seconds": and
        // 11 for "distance":.
        std::sscanf(seconds + 10, "%lf", &peer);
        std::sscanf(theirs + 11, "%lf", &peerDistance);
        state.counters["match_ms"] = ours * 1e3;
        state.counters["ted_ms"] = peer * 1e3;
        state.counters["speedup"] = peer / ours;
        // The tolerance is relative above 1 and absolute below: a distance of 250 may differ by
        // 2.5e-7, one of 0.5 by 1e-9. The counter shows 1 for a match and 0 otherwise.
        state.counters["same_distance"] = std::abs(peerDistance - distance) <= 1e-9 * std::max(1.0, distance);
        state.counters["script_entries"] = double(script.size());
    }
}
BENCHMARK(BM_MatchLayoutTrees300VersusTed)->Iterations(1)->Unit(benchmark::kMillisecond);

// Two arrangements of the same 40 windows around a central area with sides on three edges, shuffled.
std::string fortyWindowSet(uint32_t seed) {
    // Shuffles the ids 1 to 40 and deals them out ten at a time, so each id occurs exactly once
    // and only the places differ between seeds.
    std::mt19937 rng(seed);
    std::vector<int> ids(40);
    for (int i = 0; i < 40; ++i)
        ids[size_t(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), rng);
    auto w = [&](int k) { return "W:i" + std::to_string(ids[size_t(k)]) + " "; };
    // Each part opens a brace that the return expression closes. The space after each window is
    // skipped by the parser.
    std::string left = "L:y{", right = "T{", top = "L{", centre = "L:y{";
    for (int k = 0; k < 10; ++k)
        left += w(k);
    for (int k = 10; k < 20; ++k)
        right += w(k);
    for (int k = 20; k < 30; ++k)
        top += w(k);
    for (int k = 30; k < 40; ++k)
        centre += w(k);
    // The last four braces close the T of the right side, the L that holds left, M and right, the
    // L:y around it, and C.
    return "C{L:y{" + top + "} L{" + left + "} M{" + centre + "}} " + right + "}}}}";
}

void BM_MergePlanFortyWindows(benchmark::State& state) {
    WindowSet a, b;
    // The text builder of the tests is not linked here: build through a tiny parser of the same form.
    struct Parser {
        // Both members are references, so the set and the text must outlive the parser. That is
        // why the callers keep the texts in named variables.
        WindowSet& set;
        const std::string& text;
        size_t pos = 0;
        // Reads siblings until a closing brace or the end of the text and leaves the brace for the
        // caller. Nested lists recurse and share pos.
        void list(uint16_t parent) {
            while (pos < text.size() && text[pos] != '}') {
                if (text[pos] == ' ') {
                    ++pos;
                    continue;
                }
                const char k = text[pos++];
                const WindowSet::Ref ref = set.newNode();
                set.appendChild(parent, ref.handle);
                WindowSet::Node& n = set.data(ref.handle);
                // The letter's position in the string is the kind's value, for example T gives 3
                // and W gives 6, so the string must keep the order of the kinds.
                n.kind = uint8_t(std::string_view("RCMTBLWX").find(k));
                while (pos < text.size() && text[pos] == ':') {
                    // Steps from the colon to the field letter and then past it, so pos stands on
                    // the first digit if there is one.
                    const char f = text[++pos];
                    ++pos;
                    if (f == 'y') n.axis = 1;
                    if (f == 'i') n.id = uint32_t(std::strtoul(text.c_str() + pos, nullptr, 10));
                    // strtoul does not move pos, so the digits are skipped here. After a y there
                    // are none and the loop does nothing.
                    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
                        ++pos;
                }
                if (n.kind == WindowSet::DockContainer) set.setDockContainer(ref);
                if (n.kind == WindowSet::DockContainerMain) set.setDockContainerMain(ref);
                if (pos < text.size() && text[pos] == '{') {
                    ++pos;
                    list(ref.handle);
                    ++pos;
                }
            }
        }
    };
    const std::string ta = fortyWindowSet(1), tb = fortyWindowSet(2);
    Parser{a, ta}.list(a.root());
    Parser{b, tb}.list(b.root());
    WindowRegistry registry;
    int64_t hits = 0, lookups = 0;
    for (auto _ : state) {
        // A new target and a new plan are made in each iteration, so their construction is part of
        // the measured time.
        WindowSet merged;
        WindowSetMergePlan plan(a, b, registry);
        benchmark::DoNotOptimize(plan.build(merged, false));
        std::vector<WindowSetMatch::SideEditOp> sides;
        // The matching is repeated on the plan's own sides and costs just to obtain the memo
        // counts, so it runs with the clock stopped.
        state.PauseTiming();
        WindowSetMatch::matchSides(plan.currentSides, plan.targetSides, plan.currentCosts, plan.targetCosts,
                                   sides, &hits, &lookups);
        state.ResumeTiming();
    }
    state.counters["side_memo_lookups"] = double(lookups) / double(state.iterations());
    // Without lookups the rate is reported as 0 instead of dividing by zero.
    state.counters["side_memo_hit_rate"] = lookups ? double(hits) / double(lookups) : 0.0;
}
BENCHMARK(BM_MergePlanFortyWindows)->Unit(benchmark::kMicrosecond);

} // namespace
