// The window manager: the open-window pool and lists, showing and hiding windows, and the list of saved
// sets.
#include "qz/widgets/windowsets/WindowManager.h"

#include "jx/Format.h"
#include "jx/Hash.h"
#include "qz/core/DpiScaling.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/windowsets/WindowSetApplier.h"

#include <algorithm>
#include <memory>
#include <string>

namespace qz {

namespace {

// Runs tool windows from a fixed pool of records and switches between saved arrangements of them.
// showWindow takes a pool slot and links its record into the kind's shown list; closing a
// hide-on-close window moves the record to the hidden list, and deleting a window gives the slot
// back through the listener. Sets are looked up by name hash, and a switch captures the live
// windows, merges them with the target and applies the result. lastLayoutHash is updated before a
// signal goes out, because listeners read it during the call.
constexpr uint32_t kActivateFlags = 4;
// How a switch gives the active window its activation back.
constexpr uint32_t kRestoreActivation = 6;
constexpr int32_t kMinWidth = 400;
constexpr int32_t kMinHeight = 300;
constexpr int32_t kMargin = 20;
constexpr size_t kMaxSetNameLength = 63;

uint32_t hashOf(std::string_view text) {
    return jx::hashId(text);
}

void activateWindow(QZWindow* window) {
    QZBaseActivatingWidget::activate(window, kActivateFlags, FocusReason::Programmatic);
}

} // namespace

void WindowManager::OpenWindow::Listener::onWidgetDelete(QZWidget*) {
    if (record && record->manager) record->manager->releaseRecord(*record);
}

WindowManager::WindowManager() {
    for (uint16_t i = 0; i < kMaxOpenWindows; ++i) {
        // dense is a permutation of the slots whose first openCount places are those in use;
        // sparse gives a used slot's place in it, or kNoSlot for a free one.
        dense[i] = i;
        sparse[i] = kNoSlot;
        openWindows[i].listener.record = &openWindows[i];
    }
}

WindowManager::~WindowManager() {
    released.emit();
    // The windows outlive the manager: their listeners and hide-on-close handlers must not reach it.
    while (openCount) {
        // releaseRecord lowers openCount, which ends this loop, and clears the record's window and
        // entry, so the handler has to be removed before it.
        OpenWindow& r = openWindows[dense[openCount - 1]];
        const WindowRegistry::Entry* e = registry.entry(r.entry);
        if (r.window && e && (e->flags & WindowRegistry::HideOnClose))
            r.window->setCloseQueryHandler(nullptr);
        releaseRecord(r);
    }
    sets.deleteAll();
}

uint16_t WindowManager::takeSlot() {
    if (openCount >= kMaxOpenWindows) return kNoSlot;
    const uint16_t slot = dense[openCount];
    sparse[slot] = openCount++;
    return slot;
}

// Moves the last used slot into the freed place, so positions seen through openWindowAt can
// change. With dense 0 1 2 in use, giving back 0 leaves 2 1 in use and makes 0 the next slot to
// take. A slot that is not in use is left alone.
void WindowManager::giveSlotBack(uint16_t slot) {
    const uint16_t position = sparse[slot];
    if (position == kNoSlot || position >= openCount) return;
    const uint16_t last = dense[--openCount];
    dense[position] = last;
    sparse[last] = position;
    dense[openCount] = slot;
    // Must come last: when the slot is itself the last used one, the lines above have just written
    // its old position back.
    sparse[slot] = kNoSlot;
}

void WindowManager::releaseRecord(OpenWindow& record) {
    if (record.isLinked()) {
        if (record.entry < WindowRegistry::kMaxEntries) {
            if (!shownWindows[record.entry].remove(&record)) hiddenWindows[record.entry].remove(&record);
        }
    }
    record.listener.unlinkListener();
    record.window = nullptr;
    record.manager = nullptr;
    record.entry = WindowRegistry::kNoEntry;
    giveSlotBack(uint16_t(&record - openWindows));
}

WindowManager::OpenWindow* WindowManager::findOpenWindow(const QZWidget* window) {
    for (int32_t i = 0; i < openCount; ++i)
        if (openWindows[dense[i]].window == window) return &openWindows[dense[i]];
    return nullptr;
}

QZWindow* WindowManager::showWindow(WindowRegistry::Handle h) {
    WindowRegistry::Entry* e = registry.entry(h);
    QZWidget* root = rootWidget.get();
    if (!e || !root) return nullptr;

    // A hidden window comes back before the instance limit is looked at. The one hidden longest
    // returns first, since hideOnClose adds at the end of the list.
    if ((e->flags & WindowRegistry::HideOnClose) && !hiddenWindows[h].empty()) {
        OpenWindow* r = hiddenWindows[h].first();
        if (r->window && r->entry != WindowRegistry::kNoEntry && hiddenWindows[r->entry].remove(r)) {
            shownWindows[r->entry].addLast(r);
            r->window->setVisibility(0);
            activateWindow(r->window);
        }
        return r->window;
    }
    if (e->maxInstances > 0 && shownWindows[h].count() >= e->maxInstances) {
        QZWindow* last = shownWindows[h].last()->window;
        activateWindow(last);
        return last;
    }

    // The slot is taken before the factory runs, so a full pool creates no window; when the
    // factory yields none, the slot has to be handed back.
    const uint16_t slot = takeSlot();
    if (slot == kNoSlot) return nullptr;
    root->syncThreadFontAndScale();
    QZWindow* window = e->factory ? e->factory() : nullptr;
    if (!window) {
        giveSlotBack(slot);
        return nullptr;
    }
    root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    placeNewWindow(window);
    if (ownerWindow) QZBaseWindow::setOwner(window, ownerWindow.get());

    OpenWindow& r = openWindows[slot];
    r.window = window;
    r.manager = this;
    r.entry = h;
    shownWindows[h].addLast(&r);
    window->addListener(&r.listener);
    if (e->flags & WindowRegistry::HideOnClose) {
        // The handler holds a reference to the record, which stays valid because the records sit
        // in a fixed array inside the manager.
        window->setCloseQueryHandler(std::make_unique<QZBaseWindow::CloseQueryHandler>(
            [this, &r](CloseRequest& request) { hideOnClose(r, request); }));
    }
    return window;
}

void WindowManager::placeNewWindow(QZWindow* window) {
    const QZWidget* root = rootWidget.get();
    const DpiRatio ratio = root->getDpiRatio();
    auto k = [&ratio](int32_t v) { return ratio.from == ratio.to ? v : ratio.scale(v); };
    const int32_t m = k(kMargin);
    const jx::RectT<int32_t> rootRect = root->getRect();
    // A root smaller than its margins leaves no room rather than a negative one.
    const int32_t a = std::max(0, rootRect.w - 2 * m);
    const int32_t b = std::max(0, rootRect.h - 2 * m);
    const jx::RectT<int32_t> preferred = window->getSizedRect(0);
    const jx::RectT<int32_t> current = window->getRect();
    // The largest of the preferred, minimum and current widths is used, but the room inside the
    // margins caps it, even below the minimum. Unscaled, a root 1000 wide at x 0 leaves 960, so a
    // window preferring 200 and currently no wider than 400 gets 400 at x 300; a root 300 wide
    // leaves 260, and the window gets 260.
    const int32_t w = std::min(std::max({preferred.w, k(kMinWidth), current.w}), a);
    const int32_t h = std::min(std::max({preferred.h, k(kMinHeight), current.h}), b);
    window->setRect({rootRect.x + m + (a - w) / 2, rootRect.y + m + (b - h) / 2, w, h});
}

void WindowManager::hideOnClose(OpenWindow& record, CloseRequest& request) {
    request.refuse();
    if (!record.window || record.entry >= WindowRegistry::kMaxEntries) return;
    // A window that is already hidden is not in the shown list; stopping here keeps its record
    // from being added to the hidden list twice.
    if (!shownWindows[record.entry].remove(&record)) return;
    hiddenWindows[record.entry].addLast(&record);
    record.window->setVisibility(2);
}

WindowSet* WindowManager::findSet(uint32_t hash) const {
    const int32_t i = indexOfSet(hash);
    return i < 0 ? nullptr : sets.get(i);
}

int32_t WindowManager::indexOfSet(uint32_t hash) const {
    for (int32_t i = 0; i < sets.count(); ++i)
        if (sets.get(i)->nameHash == hash) return i;
    return -1;
}

jx::ImmutableString WindowManager::defaultSetName() const {
    // The number after the count can still be taken: with "Window Set 2" and "Window Set 3" left,
    // the search starts at 3, finds it used and answers 4.
    for (int32_t n = sets.count() + 1;; ++n) {
        std::string text = "Window Set " + std::string(jx::intToString(n).view());
        text.resize(std::min(text.size(), kMaxSetNameLength));
        if (!findSet(hashOf(text))) return jx::ImmutableString(text.data(), text.size());
    }
}

void WindowManager::layOutMainDockContainer() {
    if (QZDockContainer* container = mainDockContainer.get()) container->layoutNow();
}

void WindowManager::saveCurrentAs(std::string_view name) {
    auto set = std::make_unique<WindowSet>();
    layOutMainDockContainer();
    WindowSet::capture(*this, *set, true);
    const uint32_t hash = hashOf(name);
    WindowSet::Node& root = set->data(set->root());
    root.id = hash;
    root.kind = WindowSet::Root;
    set->nameHash = hash;
    set->name = jx::ImmutableString(name.data(), name.size());
    const int32_t existing = indexOfSet(hash);
    if (existing >= 0) {
        delete sets.get(existing);
        sets.set(set.release(), existing);
    } else if (!sets.add(set.get())) {
        return;
    } else {
        set.release();
    }
    lastLayoutHash = hash;
    setsChanged.emit();
}

bool WindowManager::renameSet(uint32_t hash, std::string_view name) {
    WindowSet* set = findSet(hash);
    if (!set) return false;
    const uint32_t renamed = hashOf(name);
    // An unchanged hash must stop here, or the lookup below would find this very set and delete
    // it.
    if (renamed == hash) return true;
    if (const int32_t other = indexOfSet(renamed); other >= 0) delete sets.removeAt(other);
    if (lastLayoutHash == hash) lastLayoutHash = renamed;
    set->nameHash = renamed;
    set->name = jx::ImmutableString(name.data(), name.size());
    setsChanged.emit();
    return true;
}

bool WindowManager::deleteSet(uint32_t hash) {
    const int32_t i = indexOfSet(hash);
    if (i < 0) return false;
    if (lastLayoutHash == hash) lastLayoutHash = 0;
    delete sets.removeAt(i);
    setsChanged.emit();
    return true;
}

bool WindowManager::moveSet(uint32_t hash, bool up) {
    const int32_t i = indexOfSet(hash);
    if (i < 0) return false;
    // Moving the first set up asks for position -1, and moving the last one down asks for the
    // count; swapSets refuses both, and no signal goes out.
    if (!swapSets(i, up ? i - 1 : i + 1)) return false;
    setsChanged.emit();
    return true;
}

bool WindowManager::swapSets(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= sets.count() || b >= sets.count()) return false;
    WindowSet* first = sets.get(a);
    sets.set(sets.get(b), a);
    sets.set(first, b);
    return true;
}

void WindowManager::clearSets() {
    sets.deleteAll();
}

void WindowManager::applySetById(uint32_t hash) {
    WindowSet* set = findSet(hash);
    if (!set) return;
    applySet(*set);
    // Sent even when applySet returned early, so that a chooser's selection goes back to the set
    // the manager still counts as last.
    lastLayoutChanged.emit();
}

void WindowManager::applySet(WindowSet& target) {
    // Signal listeners may ask for another switch while this one runs; it is ignored.
    if (!rootWidget || applying) return;
    applying = true;
    lastLayoutHash = target.nameHash;
    // Safe pointers, since a widget may go away during the switch; one that is gone by then is
    // skipped when activation and focus are restored.
    WidgetSafePtrT<QZWidget> focused(QZWidget::getFocusedWidget());
    WidgetSafePtrT<QZWidget> active(QZBaseActivatingWidget::getActive());
    WindowSetApplier applier(*this);
    {
        auto current = std::make_unique<WindowSet>();
        auto merged = std::make_unique<WindowSet>();
        layOutMainDockContainer();
        WindowSet::capture(*this, *current, false);
        WindowSet::Node& root = current->data(current->root());
        root.id = 0;
        root.kind = WindowSet::Root;
        current->name = jx::ImmutableString();
        applier.collectDockWidgets(*current);
        mergeSets(*current, target, *merged);
        applier.apply(*merged);
        layOutMainDockContainer();
        if (auto* window = typedCast<QZBaseActivatingWidget>(active.get()))
            QZBaseActivatingWidget::activate(window, kRestoreActivation, FocusReason::Programmatic);
        if (QZWidget* w = focused.get()) QZWidget::setFocus(w, FocusReason::Programmatic, false);
        applying = false;
    }
    // The applier goes last: the widgets it did not reuse are deleted now.
}

} // namespace qz
