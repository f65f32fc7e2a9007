// The long-click timer on the headless clock: a restart moves the long click to the second widget a full
// delay after the second start, with its touch flag; a widget deleted while armed gets nothing.
#include "InputFixture.h"
#include "jx/Hash.h"
#include "qz/core/LongClickTimer.h"
#include "qz/core/UIContext.h"

namespace qz::testing {
namespace {

class LongClick : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        delay = ui->defaults().longClickDelay;
        counter.setCallback(this, &LongClick::count);
        counter.connect(&ui->signals.widgetEvent);
    }
    void TearDown() override {
        // The slot is connected to a signal inside ui, so it is taken off before the base class
        // tears the toolkit down.
        counter.disconnect();
        InputFixture::TearDown();
    }
    // Listens to widget events and counts context menu events too, so either kind shows up in the
    // total.
    void count(QZWidget*, const WidgetEvent& event, bool&) {
        if (event.type == EventType::LongClick || event.type == EventType::ContextMenu) ++longClickEvents;
    }
    // Sets the clock to an absolute time and runs the message queue alone, without a whole frame.
    void deliverAt(double time) {
        backend.now = time;
        ui->messageQueue.processMessages();
    }

    double delay = 0.0;
    int longClickEvents = 0;
    jx::Slot<QZWidget*, const WidgetEvent&, bool&> counter;
};

// Starts come at 1.0 and 1.3. With a delay of 0.5 the first would fire at 1.5, where nothing may
// arrive, and the second at 1.8. The delay must be longer than 0.3, or the first start would
// already fire at 1.3.
TEST_F(LongClick, StartingTwiceFiresOnceForTheSecondWidgetAFullDelayLater) {
    RecordingWidget* first = add(root, "first", {0, 0, 50, 50});
    RecordingWidget* second = add(root, "second", {100, 0, 50, 50});
    second->consumed.insert(EventType::LongClick);
    second->withPosition = true;
    QZWidget::setCapturedWidget(second, 1, false);
    ui->pointerPosition = {10, 20};

    deliverAt(1.0);
    ui->longClickTimer.start(first, false);
    deliverAt(1.3);
    ui->longClickTimer.start(second, true);
    EXPECT_EQ(ui->longClickTimer.widget(), second);
    EXPECT_NE(ui->longClickTimer.getMessageByID(jx::hashId("LongClickTimer")), nullptr)
        << "the timer's message is named after it";
    deliverAt(1.0 + delay);
    deliverAt(1.3 + delay - 0.001);
    EXPECT_EQ(joined(), "") << "nothing before a full delay after the second start";
    deliverAt(1.3 + delay);
    // The position is ui->pointerPosition as it stands, not made relative to the widget at x 100.
    EXPECT_EQ(joined(), "second:LongClick@10,20");
    EXPECT_EQ(second->lastEvent.source, 1) << "the second start's touch flag";
    EXPECT_FALSE(ui->longClickTimer.isArmed());
    deliverAt(5.0 + 3 * delay);
    EXPECT_EQ(longClickEvents, 1);
    QZWidget::setCapturedWidget(nullptr, 0, false);
}

TEST_F(LongClick, AWidgetDeletedWhileArmedGetsNoLongClick) {
    RecordingWidget* widget = add(root, "w", {0, 0, 50, 50});
    deliverAt(2.0);
    ui->longClickTimer.start(widget, true);
    EXPECT_TRUE(ui->longClickTimer.isArmed());
    delete widget;
    // Deleting the widget disarms the timer but leaves its message queued; the delivery at 2.0
    // plus the delay empties the queue without an event.
    EXPECT_FALSE(ui->longClickTimer.isArmed());
    // The message still fires, and finds nobody.
    EXPECT_DOUBLE_EQ(ui->messageQueue.nextFireTime(), 2.0 + delay);
    deliverAt(2.0 + delay);
    EXPECT_EQ(ui->messageQueue.nextFireTime(), MessageQueue::kNoMessage);
    EXPECT_EQ(longClickEvents, 0);
}

} // namespace
} // namespace qz::testing
