// The virtual list's change handling: seeded random batches recorded as a viewer records them, applied under
// each stick mode; afterwards every row shows the child at its number, and the top edge, the bottom edge or
// the rows above the first change stay where they were.
#include "VirtualRowTestHost.h"

#include "qz/models/ItemChangeRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

using qz::test::VirtualRowRig;
using qz::test::VirtualRowTestSource;

// Viewport y of each item that has a row, by id.
std::map<uint32_t, int64_t> changeRowPlaces(const VirtualRowRig& rig) {
    // Keyed by id and not by row number, because a batch shifts the numbers while an item keeps
    // its id.
    std::map<uint32_t, int64_t> places;
    for (int32_t i = 0; i < rig.engine.rowCount(); ++i)
        places[VirtualRowTestSource::idOf(rig.engine.slot(i).item)] = rig.viewportY(i);
    return places;
}

// Slots, container widgets and source children must agree in number and order. The ASSERT macros
// leave only this function, so a caller that wants to stop has to ask HasFatalFailure afterwards.
void expectRowsShowTheirChildren(const VirtualRowRig& rig) {
    const qz::VirtualRowEngine& e = rig.engine;
    ASSERT_EQ(size_t(e.rowCount()), rig.host.container.size());
    for (int32_t i = 0; i < e.rowCount(); ++i) {
        ASSERT_EQ(e.slot(i).widget, rig.host.container[size_t(i)]);
        ASSERT_EQ(e.slot(i).item.row, e.firstRow + i);
        ASSERT_EQ(rig.host.container[size_t(i)]->item, e.slot(i).item)
            << "the row widget answers its own index";
        ASSERT_EQ(VirtualRowTestSource::idOf(e.slot(i).item), rig.source.idAt(e.firstRow + i)) << "row " << i;
        // Rows are stacked without gaps: each starts where the previous one's pitch ends.
        if (i > 0) {
            ASSERT_EQ(e.slot(i).y, e.slot(i - 1).y + e.slot(i - 1).pitch);
        }
    }
}

enum class ChangeKind { Insert, Remove, Change, Hide };

// One random batch: mutates the source silently and records it as the view's notifications would.
struct ChangeScript {
    std::mt19937 rng;
    // Counts up and is never reused, so items from two inserts never share an id.
    uint32_t nextId = 100000;

    // The ranges use the numbering from before the batch. The result is the kind really applied,
    // which can differ from the one drawn.
    ChangeKind apply(VirtualRowRig& rig, qz::ItemChangeRecord& record) {
        auto& ids = rig.source.ids;
        const ChangeKind kind = ChangeKind(rng() % 4);
        const int32_t n = int32_t(ids.size());
        // A short list always grows. This also keeps n above zero for the rest of the function,
        // where it is a divisor.
        if (kind == ChangeKind::Insert || n < 4) {
            qz::IndexRangeSet ranges;
            int32_t at = int32_t(rng() % uint32_t(n + 1));
            for (int k = 0, parts = 1 + int(rng() % 3); k < parts && at <= n; ++k) {
                int32_t count = 1 + int32_t(rng() % 12);
                // Here a pair is a position and a count, unlike the removal below. Positions
                // strictly ascend and do not include the items added by earlier ranges of the
                // batch.
                ranges.push_back({at, count});
                at += 1 + int32_t(rng() % 30);
            }
            record.recordInserted(ranges);
            // Works from the last range to the first, so the earlier positions stay valid. With
            // {2, 3} and {10, 1}, inserting at 2 first would move the old position 10 to 13.
            for (size_t k = ranges.size(); k-- > 0;) {
                std::vector<uint32_t> fresh;
                for (int32_t c = 0; c < ranges[k].second; ++c)
                    fresh.push_back(nextId++);
                ids.insert(ids.begin() + ranges[k].first, fresh.begin(), fresh.end());
            }
            return ChangeKind::Insert;
        }
        if (kind == ChangeKind::Remove) {
            qz::IndexRangeSet ranges;
            int32_t first = int32_t(rng() % uint32_t(n));
            for (int k = 0, parts = 1 + int(rng() % 3); k < parts && first < n; ++k) {
                int32_t last = std::min(n - 1, first + int32_t(rng() % 15));
                // A pair is the first and last row, both included. The next range starts at least
                // two rows after last, so one row or more stays between them: after 5 to 8 the
                // next can begin at 10.
                ranges.push_back({first, last});
                first = last + 2 + int32_t(rng() % 30);
            }
            record.recordRemoved(ranges);
            // Back to front again, for the same reason. The + 1 turns the included last row into
            // the exclusive end that erase takes.
            for (size_t k = ranges.size(); k-- > 0;)
                ids.erase(ids.begin() + ranges[k].first, ids.begin() + ranges[k].second + 1);
            return ChangeKind::Remove;
        }
        int32_t first = int32_t(rng() % uint32_t(n));
        int32_t last = std::min(n - 1, first + int32_t(rng() % 6));
        // The flag is toggled, so a later batch can show a hidden row again. Both this and a plain
        // change are recorded as changed rows, and the number of children stays the same.
        if (kind == ChangeKind::Hide)
            for (int32_t r = first; r <= last; ++r)
                rig.source.flags[ids[size_t(r)]] ^= qz::ItemFlags::kHidden;
        qz::IndexRangeSet changed;
        changed.addRange(first, last);
        record.recordChanged(changed);
        return kind;
    }
};

// One setup of the engine's three switches together with the scroll position the batches start
// from.
struct StickCase {
    const char* name;
    bool stickToTop, stickToBottom, layoutFromBottom;
    int startAt; // 0 top, 1 middle, 2 bottom
};

TEST(VirtualRowChanges, RandomBatchesKeepRowsAndAnchors) {
    const StickCase cases[] = {
        {"top", true, false, false, 0},
        {"bottom", false, true, false, 2},
        {"none in the middle", false, false, false, 1},
        {"none from bottom", false, false, true, 1},
        {"both at the bottom from bottom", true, true, true, 2},
    };
    for (const StickCase& c : cases) {
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            VirtualRowRig rig(400, 300, 40, 3, 5, 1);
            // Heights run from 12 to 34 and depend only on the id, so an item measures the same
            // each time: id 1 gives 7919 % 23 = 7, a height of 19.
            rig.host.heightOf = [](uint32_t id) { return 12 + int32_t(id * 7919 % 23); };
            rig.engine.stickToTop = c.stickToTop;
            rig.engine.stickToBottom = c.stickToBottom;
            rig.engine.layoutFromBottom = c.layoutFromBottom;
            rig.engine.remeasure = 1;
            rig.engine.layoutRows();
            rig.scrollTo(c.startAt == 0   ? 0
                         : c.startAt == 2 ? rig.engine.scroll.maximum
                                          : rig.engine.scroll.maximum / 2);
            rig.scrollTo(rig.engine.scroll.position); // settle the estimate at the ends
            ChangeScript script{std::mt19937(seed)};
            for (int step = 0; step < 40; ++step) {
                // Taken before the batch along with the places, because the promise to check
                // depends on where the list stood when the change arrived. Reading the mode
                // afterwards could pick another rule.
                const qz::StickMode mode = rig.engine.stickMode();
                const auto before = changeRowPlaces(rig);
                const int32_t firstBefore = rig.engine.firstRow;
                const int64_t topBefore = rig.engine.rowCount() ? rig.viewportY(0) : 0;
                qz::ItemChangeRecord record;
                const ChangeKind kind = script.apply(rig, record);
                // The ranges were built in ascending order, so the front one holds the lowest
                // changed row. Rows below that number are the same items before and after the
                // batch.
                const int32_t firstChange = kind == ChangeKind::Remove   ? record.removed.front().first
                                            : kind == ChangeKind::Insert ? record.inserted.front().first
                                                                         : record.changed.front().first;
                rig.engine.applyPendingChanges(record);
                // Applying consumes the record: nothing may be left in it for a second
                // application.
                EXPECT_TRUE(record.isEmpty() && !record.reset);
                expectRowsShowTheirChildren(rig);
                if (HasFatalFailure()) return;
                // Without rows there is no edge to measure. The script goes on and may fill the
                // list again.
                if (rig.engine.rowCount() == 0) continue;
                const int32_t last = rig.engine.rowCount() - 1;
                const int64_t H = rig.engine.viewportHeight();
                // The top edge is checked only if the first item had its row before the batch;
                // topBefore would otherwise belong to some other item.
                if (mode == qz::StickMode::Top && firstBefore == 0) {
                    EXPECT_EQ(rig.engine.firstRow, 0);
                    EXPECT_EQ(rig.viewportY(0), topBefore) << "step " << step;
                } else if (mode == qz::StickMode::Bottom) {
                    // Sticking to the bottom means the source's last child has the last row, and
                    // its lower edge keeps the same distance from the viewport's end whatever was
                    // added or removed.
                    EXPECT_EQ(rig.engine.lastRow, rig.source.count() - 1);
                    EXPECT_EQ(rig.viewportY(last) + rig.engine.slot(last).height, H - 5) << "step " << step;
                } else if (mode == qz::StickMode::None && kind != ChangeKind::Hide) {
                    // Rows of items above the first change keep their places.
                    for (int32_t i = 0; i <= last; ++i) {
                        const uint32_t id = VirtualRowTestSource::idOf(rig.engine.slot(i).item);
                        // An item that had no row before the batch has no old place to compare,
                        // and rows from the first change on are free to move.
                        auto it = before.find(id);
                        if (it == before.end() || rig.engine.firstRow + i >= firstChange) continue;
                        if (rig.engine.scroll.clamped() == 0 ||
                            rig.engine.scroll.clamped() == rig.engine.scroll.maximum)
                            break; // pinned at an end, the list may move
                        EXPECT_EQ(rig.viewportY(i), it->second) << "step " << step << " id " << id;
                    }
                }
            }
        }
    }
}

// A reset drops every row; the next layout rebuilds them at the same scroll position.
TEST(VirtualRowChanges, ResetRebuildsAtTheSamePosition) {
    VirtualRowRig rig(1000, 300, 0);
    rig.scrollTo(5000);
    const int32_t first = rig.engine.firstRow;
    const int64_t y = rig.viewportY(0);
    qz::ItemChangeRecord record;
    record.markReset();
    rig.engine.applyPendingChanges(record);
    // The rows are gone right after the reset. It is the scroll call below, to the position
    // already held, that brings them back.
    EXPECT_EQ(rig.engine.rowCount(), 0);
    EXPECT_FALSE(record.reset);
    rig.scrollTo(5000);
    EXPECT_EQ(rig.engine.firstRow, first);
    EXPECT_EQ(rig.viewportY(0), y);
    expectRowsShowTheirChildren(rig);
}

// A list that was empty and receives more items than fit starts at its end when it sticks to the bottom.
TEST(VirtualRowChanges, FirstFillStartsAtTheEndWhenStickingToTheBottom) {
    struct Case {
        bool stickToTop, stickToBottom, layoutFromBottom, startsAtEnd;
    };
    // With one switch set, that edge wins. With both set, layoutFromBottom decides: the second
    // case starts at 0, the third at the end.
    const Case cases[] = {{false, true, false, true},
                          {true, true, false, false},
                          {true, true, true, true},
                          {false, false, false, false}};
    for (const Case& c : cases) {
        VirtualRowRig rig(0, 200);
        rig.engine.stickToTop = c.stickToTop;
        rig.engine.stickToBottom = c.stickToBottom;
        rig.engine.layoutFromBottom = c.layoutFromBottom;
        qz::ItemChangeRecord record;
        // Position 0 and count 100, recorded while the source is still empty and matched by the
        // loop that fills it.
        qz::IndexRangeSet ranges{{0, 100}};
        record.recordInserted(ranges);
        for (uint32_t i = 1; i <= 100; ++i)
            rig.source.ids.push_back(i);
        rig.engine.applyPendingChanges(record);
        // A hundred rows of 20 make 2000, less the viewport of 200: the list can scroll to 1800,
        // where the cases that start at the end must stand.
        EXPECT_EQ(rig.engine.scroll.maximum, 100 * 20 - 200);
        EXPECT_EQ(rig.engine.scroll.position, c.startsAtEnd ? rig.engine.scroll.maximum : 0);
    }
}

} // namespace
