// The mirror-model property test: random insertions, removals, sorts, clears and nested batches on a
// string source holding up to 300 references. After every step each reference must name the position of
// its item's id in a plain vector kept beside the source, and a viewer that replays the notifications must
// hold the same list. Every sorted order is checked against Python's sorted() over the texts' UTF-8 bytes.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

namespace qz::testing {
namespace {

// Maps an invalid index to 0, a value no item here carries because nextId starts at 1, so a
// missing item shows up as a wrong id in a comparison.
uint32_t idOf(const ItemIndex& index) {
    return index.isValid() ? index.source->itemId(index) : 0;
}

std::vector<uint32_t> idsInSource(StringItemSource& source) {
    std::vector<uint32_t> ids;
    for (ItemIndex at = source.firstChild(source.rootIndex()); at.isValid(); at = source.nextSibling(at))
        ids.push_back(idOf(at));
    return ids;
}

// Keeps the ids of the top-level items from the notifications alone, re-reading the source only where a
// view would (after a reset or a reorder).
class MirrorViewer : public ItemSourceViewer {
public:
    // The replayed list. Outside a reset, a reorder or a change of source it is altered only by
    // onInsertEnd and onRemoveEnd, so a wrong row or count in a notification leaves it different
    // from the mirror.
    std::vector<uint32_t> ids;

    void onSourceDestroyed() override {}
    void onSourceChanging(ItemSource*, ItemWidgetDelegate*) override {}
    void onSourceChanged() override { rebuild(); }
    // Resets and reorders share one depth counter because either can wrap the other. While it is
    // above 0, insert and remove notifications are ignored, since the outermost end re-reads the
    // whole list anyway.
    void onResetBegin() override { ++rereadDepth; }
    void onResetEnd() override { endReread(); }
    void onReorderBegin(ItemReferenceSpan) override { ++rereadDepth; }
    void onReorderEnd(ItemReferenceSpan) override { endReread(); }
    void onItemsChanged(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onRemoveBegin(const ItemIndex&, const IndexRangeSet&) override {}
    // Each pair is a row in the old list and a number of new items. For {2,3},{5,1} the first pair
    // fills rows 2 to 4; before is then 3, so the second lands on row 8. The pairs have to be
    // taken in ascending order for that sum to hold.
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& pairs) override {
        if (rereadDepth > 0 || !isRootIndex(parent)) return;
        int32_t before = 0;
        for (const IndexRange& pair : pairs) {
            for (int32_t k = 0; k < pair.second; ++k) {
                const int32_t row = pair.first + before + k;
                // The notification carries no ids, so they are read from the source at the final
                // row, which works because the new items are already in place when the end
                // arrives.
                ids.insert(ids.begin() + row, idOf(getSource()->child(row, parent)));
            }
            before += pair.second;
        }
    }
    void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override {
        if (rereadDepth > 0 || !isRootIndex(parent)) return;
        // Ranges name old rows with the last one included. Erasing from the back keeps the earlier
        // ranges correct: with {1,2},{5,5}, row 5 goes first and rows 1 to 2 have not moved.
        for (size_t i = ranges.size(); i-- > 0;)
            ids.erase(ids.begin() + ranges[i].first, ids.begin() + ranges[i].second + 1);
    }

private:
    void endReread() {
        if (--rereadDepth == 0) rebuild();
    }
    void rebuild() {
        ids =
            getSource() ? idsInSource(*static_cast<StringItemSource*>(getSource())) : std::vector<uint32_t>{};
    }
    int32_t rereadDepth = 0;
};

// One sort to be judged later. The ids and texts are kept in their order before the sort, because
// a stable sort must leave equal texts in that order. Order 1 is ascending and 2 descending.
struct SortRecord {
    int32_t order;
    std::vector<std::pair<uint32_t, std::string>> before;
    std::vector<uint32_t> after;
};

class MirrorRun {
public:
    explicit MirrorRun(uint32_t seed) : random(seed) { viewer.setSource(&source); }
    // References are dropped and the viewer detached while the source still exists. The members
    // are also declared so that the source is destroyed after the viewer and the references.
    ~MirrorRun() {
        references.clear();
        viewer.setSource(nullptr);
    }

    void step() {
        // One roll picks the operation: 30% batch inserts, 20% batch removals, 8% sorts, 2%
        // clears, 8% nested resets, 6% nested reorders, and 13% each for single inserts and
        // removals.
        const int32_t what = pick(0, 99);
        if (what < 30)
            insertBatch();
        else if (what < 50)
            removeBatch();
        else if (what < 58)
            sortTopLevel();
        else if (what < 60)
            clearAll();
        else if (what < 68)
            nestedReset();
        else if (what < 74)
            nestedReorder();
        else if (what < 87)
            singleInsert();
        else
            singleRemove();
        // New references are taken after the change, so check() sees them fresh in this step and
        // then following the changes of later steps.
        churnReferences();
    }

    // Compares source, mirror, viewer and every reference.
    void check(int32_t stepNumber) {
        SCOPED_TRACE("step " + std::to_string(stepNumber));
        // These two come first because the reference checks below rely on the mirror. A failed
        // ASSERT leaves only this method, so the caller has to look for a fatal failure itself.
        ASSERT_EQ(idsInSource(source), mirror);
        ASSERT_EQ(viewer.ids, mirror);
        EXPECT_EQ(source.batchDepth(), 0);
        for (const auto& [reference, id] : references) {
            // Ids are never reused, so an id absent from the mirror means its item was removed and
            // the reference must have become invalid. The id 0 written by nestedReset is never
            // found and takes the same path.
            const auto at = std::find(mirror.begin(), mirror.end(), id);
            if (at == mirror.end()) {
                ASSERT_FALSE(reference.isValid()) << "id " << id;
                continue;
            }
            ASSERT_EQ(reference.index().row, int32_t(at - mirror.begin())) << "id " << id;
            ASSERT_EQ(idOf(reference.index()), id);
        }
    }

    std::vector<SortRecord> sorts;

private:
    // Both ends are included and low must not exceed high, so callers rule out an empty list
    // before asking for a row up to count() - 1.
    int32_t pick(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    }
    int32_t count() const { return int32_t(mirror.size()); }

    // Texts with shared prefixes, case pairs, digits and multi-byte characters, often repeated.
    std::string randomText() {
        static const char* const pieces[] = {"a", "A", "b", "B", "1", "z", "\xc3\xa9", "\xe2\x82\xac",
                                             " ", "-"};
        std::string text;
        // Zero to three pieces from a set of ten give empty and repeated texts often, and equal
        // texts are what make the stability of a sort visible. The upper bound 9 must follow the
        // size of the array.
        for (int32_t n = pick(0, 3); n > 0; --n)
            text += pieces[pick(0, 9)];
        return text;
    }
    void insertBatch() {
        // Above 300 items the step removes instead. The two methods cannot call each other
        // endlessly, because removeBatch turns back only when the list is empty. A batch adds at
        // most 12, so the list can pass 300 slightly.
        if (count() > 300) return removeBatch();
        IndexRangeSet pairs;
        int32_t at = pick(0, count());
        for (int32_t n = pick(1, 3); n > 0 && at <= count(); --n) {
            pairs.push_back({at, pick(1, 4)});
            // The advance may be 0, which puts two pairs on the same old row, and a pair may also
            // sit at count(), behind the last item. Rows never decrease, as the code that reads
            // the pairs expects.
            at += pick(0, 20);
        }
        insertRowsAdopting(pairs);
    }
    void insertRowsAdopting(const IndexRangeSet& pairs) {
        StringItem* record = &source.getRoot();
        source.beginInsertItems(source.rootIndex(), pairs);
        // Filling from the last pair to the first keeps the old rows of the remaining pairs valid.
        // Items of one pair all go in at the same row, so they end up in reverse order of
        // creation.
        for (size_t i = pairs.size(); i-- > 0;)
            for (int32_t k = 0; k < pairs[i].second; ++k) {
                auto* item = new StringItem(jx::ImmutableString::fromView(randomText()), nextId++);
                record->children.insertAt(item, pairs[i].first);
                item->parent = record;
            }
        source.endInsertItems();
        // The right side still reads the old mirror and its count, so the mirror may be replaced
        // only after the whole list has been built.
        mirror = idsInSourceExpected(pairs);
    }
    // The mirror after an insertion: the old ids in their order, with the new ones (read from the source)
    // in front of each pair's old row.
    std::vector<uint32_t> idsInSourceExpected(const IndexRangeSet& pairs) {
        const std::vector<uint32_t> now = idsInSource(source);
        std::vector<uint32_t> next;
        size_t pair = 0;
        // Runs one step past the last old row to take pairs at the end. With mirror 7, 8 and pair
        // {1,2}, next takes 7, then rows 1 and 2 of the source, then 8. Old ids come from the
        // mirror, so a source that moved one fails the check.
        for (int32_t old = 0; old <= count(); ++old) {
            for (; pair < pairs.size() && pairs[pair].first == old; ++pair)
                for (int32_t k = 0; k < pairs[pair].second && next.size() < now.size(); ++k)
                    next.push_back(now[next.size()]);
            if (old < count()) next.push_back(mirror[size_t(old)]);
        }
        return next;
    }
    void removeBatch() {
        if (count() == 0) return insertBatch();
        IndexRangeSet ranges;
        int32_t first = pick(0, count() - 1);
        for (int32_t n = pick(1, 3); n > 0 && first < count(); --n) {
            const int32_t last = std::min(count() - 1, first + pick(0, 5));
            ranges.push_back({first, last});
            // Leaves at least one row between ranges, so they neither touch nor overlap: after a
            // range ending at row 5 the next starts at row 7 or later.
            first = last + 2 + pick(0, 10);
        }
        removeRows(source, source.rootIndex(), ranges);
        for (size_t i = ranges.size(); i-- > 0;)
            mirror.erase(mirror.begin() + ranges[i].first, mirror.begin() + ranges[i].second + 1);
    }
    void sortTopLevel() {
        SortRecord record;
        record.order = pick(1, 2);
        for (ItemIndex at = source.firstChild(source.rootIndex()); at.isValid(); at = source.nextSibling(at))
            record.before.push_back({idOf(at), std::string(source.recordOf(at)->text.view())});
        source.sort(record.order, 0);
        // The order is taken over from the source unchecked, so a wrong sort passes check() and is
        // caught only by the comparison with Python at the end.
        mirror = idsInSource(source);
        record.after = mirror;
        // A list of fewer than two items has only one order, so there is nothing to compare.
        if (record.before.size() > 1) sorts.push_back(std::move(record));
    }
    void clearAll() {
        source.clear();
        mirror.clear();
    }
    // A reset wrapping further batches: only its end counts for references and viewers.
    void nestedReset() {
        source.beginReset();
        for (int32_t n = pick(1, 3); n > 0; --n) {
            if (pick(0, 1) && count() > 0)
                removeBatch();
            else
                insertBatch();
        }
        source.endReset();
        // A reset leaves no reference valid, whatever items stayed.
        for (auto& entry : references)
            entry.second = 0;
    }
    // An outer reorder of the root around a removal and a sort.
    void nestedReorder() {
        source.beginReorder({});
        if (count() > 0) {
            const int32_t row = pick(0, count() - 1);
            // Unlike after a reset, the stored ids are kept: references to the remaining items
            // must survive the removal and the sort, and the one to the removed item must turn
            // invalid.
            source.removeItem(source.child(row, source.rootIndex()), false);
            mirror.erase(mirror.begin() + row);
        }
        sortTopLevel();
        source.endReorder();
    }
    void singleInsert() {
        auto* item = new StringItem(jx::ImmutableString::fromView(randomText()), nextId++);
        if (count() == 0 || pick(0, 2) == 0) {
            source.appendItem(item);
            mirror.push_back(item->id);
            return;
        }
        const int32_t row = pick(0, count() - 1);
        source.insertBefore(source.child(row, source.rootIndex()), item, false);
        mirror.insert(mirror.begin() + row, item->id);
    }
    void singleRemove() {
        if (count() == 0) return singleInsert();
        const int32_t row = pick(0, count() - 1);
        source.removeItem(source.child(row, source.rootIndex()), false);
        mirror.erase(mirror.begin() + row);
    }
    void churnReferences() {
        for (int32_t n = pick(0, 6); n > 0 && count() > 0; --n) {
            // At 300 references a random one makes room, so the index 299 is in range. Erasing
            // from the middle also moves the later references within the vector, and they must go
            // on following their items.
            if (references.size() >= 300) references.erase(references.begin() + pick(0, 299));
            const int32_t row = pick(0, count() - 1);
            references.push_back(
                {ItemReference::fromIndex(source.child(row, source.rootIndex())), mirror[size_t(row)]});
        }
        for (int32_t n = pick(0, 3); n > 0 && !references.empty(); --n)
            references.erase(references.begin() + pick(0, int32_t(references.size()) - 1));
    }

    std::mt19937 random;
    StringItemSource source;
    MirrorViewer viewer;
    std::vector<uint32_t> mirror;
    std::vector<std::pair<ItemReference, uint32_t>> references;
    uint32_t nextId = 1;
};

// Two hex digits per byte keep spaces in a text from splitting the fields of a line. The unsigned
// char matters: a negative char would index before the digits.
std::string hexBytes(const std::string& text) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Python's stable sorted() (reverse keeps stability too) over the UTF-8 bytes, one line of ids per sort.
std::vector<std::string> pythonSortedIds(const std::vector<SortRecord>& sorts) {
    const std::string input = ::testing::TempDir() + "item_source_mirror_sorts.txt";
    {
        std::ofstream out(input);
        for (const SortRecord& sort : sorts) {
            // A line reads like "2 4:61 5:", which is a descending sort of item 4 with text "a"
            // and item 5 with an empty text.
            out << sort.order;
            for (const auto& [id, text] : sort.before)
                out << ' ' << id << ':' << hexBytes(text);
            out << '\n';
        }
    }
    // Only the bytes are the key, so equal texts keep their earlier order: ids 1, 2, 3 with texts
    // a, b, a in descending order give 2 1 3. The script stands in double quotes for the shell and
    // must use single quotes itself.
    const std::string command =
        "/usr/bin/python3 -c \""
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    parts = line.split()\n"
        "    items = [(int(p.split(':')[0]), bytes.fromhex(p.split(':')[1])) for p in parts[1:]]\n"
        "    ordered = sorted(items, key=lambda item: item[1], reverse=parts[0] != '1')\n"
        "    print(' '.join(str(i) for i, _ in ordered))\n"
        "\" " +
        input;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return lines;
    std::string line;
    for (int c = fgetc(pipe); c != EOF; c = fgetc(pipe)) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    // A failed or absent interpreter yields a nonzero status. Dropping the partial output turns
    // that into a size mismatch in the test rather than misleading differences.
    if (pclose(pipe) != 0) lines.clear();
    return lines;
}

TEST(ItemSourceMirror, ReferencesViewersAndSortsFollowRandomBatches) {
    std::vector<SortRecord> sorts;
    for (uint32_t seed : {62u, 6201u, 6202u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        MirrorRun run(seed);
        for (int32_t step = 0; step < 400; ++step) {
            run.step();
            run.check(step);
            // Stops at the first fatal mismatch, since later steps choose their rows from a mirror
            // that no longer matches the source.
            if (::testing::Test::HasFatalFailure()) return;
        }
        sorts.insert(sorts.end(), run.sorts.begin(), run.sorts.end());
    }
    // Guards against a run that hardly sorts. Sorts and nested reorders make up 14% of 1200 steps,
    // about 168, less those on lists too short to record.
    ASSERT_GT(sorts.size(), 20u);
    const std::vector<std::string> expected = pythonSortedIds(sorts);
    ASSERT_EQ(expected.size(), sorts.size()) << "python3 did not sort the cases";
    for (size_t i = 0; i < sorts.size(); ++i) {
        std::string ours;
        for (uint32_t id : sorts[i].after)
            ours += (ours.empty() ? "" : " ") + std::to_string(id);
        EXPECT_EQ(ours, expected[i]) << "sort " << i;
    }
}

} // namespace
} // namespace qz::testing
