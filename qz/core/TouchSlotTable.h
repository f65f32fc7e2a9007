// qz::TouchSlotTable: the touch points that are down in a UI context, each with the widget it pressed and
// how far it moved, so that several fingers can press different widgets at once; and the tap counter that
// turns quick successive touches at one place into double and triple clicks.
#pragma once

#include "jx/Geometry.h"
#include "qz/base/HandlePool.h"
#include "qz/core/WidgetListener.h"

#include <cstdint>

namespace qz {

class QZWidget;

struct TouchSlot {
    QZWidget* widget = nullptr;
    jx::Vec2T<int32_t> startPoint{}; // in the widget's coordinates
    jx::Vec2T<int32_t> currentPoint{};
    jx::Vec2T<int32_t> startRootPoint{}; // in root coordinates
    jx::Vec2T<int32_t> currentRootPoint{};
    int32_t maxDeltaX = 0; // largest distance per axis from the start point since touch-down
    int32_t maxDeltaY = 0;
    jx::Vec2T<int32_t> pressRootPoint{};
    uint64_t pointerId = 0;
    uint16_t handle = 0xFFFF;     // 0xFFFF in a free slot
    bool ownsPressedFlag = false; // this slot set the widget's touch-held flag
    bool dragStarted = false;     // a kinetic drag took the touch over
};

// Application thread only.
class TouchSlotTable {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kCapacity = 16;

    TouchSlotTable() = default;
    TouchSlotTable(const TouchSlotTable&) = delete;
    TouchSlotTable& operator=(const TouchSlotTable&) = delete;
    ~TouchSlotTable() { clickWatch_.forget(); }

    // A slot for the touch on the widget (marked touch-held); kNone when all slots are in use. The first
    // slot taken while none is in use becomes the primary touch.
    uint16_t acquire(uint64_t pointerId, QZWidget* widget);
    // The live slot of a touch id, or kNone.
    uint16_t find(uint64_t pointerId) const noexcept;
    // Frees a slot (moving its touch off its widget first); other handles are ignored.
    void release(uint16_t handle);
    // Frees every slot on the widget without notifications and clears its touch-held flag.
    void removeWidget(QZWidget* widget);
    // The tap count of a touch-down at a root point on a widget (1, 2, 3, ...).
    int32_t countClick(jx::Vec2T<int32_t> rootPoint, QZWidget* widget);

    bool isLive(uint16_t handle) const noexcept { return handle < kCapacity && pool_.isValid(handle); }
    TouchSlot* get(uint16_t handle) noexcept { return isLive(handle) ? &slots_[handle] : nullptr; }
    uint16_t primarySlot() const noexcept { return primarySlot_; }
    uint16_t liveCount() const noexcept { return pool_.count(); }
    QZWidget* lastClickWidget() const noexcept { return lastClickWidget_; }

private:
    friend void setTouchPointerWidget(uint16_t handle, QZWidget* widget);
    void clearSlot(uint16_t handle);

    // Clears the last counted widget when it is deleted.
    class ClickWatch : public WidgetListener {
    public:
        explicit ClickWatch(TouchSlotTable* table) : table_(table) {}
        void watch(QZWidget* widget);
        void forget();
        void onWidgetDelete(QZWidget* widget) override;

    private:
        TouchSlotTable* table_;
        QZWidget* watched_ = nullptr;
    };

    HandlePool<kCapacity> pool_;
    TouchSlot slots_[kCapacity];
    uint16_t primarySlot_ = kNone;
    ClickWatch clickWatch_{this};
    QZWidget* lastClickWidget_ = nullptr;
    double lastClickTime_ = -1.0e300;
    jx::Vec2T<int32_t> lastClickPoint_{};
    int32_t clickCount_ = 0;
};

// Moves a touch point to another widget (a disabled widget counts as null), handing the pointer capture
// along when the primary touch's widget held it.
void setTouchPointerWidget(uint16_t handle, QZWidget* widget);

} // namespace qz
