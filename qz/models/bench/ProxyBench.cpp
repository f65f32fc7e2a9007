// The filter and sort proxy against Qt 5's QSortFilterProxyModel (dynamic sort filter on, fixed-string
// case-insensitive filter) over a 100 000-row QStandardItemModel, in the same run: narrowing and widening
// the filter, sorting by a text column both ways, single inserts into the sorted and filtered proxy, and
// value changes that move rows.
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <benchmark/benchmark.h>

#ifdef QZ_HAVE_QT
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#endif

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Times filtering, sorting, inserting and changing texts in a proxy over a large flat list, with a
// Qt counterpart for each case when QZ_HAVE_QT is defined. Both sides draw texts and rows from the
// same seeds, so they are given the same work. Each toolkit case starts a context, fills a
// ProxyBenchSource and connects a proxy before the timed loop. The order of the locals matters:
// they are destroyed in reverse, so the proxy goes before its source and the source before the
// toolkit.
constexpr int kProxyRows = 100000;
constexpr int kProxyChanges = 1000;

std::string proxyBenchText(std::mt19937& random) {
    std::string text;
    // The remainder is 0 to 5, so texts have 4 to 9 letters.
    const int length = 4 + int(random() % 6);
    for (int i = 0; i < length; ++i)
        text.push_back(char('a' + random() % 26));
    return text;
}

// One generator runs through the whole list, so a seed and a count fix every text; changing how
// many numbers a text draws changes all the texts after it.
std::vector<std::string> proxyBenchTexts(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(proxyBenchText(random));
    return texts;
}

// A started toolkit with one UI context: the proxy's message handler needs one.
struct ProxyBenchToolkit {
    // The toolkit must be started with its backend before a UI context is created from it and
    // started in turn.
    ProxyBenchToolkit() {
        toolkit = qz::toolkitContext();
        toolkit->start(&backend, nullptr, {});
        ui = toolkit->createUIContext(0);
        ui->start();
    }
    // Undoes the constructor in reverse; the backend is a member, so it still exists while
    // shutdown runs.
    ~ProxyBenchToolkit() {
        ui->stop();
        toolkit->destroyUIContext(ui);
        toolkit->shutdown();
    }
    qz::testing::HeadlessBackend backend;
    qz::ToolkitContext* toolkit = nullptr;
    qz::UIContext* ui = nullptr;
};

// A flat list of texts with stable item handles; changes go through the source's batches. Records live in a
// deque that only grows, so the row array holds plain pointers and opening it up is one memmove.
class ProxyBenchSource : public qz::ItemSource {
public:
    // Growing a deque at its end leaves references to its elements valid, so the stored pointers
    // survive later insertions.
    explicit ProxyBenchSource(const std::vector<std::string>& texts) {
        for (const std::string& text : texts)
            items.push_back(&storage.emplace_back(text));
    }
    // Viewers are detached while this class's overrides can still be called.
    ~ProxyBenchSource() override { detachViewers(); }

    void insertText(int32_t row, const std::string& text) {
        beginInsertItems(rootIndex(), qz::IndexRangeSet{{row, 1}});
        // The record always goes to the end of the storage; only its pointer is placed at the
        // wanted row, so existing handles keep their addresses.
        items.insert(items.begin() + row, &storage.emplace_back(text));
        endInsertItems();
    }
    void removeLast(int32_t count) {
        const int32_t size = int32_t(items.size());
        // The removal range names its first and last row, both included: with 101000 rows and a
        // count of 1000 it is 100000 to 100999. The count must not exceed the size.
        beginRemoveItems(rootIndex(), qz::IndexRangeSet{{size - count, size - 1}});
        // Only the row pointers are dropped. The records stay in the storage, which therefore
        // keeps growing over the rounds of the insert benchmark.
        items.resize(size_t(size - count));
        endRemoveItems();
    }
    void setText(int32_t row, const std::string& text) {
        // The new text is stored before the notification, so a viewer that reads the value in
        // response gets the new one.
        items[size_t(row)]->text = jx::ImmutableString::fromView(text);
        notifyItemChanged(child(row, rootIndex()));
    }

    qz::Value value(const qz::ItemIndex& index, int32_t) const override {
        qz::Value v;
        // The cast below needs an index made by child, whose handle is an Item; an invalid or root
        // index gets a default Value instead.
        if (index.isValid() && !qz::isRootIndex(index))
            v.setString(static_cast<const Item*>(index.item)->text);
        return v;
    }
    qz::ItemIndex child(int32_t row, const qz::ItemIndex& parentIndex) const override {
        // The shared range check for all navigation: row -1 before the first item and row size()
        // after the last both give an invalid index.
        if (!qz::isRootIndex(parentIndex) || row < 0 || row >= int32_t(items.size())) return {};
        return {items[size_t(row)], const_cast<ProxyBenchSource*>(this), row, 0};
    }
    qz::ItemIndex nextSibling(const qz::ItemIndex& index) const override {
        return index.isValid() && !qz::isRootIndex(index) ? child(index.row + 1, parentOf())
                                                          : qz::ItemIndex{};
    }
    qz::ItemIndex previousSibling(const qz::ItemIndex& index) const override {
        return index.isValid() && !qz::isRootIndex(index) ? child(index.row - 1, parentOf())
                                                          : qz::ItemIndex{};
    }
    qz::ItemIndex parent(const qz::ItemIndex& index) const override {
        return index.isValid() && !qz::isRootIndex(index) ? parentOf() : qz::ItemIndex{};
    }
    qz::ItemIndex firstChild(const qz::ItemIndex& parentIndex) const override {
        return child(0, parentIndex);
    }
    qz::ItemIndex lastChild(const qz::ItemIndex& parentIndex) const override {
        return child(int32_t(items.size()) - 1, parentIndex);
    }
    int32_t childCount(const qz::ItemIndex& parentIndex) const override {
        return qz::isRootIndex(parentIndex) ? int32_t(items.size()) : 0;
    }
    bool hasChildren(const qz::ItemIndex& parentIndex) const override { return childCount(parentIndex) > 0; }
    int32_t size() const { return int32_t(items.size()); }

private:
    struct Item {
        explicit Item(const std::string& text) : text(jx::ImmutableString::fromView(text)) {}
        jx::ImmutableString text;
    };
    qz::ItemIndex parentOf() const { return qz::rootIndexOf(const_cast<ProxyBenchSource*>(this)); }
    std::deque<Item> storage;
    std::vector<Item*> items;
};

void BM_ProxyFilterNarrowWiden(benchmark::State& state) {
    ProxyBenchToolkit toolkit;
    ProxyBenchSource source(proxyBenchTexts(1, kProxyRows));
    qz::ProxySourceFilterSort proxy;
    proxy.setInput(&source);
    // Set before timing, so that every round starts from the "a" filter, the state in which the
    // previous round ended.
    proxy.setFilterText(jx::ImmutableString("a"));
    for (auto _ : state) {
        proxy.setFilterText(jx::ImmutableString("ab"));
        proxy.setFilterText(jx::ImmutableString("a"));
    }
    // Using the resulting row count keeps the filter work observable to the optimizer.
    benchmark::DoNotOptimize(proxy.childCount(proxy.rootIndex()));
}
BENCHMARK(BM_ProxyFilterNarrowWiden)->Unit(benchmark::kMillisecond);

void BM_ProxySortAscendingDescending(benchmark::State& state) {
    ProxyBenchToolkit toolkit;
    ProxyBenchSource source(proxyBenchTexts(2, kProxyRows));
    qz::ProxySourceFilterSort proxy;
    proxy.setInput(&source);
    for (auto _ : state) {
        // The two calls ask for opposite orders, so neither finds the rows already arranged as it
        // wants them.
        proxy.sort(1, 0);
        proxy.sort(2, 0);
    }
}
BENCHMARK(BM_ProxySortAscendingDescending)->Unit(benchmark::kMillisecond);

void BM_ProxySingleInserts(benchmark::State& state) {
    ProxyBenchToolkit toolkit;
    ProxyBenchSource source(proxyBenchTexts(3, kProxyRows));
    qz::ProxySourceFilterSort proxy;
    proxy.setInput(&source);
    // Sort and filter are both active before timing, so each insert has to be tested against the
    // filter and, if accepted, given its sorted place.
    proxy.sort(1, 0);
    proxy.setFilterText(jx::ImmutableString("a"));
    const std::vector<std::string> texts = proxyBenchTexts(4, kProxyChanges);
    // The generator lives outside the loop, so later rounds insert the same texts at different
    // rows.
    std::mt19937 random(5);
    for (auto _ : state) {
        // The extra one allows appending: with 100000 rows the position is 0 to 100000, and the
        // range widens with each insert.
        for (int i = 0; i < kProxyChanges; ++i)
            source.insertText(int32_t(random() % uint32_t(source.size() + 1)), texts[size_t(i)]);
        state.PauseTiming();
        // Brings the row count back to 100000 outside the timing, so rounds don't get slower as
        // the list grows. The last rows go, which need not be the ones just inserted.
        source.removeLast(kProxyChanges);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProxyChanges);
}
BENCHMARK(BM_ProxySingleInserts)->Unit(benchmark::kMillisecond);

void BM_ProxyMovingChanges(benchmark::State& state) {
    ProxyBenchToolkit toolkit;
    ProxyBenchSource source(proxyBenchTexts(6, kProxyRows));
    qz::ProxySourceFilterSort proxy;
    proxy.setInput(&source);
    // Without a sort order a changed text would have no reason to move its row.
    proxy.sort(1, 0);
    const std::vector<std::string> texts = proxyBenchTexts(7, kProxyChanges);
    std::mt19937 random(8);
    // Changes replace texts and never add rows, so the fixed row count bounds the draw. Texts stay
    // changed from one round to the next.
    for (auto _ : state)
        for (int i = 0; i < kProxyChanges; ++i)
            source.setText(int32_t(random() % kProxyRows), texts[size_t(i)]);
    state.SetItemsProcessed(state.iterations() * kProxyChanges);
}
BENCHMARK(BM_ProxyMovingChanges)->Unit(benchmark::kMillisecond);

#ifdef QZ_HAVE_QT
// The model is declared before the proxy and so is destroyed after it.
struct QtProxyRig {
    explicit QtProxyRig(uint32_t seed) {
        for (const std::string& text : proxyBenchTexts(seed, kProxyRows))
            model.appendRow(new QStandardItem(QString::fromStdString(text)));
        // Dynamic sorting makes the Qt proxy re-sort and re-filter when the model changes, which
        // the insert and change cases depend on.
        proxy.setDynamicSortFilter(true);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(0);
        // Connected last, once the model is filled and the filter settings are in place, so the
        // proxy doesn't follow each append.
        proxy.setSourceModel(&model);
    }
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
};

void BM_QtProxyFilterNarrowWiden(benchmark::State& state) {
    QtProxyRig rig(1);
    rig.proxy.setFilterFixedString(QStringLiteral("a"));
    for (auto _ : state) {
        rig.proxy.setFilterFixedString(QStringLiteral("ab"));
        rig.proxy.setFilterFixedString(QStringLiteral("a"));
    }
    benchmark::DoNotOptimize(rig.proxy.rowCount());
}
BENCHMARK(BM_QtProxyFilterNarrowWiden)->Unit(benchmark::kMillisecond);

void BM_QtProxySortAscendingDescending(benchmark::State& state) {
    QtProxyRig rig(2);
    for (auto _ : state) {
        rig.proxy.sort(0, Qt::AscendingOrder);
        rig.proxy.sort(0, Qt::DescendingOrder);
    }
}
BENCHMARK(BM_QtProxySortAscendingDescending)->Unit(benchmark::kMillisecond);

void BM_QtProxySingleInserts(benchmark::State& state) {
    QtProxyRig rig(3);
    // Qt keeps the source order until a sort column is chosen; from here on dynamic sorting places
    // new rows.
    rig.proxy.sort(0, Qt::AscendingOrder);
    rig.proxy.setFilterFixedString(QStringLiteral("a"));
    const std::vector<std::string> texts = proxyBenchTexts(4, kProxyChanges);
    std::mt19937 random(5);
    for (auto _ : state) {
        // The model takes ownership of each new item, so the removal below also deletes items.
        for (int i = 0; i < kProxyChanges; ++i)
            rig.model.insertRow(int(random() % uint32_t(rig.model.rowCount() + 1)),
                                new QStandardItem(QString::fromStdString(texts[size_t(i)])));
        state.PauseTiming();
        // removeRows takes a first row and a count, not a last row: 101000 rows give a start of
        // 100000 and a count of 1000.
        rig.model.removeRows(rig.model.rowCount() - kProxyChanges, kProxyChanges);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProxyChanges);
}
BENCHMARK(BM_QtProxySingleInserts)->Unit(benchmark::kMillisecond);

void BM_QtProxyMovingChanges(benchmark::State& state) {
    QtProxyRig rig(6);
    rig.proxy.sort(0, Qt::AscendingOrder);
    const std::vector<std::string> texts = proxyBenchTexts(7, kProxyChanges);
    std::mt19937 random(8);
    // setText makes the model report the change, and the sorted proxy then moves the row within
    // the same timed call.
    for (auto _ : state)
        for (int i = 0; i < kProxyChanges; ++i)
            rig.model.item(int(random() % kProxyRows))->setText(QString::fromStdString(texts[size_t(i)]));
    state.SetItemsProcessed(state.iterations() * kProxyChanges);
}
BENCHMARK(BM_QtProxyMovingChanges)->Unit(benchmark::kMillisecond);
#endif

} // namespace
