// Inflating a parsed 10,000-widget tree against building the same tree in code, and the registry's
// lookup against a plain std::unordered_map of the same names.
#include "qz/base/QZNode.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/WidgetsReader.h"

#include "jx/Hash.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Runs four benchmarks in two pairs, each pair working from the same sizes or names so that the
// times can be set side by side. The tree pair takes its size from these two constants and does
// its parsing or id hashing before the timed loop. Its host widget lives inside the loop, so the
// host's destruction is timed as well. The lookup pair draws its stored names from classNames and
// its keys from probes.
constexpr int kGroups = 100;
constexpr int kPerGroup = 99; // 100 groups of 1 + 99 widgets: 10,000

// The same tree in resource text: each widget with an id, a flag and a gravity.
std::string treeText() {
    std::string text;
    for (int g = 0; g < kGroups; ++g) {
        // One tab marks a key or child of the group, two tabs a key of the inner widget.
        text += "QZGridWidget\n\tid g" + std::to_string(g) + "\n\tgravity all\n";
        for (int i = 0; i < kPerGroup; ++i)
            text +=
                "\tQZWidget\n\t\tid w" + std::to_string(i) + "\n\t\tfocusable true\n\t\tgravity left top\n";
    }
    return text;
}

void BM_InflateParsedTree(benchmark::State& state) {
    qzbench::Toolkit toolkit;
    // Without registered classes the reader would find no entry for the node names and create
    // nothing.
    qz::registerBuiltinWidgetClasses();
    qz::QZNode root;
    root.readData(treeText());
    qz::WidgetsReader* reader = qz::widgetsReader();
    for (auto _ : state) {
        qz::QZWidget host;
        benchmark::DoNotOptimize(reader->inflateChildren(&host, &root, nullptr));
    }
    // 100 * (99 + 1) counts 10,000 widgets per iteration; the host is left out.
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}
BENCHMARK(BM_InflateParsedTree)->Unit(benchmark::kMillisecond);

// The peer: the same widgets, keys and order through the setters.
void BM_BuildTreeInCode(benchmark::State& state) {
    qzbench::Toolkit toolkit;
    std::vector<qz::QZID> groupIds, widgetIds;
    for (int g = 0; g < kGroups; ++g)
        groupIds.push_back(jx::hashId("g" + std::to_string(g)));
    // Widget ids repeat in every group, as in treeText, so 99 hashes serve all 9,900 inner
    // widgets.
    for (int i = 0; i < kPerGroup; ++i)
        widgetIds.push_back(jx::hashId("w" + std::to_string(i)));
    for (auto _ : state) {
        qz::QZWidget host;
        for (int g = 0; g < kGroups; ++g) {
            auto* group = new qz::QZWidget;
            group->setId(groupIds[static_cast<size_t>(g)]);
            group->setGravity(15);
            host.addChildRelative(group, 0, nullptr, 0);
            for (int i = 0; i < kPerGroup; ++i) {
                auto* widget = new qz::QZWidget;
                widget->setId(widgetIds[static_cast<size_t>(i)]);
                widget->changeFlags(qz::WidgetFlags::Focusable, 0);
                widget->setGravity(5);
                group->addChildRelative(widget, 0, nullptr, 0);
            }
        }
        benchmark::DoNotOptimize(host.firstChild());
    }
    state.SetItemsProcessed(state.iterations() * kGroups * (kPerGroup + 1));
}
BENCHMARK(BM_BuildTreeInCode)->Unit(benchmark::kMillisecond);

// 80 names of registry size, looked up in turn; a miss every fifth lookup.
std::vector<std::string> classNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i)
        names.push_back("QZBenchClass" + std::to_string(i * 7919));
    return names;
}

// Indexes 4, 9 and so on up to 79 get an "x", so 16 of the 80 keys miss; the stored names end in a
// digit, so such a key can't match.
std::vector<std::string> probes(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (size_t i = 0; i < names.size(); ++i)
        out.push_back(i % 5 == 4 ? names[i] + "x" : names[i]);
    return out;
}

// Gives add a creator to take; the timed loop only calls find.
qz::QZWidget* createNothing() {
    return nullptr;
}

void BM_RegistryFind(benchmark::State& state) {
    const std::vector<std::string> names = classNames();
    const std::vector<std::string> keys = probes(names);
    qz::WidgetClassRegistry registry;
    for (const std::string& name : names)
        registry.add(name, &createNothing, nullptr, 0, nullptr, 0);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.find(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_RegistryFind);

void BM_UnorderedMapFind(benchmark::State& state) {
    const std::vector<std::string> names = classNames();
    const std::vector<std::string> keys = probes(names);
    // The keys are views into names, which is declared first and so outlives the map.
    std::unordered_map<std::string_view, uint32_t> map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], static_cast<uint32_t>(n));
    size_t i = 0;
    for (auto _ : state) {
        const auto found = map.find(keys[i]);
        benchmark::DoNotOptimize(found == map.end() ? nullptr : &found->second);
        // Wraps from index 79 to 0, which keeps the misses five lookups apart.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_UnorderedMapFind);

} // namespace
