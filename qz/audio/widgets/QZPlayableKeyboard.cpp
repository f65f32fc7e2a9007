// The playable keyboard: key layout and hit test, the pointer slots that turn presses and glides into
// note-on and note-off, painting and input.
#include "qz/audio/widgets/QZPlayableKeyboard.h"

#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>

namespace qz {

namespace {

// Semitones above the octave's first white key, which is taken as a C.
constexpr int32_t kWhiteOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
// Black keys follow white keys 0, 1, 3, 4 and 5 of an octave, 1, 3, 6, 8 and 10 semitones up.
constexpr int32_t kBlackAfterWhite[5] = {0, 1, 3, 4, 5};
constexpr int32_t kBlackOffsets[5] = {1, 3, 6, 8, 10};
// Black key geometry as fractions of a white key's width and of the height. Starting at 0.72 and
// 0.56 wide, a key ends at 1.28 and so is centred on the border between two white keys. keyNoteAt
// and onPaint share these values, which keeps the hit areas on the drawn keys.
constexpr double kBlackStart = 0.72;
constexpr double kBlackWidth = 0.56;
constexpr double kBlackDepth = 0.62;

// Relies on the touch event types being consecutive, from TouchDown to TouchCancel.
bool isTouchEvent(uint32_t type) {
    return type >= EventType::TouchDown && type <= EventType::TouchCancel;
}
bool playable(int32_t note) {
    return note >= 0 && note <= 127;
}

} // namespace

QZPlayableKeyboard::QZPlayableKeyboard() {
    flags &= ~WidgetFlags::Focusable;
}

QZPlayableKeyboard::~QZPlayableKeyboard() {
    releaseAll(false);
}

// Black keys are tested first because they overlap the white ones. With 21 keys over 2100 px and
// lowestNote 48, x 80 in the upper part falls in 72 to 128 and gives 49; lower down the same x
// gives white key 0, note 48.
int32_t QZPlayableKeyboard::keyNoteAt(int32_t x, int32_t y) const {
    const jx::RectT<int32_t> p = getPaddingRect();
    if (p.w <= 1 || p.h <= 1 || whiteKeyCount <= 0) return -1;
    const double dx = double(x) - double(p.x);
    if (dx < 0.0 || dx >= double(p.w)) return -1;
    const double kw = double(p.w) / double(whiteKeyCount);
    const double dy = double(y) - double(p.y);
    if (dy >= 0.0 && dy <= kBlackDepth * double(p.h)) {
        for (int32_t octave = 0; 7 * octave < whiteKeyCount; ++octave) {
            for (int32_t k = 0; k < 5; ++k) {
                const int32_t j = 7 * octave + kBlackAfterWhite[k];
                // White indices rise with k, so the first one past the end finishes the octave.
                if (j >= whiteKeyCount) break;
                const double left = (double(j) + kBlackStart) * kw;
                if (left <= dx && dx < left + kBlackWidth * kw)
                    return lowestNote + 12 * octave + kBlackOffsets[k];
            }
        }
    }
    const auto w = int32_t(std::trunc(dx / kw));
    // Guards the index against rounding in the division at the right edge.
    if (w < 0 || w >= whiteKeyCount) return -1;
    // White key 9 is the third key of the second octave: 48 + 12 + 4 = 64.
    return lowestNote + 12 * (w / 7) + kWhiteOffsets[w % 7];
}

// Also finds the first free slot when given kFreeSlot, which is why that value must differ from
// every real pointer id and from kMousePointer.
int32_t QZPlayableKeyboard::slotOf(int32_t pointer) const {
    for (int32_t i = 0; i < kMaxPointers; ++i)
        if (pointerNotes[i].pointer == pointer) return i;
    return -1;
}

// Lets several pointers share a key: the note starts with the first and ends with the last. An
// exceptSlot of -1 excludes no slot.
bool QZPlayableKeyboard::heldElsewhere(int32_t note, int32_t exceptSlot) const {
    for (int32_t i = 0; i < kMaxPointers; ++i)
        if (i != exceptSlot && pointerNotes[i].pointer != kFreeSlot && pointerNotes[i].note == note)
            return true;
    return false;
}

bool QZPlayableKeyboard::isNoteHeld(int32_t note) const {
    return note >= 0 && heldElsewhere(note, -1);
}

void QZPlayableKeyboard::sendNote(int32_t note, bool on) {
    if (onNote) onNote(note, on);
}

void QZPlayableKeyboard::pressPointer(int32_t pointer, int32_t note) {
    int32_t slot = slotOf(pointer);
    // A move within the same key must not strike the note again.
    if (slot >= 0 && pointerNotes[slot].note == note) return;
    // Includes the -1 for off the keys. The pointer loses its slot, so gliding back on stays
    // silent until a new press.
    if (!playable(note)) {
        releasePointer(pointer);
        return;
    }
    if (slot >= 0 && pointerNotes[slot].note >= 0) {
        const int32_t old = pointerNotes[slot].note;
        // The slot is freed before the callback, so an owner asking isNoteHeld from onNote already
        // gets the new state. Gliding from 60 to 62 sends off 60, then on 62, unless another
        // pointer still holds 60 or already held 62.
        pointerNotes[slot] = {};
        if (!heldElsewhere(old, slot)) sendNote(old, false);
    }
    // Looked up again because the glide above may have just freed this pointer's slot.
    slot = slotOf(pointer);
    if (slot < 0) slot = slotOf(kFreeSlot);
    if (slot < 0) return; // ten notes already sound
    const bool fresh = !heldElsewhere(note, slot);
    pointerNotes[slot] = {pointer, note};
    if (fresh) sendNote(note, true);
    invalidatePaint();
}

// Does nothing for a pointer without a slot, so a mouse release followed by the loss of capture
// sends a single note-off.
void QZPlayableKeyboard::releasePointer(int32_t pointer) {
    const int32_t slot = slotOf(pointer);
    if (slot < 0) return;
    const int32_t note = pointerNotes[slot].note;
    pointerNotes[slot] = {};
    if (note >= 0 && !heldElsewhere(note, slot)) sendNote(note, false);
    invalidatePaint();
}

void QZPlayableKeyboard::releaseAll(bool repaint) {
    bool anyHeld = false;
    for (const PointerNote& p : pointerNotes)
        anyHeld = anyHeld || p.pointer != kFreeSlot;
    // With nothing held there is neither a callback nor a repaint.
    if (!anyHeld) return;
    for (PointerNote& p : pointerNotes) {
        if (p.pointer != kFreeSlot && p.note >= 0) sendNote(p.note, false);
        p = {};
    }
    if (repaint) invalidatePaint();
}

uint32_t QZPlayableKeyboard::keyColor(int32_t note, uint32_t normal, uint32_t pressed, uint32_t lit) const {
    // A held key shows as pressed even when the owner has lit it.
    if (isNoteHeld(note)) return pressed;
    // Notes outside 0..127 have no mark: a low lowestNote must not read before the array.
    if (playable(note) && litNotes[note]) return lit;
    return normal;
}

void QZPlayableKeyboard::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> p = getPaddingRect();
    if (p.w < 4 || p.h < 4 || whiteKeyCount <= 0) return;
    const double kw = double(p.w) / double(whiteKeyCount);
    // Wider than the key pitch so that truncated positions leave no gaps; the next key paints over
    // the surplus. At 500 px and 21 keys, key 0 covers 0 to 25 and key 1 starts at 23.
    const auto whiteWidth = int32_t(std::trunc(kw + 1.5));
    for (int32_t w = 0; w < whiteKeyCount; ++w) {
        const int32_t note = lowestNote + 12 * (w / 7) + kWhiteOffsets[w % 7];
        list->fillRectI({p.x + int32_t(std::trunc(w * kw)), p.y, whiteWidth, p.h},
                        keyColor(note, whiteColor, whitePressedColor, whiteLitColor));
    }
    // Separators come after all white keys, which would otherwise cover them, and before the black
    // keys, which lie on top.
    for (int32_t j = 1; j < whiteKeyCount; ++j)
        list->fillRectI({p.x + int32_t(std::trunc(j * kw)), p.y, 1, p.h}, separatorColor);
    const auto blackWidth = int32_t(std::trunc(kBlackWidth * kw));
    const auto blackHeight = int32_t(std::trunc(kBlackDepth * double(p.h)));
    for (int32_t octave = 0; 7 * octave < whiteKeyCount; ++octave) {
        for (int32_t k = 0; k < 5; ++k) {
            const int32_t j = 7 * octave + kBlackAfterWhite[k];
            if (j >= whiteKeyCount) break;
            const int32_t note = lowestNote + 12 * octave + kBlackOffsets[k];
            list->fillRectI(
                {p.x + int32_t(std::trunc((double(j) + kBlackStart) * kw)), p.y, blackWidth, blackHeight},
                keyColor(note, blackColor, blackPressedColor, blackLitColor));
        }
    }
}

bool QZPlayableKeyboard::onEvent(const WidgetEvent& event) {
    const bool touch = isTouchEvent(event.type);
    // The primary touch also arrives as mouse events; it is played from its touch events alone.
    if (!touch && event.source == 1 && event.type <= EventType::MouseMove) return true;
    // The mouse takes a slot like a touch, under an id of its own.
    const int32_t pointer = touch ? event.touchId : kMousePointer;
    switch (event.type) {
    case EventType::MouseDown:
        if (event.button != 1) break;
        [[fallthrough]];
    case EventType::TouchDown:
        pressPointer(pointer, keyNoteAt(event.x, event.y));
        return true;
    case EventType::MouseMove:
        // Without capture, a mouse dragged in from elsewhere with the button down plays nothing.
        if (event.button != 1 || getCapturedWidget() != this) break;
        [[fallthrough]];
    case EventType::TouchMove:
        // Only a pointer that already holds a note glides; one that found no free slot or left the
        // keys is swallowed silently.
        if (slotOf(pointer) >= 0) pressPointer(pointer, keyNoteAt(event.x, event.y));
        return true;
    case EventType::MouseUp:
        if (event.button != 1) break;
        [[fallthrough]];
    case EventType::TouchUp:
    case EventType::TouchCancel:
        if (slotOf(pointer) < 0) break;
        releasePointer(pointer);
        return true;
    default:
        break;
    }
    return QZWidget::onEvent(event);
}

// Once capture is gone the mouse release may go elsewhere, and the note would hang. Touches keep
// their notes.
void QZPlayableKeyboard::onCaptureChanged(bool captured) {
    QZWidget::onCaptureChanged(captured);
    if (!captured) releasePointer(kMousePointer);
}

// Any hit the base reports, whatever its code, becomes WidgetOnly; only misses pass through
// unchanged.
int32_t QZPlayableKeyboard::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    return QZWidget::hitTest(point, flag) != HitCode::Miss ? HitCode::WidgetOnly : HitCode::Miss;
}

} // namespace qz
