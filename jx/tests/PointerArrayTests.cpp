// Pointer array growth, insertion and removal, and the owning list built on it.
#include "jx/PointerArray.h"

#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fails the array's own allocations (the nothrow forms), never the test's containers.
struct NothrowFailure : qz::test::ScopedAllocationFailure {
    // Passing 0, as the tests here do, makes the very first nothrow allocation fail while this
    // object lives. Create it only after the array has been filled, or the fill's own growth would
    // take the failure.
    explicit NothrowFailure(int64_t successes)
        : ScopedAllocationFailure(successes, Then::FailOnce, qz::test::AllocationForms::NothrowOnly) {}
};

// Distinct fake pointers; the array never dereferences what it holds.
void* fake(int i) {
    // Static, so an id gives the same address on every call and pointers can be compared between
    // calls. Ids must stay within 0..63; the largest one used is 32, by the capacity test.
    static char slots[64];
    return &slots[i];
}

// Copies the pointers out in order, so one vector comparison checks count, order and values
// together. An empty array gives an empty vector, because its begin and end are equal.
std::vector<void*> contents(const jx::PointerArray& array) {
    return std::vector<void*>(array.begin(), array.end());
}

TEST(PointerArray, EmptyArrayHasNoStorage) {
    jx::PointerArray array;
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.removeAt(0), nullptr);
    EXPECT_EQ(array.begin(), array.end());
}

TEST(PointerArray, CapacityStartsAtFourAndDoubles) {
    struct Case {
        int adds;
        int capacity;
    };
    // The cases share one growing array, so their add counts must ascend. A block grows only when
    // an add finds it full: the fourth add still fits in 4, the fifth makes it 8, and the 33rd
    // finds 32 full and makes it 64.
    const Case cases[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {17, 32}, {33, 64}};
    jx::PointerArray array;
    int added = 0;
    for (const Case& c : cases) {
        // Adds only the difference from the previous case, e.g. three more when going from 1 to 4.
        while (added < c.adds) {
            ASSERT_TRUE(array.add(fake(added)));
            ++added;
        }
        EXPECT_EQ(array.capacity(), c.capacity) << "after " << c.adds << " adds";
        EXPECT_EQ(array.count(), c.adds);
    }
    // By now the items have been through four growths (4 to 8, 16, 32, 64), and each must have
    // kept its slot.
    for (int i = 0; i < added; ++i)
        EXPECT_EQ(array.get(i), fake(i));
}

TEST(PointerArray, InsertAtMovesLaterItemsUp) {
    struct Case {
        const char* name;
        int index;
        std::vector<int> expected; // fake ids; 9 is the inserted one
        bool accepted;
    };
    // With four items the valid indexes are 0 to 4: an index equal to the count appends, while 5
    // would leave a gap and is refused.
    const Case cases[] = {
        {"front", 0, {9, 0, 1, 2, 3}, true},
        {"middle", 2, {0, 1, 9, 2, 3}, true},
        {"at count appends", 4, {0, 1, 2, 3, 9}, true},
        {"beyond count", 5, {0, 1, 2, 3}, false},
        {"negative", -1, {0, 1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jx::PointerArray array;
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(array.add(fake(i)));
        // The array is full at capacity 4, so every accepted insert also grows it.
        EXPECT_EQ(array.insertAt(fake(9), c.index), c.accepted);
        std::vector<void*> expected;
        for (int id : c.expected)
            expected.push_back(fake(id));
        EXPECT_EQ(contents(array), expected);
        // A refused index must not grow the block either, so the capacity stays 4 even though the
        // array is full.
        EXPECT_EQ(array.capacity(), c.accepted ? 8 : 4);
    }
}

TEST(PointerArray, InsertAtIntoEmptyArrayAllocates) {
    jx::PointerArray array;
    // Index 0 equals the count here, so it is valid, and insertAt has to allocate the first block
    // itself.
    ASSERT_TRUE(array.insertAt(fake(1), 0));
    EXPECT_EQ(array.capacity(), 4);
    EXPECT_EQ(contents(array), (std::vector<void*>{fake(1)}));
}

TEST(PointerArray, RemoveAtReturnsTheItemAndClosesTheGap) {
    struct Case {
        int index;
        int returned; // -1: null
        std::vector<int> remaining;
    };
    // Unlike insertAt, removal refuses an index equal to the count: with five items, 5 holds
    // nothing, so it gives null and leaves the array alone.
    const Case cases[] = {
        {0, 0, {1, 2, 3, 4}},     {2, 2, {0, 1, 3, 4}},      {4, 4, {0, 1, 2, 3}},
        {5, -1, {0, 1, 2, 3, 4}}, {-1, -1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        jx::PointerArray array;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(array.add(fake(i)));
        EXPECT_EQ(array.removeAt(c.index), c.returned < 0 ? nullptr : fake(c.returned));
        std::vector<void*> expected;
        for (int id : c.remaining)
            expected.push_back(fake(id));
        EXPECT_EQ(contents(array), expected);
    }
}

TEST(PointerArray, SetReplacesInPlace) {
    jx::PointerArray array;
    ASSERT_TRUE(array.add(fake(0)));
    ASSERT_TRUE(array.add(fake(1)));
    array.set(fake(7), 1);
    EXPECT_EQ(contents(array), (std::vector<void*>{fake(0), fake(7)}));
}

TEST(PointerArray, ReserveGrowsOnlyAndKeepsItems) {
    jx::PointerArray array;
    ASSERT_TRUE(array.add(fake(0)));
    ASSERT_TRUE(array.add(fake(1)));
    // The capacity becomes exactly what was asked for, not the next doubling step.
    ASSERT_TRUE(array.reserve(100));
    EXPECT_EQ(array.capacity(), 100);
    EXPECT_EQ(contents(array), (std::vector<void*>{fake(0), fake(1)}));
    // A request below the current capacity succeeds without doing anything; the block doesn't
    // shrink.
    ASSERT_TRUE(array.reserve(10));
    EXPECT_EQ(array.capacity(), 100);
    EXPECT_EQ(array.count(), 2);
}

TEST(PointerArray, FreeStorageDropsTheBlockOnly) {
    jx::PointerArray array;
    // A real object rather than a fake pointer, so the test can see that its value outlives the
    // array's block.
    int object = 5;
    ASSERT_TRUE(array.add(&object));
    array.freeStorage();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(object, 5);
    ASSERT_TRUE(array.add(&object)); // usable again
    EXPECT_EQ(array.capacity(), 4);
}

TEST(PointerArray, ClearKeepsTheBlockForARefill) {
    jx::PointerArray array;
    array.clear(); // no block: nothing to keep
    EXPECT_EQ(array.capacity(), 0);
    // Five items bring the capacity to 8, which tells a kept block from a fresh one of 4.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(array.add(fake(i)));
    void* const* block = array.begin();
    array.clear();
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.capacity(), 8);
    ASSERT_TRUE(array.add(fake(7)));
    EXPECT_EQ(array.begin(), block) << "the refill reuses the block";
    EXPECT_EQ(contents(array), (std::vector<void*>{fake(7)}));
}

TEST(PointerArray, MoveTransfersTheBlock) {
    jx::PointerArray a;
    ASSERT_TRUE(a.add(fake(0)));
    jx::PointerArray b(std::move(a));
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(contents(b), (std::vector<void*>{fake(0)}));
    jx::PointerArray c;
    ASSERT_TRUE(c.add(fake(3)));
    // The target already holds an item; it must be replaced, not joined, by what moves in.
    c = std::move(b);
    EXPECT_EQ(contents(c), (std::vector<void*>{fake(0)}));
}

TEST(PointerArray, FailedGrowthAnswersFalseAndKeepsItems) {
    struct Case {
        const char* name;
        int itemsBefore;
        bool insert; // insertAt(…, 0) instead of add
    };
    // Each count fills its block exactly (0 of 0, 4 of 4, 8 of 8), so the next add or insert has
    // to allocate and meets the failure.
    const Case cases[] = {
        {"first add", 0, false},
        {"add growing 4 to 8", 4, false},
        {"insert growing 8 to 16", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jx::PointerArray array;
        for (int i = 0; i < c.itemsBefore; ++i)
            ASSERT_TRUE(array.add(fake(i)));
        const int capacityBefore = array.capacity();
        {
            NothrowFailure failure(0);
            EXPECT_FALSE(c.insert ? array.insertAt(fake(20), 0) : array.add(fake(20)));
            // Shows that the false answer came from the failed allocation and not from some other
            // refusal.
            EXPECT_TRUE(failure.failed());
        }
        EXPECT_EQ(array.count(), c.itemsBefore);
        EXPECT_EQ(array.capacity(), capacityBefore);
        // The insert at 0 would move every item up one slot, so this also checks that nothing
        // moved before the allocation failed.
        for (int i = 0; i < c.itemsBefore; ++i)
            EXPECT_EQ(array.get(i), fake(i));
    }
}

TEST(PointerArray, FailedReserveKeepsCapacityAndItems) {
    jx::PointerArray array;
    ASSERT_TRUE(array.add(fake(0)));
    NothrowFailure failure(0);
    EXPECT_FALSE(array.reserve(64));
    EXPECT_EQ(array.capacity(), 4);
    EXPECT_EQ(array.get(0), fake(0));
}

// Logs its id on destruction, which makes both the number and the order of deletions visible. The
// log must outlive the element, so tests declare it before the list.
struct Owned {
    Owned(int id, std::vector<int>* log) : id(id), log(log) {}
    ~Owned() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

TEST(ListAutoDeleteOf, DeletesEveryElementOnceInOrder) {
    std::vector<int> deleted;
    {
        jx::ListAutoDeleteOf<Owned> list;
        EXPECT_EQ(list.count(), 0);
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(list.add(new Owned(i, &deleted)));
        EXPECT_EQ(list.count(), 6);
        EXPECT_EQ(list.get(3)->id, 3);
    }
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ListAutoDeleteOf, RemoveAtHandsOwnershipBack) {
    std::vector<int> deleted;
    Owned* taken = nullptr;
    {
        jx::ListAutoDeleteOf<Owned> list;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(list.add(new Owned(i, &deleted)));
        // Element 2 moves down to index 1, and the list no longer deletes element 1: its
        // destructor logs only 0 and 2.
        taken = list.removeAt(1);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->id, 1);
        EXPECT_EQ(list.count(), 2);
        EXPECT_EQ(list.get(1)->id, 2);
    }
    EXPECT_EQ(deleted, (std::vector<int>{0, 2}));
    delete taken;
    EXPECT_EQ(deleted, (std::vector<int>{0, 2, 1}));
}

TEST(ListAutoDeleteOf, DeleteAllEmptiesAndTheListIsReusable) {
    std::vector<int> deleted;
    jx::ListAutoDeleteOf<Owned> list;
    ASSERT_TRUE(list.add(new Owned(0, &deleted)));
    // Inserted in front of element 0, so the expected log 1, 0 shows that deletion follows
    // position, not order of creation.
    ASSERT_TRUE(list.insertAt(new Owned(1, &deleted), 0));
    list.deleteAll();
    EXPECT_EQ(deleted, (std::vector<int>{1, 0}));
    EXPECT_EQ(list.count(), 0);
    ASSERT_TRUE(list.add(new Owned(2, &deleted)));
    EXPECT_EQ(list.count(), 1);
}

TEST(ListAutoDeleteOf, DeleteElementsKeepsTheStorage) {
    struct Case {
        const char* name;
        int held;
        int capacity;
    };
    // Nine elements take the block from 4 to 8 to 16, and that capacity must remain after the
    // elements are gone.
    const Case cases[] = {{"never filled", 0, 0}, {"one element", 1, 4}, {"grown twice", 9, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> deleted;
        jx::ListAutoDeleteOf<Owned> list;
        for (int i = 0; i < c.held; ++i)
            ASSERT_TRUE(list.add(new Owned(i, &deleted)));
        list.deleteElements();
        std::vector<int> expected;
        for (int i = 0; i < c.held; ++i)
            expected.push_back(i);
        EXPECT_EQ(deleted, expected) << "every element deleted once, in order";
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.capacity(), c.capacity);
        {
            // Counting starts after the fill, so any allocation seen would mean that
            // deleteElements had given the block up.
            qz::test::ScopedAllocationCounter counter;
            for (int i = 0; i < c.capacity; ++i)
                ASSERT_TRUE(list.add(reinterpret_cast<Owned*>(fake(i))));
            EXPECT_EQ(counter.allocations(), 0u) << "refilling up to the kept capacity";
        }
        // Taking from the end leaves no later items to move down.
        while (list.count() > 0)
            list.removeAt(list.count() - 1); // the fakes are not the list's to delete
    }
}

// Adds one more element to its list while it is being deleted.
struct Refiller {
    // A null list means the destructor adds nothing, which keeps a refill from causing another
    // one.
    Refiller(jx::ListAutoDeleteOf<Refiller>* list, std::vector<int>* log) : list(list), log(log) {}
    ~Refiller() {
        log->push_back(1);
        if (list) list->add(new Refiller(nullptr, log));
    }
    jx::ListAutoDeleteOf<Refiller>* list;
    std::vector<int>* log;
};

TEST(ListAutoDeleteOf, DeleteElementsKeepsWhatADestructorAdded) {
    std::vector<int> log;
    jx::ListAutoDeleteOf<Refiller> list;
    // Only the third element refills, so the list is changed midway through the deletion, with
    // three elements still to go.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(list.add(new Refiller(i == 2 ? &list : nullptr, &log)));
    list.deleteElements();
    // Six, not seven: the added element is not deleted in the same pass.
    EXPECT_EQ(log.size(), 6u);
    ASSERT_EQ(list.count(), 1) << "the element added during the deletion stays";
    // The survivor has a null list, so deleting it logs the seventh entry and leaves the list
    // empty.
    list.deleteAll();
    EXPECT_EQ(log.size(), 7u);
}

TEST(ListAutoDeleteOf, MoveAssignmentDeletesWhatTheTargetHeld) {
    std::vector<int> deleted;
    jx::ListAutoDeleteOf<Owned> a, b;
    ASSERT_TRUE(a.add(new Owned(0, &deleted)));
    ASSERT_TRUE(b.add(new Owned(1, &deleted)));
    b = std::move(a);
    // Only b's former element is gone; element 0 changed lists without being deleted.
    EXPECT_EQ(deleted, (std::vector<int>{1}));
    EXPECT_EQ(a.count(), 0);
    ASSERT_EQ(b.count(), 1);
    EXPECT_EQ(b.get(0)->id, 0);
}

TEST(ListAutoDeleteOf, RejectedAddLeavesTheElementWithTheCaller) {
    std::vector<int> deleted;
    Owned* element = new Owned(7, &deleted);
    {
        jx::ListAutoDeleteOf<Owned> list;
        // The list is still empty, so its first add must allocate and fails.
        NothrowFailure failure(0);
        EXPECT_FALSE(list.add(element));
        EXPECT_EQ(list.count(), 0);
    }
    // The list has been destroyed by now, and an empty log proves it never took the refused
    // element; the caller still has to delete it.
    EXPECT_TRUE(deleted.empty());
    delete element;
    EXPECT_EQ(deleted, (std::vector<int>{7}));
}

} // namespace
