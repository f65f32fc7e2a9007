// Platform file drags through the input router: enter, over, leave and drop records drive a drag handler
// whose target hears the drag events and receives the dropped paths.
#include "BackendTestSupport.h"

#include "qz/core/DragData.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"

#include <string>

namespace qz::testing {
namespace {

// Records what the drag handler delivers to this widget. Events go into `events` in the order they
// come, and a drop's file paths are copied into `dropped`, so a test can compare both lists whole.
class DropTarget : public QZWidget {
public:
    bool onEvent(const WidgetEvent& event) override {
        // The range test takes the types from DragEnter to DragDrop as one run of numbers.
        // Whatever lies outside it, or is aimed at another widget, goes to the base class and
        // leaves no trace in the record.
        if (event.target != this || event.type < EventType::DragEnter || event.type > EventType::DragDrop)
            return QZWidget::onEvent(event);
        events.push_back(event.type);
        if (event.type == EventType::DragDrop) {
            // The drag data and its file list can each be null; the drop is then still in `events`
            // but adds no paths.
            if (const DragData* drag = event.getDragData()) {
                if (const DragFileList* files = drag->getFileList()) {
                    for (const jx::ImmutableString& path : files->paths)
                        dropped.emplace_back(path.data(), path.size());
                }
            }
        }
        return true;
    }
    std::vector<uint32_t> events;
    std::vector<std::string> dropped;
};

class FileDragFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        target = new DropTarget;
        target->changeFlags(WidgetFlags::Focusable, 0);
        main->root->insertChildRelative(target, ChildRelation::Before, nullptr, 0);
        // The rectangle holds the points the tests use, from (50, 60) to (70, 60), so each record
        // lands on the target.
        target->setRect({0, 0, 400, 300});
        // Emptied last, so that records left from the set-up do not reach the target during a
        // test.
        toolkit->inputQueue.clear();
    }
    static std::vector<jx::ImmutableString> paths() {
        return {jx::ImmutableString("C:/a.wav"), jx::ImmutableString("C:/b.wav")};
    }

    DropTarget* target = nullptr;
};

TEST_F(FileDragFixture, DragAcrossAWindowEndsInADropOfThePaths) {
    struct Case {
        const char* name;
        bool enter;
        bool leave;
        std::vector<uint32_t> heard;
        std::vector<std::string> dropped;
    };
    const std::vector<std::string> both = {"C:/a.wav", "C:/b.wav"};
    // A drop first follows the pointer to the drop point (one more DragOver), then drops.
    const std::vector<uint32_t> dropped = {EventType::DragEnter, EventType::DragOver, EventType::DragOver,
                                           EventType::DragDrop};
    // The first two cases expect the same four events though the second queues a single record:
    // starting the drag at the drop has to supply the DragEnter and the first DragOver that the
    // missing records would have given.
    const Case cases[] = {
        {"enter, over, drop", true, false, dropped, both},
        // The platform may report the drop alone: the drag is started there and then.
        {"drop alone", false, false, dropped, both},
        {"enter, over, leave",
         true,
         true,
         {EventType::DragEnter, EventType::DragOver, EventType::DragLeave},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->events.clear();
        target->dropped.clear();
        // No press goes through the input queue here, so the held button is set by hand. It gives
        // the count something to lose: 1 stays after a leave, 0 is left after a drop.
        ui->pressedButtons = 0x2;
        ui->pressedButtonCount = 1;
        if (c.enter) {
            toolkit->addDragEnter(main, {50, 60}, paths(), 0);
            toolkit->addDragOver(main, {55, 60}, 0);
        }
        if (c.leave)
            toolkit->addDragLeave(main);
        else
            toolkit->addDrop(main, {55, 60}, paths());
        toolkit->drainInput();
        EXPECT_EQ(target->events, c.heard);
        EXPECT_EQ(target->dropped, c.dropped);
        EXPECT_EQ(ui->activeDragHandler.get(), nullptr) << "the handler is forgotten";
        EXPECT_EQ(ui->pressedButtonCount, c.leave ? 1 : 0) << "a drop clears the pressed buttons";
        EXPECT_EQ(toolkit->cursorContext, ui->handle()) << "the drag's pointer moves count as pointer input";
        stepNow();
    }
}

TEST_F(FileDragFixture, SecondEnterEndsTheFirstDrag) {
    toolkit->addDragEnter(main, {50, 60}, paths(), 0);
    toolkit->drainInput();
    QZWidget* first = ui->activeDragHandler.get();
    ASSERT_NE(first, nullptr);
    // `first` serves for comparing addresses alone. The safe pointer tells whether the widget
    // still exists, so the check below holds for a handler deleted at once as well as for one
    // marked dying and deleted later.
    WidgetSafePtrT<QZWidget> firstAlive(first);
    toolkit->addDragEnter(main, {70, 60}, paths(), 0);
    toolkit->drainInput();
    EXPECT_TRUE(!firstAlive || firstAlive->isDying()) << "the earlier handler is ended";
    EXPECT_NE(ui->activeDragHandler.get(), first);
    EXPECT_NE(ui->activeDragHandler.get(), nullptr);
}

} // namespace
} // namespace qz::testing
