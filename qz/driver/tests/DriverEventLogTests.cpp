// The driver's event log: the ring's sequence numbers, EVENTS' since/max clamping and the JSON of one
// record, fed by real event dispatch and focus changes as well as by direct records.
#include "DriverFixture.h"

#include "jx/Hash.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "testsupport/AllocationHooks.h"

#include <string>

namespace qz::testing {
namespace {

// Each test starts with a running driver and an empty log, so the first record a test makes gets
// sequence number 1.
class DriverEventLog : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_NE(startDriver(), nullptr);
    }
    // n records of widget events without a widget, type = sequence % 26.
    void logMany(uint32_t n) {
        // The count is read again on each pass because recordEvent raises it: the first record
        // gets type 1, the 25th type 25 and the 26th type 0.
        for (uint32_t i = 0; i < n; ++i)
            driver->recordEvent(0, (driver->eventCount() + 1) % 26, nullptr);
    }
    // "OK {...}\n" → the sequence numbers listed, first_seq and next_seq.
    struct Listing {
        uint32_t next = 0, first = 0;
        std::vector<uint32_t> sequences;
    };
    // Sends one EVENTS command and reads the reply by text search instead of a JSON parser. The
    // two header numbers come from sscanf, which relies on next_seq standing directly before
    // first_seq; if the head does not match, the check reports it and the unread numbers stay 0.
    Listing events(const std::string& arguments) {
        const std::string reply = run("EVENTS " + arguments + "\n");
        Listing listing;
        EXPECT_EQ(reply.rfind("OK {\"next_seq\":", 0), 0u) << reply;
        std::sscanf(reply.c_str(), "OK {\"next_seq\":%u,\"first_seq\":%u", &listing.next, &listing.first);
        // The opening brace in the search text keeps next_seq and first_seq from matching. The
        // text is 7 characters long, so the number starts at offset 7, and stoul stops at the
        // comma after it.
        for (size_t at = reply.find("{\"seq\":"); at != std::string::npos;
             at = reply.find("{\"seq\":", at + 1))
            listing.sequences.push_back(uint32_t(std::stoul(reply.substr(at + 7))));
        EXPECT_EQ(reply.back(), '\n');
        return listing;
    }
    // Both ends are included, so range(1001, 1002) holds two numbers; a last below first gives an
    // empty list.
    static std::vector<uint32_t> range(uint32_t first, uint32_t last) {
        std::vector<uint32_t> values;
        for (uint32_t s = first; s <= last; ++s)
            values.push_back(s);
        return values;
    }
};

TEST_F(DriverEventLog, SinceAndMaxSelectTheRecordsStillInTheRing) {
    struct Case {
        // This is a running total, not an amount to add: the cases share one log, so the values
        // must not fall from one row to the next.
        uint32_t logged; // records in the log before the command
        const char* arguments;
        uint32_t next, first, from, to; // to < from: no records
    };
    // With 1500 logged, the oldest record left is 477, since 1500 - 477 + 1 = 1024 records fit in
    // the ring. A since below that is raised to the oldest, so max=10 then lists 477 to 486. A
    // since equal to the newest sequence lists nothing and gives first_seq one past it, 4 after 3
    // records. A max of 0, below 0 or not a number does not limit these short lists, and the keys
    // match in either case of letters.
    const Case cases[] = {
        {3, "", 3, 1, 1, 3},
        {3, "since=3", 3, 4, 1, 0},
        {3, "since=1 max=1", 3, 2, 2, 2},
        {3, "since=-1", 3, 0, 1, 0},
        {3, "max=0", 3, 1, 1, 3},
        {3, "max=-5", 3, 1, 1, 3},
        {3, "max=5000", 3, 1, 1, 3},
        {3, "since=abc max=x", 3, 1, 1, 3},
        {1500, "since=0", 1500, 477, 477, 1500},
        {1500, "since=0 max=10", 1500, 477, 477, 486},
        {1500, "since=-1", 1500, 477, 477, 1500},
        {1500, "since=1499", 1500, 1500, 1500, 1500},
        {1500, "since=1500 max=1", 1500, 1501, 1, 0},
        {1500, "SINCE=1000 MAX=2", 1500, 1001, 1001, 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.logged) + " logged, EVENTS " + c.arguments);
        // Only the difference is logged, so the second row adds nothing and the first row with
        // 1500 adds 1497. The subtraction is unsigned: a row with a smaller total than the one
        // before would wrap round to a huge count.
        logMany(c.logged - driver->eventCount());
        const Listing listing = events(c.arguments);
        EXPECT_EQ(listing.next, c.next);
        EXPECT_EQ(listing.first, c.first);
        EXPECT_EQ(listing.sequences, c.to >= c.from ? range(c.from, c.to) : std::vector<uint32_t>{});
    }
}

TEST_F(DriverEventLog, RecordsAsJson) {
    QZWidget* plain = add(root, "plain", {0, 0, 10, 10}, false);
    QZWidget* named = add(root, "okbutton", {20, 0, 10, 10}, false);
    // Only this widget gets an id. The plain one therefore shows a widget_id_hash of 0 and has no
    // widget_id member in its JSON.
    named->setId(jx::hashId("okbutton"));
    const std::string hash = std::to_string(jx::hashId("okbutton"));
    struct Case {
        // 0 is a widget event, 1 a gained focus and 2 a lost focus. The kind also decides whether
        // the next number is written as a type name or as a plain reason.
        uint8_t kind;
        uint32_t typeOrReason;
        QZWidget* widget;
        std::string json;
    };
    // Types 25 and 26 stand on either side of the named range: 25 is still Custom, while 26
    // becomes Other. The last row has no widget, so its JSON leaves out widget_class but keeps a
    // hash of 0.
    const Case cases[] = {
        {0, EventType::Click, named,
         "{\"seq\":1,\"kind\":\"event\",\"type\":\"Click\",\"widget_id_hash\":" + hash +
             ",\"widget_class\":\"RecordingWidget\",\"widget_id\":\"(unavailable)\"}"},
        {0, 25, plain,
         "{\"seq\":2,\"kind\":\"event\",\"type\":\"Custom\",\"widget_id_hash\":0,\"widget_class\":"
         "\"RecordingWidget\"}"},
        {0, 26, plain,
         "{\"seq\":3,\"kind\":\"event\",\"type\":\"Other\",\"widget_id_hash\":0,\"widget_class\":"
         "\"RecordingWidget\"}"},
        {1, 44, named,
         "{\"seq\":4,\"kind\":\"focus_gained\",\"reason\":44,\"widget_id_hash\":" + hash +
             ",\"widget_class\":\"RecordingWidget\",\"widget_id\":\"(unavailable)\"}"},
        {2, 1, nullptr, "{\"seq\":5,\"kind\":\"focus_lost\",\"reason\":1,\"widget_id_hash\":0}"},
    };
    std::string expected = "OK {\"next_seq\":5,\"first_seq\":1,\"events\":[";
    for (const Case& c : cases) {
        driver->recordEvent(c.kind, c.typeOrReason, c.widget);
        // c refers to the array element itself, so comparing its address with the array's start
        // finds the first row, the one without a comma before it.
        expected += (&c == cases ? "" : ",") + c.json;
    }
    EXPECT_EQ(run("EVENTS\n"), expected + "]}\n");
    // The records hold no reference to their widgets.
    delete named;
    // since=3 max=1 selects just sequence 4, which is cases[3] because the array counts from 0.
    // That record names the deleted widget, and its class name and hash must still come out
    // unchanged.
    EXPECT_EQ(run("#req 9\nEVENTS since=3 max=1\n"),
              "#req 9\nOK {\"next_seq\":5,\"first_seq\":4,\"events\":[" + cases[3].json + "]}\n");
}

TEST_F(DriverEventLog, DispatchedEventsAndFocusChangesAreLoggedWhileEnabled) {
    QZWidget* target = add(root, "target", {0, 0, 10, 10}, true);
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(target, changed);
    // The reasons are logged as numbers: Tab appears below as 44 and Programmatic as 1. Clearing
    // the focus with a null widget is what produces the focus_lost record.
    QZWidget::setFocus(target, FocusReason::Tab, false);
    QZWidget::setFocus(nullptr, FocusReason::Programmatic, false);
    const std::string reply = run("EVENTS\n");
    // Only fragments are searched for, so the test does not depend on sequence numbers or on other
    // records standing between these.
    EXPECT_NE(reply.find("\"kind\":\"event\",\"type\":\"Changed\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"kind\":\"focus_gained\",\"reason\":44"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"kind\":\"focus_lost\",\"reason\":1"), std::string::npos) << reply;

    const uint32_t logged = driver->eventCount();
    // The driver object can still be asked after stop(), which is how the count is compared below.
    driver->stop();
    dispatchEvent(target, changed);
    EXPECT_EQ(driver->eventCount(), logged) << "a stopped driver records nothing";
}

TEST_F(DriverEventLog, RecordingAllocatesNothing) {
    QZWidget* target = add(root, "target", {0, 0, 10, 10}, false);
    WidgetEvent changed(EventType::Changed);
    dispatchEvent(target, changed); // the signal's first call may set itself up
    test::ScopedAllocationCounter counter;
    // 2000 records are more than the 1024 the ring holds, so overwriting old records is measured
    // as well as filling empty places.
    for (int i = 0; i < 2000; ++i)
        driver->recordEvent(0, EventType::Click, target);
    dispatchEvent(target, changed);
    EXPECT_EQ(counter.allocations(), 0u);
    // One dispatch before the counter, 2000 direct records and one dispatch after them make 2002.
    // The count goes on past the ring's size and includes overwritten records.
    EXPECT_EQ(driver->eventCount(), 2002u);
}

} // namespace
} // namespace qz::testing
