// The held-key timers of a UI context: one per auto-repeating key, linked in the order they fall due, and
// the per-frame repeat that posts each due key again.
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

#include <algorithm>

namespace qz {

namespace {

constexpr uint16_t kNoTimer = 0xFFFF;

bool isRepeatingKey(int32_t keyCode) {
    return keyCode >= kFirstRepeatingKey && keyCode <= kLastRepeatingKey;
}

} // namespace

void UIContext::unlinkHeldKey(int32_t keyCode) {
    if (!isRepeatingKey(keyCode)) return;
    const uint16_t index = uint16_t(keyCode - kFirstRepeatingKey);
    if (heldKeys[index].keyCode < 0) return;
    uint16_t* link = &nextHeldKey;
    while (*link != kNoTimer && *link != index)
        link = &heldKeys[*link].next;
    if (*link == index) *link = heldKeys[index].next;
    heldKeys[index] = HeldKey{};
}

void UIContext::scheduleHeldKey(int32_t keyCode, double dueTime) {
    if (!isRepeatingKey(keyCode)) return;
    unlinkHeldKey(keyCode);
    const uint16_t index = uint16_t(keyCode - kFirstRepeatingKey);
    uint16_t* link = &nextHeldKey;
    while (*link != kNoTimer && heldKeys[*link].dueTime < dueTime)
        link = &heldKeys[*link].next;
    heldKeys[index] = HeldKey{keyCode, dueTime, *link};
    *link = index;
}

void UIContext::repeatHeldKeys() {
    if (nextHeldKey == kNoTimer) return;
    const double now = currentTimeSeconds();
    Viewport* main = viewports.getMainViewport();
    // Each key moves behind `now`, so a key repeats at most once per frame however late the frame is.
    while (nextHeldKey != kNoTimer && now > heldKeys[nextHeldKey].dueTime) {
        const int32_t keyCode = heldKeys[nextHeldKey].keyCode;
        toolkit_->addKey(main, keyCode, true, 0, true, 0, 0, 0);
        scheduleHeldKey(keyCode, now + std::max(keyRepeatInterval, 0.0));
    }
}

} // namespace qz
