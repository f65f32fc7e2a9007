// Item models against Qt 5's QStandardItemModel with QPersistentModelIndex in the same run: random
// single-row insertions and removals in a 100 000-item list that holds 1 000 references, and the life of
// one reference (made from an index, asked for its row, released) with 1 000 others alive or none, also
// when it is filed in the registry's table while it lives.
#include "qz/models/StringItemSource.h"

#include <benchmark/benchmark.h>

#ifdef QZ_HAVE_QT
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#endif

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kListSize = 100000;
constexpr int kReferences = 1000;
constexpr int kChanges = 10000;

std::vector<int> randomRows(uint32_t seed, int count, int below) {
    std::mt19937 random(seed);
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(int(random() % uint32_t(below)));
    return rows;
}

void BM_ItemSourceRandomInsertRemove(benchmark::State& state) {
    qz::StringItemSource source;
    for (int i = 0; i < kListSize; ++i)
        source.appendItem(new qz::StringItem("item"), true);
    std::vector<qz::ItemReference> references;
    for (int row : randomRows(1, kReferences, kListSize))
        references.push_back(qz::ItemReference::fromIndex(source.child(row, source.rootIndex())));
    const std::vector<int> rows = randomRows(2, kChanges, kListSize);
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const int row = rows[size_t(i)];
            if (i % 2 == 0) {
                source.insertBefore(source.child(row, source.rootIndex()), new qz::StringItem("new"), false);
            } else {
                source.removeItem(source.child(row, source.rootIndex()), false);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_ItemSourceRandomInsertRemove)->Unit(benchmark::kMillisecond);

#ifdef QZ_HAVE_QT
void BM_QtStandardModelRandomInsertRemove(benchmark::State& state) {
    QStandardItemModel model;
    for (int i = 0; i < kListSize; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("item")));
    std::vector<QPersistentModelIndex> references;
    for (int row : randomRows(1, kReferences, kListSize))
        references.emplace_back(model.index(row, 0));
    const std::vector<int> rows = randomRows(2, kChanges, kListSize);
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const int row = rows[size_t(i)];
            if (i % 2 == 0) {
                model.insertRow(row, new QStandardItem(QStringLiteral("new")));
            } else {
                model.removeRow(row);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_QtStandardModelRandomInsertRemove)->Unit(benchmark::kMillisecond);
#endif

// A list holding `others` live references, and 1024 indexes at random rows for the lives to start from.
struct ReferenceLifeList {
    explicit ReferenceLifeList(int others) {
        for (int i = 0; i < kListSize; ++i)
            source.appendItem(new qz::StringItem("item"), true);
        for (int row : randomRows(1, others, kListSize))
            references.push_back(qz::ItemReference::fromIndex(source.child(row, source.rootIndex())));
        for (int row : randomRows(3, 1024, kListSize))
            indexes.push_back(source.child(row, source.rootIndex()));
    }
    qz::StringItemSource source;
    std::vector<qz::ItemReference> references;
    std::vector<qz::ItemIndex> indexes;
};

void BM_ItemReferenceLife(benchmark::State& state) {
    ReferenceLifeList list(int(state.range(0)));
    const std::vector<qz::ItemIndex>& indexes = list.indexes;
    size_t next = 0;
    for (auto _ : state) {
        qz::ItemReference reference = qz::ItemReference::fromIndex(indexes[next++ & 1023]);
        benchmark::DoNotOptimize(reference.index().row);
        reference.release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemReferenceLife)->ArgName("others")->Arg(kReferences)->Arg(0);

// The same life for a reference that a structural operation meets while it lives (here its node's links
// are asked for): it is keyed in the registry's table and linked under its parent, as every surviving
// reference is at the next batch.
void BM_ItemReferenceLifeFiled(benchmark::State& state) {
    ReferenceLifeList list(int(state.range(0)));
    const std::vector<qz::ItemIndex>& indexes = list.indexes;
    size_t next = 0;
    for (auto _ : state) {
        qz::ItemReference reference = qz::ItemReference::fromIndex(indexes[next++ & 1023]);
        benchmark::DoNotOptimize(reference.node()->parentNode);
        benchmark::DoNotOptimize(reference.index().row);
        reference.release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemReferenceLifeFiled)->ArgName("others")->Arg(kReferences)->Arg(0);

#ifdef QZ_HAVE_QT
void BM_QtPersistentIndexLife(benchmark::State& state) {
    QStandardItemModel model;
    for (int i = 0; i < kListSize; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("item")));
    std::vector<QPersistentModelIndex> references;
    for (int row : randomRows(1, int(state.range(0)), kListSize))
        references.emplace_back(model.index(row, 0));
    const std::vector<int> rows = randomRows(3, 1024, kListSize);
    std::vector<QModelIndex> indexes;
    for (int row : rows)
        indexes.push_back(model.index(row, 0));
    size_t next = 0;
    for (auto _ : state) {
        QPersistentModelIndex reference(indexes[next++ & 1023]);
        benchmark::DoNotOptimize(reference.row());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QtPersistentIndexLife)->ArgName("others")->Arg(kReferences)->Arg(0);
#endif

} // namespace
