// The selection model against Qt 5.15's QItemSelectionModel over a 100 000-row QStandardItemModel, the
// same gestures on both: scattered ctrl-toggles followed by single-row removals, a shift-extension dragged
// over 50 000 rows, and isSelected against 1 000 committed ranges.
#include "qz/models/ItemSelectionSource.h"
#include "qz/models/bench/BenchListSource.h"
#include "testsupport/BenchSmoke.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A smoke run does a tenth of each gesture over a tenth as long a list.
const int32_t kScale = qz::test::benchSmokeRun() ? 10 : 1;
// The sizes depend on each other: the last committed range starts at (kCommittedRanges - 1) * 100,
// so rows 99900 to 99949 of 100000, or 9900 to 9949 in a smoke run. Dividing all of them by the
// same kScale keeps the ranges and the drag inside the list.
const int32_t kRows = 100000 / kScale;
const int32_t kToggles = 10000 / kScale;
const int32_t kRemovals = 1000 / kScale;
const int32_t kDragRows = 50000 / kScale;
const int32_t kCommittedRanges = 1000 / kScale;
// Not scaled, so a smoke run still makes 10000 probes, now over 10000 rows; the shrinking bound in
// scatteredRows is then 9001 at the last draw, still positive.
constexpr int32_t kProbes = 10000;

// The same pseudo-random rows for both sides.
std::vector<int32_t> scatteredRows(int32_t count, int32_t below, uint32_t seed) {
    std::vector<int32_t> rows;
    rows.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same for
        // a given seed.
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, hence the shift. The bound drops by one
        // every ten draws and must stay above zero, so count / 10 has to be smaller than below.
        rows.push_back(int32_t((seed >> 8) % uint32_t(below - i / 10)));
    }
    return rows;
}

std::unique_ptr<QStandardItemModel> qtModel(int32_t rows) {
    auto model = std::make_unique<QStandardItemModel>();
    // Without a column, index(row, 0) would be invalid for every row and the Qt side would select
    // nothing.
    model->setColumnCount(1);
    model->setRowCount(rows);
    return model;
}

void BM_ToggleThenRemove_Qz(benchmark::State& state) {
    const std::vector<int32_t> toggles = scatteredRows(kToggles, kRows, 7);
    // Each removal shortens the list, so the rows are drawn below the final length. With 100000
    // rows and 1000 removals they stay under 99000, while 99001 rows are still there at the last
    // removal.
    const std::vector<int32_t> removals = scatteredRows(kRemovals, kRows - kRemovals, 11);
    for (auto _ : state) {
        state.PauseTiming();
        // The removals shrink the list, so every iteration needs a new source and selection;
        // building them is kept out of the measured time.
        auto source = std::make_unique<qz::bench::BenchListSource>(kRows);
        auto selection = std::make_unique<qz::ItemSelectionSource>();
        selection->setSource(source.get());
        state.ResumeTiming();
        for (int32_t row : toggles)
            selection->setCurrentItem(source->at(row), qz::SelectOpToggle, qz::SelectReasonClick, false);
        for (int32_t row : removals)
            source->removeRow(row);
        benchmark::DoNotOptimize(selection->isEmpty());
        state.PauseTiming();
        // The selection was given a raw pointer to the source, so it is destroyed first, while the
        // source still exists.
        selection.reset();
        source.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleThenRemove_Qz)->Unit(benchmark::kMillisecond);

void BM_ToggleThenRemove_Qt(benchmark::State& state) {
    // Seeds and bounds equal those of the Qz benchmark, so both sides toggle and remove the same
    // rows in the same order.
    const std::vector<int32_t> toggles = scatteredRows(kToggles, kRows, 7);
    const std::vector<int32_t> removals = scatteredRows(kRemovals, kRows - kRemovals, 11);
    for (auto _ : state) {
        state.PauseTiming();
        auto model = qtModel(kRows);
        auto selection = std::make_unique<QItemSelectionModel>(model.get());
        state.ResumeTiming();
        // A row drawn twice is toggled back off, so fewer rows than kToggles may stay selected.
        for (int32_t row : toggles)
            selection->setCurrentIndex(model->index(row, 0), QItemSelectionModel::Toggle);
        // The selection model is connected to the model's row signals, so this loop times its
        // range updates together with the removal itself.
        for (int32_t row : removals)
            model->removeRow(row);
        benchmark::DoNotOptimize(selection->hasSelection());
        state.PauseTiming();
        selection.reset();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ToggleThenRemove_Qt)->Unit(benchmark::kMillisecond);

void BM_ShiftDrag_Qz(benchmark::State& state) {
    qz::bench::BenchListSource source(kRows);
    qz::ItemSelectionSource selection;
    selection.setSource(&source);
    // A drag changes no rows, so source and selection are shared by all iterations; the replacing
    // click on row 0 starts each one.
    for (auto _ : state) {
        selection.setCurrentItem(source.at(0), qz::SelectOpReplace, qz::SelectReasonClick, false);
        qz::SelectionRangeList range;
        for (int32_t row = 1; row <= kDragRows; ++row) {
            selection.setCurrentItem(source.at(row), qz::SelectOpNone, qz::SelectReasonClick, true);
            // The range always runs from row 0 to the current row, both included, and replaces the
            // previous one, so the list holds a single range at each step.
            range.setSingle(qz::SelectionRangeList::makeRange(source.rootIndex(), 0, row));
            selection.applySelection(range, qz::SelectOpReplace, qz::SelectReasonClick, true);
        }
        // The commit comes once per drag, after the last step, and is part of the measured time.
        selection.commitPending();
        benchmark::DoNotOptimize(selection.isSelected(source.at(kDragRows)));
    }
    // One item is one dragged row, so the reported rate is per extension step.
    state.SetItemsProcessed(int64_t(state.iterations()) * kDragRows);
}
BENCHMARK(BM_ShiftDrag_Qz)->Unit(benchmark::kMillisecond);

void BM_ShiftDrag_Qt(benchmark::State& state) {
    auto model = qtModel(kRows);
    QItemSelectionModel selection(model.get());
    for (auto _ : state) {
        const QModelIndex anchor = model->index(0, 0);
        selection.setCurrentIndex(anchor, QItemSelectionModel::ClearAndSelect);
        for (int32_t row = 1; row <= kDragRows; ++row) {
            const QModelIndex index = model->index(row, 0);
            selection.setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            // ClearAndSelect swaps the whole selection for anchor to index at every step, as the
            // replacing applySelection does on the other side.
            selection.select(QItemSelection(anchor, index), QItemSelectionModel::ClearAndSelect);
        }
        benchmark::DoNotOptimize(selection.isSelected(model->index(kDragRows, 0)));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDragRows);
}
BENCHMARK(BM_ShiftDrag_Qt)->Unit(benchmark::kMillisecond);

// Committed ranges of 50 rows every 100 rows; probes all over the list.
void BM_IsSelected_Qz(benchmark::State& state) {
    qz::bench::BenchListSource source(kRows);
    qz::ItemSelectionSource selection;
    selection.setSource(&source);
    qz::SelectionRangeList ranges;
    for (int32_t i = 0; i < kCommittedRanges; ++i)
        ranges.add(qz::SelectionRangeList::makeRange(source.rootIndex(), i * 100, i * 100 + 49));
    selection.applySelection(ranges, qz::SelectOpReplace, qz::SelectReasonUnknown, false);
    selection.commitPending();
    const std::vector<int32_t> probes = scatteredRows(kProbes, kRows, 5);
    // The indexes are looked up before the timed loop, so it measures isSelected and not the
    // source's lookup.
    std::vector<qz::ItemIndex> indexes;
    for (int32_t row : probes)
        indexes.push_back(source.at(row));
    for (auto _ : state) {
        int32_t hits = 0;
        for (const qz::ItemIndex& index : indexes)
            hits += selection.isSelected(index);
        // Using the sum keeps the compiler from dropping the queries whose results nothing else
        // reads.
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(BM_IsSelected_Qz);

void BM_IsSelected_Qt(benchmark::State& state) {
    auto model = qtModel(kRows);
    QItemSelectionModel selection(model.get());
    QItemSelection ranges;
    for (int32_t i = 0; i < kCommittedRanges; ++i)
        ranges.select(model->index(i * 100, 0), model->index(i * 100 + 49, 0));
    selection.select(ranges, QItemSelectionModel::ClearAndSelect);
    const std::vector<int32_t> probes = scatteredRows(kProbes, kRows, 5);
    // A QModelIndex stays usable only while the model is unchanged; nothing alters it after this
    // point.
    std::vector<QModelIndex> indexes;
    for (int32_t row : probes)
        indexes.push_back(model->index(row, 0));
    for (auto _ : state) {
        int32_t hits = 0;
        for (const QModelIndex& index : indexes)
            hits += selection.isSelected(index);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProbes);
}
BENCHMARK(BM_IsSelected_Qt);

} // namespace
