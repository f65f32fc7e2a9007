// qz::WindowManager: owns an application's tool windows as a whole: opens them by registry id (hiding
// rather than closing the hide-on-close kinds, keeping to instance limits), keeps the ordered list of
// saved window sets with the one chosen last, and saves and loads them as a layout file.
#pragma once

#include "jx/ImmutableString.h"
#include "jx/LinkList.h"
#include "jx/PointerArray.h"
#include "jx/Signal.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/windowsets/WindowRegistry.h"
#include "qz/widgets/windowsets/WindowSet.h"

#include <cstdint>
#include <string_view>

namespace qz {

class QZDockContainer;
class QZNode;
class QZWindow;

// Application thread only; nothing is locked. Signals call their listeners synchronously.
class WindowManager {
public:
    static constexpr int32_t kMaxOpenWindows = 128;
    static constexpr uint16_t kNoSlot = 0xFFFF;

    // Stands in a set's window node for a window that is not shown there; its widget id is the node's id.
    class PlaceholderWindow : public QZDockWindow {
    public:
        using Super = QZDockWindow;
        QZOBJECT_BODY_("WindowManager::PlaceholderWindow")
    };

    // One window the manager opened; in exactly one of its entry's shown and hidden lists while in use.
    struct OpenWindow : jx::LinkOf<OpenWindow> {
        // Gives the record back when its window is deleted.
        struct Listener : WidgetListener {
            void onWidgetDelete(QZWidget* widget) override;
            OpenWindow* record = nullptr;
        };
        QZWindow* window = nullptr;
        WindowManager* manager = nullptr;
        WindowRegistry::Handle entry = WindowRegistry::kNoEntry;
        Listener listener;
    };

    WindowManager();
    // Tells `released` first; the windows themselves stay alive.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // --- Windows.
    // Shows a window of the kind: the hidden one of a hide-on-close kind, the last one at the instance
    // limit, else a new one from the factory centred in the root. Null when none could be shown.
    QZWindow* showWindow(WindowRegistry::Handle h);
    QZWindow* showWindowById(uint32_t id) { return showWindow(registry.find(id)); }

    // --- Saved sets, found by the hash of their name.
    WindowSet* findSet(uint32_t hash) const;
    int32_t indexOfSet(uint32_t hash) const;
    int32_t setCount() const noexcept { return sets.count(); }
    WindowSet* setAt(int32_t index) const {
        return index >= 0 && index < sets.count() ? sets.get(index) : nullptr;
    }
    uint32_t getLastLayoutHash() const noexcept { return lastLayoutHash; }
    // "Window Set n", n the first number from the set count + 1 on whose name no set has.
    jx::ImmutableString defaultSetName() const;
    // Captures the live arrangement under the name, replacing a set of the same name in its place.
    void saveCurrentAs(std::string_view name);
    bool renameSet(uint32_t hash, std::string_view name);
    bool deleteSet(uint32_t hash);
    bool moveSet(uint32_t hash, bool up);
    // Exchanges the sets at two list positions without a signal; false when either is out of range.
    bool swapSets(int32_t a, int32_t b);
    // Deletes every set, without a signal.
    void clearSets();
    void applySetById(uint32_t hash);
    void applySet(WindowSet& target);
    // The merge of a switch (WindowSetMerge.cpp): the docked part through the merge plan, the floating
    // windows by id and nearness, then the window assignment. `current` loses the floating windows that
    // the merged set takes over.
    void mergeSets(WindowSet& current, const WindowSet& target, WindowSet& merged);
    // Binds windows to the merged set's window nodes: placeholders of staying nodes go, and leaving nodes
    // give their windows to wanting ones where an instance limit or the open-window pool requires it.
    void assignWindows(WindowSet& merged);
    // The set's file form; null when a node cannot be allocated.
    QZNode* writeSet(WindowSet& set) { return WindowSet::writeNode(set, registry); }

    // --- Layout file (WindowSetFile.cpp).
    void saveLayouts(QZNode& node);
    // The file is written beside the target and then replaces it, so a failed save keeps the old bytes.
    bool saveLayoutsFile(std::string_view path);
    // A node without "layouts" is refused: nothing changes and the answer is false.
    bool loadLayouts(QZNode& node, bool apply);
    // A file that does not open or parse, or has no "layouts", changes nothing; false then.
    bool loadLayoutsFile(std::string_view path, bool apply);

    // --- The open-window pool, in the manager's window order.
    int32_t openWindowCount() const noexcept { return openCount; }
    OpenWindow& openWindowAt(int32_t position) noexcept { return openWindows[dense[position]]; }
    int32_t shownCount(WindowRegistry::Handle h) const noexcept {
        return h < WindowRegistry::kMaxEntries ? shownWindows[h].count() : 0;
    }
    int32_t hiddenCount(WindowRegistry::Handle h) const noexcept {
        return h < WindowRegistry::kMaxEntries ? hiddenWindows[h].count() : 0;
    }
    // The record of a window the manager opened; null for others.
    OpenWindow* findOpenWindow(const QZWidget* window);

    jx::Signal<> setsChanged;
    jx::Signal<> lastLayoutChanged;
    jx::Signal<> released;

    WindowRegistry registry;
    WidgetSafePtrT<QZWidget> rootWidget;
    WidgetSafePtrT<QZDockContainer> mainDockContainer;
    WidgetSafePtrT<QZBaseWindow> ownerWindow;

private:
    uint16_t takeSlot();
    void giveSlotBack(uint16_t slot);
    void releaseRecord(OpenWindow& record);
    void hideOnClose(OpenWindow& record, CloseRequest& request);
    void placeNewWindow(QZWindow* window);
    void layOutMainDockContainer();

    OpenWindow openWindows[kMaxOpenWindows];
    uint16_t openCount = 0;
    uint16_t dense[kMaxOpenWindows];
    uint16_t sparse[kMaxOpenWindows];
    jx::LinkListOf<OpenWindow> shownWindows[WindowRegistry::kMaxEntries];
    jx::LinkListOf<OpenWindow> hiddenWindows[WindowRegistry::kMaxEntries];
    jx::ListAutoDeleteOf<WindowSet> sets;
    uint32_t lastLayoutHash = 0;
    bool applying = false;
};

} // namespace qz
