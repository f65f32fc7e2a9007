// qz::QZPlayableKeyboard: a clickable piano keyboard. The mouse and up to ten touches play notes, a held
// pointer glides to the key under it, and the owner hears note-on and note-off through one callback; notes
// the owner marks in litNotes are shown lit.
#pragma once

#include "jx/Function.h"
#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qz {

// Application thread only.
class QZPlayableKeyboard : public QZWidget {
    QZOBJECT(QZPlayableKeyboard, QZWidget)

public:
    static constexpr int32_t kMaxPointers = 10;
    static constexpr int32_t kMousePointer = -1;
    static constexpr int32_t kFreeSlot = -2;

    struct PointerNote {
        int32_t pointer = kFreeSlot;
        int32_t note = 0;
    };

    QZPlayableKeyboard();
    // Sends note-off for every held note before the callback goes.
    ~QZPlayableKeyboard() override;

    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onCaptureChanged(bool captured) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

    // The note of the key at a point in the widget's coordinates (black keys over white ones); −1 off the
    // keys. May exceed 127 with a high lowestNote; such notes are never played.
    int32_t keyNoteAt(int32_t x, int32_t y) const;
    bool isNoteHeld(int32_t note) const;
    // Plays `note` for the pointer, gliding from the note it held; a note outside 0..127 releases it.
    void pressPointer(int32_t pointer, int32_t note);
    void releasePointer(int32_t pointer);
    void releaseAll(bool repaint);

    // 0xAABBGGRR colours.
    uint32_t whiteColor = 0xfff0e9e9;
    uint32_t blackColor = 0xff1d1515;
    uint32_t whitePressedColor = 0xffd09dff;
    uint32_t blackPressedColor = 0xff9d4dd8;
    uint32_t whiteLitColor = 0xffb4c435;
    uint32_t blackLitColor = 0xffc8d84a;
    uint32_t separatorColor = 0xffc4b8b8;
    jx::Function<void(int32_t note, bool on)> onNote; // null: nobody is told
    int32_t lowestNote = 48;                          // the leftmost white key, taken as a C
    int32_t whiteKeyCount = 21;
    PointerNote pointerNotes[kMaxPointers];
    uint8_t litNotes[128] = {}; // the owner's marks; repaint after changing them

private:
    int32_t slotOf(int32_t pointer) const;
    bool heldElsewhere(int32_t note, int32_t exceptSlot) const;
    void sendNote(int32_t note, bool on);
    uint32_t keyColor(int32_t note, uint32_t normal, uint32_t pressed, uint32_t lit) const;
};

} // namespace qz
