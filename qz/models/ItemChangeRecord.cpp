// The change record's recording operations and the range-list operations they rest on. Every merge is one
// linear walk over two ordered lists; new lists are built in the thread's scratch arena with room for both
// inputs and given back before the operation returns.
#include "qz/models/ItemChangeRecord.h"

#include "jx/ScratchContainers.h"

#include <algorithm>
#include <span>

namespace qz {

namespace {

using ScratchRangeList = ScratchVector<IndexRange>;

ScratchRangeList scratchRangeList(size_t room) {
    ScratchRangeList list(jx::Arena::current());
    list.reserve(room);
    return list;
}

void replaceRangesWith(IndexRangeSet& set, const ScratchRangeList& list) {
    set.assign(list.begin(), list.end());
}

// Appends {at, count}, or adds the count to the last entry when it has the same at.
template <class List>
void appendInsertionTo(List& list, int32_t at, int32_t count) {
    if (!list.empty() && list.back().first == at) {
        list.back().second += count;
        return;
    }
    list.emplace_back(at, count);
}

// Ascending, disjoint, non-negative [first, last] ranges.
bool isRemovalList(const IndexRangeSet& ranges) {
    if (ranges.unsorted) return false;
    int32_t previousLast = -1;
    for (const IndexRange& r : ranges) {
        if (r.first <= previousLast || r.first > r.second) return false;
        previousLast = r.second;
    }
    return true;
}

// {at, count} entries with at >= 0 ascending and every count at least 1.
bool isInsertionList(const IndexRangeSet& entries) {
    if (entries.unsorted) return false;
    int32_t previousAt = 0;
    for (const IndexRange& e : entries) {
        if (e.first < previousAt || e.second < 1) return false;
        previousAt = e.first;
    }
    return true;
}

bool isUsableRange(const IndexRange& r) {
    return r.first >= 0 && r.first <= r.second;
}

void emptyRecordSets(ItemChangeRecord& record) {
    record.removed.clearAll();
    record.inserted.clearAll();
    record.changed.clearAll();
}

} // namespace

void IndexRangeSet::appendInsertion(int32_t at, int32_t count) {
    appendInsertionTo(*this, at, count);
}

void IndexRangeSet::shiftForInsert(const IndexRangeSet& entries) {
    normalize();
    if (empty() || entries.empty()) return;
    if (back().second < entries.front().first) return;
    if (entries.back().first < front().first) {
        int64_t total = 0;
        for (const IndexRange& e : entries)
            total += e.second;
        for (IndexRange& r : *this) {
            r.first += int32_t(total);
            r.second += int32_t(total);
        }
        return;
    }
    ScratchRangeList out = scratchRangeList(size() + entries.size());
    size_t next = 0;
    int32_t shift = 0;
    for (const IndexRange& r : *this) {
        int32_t start = r.first;
        // Entries at or before the start move the whole rest; entries inside split it.
        while (next < entries.size() && entries[next].first <= r.second) {
            const IndexRange& e = entries[next];
            if (e.first > start) {
                out.emplace_back(start + shift, e.first - 1 + shift);
                start = e.first;
            }
            shift += e.second;
            ++next;
        }
        if (r.second + shift >= 0) out.emplace_back(start + shift, r.second + shift);
    }
    replaceRangesWith(*this, out);
}

void IndexRangeSet::shiftForRemove(const IndexRangeSet& removals) {
    normalize();
    if (empty() || removals.empty()) return;
    IndexRange* ranges = data();
    const size_t count = size();
    size_t read = 0;
    size_t written = 0;
    int32_t removedSoFar = 0;
    // Emitted while a removal is still ahead: joined to the previous range when they now touch.
    auto emitJoining = [&](int32_t first, int32_t last) {
        if (written > 0 && ranges[written - 1].second + 1 >= first) {
            ranges[written - 1].second = std::max(ranges[written - 1].second, last);
            return;
        }
        ranges[written++] = {first, last};
    };
    for (const IndexRange& removal : removals) {
        const int32_t ra = removal.first;
        const int32_t rb = removal.second;
        while (read < count) {
            IndexRange& r = ranges[read];
            if (r.second < ra) {
                emitJoining(r.first - removedSoFar, r.second - removedSoFar);
                ++read;
                continue;
            }
            if (r.first > rb) break;
            if (r.second <= rb) {
                if (r.first < ra) emitJoining(r.first - removedSoFar, ra - 1 - removedSoFar);
                ++read;
                continue;
            }
            // Runs past the removal: wait for the next one, its first placed so that it still lands right
            // once the removal's length is counted.
            r.first = r.first < ra ? r.first + (rb - ra + 1) : rb + 1;
            break;
        }
        removedSoFar += rb - ra + 1;
    }
    for (; read < count; ++read)
        ranges[written++] = {ranges[read].first - removedSoFar, ranges[read].second - removedSoFar};
    truncate(written);
}

void IndexRangeSet::mergeInsertions(const IndexRangeSet& entries) {
    if (entries.empty()) return;
    if (empty()) {
        assign(entries.begin(), entries.end());
        return;
    }
    ScratchRangeList out = scratchRangeList(size() + entries.size());
    size_t block = 0;
    size_t next = 0;
    int32_t before = 0; // new children of the blocks already passed, as they were
    int32_t grown = (*this)[0].second;
    while (block < size() && next < entries.size()) {
        const IndexRange& b = (*this)[block];
        const int32_t p = entries[next].first - before;
        if (p >= b.first && p <= b.first + b.second - 1) {
            grown += entries[next].second;
            ++next;
        } else if (p > b.first) {
            appendInsertionTo(out, b.first, grown);
            before += b.second;
            if (++block < size()) grown = (*this)[block].second;
        } else {
            appendInsertionTo(out, p, entries[next].second);
            ++next;
        }
    }
    for (; block < size(); ++block) {
        appendInsertionTo(out, (*this)[block].first, grown);
        if (block + 1 < size()) grown = (*this)[block + 1].second;
    }
    for (; next < entries.size(); ++next)
        appendInsertionTo(out, entries[next].first - before, entries[next].second);
    replaceRangesWith(*this, out);
}

namespace {

// The core of IndexRangeSet::cancelInsertedRemovals over a removal list held anywhere: compacts `cuts` in
// place and answers how many it keeps.
size_t cancelInserted(IndexRangeSet& inserted, IndexRange* cuts, size_t cutCount) {
    if (cutCount == 0) return 0;
    IndexRange* blocks = inserted.data();
    const size_t blockCount = inserted.size();
    size_t block = 0;
    size_t blocksWritten = 0;
    int32_t before = 0; // new children of the blocks passed, before this removal
    int32_t gone = 0;   // old children removed so far
    int32_t remaining = blockCount ? blocks[0].second : 0;
    auto passBlock = [&]() {
        const IndexRange b = blocks[block];
        if (remaining > 0) {
            const int32_t at = b.first - gone;
            if (blocksWritten > 0 && blocks[blocksWritten - 1].first == at)
                blocks[blocksWritten - 1].second += remaining;
            else
                blocks[blocksWritten++] = {at, remaining};
        }
        before += b.second;
        if (++block < blockCount) remaining = blocks[block].second;
    };
    size_t cutsWritten = 0;
    for (size_t k = 0; k < cutCount; ++k) {
        const int32_t rb = cuts[k].second;
        int32_t position = cuts[k].first;
        while (position <= rb) {
            while (block < blockCount && blocks[block].first + before + blocks[block].second - 1 < position)
                passBlock();
            if (block < blockCount && position >= blocks[block].first + before) {
                // On new children: they leave their block.
                const int32_t upTo = std::min(rb, blocks[block].first + before + blocks[block].second - 1);
                remaining -= upTo - position + 1;
                position = upTo + 1;
                continue;
            }
            // On old children up to the next block: they stay removed, in post-removal positions.
            const int32_t upTo = block < blockCount ? std::min(rb, blocks[block].first + before - 1) : rb;
            const int32_t first = position - before;
            const int32_t last = upTo - before;
            if (cutsWritten > 0 && cuts[cutsWritten - 1].second + 1 == first)
                cuts[cutsWritten - 1].second = last;
            else
                cuts[cutsWritten++] = {first, last};
            gone += last - first + 1;
            position = upTo + 1;
        }
    }
    while (block < blockCount)
        passBlock();
    inserted.truncate(blocksWritten);
    return cutsWritten;
}

// The core of ItemChangeRecord::mergeRemoved.
void mergeRemovedRanges(IndexRangeSet& removed, std::span<const IndexRange> postRemoval) {
    if (postRemoval.empty()) return;
    if (removed.empty()) {
        removed.assign(postRemoval.begin(), postRemoval.end());
        return;
    }
    ScratchRangeList out = scratchRangeList(removed.size() + postRemoval.size());
    size_t r = 0;
    size_t y = 0;
    int32_t shift = 0; // length of the removed base runs passed
    while (r < removed.size() || y < postRemoval.size()) {
        if (r < removed.size()) {
            const IndexRange& base = removed[r];
            const int32_t length = base.second - base.first + 1;
            if (!out.empty() && out.back().second >= base.first - 1) {
                // A run reached by the last range: it grows by the run, wherever its provisional end was.
                out.back().second += length;
                shift += length;
                ++r;
                continue;
            }
            if (y >= postRemoval.size() || postRemoval[y].first + shift >= base.first) {
                out.push_back(base);
                shift += length;
                ++r;
                continue;
            }
        }
        const IndexRange& next = postRemoval[y++];
        const int32_t first = next.first + shift;
        if (!out.empty() && out.back().second >= first - 1)
            out.back().second += next.second - next.first + 1;
        else
            out.emplace_back(first, next.second + shift);
    }
    replaceRangesWith(removed, out);
}

} // namespace

void IndexRangeSet::cancelInsertedRemovals(IndexRangeSet& removals) {
    removals.truncate(cancelInserted(*this, removals.data(), removals.size()));
}

void ItemChangeRecord::mergeRemoved(const IndexRangeSet& postRemoval) {
    mergeRemovedRanges(removed, postRemoval);
}

void ItemChangeRecord::recordChanged(const IndexRangeSet& ranges) {
    if (reset || ranges.empty()) return;
    if (ranges.size() == 1) {
        const IndexRange s = ranges.front();
        if (!isUsableRange(s)) return;
        if (changed.empty()) {
            changed.push_back(s);
            changed.unsorted = ranges.unsorted;
            return;
        }
        IndexRange& last = changed.back();
        if (s.first == last.second + 1) {
            last.second = s.second;
        } else if (s.first > last.second + 1) {
            changed.push_back(s);
        } else if (s.second < last.first) {
            changed.push_back(s);
            changed.unsorted = true;
        } else {
            if (s.second > last.second) last.second = s.second;
            if (s.first < last.first) {
                last.first = s.first;
                changed.unsorted = true;
            }
        }
        return;
    }
    const bool wasEmpty = changed.empty();
    const int32_t lastEnd = wasEmpty ? 0 : changed.back().second;
    bool outOfOrder = ranges.unsorted;
    int32_t previousLast = wasEmpty ? -1 : lastEnd;
    for (const IndexRange& r : ranges) {
        if (!isUsableRange(r)) continue;
        // The first appended range starting at or before the last end makes the set unsorted.
        if (r.first <= previousLast) outOfOrder = true;
        previousLast = r.second;
        changed.push_back(r);
    }
    if (outOfOrder) changed.unsorted = true;
}

void ItemChangeRecord::recordInserted(const IndexRangeSet& entries) {
    if (reset || entries.empty()) return;
    if (!isInsertionList(entries)) {
        markReset();
        return;
    }
    if (!changed.empty()) changed.shiftForInsert(entries);
    if (!inserted.empty())
        inserted.mergeInsertions(entries);
    else
        inserted.assign(entries.begin(), entries.end());
}

void ItemChangeRecord::recordRemoved(const IndexRangeSet& ranges) {
    if (reset || ranges.empty()) return;
    if (!isRemovalList(ranges)) {
        markReset();
        return;
    }
    if (!changed.empty()) changed.shiftForRemove(ranges);
    if (inserted.empty()) {
        if (removed.empty())
            removed.assign(ranges.begin(), ranges.end());
        else
            mergeRemoved(ranges);
        return;
    }
    if (removed.empty()) {
        removed.assign(ranges.begin(), ranges.end());
        inserted.cancelInsertedRemovals(removed);
        return;
    }
    ScratchRangeList postRemoval = scratchRangeList(ranges.size());
    postRemoval.assign(ranges.begin(), ranges.end());
    postRemoval.resize(cancelInserted(inserted, postRemoval.data(), postRemoval.size()));
    mergeRemovedRanges(removed, postRemoval);
}

void ItemChangeRecord::markReset() {
    if (reset) return;
    reset = 1;
    emptyRecordSets(*this);
}

void ItemChangeRecord::clear() {
    reset = 0;
    emptyRecordSets(*this);
}

} // namespace qz
