// What the application thread's backend asks of the window thread for window settings, opacity, the sizing
// callback and fullscreen: the requests, in order, on the fake window thread.
#include "BackendTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using namespace detached;

// The requests made since `from`.
std::vector<std::string> settingsRequestsSince(const FakeWindowThread& fake, size_t from) {
    // The list is held in one local so that both iterators belong to the same vector. A start
    // beyond the end is cut to the size and gives an empty result.
    const std::vector<std::string> all = fake.requests();
    return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
}

// The context is an int that counts the calls, and the height becomes half the width: 200 gives
// 100.
void settingsTestSizing(void* context, int32_t* width, int32_t* height) {
    *static_cast<int*>(context) += 1;
    *height = *width / 2;
}

TEST_F(BackendFixture, WindowSettingsBecomeOneRequestThenTitleAndOpacityWhenGiven) {
    Viewport stray; // never had a window
    struct Case {
        const char* name;
        WindowSettingsRecord settings;
        std::vector<std::string> expected;
    };
    WindowSettingsRecord limits;
    limits.minWidth = 100;
    limits.minHeight = 50;
    limits.maxWidth = 800;
    limits.maxHeight = 600;
    limits.inputTransparent = 1;
    limits.activatable = 0;
    limits.parent = main;
    WindowSettingsRecord titled;
    titled.title = "Mixer";
    titled.opacity = 0.5f;
    WindowSettingsRecord strayOwner;
    strayOwner.parent = &stray;
    strayOwner.opacity = 0.0f;
    // The order is fixed: settings, then the title, then the opacity. Opacity 0 is sent because it
    // counts as given, while the first row leaves it alone and sends none. Owner 65535 means no
    // owner, and owner 0 is the main window's slot.
    const Case cases[] = {
        {"limits, owner the main window; no title, opacity left",
         limits,
         {"settings 1 min 100x50 max 800x600 transparent 1 activatable 0 owner 0"}},
        {"defaults with a title and half opacity",
         titled,
         {"settings 1 min 0x0 max 0x0 transparent 0 activatable 1 owner 65535", "title 1 Mixer",
          "opacity 1 0.50"}},
        {"an owner without a window is none; opacity 0 is given",
         strayOwner,
         {"settings 1 min 0x0 max 0x0 transparent 0 activatable 1 owner 65535", "opacity 1 0.00"}},
    };
    const SlotTicket ticket = pushSecondWindow();
    settle();
    // Read after settling, when the ticket's slot has a viewport.
    Viewport* second = backend->record(ticket.slot).viewport;
    ASSERT_NE(second, nullptr);
    // The expected lines are written out with slot 1, so any other slot would make them
    // meaningless.
    ASSERT_EQ(ticket.slot, 1);
    for (const Case& c : cases) {
        const size_t before = fake.requests().size();
        backend->updateWindowSettings(second, c.settings);
        EXPECT_EQ(settingsRequestsSince(fake, before), c.expected) << c.name;
    }
    const size_t before = fake.requests().size();
    // The settings are the valid ones from the first row, so the silence can only come from the
    // viewport.
    backend->updateWindowSettings(&stray, limits);
    backend->updateWindowSettings(nullptr, limits);
    EXPECT_TRUE(settingsRequestsSince(fake, before).empty())
        << "a viewport without a window asks for nothing";
}

TEST_F(BackendFixture, OpacityAndTheSizingCallbackReachTheWindowOfTheViewport) {
    backend->setWindowOpacity(main, 0.25f);
    int calls = 0;
    backend->setSizingCallback(main, &calls, &settingsTestSizing);
    backend->setSizingCallback(main, nullptr, nullptr);
    backend->setWindowOpacity(nullptr, 0.5f);
    backend->setSizingCallback(nullptr, &calls, &settingsTestSizing);
    // Counts from the very first request, so the exact list also proves that the two calls with a
    // null viewport added nothing.
    EXPECT_EQ(settingsRequestsSince(fake, 0),
              (std::vector<std::string>{"opacity 0 0.25", "sizing 0 set", "sizing 0 none"}));
    EXPECT_EQ(fake.lastSizingCallback, nullptr);
}

TEST_F(BackendFixture, FullscreenIsEnteredOnceAndLeftBeforeAnyOtherState) {
    struct Step {
        int32_t state;
        std::vector<std::string> expected;
    };
    // The rows depend on their order, each starting in the state the one before left. The
    // fullscreen request is a toggle: the same line enters and leaves. Going from 3 to 2 therefore
    // asks for it again before command 5, while asking for 3 twice adds nothing.
    const Step steps[] = {
        {3, {"fullscreen 0"}},
        {3, {}},
        {2, {"fullscreen 0", "show 0 5"}},
        {0, {"show 0 1"}},
        {3, {"fullscreen 0"}},
        {1, {"fullscreen 0", "show 0 3"}},
    };
    for (const Step& step : steps) {
        const size_t before = fake.requests().size();
        backend->setShowState(main, step.state);
        EXPECT_EQ(settingsRequestsSince(fake, before), step.expected) << "to state " << step.state;
        EXPECT_EQ(backend->getShowState(main), step.state);
    }
}

} // namespace
} // namespace qz::testing
