// Retained draw lists on real command streams: invalidation through replays (chains and cycles), handle
// reuse, the table's and the context's limits, and the lists of viewports and widgets.
#include "ToolkitFixture.h"
#include "qz/base/ThreadState.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RetainedListTable.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DefaultAllocator.h"

namespace qz::testing {
namespace {

// Fixture whose entries live in the table of the base fixture's UI context. Entries come from
// recorded(), which issues real draw commands and then sets the flag and frame by hand, so the
// tests can see invalidation reset them without running a paint.
class RetainedLists : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        makeUIContextCurrent(ui); // replays look their entry up in the current UI context
    }
    RetainedListTable& table() { return ui->retainedLists; }
    // A recorded entry whose commands replay `replayed` entries (0xFFFF: a plain fill).
    uint16_t recorded(std::initializer_list<uint16_t> replayed) {
        const uint16_t handle = table().allocate(0);
        RetainedListEntry* e = table().entry(handle);
        // The replays sit between two fills, so invalidation has to find them in the middle of a
        // command stream, and even an entry without replays has bytes to lose.
        e->list.fillRect(0, 0, 4, 4, 0xff0000ff);
        for (uint16_t r : replayed)
            e->list.drawWidgetList(r);
        e->list.fillRect(4, 4, 4, 4, 0xff00ff00);
        e->flags |= RetainedListEntry::kRecorded;
        // Any nonzero frame would do. The chain test expects invalidation to set it back to 0.
        e->frame = 7;
        return handle;
    }
    bool isRecorded(uint16_t h) { return table().entry(h)->isRecorded(); }
    // Goes from the entry through its list handle to the context's own list; 0 means the recorded
    // commands were dropped, not just the flag.
    uint32_t commandBytes(uint16_t h) {
        return toolkit->graphics->list(table().entry(h)->list.listHandle)->commandUsed;
    }
};

TEST_F(RetainedLists, InvalidationFollowsReplaysThroughChains) {
    const uint16_t a = recorded({});
    const uint16_t b = recorded({a});
    const uint16_t c = recorded({b});
    const uint16_t unrelated = recorded({});
    const uint16_t sibling = recorded({unrelated});
    // c never names a: it is reached because it replays b, which replays a. sibling replays only
    // unrelated, so it must keep both its flag and its commands.
    table().invalidate(a);
    for (uint16_t h : {a, b, c}) {
        EXPECT_FALSE(isRecorded(h)) << h;
        EXPECT_EQ(table().entry(h)->frame, 0u);
        EXPECT_EQ(commandBytes(h), 0u);
    }
    EXPECT_TRUE(isRecorded(unrelated));
    EXPECT_TRUE(isRecorded(sibling));
    EXPECT_GT(commandBytes(sibling), 0u);
}

TEST_F(RetainedLists, ListsReplayingEachOtherAreInvalidatedOnce) {
    const uint16_t a = recorded({});
    const uint16_t b = recorded({a});
    table().entry(a)->list.drawWidgetList(b); // a now replays b as well
    // Invalidating b leads to a, which replays b, and from a back to b. The call can only return
    // if the walk stops at an entry it has already handled.
    table().invalidate(b);
    EXPECT_FALSE(isRecorded(a));
    EXPECT_FALSE(isRecorded(b));
    EXPECT_EQ(table().entry(a)->flags, 0);
    EXPECT_EQ(table().entry(b)->flags, 0);
}

TEST_F(RetainedLists, ReleasedHandleIsHandedOutAgainAndDeadHandlesDoNothing) {
    const uint16_t first = table().allocate(0);
    const uint16_t second = table().allocate(0);
    table().release(first);
    EXPECT_EQ(table().entry(first), nullptr);
    // second is still live, so first is the one freed handle, and the next allocation must give it
    // back instead of a fresh one.
    EXPECT_EQ(table().allocate(0), first);
    table().release(second);
    table().release(second); // twice: nothing
    table().invalidate(second);
    table().invalidate(kInvalidHandle);
    EXPECT_EQ(table().entry(kInvalidHandle), nullptr);
    // first was handed out again above, so this also shows that the calls on dead handles left a
    // live entry alone.
    EXPECT_NE(table().entry(first), nullptr);
}

TEST_F(RetainedLists, AContextWithoutFreeListsRefusesAndKeepsTheHandleFree) {
    // Counts are compared with this starting value, because the UI context may already hold lists
    // of its own.
    const uint16_t before = table().count();
    std::vector<uint16_t> taken;
    for (uint16_t h = table().allocate(0); h != kInvalidHandle; h = table().allocate(0))
        taken.push_back(h);
    EXPECT_LT(taken.size(), RetainedListTable::kCapacity); // the context's list table ran out first
    // The refused allocation that ended the loop must not be counted, or each refusal would use up
    // a handle.
    EXPECT_EQ(table().count(), before + taken.size());
    for (uint16_t h : taken)
        table().release(h);
    EXPECT_EQ(table().count(), before);
}

TEST(RetainedListTableLimit, The513thAllocationFails) {
    pmw::ContextConfig config = pmw::ContextConfig::toolkitDefaults();
    // More list entries than the table's capacity, so here the table itself is what refuses, not
    // the context as in the test above.
    config.listEntries = 1024;
    pmw::Context* context = pmw::Context::create(&pmw::DefaultAllocator::instance(), &config);
    ASSERT_NE(context, nullptr);
    // The thread's current render context is replaced for this test and put back afterwards, so
    // later tests see the one they expect.
    void* previous = threadRenderContext();
    setThreadRenderContext(context);
    {
        // The inner scope ends the table's life while its context is still current and alive;
        // destroying the context first would leave the table with lists in a dead context.
        RetainedListTable table(nullptr);
        table.setContext(context);
        for (uint16_t i = 0; i < RetainedListTable::kCapacity; ++i)
            ASSERT_NE(table.allocate(0), kInvalidHandle) << i;
        EXPECT_EQ(table.allocate(0), kInvalidHandle);
    }
    setThreadRenderContext(previous);
    pmw::Context::destroy(context);
}

TEST_F(RetainedLists, WidgetsAndViewportsReleaseTheirLists) {
    auto* widget = new QZWidget();
    widget->retainedListHandle = table().allocate(0);
    const uint16_t withWidget = table().count();
    // The widget was never put into a tree, so its destructor alone has to give the entry back.
    delete widget;
    EXPECT_EQ(table().count(), withWidget - 1);

    settle(); // the main viewport painted into a list of its own
    const uint16_t viewportList = ui->viewports.getMainViewport()->paintList;
    ASSERT_NE(table().entry(viewportList), nullptr);
    EXPECT_TRUE(table().entry(viewportList)->isRecorded());
    // Stopping must already release the viewport's list; the table is still there to be asked
    // until the context is destroyed below.
    ui->stop();
    EXPECT_EQ(table().entry(viewportList), nullptr);
    toolkit->destroyUIContext(ui);
    ui = nullptr;
}

} // namespace
} // namespace qz::testing
