// qz::WidgetAnimationLayout: animates the children of one box layout as they are shown, hidden, added or
// removed. Every child's main-axis size becomes a function of time that the box layout's pass evaluates;
// running item animations re-anchor when another starts or ends, so sizes never jump.
#pragma once

#include "jx/Easing.h"
#include "qz/base/TypedObject.h"
#include "qz/core/BoxLayoutParams.h"
#include "qz/core/WidgetAnimation.h"

#include <cstdint>
#include <vector>

namespace qz {

class WidgetAnimationLayout;

// What a layout animation needs of the box layout it animates. The box layout answers it through
// queryInterface.
class LayoutAnimationHost {
    QZINTERFACE(LayoutAnimationHost)

public:
    virtual ~LayoutAnimationHost() = default;
    virtual BoxLayoutParams getLayoutParams() = 0;
    virtual WidgetAnimationLayout* getLayoutAnimation() = 0;
    virtual void setLayoutAnimation(WidgetAnimationLayout* animation) = 0;
    // Re-expresses the children's current sizes from the padding rectangle (drag-resize mode 1).
    virtual void redistributeCurrentSizes(std::vector<double>& sizes) { (void)sizes; }
};

// Marks a size or progress not computed yet.
inline constexpr double kLayoutUnset = -99999.0;

// What a widget's removal or deletion at the end of a hide does.
namespace LayoutEndAction {
inline constexpr int32_t Gone = 0;
inline constexpr int32_t Remove = 1;
inline constexpr int32_t Delete = 2;
} // namespace LayoutEndAction

// Where the box layout's own pass over the item table puts an item; -1 for an item it skips.
struct LayoutItemTarget {
    int32_t main = -1;
    int32_t cross = -1;
};

struct LayoutAnimItem {
    QZWidget* widget = nullptr; // null for a free slot
    int32_t animIndex = -1;     // its record in itemAnimations, -1 when it does not animate
    bool gone = true;
    double weight = 0.0; // the child's layout weight while its layout value holds the item index
};

struct LayoutItemAnimation {
    jx::EasingFn easing = nullptr;
    int32_t itemIndex = -1; // -1 once finished or cancelled
    double start = 0.0;     // on the layout animation's own clock
    double duration = 0.0;
    bool hide = false;
    double fromPresence = 0.0;
    int32_t endAction = LayoutEndAction::Gone;
    double startSize = 0.0;
    double targetSize = kLayoutUnset;
    double anchorSize = 0.0;
    double anchorProgress = kLayoutUnset;
    int32_t orderRank = 0;

    double endTime() const noexcept { return start + duration; }
    // The eased progress at t: 0 before the start, 1 from the end on.
    double progressAt(double t) const;
    // The factor the item's full size is scaled by at t.
    double presenceAt(double t) const;
    // The item's main-axis size at t, continuing from the anchor when it was re-targeted.
    double sizeAt(double t) const;
};

struct LayoutItemSizes {
    double minimum = 0.0;
    double preferred = 0.0;
    double maximum = 0.0;
    uint32_t gravity = 0; // the gravity bits along the axis: 1 start, 2 end
};

struct LayoutItemState {
    double time = 0.0;
    double duration = 0.0;
    double presence = 1.0;
    double currentSize = 0.0;
    double startSize = kLayoutUnset;
    double targetSize = kLayoutUnset;
    bool animating = false;
    bool hide = false;
};

class WidgetAnimationLayout : public WidgetAnimationObject {
    QZOBJECT(WidgetAnimationLayout, WidgetAnimationObject)

public:
    // One item per child of the box layout, whose layout values then hold the item indexes.
    WidgetAnimationLayout(QZWidget* box, LayoutAnimationHost* host);

    int32_t addItem(QZWidget* widget, double weight);
    bool removeItem(QZWidget* widget);
    void replaceItem(QZWidget* replacement, QZWidget* old);
    void startItemAnimation(QZWidget* widget, double duration, jx::Easing easing, bool hide,
                            bool restartFromZero, int32_t endAction);
    void cancelItem(QZWidget* widget);
    int32_t activeItemCount() const noexcept { return activeCount; }

    double getItemWeight(QZWidget* widget);
    bool setItemWeight(QZWidget* widget, double weight);
    void setAllItemWeights(double weight);

    bool hasItemState(QZWidget* widget);
    bool getItemPresence(QZWidget* widget, double* presence);
    bool getItemHiding(QZWidget* widget, bool* hide);
    bool getItemHidingAndPresence(QZWidget* widget, bool* hide, double* presence);
    LayoutItemState getItemState(QZWidget* widget);
    // The item index in the widget's layout value; -1 when it maps to no item of this widget.
    int32_t getItemIndex(const QZWidget* widget) const;

    void setPaused(bool paused);
    bool isPaused() const noexcept { return paused; }

    // The animated part of the box layout's pass: leaves each item's main-axis size (spacing included) in
    // currentSizes and answers the content extent.
    double layout(const BoxLayoutParams& params);
    // Finishes ended item animations and moves the clock to t.
    void advance(const BoxLayoutParams& params, double t);
    // The main-axis size available to this box layout at a frame time.
    double availableSizeAt(double frameTime);

    void onAnimationStart() override;
    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    // Fields, in order.
    double elapsed = 0.0;
    std::vector<LayoutAnimItem> items;
    std::vector<int32_t> freeItems;
    std::vector<LayoutItemAnimation> itemAnimations;
    std::vector<int32_t> endOrder;
    std::vector<double> currentSizes;
    std::vector<LayoutItemSizes> sizeRecords;
    bool orderDirty = false;
    double time = 0.0;
    double anchorTime = -1.0;
    int32_t activeCount = 0;
    BoxLayoutParams layoutParams{};
    bool paused = false;
    LayoutAnimationHost* host;

private:
    void reanchor(double t);
    void detach(int32_t item);
    void measureItem(int32_t index);
    bool mayGrow(const LayoutItemSizes& s) const;
    double growRoom(const LayoutItemSizes& s) const;
    double shrinkRoom(const LayoutItemSizes& s) const;
    void computeTargets(const std::vector<double>& available);
    double computeSizes(double t);
    double frameNow() const;

    bool sizesCurrent_ = false;
    // The room at each record's end time, kept between passes so a running animation does not allocate.
    std::vector<double> availableScratch_;
    // The totals of the items that neither animate nor are gone, from the last pass.
    double totalPreferred_ = 0.0;
    double totalShrink_ = 0.0;
    double totalGrow_ = 0.0;
};

} // namespace qz
