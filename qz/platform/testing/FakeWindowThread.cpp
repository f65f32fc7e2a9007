// The fake window thread of tests and tools.
#include "qz/platform/testing/FakeWindowThread.h"

#include <cstdio>

namespace qz::testing {

using namespace detached;

// Filled from kWindowSlots - 1 down to 0, the pool has 0 at its back, the end that slots are taken
// from, so a fresh pool hands out 0, 1, 2 in turn.
FakeWindowThread::FakeWindowThread() {
    // Slot 0 is taken last, as the window thread gives the first window the lowest free slot.
    for (int32_t slot = kWindowSlots - 1; slot >= 0; --slot)
        freeSlots_.push_back(uint16_t(slot));
}

// The lock makes pushes from several threads look like one producer to the queue. The mutex is not
// recursive, so no caller may already hold it.
void FakeWindowThread::push(Event* event) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push(event);
}

// Pops the back without looking at which slot it is, so it must run on a fresh pool, before any
// requestCreateWindow. The first call then answers generation 1.
uint32_t FakeWindowThread::takeFirstSlot() {
    freeSlots_.pop_back();
    return ++generations_[0];
}

void FakeWindowThread::pushQuit() {
    push(new Event(EventKind::Quit, kNoSlot));
}

// Takes mutex_ itself, so it must be called without the lock held.
void FakeWindowThread::record(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(line));
}

// Returns a copy made under the lock, which later requests do not change.
std::vector<std::string> FakeWindowThread::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<WindowRelease> FakeWindowThread::releases() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return releases_;
}

// The parameters are kept even when the pool is empty; that case answers a default ticket and
// records no line.
SlotTicket FakeWindowThread::requestCreateWindow(const CreateWindowRequest& request) {
    lastCreate = request;
    if (freeSlots_.empty()) return {};
    const uint16_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    record("create " + std::to_string(slot));
    // Incremented before use, so a slot's first window has generation 1 and 0 means never taken.
    return {slot, ++generations_[slot]};
}

// The freed slot goes to the back and is the next one taken: after creating 0 and 1, destroying 0
// makes the next create answer slot 0 with generation 2. The generation changes only then, and no
// event is pushed here.
void FakeWindowThread::requestDestroyWindow(uint16_t slot) {
    record("destroy " + std::to_string(slot));
    // The slot is free again before the window is gone.
    if (slot < kWindowSlots) freeSlots_.push_back(slot);
}

void FakeWindowThread::requestShowCommand(uint16_t slot, int32_t command) {
    record("show " + std::to_string(slot) + " " + std::to_string(command));
}

void FakeWindowThread::requestModal(uint16_t slot, bool on) {
    record("modal " + std::to_string(slot) + " " + std::to_string(on));
}

void FakeWindowThread::requestWindowPosition(uint16_t slot, int32_t x, int32_t y) {
    record("position " + std::to_string(slot) + " " + std::to_string(x) + " " + std::to_string(y));
}

void FakeWindowThread::requestWindowSize(uint16_t slot, int32_t width, int32_t height, int32_t dpi) {
    record("size " + std::to_string(slot) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
           std::to_string(dpi));
}

// The title must not be null, as it is appended as a C string.
void FakeWindowThread::requestWindowTitle(uint16_t slot, const char* title) {
    record("title " + std::to_string(slot) + " " + title);
}

void FakeWindowThread::requestFocus(uint16_t slot) {
    record("focus " + std::to_string(slot));
}

// Visibility is left out of the line, so hiding and showing the same shape record alike.
void FakeWindowThread::requestCursorShape(uint16_t slot, int32_t shape, bool) {
    record("cursor " + std::to_string(slot) + " " + std::to_string(shape));
}

void FakeWindowThread::requestCursorHandle(uint16_t slot, void*, bool) {
    record("cursorhandle " + std::to_string(slot));
}

void FakeWindowThread::requestMouseLock(uint16_t slot, bool on) {
    record("lock " + std::to_string(slot) + " " + std::to_string(on));
}

void FakeWindowThread::requestMouseWarp(uint16_t slot, int32_t x, int32_t y) {
    record("warp " + std::to_string(slot) + " " + std::to_string(x) + " " + std::to_string(y));
}

// The uint8_t flags print as digits because std::to_string promotes them to int; default settings
// give "min 0x0 max 0x0 transparent 0 activatable 1".
void FakeWindowThread::requestWindowSettings(uint16_t slot, const WindowSettingsRequest& settings) {
    record("settings " + std::to_string(slot) + " min " + std::to_string(settings.minWidth) + "x" +
           std::to_string(settings.minHeight) + " max " + std::to_string(settings.maxWidth) + "x" +
           std::to_string(settings.maxHeight) + " transparent " + std::to_string(settings.inputTransparent) +
           " activatable " + std::to_string(settings.activatable) + " owner " +
           std::to_string(settings.parentSlot));
}

// Context and callback are kept so that a test can make the call itself.
void FakeWindowThread::requestSizingCallback(uint16_t slot, void* context, SizingCallback callback) {
    lastSizingContext = context;
    lastSizingCallback = callback;
    record("sizing " + std::to_string(slot) + (callback ? " set" : " none"));
}

// Two fixed decimals keep the line predictable: 0.5 records as "0.50".
void FakeWindowThread::requestOpacity(uint16_t slot, float opacity) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(opacity));
    record("opacity " + std::to_string(slot) + " " + text);
}

void FakeWindowThread::requestFullscreenToggle(uint16_t slot) {
    record("fullscreen " + std::to_string(slot));
}

void FakeWindowThread::requestMoveDrag(uint16_t slot, int32_t x, int32_t y) {
    record("movedrag " + std::to_string(slot) + " " + std::to_string(x) + " " + std::to_string(y));
}

void FakeWindowThread::requestResizeDrag(uint16_t slot, int32_t x, int32_t y) {
    record("resizedrag " + std::to_string(slot) + " " + std::to_string(x) + " " + std::to_string(y));
}

// A refused request leaves no line, and an accepted one pushes no answer event.
bool FakeWindowThread::requestFileDialog(uint16_t slot, const FileDialogRequest&) {
    if (!hasMainWindow) return false;
    record("filedialog " + std::to_string(slot));
    return true;
}

bool FakeWindowThread::requestMessageBox(uint16_t slot, const MessageBoxRequest&) {
    if (!hasMainWindow) return false;
    record("messagebox " + std::to_string(slot));
    return true;
}

// Only the number of paths is recorded, not the paths.
bool FakeWindowThread::requestStartFileDrag(const std::vector<jx::ImmutableString>& paths) {
    if (!hasMainWindow) return false;
    record("filedrag " + std::to_string(paths.size()));
    return true;
}

// Counted before the push, so whoever pops the event finds it already in wakeRequests.
void FakeWindowThread::requestWake() {
    wakes_.fetch_add(1);
    push(new Event(EventKind::Update, 0, generations_[0]));
}

// The owner is only noted as a pointer; nothing here frees it.
void FakeWindowThread::pushRelease(uint16_t slot, void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    releases_.push_back({slot, owner});
}

} // namespace qz::testing
