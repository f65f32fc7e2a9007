// Use counts: holders move the count up and down but never delete the object; RefPtrVector adds one use
// per entry and drops them all on clear.
#include "jx/RefCountObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Shared : jx::RefCountObjectT<Shared> {
    explicit Shared(int* destroyed) : destroyed(destroyed) {}
    ~Shared() override { ++*destroyed; }
    int* destroyed;
};

// A class that hides the base's release with its own, as a cache would to learn when a use goes.
struct Audited : jx::RefCountObjectT<Audited> {
    static void release(Audited* object) {
        if (!object) return;
        ++object->releases;
        jx::RefCountObjectT<Audited>::release(object);
    }
    int releases = 0;
};

TEST(RefCountObject, StartsUnusedAndReleaseOfNullDoesNothing) {
    int destroyed = 0;
    Shared object(&destroyed);
    EXPECT_EQ(object.refCount(), 0);
    Shared::release(nullptr);
    object.addRef();
    object.addRef();
    Shared::release(&object);
    EXPECT_EQ(object.refCount(), 1);
}

TEST(RefPtrVector, EntriesHoldOneUseEachAndClearDropsThemWithoutDeleting) {
    int destroyed = 0;
    auto a = std::make_unique<Shared>(&destroyed);
    auto b = std::make_unique<Shared>(&destroyed);
    {
        jx::RefPtrVector<Shared> vector;
        ASSERT_TRUE(vector.add(a.get()));
        ASSERT_TRUE(vector.add(b.get()));
        ASSERT_TRUE(vector.add(a.get()));
        ASSERT_TRUE(vector.add(nullptr)); // counts nothing
        EXPECT_EQ(a->refCount(), 2);
        EXPECT_EQ(b->refCount(), 1);
        EXPECT_EQ(vector.size(), 4u);

        vector.clear();
        EXPECT_EQ(a->refCount(), 0);
        EXPECT_EQ(b->refCount(), 0);
        EXPECT_TRUE(vector.empty());
        EXPECT_EQ(vector.capacity(), 0u);

        ASSERT_TRUE(vector.add(b.get()));
        EXPECT_EQ(b->refCount(), 1);
    } // the destructor clears too
    EXPECT_EQ(b->refCount(), 0);
    EXPECT_EQ(destroyed, 0);
}

TEST(RefPtrVector, GrowthKeepsCountsAndGrowsByHalf) {
    int destroyed = 0;
    Shared object(&destroyed);
    jx::RefPtrVector<Shared> vector;
    std::vector<size_t> capacities;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(vector.add(&object));
        if (capacities.empty() || capacities.back() != vector.capacity())
            capacities.push_back(vector.capacity());
    }
    EXPECT_EQ(object.refCount(), 20);
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 3, 4, 6, 9, 13, 19, 28}));
    vector.clear();
    EXPECT_EQ(object.refCount(), 0);
}

TEST(RefPtrVector, ClearGoesThroughTheClassRelease) {
    Audited object;
    jx::RefPtrVector<Audited> vector;
    ASSERT_TRUE(vector.add(&object));
    ASSERT_TRUE(vector.add(nullptr));
    ASSERT_TRUE(vector.add(&object));
    vector.clear();
    EXPECT_EQ(object.releases, 2);
    EXPECT_EQ(object.refCount(), 0);
}

TEST(RefPtrVector, MoveTransfersUsesWithoutCounting) {
    int destroyed = 0;
    Shared object(&destroyed);
    jx::RefPtrVector<Shared> source;
    ASSERT_TRUE(source.add(&object));
    jx::RefPtrVector<Shared> target(std::move(source));
    EXPECT_EQ(object.refCount(), 1);
    EXPECT_TRUE(source.empty());
    jx::RefPtrVector<Shared> other;
    ASSERT_TRUE(other.add(&object));
    other = std::move(target); // other's own use is dropped, target's moves over
    EXPECT_EQ(object.refCount(), 1);
    ASSERT_EQ(other.size(), 1u);
}

} // namespace
