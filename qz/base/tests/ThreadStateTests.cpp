// Per-thread state: thread-local variables, the thread arena's creation, registration in the fiber-local
// slot and release at thread end, and the arena staying off the heap in a steady per-frame loop.
#include "qz/base/ThreadState.h"

#include "testsupport/AllocationHooks.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "jx/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

// Runs `body` on a new toolkit thread and waits until the thread has ended completely.
void runOnThread(const std::function<void()>& body) {
    jx::Thread thread;
    auto trampoline = [](jx::Thread*, void* user) -> int {
        (*static_cast<const std::function<void()>*>(user))();
        return 0;
    };
    ASSERT_TRUE(thread.start(trampoline, const_cast<std::function<void()>*>(&body), 0, "thread-state-test"));
    ASSERT_TRUE(thread.join());
}

void waitFor(const std::atomic<int>& stage, int value) {
    while (stage.load() != value)
        std::this_thread::yield();
}

// Makes sure the fiber-local slot exists for the test and puts it back as it found it.
class ThreadArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadSlot = qz::ArenaSlot::isAllocated();
        ASSERT_TRUE(qz::ArenaSlot::allocate());
    }
    void TearDown() override {
        if (!hadSlot) qz::ArenaSlot::free();
    }

    bool hadSlot = false;
};

TEST(ThreadState, VariablesArePerThread) {
    auto* fakeContext = reinterpret_cast<qz::UIContext*>(uintptr_t(0x1000));
    int renderContext = 0;
    qz::setCurrentUIContext(fakeContext);
    qz::setThreadRenderContext(&renderContext);
    qz::setThreadMarker(qz::kToolkitThreadMarker);

    runOnThread([] {
        // A new thread starts with every variable at its initial value.
        EXPECT_EQ(qz::currentUIContext(), nullptr);
        EXPECT_EQ(qz::threadRenderContext(), nullptr);
        EXPECT_EQ(qz::threadMarker(), 0u);
        EXPECT_EQ(qz::threadArenaBlockSize(), qz::kDefaultThreadArenaBlockSize);
        EXPECT_EQ(qz::threadArenaIfAny(), nullptr);
        qz::setCurrentUIContext(reinterpret_cast<qz::UIContext*>(uintptr_t(0x2000)));
        qz::setThreadMarker(7);
    });

    // The other thread's settings did not leak into this one.
    EXPECT_EQ(qz::currentUIContext(), fakeContext);
    EXPECT_EQ(qz::threadRenderContext(), &renderContext);
    EXPECT_EQ(qz::threadMarker(), qz::kToolkitThreadMarker);
    qz::setCurrentUIContext(nullptr);
    qz::setThreadRenderContext(nullptr);
    qz::setThreadMarker(0);
}

TEST_F(ThreadArenaTest, EachThreadGetsItsOwnArenaOnFirstUse) {
    jx::Arena* mine = jx::Arena::current();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(jx::Arena::current(), mine);
    EXPECT_EQ(qz::threadArenaIfAny(), mine);

    jx::Arena* theirs = nullptr;
    runOnThread([&] {
        theirs = jx::Arena::current();
        EXPECT_EQ(jx::Arena::current(), theirs);
        EXPECT_EQ(theirs->blockSize(), qz::kDefaultThreadArenaBlockSize);
    });
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
}

TEST_F(ThreadArenaTest, ThreadThatNeverAsksCreatesNoArena) {
    const qz::ThreadArenaCounts before = qz::threadArenaCounts();
    runOnThread([] { EXPECT_EQ(qz::threadArenaIfAny(), nullptr); });
    const qz::ThreadArenaCounts after = qz::threadArenaCounts();
    EXPECT_EQ(after.created, before.created);
    EXPECT_EQ(after.freed, before.freed);
}

TEST_F(ThreadArenaTest, ArenaIsFreedWhenItsThreadEnds) {
    struct Case {
        const char* name;
        bool leaveLiveAllocation;
    };
    const Case cases[] = {{"idle arena", false}, {"arena with a live allocation", true}};
    for (const Case& c : cases) {
        const qz::ThreadArenaCounts before = qz::threadArenaCounts();
        runOnThread([&] {
            jx::Arena* arena = jx::Arena::current();
            void* p = arena->alloc(100000); // forces a second block as well
            std::memset(p, 1, 100000);
            void* q = arena->alloc(64);
            if (!c.leaveLiveAllocation) {
                arena->free(q);
                arena->free(p);
            }
        });
        // The thread has ended: its clean-up ran (natively the leak checker confirms nothing is left).
        const qz::ThreadArenaCounts after = qz::threadArenaCounts();
        EXPECT_EQ(after.created, before.created + 1) << c.name;
        EXPECT_EQ(after.freed, before.freed + 1) << c.name;
    }
}

TEST_F(ThreadArenaTest, NewSlotMakesThreadsReRegisterTheirExistingArena) {
    const qz::ThreadArenaCounts before = qz::threadArenaCounts();
    std::atomic<int> stage{0};
    jx::Arena* first = nullptr;
    jx::Arena* second = nullptr;

    jx::Thread thread;
    struct Shared {
        std::atomic<int>* stage;
        jx::Arena** first;
        jx::Arena** second;
    } shared{&stage, &first, &second};
    auto body = [](jx::Thread*, void* user) -> int {
        auto* s = static_cast<Shared*>(user);
        *s->first = jx::Arena::current();
        s->stage->store(1);
        waitFor(*s->stage, 2); // the main thread replaces the slot meanwhile
        *s->second = jx::Arena::current();
        return 0;
    };
    ASSERT_TRUE(thread.start(body, &shared, 0, "re-register"));
    waitFor(stage, 1);
    const uint32_t generation = qz::ArenaSlot::generation();
    qz::ArenaSlot::free();
    ASSERT_TRUE(qz::ArenaSlot::allocate());
    EXPECT_EQ(qz::ArenaSlot::generation(), generation + 1);
    stage.store(2);
    ASSERT_TRUE(thread.join());

    EXPECT_EQ(first, second); // the same arena, not a new one
    const qz::ThreadArenaCounts after = qz::threadArenaCounts();
    EXPECT_EQ(after.created, before.created + 1);
    // Registered under the new slot, so the thread's end freed it.
    EXPECT_EQ(after.freed, before.freed + 1);
}

TEST_F(ThreadArenaTest, ReleasedArenaIsNotFreedAgainAtThreadEnd) {
    const qz::ThreadArenaCounts before = qz::threadArenaCounts();
    runOnThread([] {
        jx::Arena::current()->alloc(10);
        jx::Arena::current()->reset();
        jx::Arena::releaseThreadArena();
        EXPECT_EQ(qz::threadArenaIfAny(), nullptr);
    });
    const qz::ThreadArenaCounts after = qz::threadArenaCounts();
    EXPECT_EQ(after.created, before.created + 1);
    EXPECT_EQ(after.freed, before.freed + 1);
}

TEST(ThreadState, ReleaseThreadArenaLeavesABusyArena) {
    runOnThread([] {
        const qz::ThreadArenaCounts before = qz::threadArenaCounts();
        jx::Arena* arena = jx::Arena::current();
        void* p = arena->alloc(32);
        jx::Arena::releaseThreadArena();
        EXPECT_EQ(qz::threadArenaIfAny(), arena);
        EXPECT_EQ(qz::threadArenaCounts().freed, before.freed);
        arena->free(p);
        jx::Arena::releaseThreadArena();
        EXPECT_EQ(qz::threadArenaIfAny(), nullptr);
        EXPECT_EQ(qz::threadArenaCounts().freed, before.freed + 1);
        jx::Arena::releaseThreadArena(); // nothing left: no effect
        EXPECT_EQ(qz::threadArenaCounts().freed, before.freed + 1);
    });
}

TEST(ThreadState, WithoutSlotArenasAreReleasedOnlyOnRequest) {
    if (qz::ArenaSlot::isAllocated()) GTEST_SKIP() << "the slot is in use by the process";
    const qz::ThreadArenaCounts before = qz::threadArenaCounts();
    runOnThread([&] {
        jx::Arena::current()->alloc(10);
        jx::Arena::current()->reset();
        jx::Arena::releaseThreadArena();
    });
    EXPECT_EQ(qz::threadArenaCounts().freed, before.freed + 1);
}

TEST(ThreadState, ThreadBlockSizeSetting) {
    runOnThread([] {
        jx::Arena* arena = jx::Arena::current();
        EXPECT_EQ(arena->blockSize(), 0x40000u);
        jx::Arena::setThreadBlockSize(0x80000);
        EXPECT_EQ(arena->blockSize(), 0x80000u);
        // Zero: the existing arena takes 4096, the setting itself stays 0 ...
        jx::Arena::setThreadBlockSize(0);
        EXPECT_EQ(arena->blockSize(), 4096u);
        EXPECT_EQ(qz::threadArenaBlockSize(), 0u);
        // ... and a later arena applies its own rule for a zero size.
        jx::Arena::releaseThreadArena();
        jx::Arena* later = jx::Arena::current();
        EXPECT_EQ(later->blockSize(), 4096u);
        EXPECT_EQ(later->firstBlock()->capacity, 4096u);
        jx::Arena::releaseThreadArena();
    });
}

// One frame of typical scratch work: nested temporaries, containers that grow, a request larger than a
// block, a long string, all given back by the end of the frame.
void scratchFrame(jx::Arena* arena, int frame) {
    qz::ScratchVector<int> rows(arena);
    for (int i = 0; i < 300 + frame % 7; ++i)
        rows.push_back(i);
    void* big = arena->alloc(arena->blockSize() * 2 + 100);
    std::memset(big, frame, 64);
    {
        qz::ScratchString text(arena, "a text long enough to leave the inline buffer");
        text += " and grow some more";
        void* nested = arena->alloc(200, 16, true);
        arena->free(nested);
    }
    arena->free(big);
    rows.release();
}

TEST(ThreadState, ThreadArenaMakesNoHeapCallsInASteadyLoop) {
    runOnThread([] {
        jx::Arena::setThreadBlockSize(4096);
        {
            // The counter sees the arena's own heap calls: creating the arena takes its first block.
            qz::test::ScopedAllocationCounter counter;
            jx::Arena::current();
            EXPECT_GE(counter.allocations(), 1u);
        }
        jx::Arena* arena = jx::Arena::current();
        for (int frame = 0; frame < 3; ++frame)
            scratchFrame(arena, frame);

        qz::test::ScopedAllocationCounter counter;
        for (int frame = 3; frame < 1003; ++frame)
            scratchFrame(arena, frame);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(arena->liveCount(), 0u);
        jx::Arena::releaseThreadArena();
    });
}

} // namespace
