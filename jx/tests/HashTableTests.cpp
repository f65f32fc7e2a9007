// Hash table: growth steps, duplicate keys, iteration, ownership of the auto-delete form and the answers
// to allocation failure.
#include "jx/HashTable.h"

#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Counts destructor runs in an int owned by the test, which must outlive the value. A value
// deleted twice or not at all shows up as a wrong total.
struct DestroyCounted {
    explicit DestroyCounted(int id, int* destroyed) : id(id), destroyed(destroyed) {}
    ~DestroyCounted() { ++*destroyed; }
    int id;
    int* destroyed;
};

// Values for tables that do not own them: the test keeps them alive.
struct Values {
    // Fills the storage up to index i, each int holding its own index, so a value read back tells
    // which add it came from. The ints sit behind unique_ptr, so pointers already given to a table
    // stay valid when the vector reallocates.
    int* at(int i) {
        while (storage.size() <= static_cast<size_t>(i))
            storage.push_back(std::make_unique<int>(static_cast<int>(storage.size())));
        return storage[static_cast<size_t>(i)].get();
    }
    std::vector<std::unique_ptr<int>> storage;
};

TEST(HashTable, EmptyTableHasNoBucketsAndFindsNothing) {
    jx::HashTable table;
    EXPECT_EQ(table.bucketCount(), 0u);
    // With no buckets there is no chain to pick, so lookup, removal and iteration each have to
    // answer null without reading a bucket.
    EXPECT_EQ(table.get(0), nullptr);
    EXPECT_EQ(table.get(42), nullptr);
    EXPECT_EQ(table.remove(42), nullptr);
    jx::HashTable::Iterator it(table);
    EXPECT_EQ(it.next(), nullptr);
}

TEST(HashTable, BucketCountGrowsWhenItemsReachIt) {
    struct Case {
        uint32_t items;
        uint32_t buckets;
    };
    // A table grows on the add that finds as many items as buckets, to the smallest power of two not
    // below twice the items plus two.
    const Case cases[] = {{1, 16}, {16, 16}, {17, 64}, {64, 64}, {65, 256}, {256, 256}, {257, 1024}};
    Values values;
    jx::HashTableOf<int> table;
    uint32_t added = 0;
    for (const Case& c : cases) {
        // The added counter runs on from row to row, so a single table grows through the whole
        // list. The 17th add finds 16 items in 16 buckets and asks for at least 34, giving 64; the
        // 65th asks for 130 and gets 256. The first add gets 16 buckets, more than that formula
        // asks for.
        while (added < c.items) {
            ASSERT_TRUE(table.add(added * 7919u, values.at(static_cast<int>(added))));
            ++added;
        }
        EXPECT_EQ(table.bucketCount(), c.buckets) << "after " << c.items << " adds";
        EXPECT_EQ(table.count(), c.items);
    }
    // Looks up every key again after the last growth, since a rehash that dropped or misplaced an
    // entry would leave the counts above correct.
    for (uint32_t i = 0; i < added; ++i)
        EXPECT_EQ(table.get(i * 7919u), values.at(static_cast<int>(i)));
}

TEST(HashTable, KeysDifferingOnlyInHighBitsShareABucketButStayDistinct) {
    Values values;
    jx::HashTableOf<int> table;
    // The three keys agree in their low 32 bits and differ only above them, so a comparison that
    // cut keys to 32 bits would take them for one.
    const uint64_t low = 5;
    const uint64_t high = (uint64_t{1} << 32) | 5;
    const uint64_t top = (uint64_t{0xFFFF} << 48) | 5;
    ASSERT_TRUE(table.add(low, values.at(0)));
    ASSERT_TRUE(table.add(high, values.at(1)));
    ASSERT_TRUE(table.add(top, values.at(2)));
    EXPECT_EQ(table.get(low), values.at(0));
    EXPECT_EQ(table.get(high), values.at(1));
    EXPECT_EQ(table.get(top), values.at(2));
    // New entries go to the head of a chain, which makes this the middle one of top, high, low.
    // Unlinking it has to join its two neighbours, as the lookups below confirm.
    EXPECT_EQ(table.remove(high), values.at(1));
    EXPECT_EQ(table.get(high), nullptr);
    EXPECT_EQ(table.get(low), values.at(0));
    EXPECT_EQ(table.get(top), values.at(2));
}

TEST(HashTable, DuplicateKeysAreFoundAndRemovedNewestFirst) {
    struct Case {
        const char* name;
        uint32_t fillerAfter; // distinct keys added after the duplicates (17 forces a rehash)
    };
    // A rehash must keep equal keys in their order. One that reversed each chain would make get(3)
    // answer the older value after one rehash, while a second would put the order right again, so
    // the row with a single rehash is the one that catches it.
    const Case cases[] = {{"no rehash", 0}, {"across a rehash", 40}, {"across two rehashes", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Values values;
        jx::HashTableOf<int> table;
        int* older = values.at(0);
        int* newer = values.at(1);
        ASSERT_TRUE(table.add(3, older));
        ASSERT_TRUE(table.add(3, newer));
        // The two duplicates count as items too: 40 fillers make 42, which passes the growth at
        // the 17th add, and 100 make 102, which also passes the one at the 65th. Filler keys start
        // at 1000 to stay clear of key 3, and filler values at index 2 because 0 and 1 are the
        // duplicates.
        for (uint32_t i = 0; i < c.fillerAfter; ++i)
            ASSERT_TRUE(table.add(1000 + i, values.at(static_cast<int>(2 + i))));

        EXPECT_EQ(table.get(3), newer);
        EXPECT_EQ(table.remove(3), newer);
        EXPECT_EQ(table.get(3), older);
        EXPECT_EQ(table.remove(3), older);
        EXPECT_EQ(table.get(3), nullptr);
        EXPECT_EQ(table.remove(3), nullptr);
        EXPECT_EQ(table.count(), c.fillerAfter);
    }
}

TEST(HashTable, IteratorVisitsBucketsInOrderAndChainsFromTheirHead) {
    Values values;
    jx::HashTableOf<int> table;
    // 16 buckets: 1 and 17 share bucket 1 (17 added later, so at its head); 0 is in bucket 0.
    ASSERT_TRUE(table.add(1, values.at(1)));
    ASSERT_TRUE(table.add(17, values.at(17)));
    ASSERT_TRUE(table.add(0, values.at(0)));
    ASSERT_TRUE(table.add(15, values.at(15)));

    std::vector<int> order;
    jx::HashTableOf<int>::Iterator it(table);
    // Null is the end mark, so this loop form works only for tables whose stored pointers are not
    // null.
    while (int* value = it.next())
        order.push_back(*value);
    EXPECT_EQ(order, (std::vector<int>{0, 17, 1, 15}));
    // A finished iterator goes on answering null instead of running past the last bucket.
    EXPECT_EQ(it.next(), nullptr);
}

TEST(HashTable, IteratorVisitsEveryValueOnceAfterGrowth) {
    Values values;
    jx::HashTableOf<int> table;
    const int n = 300;
    // Multiplying by an odd constant modulo 2^64 maps different numbers to different keys, so the
    // 300 keys are distinct though the product wraps.
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(table.add(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull, values.at(i)));
    std::vector<int> seen;
    jx::HashTableOf<int>::Iterator it(table);
    while (int* value = it.next())
        seen.push_back(*value);
    // Visiting order follows the buckets, not the adds. Once sorted, a size of n with seen[i]
    // equal to i rules out both missing and repeated values.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
}

TEST(HashTable, RemoveAllEmptiesTheTableWhichThenStartsOver) {
    Values values;
    jx::HashTableOf<int> table;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(table.add(static_cast<uint64_t>(i), values.at(i)));
    // Twenty adds had grown the table to 64 buckets. Removing everything gives the bucket array up
    // as well, so the next add starts again at 16.
    table.removeAll(false);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.bucketCount(), 0u);
    EXPECT_EQ(table.get(3), nullptr);
    ASSERT_TRUE(table.add(3, values.at(3)));
    EXPECT_EQ(table.bucketCount(), 16u);
    EXPECT_EQ(table.get(3), values.at(3));
}

TEST(HashTable, OwnershipOfValuesByTableKind) {
    struct Case {
        const char* name;
        bool autoDelete;
        bool removeAllWithDelete; // call removeAll(true) before destruction
        int removedByKey;         // values taken out with remove() first (never deleted by the table)
        // Destructor runs expected once the table is gone, before the test frees the values it
        // still holds.
        int expectedDeletedByTable;
    };
    const int n = 10;
    const Case cases[] = {
        {"view, destroyed", false, false, 0, 0},
        {"view, removeAll(true)", false, true, 0, 0},
        {"auto-delete, destroyed", true, false, 0, n},
        {"auto-delete, removeAll(true)", true, true, 0, n},
        {"auto-delete, some removed first", true, false, 3, n - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        std::vector<std::unique_ptr<DestroyCounted>> keptByTest;
        std::vector<DestroyCounted*> all;
        {
            // Both kinds are held and destroyed through a HashTableOf pointer, so HashTableOf
            // needs a virtual destructor for the auto-delete form to delete its values here.
            std::unique_ptr<jx::HashTableOf<DestroyCounted>> table =
                c.autoDelete ? std::make_unique<jx::HashTableAutoDeleteOf<DestroyCounted>>()
                             : std::make_unique<jx::HashTableOf<DestroyCounted>>();
            for (int i = 0; i < n; ++i) {
                all.push_back(new DestroyCounted(i, &destroyed));
                ASSERT_TRUE(table->add(static_cast<uint64_t>(i), all.back()));
            }
            for (int i = 0; i < c.removedByKey; ++i) {
                DestroyCounted* taken = table->remove(static_cast<uint64_t>(i));
                ASSERT_EQ(taken, all[static_cast<size_t>(i)]);
                // remove() hands the value over to the caller, so from here the test owns it and
                // the table must not delete it as well.
                keptByTest.emplace_back(taken);
                all[static_cast<size_t>(i)] = nullptr;
            }
            if (c.removeAllWithDelete) {
                table->removeAll(true);
                // Checked while the table still exists, which ties the deletions to
                // removeAll(true) and not to the destructor.
                EXPECT_EQ(destroyed, c.expectedDeletedByTable);
            }
        }
        // The same number after destruction shows that the destructor did not delete again what
        // removeAll had already deleted.
        EXPECT_EQ(destroyed, c.expectedDeletedByTable);
        // A view table deletes nothing even on removeAll(true), so its values are still alive and
        // must be freed here.
        if (!c.autoDelete) {
            for (DestroyCounted* value : all)
                delete value;
        }
        keptByTest.clear();
        // Whoever owned them, each of the n values must have been destroyed by now, and the total
        // would pass n if one had been destroyed twice.
        EXPECT_EQ(destroyed, n);
    }
}

TEST(HashTable, AutoDeleteRemoveAllWithoutDeleteLeavesValuesAlive) {
    int destroyed = 0;
    // The test keeps ownership although the table is of the deleting kind. This works only because
    // removeAll(false) empties the table before its destructor runs; otherwise both would delete
    // the values.
    std::vector<std::unique_ptr<DestroyCounted>> values;
    {
        jx::HashTableAutoDeleteOf<DestroyCounted> table;
        for (int i = 0; i < 5; ++i) {
            values.push_back(std::make_unique<DestroyCounted>(i, &destroyed));
            ASSERT_TRUE(table.add(static_cast<uint64_t>(i), values.back().get()));
        }
        table.removeAll(false);
    }
    EXPECT_EQ(destroyed, 0);
}

// A value whose destructor removes another entry from the table it lives in.
struct SelfRemoving {
    SelfRemoving(jx::HashTableAutoDeleteOf<SelfRemoving>* table, int* destroyed)
        : table(table), destroyed(destroyed) {}
    // Runs in the middle of the table's own removeAll and calls back into it. Both calls must find
    // nothing, so the table has to detach its entries before it deletes the first value; otherwise
    // remove(99) could hand out a value that is also about to be deleted.
    ~SelfRemoving() {
        ++*destroyed;
        EXPECT_EQ(table->get(99), nullptr);
        EXPECT_EQ(table->remove(99), nullptr);
    }
    jx::HashTableAutoDeleteOf<SelfRemoving>* table;
    int* destroyed;
};

TEST(HashTable, ValueDestructorsSeeAnEmptyTableDuringRemoveAll) {
    int destroyed = 0;
    jx::HashTableAutoDeleteOf<SelfRemoving> table;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(table.add(static_cast<uint64_t>(i), new SelfRemoving(&table, &destroyed)));
    ASSERT_TRUE(table.add(99, new SelfRemoving(&table, &destroyed)));
    table.removeAll(true);
    // Three values plus the one under key 99, each destroyed by the table and none taken out by a
    // destructor.
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(table.count(), 0u);
}

TEST(HashTable, FailedAllocationAnswersFalseAndChangesNothing) {
    struct Case {
        const char* name;
        int itemsBefore;     // items present before the failing add
        // An add allocates its node first and the bucket array second, so 0 makes the node fail
        // and 1 lets the node through and makes the array fail. In the second case the node has to
        // be given back.
        int successesBefore; // nothrow allocations that succeed before the planned failure
        // A failed growth leaves the old array in use, so 16 stays 16; a failed first add leaves
        // 0.
        uint32_t bucketsAfter;
    };
    const Case cases[] = {
        {"first add, node", 0, 0, 0},     {"first add, buckets", 0, 1, 0},     {"plain add, node", 5, 0, 16},
        {"growing add, node", 16, 0, 16}, {"growing add, buckets", 16, 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Values values;
        jx::HashTableOf<int> table;
        for (int i = 0; i < c.itemsBefore; ++i)
            ASSERT_TRUE(table.add(static_cast<uint64_t>(i), values.at(i)));
        {
            // Only nothrow allocations are made to fail, because values.at(1000) below creates its
            // ints with throwing new while the failure is armed. Those allocations must neither
            // fail nor use up the successes planned for the table.
            qz::test::ScopedAllocationFailure failure(c.successesBefore,
                                                      qz::test::ScopedAllocationFailure::Then::FailOnce,
                                                      qz::test::AllocationForms::NothrowOnly);
            EXPECT_FALSE(table.add(1000, values.at(1000)));
            // Confirms that the planned failure was reached, so the false above is the answer to
            // it.
            EXPECT_TRUE(failure.failed());
        }
        EXPECT_EQ(table.count(), static_cast<uint32_t>(c.itemsBefore));
        EXPECT_EQ(table.bucketCount(), c.bucketsAfter);
        EXPECT_EQ(table.get(1000), nullptr);
        // The items present before must still be reachable, which a growth abandoned halfway
        // through moving entries would break.
        for (int i = 0; i < c.itemsBefore; ++i)
            EXPECT_EQ(table.get(static_cast<uint64_t>(i)), values.at(i));

        // With memory back the same add succeeds.
        EXPECT_TRUE(table.add(1000, values.at(1000)));
        EXPECT_EQ(table.get(1000), values.at(1000));
    }
}

} // namespace
