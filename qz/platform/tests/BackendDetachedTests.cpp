// The application thread's backend on the fake window thread: dispatch runs, quit, key release on focus
// loss, wheel accumulators, text decoding, slot reuse, window geometry, rendering and idling.
#include "BackendTestSupport.h"
#include "qz/graphics/render/Context.h"

#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/Context.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qz::testing {
namespace {

using namespace detached;

// Builds the event without queueing it; nothing reaches the backend until the caller pushes it.
// The key is the window thread's code, which differs from the one in the input records: 60 comes
// out as 69 in the focus loss test.
KeyEvent* keyEvent(FakeWindowThread& fake, uint16_t slot, int32_t key, bool down, int32_t modifiers) {
    auto* e = fake.make<KeyEvent>(slot);
    e->key = key;
    e->down = down;
    e->modifiers = modifiers;
    return e;
}

// The platform description names the renderer: the backend's own name until a renderer exists, then the
// renderer's when it has one.
TEST(BackendStart, TheRendererNameIsTheBackendsUntilARendererNamesItself) {
    struct Case {
        const char* name;
        bool makesRenderer;
        // The name the renderer reports; null means it has none, and the backend's name is
        // expected to stay.
        const char* rendererCalls;
        const char* expected;
    };
    const Case cases[] = {
        {"a renderer with a name", true, "DX11", "DX11"},
        {"a renderer without one", true, nullptr, "detached"},
        {"no renderer", false, nullptr, "detached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowThread fake;
        int nativeToken = 0;
        // A factory that returns null makes the backend start without a renderer, which is the
        // third case. It holds the case by reference, which is valid because the backend lives and
        // ends within the same pass of the loop.
        BackendDetached backend(&fake, &fake, [&c]() -> std::unique_ptr<RendererI> {
            if (!c.makesRenderer) return nullptr;
            auto made = std::make_unique<CountingRenderer>();
            made->reportedName = c.rendererCalls;
            return made;
        });
        WindowStartInfo info;
        info.width = info.framebufferWidth = 400;
        info.height = info.framebufferHeight = 300;
        info.nativeWindow = &nativeToken;
        info.generation = fake.takeFirstSlot();
        backend.start(0, nullptr, info);
        EXPECT_EQ(toolkitContext()->platform.rendererName.view(), c.expected);
        EXPECT_EQ(toolkitContext()->platform.backendName.view(), "Detached");
        // Shut down in each pass, while the fake and the native token that the backend was started
        // with still exist.
        backend.shutdown();
    }
}

TEST_F(BackendFixture, EventsOfOneWindowDispatchTogetherAndAnotherWindowWaits) {
    const SlotTicket second = pushSecondWindow();
    dispatched();
    ASSERT_EQ(toolkit->uiContextCount(), 2);

    // Emptied so that the sizes below count just the three key events and not what the second
    // window's creation left behind.
    toolkit->inputQueue.clear();
    fake.push(keyEvent(fake, 0, 60, true, 0));
    fake.push(keyEvent(fake, 0, 61, true, 0));
    fake.push(keyEvent(fake, second.slot, 62, true, 0));
    backend->wait = 0;
    // A dispatch run ends at the first event of another window. With slots 0, 0 and the second one
    // queued, this call takes two events and leaves the third at the head of the queue.
    backend->processEvents();
    EXPECT_EQ(toolkit->inputQueue.size(), 2u) << "windows 0, 0 in the first dispatch";
    backend->processEvents();
    EXPECT_EQ(toolkit->inputQueue.size(), 3u) << "window 1 in the next";
}

TEST_F(BackendFixture, QuitMidBurstEndsTheRunAndLeavesTheRestQueued) {
    fake.push(keyEvent(fake, 0, 60, true, 0));
    fake.pushQuit();
    fake.push(keyEvent(fake, 0, 61, true, 0));
    backend->wait = 0;
    // This step takes key 60 and still returns true, because the quit behind it is not part of the
    // same run.
    EXPECT_TRUE(backend->step());
    EXPECT_FALSE(backend->step()) << "the quit ends the run in the step that takes it";
    // Popped by the test itself, past the backend. The event then belongs to the test, which
    // deletes it below.
    Event* rest = fake.events().pop(kNoSlot, 0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(static_cast<KeyEvent*>(rest)->key, 61);
    delete rest;
}

TEST_F(BackendFixture, FocusLossReleasesHeldKeysWithTheirPressModifiers) {
    fake.push(keyEvent(fake, 0, 60, true, PlatformModifiers::LeftShift)); // A with shift
    fake.push(keyEvent(fake, 0, 61, true, PlatformModifiers::RightCtrl)); // B with ctrl
    // The focus event names no keys and no modifiers, so what is released, and with which
    // modifiers, has to come from the presses the backend remembered.
    auto* focus = fake.make<FocusChangedEvent>(0);
    focus->focused = 0;
    fake.push(focus);
    const std::vector<InputRecord> records = dispatched();
    std::vector<std::pair<int32_t, uint32_t>> ups;
    // The two presses are in the records as well; only the releases matter here.
    for (const InputRecord& r : records)
        if (r.type == InputType::Key && !r.down) ups.push_back({r.value, r.modifiers});
    // Codes 60 and 61 come out as 69 and 70, in the order they were pressed. The left and right
    // variants of a modifier become the one Shift or Ctrl flag, and each release has only its own
    // key's modifier, not both.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{69, qz::KeyModifier::Shift},
                                                                {70, qz::KeyModifier::Ctrl}};
    EXPECT_EQ(ups, expected);
}

TEST_F(BackendFixture, WheelAccumulatorBecomesAWheelInputBeforeTheMove) {
    // One mouse event carries both a motion and a wheel amount, and it must split into two records
    // with the wheel first.
    auto* move = fake.make<MouseEvent>(0);
    move->motion = 1;
    move->x = 10;
    move->y = 20;
    move->wheelY = 1.0f;
    fake.push(move);
    const std::vector<InputRecord> records = dispatched();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, InputType::Wheel);
    // The sign turns round on the way: a wheelY of 1 from the window thread is a delta of -1 in
    // the input record.
    EXPECT_FLOAT_EQ(records[0].delta.y, -1.0f);
    EXPECT_FLOAT_EQ(records[0].delta.x, 0.0f);
    EXPECT_EQ(records[1].type, InputType::PointerMove);
}

TEST_F(BackendFixture, ButtonsOtherThanMiddleAndRightArriveAsTheLeft) {
    struct Case {
        int32_t button;
        int32_t expected;
    };
    // 1, 2 and 3 keep their value. 0 and 5 stand for codes on either side of that range, and both
    // come out as 1.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* press = fake.make<MouseEvent>(0);
        press->button = c.button;
        press->pressed = 1;
        // No release is pushed between the cases, so the left button is pressed three times in a
        // row, by 1, 0 and 5. Each press must still give its own record.
        fake.push(press);
        const std::vector<InputRecord> records = dispatched();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, InputType::PointerButton);
        EXPECT_EQ(records[0].value, c.expected);
    }
}

TEST_F(BackendFixture, TouchPhasesBecomeTheirTouchInputs) {
    struct Case {
        int32_t phase;
        std::vector<InputType> expected;
    };
    // Phases 0 to 3 each map to one input type. 4 lies just past them and must give no record at
    // all instead of falling into a neighbouring type.
    const Case cases[] = {
        {0, {InputType::TouchDown}},
        {1, {InputType::TouchUp}},
        {2, {InputType::TouchMove}},
        {3, {InputType::TouchCancel}},
        {4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        auto* touch = fake.make<TouchEvent>(0);
        touch->phase = c.phase;
        touch->pointerId = 7;
        fake.push(touch);
        std::vector<InputType> types;
        // The vector that dispatched returns is a temporary, but a range-based for keeps it alive
        // until the loop ends.
        for (const InputRecord& record : dispatched())
            types.push_back(record.type);
        EXPECT_EQ(types, c.expected);
    }
}

TEST_F(BackendFixture, AMoveAndAShowStateChangeAreQueuedAndTheSizeIsTaken) {
    auto* size = fake.make<SizeMoveEvent>(0);
    // The window size and the framebuffer size differ on purpose, so a mix-up of logical and pixel
    // size would show. The dpi of 96 keeps the scale at 1, so the doubled pixel size can only come
    // from the framebuffer fields.
    size->width = 500;
    size->height = 350;
    size->framebufferWidth = 1000;
    size->framebufferHeight = 700;
    size->dpi = 96;
    size->x = 40;
    size->y = 30;
    size->showState = 2;
    size->visible = 1;
    fake.push(size);
    std::vector<InputType> types;
    for (const InputRecord& record : dispatched())
        types.push_back(record.type);
    // Only the move and the show state become input records. The new size has none: it is written
    // straight to the viewport, as the checks below read it.
    EXPECT_EQ(types, (std::vector<InputType>{InputType::WindowMoved, InputType::ShowState}));
    EXPECT_EQ(main->x, 40);
    EXPECT_EQ(main->y, 30);
    EXPECT_EQ(main->logicalWidth, 500);
    EXPECT_EQ(main->logicalHeight, 350);
    EXPECT_EQ(main->width, 1000);
    EXPECT_EQ(main->height, 700);
}

TEST_F(BackendFixture, LeaveFocusAndDragOverEventsReachTheRouter) {
    struct Case {
        const char* name;
        // A function and not a finished event, because each case pushes an event of its own type
        // that is made only when its turn comes.
        std::function<Event*()> make;
        InputType expected;
        uint8_t down; // the focus flag of a focus change
    };
    // A pointer leaving has no data beyond its kind, so a plain Event is enough for it. The other
    // two need their own types for the focus flag and for the drag's phase and position.
    const Case cases[] = {
        {"pointer leaves", [&] { return new Event(EventKind::MouseLeave, 0, fake.generation(0)); },
         InputType::PointerLeave, 0},
        {"window focused",
         [&] {
             auto* focus = fake.make<FocusChangedEvent>(0);
             focus->focused = 1;
             return focus;
         },
         InputType::WindowFocus, 1},
        {"drag over",
         [&] {
             auto* drag = fake.make<DragDropEvent>(0);
             drag->phase = DragPhase::Over;
             drag->x = 12;
             drag->y = 8;
             return drag;
         },
         InputType::DragOver, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.push(c.make());
        const std::vector<InputRecord> records = dispatched();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].type, c.expected);
        // For a focus change the record's down field holds whether the window gained the focus;
        // the other two kinds leave it at 0.
        EXPECT_EQ(records[0].down, c.down);
    }
}

TEST_F(BackendFixture, TextAndCharacterEventsDeliverOnlyValidPrintableCodePoints) {
    struct Case {
        const char* name;
        std::vector<std::string> text; // one TextInput event each
        std::vector<int32_t> expected;
    };
    // Some literals are split in two because a hex escape in C++ takes every hex digit that
    // follows: written in one piece, the A after \xC3 would become part of the escape. That case
    // shows the recovery rule: the lead byte is dropped, and the A, which is no continuation byte,
    // is read again as a character.
    const Case cases[] = {
        {"controls and private use dropped", {"a\x07\xEE\x80\x80\xC3\xA9"}, {'a', 0xE9}},
        {"truncated sequence at the end", {"b\xE2\x82"}, {'b'}},
        {"bad continuation loses the lead only",
         {"\xC3"
          "A"},
         {'A'}},
        {"encoded surrogate and U+FFFF dropped",
         {"\xED\xA0\x80\xEF\xBF\xBF"
          "c"},
         {'c'}},
        {"above U+10FFFF dropped",
         {"\xF4\x90\x80\x80"
          "d"},
         {'d'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& text : c.text) {
            // The kind is passed to the constructor because TextEvent serves more than one: the
            // composition test below makes the same type with MarkedText.
            auto* e = new TextEvent(EventKind::TextInput, 0, fake.generation(0));
            e->text = text;
            fake.push(e);
        }
        std::vector<int32_t> got;
        for (const InputRecord& r : dispatched())
            if (r.type == InputType::Character) got.push_back(r.value);
        EXPECT_EQ(got, c.expected);
    }
}

// Takes text input and notes each replacement the composition asks of it as "-count+text".
class ImeNotes final : public QZWidget {
public:
    // The test hands this widget the focus, so it has to be focusable.
    ImeNotes() { changeFlags(WidgetFlags::Focusable, 0); }
    bool acceptsTextInput() const override { return true; }
    // The text is taken by its length and not up to a terminator. The space after each note keeps
    // them apart, so a plain removal still reads as "-3+ ".
    void onImeText(int32_t replaceBytes, const char* text, int32_t length) override {
        notes += "-" + std::to_string(replaceBytes) + "+" + std::string(text, size_t(length)) + " ";
    }
    std::string notes;
};

// A composition from the window thread reaches the focused text-input widget as the replacement of what
// changed: a revision replaces from its first differing character, the result's clearing removes it all.
TEST_F(BackendFixture, MarkedTextReachesTheTextInputTargetAsReplacements) {
    auto* target = new ImeNotes;
    main->root->addChildRelative(target, ChildRelation::Before, nullptr, 0);
    // The focus must be set before the composition events are dispatched, since they go to the
    // focused widget.
    ASSERT_TRUE(QZWidget::setFocus(target, FocusReason::Programmatic, true));
    // Traced in bytes: "ka" replaces nothing. The next text shares the k, so 1 byte (the a) goes
    // and the two bytes of the new letter come. The same text again gives no note. The empty text
    // removes all 3 bytes, the k and the two of the letter.
    for (const char* marked : {"ka", "k\xC3\xA4", "k\xC3\xA4", ""}) {
        auto* e = new TextEvent(EventKind::MarkedText, 0, fake.generation(0));
        e->text = marked;
        fake.push(e);
    }
    dispatched();
    EXPECT_EQ(target->notes, "-0+ka -1+\xC3\xA4 -3+ ") << "an unchanged composition asks nothing";
}

TEST_F(BackendFixture, CharacterEventsJoinSurrogateHalvesAndDropErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> chars; // one CharEvent each (UTF-8 of one UTF-16 unit)
        std::vector<int32_t> expected;
    };
    // The halves of a pair come in two events, so the first must be kept until the second arrives.
    // D83D and DE00 join as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. A half without its partner
    // is dropped, and the plain character after it still gets through.
    const Case cases[] = {
        {"plain", {"x"}, {'x'}},
        {"pair of halves", {"\xED\xA0\xBD", "\xED\xB8\x80"}, {0x1F600}},
        {"lone low half", {"\xED\xB8\x80", "y"}, {'y'}},
        {"high half then a plain character", {"\xED\xA0\xBD", "z"}, {'z'}},
        {"U+FFFF", {"\xEF\xBF\xBF"}, {}},
        {"malformed", {"\xC3"}, {}},
    };
    // The cases share one backend, so a half kept by mistake after one case could spoil the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& bytes : c.chars) {
            auto* e = fake.make<CharEvent>(0);
            // The length travels in byteCount; no terminator is written after the bytes.
            e->byteCount = uint8_t(bytes.size());
            for (size_t i = 0; i < bytes.size(); ++i)
                e->bytes[i] = uint8_t(bytes[i]);
            fake.push(e);
        }
        std::vector<int32_t> got;
        for (const InputRecord& r : dispatched())
            if (r.type == InputType::Character) got.push_back(r.value);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(BackendFixture, KeysOutsideTheTableAreDropped) {
    // 0 and 109 have no entry in the key table and give no record. The third key does have one and
    // shows that the keys after a dropped one still arrive: 32 comes out as 41.
    fake.push(keyEvent(fake, 0, 0, true, 0));
    fake.push(keyEvent(fake, 0, 109, true, 0));
    fake.push(keyEvent(fake, 0, 32, true, 0)); // F5
    const std::vector<InputRecord> records = dispatched();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value, 41);
    // A record with a code past the key table (from any producer) reaches no widget and no key state.
    toolkit->queueInput = 0;
    // These calls skip the backend and its key table, so the toolkit has to check the range
    // itself. 500 tries the upper bound and -3 the lower one.
    toolkit->addKey(main, 500, false, 0, true, 0, 0, 0);
    toolkit->addKey(main, -3, false, 0, true, 0, 0, 0);
    toolkit->queueInput = 1;
    // The whole array is counted, not one entry, so a press that landed on some other index inside
    // it would show too.
    EXPECT_EQ(std::count(std::begin(ui->keyDown), std::end(ui->keyDown), 1), 0);
}

TEST_F(BackendFixture, ReusedSlotIgnoresTheOldWindowsLateEvents) {
    Viewport* first = ui->viewports.allocateViewport(100, 100);
    ASSERT_NE(first, nullptr);
    backend->createWindow(first, nullptr);
    // platformSlot holds the slot number plus one, hence the subtraction here and the additions in
    // the checks.
    const uint16_t slot = uint16_t(first->platformSlot - 1);
    // Read while the first window still holds the slot; after the slot is taken again, the fake
    // would answer with the new window's generation.
    const uint32_t oldGeneration = fake.generation(slot);
    backend->destroyWindow(first);

    Viewport* second = ui->viewports.allocateViewport(100, 100);
    backend->createWindow(second, nullptr);
    // The test depends on this: with both windows in the same slot, only the generation tells
    // their events apart.
    ASSERT_EQ(second->platformSlot, uint64_t(slot) + 1) << "the slot comes back first";

    int ownerToken = 0;
    // The old window's create and destroy events come late, after the slot has its new holder.
    // Both carry the old generation, and the owner pointer identifies the window in the release
    // checked below.
    fake.push(windowCreateEvent(slot, oldGeneration, &ownerToken, 50, 50));
    auto* staleDestroy = new WindowDestroyEvent(slot, oldGeneration);
    staleDestroy->owner = &ownerToken;
    fake.push(staleDestroy);
    dispatched();

    EXPECT_EQ(backend->slotOf(second), slot) << "the new viewport stays bound";
    EXPECT_EQ(second->platformSlot, uint64_t(slot) + 1);
    EXPECT_EQ(toolkit->uiContextCount(), 1) << "no UI context is made for the old window";
    // Ignoring an old window's events stops at its destroy event: the release must still go back
    // with the old owner, although the slot number now belongs to another viewport.
    const std::vector<WindowRelease> releases = fake.releases();
    ASSERT_EQ(releases.size(), 1u) << "the window thread still gets its release";
    EXPECT_EQ(releases[0].slot, slot);
    EXPECT_EQ(releases[0].owner, &ownerToken);
}

TEST_F(BackendFixture, AWindowClosedBeforeItsCreateEventCameGetsNoContext) {
    Viewport* popup = ui->viewports.allocateViewport(100, 100);
    backend->createWindow(popup, nullptr);
    // Slot and generation are kept from before the close, because the create event pushed later
    // must look as the window thread would have sent it for this first popup.
    const uint16_t slot = uint16_t(popup->platformSlot - 1);
    const uint32_t generation = fake.generation(slot);
    backend->destroyWindow(popup);
    // A second popup takes the slot and closes as quickly: the first one's create event is older still.
    Viewport* next = ui->viewports.allocateViewport(100, 100);
    backend->createWindow(next, nullptr);
    ASSERT_EQ(next->platformSlot, uint64_t(slot) + 1) << "the slot comes back first";
    // Now two windows of the same slot have been closed before either create event came, so
    // remembering only the latest closed one would not be enough.
    backend->destroyWindow(next);
    // Counted after both popups are closed, so a change can only come from the late create event.
    const int swapChains = renderer->swapChainsCreated;

    int ownerToken = 0;
    // A create event for a window this side did not ask for normally gets a new UI context. This
    // one has to be recognised as a closed popup's instead, by its slot and generation.
    fake.push(windowCreateEvent(slot, generation, &ownerToken, 100, 100));
    dispatched();
    EXPECT_EQ(toolkit->uiContextCount(), 1)
        << "the closed window is not taken for one the window thread made";
    EXPECT_EQ(renderer->swapChainsCreated, swapChains) << "nor given a swap chain";
    EXPECT_EQ(currentUIContext(), ui);

    // The destroy event belongs to the same closed popup, and its release must carry the owner
    // back.
    auto* destroy = new WindowDestroyEvent(slot, generation);
    destroy->owner = &ownerToken;
    fake.push(destroy);
    dispatched();
    ASSERT_EQ(fake.releases().size(), 1u) << "the window thread gets its release";
    EXPECT_EQ(fake.releases()[0].owner, &ownerToken);

    // The opposite case in the same slot: a window with a new generation that this side neither
    // asked for nor closed. It must not be taken for one of the closed popups, and so it does get
    // a context.
    const SlotTicket own = pushSecondWindow();
    ASSERT_EQ(own.slot, slot) << "the freed slot comes back first";
    dispatched();
    EXPECT_EQ(toolkit->uiContextCount(), 2)
        << "a window the window thread opened on its own gets its context";
}

TEST_F(BackendFixture, EventsThatSayNothingOfTheNewWindowLeaveItsViewportBound) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing; slot and old
        // generation are known only inside the loop and are passed in.
        Event* (*make)(uint16_t slot, uint32_t oldGeneration);
    };
    const Case cases[] = {
        {"a late input event of the slot's earlier window",
         [](uint16_t slot, uint32_t oldGeneration) -> Event* {
             auto* move = new MouseEvent(slot, oldGeneration);
             move->motion = 1;
             return move;
         }},
        {"the answer of a message box the earlier window owned",
         [](uint16_t slot, uint32_t oldGeneration) -> Event* {
             // The answer of a message box is accepted whatever its generation, as a later test
             // shows. Accepting it must still not touch the binding of the viewport that now holds
             // the slot.
             return new MessageBoxClosedEvent(slot, oldGeneration);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier window lives, is closed by this side and its destroy event comes.
        Viewport* first = ui->viewports.allocateViewport(100, 100);
        backend->createWindow(first, nullptr);
        const uint16_t slot = uint16_t(first->platformSlot - 1);
        const uint32_t oldGeneration = fake.generation(slot);
        // Unlike in the two tests before, the first window's create event arrives while it is
        // open, so the whole life of a window passes before its slot is used again.
        fake.push(windowCreateEvent(slot, oldGeneration, &nativeToken, 100, 100));
        dispatched();
        backend->destroyWindow(first);
        fake.push(new WindowDestroyEvent(slot, oldGeneration));
        dispatched();

        Viewport* second = ui->viewports.allocateViewport(100, 100);
        backend->createWindow(second, nullptr);
        ASSERT_EQ(second->platformSlot, uint64_t(slot) + 1) << "the slot comes back first";
        // Pushed between the request for the second window and its create event, while the
        // viewport has a slot but no native window yet.
        fake.push(c.make(slot, oldGeneration));
        dispatched();
        EXPECT_EQ(backend->slotOf(second), slot) << "the new viewport stays bound to the slot it asked for";
        // A token of its own, so that the check below can tell the second window's handle from the
        // first one's.
        int secondWindow = 0;
        // The event reports 120 x 80 while the viewport was allocated at 100 x 100, so a width of
        // 120 proves that this event was applied.
        fake.push(windowCreateEvent(slot, fake.generation(slot), &secondWindow, 120, 80));
        dispatched();
        EXPECT_EQ(second->nativeWindow, &secondWindow) << "its own create event binds it";
        EXPECT_EQ(second->width, 120);
        EXPECT_EQ(toolkit->uiContextCount(), 1);
        // Closed completely, with its destroy event dispatched, so that the next case starts with
        // the slot free again.
        backend->destroyWindow(second);
        fake.push(new WindowDestroyEvent(slot, fake.generation(slot)));
        dispatched();
    }
}

TEST_F(BackendFixture, CreateRequestCarriesUnsetPositionsAndTranslatedFlags) {
    Viewport* viewport = ui->viewports.allocateViewport(100, 100);
    // One position and one size are left unset and their partners are given, so that each field is
    // seen to be translated on its own.
    viewport->x = kUnsetPosition;
    viewport->y = 40;
    viewport->logicalWidth = 320;
    viewport->logicalHeight = kUnsetPosition;
    viewport->osScale = 1.5f;
    viewport->flags = ViewportFlags::NoDecoration | ViewportFlags::TopMost | ViewportFlags::NoInputs;
    backend->createWindow(viewport, main);
    const CreateWindowRequest& r = fake.lastCreate;
    // Compared as unsigned, because 0x80000000 as a literal is above the largest int32_t.
    EXPECT_EQ(uint32_t(r.x), 0x80000000u);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(uint32_t(r.height), 0x80000000u);
    // The scale becomes a dpi value on the base of 96: 1.5 * 96 = 144.
    EXPECT_EQ(r.dpi, 144);
    // The parent is named by its plain slot number, 0 for the main window, and not by the value
    // plus one that platformSlot holds.
    EXPECT_EQ(r.parentSlot, 0);
    // The request uses its own set of flags, so each viewport flag has to be translated and not
    // copied as bits.
    EXPECT_EQ(r.flags, WindowFlags::NoDecoration | WindowFlags::TopMost | WindowFlags::NoInputs);
}

TEST_F(BackendFixture, InsetsOfACreatedWindowShapeItsRoot) {
    Viewport* viewport = ui->viewports.allocateViewport(10, 10);
    backend->createWindow(viewport, nullptr);
    const uint16_t slot = uint16_t(viewport->platformSlot - 1);
    // The create event reports 400 x 300, not the 10 x 10 the viewport was allocated with, and the
    // root is laid out from the reported size.
    auto* create = windowCreateEvent(slot, fake.generation(slot), &nativeToken, 400, 300);
    const uint16_t insets[4] = {2, 30, 2, 2};
    for (int i = 0; i < 4; ++i)
        create->frameMetrics[i] = insets[i];
    fake.push(create);
    stepNow();
    ASSERT_NE(viewport->root, nullptr);
    // The rectangle is position and size. The first two insets move the corner to 2, 30, and the
    // size is what all four leave: 400 - 2 - 2 = 396 wide and 300 - 30 - 2 = 268 high.
    const jx::RectT<int32_t> expected{2, 30, 396, 268};
    EXPECT_EQ(viewport->root->getRect(), expected);
}

// The main window at 600 x 450 and 144 dpi.
void push144DpiSize(FakeWindowThread& fake) {
    auto* size = fake.make<SizeMoveEvent>(0);
    size->width = size->framebufferWidth = 600;
    size->height = size->framebufferHeight = 450;
    // 144 dpi over the base of 96 is the scale of 1.5 that the tests below expect.
    size->dpi = 144;
    size->visible = 1;
    fake.push(size);
}

TEST_F(BackendFixture, SizeEventAt144DpiSetsTheScale) {
    push144DpiSize(fake);
    backend->wait = 0;
    // Only the events are processed, without a frame, so the scale checked below was set by the
    // size event itself.
    backend->processEvents();
    EXPECT_FLOAT_EQ(main->osScale, 1.5f);
    EXPECT_EQ(main->width, 600);
    // Left at 0, the wait lets the next step draw the new size without sleeping first. An event
    // that changes nothing would set it to kNoWait, as the unchanged size does below.
    EXPECT_EQ(backend->wait, 0) << "a new size asks for the next frame at once";
}

TEST_F(BackendFixture, NextFrameLaysTheRootOutAtTheNewDpi) {
    settle();
    auto* child = new QZWidget;
    main->root->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    stepNow();
    // The starting value is checked, so that the 1.5 below is known to come from the size event.
    ASSERT_FLOAT_EQ(main->root->getScaleFactor(), 1.0f);
    push144DpiSize(fake);
    // A single step has to do both: take the size event and then lay out the tree with the new
    // scale.
    ASSERT_TRUE(backend->step());
    EXPECT_FLOAT_EQ(main->root->getScaleFactor(), 1.5f);
    EXPECT_FLOAT_EQ(child->getScaleFactor(), 1.5f) << "the scale reaches the whole tree";
    EXPECT_EQ(main->root->getRect(), (jx::RectT<int32_t>{0, 0, 600, 450}));
}

TEST_F(BackendFixture, UnchangedSizeKeepsTheWait) {
    auto* size = fake.make<SizeMoveEvent>(0);
    // The size and dpi the main window already has, so the event brings no news.
    size->width = size->framebufferWidth = 400;
    size->height = size->framebufferHeight = 300;
    size->dpi = 96;
    fake.push(size);
    backend->wait = 0;
    backend->processEvents();
    // The 0 set above is gone: processing sets the wait anew, and with nothing to draw it has no
    // limit.
    EXPECT_EQ(backend->wait, kNoWait);
}

TEST_F(BackendFixture, IdleStepsPresentNothingAndAChangePresentsOnce) {
    settle();
    ASSERT_GT(renderer->presents, 0) << "the first frames present the window";
    EXPECT_EQ(backend->wait, kNoWait) << "settled: the next wait has no limit";
    // Taken after settling, so that the first frames, which do present, are not counted below.
    const int presents = renderer->presents;
    const int endFrames = renderer->endFrames;
    auto* move = fake.make<MouseEvent>(0);
    move->motion = 1;
    move->x = 5;
    move->y = 5;
    fake.push(move);
    // The queued move is what this step handles; the pointer crosses nothing that looks different,
    // so the frame has nothing to show.
    backend->step();
    EXPECT_EQ(renderer->presents, presents) << "a move that changes nothing presents nothing";
    // Marking the viewport is the only change here, so exactly one present and one finished frame
    // may follow.
    ui->viewports.markDirty(main);
    stepNow();
    EXPECT_EQ(renderer->presents, presents + 1);
    EXPECT_EQ(renderer->endFrames, endFrames + 1);
}

TEST_F(BackendFixture, QuitWithViewportsOpenEndsTheRunWithinOneStep) {
    // Two more windows are opened beside the main one, and none of the three is closed by the
    // test.
    for (int i = 0; i < 2; ++i)
        backend->createWindow(ui->viewports.allocateViewport(50, 50), nullptr);
    settle();
    // A request alone does not end the run: step goes on returning true while quitting is set,
    // until the quit event comes from the window thread.
    requestQuit();
    EXPECT_TRUE(stepNow());
    EXPECT_EQ(backend->quitting, 1);
    const int presents = renderer->presents;
    EXPECT_TRUE(stepNow()) << "quitting: only events are processed";
    // The count stays the same because no frame is drawn while quitting.
    EXPECT_EQ(renderer->presents, presents);
    fake.pushQuit();
    EXPECT_FALSE(backend->step());
}

TEST_F(BackendFixture, DestroyedCurrentWindowHandsCurrencyToTheFirstContext) {
    const SlotTicket second = pushSecondWindow();
    dispatched();
    ASSERT_EQ(toolkit->uiContextCount(), 2);
    // The window thread made this window itself, so its context goes with it. For a window that a
    // viewport asked for, the context stays, as the slot tests above check.
    fake.push(new WindowDestroyEvent(second.slot, second.generation));
    dispatched();
    EXPECT_EQ(toolkit->uiContextCount(), 1) << "the window thread's own window takes its context along";
    // The first context is the fixture's, and it must be current again so that later calls do not
    // meet the destroyed one.
    EXPECT_EQ(currentUIContext(), ui);
    EXPECT_EQ(fake.releases().size(), 1u);
}

TEST_F(BackendFixture, WithoutAUIContextTheNextWaitIsFiftyMilliseconds) {
    // The main window itself goes, and its context with it. From here on the test uses neither ui
    // nor main.
    fake.push(new WindowDestroyEvent(0, fake.generation(0)));
    dispatched();
    ASSERT_EQ(toolkit->uiContextCount(), 0) << "the last window took the last context along";
    // Set to 0 so that the 50 below can only have been written by the step.
    backend->wait = 0;
    stepNow();
    EXPECT_EQ(backend->wait, 50);
}

TEST_F(BackendFixture, DialogRequestsAnswerFalseWhenNothingWasPosted) {
    // Each pair is whether the fake has a main window to post to, and the answer both requests
    // must then give.
    const std::pair<bool, bool> cases[] = {{true, true}, {false, false}};
    for (auto [mainWindow, answer] : cases) {
        fake.hasMainWindow = mainWindow;
        EXPECT_EQ(backend->requestFileDialog(main, FileDialogRequest{}), answer);
        EXPECT_EQ(backend->requestMessageBox(main, MessageBoxRequest{}), answer);
    }
}

// Records the answer a platform message box completed with.
class RecordingCompletion final : public MessageBoxCompletion {
public:
    explicit RecordingCompletion(std::vector<int32_t>& answers) : answers_(answers) {}
    void invoke(int32_t result, int32_t, int32_t) override { answers_.push_back(result); }

private:
    // Only a reference: the vector has to outlive the completion, which the context owns until the
    // answer comes.
    std::vector<int32_t>& answers_;
};

TEST_F(BackendFixture, MessageBoxAnswerReachesTheWaitingContextWhateverItsWindowsGeneration) {
    struct Case {
        const char* name;
        uint32_t generation;
    };
    const uint32_t current = fake.generation(0);
    const Case cases[] = {
        {"the owner window's generation", current},
        {"made without a generation", 0},
        {"the owner window's slot taken again meanwhile", current + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> answers;
        // The context takes over the completion and keeps it while the box is pending.
        ui->showMessageBox(MessageBoxRequest{}, nullptr, std::make_unique<RecordingCompletion>(answers));
        ASSERT_TRUE(answers.empty()) << "the box is pending until the window thread answers";
        auto* answer = new MessageBoxClosedEvent(0, c.generation);
        // The number has no meaning for the test; it only has to arrive unchanged.
        answer->result = 4;
        fake.push(answer);
        dispatched();
        // Comparing the whole vector also shows that the completion ran once and not twice.
        EXPECT_EQ(answers, std::vector<int32_t>{4});
        // The pending box has to be cleared, also because the next case opens one in the same
        // context.
        EXPECT_EQ(ui->pendingMessageBox, nullptr);
    }
}

TEST(BackendRun, QuitEndsTheRun) {
    FakeWindowThread fake;
    // The lambda names the base type, so that what it returns is already a unique_ptr to
    // RendererI.
    BackendDetached backend(&fake, &fake, [] { return std::unique_ptr<RendererI>(new CountingRenderer); });
    WindowStartInfo info;
    info.generation = fake.takeFirstSlot();
    int token = 0;
    info.nativeWindow = &token;
    // Queued before run starts, so the run finds its end at once and the test cannot hang.
    fake.pushQuit();
    EXPECT_EQ(backend.run(0, nullptr, info), 0);
    // run has also shut the toolkit down, so no context is left when it returns.
    EXPECT_EQ(toolkitContext()->uiContextCount(), 0);
}

// As an editor opened and closed at once: the toolkit starts and stops on a thread of its own, again and
// again, and the thread ends with a job still queued whose destruction allocates (as a settled promise's
// callbacks do). Each job is destroyed once, and nothing of an ended thread is touched after its end.
TEST(BackendRun, TheToolkitStartsAndStopsOnFreshThreadsAgainAndAgain) {
    struct HeapChurn {
        explicit HeapChurn(std::atomic<int>* destroyed) : destroyed(destroyed) {}
        // Allocates and frees 32 blocks, from 16 to 512 bytes in steps of 16, so that the heap is
        // really used at the moment the job is destroyed. The count goes up only after all the
        // allocations worked.
        ~HeapChurn() {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (size_t size = 16; size <= 512; size += 16)
                blocks.emplace_back(new char[size]());
            destroyed->fetch_add(1);
        }
        // A pointer to the test's counter. It is atomic because the jobs are destroyed on other
        // threads than the one that reads it.
        std::atomic<int>* destroyed;
    };
    constexpr int kCycles = 200;
    std::atomic<int> destroyed{0};
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        int32_t exitCode = -1;
        // Joined in the same statement, so the captured references stay valid and exitCode can be
        // read afterwards without a lock.
        std::thread([&] {
            // Declared before the backend and so destroyed after it, as the backend holds pointers
            // to it.
            FakeWindowThread fake;
            BackendDetached backend(&fake, &fake,
                                    [] { return std::unique_ptr<RendererI>(new CountingRenderer); });
            WindowStartInfo info;
            info.generation = fake.takeFirstSlot();
            int token = 0;
            info.nativeWindow = &token;
            fake.pushQuit();
            exitCode = backend.run(0, nullptr, info);
            auto churn = std::make_unique<HeapChurn>(&destroyed);
            // Posted after run has returned, so nothing on this thread runs the job any more and
            // it is destroyed as the thread ends. The move leaves churn null, so its destructor
            // runs only once, with the job.
            async::ThreadQueue::post([churn = std::move(churn)] {});
        }).join();
        // Checked out here because an ASSERT only returns from the function it stands in; inside
        // the lambda it would not stop the test.
        ASSERT_EQ(exitCode, 0) << cycle;
    }
    // One for each cycle: fewer would mean a job that was lost, more a job destroyed twice.
    EXPECT_EQ(destroyed.load(), kCycles);
    EXPECT_EQ(toolkitContext()->uiContextCount(), 0);
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

using namespace detached;

TEST_F(BackendFixture, CursorOfTheContextThatLastGotPointerInputWins) {
    const SlotTicket second = pushSecondWindow();
    settle();
    ASSERT_EQ(toolkit->uiContextCount(), 2);
    // Position 0 is the fixture's context, and position 1 is the one the second window brought.
    Viewport* secondMain = toolkit->uiContextAtPosition(1)->viewports.getMainViewport();

    struct Case {
        uint16_t slot;
        Viewport* expected;
    };
    // The pointer comes back to the first window in the last case, so the result cannot be
    // explained by the context that was made last or that runs its frame last.
    const Case cases[] = {{0, main}, {second.slot, secondMain}, {0, main}};
    for (const Case& c : cases) {
        auto* move = fake.make<MouseEvent>(c.slot);
        move->motion = 1;
        move->x = 10;
        move->y = 10;
        fake.push(move);
        // A full step and not just the events, because the cursor is chosen while the contexts run
        // their frames.
        backend->step();
        // The first context's frame step runs before the second's, which sets its own cursor later.
        EXPECT_EQ(toolkit->platform.cursorViewport, c.expected) << "pointer in slot " << c.slot;
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(BackendFixture, FindsTheViewportOfAVisibleWindowUnderADesktopPoint) {
    auto* size = fake.make<detached::SizeMoveEvent>(0);
    size->x = 100;
    size->y = 50;
    size->width = size->framebufferWidth = 400;
    size->height = size->framebufferHeight = 300;
    size->visible = 1;
    fake.push(size);
    backend->processEvents();
    struct Case {
        const char* name;
        int32_t x, y;
        uint32_t flags;
        uint8_t moving;
        bool found;
    };
    // The window covers 100 to 499 across and 50 to 349 down: the left and top edges belong to it,
    // while 100 + 400 = 500 is already outside. The last two cases use a point well inside, so
    // only the flag or the move can hide the window.
    const Case cases[] = {
        {"top left", 100, 50, 0, 0, true},
        {"bottom right", 499, 349, 0, 0, true},
        {"right of it", 500, 50, 0, 0, false},
        {"left of it", 99, 50, 0, 0, false},
        {"takes no input", 200, 100, ViewportFlags::NoInputs, 0, false},
        {"being moved", 200, 100, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight to the viewport in each pass, so no case inherits the state of the one
        // before.
        main->flags = c.flags;
        main->moving = c.moving;
        EXPECT_EQ(backend->findViewportAt(ui, c.x, c.y), c.found ? main : nullptr);
    }
    main->flags = 0;
    main->moving = 0;
    // The same point finds the main window when its own context asks; with the flags reset above,
    // the missing context is the only reason for null.
    EXPECT_EQ(backend->findViewportAt(nullptr, 200, 100), nullptr) << "only viewports of the context asked";
}

// The window thread shows the main window before announcing it; nothing else may follow to say so.
TEST_F(BackendFixture, TheMainWindowIsFoundAsItsCreateEventLeavesIt) {
    struct Case {
        const char* name;
        uint8_t visible;
        bool found;
    };
    const Case cases[] = {
        {"announced shown", 1, true},
        {"announced hidden", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Announces slot 0 once more, with the generation it already has, so the event applies to
        // the main viewport and not to a new window.
        auto* create = windowCreateEvent(0, fake.generation(0), &nativeToken, 400, 300);
        create->state.dpi = 96;
        // Visibility is taken from the create event alone, as no size event follows. The second
        // case also shows that it can turn a shown window back to hidden.
        create->state.visible = c.visible;
        fake.push(create);
        backend->processEvents();
        EXPECT_EQ(backend->findViewportAt(ui, 200, 100), c.found ? main : nullptr);
    }
}

TEST_F(BackendFixture, FrameStatisticsTakeTheDrawingContextsCounters) {
    settle();
    pmw::Context* graphics = toolkit->graphics;
    ASSERT_NE(graphics, nullptr);
    // The counters of a finished frame, as the drawing context keeps them.
    auto finishFrame = [&](uint32_t rebuilds, uint32_t triangles, uint32_t vertexUp, uint32_t indexUp,
                           uint32_t retainedUp) {
        // Each counter first gets a different value, so that reading the wrong index gives a wrong
        // number and not a matching zero.
        for (uint32_t i = 0; i < pmw::kStatCount; ++i)
            graphics->lastFrame.counters[i] = 100 + i;
        uint32_t* c = graphics->lastFrame.counters;
        c[pmw::kStatCacheRebuilds] = rebuilds;
        c[pmw::kStatTriangles] = triangles;
        c[pmw::kStatVertexBytesUploaded] = vertexUp;
        c[pmw::kStatIndexBytesUploaded] = indexUp;
        c[pmw::kStatRetainedBytesUploaded] = retainedUp;
    };
    // The rebuild counter keeps growing over the frames, so the reset has to note its value, 10,
    // as the start for the differences that follow.
    finishFrame(10, 0, 0, 0, 0);
    toolkit->resetFrameStats();
    finishFrame(13, 500, 64, 32, 4);
    // Rebuilds count as a difference, 13 - 10 = 3, while triangles and uploads count as they are:
    // 500 triangles and 64 + 32 + 4 = 100 bytes.
    toolkit->updateFrameStats(toolkit->takeFrameSample());
    finishFrame(14, 200, 1000, 0, 0);
    // The second frame adds 14 - 13 = 1 rebuild, 200 triangles and 1000 bytes. The totals are then
    // 4, 700 and 1100, and the maxima 3, 500 and 1000, the last one from a different frame than
    // the other two.
    toolkit->updateFrameStats(toolkit->takeFrameSample());
    const FrameStats& f = toolkit->frameStats;
    EXPECT_EQ(f.frames, 2);
    EXPECT_EQ(f.rebuildsTotal, 4);
    EXPECT_EQ(f.rebuildsMax, 3);
    EXPECT_EQ(f.trianglesTotal, 700);
    EXPECT_EQ(f.trianglesMax, 500);
    EXPECT_EQ(f.uploadTotal, 1100);
    EXPECT_EQ(f.uploadMax, 1000);
    // Memory is a level and not a flow: the last frame's values are taken, not added up over the
    // two frames.
    EXPECT_EQ(f.residentBytes, (100 + pmw::kStatVertexMemory) + (100 + pmw::kStatIndexMemory) +
                                   (100 + pmw::kStatRetainedBytesAlive));
    EXPECT_EQ(f.cachedMeshBytes, 100 + pmw::kStatCacheMemory);

    // The snapshot for the overlays: the frame rate and the first eight counters of the last frame.
    toolkit->timing.average = 0.02;
    toolkit->updateRenderStats();
    const RenderStats& snapshot = renderStats();
    // The rate is the inverse of the average frame time in seconds: 1 / 0.02 = 50.
    EXPECT_FLOAT_EQ(snapshot.framesPerSecond, 50.0f);
    for (int i = 0; i < RenderStats::kCounterCount; ++i)
        EXPECT_EQ(snapshot.counters[i], int32_t(graphics->lastFrame.counters[i])) << i;
    // With no average yet the rate must be 0 and not the result of a division by zero.
    toolkit->timing.average = 0.0;
    toolkit->updateRenderStats();
    EXPECT_EQ(renderStats().framesPerSecond, 0.0f);
}

TEST_F(BackendFixture, MoveAndResizeDragsGoToTheWindowThread) {
    backend->beginMove(main, {10, 5});
    // The request recorded for a resize has the slot and the first point only; the second one, 200
    // x 100, does not appear in it.
    backend->beginResize(main, {3, 4}, {200, 100});
    // A null viewport has no slot to name, so this call must ask for nothing; the count at the end
    // would be 3 otherwise.
    backend->beginMove(nullptr, {1, 1});
    const std::vector<std::string> requests = fake.requests();
    const std::vector<std::string> expected = {"movedrag 0 10 5", "resizedrag 0 3 4"};
    // Looks for the two requests side by side and in this order, and allows others before and
    // after them, such as those the fixture caused.
    EXPECT_TRUE(std::search(requests.begin(), requests.end(), expected.begin(), expected.end()) !=
                requests.end());
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& r) { return r.find("drag") != std::string::npos; }),
              2);
}

} // namespace
} // namespace qz::testing
