// Type-to-search in a 10 000-item combo box against its peer, a plain loop over std::vector<std::string>
// with an ASCII case-folding prefix compare doing the same searches; heap allocations of pointer moves over
// a 1000-row menu and of key moves in an open drop-down once warm (target: none); and the time of a
// column summary over 10 000 menu items.
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/models/MenuItemSource.h"
#include "qz/platform/KeyCodes.h"
#include "qz/widgets/ShortcutText.h"
#include "qz/widgets/menus/QZComboBox.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qz;

constexpr int kSearchItems = 10000;
constexpr int kQueryLength = 3;

// Five letters of `i` in base 26, the fastest-changing letter first, so that a three-letter prefix names
// one item of the 10 000 and the scans for its one- and two-letter prefixes run a long way; every other
// text is capitalised, so the compare folds case.
std::string searchText(int i) {
    std::string text;
    for (int d = 0; d < 5; ++d, i /= 26)
        text += char('a' + i % 26);
    if (text[1] % 2) text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// The prefixes typed: those of the last two items, in turns, each a letter at a time.
std::vector<std::string> searchQueries() {
    return {searchText(kSearchItems - 1).substr(0, kQueryLength),
            searchText(kSearchItems - 2).substr(0, kQueryLength)};
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

int findByPrefix(const std::vector<std::string>& texts, std::string_view prefix) {
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        if (t.size() < prefix.size()) continue;
        size_t k = 0;
        while (k < prefix.size() && asciiLower(t[k]) == asciiLower(prefix[k]))
            ++k;
        if (k == prefix.size()) return int(i);
    }
    return -1;
}

void BM_TypeToSearchPlainLoop(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int i = 0; i < kSearchItems; ++i)
        texts.push_back(searchText(i));
    const std::vector<std::string> queries = searchQueries();
    size_t turn = 0;
    for (auto _ : state) {
        const std::string& query = queries[turn++ % queries.size()];
        for (size_t typed = 1; typed <= query.size(); ++typed)
            benchmark::DoNotOptimize(findByPrefix(texts, std::string_view(query).substr(0, typed)));
    }
    state.counters["found"] = findByPrefix(texts, queries[0]);
}
BENCHMARK(BM_TypeToSearchPlainLoop);

// The combo box closed with search mode "always": each turn types a query's letters as key characters after
// a pause long enough to start a new search, and selects the item found.
void BM_TypeToSearchComboBox(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    auto* combo = new QZComboBox;
    root->insertChildRelative(combo, ChildRelation::Before, nullptr, 0);
    combo->setRect({0, 0, 200, 24});
    combo->setSearchMode(ComboSearchMode::Always);
    for (int i = 0; i < kSearchItems; ++i)
        combo->appendItem(QZID(i), jx::ImmutableString(searchText(i).c_str()));
    const std::vector<std::string> queries = searchQueries();
    const double pause = currentDefaults().typeAheadReset + 1.0;
    size_t turn = 0;
    for (auto _ : state) {
        const std::string& query = queries[turn++ % queries.size()];
        kit.ui->now += pause;
        for (char c : query) {
            WidgetEvent typed(EventType::KeyChar);
            typed.keyValues[0] = c;
            dispatchEvent(combo, typed);
        }
    }
    state.counters["found"] = double(combo->getValue());
    delete combo;
}
BENCHMARK(BM_TypeToSearchComboBox);

// The pointer sweeping over ten rows of an open 1000-row menu, one move per iteration.
void BM_MenuPointerMoveThousandRows(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 800, 800};
    auto* target = new QZWidget;
    root->insertChildRelative(target, ChildRelation::Before, nullptr, 0);
    target->setRect({10, 10, 40, 20});
    MenuItemSource items;
    for (int i = 0; i < 1000; ++i)
        items.appendItem(
            new MenuItem(jx::ImmutableString(("Item " + std::to_string(i)).c_str()), QZID(i), 0u));
    auto* menu = new QZMenuWindow(target, QZID(0), 0);
    PopupShowRequest request;
    request.source = &items;
    request.visibleRows = 12;
    menu->popup(request);
    for (int i = 0; i < 8; ++i)
        kit.toolkit->frameTick();
    QZListViewVirtual& list = menu->getList();
    const jx::RectT<int32_t> rows = list.getRootRect();
    QZVirtualListRow* first = list.getContainer().rowAt(0);
    QZVirtualListRow* second = list.getContainer().rowAt(1);
    if (!first || !second) {
        state.SkipWithError("the menu shows no rows");
        return;
    }
    const int32_t pitch = second->getRect().y - first->getRect().y;
    auto moveTo = [&](int32_t row) {
        root->invokePointerMove({rows.x + 10, rows.y + row * pitch + pitch / 2}, 0, false);
    };
    for (int sweep = 0; sweep < 3; ++sweep)
        for (int32_t row = 0; row < 10; ++row)
            moveTo(row); // warm
    uint64_t allocations = 0, moves = 0;
    int32_t row = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        moveTo(row);
        allocations += counter.allocations();
        ++moves;
        row = (row + 1) % 10;
    }
    state.counters["allocs/move"] = benchmark::Counter(double(allocations) / double(moves ? moves : 1));
    state.counters["highlighted"] = double(menu->getValue());
    QZBaseWindow::close(menu);
    for (int i = 0; i < 4; ++i)
        kit.toolkit->frameTick();
    root->deleteAllChildren();
}
BENCHMARK(BM_MenuPointerMoveThousandRows);

// Down and Up in turns in the open drop-down of a 200-item combo box, one key press per iteration.
void BM_DropDownKeyMove(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 800, 800};
    auto* combo = new QZComboBox;
    root->insertChildRelative(combo, ChildRelation::Before, nullptr, 0);
    combo->setRect({10, 10, 120, 20});
    for (int i = 0; i < 200; ++i)
        combo->appendItem(QZID(i), jx::ImmutableString(("Entry " + std::to_string(i)).c_str()));
    combo->setSelectedIndex(0, false);
    for (int i = 0; i < 4; ++i)
        kit.toolkit->frameTick();
    QZWidget::setFocus(combo, FocusReason::None, false);
    auto pressKey = [&](uint32_t code) {
        root->invokeKey(root, int32_t(code), 0, 0, true, 0, 0, 0);
        root->invokeKey(root, int32_t(code), 0, 0, false, 0, 0, 0);
    };
    pressKey(KeyCode::Enter);
    for (int i = 0; i < 8; ++i)
        kit.toolkit->frameTick();
    if (!combo->activeMenuWindow()) {
        state.SkipWithError("the drop-down did not open");
        return;
    }
    for (int i = 0; i < 24; ++i)
        pressKey(i % 12 < 6 ? KeyCode::Down : KeyCode::Up); // warm
    uint64_t allocations = 0, presses = 0;
    for (auto _ : state) {
        test::ScopedAllocationCounter counter;
        pressKey(presses % 12 < 6 ? KeyCode::Down : KeyCode::Up);
        allocations += counter.allocations();
        ++presses;
    }
    state.counters["allocs/key"] = benchmark::Counter(double(allocations) / double(presses ? presses : 1));
    delete combo;
    for (int i = 0; i < 4; ++i)
        kit.toolkit->frameTick();
}
BENCHMARK(BM_DropDownKeyMove);

// The summary recomputed over 10 000 items (a sub-menu every 100 rows with ten items); the one check item,
// shortcut and sub-menu that set its bits come last, so nothing ends the walk early.
void BM_ColumnSummaryTenThousandItems(benchmark::State& state) {
    MenuItemSource items;
    int made = 0;
    while (made < 10000 - 3) {
        const ItemIndex at = items.appendItem(new MenuItem(jx::ImmutableString("Item"), QZID(made), 0u));
        ++made;
        if (made % 100 == 0) {
            for (int k = 0; k < 10; ++k, ++made)
                items.appendChild(at, new MenuItem(jx::ImmutableString("Sub"), QZID(made), 0u), false);
        }
    }
    items.appendItem(new MenuItem(jx::ImmutableString("Check"), QZID(1), ItemFlags::kCheckKind1));
    auto* keyed = new MenuItem(jx::ImmutableString("Keyed"), QZID(2), 0u);
    keyed->shortcutKey = packShortcut(69, 1);
    items.appendItem(keyed);
    const ItemIndex last = items.appendItem(new MenuItem(jx::ImmutableString("More"), QZID(3), 0u));
    items.appendChild(last, new MenuItem(jx::ImmutableString("Deep"), QZID(4), 0u), false);
    for (auto _ : state) {
        items.markSummaryDirty();
        benchmark::DoNotOptimize(items.getColumnSummary());
    }
    state.counters["summary"] = items.getColumnSummary();
}
BENCHMARK(BM_ColumnSummaryTenThousandItems);

} // namespace
