// Type-to-search in a 10 000-item string source against a plain loop over std::vector<std::string> with
// the same ASCII case-folded prefix compare, in the same run; and the menu source's column summary over
// 10 000 items (a tree of 100 sub-menus of 99 items each).
#include "qz/models/MenuItemSource.h"
#include "qz/models/StringItemSource.h"
#include "qz/models/TypeAheadSearch.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kSearchItems = 10000;

// "Item 00000" .. "Item 09999".
std::string searchItemText(int i) {
    std::string text = "Item " + std::to_string(100000 + i).substr(1);
    return text;
}

bool peerStartsWithFolded(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Types "item 099" one key at a time within the pause; the last prefix is found near the end of the list.
const char kTyped[] = "item 099";

void BM_TypeAheadInStringSource(benchmark::State& state) {
    qz::StringItemSource source;
    for (int i = 0; i < kSearchItems; ++i)
        source.appendItem(new qz::StringItem(jx::ImmutableString::fromView(searchItemText(i))), true);
    qz::TypeAheadBuffer buffer;
    qz::TypeAheadSearch search(buffer);
    double now = 0.0;
    for (auto _ : state) {
        now += 10.0; // a pause: every round starts a new search
        for (const char* key = kTyped; *key; ++key) {
            const qz::TypeAheadResult result =
                search.onKey(source.rootIndex(), false, uint32_t(*key), now, 1.0);
            benchmark::DoNotOptimize(result.found.row);
        }
    }
}
BENCHMARK(BM_TypeAheadInStringSource)->Unit(benchmark::kMicrosecond);

void BM_TypeAheadPlainVectorLoop(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int i = 0; i < kSearchItems; ++i)
        texts.push_back(searchItemText(i));
    std::string prefix;
    for (auto _ : state) {
        prefix.clear();
        for (const char* key = kTyped; *key; ++key) {
            prefix.push_back(*key);
            int found = -1;
            for (size_t i = 0; i < texts.size(); ++i) {
                if (!texts[i].empty() && peerStartsWithFolded(texts[i], prefix)) {
                    found = int(i);
                    break;
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
}
BENCHMARK(BM_TypeAheadPlainVectorLoop)->Unit(benchmark::kMicrosecond);

void BM_MenuColumnSummary10000(benchmark::State& state) {
    qz::MenuItemSource menu;
    for (int group = 0; group < 100; ++group) {
        const qz::ItemIndex parent = menu.appendItem(new qz::MenuItem("group", 0u), true);
        for (int i = 0; i < 99; ++i)
            menu.appendChild(parent, new qz::MenuItem("entry", 0u), true);
    }
    for (auto _ : state) {
        menu.markSummaryDirty();
        benchmark::DoNotOptimize(menu.getColumnSummary());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MenuColumnSummary10000)->Unit(benchmark::kMicrosecond);

} // namespace
