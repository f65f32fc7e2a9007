// qz::QZScrollContainerBase: a view onto content larger than itself, with a scroll bar per axis in its own
// box layout, a corner, an optional header that scrolls only horizontally, per-axis policies for the bars
// and for how the content is sized and aligned, 64-bit scroll positions moved by the bars, the wheel, keys
// and the kinetic scroller, zoom around a point, edge fades and overscroll fill. qz::QZScrollContainer's
// content is the first child of its content root.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/ScrollAxisOptions.h"

#include <cstdint>

namespace qz {

class QZScrollContainerBase;

// The widget a container scrolls: its child offset is minus the scroll position on each axis not fixed.
class QZScrollContainerRoot : public QZWidget {
    QZOBJECT(QZScrollContainerRoot, QZWidget)

public:
    jx::Vec2T<int32_t> getChildOffset() const override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onChildInflated(QZWidget* child, InflateContext& context) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    QZScrollContainerBase* container = nullptr;
    uint8_t fixedX = 0;
    uint8_t fixedY = 0;
};

class QZScrollContainerBase : public QZWidget {
    QZOBJECT(QZScrollContainerBase, QZWidget)

public:
    using WheelScrolling = ::qz::WheelScrolling;

    QZScrollContainerBase();
    ~QZScrollContainerBase() override;

    // The content's constraints for an available size (packAvailable); false without content. Subclasses
    // may fill extra limits (width, height; 0 none).
    virtual bool measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>& extraLimits) = 0;
    // Applies a zoom pair about an anchor; `changed` says whether the content changed (nothing here).
    virtual void applyZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool flag, bool& changed);
    virtual void placeContent(const jx::RectT<int32_t>& r);
    virtual void updateScrollRange(jx::Vec2T<int32_t> extent);
    virtual jx::Vec2T<int32_t> getContentSize() const = 0;
    virtual jx::Vec2T<int32_t> getViewSize() const;
    virtual jx::RectT<int32_t> getViewRect() const;
    virtual void paintOverflowFade(DrawList* list);
    virtual void updateScrollBars();

    // --- Settings (each compares first).
    void setScrollAxis(const ScrollAxisOptions& options);
    void setScrollAxisX(const ScrollAxisOptions& options);
    void setScrollAxisY(const ScrollAxisOptions& options);
    const ScrollAxisOptions& getScrollAxisX() const noexcept { return axisX; }
    const ScrollAxisOptions& getScrollAxisY() const noexcept { return axisY; }
    void setOverflowFadeout(bool on);
    bool getOverflowFadeout() const noexcept { return overflowFadeout != 0; }
    void setClipAlways(bool on);
    bool getClipAlways() const noexcept { return clipAlways != 0; }
    void setWheelScroll(WheelScrolling mode) noexcept { wheelScroll = mode; }
    WheelScrolling getWheelScroll() const noexcept { return wheelScroll; }
    void setScrollbarFadeDelay(int32_t ms) noexcept { scrollbarFadeDelay = ms; }
    int32_t getScrollbarFadeDelay() const noexcept { return scrollbarFadeDelay; }
    void setResizeScroll(bool on) noexcept { resizeScroll = on ? 1 : 0; }
    bool getResizeScroll() const noexcept { return resizeScroll != 0; }
    void setDisableOverscroll(bool on) noexcept { disableOverscroll = on ? 1 : 0; }
    bool getDisableOverscroll() const noexcept { return disableOverscroll != 0; }
    void setScrollPredominantAxis(bool on) noexcept { scrollPredominantAxis = on ? 1 : 0; }
    bool getScrollPredominantAxis() const noexcept { return scrollPredominantAxis != 0; }
    // The CSS class "overlay" and the bar layouts' place and opacity, by the axes' overlay settings.
    void applyOverlayClasses();

    // --- Layout.
    // Which bars the content's minimum size needs in a view (an overlay axis counting its bar as 0).
    static jx::Vec2T<bool> decideBars(const ScrollAxisOptions& x, const ScrollAxisOptions& y, int32_t cw,
                                      int32_t ch, int32_t vw, int32_t vh, int32_t bh, int32_t bw);
    void layoutContent(jx::Vec2T<int32_t> size);
    void fadeOutBar(QZBoxLayout* layout);

    // --- QZWidget.
    ScrollInfo getScrollInfo() const override { return scrollInfo; }
    ScrollOptions getScrollOptions() const override;
    QZWidget* getScrollOwner() override { return contentRoot ? static_cast<QZWidget*>(contentRoot) : this; }
    QZWidget* getContentRoot(QZWidget* child) override;
    ZoomInfo getZoom() const override;
    void setZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool clamp) override;
    void setScrollPosition(int64_t x, int64_t y, bool clamp) override;
    jx::RectT<int32_t> getPaddingRect() const override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    bool onEvent(const WidgetEvent& event) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;

    // The list and the keys of every scroll container.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    ScrollInfo scrollInfo{};
    QZScrollContainerRoot headerRoot;
    QZBoxLayout barLayoutX{0};
    QZBoxLayout barLayoutY{1};
    QZScrollBar scrollBarX;
    QZScrollBar scrollBarY;
    QZWidget corner;
    ScrollAxisOptions axisX{};
    ScrollAxisOptions axisY{};
    jx::Vec2T<int32_t> contentOrigin{};
    QZScrollContainerRoot* contentRoot = nullptr;
    WheelScrolling wheelScroll = WheelScrolling::On;
    uint8_t layoutDirty = 0;
    uint8_t overflowFadeout = 1;
    uint8_t clipAlways = 0;
    uint8_t resizeScroll = 0;
    uint8_t disableOverscroll = 0;
    uint8_t scrollPredominantAxis = 0;
    uint8_t headerOverlaysContent = 0;
    uint8_t barsFrozen = 0;
    int32_t scrollbarFadeDelay = -1; // ms; negative: the toolkit default
    uint8_t updatingBars = 0;        // the bars' own Changed events are not scroll requests then

protected:
    static void setAxisOptions(ScrollAxisOptions& axis, QZScrollBar& bar, const ScrollAxisOptions& options);
    // Visible with an opacity above 0.
    bool barShown(const QZWidget& layout) const;
    bool onWheel(const WidgetEvent& event);
    bool onKey(const WidgetEvent& event);
};

class QZScrollContainer : public QZScrollContainerBase {
    QZOBJECT(QZScrollContainer, QZScrollContainerBase)

public:
    QZScrollContainer();
    ~QZScrollContainer() override;

    // The content: the content root's first child that is not gone (null without one).
    QZWidget* getContent() const;
    bool measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>& extraLimits) override;
    void placeContent(const jx::RectT<int32_t>& r) override;
    jx::Vec2T<int32_t> getContentSize() const override;
    // Painted by the content root under the content (nothing here).
    virtual void paintContentBackground(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& r);

    QZScrollContainerRoot root;
};

} // namespace qz
