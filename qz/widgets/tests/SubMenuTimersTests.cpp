// The sub-menu timers on the backend's clock: a resting highlight opens after 0.3 s, leaving closes after
// 0.17 s, coming back keeps the open sub-menu, forwarded keys never open by timer.
#include "qz/widgets/SubMenuTimers.h"

#include "qz/core/MessageHandler.h"
#include "qz/core/UIContext.h"
#include "qz/core/tests/ToolkitFixture.h"

#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Records "<ms>:open" or "<ms>:close" at the 10 ms tick in which each message arrives.
class SubMenuTimerRecorder : public MessageHandler {
public:
    explicit SubMenuTimerRecorder(UIContext* context) : MessageHandler(context) {}
    // An unexpected message is recorded as "?", so it fails the comparison of the trace instead of
    // passing unnoticed.
    void onMessageReceived(Message& message) override {
        const char* what = message.id == SubMenuMessages::Open    ? "open"
                           : message.id == SubMenuMessages::Close ? "close"
                                                                  : "?";
        // Every entry ends in a space, the last one too, so the expected traces have to end in one
        // as well.
        received += std::to_string(tickMs) + ":" + what + " ";
    }
    // Set by the test loop before it processes messages; the recorder does not read the clock
    // itself.
    int32_t tickMs = 0;
    std::string received;
};

struct HighlightStep {
    int32_t ms; // when the highlight moves
    MenuHighlight highlight;
    // True when keys moved the highlight. Such a move starts no opening and cancels one that is
    // pending.
    bool forwardingKeys;
};

class SubMenuTimersTest : public ToolkitFixture {};

TEST_F(SubMenuTimersTest, HighlightMovesTraceOnTheClock) {
    using H = MenuHighlight;
    struct Case {
        const char* name;
        std::vector<HighlightStep> steps;
        const char* trace;
    };
    // In the sweeping case the moves come at 0, 100 and 200 ms. The close from the first move
    // stays pending and fires at 170, and the move at 200 starts another, due at 370. Each move
    // restarts the opening, so the last one decides: 200 + 300 = 500.
    const Case cases[] = {
        {"resting on a sub-menu row opens it after 0.3 s (and closes any other after 0.17 s)",
         {{0, H::SubMenuRow, false}},
         "170:close 300:open "},
        {"a plain row within 0.17 s cancels the opening",
         {{0, H::SubMenuRow, false}, {100, H::PlainRow, false}},
         "170:close "},
        {"back on the open sub-menu's row before 0.17 s keeps it open",
         {{0, H::PlainRow, false}, {100, H::OpenSubMenuRow, false}},
         ""},
        {"back on the open sub-menu's row too late: it has closed",
         {{0, H::PlainRow, false}, {200, H::OpenSubMenuRow, false}},
         "170:close "},
        {"sweeping over sub-menu rows restarts the open, not the close",
         {{0, H::SubMenuRow, false}, {100, H::SubMenuRow, false}, {200, H::SubMenuRow, false}},
         "170:close 370:close 500:open "},
        {"a key-moved highlight onto a sub-menu row opens nothing", {{0, H::SubMenuRow, true}}, "170:close "},
        {"keys leaving a pending open cancel it",
         {{0, H::SubMenuRow, false}, {100, H::SubMenuRow, true}},
         "170:close "},
        {"no valid row posts nothing", {{0, H::None, false}}, ""},
        {"no valid row leaves a pending open alone",
         {{0, H::SubMenuRow, false}, {100, H::None, false}},
         "170:close 300:open "},
    };
    for (const Case& c : cases) {
        SubMenuTimerRecorder menu(ui);
        size_t next = 0;
        // The latest message expected in the table comes at 500 ms, so a full second also shows
        // that nothing follows it.
        for (int32_t tick = 0; tick <= 1000; tick += 10) {
            menu.tickMs = tick;
            // Moves land on the tick; deliveries are looked for half a tick later, clear of rounding.
            backend.now = tick / 1000.0;
            // Several steps may share a tick. The list has to be sorted by time in multiples of
            // 10: a step between two ticks would not match any of them and would hold up all later
            // steps.
            while (next < c.steps.size() && c.steps[next].ms == tick) {
                const HighlightStep& step = c.steps[next++];
                SubMenuTimers::onHighlightChanged(menu, step.highlight, step.forwardingKeys, ui->defaults());
            }
            backend.now = (tick + 5) / 1000.0;
            ui->messageQueue.processMessages();
        }
        EXPECT_EQ(menu.received, c.trace) << c.name;
    }
}

TEST_F(SubMenuTimersTest, DelaysComeFromTheDefaults) {
    // The first entry is the delay for opening and the second the one for closing. The trace
    // confirms it, with the close at 50 ms and the open at 500.
    ui->defaults().subMenuDelays[0] = 0.5;
    ui->defaults().subMenuDelays[1] = 0.05;
    SubMenuTimerRecorder menu(ui);
    // Starting at zero makes the due times equal to the delays, so the trace can be read directly
    // in ticks.
    backend.now = 0.0;
    SubMenuTimers::onHighlightChanged(menu, MenuHighlight::SubMenuRow, false, ui->defaults());
    for (int32_t tick = 0; tick <= 1000; tick += 10) {
        menu.tickMs = tick;
        backend.now = (tick + 5) / 1000.0;
        ui->messageQueue.processMessages();
    }
    EXPECT_EQ(menu.received, "50:close 500:open ");
}

} // namespace
} // namespace qz::testing
