// The 64-bit-key to handle map: insertion rules, growth at three quarters, lookups after backward-shift
// erasure (also in runs that wrap around the end of the table).
#include "qz/base/U64HandleMap.h"

#include "qz/base/HandlePool.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

// Both refusals return false: the reserved key is never stored, and a key already present is left
// as it was. After the refused second insert of 42 the count is still 1.
TEST(U64HandleMap, InsertionRules) {
    qz::U64HandleMap map;
    EXPECT_EQ(map.capacity(), 256u);
    EXPECT_FALSE(map.insert(qz::U64HandleMap::kEmptyKey, 1)); // -1 marks empty slots
    // Empty slots hold this very key, so a lookup must report it as absent instead of returning
    // the first empty slot.
    EXPECT_EQ(map.find(qz::U64HandleMap::kEmptyKey), -1);
    EXPECT_EQ(map.find(42), -1);
    EXPECT_TRUE(map.insert(42, 7));
    EXPECT_FALSE(map.insert(42, 9)); // a repeated key keeps its first value
    // find returns a slot index, not the value, and -1 for a miss; the slot must be checked before
    // it is passed to valueAt or keyAt.
    const int64_t slot = map.find(42);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(map.valueAt(slot), 7);
    EXPECT_EQ(map.keyAt(slot), 42u);
    EXPECT_EQ(map.count(), 1u);
    EXPECT_TRUE(map.insert(0, 3)); // key 0 is an ordinary key
    EXPECT_GE(map.find(0), 0);
}

TEST(U64HandleMap, GrowsAtThreeQuartersOnTheNextInsertion) {
    qz::U64HandleMap map;
    // 192 is three quarters of 256. Reaching that count does not grow the table; the 193rd key
    // below does, doubling it to 512.
    for (uint64_t k = 1; k <= 192; ++k)
        ASSERT_TRUE(map.insert(k * 0x1000, static_cast<uint16_t>(k)));
    EXPECT_EQ(map.capacity(), 256u);
    ASSERT_TRUE(map.insert(0xABCDEF, 500));
    EXPECT_EQ(map.capacity(), 512u);
    for (uint64_t k = 1; k <= 192; ++k) {
        // Slots are looked up again after the growth, since a key's position depends on the
        // capacity.
        const int64_t slot = map.find(k * 0x1000);
        ASSERT_GE(slot, 0) << k;
        EXPECT_EQ(map.valueAt(slot), k);
    }
    EXPECT_EQ(map.valueAt(map.find(0xABCDEF)), 500);
}

// Keys whose home slots collide, so that erasure has runs to repair, including runs across the end.
std::vector<uint64_t> keysWithHome(uint64_t home, uint64_t capacity, size_t n) {
    std::vector<uint64_t> keys;
    for (uint64_t k = 1; keys.size() < n; ++k) {
        if (qz::U64HandleMap::mix(k) % capacity == home) keys.push_back(k);
    }
    return keys;
}

// With home 254 the six colliding keys run over 254, 255, 0, 1, 2 and 3. The two neighbours have
// home (254 + 2) % 256 = 0, inside that run, and are pushed behind it. Erasing any key must close
// the gap without moving another key ahead of its own home.
TEST(U64HandleMap, EraseKeepsEveryOtherKeyReachable) {
    struct Case {
        const char* name;
        uint64_t home;
    };
    const Case cases[] = {{"run in the middle", 100}, {"run across the end", 254}};
    for (const Case& c : cases) {
        qz::U64HandleMap map;
        const std::vector<uint64_t> colliding = keysWithHome(c.home, 256, 6);
        const std::vector<uint64_t> neighbours = keysWithHome((c.home + 2) % 256, 256, 2);
        std::vector<uint64_t> all = colliding;
        all.insert(all.end(), neighbours.begin(), neighbours.end());
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_TRUE(map.insert(all[i], static_cast<uint16_t>(i)));
        for (size_t victim = 0; victim < all.size(); ++victim) {
            // A fresh map for each victim, so that every erasure starts from the same unbroken
            // run.
            qz::U64HandleMap copy;
            for (size_t i = 0; i < all.size(); ++i)
                ASSERT_TRUE(copy.insert(all[i], static_cast<uint16_t>(i)));
            copy.erase(copy.find(all[victim]));
            EXPECT_EQ(copy.find(all[victim]), -1) << c.name;
            EXPECT_EQ(copy.count(), all.size() - 1);
            for (size_t i = 0; i < all.size(); ++i) {
                if (i == victim) continue;
                const int64_t slot = copy.find(all[i]);
                ASSERT_GE(slot, 0) << c.name << ": lost key " << i << " after erasing " << victim;
                EXPECT_EQ(copy.valueAt(slot), i);
            }
        }
    }
}

TEST(U64HandleMap, EraseOfAnEmptySlotIsIgnored) {
    qz::U64HandleMap map;
    ASSERT_TRUE(map.insert(5, 1));
    // -1 is what find returns for a miss and 100000 lies beyond the 256 slots; neither may touch
    // the entry for key 5.
    map.erase(-1);
    map.erase(100000);
    const int64_t slot = map.find(5);
    map.erase(slot);
    // The second erase must not lower the count again, which would take it below zero.
    map.erase(slot); // already empty
    EXPECT_EQ(map.count(), 0u);
    EXPECT_EQ(map.keyAt(slot), qz::U64HandleMap::kEmptyKey);
    EXPECT_EQ(map.valueAt(slot), qz::kInvalidHandle);
}

// Random inserts and erases against a model: the map answers like the model throughout, across growth.
TEST(U64HandleMap, RandomUseMatchesAModel) {
    qz::U64HandleMap map;
    std::map<uint64_t, uint16_t> model;
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 random(99);
    for (int step = 0; step < 30000; ++step) {
        // Only 3000 distinct keys over 30000 steps make repeated inserts and successful erases
        // frequent. With two inserts to one erase, the map settles near 2000 entries, well past
        // its first growth at 192.
        const uint64_t key = (random() % 3000) * 16; // addresses, 16-byte aligned
        if (random() % 3 != 0) {
            const auto value = static_cast<uint16_t>(random() % 0xFFFF);
            const bool added = map.insert(key, value);
            // A refused insert leaves the model alone too, because the map keeps the first value.
            EXPECT_EQ(added, model.count(key) == 0);
            if (added) model[key] = value;
        } else {
            const int64_t slot = map.find(key);
            ASSERT_EQ(slot >= 0, model.count(key) == 1);
            if (slot >= 0) {
                map.erase(slot);
                model.erase(key);
            }
        }
        ASSERT_EQ(map.count(), model.size());
    }
    for (const auto& [key, value] : model) {
        const int64_t slot = map.find(key);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(map.valueAt(slot), value);
    }
}

TEST(U64HandleMap, IterationVisitsEveryEntryOnceAndClearEmptiesAll) {
    qz::U64HandleMap map;
    std::map<uint64_t, uint16_t> expected;
    // 400 entries force growth past 256 slots, and k = 0 puts key 0 among those visited.
    for (uint64_t k = 0; k < 400; ++k) {
        ASSERT_TRUE(map.insert(k * 0x9E37, static_cast<uint16_t>(k)));
        expected[k * 0x9E37] = static_cast<uint16_t>(k);
    }
    map.erase(map.find(5 * 0x9E37));
    expected.erase(5 * 0x9E37);
    std::map<uint64_t, uint16_t> seen;
    // emplace reports false for a key seen before, which catches double visits; the comparison
    // with the expected map then catches missed entries and the erased one.
    for (int64_t slot = map.firstSlot(); slot >= 0; slot = map.nextSlot(slot))
        EXPECT_TRUE(seen.emplace(map.keyAt(slot), map.valueAt(slot)).second);
    EXPECT_EQ(seen, expected);
    const uint64_t capacity = map.capacity();
    map.clear();
    EXPECT_EQ(map.count(), 0u);
    // Clearing keeps the table at its grown size, and the map takes new keys straight afterwards.
    EXPECT_EQ(map.capacity(), capacity);
    EXPECT_EQ(map.firstSlot(), -1);
    EXPECT_EQ(map.find(7 * 0x9E37), -1);
    EXPECT_TRUE(map.insert(7 * 0x9E37, 1));
}

} // namespace
