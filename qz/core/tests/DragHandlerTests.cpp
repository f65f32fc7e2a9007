// The in-toolkit drag handler on the headless clock: the order of drag events across targets with the
// allowed effects reset in between, the drop with its focus, the effect the preview hears, the effective
// effect, the handler's size and place, drags that end without a drop (released over nothing, capture
// lost, platform drag gone), the payload's life and the logical parent.
#include "InputFixture.h"
#include "jx/Hash.h"
#include "qz/core/DragData.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/UIContext.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

// Null for anything but the four drag events, so DropTarget::onEvent can use the result both as a
// filter and as the label in its trace.
const char* dragName(uint32_t type) {
    switch (type) {
    case EventType::DragEnter:
        return "Enter";
    case EventType::DragOver:
        return "Over";
    case EventType::DragLeave:
        return "Leave";
    case EventType::DragDrop:
        return "Drop";
    default:
        return nullptr;
    }
}

// Logs the drag events it receives (with the allowed effects it found and its local position) and allows
// its own effects on DragEnter and DragOver.
class DropTarget : public QZWidget {
public:
    DropTarget(std::string name, std::vector<std::string>* trace, int32_t allows)
        : name(std::move(name)), trace(trace), allows(allows) {}
    // Takes only drag events aimed at this very widget, so one that bubbles up from elsewhere
    // passes unlogged and unconsumed. A drag event that carries no drag data is logged as such,
    // which makes the trace comparison fail instead of hiding the event.
    bool onEvent(const WidgetEvent& event) override {
        const char* kind = dragName(event.type);
        if (!kind || event.target != this) return false;
        DragData* data = event.getDragData();
        if (!data) {
            trace->push_back(name + ":" + kind + " without data");
            return true;
        }
        std::string entry = name + ":" + kind;
        // Read before setDropEffect below runs, so the number is what the target found on entry:
        // "B:Enter(0)" straight after a visit to A shows that A's Copy was cleared in between.
        if (event.type == EventType::DragEnter) entry += "(" + std::to_string(data->allowedEffects) + ")";
        // The event's own x and y are logged: A starts at 10,10 in a box at 0,0, so a release at
        // 60,70 gives "A:Drop@50,60".
        if (event.type == EventType::DragDrop)
            entry += "@" + std::to_string(event.x) + "," + std::to_string(event.y);
        trace->push_back(entry);
        lastReference = event.dragReference;
        lastData = data;
        // The target answers by writing to the shared drag data. Leave and Drop are logged but
        // change nothing there.
        if (event.type == EventType::DragEnter || event.type == EventType::DragOver)
            data->setDropEffect(allows);
        return true;
    }
    std::string name;
    std::vector<std::string>* trace;
    int32_t allows;
    // Kept for comparison by pointer. In a drag, lastReference is the handler and lastData points
    // at the handler's own data, so neither may be followed once the handler has been deleted.
    QZWidget* lastReference = nullptr;
    DragData* lastData = nullptr;
};

// A preview of a fixed size that logs the effect ids it hears.
class Preview : public QZWidget {
public:
    explicit Preview(std::vector<std::string>* trace) : trace(trace) {}
    // SizeAndPlaceFollowThePreviewAndThePointer builds its expected rectangles on this 40 by 16;
    // change both together.
    PreferredSize getPreferredSize(uint32_t) override {
        PreferredSize size;
        size.prefWidth = 40;
        size.prefHeight = 16;
        return size;
    }
    bool onEvent(const WidgetEvent& event) override {
        if (event.type != EventType::Custom) return false;
        // The effect arrives as a Custom event whose id is the hash of a name, so the table maps
        // the hash back to a short label. An unknown id is logged as "preview:?" and fails the
        // comparison.
        static const std::map<uint32_t, std::string> names = {{jx::hashId("DropEffect-None"), "None"},
                                                              {jx::hashId("DropEffect-Copy"), "Copy"},
                                                              {jx::hashId("DropEffect-Move"), "Move"}};
        const auto name = names.find(event.id);
        trace->push_back("preview:" + (name == names.end() ? std::string("?") : name->second));
        return true;
    }
    std::vector<std::string>* trace;
};

// A payload that counts its deletion.
class CountedPayload : public TypedObject {
public:
    // The counter belongs to the test and has to outlive the payload, which goes only when the
    // handler is deleted, some frames after the release.
    explicit CountedPayload(int* deleted) : deleted(deleted) {}
    ~CountedPayload() override { ++*deleted; }
    int* deleted;
};

class DragHandler : public InputFixture {
protected:
    // The box covers 0,0 to 300,120 and holds both targets; the source lies below it, outside the
    // box. The point 350,250, which the tests use as "nothing", is outside all of these
    // rectangles.
    void SetUp() override {
        InputFixture::SetUp();
        box = new QZWidget;
        box->rect = {0, 0, 300, 120};
        // Only the box is made focusable here, and the drop test relies on that: the focus has to
        // climb from A to it.
        box->changeFlags(WidgetFlags::Focusable, 0);
        root->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        a = target(box, "A", {10, 10, 100, 100}, DropEffect::Copy);
        b = target(box, "B", {150, 10, 100, 100}, DropEffect::Copy | DropEffect::Move);
        source = add(root, "S", {0, 200, 50, 50});
    }
    DropTarget* target(QZWidget* parent, const char* name, jx::RectT<int32_t> r, int32_t allows) {
        auto* t = new DropTarget(name, &trace, allows);
        t->rect = r;
        parent->insertChildRelative(t, ChildRelation::Before, nullptr, 0);
        return t;
    }
    // Presses on the source and starts a drag from there.
    QZDragHandlerWidget* start(std::unique_ptr<TypedObject> payload, QZWidget* preview,
                               Point offset = {0, 0}) {
        // The point 20,220 lies inside the source (0,200 to 50,250). It is also the start position
        // from which the size test works out the handler's first rectangle.
        root->invokePointerMove({20, 220}, 0, false);
        root->dispatchPointerAt({20, 220}, 1, 1, 0, false);
        // Drops whatever the press logged, so that the trace begins with the drag.
        trace.clear();
        return QZDragHandlerWidget::beginDrag(source, std::move(payload), preview, offset);
    }
    void move(Point p) { root->invokePointerMove(p, 0, false); }
    void release(Point p) { root->invokePointerUp(p, 1, 0, false); }
    // Frames 1/60 s apart until `done` or `seconds` passed; answers the time it took.
    template <typename F>
    double framesUntil(F done, double seconds) {
        // The clock moves only when this loop moves it. `done` is checked before each frame, so a
        // condition that already holds costs no time and answers 0. A `done` that stays false
        // simply lets time pass: 0.3 s is about 18 frames.
        const double start = backend.now;
        while (!done() && backend.now - start < seconds) {
            backend.now += 1.0 / 60.0;
            toolkit->frameTick();
        }
        return backend.now - start;
    }

    QZWidget* box = nullptr;
    DropTarget* a = nullptr;
    DropTarget* b = nullptr;
    RecordingWidget* source = nullptr;
};

TEST_F(DragHandler, EventsFollowThePointerAcrossTargetsAndTheDropFocusesTheTargetsChain) {
    QZDragHandlerWidget* handler = start(nullptr, nullptr);
    ASSERT_NE(handler, nullptr);
    // From beginDrag on, the handler itself holds the capture and the focus, before the pointer
    // has moved.
    EXPECT_EQ(QZWidget::getCapturedWidget(), handler);
    EXPECT_EQ(QZWidget::getFocusedWidget(), handler);
    EXPECT_EQ(handler->getParent(), root);
    EXPECT_EQ(root->lastChild(), handler) << "on top of everything";

    // Entering a target gives an Enter alone; the Over comes with the next move inside it.
    // Crossing from A to B sends A's Leave before B's Enter.
    move({30, 30});
    move({40, 40});
    move({170, 30});  // from A to B
    move({350, 250}); // over nothing
    move({50, 50});
    // The release is at a new point inside A, so it sends an Over before the Drop: the move to
    // 50,50 accounts only for the second Enter.
    release({60, 70});
    // A is not focusable: the focus goes to its nearest ancestor that takes it.
    EXPECT_EQ(trace, (std::vector<std::string>{"A:Enter(0)", "A:Over", "A:Leave", "B:Enter(0)", "B:Leave",
                                               "A:Enter(0)", "A:Over", "A:Drop@50,60"}));
    EXPECT_EQ(QZWidget::getFocusedWidget(), box);
    EXPECT_EQ(a->lastReference, handler);
    EXPECT_EQ(a->lastData, &handler->dragData());
    // The release marks the handler as dying but does not delete it at once, so the raw pointer
    // may still be read here, before any frame has run.
    EXPECT_TRUE(handler->isDying());
    EXPECT_NE(QZWidget::getCapturedWidget(), handler);
    // This pointer turns false when the widget is deleted, which lets the loop wait for the
    // deletion without touching the raw pointer.
    WidgetSafePtrT<QZWidget> alive(handler);
    framesUntil([&] { return !alive; }, 1.0);
    EXPECT_FALSE(alive) << "deleted once it faded out";
}

TEST_F(DragHandler, ReleaseOverNothingEndsWithoutADrop) {
    QZDragHandlerWidget* handler = start(nullptr, nullptr);
    move({30, 30});
    move({350, 250});
    // The move has already taken the pointer off A, so the release adds nothing to the trace: no
    // second Leave and no Drop.
    release({350, 250});
    EXPECT_EQ(trace, (std::vector<std::string>{"A:Enter(0)", "A:Leave"}));
    EXPECT_TRUE(handler->isDying());
}

TEST_F(DragHandler, ThePreviewHearsTheEffectTheTargetAllows) {
    struct Case {
        int32_t allowed;
        int32_t preferred;
        const char* heard; // null: nothing
        int32_t effective;
    };
    // The effective effect is the overlap of allowed and preferred, or the allowed effects where
    // there is no overlap. Allowed Copy and Move with preferred Move gives Move; allowed Move with
    // preferred Copy still gives Move. When both remain, the result is not a single effect and the
    // preview hears nothing.
    const Case cases[] = {
        {0, DropEffect::Move, "None", 0},
        {DropEffect::Copy, DropEffect::Move, "Copy", DropEffect::Copy},
        {DropEffect::Move, DropEffect::Move, "Move", DropEffect::Move},
        {DropEffect::Copy | DropEffect::Move, DropEffect::Move, "Move", DropEffect::Move},
        {DropEffect::Copy | DropEffect::Move, DropEffect::Copy, "Copy", DropEffect::Copy},
        {DropEffect::Move, DropEffect::Copy, "Move", DropEffect::Move},
        {0, DropEffect::Copy, "None", 0},
        {DropEffect::Copy | DropEffect::Move, DropEffect::Copy | DropEffect::Move, nullptr,
         DropEffect::Copy | DropEffect::Move},
        {DropEffect::Copy, DropEffect::Copy | DropEffect::Move, "Copy", DropEffect::Copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.allowed) + " x " + std::to_string(c.preferred));
        a->allows = c.allowed;
        QZDragHandlerWidget* handler = start(nullptr, new Preview(&trace));
        // Set before the first move, because A's answer to that Enter already decides what the
        // preview hears.
        handler->dragData().preferredEffect = c.preferred;
        trace.clear();
        move({30, 30});
        std::vector<std::string> expected = {"A:Enter(0)"};
        if (c.heard) expected.push_back(std::string("preview:") + c.heard);
        EXPECT_EQ(trace, expected);
        EXPECT_EQ(handler->dragData().getEffectiveEffect(), c.effective);
        // Ends the round away from A and gives the old handler 0.3 s to fade. Clearing the trace
        // then keeps leftovers out of the next case.
        release({350, 250});
        framesUntil([] { return false; }, 0.3);
        trace.clear();
    }
}

TEST_F(DragHandler, SizeAndPlaceFollowThePreviewAndThePointer) {
    struct Case {
        bool preview;
        Point offset;
        jx::RectT<int32_t> atStart;
        jx::RectT<int32_t> afterMove; // pointer at 100, 150
    };
    // Without a preview the handler is 1 by 1 at the pointer. With one it takes the preview's size
    // and sits at pointer plus offset: 20-5 and 220-8 give 15,212, and after the move 100-5 and
    // 150-8 give 95,142.
    const Case cases[] = {
        {false, {0, 0}, {20, 220, 1, 1}, {100, 150, 1, 1}},
        {true, {-5, -8}, {15, 212, 40, 16}, {95, 142, 40, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview);
        Preview* preview = nullptr;
        if (c.preview) {
            preview = new Preview(&trace);
            root->insertChildRelative(preview, ChildRelation::Before, nullptr, 0); // taken from its parent
        }
        QZDragHandlerWidget* handler = start(nullptr, preview, c.offset);
        EXPECT_EQ(handler->getRect(), c.atStart);
        // In the first case `preview` is null, so this also checks that a handler without a
        // preview has no child.
        EXPECT_EQ(handler->firstChild(), preview);
        if (preview) {
            EXPECT_EQ(preview->getRect(), (jx::RectT<int32_t>{0, 0, 40, 16}));
        }
        move({100, 150});
        EXPECT_EQ(handler->getRect(), c.afterMove);
        release({350, 250});
        framesUntil([] { return false; }, 0.3);
    }
}

TEST_F(DragHandler, ALostCaptureEndsTheDragWithinTheCheckIntervalWithOneLeave) {
    QZDragHandlerWidget* handler = start(nullptr, nullptr);
    WidgetSafePtrT<QZWidget> alive(handler);
    move({30, 30});
    framesUntil([] { return false; }, 1.0);
    EXPECT_FALSE(handler->isDying()) << "a drag that holds the capture goes on";
    // Takes the capture away behind the handler's back, without a pointer move or a release, so
    // only its own periodic check can notice.
    QZWidget::setCapturedWidget(source, 1, false);
    // `!alive` has to be tested first: once the handler is deleted, calling isDying on the raw
    // pointer would be invalid.
    const double took = framesUntil([&] { return !alive || handler->isDying(); }, 1.0);
    EXPECT_LE(took, QZDragHandlerWidget::kCheckInterval);
    framesUntil([&] { return !alive; }, 1.0);
    EXPECT_EQ(trace, (std::vector<std::string>{"A:Enter(0)", "A:Leave"})) << "its death sends one leave";
}

TEST_F(DragHandler, AnExternalDragEndsWhenThePlatformDragGoesAway) {
    // Set before the drag starts, since the handler's data must show the drag as external from the
    // beginning.
    ui->dragState.externalDrag = 1;
    QZDragHandlerWidget* handler = start(nullptr, nullptr);
    EXPECT_EQ(handler->dragData().external, 1);
    WidgetSafePtrT<QZWidget> alive(handler);
    framesUntil([] { return false; }, 0.6);
    EXPECT_FALSE(handler->isDying());
    // Only the platform state changes here; nobody else takes the capture. That is why the capture
    // must be null at the end and not with another widget.
    ui->dragState.externalDrag = 0;
    const double took = framesUntil([&] { return !alive || handler->isDying(); }, 1.0);
    EXPECT_LE(took, QZDragHandlerWidget::kCheckInterval);
    EXPECT_EQ(QZWidget::getCapturedWidget(), nullptr) << "the capture went back with the drag";
}

TEST_F(DragHandler, ThePayloadDiesWithTheHandlerAndOnlyAFileListIsOne) {
    int deleted = 0;
    QZDragHandlerWidget* handler = start(std::make_unique<CountedPayload>(&deleted), nullptr);
    // The payload is a TypedObject but not a DragFileList, so asking for a file list has to answer
    // null and not a wrongly cast pointer.
    EXPECT_EQ(handler->dragData().getFileList(), nullptr);
    WidgetSafePtrT<QZWidget> alive(handler);
    release({350, 250});
    EXPECT_EQ(deleted, 0) << "still fading out";
    framesUntil([&] { return !alive; }, 1.0);
    EXPECT_EQ(deleted, 1);

    auto files = std::make_unique<DragFileList>();
    files->paths = {jx::ImmutableString("C:/a.png"), jx::ImmutableString("C:/b.txt")};
    // Taken before the move below empties `files`, so that the test can check that the handler
    // holds this very object. The pointer is good only while the handler lives.
    DragFileList* list = files.get();
    handler = start(std::move(files), nullptr);
    ASSERT_EQ(handler->dragData().getFileList(), list);
    EXPECT_EQ(list->paths.size(), 2u);
    EXPECT_STREQ(DragFileList::staticClassName(), "DragFileList");
    release({350, 250});
}

TEST_F(DragHandler, TheLogicalParentIsTheSourceWhileItLives) {
    QZDragHandlerWidget* handler = start(nullptr, nullptr);
    EXPECT_EQ(handler->getLogicalParent(), source);
    // An event the handler leaves bubbles to the source.
    QZWidget* reachedFrom = nullptr;
    // Answering true consumes the event, which is what makes dispatchEvent return true below. The
    // recorded target is still the handler, because bubbling does not change event.target.
    source->eventHandlers.push_back({[&](QZWidget*, const WidgetEvent& event) {
                                         reachedFrom = event.target;
                                         return true;
                                     },
                                     nullptr});
    WidgetEvent custom(EventType::Custom);
    EXPECT_TRUE(dispatchEvent(handler, custom));
    EXPECT_EQ(reachedFrom, handler);
    // Deleting the source in mid-drag must not leave the handler with a dangling logical parent:
    // it falls back to root, its real parent. The fixture's own pointer is cleared for the same
    // reason.
    delete source;
    source = nullptr;
    EXPECT_EQ(handler->getLogicalParent(), root);
    release({350, 250});
}

} // namespace
} // namespace qz::testing
