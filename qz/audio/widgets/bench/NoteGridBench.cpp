// The note grid at its limit: a 1024-note paint and a drag step with their heap allocations once warm,
// and the model's sort and overlap trim after moving 512 of 1024 notes, in turns with std::stable_sort
// and an all-pairs trim (the peer) on the same lists.
#include "qz/audio/analysis/NoteGridModel.h"
#include "qz/audio/widgets/QZNoteGrid.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/graphics/render/DrawList.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using namespace qz;

// 1024 notes over eight bars at 16 rows' worth of pitches around middle C, every other one selected.
NoteGridModel fullNoteModel(uint32_t seed) {
    // A fixed seed gives the same notes in each run. Starts lie in 0 to 7999, lengths in 1 to 400
    // and pitches in 52 to 67, so many notes overlap on the same pitch.
    NoteGridModel m;
    std::mt19937 rng(seed);
    for (int i = 0; i < NoteGridModel::kNoteLimit; ++i) {
        Note n;
        n.start = int64_t(rng() % 8000);
        n.length = 1 + int64_t(rng() % 400);
        n.pitch = int16_t(52 + rng() % 16);
        n.velocity = uint8_t(1 + rng() % 127);
        n.selected = uint8_t(i % 2);
        // The ids are unique, which lets the sort and trim benchmark tell exactly which notes
        // survived.
        n.id = m.nextId++;
        m.notes.push_back(n);
    }
    m.sortNotes();
    return m;
}

void BM_NoteGridPaint1024Notes(benchmark::State& state) {
    qzbench::Toolkit kit;
    QZWidget* root = kit.ui->viewports.getMainViewportRoot();
    root->rect = {0, 0, 1600, 800};
    pmw::Context* graphics = kit.ui->retainedLists.context();
    DrawList list;
    list.listHandle = graphics->createList(0);
    NoteGridModel model = fullNoteModel(7);
    auto* grid = new QZNoteGrid;
    root->insertChildRelative(grid, ChildRelation::Before, nullptr, 0);
    grid->setRect({0, 0, 1600, 800});
    grid->model = &model;
    // At 0.2 pixels per tick the 1600-pixel width spans 8000 ticks, the whole range of the
    // generated starts.
    grid->view.pixelsPerTick = 0.2;
    grid->view.gridTicks = 100;
    grid->view.scrollY = 52 * 12;
    grid->cursorTick = 400;
    grid->playheadTick = 900;
    const jx::RectT<int32_t> clip{0, 0, 1600, 800};
    const auto paint = [&] {
        list.clear();
        grid->onPaint(&list, {}, clip);
    };
    // Painting once before counting keeps the one-time growth of buffers out of the average.
    paint(); // the first frame
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 16; ++i)
            paint();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        paint();
    state.counters["allocs/paint"] = double(allocations) / 16.0;
    // The grid holds a plain pointer to the local model. The root belongs to the toolkit, which
    // outlives both model and list, so the grid is detached and deleted here, before they go.
    grid->model = nullptr;
    list.clear();
    graphics->destroyList(list.listHandle);
    root->deleteAllChildren();
}
BENCHMARK(BM_NoteGridPaint1024Notes);

void BM_NoteGridDragStep(benchmark::State& state) {
    NoteGridModel model = fullNoteModel(11);
    model.beginGesture();
    int step = 0;
    const auto drag = [&] {
        ++step;
        // The arguments cycle through -1 to 1 and through -150 to 150 in steps of 50: the first
        // calls pass (0, -100), (1, -50) and (-1, 0). Consecutive calls therefore differ, and the
        // pattern repeats after 21 steps.
        model.dragMove(step % 3 - 1, int64_t(step % 7) * 50 - 150);
    };
    drag(); // the first frame
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 64; ++i)
            drag();
        allocations = counter.allocations();
    }
    for (auto _ : state)
        drag();
    state.counters["allocs/step"] = double(allocations) / 64.0;
}
BENCHMARK(BM_NoteGridDragStep);

// The peer: the library's stable sort and, for every selected note in list order, a pass over all notes.
void peerSortAndTrim(std::vector<Note>& notes, std::vector<uint8_t>& removed) {
    // Selected notes also trim each other, so the list order decides the outcome; stability keeps
    // notes with equal start and pitch in their previous order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
    });
    removed.assign(notes.size(), 0);
    for (size_t w = 0; w < notes.size(); ++w) {
        if (!notes[w].selected || removed[w]) continue;
        // The bounds are read when the note's turn comes, so cuts made by earlier selected notes
        // count.
        const int64_t s = notes[w].start, e = notes[w].end();
        for (size_t j = 0; j < notes.size(); ++j) {
            Note& o = notes[j];
            // Ranges are half-open, so notes that merely touch do not overlap.
            if (j == w || removed[j] || o.pitch != notes[w].pitch || !(o.start < e && s < o.end())) continue;
            // Against a selected note over [100, 200), [50, 150) is cut to [50, 100), [120, 180)
            // is removed and [150, 260) becomes [200, 260). A note that reaches past both sides,
            // such as [50, 300), keeps only its head, [50, 100).
            if (o.start < s) {
                o.length = s - o.start;
            } else if (o.end() <= e) {
                removed[j] = 1;
            } else {
                // The length must shrink before the start moves, since the cut is computed from
                // the old start.
                o.length -= e - o.start;
                o.start = e;
            }
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < notes.size(); ++i)
        if (!removed[i]) notes[kept++] = std::move(notes[i]);
    notes.resize(kept);
}

void BM_NoteSortTrimOverPeerInTurns(benchmark::State& state) {
    // 512 of 1024 notes moved by 300 ticks, as a drag leaves them before its sort and trim.
    NoteGridModel moved = fullNoteModel(3);
    for (Note& n : moved.notes)
        if (n.selected) n.start += 300;
    NoteGridModel ours = moved;
    std::vector<Note> peer = moved.notes;
    std::vector<uint8_t> removed;
    ours.sortNotes();
    ours.trimOverlapsOfSelected();
    peerSortAndTrim(peer, removed);
    // The sizes are compared first because std::equal takes its length from the peer's list alone
    // and would otherwise read past a shorter one.
    const bool same =
        ours.notes.size() == peer.size() &&
        std::equal(peer.begin(), peer.end(), ours.notes.begin(), [](const Note& a, const Note& b) {
            return a.id == b.id && a.start == b.start && a.length == b.length;
        });
    if (!same) {
        state.SkipWithError("the peer's result differs");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{}, peerTime{};
    int64_t turns = 0;
    for (auto _ : state) {
        // Each turn starts from the unsorted, untrimmed notes again; the copies stay outside the
        // clock readings.
        ours.notes = moved.notes;
        auto t0 = Clock::now();
        ours.sortNotes();
        ours.trimOverlapsOfSelected();
        auto t1 = Clock::now();
        peer = moved.notes;
        auto t2 = Clock::now();
        peerSortAndTrim(peer, removed);
        auto t3 = Clock::now();
        oursTime += t1 - t0;
        peerTime += t3 - t2;
        ++turns;
        benchmark::DoNotOptimize(ours.notes.data());
        benchmark::DoNotOptimize(peer.data());
    }
    const double oursNs = std::chrono::duration<double, std::nano>(oursTime).count() / double(turns);
    const double peerNs = std::chrono::duration<double, std::nano>(peerTime).count() / double(turns);
    state.counters["ours_ns"] = oursNs;
    state.counters["peer_ns"] = peerNs;
    // Above 1 the model's own sort and trim is the faster one. The benchmark's regular time covers
    // both sides and the copies, so only these counters compare them.
    state.counters["peer/ours"] = peerNs / oursNs;
}
BENCHMARK(BM_NoteSortTrimOverPeerInTurns);

} // namespace
