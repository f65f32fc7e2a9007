// The toolkit context's input router: queuing with coalescing, validation and the dispatch of pointer,
// wheel, touch, key, character and window-level records into the viewports' root widgets; and the frame
// statistics the frame tick folds.
#include "qz/core/ToolkitContext.h"

#include "jx/Hash.h"
#include "jx/Thread.h"
#include "qz/base/ThreadState.h"
#include "qz/core/BackendI.h"
#include "qz/core/DragData.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/QZDragHandlerWidget.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/graphics/render/Context.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qz {

namespace {

// Button numbers as the input records carry them. dispatchPointerButton clamps other values into 0
// to kMaxButton, so each button has its own bit in the eight-bit pressedButtons mask.
constexpr int32_t kLeftButton = 1;
constexpr int32_t kRightButton = 3;
constexpr int32_t kMaxButton = 5;

// True when the manager still resolves the viewport's handle to this very object, so a handle that
// now belongs to another viewport is no match. The viewport's own fields are read first, so the
// pointer must still refer to existing memory; purgeQueuedInput drops the queued records of a
// viewport before it goes away.
bool isLiveViewport(const Viewport* viewport) {
    if (!viewport || !viewport->context) return false;
    ViewportManager& manager = viewport->context->viewports;
    return manager.isLive(viewport->handle) && manager.getViewport(viewport->handle) == viewport;
}

// Subtracts the root's origin: position (120, 80) with a root at (20, 10) becomes (100, 70).
// Without a root the position passes unchanged. Producers convert when input arrives, so a queued
// position reflects where the root was at that time, not at dispatch.
jx::Vec2T<int32_t> toRoot(const Viewport* viewport, jx::Vec2T<int32_t> p) {
    if (!viewport || !viewport->root) return p;
    return {p.x - viewport->root->rect.x, p.y - viewport->root->rect.y};
}

// Both bits must be set; further modifiers do not matter. The pointer code passes the answer on to
// the root, and dispatchPointerMove withholds moves because of it.
bool ctrlAndShift(uint32_t modifiers) {
    return (modifiers & (KeyModifier::Ctrl | KeyModifier::Shift)) == (KeyModifier::Ctrl | KeyModifier::Shift);
}

} // namespace

// --- Producers.

namespace {

// Sets just the type and viewport. The other fields keep their defaults, and the producers below
// fill in those their type uses; several fields change meaning with the type, such as value
// (button, key code, touch id, window state or request number).
InputRecord makeRecord(InputType type, Viewport* viewport) {
    InputRecord record;
    record.type = type;
    record.viewport = viewport;
    return record;
}

// While drainInput runs, queueInput is 0 and the record goes straight to its handler, so input
// produced by a handler takes effect before the producer returns and ahead of the records still
// waiting in the queue.
void queueOrDispatch(ToolkitContext& toolkit, const InputRecord& record) {
    if (toolkit.queueInput) {
        toolkit.inputQueue.push_back(record);
        return;
    }
    toolkit.dispatchInput(record);
}

// The last queued record when it has the type and viewport given, so that a new input merges into it.
InputRecord* mergeTarget(ToolkitContext& toolkit, InputType type, const Viewport* viewport) {
    // During a drain the queue is still full of records being dispatched, so merging is refused
    // then: a change to a record already handled would be lost. Looking at the last record alone
    // keeps the order: move, button, move stays three records, and the button keeps the position
    // it was pressed at.
    if (!toolkit.queueInput || toolkit.inputQueue.empty()) return nullptr;
    InputRecord& last = toolkit.inputQueue.back();
    return last.type == type && last.viewport == viewport ? &last : nullptr;
}

void appendStrings(ToolkitContext& toolkit, InputRecord& record,
                   const std::vector<jx::ImmutableString>& paths) {
    // The record refers to its paths by index and count, not by pointer, so growth of inputStrings
    // does not disturb it. The strings must be in place before the record is passed on, because an
    // immediate dispatch reads them back through stringsOf.
    record.stringFirst = uint32_t(toolkit.inputStrings.size());
    record.stringCount = uint32_t(paths.size());
    toolkit.inputStrings.insert(toolkit.inputStrings.end(), paths.begin(), paths.end());
}

} // namespace

void ToolkitContext::addMouseButton(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t button,
                                    bool down, uint32_t modifiers) {
    // Button records are not merged: a quick press, release and press must all arrive, or the
    // click counting in dispatchPointerButton would miss some.
    InputRecord record = makeRecord(InputType::PointerButton, viewport);
    record.position = toRoot(viewport, position);
    record.value = button;
    record.down = down;
    record.modifiers = modifiers;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addMouseMove(Viewport* viewport, jx::Vec2T<int32_t> position, uint32_t modifiers) {
    // Consecutive moves collapse into one record with the newest position and modifiers, so a fast
    // pointer costs one dispatch per drain; the positions in between are dropped.
    if (InputRecord* last = mergeTarget(*this, InputType::PointerMove, viewport)) {
        last->position = toRoot(viewport, position);
        last->modifiers = modifiers;
        return;
    }
    InputRecord record = makeRecord(InputType::PointerMove, viewport);
    record.position = toRoot(viewport, position);
    record.modifiers = modifiers;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addMouseWheel(Viewport* viewport, jx::Vec2T<int32_t> position, jx::Vec2T<float> delta,
                                   uint32_t modifiers) {
    if (InputRecord* last = mergeTarget(*this, InputType::Wheel, viewport)) {
        // Wheel distance adds up where a move is replaced: steps of 1 and 0.5 in one frame arrive
        // as 1.5. Position and modifiers come from the latest event, so they apply to the whole
        // sum.
        last->delta = {last->delta.x + delta.x, last->delta.y + delta.y};
        last->position = toRoot(viewport, position);
        last->modifiers = modifiers;
        return;
    }
    InputRecord record = makeRecord(InputType::Wheel, viewport);
    record.position = toRoot(viewport, position);
    record.delta = delta;
    record.modifiers = modifiers;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addMouseLeave(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::PointerLeave, viewport));
}

void ToolkitContext::addCancelCapture(Viewport* viewport, bool second) {
    queueOrDispatch(*this,
                    makeRecord(second ? InputType::CancelCaptureSecond : InputType::CancelCapture, viewport));
}

void ToolkitContext::addKey(Viewport* viewport, int32_t keyCode, bool repeat, uint32_t modifiers, bool down,
                            int32_t extraCode, int32_t character, int32_t physicalKey) {
    // The key code selects the entry in the context's key tables, while extraCode, character and
    // physicalKey are what the widget's key handler also receives. On a release they may be 0;
    // dispatchKey then takes them from the matching press.
    InputRecord record = makeRecord(InputType::Key, viewport);
    record.value = keyCode;
    record.repeat = repeat;
    record.modifiers = modifiers;
    record.down = down;
    record.extraCode = extraCode;
    // Control characters are no text.
    record.character = (character < 0x20 || character == 0x7F) ? 0 : character;
    // A control character became 0 above, so with Ctrl held a letter key that reports character 3
    // counts as having none, and shortcutLookup falls back to the key code to find 'c'.
    record.physicalKey = physicalKey;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addChar(Viewport* viewport, int32_t codePoint, bool repeat, uint32_t modifiers) {
    InputRecord record = makeRecord(InputType::Character, viewport);
    record.value = codePoint;
    record.repeat = repeat;
    record.modifiers = modifiers;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addKeyForPhysicalKey(Viewport* viewport, int32_t keyCode, bool repeat,
                                          uint32_t modifiers, bool down) {
    // The digit and letter keys, whose characters name them on any layout.
    constexpr int32_t kFirstCharacterKey = 59;
    constexpr int32_t kLastCharacterKey = 94;
    // Stays 0 without a backend lookup. The loop tests the character before it calls the lookup,
    // so the empty function is not called.
    const int32_t character = platform.keyCharacter ? platform.keyCharacter(keyCode) : 0;
    int32_t sent = keyCode;
    // The lowest code from 59 to 94 that produces the same character is sent. If the key has no
    // character, or no code in that range matches, keyCode itself goes out. The given keyCode
    // travels along as the physical key in either case.
    for (int32_t code = kFirstCharacterKey; character != 0 && code <= kLastCharacterKey; ++code) {
        if (platform.keyCharacter(code) != character) continue;
        sent = code;
        break;
    }
    addKey(viewport, sent, repeat, modifiers, down, 0, character, keyCode);
}

void ToolkitContext::addReleaseHeldKeys(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::ReleaseHeldKeys, viewport));
}

QZWidget* ToolkitContext::textInputTarget(Viewport* viewport) {
    // A focused widget decides alone: if it takes no text the answer is none, and the remembered
    // widget is not tried. The remembered one may be dying or may have stopped taking text since
    // it lost the focus, so both are checked at each call.
    if (!viewport || !viewport->context) return nullptr;
    if (QZWidget* focused = viewport->context->focused)
        return focused->acceptsTextInput() ? focused : nullptr;
    // With nothing focused, typed text goes to the widget that last had the focus in this viewport.
    auto* root = typedCast<QZViewportRoot>(viewport->root);
    QZWidget* remembered = root ? root->getRememberedFocus() : nullptr;
    return remembered && !remembered->isDying() && remembered->acceptsTextInput() ? remembered : nullptr;
}

namespace {

// The bytes of the UTF-8 sequence that starts at text[0..length): its lead and the continuation bytes
// after it.
int32_t sequenceLength(const char* text, int32_t length) {
    // At least one byte counts, even for a stray continuation byte, so callers advance on
    // malformed text too. For the bytes C3 A9 the second one matches 10xxxxxx and the result is 2;
    // the length bound keeps a truncated sequence inside the text.
    int32_t used = 1;
    while (used < length && (uint8_t(text[used]) & 0xC0) == 0x80)
        ++used;
    return used;
}

// The byte offset of the first whole sequence in which the two texts differ; -1 when they are equal.
int32_t firstDifference(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    // Comparing whole sequences keeps the offset off the middle of a character: C3 A9 against C3
    // A8 differs at offset 0, not 1. The lengths are compared before the bytes, so memcmp stays
    // within both sequences. When one text is a prefix of the other, as "ab" of "abc", the result
    // is the shorter length, 2.
    int32_t offset = 0;
    while (offset < aLength && offset < bLength) {
        const int32_t aUsed = sequenceLength(a + offset, aLength - offset);
        const int32_t bUsed = sequenceLength(b + offset, bLength - offset);
        if (aUsed != bUsed || std::memcmp(a + offset, b + offset, size_t(aUsed)) != 0) return offset;
        offset += aUsed;
    }
    return aLength == bLength ? -1 : offset;
}

} // namespace

void ToolkitContext::setMarkedText(Viewport* viewport, const char* text, int32_t length) {
    // Without a target the text is dropped and the stored composition stays as it was.
    QZWidget* target = textInputTarget(viewport);
    if (!target) return;
    // A null text counts as empty, which ends the composition: the whole old text is then reported
    // as removed. With length 0, firstDifference does not read the null pointer.
    if (!text || length < 0) length = 0;
    jx::ImmutableString& composition = viewport->context->composition;
    const int32_t oldLength = int32_t(composition.size());
    const int32_t offset = firstDifference(composition.data(), oldLength, text, length);
    // Equal texts need no event, so a repeated report from the input method does not disturb the
    // widget.
    if (offset < 0) return;
    jx::ImmutableString marked(text ? text : "", size_t(length));
    // The composition is stored before the widget is told, so code the callback runs sees the new
    // state. The pointer handed over belongs to the local copy and stays valid even if the
    // composition is replaced during the call.
    composition = marked;
    // Tells the widget how many bytes to drop from the end of the old composition and which bytes
    // to append. Going from "kan" to "kaji" the first difference is at 2, so it removes 3 - 2 = 1
    // byte and adds the 2 bytes "ji".
    target->onImeText(oldLength - offset, marked.data() + offset, length - offset);
}

namespace {

// Queues a record of the type at a window position, converted into root coordinates.
void addAt(ToolkitContext& toolkit, InputType type, Viewport* viewport, jx::Vec2T<int32_t> position,
           uint32_t modifiers, int32_t value = 0) {
    InputRecord record = makeRecord(type, viewport);
    record.position = toRoot(viewport, position);
    record.value = value;
    record.modifiers = modifiers;
    queueOrDispatch(toolkit, record);
}

void addTouch(ToolkitContext& toolkit, InputType type, Viewport* viewport, jx::Vec2T<int32_t> position,
              int32_t id, uint32_t modifiers) {
    // The touch id travels in the value field, which is where addTouchMove looks for it when it
    // merges.
    addAt(toolkit, type, viewport, position, modifiers, id);
}

} // namespace

void ToolkitContext::addTouchDown(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t id,
                                  uint32_t modifiers) {
    addTouch(*this, InputType::TouchDown, viewport, position, id, modifiers);
}

void ToolkitContext::addTouchUp(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t id,
                                uint32_t modifiers) {
    addTouch(*this, InputType::TouchUp, viewport, position, id, modifiers);
}

void ToolkitContext::addTouchMove(Viewport* viewport, jx::Vec2T<int32_t> position, int32_t id,
                                  uint32_t modifiers) {
    // With two fingers moving in turn the last record usually belongs to the other finger, so
    // checking that one alone, as mergeTarget does, would rarely merge. The search stops at the
    // first record of another type: merging across a touch down or up would move the finger before
    // that event.
    if (queueInput) {
        // A move merges into the trailing run of touch moves when one there has the same touch id.
        for (auto it = inputQueue.rbegin(); it != inputQueue.rend() && it->type == InputType::TouchMove;
             ++it) {
            if (it->value != id) continue;
            it->viewport = viewport;
            it->position = toRoot(viewport, position);
            it->modifiers = modifiers;
            return;
        }
    }
    addTouch(*this, InputType::TouchMove, viewport, position, id, modifiers);
}

void ToolkitContext::addTouchCancel(Viewport* viewport, int32_t id) {
    InputRecord record = makeRecord(InputType::TouchCancel, viewport);
    record.value = id;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addPanBegin(Viewport* viewport, jx::Vec2T<int32_t> position, uint32_t modifiers) {
    addAt(*this, InputType::PanBegin, viewport, position, modifiers);
}

void ToolkitContext::addPanUpdate(Viewport* viewport, jx::Vec2T<int32_t> delta, uint32_t modifiers) {
    if (InputRecord* last = mergeTarget(*this, InputType::PanUpdate, viewport)) {
        // Saturating: a long burst of large moves must not wrap the merged delta around.
        const auto add = [](int32_t a, int32_t b) {
            return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
        };
        // Deltas are summed, unlike the positions of a plain move: 10 followed by -4 gives 6. The
        // position field holds a distance here, so toRoot must not be applied to it.
        last->position = {add(last->position.x, delta.x), add(last->position.y, delta.y)};
        last->modifiers = modifiers;
        return;
    }
    InputRecord record = makeRecord(InputType::PanUpdate, viewport);
    record.position = delta; // pan deltas travel in the position field, unconverted
    record.modifiers = modifiers;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addPanEnd(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::PanEnd, viewport));
}

void ToolkitContext::addZoomBegin(Viewport* viewport, jx::Vec2T<int32_t> position) {
    addAt(*this, InputType::ZoomBegin, viewport, position, 0);
}

void ToolkitContext::addZoomUpdate(Viewport* viewport, float scale, jx::Vec2T<int32_t> position) {
    if (InputRecord* last = mergeTarget(*this, InputType::ZoomUpdate, viewport)) {
        // Scale factors combine by multiplication: 1.1 followed by 1.2 reaches the widget as 1.32.
        // The position is stored unconverted, and dispatchZoomUpdate does not use it; the zoom
        // stays about the point where it began.
        last->scale *= scale;
        last->position = position;
        return;
    }
    InputRecord record = makeRecord(InputType::ZoomUpdate, viewport);
    record.scale = scale;
    record.position = position;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addZoomEnd(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::ZoomEnd, viewport));
}

void ToolkitContext::addGestureCancel(Viewport* viewport, jx::Vec2T<int32_t> position) {
    addAt(*this, InputType::GestureCancel, viewport, position, 0);
}

void ToolkitContext::addFocusChange(Viewport* viewport, bool focused) {
    InputRecord record = makeRecord(InputType::WindowFocus, viewport);
    record.down = focused;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addShowStateChange(Viewport* viewport, int32_t state) {
    InputRecord record = makeRecord(InputType::ShowState, viewport);
    record.value = state;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addWindowMoved(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::WindowMoved, viewport));
}

void ToolkitContext::addCloseRequest(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::CloseRequest, viewport));
}

void ToolkitContext::addMonitorsChanged() {
    // Has no viewport, so dispatchInput must handle this type, like the file dialog result, before
    // its check for a live viewport would discard it.
    queueOrDispatch(*this, makeRecord(InputType::MonitorsChanged, nullptr));
}

void ToolkitContext::addFileDialogResult(int32_t requestNumber, bool accepted,
                                         const std::vector<jx::ImmutableString>& paths) {
    // The paths matter for an accepted dialog, but they are stored either way; down carries
    // whether the user accepted.
    InputRecord record = makeRecord(InputType::FileDialogResult, nullptr);
    record.value = requestNumber;
    record.down = accepted;
    appendStrings(*this, record, paths);
    queueOrDispatch(*this, record);
}

void ToolkitContext::addDragEnter(Viewport* viewport, jx::Vec2T<int32_t> position,
                                  const std::vector<jx::ImmutableString>& paths, uint32_t modifiers) {
    InputRecord record = makeRecord(InputType::DragEnter, viewport);
    record.position = toRoot(viewport, position);
    record.modifiers = modifiers;
    appendStrings(*this, record, paths);
    queueOrDispatch(*this, record);
}

void ToolkitContext::addDragOver(Viewport* viewport, jx::Vec2T<int32_t> position, uint32_t modifiers) {
    InputRecord record = makeRecord(InputType::DragOver, viewport);
    record.position = toRoot(viewport, position);
    record.modifiers = modifiers;
    queueOrDispatch(*this, record);
}

void ToolkitContext::addDragLeave(Viewport* viewport) {
    queueOrDispatch(*this, makeRecord(InputType::DragLeave, viewport));
}

void ToolkitContext::addDrop(Viewport* viewport, jx::Vec2T<int32_t> position,
                             const std::vector<jx::ImmutableString>& paths) {
    // A drop brings no modifiers of its own; dispatchDrop uses the last ones the toolkit saw if it
    // has to start the drag itself.
    InputRecord record = makeRecord(InputType::Drop, viewport);
    record.position = toRoot(viewport, position);
    appendStrings(*this, record, paths);
    queueOrDispatch(*this, record);
}

void ToolkitContext::deliverMessageBoxResult(int32_t result, int32_t detail, int32_t extra) {
    // The answer comes with the window events, when no context needs to be current: it belongs to the
    // context whose box is pending, which is current while its completion runs.
    UIContext* previous = currentUIContext();
    // The current context is preferred if its box is pending; otherwise the first one in pool
    // order is taken. This bypasses the queue, so the completion runs before this call returns.
    UIContext* target = previous && previous->pendingMessageBox ? previous : nullptr;
    for (uint16_t i = 0; !target && i < uiContextCount(); ++i) {
        UIContext* context = uiContextAtPosition(i);
        if (context && context->pendingMessageBox) target = context;
    }
    // An answer for which no context has a box pending is dropped.
    if (!target) return;
    makeUIContextCurrent(target);
    target->completeMessageBox(result, detail, extra);
    // The caller's context comes back, even when it was none, so the window event being handled
    // carries on as before.
    makeUIContextCurrent(previous);
}

void ToolkitContext::setMouseLock(Viewport* viewport, bool on) {
    // A new lock replaces whichever viewport held it and discards a pending warp. A release with a
    // null viewport frees the lock of whichever viewport holds it, while one that names a viewport
    // which does not hold the lock leaves the holder in place.
    if (on) {
        mouseLockViewport = viewport;
        warpPending = 0;
    } else if (!viewport || mouseLockViewport == viewport) {
        mouseLockViewport = nullptr;
    }
    // The backend hears of each request, including one that changed nothing above. A warp position
    // goes along with a release when one is pending, and null otherwise.
    if (backend) backend->mouseLockRequested(viewport, on, !on && warpPending ? &warpPosition : nullptr);
}

void ToolkitContext::purgeQueuedInput(const Viewport* viewport) {
    // The path strings of the removed records stay in inputStrings until the next drain clears
    // them; removing them here would shift the indices that the remaining records hold. A null
    // viewport would match the records that belong to none, such as monitor changes.
    std::erase_if(inputQueue, [viewport](const InputRecord& record) { return record.viewport == viewport; });
}

void ToolkitContext::drainInput() {
    if (inputQueue.empty()) return;
    // Must be cleared before the loop: a handler that queued input would grow the vector while a
    // reference to one of its records is in use.
    queueInput = 0;
    // Records dispatched here may give input, which is dispatched at once and never touches the queue.
    for (size_t i = 0; i < inputQueue.size(); ++i)
        dispatchInput(inputQueue[i]);
    // Records and strings go together and after the last dispatch, since a later record may still
    // refer to its paths. Queuing resumes last, onto an empty queue.
    inputQueue.clear();
    inputStrings.clear();
    queueInput = 1;
}

// --- Dispatch.

namespace {

// Step 1 of every pointer input: this viewport and context receive pointer input now.
void notePointerTarget(ToolkitContext& toolkit, UIContext* context, Viewport* viewport) {
    // When the pointer moves to another UI context, the old one forgets its viewport under the
    // pointer. The range test skips the initial 0xFFFF, and the pool test skips a context
    // destroyed since it last had the pointer.
    if (toolkit.cursorContext != context->handle() &&
        toolkit.cursorContext < ToolkitContext::kMaxUIContexts) {
        if (toolkit.uiContextPool.isValid(toolkit.cursorContext))
            toolkit.uiContexts[toolkit.cursorContext]->viewportUnderPointer = 0xFFFF;
    }
    context->viewportUnderPointer = viewport->handle;
    toolkit.cursorContext = context->handle();
    // Marks the context as having had input this frame. Types that do not pass through here, such
    // as the wheel, set the flag in their own case.
    context->inputThisFrame = 1;
}

int64_t squaredDistance(jx::Vec2T<int32_t> a, jx::Vec2T<int32_t> b) {
    // Squares are compared with squares, so no root is needed: offsets of 3 and 4 give 25, within
    // a click distance of 5.
    const int64_t dx = a.x - b.x;
    const int64_t dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int64_t squaredClickDistance(UIContext* context, const Viewport* viewport) {
    const int64_t dpi = int64_t(viewportDpi(*viewport));
    // The distance is given for 96 DPI and scaled to the viewport's: 4 pixels become 8 at 192 DPI,
    // and 64 is returned. The integer division rounds down, so 3 at 120 DPI stays 3.
    const int64_t distance = int64_t(context->defaults().multiClickDistance) * dpi / 96;
    return distance * distance;
}

// Updates the context's pointer, click and button state first and then calls the root, so handlers
// already see the new state. A press feeds the click count or records where a right click began; a
// release may open the context menu. The cursor request is refreshed last, because the handlers
// may have changed what is hovered or captured.
void dispatchPointerButton(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                           const InputRecord& r) {
    notePointerTarget(toolkit, context, viewport);
    toolkit.lastPointer = r.position;
    toolkit.lastModifiers = r.modifiers;
    const bool both = ctrlAndShift(r.modifiers);
    QZWidget* root = viewport->root;
    const int32_t button = std::clamp(r.value, 0, kMaxButton);
    const uint8_t bit = uint8_t(1u << button);
    if (r.down) {
        // Half-open test: in a root 100 wide, x = 99 is inside and x = 100 is not. Presses outside
        // can arrive while the pointer is captured.
        const bool insideRoot = root && r.position.x >= 0 && r.position.y >= 0 &&
                                r.position.x < root->rect.w && r.position.y < root->rect.h;
        // While a widget holds the capture, a press belongs to it and must not raise or activate
        // another window.
        if (!context->captured && insideRoot) {
            context->viewports.raiseViewport(viewport);
            context->signals.viewportActivated.emit(viewport);
        }
        int32_t count = 1;
        if (button == kLeftButton) {
            const double now = currentTimeSeconds();
            // A press continues the click series when it hits the same root, comes within the
            // multi-click interval and lies close enough to the press before. Time and position
            // are renewed with each left press, so a third click is measured against the second,
            // not the first.
            const bool again = root && context->clickRoot.get() == root &&
                               now - context->clickTime < context->defaults().multiClickInterval &&
                               squaredDistance(r.position, context->clickPosition) <=
                                   squaredClickDistance(context, viewport);
            // The count keeps rising through the series, 1, 2, 3 and on; it is up to the receiving
            // widget what to make of a high number.
            context->clickCount = again ? context->clickCount + 1 : 1;
            if (!again) context->clickRoot.set(root);
            context->clickTime = now;
            context->clickPosition = r.position;
            count = context->clickCount;
        } else if (button == kRightButton) {
            // Remembers the press so that the release can tell a click from a drag.
            context->rightPressRoot.set(root);
            context->rightPressPosition = r.position;
        }
        // A second press report without a release between them counts once. The count and the mask
        // must agree, which the same test in the release branch ensures.
        if (!(context->pressedButtons & bit)) ++context->pressedButtonCount;
        context->pressedButtons |= bit;
        if (root) root->dispatchPointerAt(r.position, button, count, r.modifiers, both);
    } else {
        if (context->pressedButtons & bit) --context->pressedButtonCount;
        context->pressedButtons &= uint8_t(~bit);
        if (root) root->invokePointerUp(r.position, button, r.modifiers, both);
        if (button == kRightButton) {
            // Brings the hovered widget up to date before the menu goes to it: the handler of the
            // release may have moved widgets or ended a capture. With a capture still held this is
            // skipped, and no menu opens either.
            if (root && !context->captured) root->invokePointerMove(r.position, r.modifiers, both);
            // A right click opens the menu when press and release hit the same root, lie within
            // the click distance and nothing holds the capture. The hovered widget is read after
            // the move above, so the menu goes to what is under the pointer now.
            const bool sameRoot = root && context->rightPressRoot.get() == root;
            const bool closeToPress = squaredDistance(r.position, context->rightPressPosition) <=
                                      squaredClickDistance(context, viewport);
            QZWidget* hovered = context->hovered;
            if (sameRoot && closeToPress && hovered && !context->captured) {
                WidgetEvent menu(EventType::ContextMenu);
                menu.x = context->pointerPosition.x;
                menu.y = context->pointerPosition.y;
                menu.modifiers = r.modifiers;
                dispatchEvent(hovered, menu);
            }
            // Forgotten after each right release, so one press leads to at most one menu.
            context->rightPressRoot.reset();
        }
    }
    context->updateCursorRequest();
}

// The modifier bit of a modifier key (1, 2 alt; 3, 4 ctrl; 5, 6 shift; 7, 8 super), 0 for other keys.
uint32_t modifierBitOfKey(int32_t key) {
    static constexpr uint32_t kBits[4] = {KeyModifier::Alt, KeyModifier::Ctrl, KeyModifier::Shift,
                                          KeyModifier::Super};
    // Keys come in pairs, so 3 and 4 both give index 1, Ctrl. Keys outside 1 to 8 must be ruled
    // out first, as they would index past the table.
    return key >= 1 && key <= 8 ? kBits[(key - 1) / 2] : 0;
}

// The modifiers after a modifier key went down or up: a release keeps the bit while the key's twin on
// the other side of the keyboard is still down.
uint32_t modifiersAfterKey(const UIContext* context, int32_t key, bool down, uint32_t modifiers) {
    // With both Ctrl keys held, releasing key 3 finds its twin 4 still down and keeps Ctrl. The
    // twin of an odd key is the next one and that of an even key the one before.
    const uint32_t bit = modifierBitOfKey(key);
    if (!bit) return modifiers;
    if (down) return modifiers | bit;
    const int32_t twin = (key % 2) ? key + 1 : key - 1;
    return context->keyDown[twin] ? modifiers | bit : modifiers & ~bit;
}

// One row of the shortcut table: the id sent to the widget, what to look up, and the modifiers
// that must match exactly. Two rows may share an id to give a command a second key.
struct Shortcut {
    uint32_t id;
    uint32_t lookup; // a character, or kKeyLookup plus a key code
    uint32_t modifiers;
};

// The top bit separates key codes from characters. Unicode code points end at 0x10FFFF, so a
// character does not collide with a marked key code.
constexpr uint32_t kKeyLookup = 0x80000000u;
constexpr int32_t kEscapeKey = 10;
constexpr uint32_t kCtrl = KeyModifier::Ctrl;
constexpr uint32_t kCtrlShift = KeyModifier::Ctrl | KeyModifier::Shift;

// Searched in order; the first entry with the key and exactly the modifiers wins.
constexpr Shortcut kShortcuts[] = {
    {jx::hashId("delete"), kKeyLookup + 20, 0},
    {jx::hashId("cut"), 'x', kCtrl},
    {jx::hashId("copy"), 'c', kCtrl},
    {jx::hashId("paste"), 'v', kCtrl},
    {jx::hashId("paste"), kKeyLookup + 19, kCtrl},
    {jx::hashId("selectall"), 'a', kCtrl},
    {jx::hashId("undo"), 'z', kCtrl},
    {jx::hashId("undo"), 'y', kCtrlShift},
    {jx::hashId("redo"), 'z', kCtrlShift},
    {jx::hashId("redo"), 'y', kCtrl},
    {jx::hashId("new"), 'n', kCtrl},
    {jx::hashId("open"), 'o', kCtrl},
    {jx::hashId("save"), 's', kCtrl},
    {jx::hashId("close"), 'w', kCtrl},
    {0x194F0E6Du, kKeyLookup + 23, kCtrl},
    {0xF383B505u, kKeyLookup + 24, kCtrl},
    {jx::hashId("find"), 'f', kCtrl},
    {jx::hashId("close"), kKeyLookup + kEscapeKey, 0},
};

uint32_t shortcutLookup(int32_t key, int32_t character) {
    // The character has priority, so a shortcut follows the letter the layout produces rather than
    // the key's place. Without a character the code stands in: key 69 gives 97, 'a', and key 59
    // gives 48, '0'. Other keys get the marker, as key 20 does for "delete".
    if (character != 0) return uint32_t(character);
    if (key >= 69 && key <= 94) return uint32_t(key + 28); // the letters: 'a'..'z'
    if (key >= 59 && key <= 68) return uint32_t(key - 11); // the digits: '0'..'9'
    return kKeyLookup + uint32_t(key);
}

// Sends the key's shortcut to the focused widget; true when the widget handled it.
bool dispatchShortcut(UIContext* context, int32_t key, int32_t character, uint32_t modifiers) {
    QZWidget* focused = context->focused;
    // Shortcuts need a focused widget; without one the key goes on to the root as an ordinary key
    // press.
    if (!focused || key == 0) return false;
    const uint32_t lookup = shortcutLookup(key, character);
    for (const Shortcut& shortcut : kShortcuts) {
        // Modifiers are compared as a whole, so Ctrl+Shift+Z finds "redo" and does not stop at
        // "undo", which asks for Ctrl alone.
        if (shortcut.lookup != lookup || shortcut.modifiers != modifiers) continue;
        WidgetEvent event(EventType::Shortcut);
        event.id = shortcut.id;
        event.specialKey = uint32_t(key);
        event.modifiers = modifiers;
        // The first match settles it: if the widget leaves the event unhandled, no later row is
        // tried, and dispatchKey then sends the plain key.
        return dispatchEvent(focused, event);
    }
    return false;
}

// Keeps the context's key tables, runs the repeat timer and then offers the key to two receivers:
// the focused widget as a shortcut, and the root as a plain key. All bookkeeping comes before the
// shortcut is tried, since a handled shortcut returns early and the key would otherwise not be
// known as down.
void dispatchKey(ToolkitContext& toolkit, UIContext* context, Viewport* viewport, const InputRecord& r) {
    // Codes outside the key table name no key of this toolkit.
    if (r.value < 0 || r.value >= kKeyCodeCount) return;
    const int32_t key = r.value;
    KeyPress& press = context->keyPresses[key];
    // Starts from the codes of this record and is completed below for a release. Releases made by
    // dispatchReleaseHeldKeys rely on this, as they set no codes.
    KeyPress codes{r.extraCode, r.character, r.physicalKey};
    if (!r.down) {
        // A release that lacks its codes has those of its press.
        if (codes.extraCode == 0 && codes.character == 0) {
            codes.extraCode = press.extraCode;
            codes.character = press.character;
        }
        if (codes.physicalKey == 0) codes.physicalKey = press.physicalKey;
    }
    // The reported modifiers may not yet include the key just pressed, or may still include the
    // one just released, so they are corrected before they are kept. The widgets receive the
    // modifiers as reported.
    toolkit.lastModifiers = modifiersAfterKey(context, key, r.down, r.modifiers);
    context->keyDown[key] = r.down;
    context->keyRepeat[key] = r.repeat;
    context->keyDownModifiers[key] = r.modifiers;
    // Stored on a press alone, so a release can still read the codes of the press it belongs to.
    if (r.down) press = codes;
    const bool showingFocus = context->pointerFlags & PointerFlags::ShowFocus;
    // Escape also hides a visible focus mark, but is not used up by it: the key goes on as a
    // shortcut and to the root.
    if (r.down && key == kEscapeKey && r.modifiers == 0 && showingFocus) QZWidget::setShowFocus(false);
    // A first press starts the context's own repeat after the delay and a release ends it. A
    // repeat must not schedule again, or the delay would begin anew each time.
    if (!r.repeat) {
        if (r.down)
            context->scheduleHeldKey(key, currentTimeSeconds() + context->keyRepeatDelay);
        else
            context->unlinkHeldKey(key);
    }
    // Presses alone are tried as shortcuts, repeats included. The root still receives the later
    // release of a key whose press was taken as a shortcut.
    if (r.down && dispatchShortcut(context, key, codes.character, r.modifiers)) return;
    if (QZWidget* root = viewport->root)
        root->invokeKey(root, key, r.repeat, r.modifiers, r.down, codes.extraCode, codes.character,
                        codes.physicalKey);
}

void dispatchReleaseHeldKeys(ToolkitContext& toolkit, UIContext* context, Viewport* viewport) {
    // Makes a release for each key recorded as down, so no widget is left with a stuck key when
    // the real releases will not arrive.
    for (int32_t code = 0; code < kKeyCodeCount; ++code) {
        if (!context->keyDown[code]) continue;
        InputRecord up = makeRecord(InputType::Key, viewport);
        up.value = code;
        // Uses the modifiers last reported with that key. They may differ between keys, so they
        // are not taken from the toolkit's last ones.
        up.modifiers = context->keyDownModifiers[code];
        context->unlinkHeldKey(code);
        dispatchKey(toolkit, context, viewport, up);
    }
}

// A character goes to the focused widget (or the root); one it leaves unhandled goes to the text-input
// target too when that is another widget, so typing still reaches the field that had the focus last.
void dispatchCharacter(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                       const InputRecord& r) {
    toolkit.lastModifiers = r.modifiers;
    QZWidget* root = viewport->root;
    // The root passes the character on and reports whether it was handled; a handled one ends
    // here, so text is not inserted twice.
    if (!root || root->invokeChar(root, r.value, r.repeat, r.modifiers)) return;
    QZWidget* target = toolkit.textInputTarget(viewport);
    // The focused widget has had its chance already and is skipped. The target is checked again
    // before the event is sent to it.
    if (!target || target == context->focused || target->isDying() || !target->acceptsTextInput()) return;
    WidgetEvent event(EventType::KeyChar);
    event.keyValues[0] = r.value;
    event.keyFlags = r.repeat;
    event.modifiers = r.modifiers;
    dispatchEvent(target, event);
}

void clearPressedButtons(UIContext* context) {
    // Mask and count are reset together, as they must agree. No release is sent, so the widgets
    // are not told.
    context->pressedButtons = 0;
    context->pressedButtonCount = 0;
}

void dispatchPointerMove(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                         jx::Vec2T<int32_t> position, uint32_t modifiers) {
    // The pointer state is recorded even when the move is withheld below or the viewport has no
    // root.
    notePointerTarget(toolkit, context, viewport);
    toolkit.lastPointer = position;
    toolkit.lastModifiers = modifiers;
    context->lastPointerPosition = position;
    QZWidget* root = viewport->root;
    const bool both = ctrlAndShift(modifiers);
    // With Ctrl and Shift both held and nothing captured, widgets do not hear of the move, so the
    // hovered widget stays as it is. A captured widget still receives its moves.
    if (root && !(both && !context->captured)) root->invokePointerMove(position, modifiers, both);
}

// The file drag's handler while it can still take the drag: not dying, nor is its parent.
QZDragHandlerWidget* liveDragHandler(UIContext* context) {
    // The handler can die in any call that runs widget code, so the drag functions ask for it anew
    // after such calls instead of keeping the pointer.
    auto* handler = typedCast<QZDragHandlerWidget>(context->activeDragHandler.get());
    if (!handler || handler->isDying()) return nullptr;
    const QZWidget* parent = handler->getParent();
    return parent && parent->isDying() ? nullptr : handler;
}

// Native window focus: a focus gained by the viewport that is active already first deactivates it (its
// focus cleared), so the activation below runs in full.
void dispatchWindowFocus(UIContext* context, Viewport* viewport, bool focused) {
    // The defaults can turn native focus off, in which case the active viewport is left alone.
    if (!context || context->defaults().ignoreWindowFocus) return;
    ViewportManager& viewports = context->viewports;
    if (focused && viewports.getActiveViewport() == viewport) {
        viewports.setActiveViewport(viewport, false);
        // The focus is cleared after the viewport is deactivated; the call below then activates it
        // as if it had been inactive.
        QZWidget::setFocus(nullptr, FocusReason::None, false);
    }
    viewports.setActiveViewport(viewport, focused);
}

void endFileDrag(UIContext* context) {
    // A handler that is already dying is left alone; the reference to it is dropped in either
    // case.
    if (QZDragHandlerWidget* handler = liveDragHandler(context)) QZWidget::die(handler);
    context->activeDragHandler.reset();
}

void dispatchDragEnter(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                       jx::Vec2T<int32_t> position, std::vector<jx::ImmutableString> paths,
                       uint32_t modifiers) {
    // An unfinished drag is ended first, so a context has at most one file drag, even if the
    // platform reports an enter twice.
    endFileDrag(context);
    QZWidget* root = viewport->root;
    if (!root) return;
    // Moves the pointer to the entry point first, so hover state and the last pointer position are
    // current when the drag begins.
    dispatchPointerMove(toolkit, context, viewport, position, modifiers);
    auto files = std::make_unique<DragFileList>();
    files->paths = std::move(paths);
    QZWidget* source = context->dragSource ? context->dragSource.get() : root;
    QZDragHandlerWidget::beginDrag(source, std::move(files), nullptr, {});
    // The new handler is recognised by the capture it holds. If the drag did not start, the
    // captured widget is none or of another class, and activeDragHandler stays empty, which makes
    // later drag input do nothing.
    if (auto* handler = typedCast<QZDragHandlerWidget>(context->captured))
        context->activeDragHandler.set(handler);
}

void dispatchDragOver(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                      jx::Vec2T<int32_t> position, uint32_t modifiers) {
    // A viewport that has lost its root can take no drop, so the drag is ended and not merely
    // skipped.
    if (!viewport->root) {
        endFileDrag(context);
        return;
    }
    QZDragHandlerWidget* handler = liveDragHandler(context);
    if (!handler) {
        context->activeDragHandler.reset();
        return;
    }
    dispatchPointerMove(toolkit, context, viewport, position, modifiers);
    // The move just dispatched may have ended the handler, so it is looked up again before it is
    // used.
    if ((handler = liveDragHandler(context))) handler->update(position);
}

// A drop without a drag in progress (the platform may report the drop alone) starts the drag first.
void dispatchDrop(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                  jx::Vec2T<int32_t> position, std::vector<jx::ImmutableString> paths) {
    if (!liveDragHandler(context)) {
        // The enter may fail to produce a handler, for example without a root; the drop below is
        // then skipped.
        dispatchDragEnter(toolkit, context, viewport, position, std::move(paths), toolkit.lastModifiers);
        dispatchDragOver(toolkit, context, viewport, position, toolkit.lastModifiers);
    }
    if (QZDragHandlerWidget* handler = liveDragHandler(context)) {
        handler->drop(position);
        context->activeDragHandler.reset();
    }
    // The system runs the drag with its button held and may not report the release to this window,
    // so no button stays counted as down after a drop.
    clearPressedButtons(context);
}

namespace GestureMode {
// The state of the touch-pad gesture. A pan starts as KineticPan, which drives a scroller, or as
// WheelPan; it can change from the first to the second but not back. None makes the updates and
// ends of both gestures do nothing, so those that arrive after a cancel are ignored.
constexpr int32_t None = 0;
constexpr int32_t KineticPan = 1;
constexpr int32_t Zoom = 2;
constexpr int32_t WheelPan = 3;
} // namespace GestureMode

// A pan becomes this many wheel steps when it crosses the whole viewport.
constexpr float kPanWheelSteps = 12.0f;

void cancelGesture(UIContext* context, QZWidget* root, jx::Vec2T<int32_t> p) {
    // Stops the scroller the gesture was driving, then also those of the captured widget, the
    // hovered widget and the widget at p. A new touch on the pad thus halts content still gliding
    // from an earlier one, whichever of these it belongs to.
    if (QZWidget* target = context->gestureTarget.get()) {
        stopKineticScroll(target, false);
        // Else a later pointer drag of the widget would continue this drag without its threshold.
        target->changeFlags(0, WidgetFlags::KineticDrag);
    }
    context->gestureTarget.reset();
    if (context->captured) stopKineticScroll(context->captured, false);
    if (context->hovered) stopKineticScroll(context->hovered, false);
    if (root) {
        if (QZWidget* under = root->findWidgetUnderPoint(p, nullptr)) stopKineticScroll(under, false);
    }
    context->gestureMode = GestureMode::None;
}

// A gesture starts: the pointer's capture, hover and pressed buttons give way to it.
void beginGesture(UIContext* context) {
    context->gestureActive = 1;
    // The scroll is stopped before the capture is released, because the release may clear
    // context->captured.
    if (context->captured) {
        stopKineticScroll(context->captured, false);
        QZWidget::releaseCapture(context->captured);
    }
    QZWidget::setHoveredWidget(nullptr, 0);
    clearPressedButtons(context);
}

// A touch-pad pan moves the content under the fingers the way a finger drag would; the scroller drags only
// when the widget there, made hovered, still is (a hover handler may have replaced it) and its nearest
// scrollable ancestor lets pans drive it.
KineticScrollState* beginPanDrag(UIContext* context, QZWidget* root, jx::Vec2T<int32_t> p) {
    if (!root) return nullptr;
    QZWidget* under = root->findWidgetUnderPoint(p, nullptr);
    // Hover is set as a test: handlers run, and a handler may change the hover again, in which
    // case the pan does not drag. When it passes, the hover is removed so nothing is highlighted
    // during the pan.
    QZWidget::setHoveredWidget(under, 0);
    if (!under || context->hovered != under) return nullptr;
    QZWidget::setHoveredWidget(nullptr, 0);
    QZWidget* scrollable = findScrollableAncestor(under);
    // Widgets with this option set are left to wheel input, as is a place without a scrollable
    // ancestor; dispatchPanBegin then switches to WheelPan.
    if (!scrollable || scrollable->getScrollOptions().firstFlag) return nullptr;
    // Either way along either axis: the pan's direction is not known yet.
    KineticScrollState* scroller = getScrollerForDirection(scrollable, 1, 1);
    if (!scroller) scroller = getScrollerForDirection(scrollable, -1, -1);
    if (!scroller || !scroller->widget) return nullptr;
    scroller->beginDrag();
    return scroller;
}

void dispatchPanBegin(ToolkitContext& toolkit, UIContext* context, QZWidget* root, const InputRecord& r) {
    // Cancelling comes first, as it resets the target and mode that the code below sets up for the
    // new pan.
    cancelGesture(context, root, r.position);
    toolkit.lastModifiers = r.modifiers;
    beginGesture(context);
    context->lastPointerPosition = {};
    // Left-over wheel movement from before must not add to the first step of this pan.
    context->wheelAccumulated = {};
    context->gesturePosition = r.position;
    // Widgets may give wheel input with modifiers a meaning of its own, so such a pan goes through
    // the wheel from the start, without looking for a scroller.
    if (r.modifiers != 0) {
        context->gestureMode = GestureMode::WheelPan;
        return;
    }
    // The mode is provisional: it stays when a scroller accepts the drag, and the fall-back below
    // turns it into WheelPan.
    context->gestureMode = GestureMode::KineticPan;
    if (KineticScrollState* scroller = beginPanDrag(context, root, r.position)) {
        context->gestureTarget.set(scroller->widget);
        return;
    }
    context->gestureTarget.reset();
    context->gestureMode = GestureMode::WheelPan;
}

void dispatchPanUpdate(ToolkitContext& toolkit, UIContext* context, Viewport* viewport,
                       const InputRecord& r) {
    // Updates without a running pan are dropped, such as those after a cancel or during a zoom.
    if (context->gestureMode != GestureMode::KineticPan && context->gestureMode != GestureMode::WheelPan)
        return;
    toolkit.lastModifiers = r.modifiers;
    QZWidget* target = context->gestureTarget.get();
    if (context->gestureMode == GestureMode::KineticPan && r.modifiers == 0 && target) {
        // The whole delta moves the content at once: the pan has no drag threshold to pass.
        constexpr jx::Vec2T<int32_t> kFarTravel{999999, 999999};
        constexpr int32_t kPanThreshold = 2;
        // The target is tested again after the drag step because widget code may have destroyed
        // it; the delta then goes on as wheel input.
        if (QZWidget::kineticDragBy(target, r.position, kFarTravel, kPanThreshold) && context->gestureTarget)
            return;
    }
    // The scroller refused (or the pan carries modifiers): the rest of the pan scrolls through wheel input.
    QZWidget* root = viewport->root;
    // At least 1, so a viewport without size causes no division by zero.
    const float width = float(std::max(viewport->width, 1));
    const float height = float(std::max(viewport->height, 1));
    // Crossing the viewport gives 12 steps: in a width of 1200, a pan of 100 pixels gives -100 *
    // 12 / 1200 = -1 step. The sign turns because content follows the fingers.
    const jx::Vec2T<float> delta{-float(r.position.x) * kPanWheelSteps / width,
                                 -float(r.position.y) * kPanWheelSteps / height};
    // Lets go of the scroller the pan still holds. cancelGesture sets the mode to None, so
    // WheelPan must be set after it; otherwise the rest of the pan would be ignored.
    if (context->gestureTarget) cancelGesture(context, root, context->gesturePosition);
    context->gestureMode = GestureMode::WheelPan;
    context->inputThisFrame = 1;
    toolkit.lastPointer = context->gesturePosition;
    // The wheel input is aimed at the place where the pan began, so the same content keeps
    // scrolling however far the fingers travel.
    if (root) root->invokeWheel(context->gesturePosition, delta.x, delta.y, r.modifiers);
}

void dispatchPanEnd(UIContext* context, QZWidget* root) {
    if (context->gestureMode != GestureMode::KineticPan) return;
    context->gestureActive = 0;
    QZWidget* target = context->gestureTarget.get();
    // The scrolled widget was destroyed during the pan, so there is nothing to release and the
    // state is just cleaned up.
    if (!target) {
        cancelGesture(context, root, context->gesturePosition);
        return;
    }
    // A pan that ended before its first step still holds its scroller in the drag; the release lets it go.
    KineticScrollState* scroller = findKineticScroller(target);
    if (scroller && scroller->mode == KineticScrollState::Dragging)
        target->changeFlags(WidgetFlags::KineticDrag, 0);
    // Releases the drag instead of stopping it, unlike cancelGesture; after that the pan no longer
    // owns the scroller.
    releaseKineticDrag(target);
    context->gestureTarget.reset();
    context->gestureMode = GestureMode::None;
}

// The time scale of a pinch's release: a touch-pad zoom settles more slowly than a pointer drag.
constexpr double kZoomReleaseTimeScale = 1.4;

void dispatchZoomBegin(UIContext* context, QZWidget* root, jx::Vec2T<int32_t> p) {
    beginGesture(context);
    if (QZWidget* target = context->gestureTarget.get()) stopKineticScroll(target, false);
    context->gestureTarget.reset();
    QZWidget* under = root ? root->findWidgetUnderPoint(p, nullptr) : nullptr;
    // None until a target accepts the zoom. Each early return below leaves it so, and the later
    // updates and end of this pinch are then ignored.
    context->gestureMode = GestureMode::None;
    if (!under) {
        QZWidget::setHoveredWidget(nullptr, 0);
        return;
    }
    QZWidget* zoomable = QZWidget::findZoomableAncestor(under);
    QZWidget::setHoveredWidget(zoomable, 0);
    // A hover handler may have replaced the widget, as in beginPanDrag; the pinch then has no
    // target.
    if (!zoomable || context->hovered != zoomable) return;
    KineticScrollState* scroller = context->kineticScroll.acquire(zoomable);
    if (!scroller) return;
    context->gestureTarget.set(zoomable);
    context->gesturePosition = p;
    // Kept in the target's own coordinates, fixed at the start: later updates zoom about this
    // point, which does not drift with the fingers.
    context->gestureStartPosition = zoomable->convertFromRoot(p);
    context->gestureMode = GestureMode::Zoom;
    scroller->gestureBegin(context->gestureStartPosition);
}

void dispatchZoomUpdate(UIContext* context, QZWidget* root, const InputRecord& r) {
    if (context->gestureMode != GestureMode::Zoom) return;
    context->gestureActive = 1;
    if (KineticScrollState* scroller = findKineticScroller(context->gestureTarget.get())) {
        // The pinch zooms about where it began; its reported position is not in the target's coordinates.
        const double s = double(r.scale);
        scroller->gestureUpdate(s, {s, s}, context->gestureStartPosition);
        return;
    }
    // The target or its scroller has gone in the middle of the pinch, so the gesture is cancelled
    // and the remaining updates do nothing.
    cancelGesture(context, root, context->gesturePosition);
}

void dispatchZoomEnd(UIContext* context, QZWidget* root) {
    if (context->gestureMode != GestureMode::Zoom) return;
    context->gestureActive = 0;
    // The scroller ends the pinch itself, so it can settle; if it no longer exists, the gesture is
    // cancelled instead.
    if (KineticScrollState* scroller = findKineticScroller(context->gestureTarget.get())) {
        scroller->gestureEnd(kZoomReleaseTimeScale);
        context->gestureMode = GestureMode::None;
        context->gestureTarget.reset();
        return;
    }
    cancelGesture(context, root, context->gesturePosition);
}

// Hands each gesture record to its step. The order of the steps is enforced by gestureMode inside
// them, not here, so an end or update without its begin is harmless to route.
void dispatchGesture(ToolkitContext& toolkit, UIContext* context, Viewport* viewport, const InputRecord& r) {
    QZWidget* root = viewport->root;
    switch (r.type) {
    case InputType::GestureCancel:
        cancelGesture(context, root, r.position);
        return;
    case InputType::PanBegin:
        dispatchPanBegin(toolkit, context, root, r);
        return;
    case InputType::PanUpdate:
        dispatchPanUpdate(toolkit, context, viewport, r);
        return;
    case InputType::PanEnd:
        dispatchPanEnd(context, root);
        return;
    case InputType::ZoomBegin:
        dispatchZoomBegin(context, root, r.position);
        return;
    case InputType::ZoomUpdate:
        dispatchZoomUpdate(context, root, r);
        return;
    case InputType::ZoomEnd:
        dispatchZoomEnd(context, root);
        return;
    default:
        return;
    }
}

} // namespace

std::vector<jx::ImmutableString> ToolkitContext::stringsOf(const InputRecord& record) const {
    // Builds a copy, so the drag and dialog code may keep the paths. The record's range holds
    // until drainInput clears inputStrings.
    const auto first = inputStrings.begin() + record.stringFirst;
    return {first, first + record.stringCount};
}

void ToolkitContext::dispatchInput(const InputRecord& r) {
    // Every UI context hears of the change with itself current, since its listeners may use the
    // current context; the former one is restored afterwards.
    if (r.type == InputType::MonitorsChanged) {
        UIContext* previous = currentUIContext();
        for (uint16_t position = 0; position < uiContextCount(); ++position) {
            UIContext* context = uiContextAtPosition(position);
            makeUIContextCurrent(context);
            context->signals.monitorsChanged.emit();
        }
        makeUIContextCurrent(previous);
        return;
    }
    if (r.type == InputType::FileDialogResult) {
        UIContext* context = currentUIContext();
        if (!context) return;
        // Taken first: a completion may submit the next request.
        FileDialogRequest request = std::move(context->fileDialog);
        // Assigned anew because a moved-from request has an unspecified content; a pending-looking
        // leftover could block or confuse the next one.
        context->fileDialog = FileDialogRequest{};
        request.complete(r.down != 0, stringsOf(r));
        return;
    }
    // A viewport may have closed between the queuing and the dispatch of its input; such a record
    // is dropped.
    if (!isLiveViewport(r.viewport)) return;
    Viewport* viewport = r.viewport;
    UIContext* context = viewport->context;
    // The widget functions below work on the current context. It is not restored, so after a drain
    // the context of the last such record is still current.
    makeUIContextCurrent(context);
    QZWidget* root = viewport->root;
    switch (r.type) {
    case InputType::PointerButton:
        dispatchPointerButton(*this, context, viewport, r);
        return;
    case InputType::PointerMove:
        dispatchPointerMove(*this, context, viewport, r.position, r.modifiers);
        return;
    case InputType::Wheel:
        context->inputThisFrame = 1;
        lastModifiers = r.modifiers;
        lastPointer = r.position;
        if (root) root->invokeWheel(r.position, r.delta.x, r.delta.y, r.modifiers);
        return;
    case InputType::PointerLeave:
        context->inputThisFrame = 1;
        // Compared first, because an enter into another viewport may have been handled before this
        // leave and must not be undone.
        if (context->viewportUnderPointer == viewport->handle) context->viewportUnderPointer = 0xFFFF;
        // A captured widget keeps receiving the pointer outside the window, so its hover and
        // tooltip state is left alone during a drag.
        if (root && !context->captured) {
            if (context->hovered && context->hovered->getRoot() == root)
                QZWidget::setHoveredWidget(nullptr, 0);
            // Nothing is under the pointer any more: neither a shown tooltip nor one about to show stays.
            context->tooltips.cancelPendingTooltip();
            context->tooltips.hideTooltip();
            lastPointer = {};
        }
        return;
    case InputType::CancelCapture:
    case InputType::CancelCaptureSecond:
        context->inputThisFrame = 1;
        // Applies to the capture of a widget in this root; one held in another viewport is not
        // affected.
        if (root && context->captured && context->captured->getRoot() == root) root->releaseCaptureInRoot();
        return;
    case InputType::Key:
        dispatchKey(*this, context, viewport, r);
        return;
    case InputType::Character:
        dispatchCharacter(*this, context, viewport, r);
        return;
    case InputType::ReleaseHeldKeys:
        dispatchReleaseHeldKeys(*this, context, viewport);
        return;
    case InputType::TouchDown:
    case InputType::TouchMove:
        // Touch down and move claim the pointer for this viewport as mouse input does; touch up
        // and cancel merely flag input for the frame.
        notePointerTarget(*this, context, viewport);
        lastModifiers = r.modifiers;
        if (!root) return;
        if (r.type == InputType::TouchDown)
            root->invokeTouchDown(r.position, uint64_t(r.value), r.modifiers);
        else
            root->invokeTouchMove(r.position, uint64_t(r.value), r.modifiers);
        return;
    case InputType::TouchUp:
        context->inputThisFrame = 1;
        lastModifiers = r.modifiers;
        if (root) root->invokeTouchUp(r.position, uint64_t(r.value), r.modifiers);
        return;
    case InputType::TouchCancel:
        context->inputThisFrame = 1;
        if (root) root->invokeTouchCancel(uint64_t(r.value));
        return;
    case InputType::WindowMoved:
        if (!root) return;
        // The root and its direct children are told, with their rectangles unchanged: their place
        // inside the window is the same, but their place on the screen is not.
        root->onMoved(root->rect.x, root->rect.y);
        for (QZWidget* child = root->firstChild(); child; child = child->nextInList())
            child->onMoved(child->rect.x, child->rect.y);
        return;
    case InputType::CloseRequest:
        handleViewportCloseRequest(context, viewport);
        return;
    case InputType::PanBegin:
    case InputType::PanUpdate:
    case InputType::PanEnd:
    case InputType::ZoomBegin:
    case InputType::ZoomUpdate:
    case InputType::ZoomEnd:
    case InputType::GestureCancel:
        dispatchGesture(*this, context, viewport, r);
        return;
    case InputType::DragEnter:
        dispatchDragEnter(*this, context, viewport, r.position, stringsOf(r), r.modifiers);
        return;
    case InputType::DragOver:
        dispatchDragOver(*this, context, viewport, r.position, r.modifiers);
        return;
    case InputType::DragLeave:
        endFileDrag(context);
        return;
    case InputType::Drop:
        dispatchDrop(*this, context, viewport, r.position, stringsOf(r));
        return;
    case InputType::WindowFocus:
        dispatchWindowFocus(context, viewport, r.down != 0);
        return;
    case InputType::ShowState:
        // A state of 2 means maximized; any other clears the setting. Viewports that host no
        // window ignore the change.
        if (QZBaseWindow* window = viewport->hostedWindow())
            window->setWindowSetting(WindowSettings::Maximized, r.value == 2);
        return;
    default:
        return;
    }
}

// --- Frame statistics.

FrameSample ToolkitContext::takeFrameSample() const {
    FrameSample sample;
    sample.cpu = int64_t(jx::threadCpuTimeNs());
    sample.lists = int64_t(QZWidget::reRecordedListCount());
    // Without a renderer and drawing context the render values keep their zeros, while CPU time
    // and list count are still measured.
    if (!renderer || !graphics) return sample;
    const uint32_t* c = graphics->lastFrameStats().counters;
    sample.rebuilds = c[pmw::kStatCacheRebuilds];
    sample.triangles = c[pmw::kStatTriangles];
    // The first term is widened to 64 bits, so the whole sum is computed without wrapping at 32
    // bits.
    sample.upload = int64_t(c[pmw::kStatVertexBytesUploaded]) + c[pmw::kStatIndexBytesUploaded] +
                    c[pmw::kStatRetainedBytesUploaded];
    // What the device holds for the context: its vertex and index buffers and retained geometry.
    sample.residentBytes =
        int64_t(c[pmw::kStatVertexMemory]) + c[pmw::kStatIndexMemory] + c[pmw::kStatRetainedBytesAlive];
    sample.cachedMeshBytes = c[pmw::kStatCacheMemory];
    return sample;
}

void ToolkitContext::updateRenderStats() {
    // Taken from the averaged frame time; without a drawing context the counters are set to 0 and
    // no old values stay on show.
    statsSnapshot.framesPerSecond = float(frameRate(timing));
    for (int32_t i = 0; i < RenderStats::kCounterCount; ++i)
        statsSnapshot.counters[i] = graphics ? int32_t(graphics->lastFrameStats().counters[i]) : 0;
}

void ToolkitContext::updateFrameStats(const FrameSample& s) {
    FrameStats& f = frameStats;
    // A sample closes the frame that the previous sample opened, so the first one after a reset
    // has nothing to close and just sets the starting values.
    if (f.lastStart >= 0) {
        f.frames += 1;
        // Starts at 40,000,000 and 50,000,000 ns with 1,500,000 excluded give 8,500,000 ns, which
        // counts in over2ms and over8ms but not over16ms. The floor at 0 covers an exclusion
        // larger than the measured time.
        const int64_t t = std::max<int64_t>(0, s.cpu - f.lastStart - f.excludedThisFrame);
        f.cpuTotal += t;
        f.cpuMax = std::max(f.cpuMax, t);
        f.over2ms += t > 2000000 ? 1 : 0;
        f.over8ms += t > 8000000 ? 1 : 0;
        f.over16ms += t > 16000000 ? 1 : 0;
        f.excludedTotal += f.excludedThisFrame;
        // Lists and rebuilds are running totals, so the frame's share is the difference from the
        // previous sample. Triangles and upload already describe a single frame and are added as
        // they are.
        const int64_t lists = s.lists - f.lastLists;
        f.listsTotal += lists;
        f.listsMax = std::max(f.listsMax, lists);
        const int64_t rebuilds = s.rebuilds - f.lastRebuilds;
        f.rebuildsTotal += rebuilds;
        f.rebuildsMax = std::max(f.rebuildsMax, rebuilds);
        f.trianglesTotal += s.triangles;
        f.trianglesMax = std::max(f.trianglesMax, s.triangles);
        f.uploadTotal += s.upload;
        f.uploadMax = std::max(f.uploadMax, s.upload);
    }
    // Memory figures are the present level, not a sum, and are kept from the first sample on.
    f.residentBytes = s.residentBytes;
    f.cachedMeshBytes = s.cachedMeshBytes;
    f.lastStart = s.cpu;
    f.excludedThisFrame = 0;
    f.lastLists = s.lists;
    f.lastRebuilds = s.rebuilds;
}

void ToolkitContext::resetFrameStats() {
    // This puts lastStart back to -1, so the sample taken next counts no frame and becomes the
    // baseline. Without it the first frame afterwards would be lost from the statistics.
    frameStats = FrameStats{};
    updateFrameStats(takeFrameSample());
}

void requestQuit() {
    ToolkitContext* toolkit = toolkitContext();
    UIContext* context = currentUIContext();
    if (!context) return;
    // The main window closes as if the user closed it, so the application may still refuse.
    if (Viewport* main = context->viewports.getMainViewport()) {
        toolkit->addCloseRequest(main);
        // Queued for the next frame, which must not wait for an event that may never come.
        if (BackendI* backend = toolkit->backend) backend->wake();
        return;
    }
    // No window could refuse here, so the context is marked directly; the wake makes the backend
    // run a tick that notices it.
    context->closeRequested = 1;
    if (BackendI* backend = toolkit->backend) backend->wake();
}

} // namespace qz
