// qz::QZBoxLayout: the one-axis container most composite widgets lay out their content with. It places its
// visible children one after another along x or y, shares the main axis by a distribution mode and the
// children's weights, sizes and aligns them across, and keeps a scroll offset into content that overflows.
// While children are shown or hidden with animation, a qz::WidgetAnimationLayout supplies their extents.
#pragma once

#include "jx/Easing.h"
#include "qz/core/BoxLayoutParams.h"
#include "qz/core/QZWidgetArrayBased.h"
#include "qz/core/WidgetAnimationLayout.h"

#include <cstdint>
#include <vector>

namespace qz {

// Bits and fields of QZBoxLayout::settings.
namespace BoxSettings {
inline constexpr uint32_t Dirty = 0x1;
inline constexpr uint32_t CrossSizeShift = 1, CrossSizeMask = 0x6;
inline constexpr uint32_t CrossAlignShift = 3, CrossAlignMask = 0x38;
inline constexpr uint32_t OverflowShift = 6, OverflowMask = 0x1C0;
inline constexpr uint32_t DistributionShift = 9, DistributionMask = 0xE00;
inline constexpr uint32_t MainAlignShift = 12, MainAlignMask = 0x7000;
inline constexpr uint32_t GapDragShift = 15, GapDragMask = 0x18000;
inline constexpr uint32_t AxisShift = 17, AxisMask = 0x60000;
inline constexpr uint32_t ReverseOrder = 0x80000;
inline constexpr uint32_t OverflowFadeout = 0x100000;
inline constexpr uint32_t PaintSpaces = 0x200000;
inline constexpr uint32_t ExplicitSpacing = 0x400000;
inline constexpr uint32_t LayoutWhenResized = 0x800000;
inline constexpr uint32_t IgnoreMaxMain = 0x1000000;
inline constexpr uint32_t IgnoreMaxCross = 0x2000000;
inline constexpr uint32_t HoldsHoveredGap = 0x4000000;
inline constexpr uint32_t HoldsDraggedGap = 0x8000000;
} // namespace BoxSettings

// The state bits a resting gap rule ignores, so that it does not follow the pointer.
inline constexpr uint32_t kGapPointerStateBits =
    StateBits::Pressed | StateBits::ChildPressed | StateBits::Hovered | StateBits::ChildHovered;

// Overflow modes.
namespace BoxOverflow {
inline constexpr int32_t Scroll = 0;
inline constexpr int32_t ScrollEnd = 1;
inline constexpr int32_t Clip = 2;
inline constexpr int32_t ClipEnd = 3;
inline constexpr int32_t Squeeze = 4;
} // namespace BoxOverflow

// What measuring the children gives a pass. Sums include the spacings between counted children; the amounts
// a pass hands out (growable, shrinkable, overflow, spare, squeeze, squeezeMinSum) are consumed by it.
// 64-bit so that no count of children with extreme constraints overflows.
struct BoxLayoutMeasure {
    int64_t minSum = 0;
    int64_t prefSum = 0;
    int64_t maxSum = 0;
    int64_t crossMin = 0;
    int64_t crossPref = 0;
    int64_t crossExtent = 0;
    int64_t largestMin = 0;
    int64_t largestPref = 0;
    int64_t largestMax = 0;
    uint32_t flags = 0; // bit 1: a cross size depends on the main size
    int64_t growable = 0;
    int64_t shrinkable = 0;
    int64_t overflow = 0;
    int64_t spare = 0;
    int64_t contentExtent = 0;
    int64_t squeeze = 0;
    int64_t squeezeMinSum = 0;
    int32_t count = 0;
};

// A pass that moves nothing, run while a gap is dragged: the children on either side of the gap may take
// trial weights (negative: their own), and where they would go is recorded.
struct GapDryRun {
    struct Placement {
        int64_t position = 0;
        int64_t crossPosition = 0;
        int64_t size = 0;
        int64_t crossSize = 0;
        double share = 0.0; // the main-axis length the child takes with the spacing after it
    };
    QZWidget* before = nullptr;
    QZWidget* after = nullptr;
    double beforeWeight = -1.0;
    double afterWeight = -1.0;
    Placement placed[2];
};

// A content rectangle in main/cross terms.
struct BoxContentRect {
    int32_t mainOrigin = 0;
    int32_t crossOrigin = 0;
    int32_t mainLength = 0;
    int32_t crossLength = 0;
};

// The gap rule of a style entry for an axis (the row rule for y, the column rule for x): its colour in the
// high 32 bits and its width in device pixels in the low 32 bits; 0 when the entry draws no rule.
uint64_t getGapRuleOfStyle(const css::ComputedStyle* entry, int32_t axis, float scale);
// The same for a widget's current style entry; 0 for no widget.
uint64_t getGapRule(const QZWidget* widget, int32_t axis);

class QZBoxLayout : public QZWidgetArrayBased, public LayoutAnimationHost {
    QZOBJECT(QZBoxLayout, QZWidgetArrayBased)
    QZOBJECT_INTERFACE(LayoutAnimationHost)

public:
    // axis: 0 x, 1 y.
    explicit QZBoxLayout(int32_t axis);
    ~QZBoxLayout() override;

    // --- Child list: keeps the weights and the layout animation's items in step.
    void insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override;
    void removeChild(QZWidget* child, uint32_t info) override;
    void replaceChild(QZWidget* replacement, QZWidget* old, uint32_t info) override;
    void deleteAllChildren() override;
    void removeAllChildren() override;

    // --- Settings. Each setter does nothing when the value is unchanged.
    // -5555 clears an explicit spacing.
    virtual void setSpacing(int32_t value);
    // The explicit spacing, else -5555.
    int32_t getExplicitSpacing() const noexcept;
    // The spacing in effect: explicit, else the style's gap for the axis, else the default spacing scaled.
    int32_t getSpacing() const;
    void setCrossAxisSize(int32_t mode);
    void setCrossAxisAlign(int32_t mode);
    void setOverflow(int32_t mode);
    void setDistribution(LayoutDistribution mode);
    void setMainAxisAlign(int32_t mode);
    void setGapDragMode(int32_t mode);
    void setAxis(int32_t axis) override;
    int32_t getAxis() const override { return field(BoxSettings::AxisShift, BoxSettings::AxisMask); }
    void setReverseOrder(bool on);
    void setOverflowFadeout(bool on);
    void setPaintSpaces(bool on);
    void setIgnoreMaxMain(bool on);
    void setIgnoreMaxCross(bool on);
    int32_t getCrossAxisSize() const noexcept {
        return field(BoxSettings::CrossSizeShift, BoxSettings::CrossSizeMask);
    }
    int32_t getCrossAxisAlign() const noexcept {
        return field(BoxSettings::CrossAlignShift, BoxSettings::CrossAlignMask);
    }
    int32_t getOverflow() const noexcept {
        return field(BoxSettings::OverflowShift, BoxSettings::OverflowMask);
    }
    LayoutDistribution getDistribution() const noexcept {
        return LayoutDistribution(field(BoxSettings::DistributionShift, BoxSettings::DistributionMask));
    }
    int32_t getMainAxisAlign() const noexcept {
        return field(BoxSettings::MainAlignShift, BoxSettings::MainAlignMask);
    }
    int32_t getGapDragMode() const noexcept {
        return field(BoxSettings::GapDragShift, BoxSettings::GapDragMask);
    }
    bool getReverseOrder() const noexcept { return (settings & BoxSettings::ReverseOrder) != 0; }
    bool getOverflowFadeout() const noexcept { return (settings & BoxSettings::OverflowFadeout) != 0; }
    bool getPaintSpaces() const noexcept { return (settings & BoxSettings::PaintSpaces) != 0; }
    bool getIgnoreMaxMain() const noexcept { return (settings & BoxSettings::IgnoreMaxMain) != 0; }
    bool getIgnoreMaxCross() const noexcept { return (settings & BoxSettings::IgnoreMaxCross) != 0; }

    // --- Reflection (QZBoxLayoutProperties.cpp): the class's property list and resource keys.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    // --- Weights: with drag-resize on, a child's weight (its layout value, or its animation item's).
    void setChildWeight(QZWidget* child, double weight);
    double getChildWeight(QZWidget* child);

    // --- Layout.
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    // Lays out at once (when due), as the frame's pass would.
    void layoutNow();
    // The pass with its overflow bookkeeping; nothing unless a layout is due.
    virtual void performLayout(uint32_t packedSize);
    PreferredSize getPreferredContentSize(uint32_t available) override;
    bool takeStyleSettings(const css::ComputedStyle* style) override;
    bool managesChildLayout(QZWidget* child) const override {
        (void)child;
        return true;
    }

    // The parameters of a measure or pass for a content size (already less the padding).
    BoxLayoutParams getLayoutParamsFor(int32_t width, int32_t height, int32_t availableMain) const;
    // Measures the visible children; the pass that follows consumes the amounts.
    void measureChildren(const BoxLayoutParams& params, BoxLayoutMeasure& m, const GapDryRun* dry = nullptr);
    // Raises the cross sizes by what children whose cross size depends on their main size answer once
    // their main size is known (the preferred-size query only).
    void measureDependentCross(const BoxLayoutParams& params, BoxLayoutMeasure& m);
    // Places the visible children in the content rect; answers the extent they occupy.
    int64_t layoutChildren(const BoxContentRect& content, const BoxLayoutParams& params, BoxLayoutMeasure& m,
                           GapDryRun* dry = nullptr);
    // The layout animation's target passes: the measure and the pass above over its item table, in table
    // order and with the items' weights. The pass records each item's target main and cross size instead
    // of placing it (items of gone widgets keep -1) and answers the content extent. Nothing without an
    // animation.
    void measureItems(const BoxLayoutParams& params, BoxLayoutMeasure& m);
    int64_t layoutItems(const BoxLayoutParams& params, BoxLayoutMeasure& m,
                        std::vector<LayoutItemTarget>& targets);
    // The measure while an animation runs: an animating child counts by its visibility factor.
    void measureAnimated(const BoxLayoutParams& params, BoxLayoutMeasure& m);
    // Where along the main axis the content of an extent starts.
    int32_t getMainAxisOffset(int64_t extent, const BoxLayoutParams& params) const;

    // --- Layout order helpers (children whose visibility is not gone).
    QZWidget* firstVisibleChild() const;
    QZWidget* nextVisibleChild(const QZWidget* child) const;
    QZWidget* previousVisibleChild(const QZWidget* child) const;

    // --- Overflow and scrolling.
    virtual void setScrollOffset(int64_t offset, bool clamp);
    int32_t getScrollOffset() const noexcept { return scrollOffset; }
    int32_t getOverflowRange() const noexcept { return overflowRange; }
    jx::Vec2T<int32_t> getChildOffset() const override;
    void setScrollPosition(int64_t x, int64_t y, bool clamp) override;
    ScrollInfo getScrollInfo() const override;
    bool onEvent(const WidgetEvent& event) override;

    // --- Painting: the children with the overflow clip, fades and gap rules.
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    virtual void paintSpaces(DrawList* list, const jx::RectT<int32_t>& clip, QZWidget* first);

    // --- Gap dragging (drag-resize on): the pointer over a gap resizes the two children beside it.
    // The child before the gap under a point (the layout's coordinates); input kind 0 mouse, 1 touch.
    QZWidget* findGapAt(jx::Vec2T<int32_t> point, int32_t kind) const;
    // A gap of a nested box layout of the other axis under a point relative to `child`.
    QZWidget* findCrossingGap(QZWidget* child, jx::Vec2T<int32_t> point, int32_t kind) const;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    MouseCursor getMouseCursor() const override;
    void startGapDrag(jx::Vec2T<int32_t> point, QZWidget* child, int32_t kind);
    void dragGap(QZWidget* child, jx::Vec2T<int32_t> point, int32_t anchor, int32_t kind);
    static void endGapDrag();
    void updateGapHover(QZWidget* child, jx::Vec2T<int32_t> point, int32_t kind);
    // Steps the highlight's fade; true while it still changes.
    bool updateHotGap();
    void paintHotGap(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                     QZWidget* first);

    // --- Layout animation.
    void startLayoutAnimation();
    void endLayoutAnimation();
    void cancelChildAnimation(QZWidget* child);
    void showChildAnimated(QZWidget* child, bool fromNothing, jx::Easing easing, double duration);
    // mode: LayoutEndAction (0 gone, 1 removed after the frame, 2 deleted after the frame).
    void hideChildAnimated(QZWidget* child, int32_t mode, jx::Easing easing, double duration);
    void setAnimationPaused(bool paused);
    bool hasChildAnimation(QZWidget* child);
    bool getChildAnimationHiding(QZWidget* child, bool* hiding);
    bool getChildAnimationProgress(QZWidget* child, bool* hiding, double* factor);

    // LayoutAnimationHost.
    BoxLayoutParams getLayoutParams() override;
    WidgetAnimationLayout* getLayoutAnimation() override { return anim; }
    void setLayoutAnimation(WidgetAnimationLayout* animation) override { anim = animation; }

    // Fields, in order.
    WidgetAnimationLayout* anim = nullptr; // owned; exists only while something animates
    uint32_t settings = 0;
    int32_t spacing = kUnsetSize;
    int32_t overflowRange = 0;
    int32_t scrollOffset = 0;

private:
    int32_t field(uint32_t shift, uint32_t mask) const noexcept {
        return int32_t((settings & mask) >> shift);
    }
    // Stores a field; false when unchanged.
    bool storeField(uint32_t shift, uint32_t mask, uint32_t value);
    bool storeBit(uint32_t bit, bool on);
    void updateLayoutMode();
    // The children a pass counts: the visible ones in layout order, or the animation's item widgets.
    QZWidget* passFirst(bool items, int32_t& item) const;
    QZWidget* passNext(const QZWidget* child, bool items, int32_t& item) const;
    void measurePass(const BoxLayoutParams& params, BoxLayoutMeasure& m, const GapDryRun* dry, bool items);
    int64_t layoutPass(const BoxContentRect& content, const BoxLayoutParams& params, BoxLayoutMeasure& m,
                       GapDryRun* dry, std::vector<LayoutItemTarget>* targets);
    QZWidget* firstInOrder() const;
    QZWidget* nextInOrder(const QZWidget* child) const;
    QZWidget* previousInOrder(const QZWidget* child) const;
    double defaultWeight() const noexcept;
    double weightOf(QZWidget* child) const;
    double weightFor(QZWidget* child, const GapDryRun* dry) const;
    // The pass over the children placed by the layout animation's current extents.
    int64_t layoutAnimated(const BoxContentRect& content, const BoxLayoutParams& params);
    int64_t measureAnimatedExtent(const BoxLayoutParams& params);
    BoxContentRect contentRect() const;
    // The dry run of a dragged gap; answers false when the child has no visible successor.
    bool dryRun(GapDryRun& dry);
    void endHover();
    // Wheel events scroll the overflowing content; false when there is no room toward the delta.
    bool onWheel(const WidgetEvent& event);
    // The start of the gap painting: the visible child before `first`, else `first` or the next visible.
    QZWidget* firstGapChild(QZWidget* first) const;
};

} // namespace qz
