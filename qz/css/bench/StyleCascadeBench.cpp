// The style pass over 10,000 widgets (100 copies of a 100-widget panel) under the toolkit's default style
// sheet: cold passes (caches purged) and warm passes in µs per widget with the cache hit rate and the
// cascades run, heap allocations of a warm pass and of a hover swap, and rule collection over the whole
// tree against css-select's selectAll of the same selectors under node (tools/css-oracle/bench-select.mjs)
// in the same run.
#include "SheetBenchSupport.h"
#include "jx/Hash.h"
#include "qz/css/CSSParser.h"
#include "qz/css/StyleContext.h"
#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qz::css;

// The scene builder draws an index with pick(16), so the number of entries here must stay in step
// with it. Index 11, QZBox, is used for the root and for the top of each panel.
const char* const kTypes[] = {"QZButton",    "QZLabel",           "QZBoxLayout",      "QZIcon",
                              "QZListRow",   "QZTabButtonLayout", "QZCheckBox",       "QZSlider",
                              "QZEditField", "QZSeparator",       "QZScrollBar",      "QZBox",
                              "QZComboBox",  "QZSwitch",          "QZExpanderHeader", "QZToggleButton"};
// Drawn with pick(28); a change in the number of entries needs the same change there.
const char* const kClasses[] = {
    "icon",        "large",   "group-button", "arrow",     "flat",      "group-left", "group-center",
    "group-right", "fb-icon", "property",     "folder",    "tab-left",  "tab-right",  "closed",
    "close-btn",   "small",   "padding",      "level1",    "level2",    "level3",     "accent-btn",
    "glyph-btn",   "narrow",  "docked",       "menu-list", "drag-icon", "tab-top",    "search"};
const char* const kStatePseudoClasses[] = {":hover", ":active",   ":checked",
                                           ":focus", ":disabled", ":selected"};

using cssbench::defaultSheet;

// The selectors of a sheet without comments, state pseudo-classes and pseudo-elements: what css-select
// matches against the same tree.
std::vector<std::string> plainSelectors(std::string_view sheet) {
    std::string text;
    // Comments go first, so that a brace or comma inside one can't be taken for the end of a
    // selector list or a separator in it.
    for (size_t i = 0; i < sheet.size();) {
        if (sheet.compare(i, 2, "/*") == 0) {
            const size_t end = sheet.find("*/", i + 2);
            // An unterminated comment swallows the rest of the sheet.
            i = end == std::string_view::npos ? sheet.size() : end + 2;
        } else if (sheet.compare(i, 3, "///") == 0) {
            // The newline itself stays in the text. Without one, `i` becomes npos and the loop
            // ends.
            i = sheet.find('\n', i);
        } else {
            text += sheet[i++];
        }
    }
    std::vector<std::string> out;
    size_t start = 0;
    // Treats the sheet as flat rules: the text between one '}' and the next '{' is a selector
    // list, and the body between the braces is skipped.
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', start)) {
        std::string list = text.substr(start, open - start);
        start = text.find('}', open) + 1;
        // `from` may equal the size, so that the piece after the last comma is still taken. For
        // "a,b" the pieces start at 0 and 2; then `from` becomes 4, past the size of 3, and the
        // loop ends.
        for (size_t from = 0; from <= list.size();) {
            size_t comma = list.find(',', from);
            if (comma == std::string::npos) comma = list.size();
            std::string selector = list.substr(from, comma - from);
            from = comma + 1;
            // Erases the suffixes wherever they stand, so "QZButton:hover::before" becomes
            // "QZButton". Selectors that differ only in these parts end up equal, and the
            // duplicates are kept.
            for (const char* cut : {"::after", "::before"})
                for (size_t at; (at = selector.find(cut)) != std::string::npos;)
                    selector.erase(at, std::strlen(cut));
            for (const char* state : kStatePseudoClasses)
                for (size_t at; (at = selector.find(state)) != std::string::npos;)
                    selector.erase(at, std::strlen(state));
            const size_t first = selector.find_first_not_of(" \t\n");
            // Nothing is left of a selector made up only of state pseudo-classes, or of an empty
            // piece of the list; neither is passed on.
            if (first == std::string::npos) continue;
            selector = selector.substr(first, selector.find_last_not_of(" \t\n") - first + 1);
            out.push_back(selector);
        }
    }
    return out;
}

// A widget reduced to its style key. The keys point at each other, so a node must not move once
// linked. `parent` is an index into the scene's nodes, -1 for the root; it and the two strings
// supply the text form of the tree that the node peer reads.
struct BenchNode {
    WidgetStyleKey key;
    int parent = -1;
    std::string type, classes;
};

struct CascadeScene {
    // Held by pointer so that growing the vector, or moving the scene, leaves every key at its
    // address.
    std::vector<std::unique_ptr<BenchNode>> nodes;
    std::string sheet;
    std::vector<std::string> selectors; // the sheet's selectors without state pseudo-classes
};

// Appends the child at the end of the parent's child list. Calls must come in sibling order,
// because the index is the number of children linked before: the third child gets index 2.
void link(std::vector<std::unique_ptr<BenchNode>>& nodes, size_t child, size_t parent) {
    WidgetStyleKey& k = nodes[child]->key;
    WidgetStyleKey& p = nodes[parent]->key;
    nodes[child]->parent = static_cast<int>(parent);
    k.parent = &p;
    k.index = p.childCount++;
    // Takes the old last child, so it must run before lastChild is replaced below.
    k.prev = p.lastChild;
    if (p.lastChild)
        p.lastChild->next = &k;
    else
        p.firstChild = &k;
    p.lastChild = &k;
}

CascadeScene& scene() {
    // Built once, on the first call, and shared by the benchmarks here; makeContext clears what a
    // run leaves in the keys.
    static CascadeScene s = [] {
        CascadeScene scene;
        // The fixed seed gives the same tree in each run with the same standard library, so
        // timings can be compared between runs.
        std::mt19937 rng(405);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // One panel: a tree of 100 widgets, copied 100 times under one root.
        struct Template {
            int parent;
            int type;
            std::vector<int> classes;
        };
        std::vector<Template> panel{{-1, 11, {}}};
        while (panel.size() < 100) {
            // The parent is drawn from the widgets already in the panel, so a parent always has a
            // lower index than its children. stylePass relies on that order.
            Template t{pick(static_cast<int>(panel.size())), pick(16), {}};
            // Zero to two classes; the same class can be drawn twice.
            for (int k = pick(3); k > 0; --k)
                t.classes.push_back(pick(28));
            panel.push_back(t);
        }
        // Appends one node and links it to its parent, which must already be in the scene. Type
        // and classes are stored twice: hashed in the key for the style engine, and as text, with
        // classes joined by commas, for the node peer.
        auto add = [&](int type, const std::vector<int>& classes, int parent) {
            auto node = std::make_unique<BenchNode>();
            node->key.owner = node.get();
            node->type = kTypes[type];
            node->key.type = jx::hashId(node->type);
            for (size_t c = 0; c < classes.size(); ++c) {
                node->key.classes[c] = jx::hashId(kClasses[classes[c]]);
                if (c) node->classes += ',';
                node->classes += kClasses[classes[c]];
            }
            scene.nodes.push_back(std::move(node));
            // Linking comes after push_back because it finds the new node by its index, the last
            // one.
            if (parent >= 0) link(scene.nodes, scene.nodes.size() - 1, static_cast<size_t>(parent));
        };
        // The shared root is node 0, so the scene holds 10,001 nodes: this one and 100 panels of
        // 100.
        add(11, {}, -1);
        for (int copy = 0; copy < 100; ++copy) {
            const size_t base = scene.nodes.size();
            // Template parents are relative to the panel, so the copy's first index is added. Copy
            // 2 starts at 201, and a widget whose template parent is 5 gets parent 206. The top of
            // the panel hangs from the root.
            for (const Template& t : panel)
                add(t.type, t.classes, t.parent < 0 ? 0 : static_cast<int>(base) + t.parent);
        }
        scene.sheet = std::string(defaultSheet());
        scene.selectors = plainSelectors(scene.sheet);
        return scene;
    }();
    return s;
}

std::unique_ptr<StyleContext> makeContext() {
    // The keys leave the previous run's context.
    for (auto& n : scene().nodes) {
        // The keys belong to the static scene and outlive each benchmark's context, so a table
        // pointer from an earlier run must not be carried into the new one.
        n->key.styleNode = nullptr;
        n->key.resetGenerations();
    }
    auto context = std::make_unique<StyleContext>();
    context->setMetrics(12, 96, 0.5f, 0.5f);
    auto store = std::make_unique<StyleStore>();
    parseStyleSheet(scene().sheet, *store, context.get());
    // release() gives up this function's ownership of the store; the unique_ptr no longer frees
    // it.
    context->addStyleSheet(store.release(), Origin::Theme, true);
    return context;
}

// The style pass in tree order (parents before children).
void stylePass(StyleContext& context) {
    auto& nodes = scene().nodes;
    for (auto& n : nodes) {
        const ComputedStyle* parent = nullptr;
        // The parent's style is read from the table its own computeStyle call left in the key,
        // which is why parents must come first. The root has no parent and passes null.
        if (n->key.parent && n->key.parent->styleNode) parent = n->key.parent->styleNode->variant(0);
        context.computeStyle(n->key, parent);
    }
}

void BM_StylePassCold(benchmark::State& state) {
    auto context = makeContext();
    const double widgets = static_cast<double>(scene().nodes.size());
    uint64_t hits = 0, cascades = 0, passes = 0;
    for (auto _ : state) {
        // Purging the caches is kept out of the measured time. The context's counters run on
        // across passes, so their values are noted here and only the differences are added up.
        state.PauseTiming();
        context->purgeCaches();
        const uint64_t h0 = context->cacheHits, c0 = context->cascadesRun;
        state.ResumeTiming();
        stylePass(*context);
        hits += context->cacheHits - h0;
        cascades += context->cascadesRun - c0;
        ++passes;
    }
    // Hits per widget and pass: 9,500 hits in one pass over the 10,001 nodes give about 0.95.
    state.counters["hit_rate"] = double(hits) / (widgets * double(passes));
    state.counters["cascades_per_pass"] = double(cascades) / double(passes);
    state.SetItemsProcessed(static_cast<int64_t>(widgets * double(passes)));
}
BENCHMARK(BM_StylePassCold)->Unit(benchmark::kMillisecond);

void BM_StylePassWarm(benchmark::State& state) {
    auto context = makeContext();
    // Fills the caches, so that the counted pass and the timed ones below are warm.
    stylePass(*context);
    uint64_t allocations = 0;
    {
        // The counter's scope holds exactly one pass and closes before the timed loop, which keeps
        // the benchmark library's own allocations out of the count.
        qz::test::ScopedAllocationCounter counter;
        stylePass(*context);
        allocations = counter.allocations();
    }
    for (auto _ : state)
        stylePass(*context);
    state.counters["allocations"] = double(allocations);
    // Marks the run as failed even though its timing is complete, so an allocation creeping into
    // the warm path shows up as an error.
    if (allocations != 0) state.SkipWithError("a warm pass allocated");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(scene().nodes.size()));
}
BENCHMARK(BM_StylePassWarm)->Unit(benchmark::kMicrosecond);

// Cold against warm in one run, as µs per widget, with the hit rate of the cold pass.
void BM_StylePassColdVersusWarm(benchmark::State& state) {
    auto context = makeContext();
    const double widgets = static_cast<double>(scene().nodes.size());
    using Clock = std::chrono::steady_clock;
    // Larger than any real time, so the first round replaces both values. Keeping the fastest of
    // five rounds leaves out rounds slowed down by other work on the machine.
    double cold = 1e30, warm = 1e30, hitRate = 0;
    uint64_t cascades = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            context->purgeCaches();
            const uint64_t h0 = context->cacheHits, c0 = context->cascadesRun;
            auto t0 = Clock::now();
            stylePass(*context);
            auto t1 = Clock::now();
            // Runs straight after the cold pass with no purge between, so it finds the caches that
            // pass filled. `t1` both ends the cold time and starts the warm one.
            stylePass(*context);
            auto t2 = Clock::now();
            cold = std::min(cold, std::chrono::duration<double, std::micro>(t1 - t0).count() / widgets);
            warm = std::min(warm, std::chrono::duration<double, std::micro>(t2 - t1).count() / widgets);
            hitRate = double(context->cacheHits - h0) / widgets;
            cascades = context->cascadesRun - c0;
        }
    }
    state.counters["cold_us_per_widget"] = cold;
    state.counters["warm_us_per_widget"] = warm;
    state.counters["cold_over_warm"] = cold / warm;
    state.counters["cold_hit_rate"] = hitRate;
    state.counters["cascades_cold_pass"] = double(cascades);
    // A separate parse, outside the measurements, only to report how many rules and errors the
    // sheet gives.
    StyleStore check;
    parseStyleSheet(scene().sheet, check);
    state.counters["sheet_rules"] = double(check.rules().size());
    state.counters["sheet_errors"] = double(check.errors().size());
}
BENCHMARK(BM_StylePassColdVersusWarm)->Iterations(1)->Unit(benchmark::kSecond);

void BM_HoverSwap(benchmark::State& state) {
    auto context = makeContext();
    stylePass(*context);
    // One entry per widget whose table lists hover among its relevant states. Widgets that share a
    // table add it again, so common tables weigh more in the timing.
    std::vector<const StyleTable*> tables;
    for (auto& n : scene().nodes)
        if (n->key.styleNode && (n->key.styleNode->relevantStates & WidgetStateBits::Hovered))
            tables.push_back(n->key.styleNode);
    // Also protects the modulo in `swap`, which would divide by zero with no tables.
    if (tables.empty()) {
        state.SkipWithError("no table has a hover variant");
        return;
    }
    // One hover change: look up the plain and the hovered variant and compare them for layout
    // differences. The index wraps around, so the timed loop can count up without limit.
    auto swap = [&](size_t i) {
        const StyleTable* t = tables[i % tables.size()];
        const ComputedStyle* off = t->variantFor(0);
        const ComputedStyle* on = t->variantFor(WidgetStateBits::Hovered);
        return off->layoutDiffers(*on);
    };
    uint64_t allocations = 0;
    {
        // No swap has run before this point, so an allocation made on a table's first swap is
        // counted too. Every collected table is visited once.
        qz::test::ScopedAllocationCounter counter;
        for (size_t i = 0; i < tables.size(); ++i)
            benchmark::DoNotOptimize(swap(i));
        allocations = counter.allocations();
    }
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(swap(i++));
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("a hover swap allocated");
}
BENCHMARK(BM_HoverSwap);

// Rule collection for every widget against css-select's selectAll of the same selectors under node.
void BM_CollectMatchingRulesVersusCssSelect(benchmark::State& state) {
    auto context = makeContext();
    const std::string dir = QZ_CSS_ORACLE_DIR;
    const std::string input = dir + "/bench-select-input.txt";
    {
        // The block closes the stream, and so flushes the file, before node opens it further down.
        std::ofstream out(input);
        out << "T " << scene().nodes.size() << "\n";
        // One line per node in index order, so a parent index refers to an earlier line. The root
        // is written as "-1 QZBox - - -", and a labelled child could be "206 QZLabel icon,flat -
        // -". The dash stands for an empty class list, which would otherwise leave a field
        // missing.
        for (auto& n : scene().nodes)
            out << n->parent << " " << n->type << " " << (n->classes.empty() ? "-" : n->classes) << " - -\n";
        for (const std::string& s : scene().selectors)
            out << "S " << s << "\n";
    }
    MatchedRules rules;
    // Reserved before the clock starts, to keep growth of the list out of the timed rounds.
    rules.reserve(1024);
    double ours = 1e30;
    size_t matched = 0;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            // Reset in each round, so the reported number is the matches of one walk over the tree
            // and not the sum of five.
            matched = 0;
            for (auto& n : scene().nodes) {
                rules.clear();
                context->collectMatchingRules(n->key, rules);
                matched += rules.size();
            }
            ours =
                std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        const std::string command = "node " + dir + "/bench-select.mjs " + input;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[256] = {};
        // Reads at most 255 bytes into a zeroed buffer of 256, so the text always ends in a zero
        // for the string functions below.
        const size_t length = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
        // A pipe that opened is closed here even if it gave no output, because pclose is evaluated
        // before the length is tested. When popen failed, the first test stops the others.
        if (!pipe || pclose(pipe) != 0 || length == 0) {
            state.SkipWithError("the node peer did not run: build css_oracle_install and install node");
            return;
        }
        double peer = 0;
        std::sscanf(std::strstr(buffer, "\"seconds\":") + 10, "%lf", &peer);
        state.counters["engine_ms"] = ours * 1e3;
        state.counters["css_select_ms"] = peer * 1e3;
        // Above 1 means the engine is faster: 0.020 s for the peer against 0.004 s here gives 5.
        state.counters["speedup"] = peer / ours;
        state.counters["rules_matched"] = double(matched);
    }
}
BENCHMARK(BM_CollectMatchingRulesVersusCssSelect)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
