// Intrusive list: linking, positions, and walks that survive removal, list clearing and list destruction.
#include "jx/LinkList.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

struct Item : jx::LinkOf<Item> {
    explicit Item(int id, int* destroyed = nullptr) : id(id), destroyed(destroyed) {}
    virtual ~Item() {
        if (destroyed) ++*destroyed;
    }
    int id;
    int* destroyed;
};

// A subclass deleted through the list's typed head must run its own destructor.
struct DerivedItem : Item {
    DerivedItem(int id, int* destroyed, int* derivedDestroyed)
        : Item(id, destroyed), derived(derivedDestroyed) {}
    ~DerivedItem() override { ++*derived; }
    int* derived;
};

// Five items 0..4 linked in order.
struct FiveItems : ::testing::Test {
    void SetUp() override { fill(); }
    // Fresh items and list; the table-driven tests start every case from here.
    void fill() {
        list.removeAll();
        items.clear();
        for (int i = 0; i < 5; ++i) {
            items.push_back(std::make_unique<Item>(i));
            list.addLast(items.back().get());
        }
    }
    Item* item(int id) { return items[static_cast<size_t>(id)].get(); }

    // Declared before the list so the list goes first (it unlinks the items, which are still alive).
    std::vector<std::unique_ptr<Item>> items;
    jx::LinkListOf<Item> list;
};

std::vector<int> idsForward(jx::LinkListOf<Item>& list) {
    std::vector<int> ids;
    for (Item* it = list.first(); it; it = it->nextInList())
        ids.push_back(it->id);
    return ids;
}

std::vector<int> idsBackward(jx::LinkListOf<Item>& list) {
    std::vector<int> ids;
    for (Item* it = list.last(); it; it = it->prevInList())
        ids.push_back(it->id);
    return ids;
}

std::vector<int> reversed(std::vector<int> ids) {
    return std::vector<int>(ids.rbegin(), ids.rend());
}

TEST(LinkList, AddOperationsKeepBothDirectionsAndEndsConsistent) {
    Item a(0), b(1), c(2), d(3), e(4);
    jx::LinkListOf<Item> list;

    EXPECT_TRUE(list.addFirst(&c)); // c
    EXPECT_EQ(list.first(), &c);
    EXPECT_EQ(list.last(), &c);
    EXPECT_TRUE(list.addFirst(&a));      // a c
    EXPECT_TRUE(list.addAfter(&b, &a));  // a b c
    EXPECT_TRUE(list.addAfter(&e, &c));  // a b c e  (after the last: becomes last)
    EXPECT_TRUE(list.addBefore(&d, &e)); // a b c d e
    EXPECT_EQ(list.last(), &e);

    Item z(9);
    EXPECT_TRUE(list.addBefore(&z, &a)); // before the first: becomes first
    EXPECT_EQ(list.first(), &z);
    EXPECT_TRUE(list.remove(&z));

    const std::vector<int> expected = {0, 1, 2, 3, 4};
    EXPECT_EQ(idsForward(list), expected);
    EXPECT_EQ(idsBackward(list), reversed(expected));
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(a.linkList(), &list);
}

TEST(LinkList, RemoveUnlinksEndsAndMiddleAndClearsLinkWords) {
    struct Case {
        const char* name;
        int removeId;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"first", 0, {1, 2, 3, 4}},
        {"middle", 2, {0, 1, 3, 4}},
        {"last", 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Item>> items;
        jx::LinkListOf<Item> list;
        for (int i = 0; i < 5; ++i) {
            items.push_back(std::make_unique<Item>(i));
            list.addLast(items.back().get());
        }
        Item* removed = items[static_cast<size_t>(c.removeId)].get();
        EXPECT_TRUE(list.remove(removed));
        EXPECT_EQ(idsForward(list), c.expected);
        EXPECT_EQ(idsBackward(list), reversed(c.expected));
        EXPECT_EQ(list.count(), 4);
        EXPECT_EQ(removed->linkList(), nullptr);
        EXPECT_EQ(removed->linkPrev(), nullptr);
        EXPECT_EQ(removed->linkNext(), nullptr);
    }
}

// Popping the first element until the list is empty, without a walk (the inline path) and with walks
// standing on what goes (the path that moves them on).
TEST_F(FiveItems, RemoveFirstPopsInOrderUntilEmpty) {
    struct Case {
        const char* name;
        bool withWalk;
        bool forward;
    };
    const Case cases[] = {
        {"no walk", false, true},
        {"forward walk on the first", true, true},
        {"backward walk from the last", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        std::unique_ptr<jx::LinkListOf<Item>::Iterator> walk;
        if (c.withWalk) walk = std::make_unique<jx::LinkListOf<Item>::Iterator>(list, c.forward);
        std::vector<int> popped;
        for (int left = 4; Item* first = list.removeFirst(); --left) {
            popped.push_back(first->id);
            EXPECT_EQ(first->linkList(), nullptr);
            EXPECT_EQ(first->linkPrev(), nullptr);
            EXPECT_EQ(first->linkNext(), nullptr);
            EXPECT_EQ(list.count(), left);
            EXPECT_EQ(idsBackward(list), reversed(idsForward(list)));
            if (Item* next = list.first()) {
                EXPECT_EQ(next->linkPrev(), nullptr);
            }
            // A forward walk stood on the popped element and moved on to the new first one; a backward
            // one stays on the last element until that goes.
            if (walk) {
                EXPECT_EQ(walk->current(), c.forward ? list.first() : list.last());
            }
        }
        EXPECT_EQ(popped, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(list.first(), nullptr);
        EXPECT_EQ(list.last(), nullptr);
        EXPECT_TRUE(list.empty());
        if (walk) {
            EXPECT_EQ(walk->current(), nullptr);
        }
        EXPECT_EQ(list.removeFirst(), nullptr);
    }
}

TEST(LinkList, RefusesOperationsThatWouldCorruptAList) {
    Item a(0), b(1), stranger(2);
    jx::LinkListOf<Item> list, other;
    list.addLast(&a);
    other.addLast(&stranger);

    EXPECT_FALSE(list.addLast(&a));             // already listed here
    EXPECT_FALSE(list.addFirst(&stranger));     // listed elsewhere
    EXPECT_FALSE(list.addAfter(&b, &stranger)); // anchor in another list
    EXPECT_FALSE(list.addBefore(&b, nullptr));  // no anchor
    EXPECT_FALSE(list.remove(&stranger));       // not in this list
    EXPECT_FALSE(list.remove(&b));              // in no list
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(other.count(), 1);
    EXPECT_EQ(stranger.linkList(), &other);
    EXPECT_FALSE(b.isLinked());
}

TEST_F(FiveItems, GetAtFromEitherEndAndNullOutsideTheList) {
    struct Case {
        int index;
        int expectedId; // -1: null
    };
    const Case cases[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, -1}, {1000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Item* found = list.getAt(c.index);
        if (c.expectedId < 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.expectedId);
    }
}

TEST_F(FiveItems, IndexOfCountsElementsBeforeAndRejectsStrangers) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.indexOf(item(i)), i);
    Item stranger(7);
    EXPECT_EQ(list.indexOf(&stranger), -1);
    EXPECT_EQ(list.indexOf(nullptr), -1);
}

// One walk in which, on receiving element `atId`, the element `removeId` is removed.
TEST_F(FiveItems, WalkSurvivesRemovalDuringIt) {
    struct Case {
        const char* name;
        bool forward;
        int atId;
        int removeId;
        std::vector<int> visited;
    };
    const Case cases[] = {
        {"forward, current", true, 1, 1, {0, 1, 2, 3, 4}},
        {"forward, next is skipped", true, 1, 2, {0, 1, 3, 4}},
        {"forward, already visited", true, 3, 0, {0, 1, 2, 3, 4}},
        {"forward, last from the first", true, 0, 4, {0, 1, 2, 3}},
        {"forward, last while on it", true, 4, 4, {0, 1, 2, 3, 4}},
        {"backward, current", false, 3, 3, {4, 3, 2, 1, 0}},
        {"backward, next is skipped", false, 3, 2, {4, 3, 1, 0}},
        {"backward, first from the last", false, 4, 0, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        std::vector<int> visited;
        jx::LinkListOf<Item>::Iterator it(list, c.forward);
        while (Item* element = it.getAndStep()) {
            visited.push_back(element->id);
            if (element->id == c.atId) {
                EXPECT_TRUE(list.remove(item(c.removeId)));
            }
        }
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(list.count(), 4);
    }
}

TEST_F(FiveItems, RemovingEveryElementAsItIsReceivedVisitsEachOnce) {
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        fill();
        std::vector<int> visited;
        jx::LinkListOf<Item>::Iterator it(list, forward);
        while (Item* element = it.getAndStep()) {
            visited.push_back(element->id);
            list.remove(element);
        }
        const std::vector<int> expected = {0, 1, 2, 3, 4};
        EXPECT_EQ(visited, forward ? expected : reversed(expected));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.first(), nullptr);
        EXPECT_EQ(list.last(), nullptr);
    }
}

TEST_F(FiveItems, NestedWalksBothSurviveRemovalOfWhatTheOuterStandsOn) {
    std::vector<int> outerVisited;
    std::vector<int> innerVisited;
    jx::LinkListOf<Item>::Iterator outer(list);
    while (Item* o = outer.getAndStep()) {
        outerVisited.push_back(o->id);
        if (o->id != 1) continue;
        // The outer walk now stands on 2. An inner walk removes 2 (what the outer would get next)
        // and, while on 3, removes 3 itself.
        jx::LinkListOf<Item>::Iterator inner(list);
        while (Item* i = inner.getAndStep()) {
            innerVisited.push_back(i->id);
            if (i->id == 0) list.remove(item(2));
            if (i->id == 3) list.remove(i);
        }
    }
    EXPECT_EQ(outerVisited, (std::vector<int>{0, 1, 4}));
    EXPECT_EQ(innerVisited, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(idsForward(list), (std::vector<int>{0, 1, 4}));
}

// The walk stands on the element it returns next (3 once it has returned 2): an element is visited when
// it lands between that one and the end.
TEST_F(FiveItems, ElementsLinkedDuringAWalkAreVisitedOnlyAhead) {
    Item appended(10), prepended(11), besideReturned(12), afterCurrent(13);
    std::vector<int> visited;
    jx::LinkListOf<Item>::Iterator it(list);
    while (Item* element = it.getAndStep()) {
        visited.push_back(element->id);
        if (element->id != 2) continue;
        EXPECT_EQ(it.current(), item(3));
        list.addLast(&appended);                 // ahead of the walk
        list.addFirst(&prepended);               // behind it
        list.addAfter(&besideReturned, element); // between 2 and 3: behind the walk's position
        list.addAfter(&afterCurrent, item(3));   // ahead
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 13, 4, 10}));
    EXPECT_EQ(idsForward(list), (std::vector<int>{11, 0, 1, 2, 12, 3, 13, 4, 10}));
    list.removeAll();
}

TEST_F(FiveItems, RemoveAllEndsEveryWalkAndClearsLinkWords) {
    jx::LinkListOf<Item>::Iterator forward(list);
    jx::LinkListOf<Item>::Iterator backward(list, false);
    ASSERT_EQ(forward.getAndStep(), item(0));
    ASSERT_EQ(backward.getAndStep(), item(4));

    list.removeAll();
    EXPECT_EQ(forward.getAndStep(), nullptr);
    EXPECT_EQ(backward.getAndStep(), nullptr);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(item(i)->linkList(), nullptr);
        EXPECT_EQ(item(i)->linkPrev(), nullptr);
        EXPECT_EQ(item(i)->linkNext(), nullptr);
    }

    // The walks stay registered: a later removal must still be able to move them.
    EXPECT_EQ(forward.list(), &list);
    list.addLast(item(0));
    list.addLast(item(1));
    EXPECT_EQ(forward.getAndStep(), nullptr);
    EXPECT_TRUE(list.remove(item(0)));
}

// An owner that frees all its elements at once drops them from the list without a write to any of them;
// the list then takes new elements as usual.
TEST(LinkList, ForgetAllEmptiesTheListWithoutTouchingItsElements) {
    // Raw storage: the forgotten elements keep stale links, so they go without their destructors.
    alignas(Item) unsigned char storage[3][sizeof(Item)];
    Item* forgotten[3];
    jx::LinkListOf<Item> list;
    for (int i = 0; i < 3; ++i) {
        forgotten[i] = new (storage[i]) Item(i);
        list.addLast(forgotten[i]);
    }
    jx::LinkListOf<Item>::Iterator walk(list);
    ASSERT_EQ(walk.getAndStep(), forgotten[0]);

    list.forgetAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(walk.getAndStep(), nullptr) << "the walk ends";
    EXPECT_EQ(walk.list(), &list) << "and stays registered, as after removeAll";
    EXPECT_EQ(forgotten[1]->linkPrev(), forgotten[0]);
    EXPECT_EQ(forgotten[1]->linkNext(), forgotten[2]);

    Item fresh(7);
    ASSERT_TRUE(list.addLast(&fresh));
    EXPECT_EQ(idsForward(list), (std::vector<int>{7}));
    EXPECT_EQ(idsBackward(list), (std::vector<int>{7}));
    EXPECT_TRUE(list.remove(&fresh));
}

TEST(LinkList, DestroyingTheListDetachesLiveWalksAndUnlinksElements) {
    Item a(0), b(1);
    auto list = std::make_unique<jx::LinkListOf<Item>>();
    list->addLast(&a);
    list->addLast(&b);
    jx::LinkListOf<Item>::Iterator first(*list);
    jx::LinkListOf<Item>::Iterator second(*list, false);

    list.reset();
    EXPECT_EQ(first.list(), nullptr);
    EXPECT_EQ(second.list(), nullptr);
    EXPECT_EQ(first.getAndStep(), nullptr);
    EXPECT_FALSE(a.isLinked());
    EXPECT_EQ(b.linkPrev(), nullptr);
    // The iterators' destructors must not touch the freed list (ASan would report it).
}

// An owner that frees the elements and then the list's memory, without the list's destructor: abandon()
// must end the walks as that destructor would, and may leave a list without walks untouched.
TEST(LinkList, AbandonEndsLiveWalksAsTheDestructorWouldAndTouchesNothingElse) {
    alignas(Item) unsigned char storage[2][sizeof(Item)];
    auto list = std::make_unique<jx::LinkListOf<Item>>();
    for (auto& block : storage)
        list->addLast(new (block) Item(0));
    std::optional<jx::LinkListOf<Item>::Iterator> walk(std::in_place, *list);
    ASSERT_NE(walk->getAndStep(), nullptr);

    list->abandon();
    EXPECT_EQ(walk->list(), nullptr) << "the walk left the list";
    EXPECT_EQ(walk->getAndStep(), nullptr);
    // The list's memory goes without its destructor; the walk's own end must not touch it (ASan reports it).
    ::operator delete(static_cast<void*>(list.release()));
    walk.reset();

    Item a(1), b(2);
    jx::LinkListOf<Item> quiet;
    quiet.addLast(&a);
    quiet.addLast(&b);
    quiet.abandon();
    EXPECT_EQ(idsForward(quiet), (std::vector<int>{1, 2})) << "a list without walks is left as it is";
    EXPECT_EQ(quiet.count(), 2);
}

TEST(LinkList, DeleteAllDestroysEveryElementThroughItsVirtualDestructor) {
    int destroyed = 0;
    int derivedDestroyed = 0;
    jx::LinkListOf<Item> list;
    for (int i = 0; i < 4; ++i)
        list.addLast(new Item(i, &destroyed));
    list.addLast(new DerivedItem(4, &destroyed, &derivedDestroyed));

    jx::LinkListOf<Item>::Iterator walk(list);
    list.deleteAll();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(derivedDestroyed, 1);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(walk.list(), nullptr);
    EXPECT_EQ(walk.getAndStep(), nullptr);
}

TEST(LinkList, ElementDestroyedWhileListedUnlinksItself) {
    jx::LinkListOf<Item> list;
    Item a(0), c(2);
    list.addLast(&a);
    {
        Item b(1);
        list.addLast(&b);
        list.addLast(&c);
        jx::LinkListOf<Item>::Iterator walk(list);
        walk.getAndStep(); // now stands on b
    }
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(idsForward(list), (std::vector<int>{0, 2}));
    EXPECT_EQ(idsBackward(list), (std::vector<int>{2, 0}));
}

TEST(LinkList, CopyOfAnElementStartsUnlinked) {
    jx::LinkListOf<Item> list;
    Item a(0);
    list.addLast(&a);
    Item copy(a);
    EXPECT_FALSE(copy.isLinked());
    Item other(5);
    other = a;
    EXPECT_FALSE(other.isLinked());
    EXPECT_EQ(list.count(), 1);
}

// An element may sit in two lists through two LinkOf bases.
struct Base : jx::LinkOf<Base> {
    virtual ~Base() = default;
};
struct Both : Base, jx::LinkOf<Both> {};

TEST(LinkList, ElementInTwoListsThroughTwoBases) {
    jx::LinkListOf<Base> bases;
    jx::LinkListOf<Both> boths;
    Both x, y;
    bases.addLast(&x);
    bases.addLast(&y);
    boths.addLast(&y);
    boths.addLast(&x);
    EXPECT_EQ(bases.first(), &x);
    EXPECT_EQ(boths.first(), &y);
    EXPECT_TRUE(bases.remove(&x));
    EXPECT_EQ(boths.count(), 2);
    EXPECT_EQ(boths.indexOf(&x), 1);
}

} // namespace
