/*
 * Shows the renderer's statistics in a floating window and plots recent frame times in a drawer.
 * The hooks installed at toolkit start create and close it; the first attachment inflates the
 * content text and looks up the labels, drawer and plot container, any of which may be missing.
 * From then on painting drives the data: onPaint() copies a changed statistics record into shown,
 * rewrites the labels from it and puts the frame time into a ring buffer that the plot draws.
 * Resizing is split: height belongs to the window's rect, while width follows the content, so a
 * sideways drag is turned into a preferred width for the drawer's content.
 */
#include "qz/widgets/listviews/RenderStatsWindow.h"

#include "qz/core/InflateContext.h"
#include "qz/core/RenderStatsWindowHooks.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/TextureAtlas.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/QZToggleContainer.h"

#include "jx/Hash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qz {

namespace {

constexpr uint32_t kOverlayWindowSettings = WindowSettings::TopMost | WindowSettings::DragMoves |
                                            WindowSettings::CanActivate | WindowSettings::Resizable;
// Top of the plot's value axis: a frame of 0.04 s, which is 25 frames per second, reaches the
// upper edge.
constexpr float kPlotRangeMax = 0.04f; // seconds
constexpr float kDrawerSeconds = 0.8f;

// The value labels' ids, in RenderStatsWindow::Value order.
constexpr const char* kValueIds[RenderStatsWindow::kValueCount] = {
    "text_fps",    "text_frame_time", "text_draw_calls", "text_triangles", "text_cmdlist_mem",  "text_vb_mem",
    "text_ib_mem", "text_cacheon",    "atlas_size",      "atlas_count",    "atlas_percent_full"};

// The counters of RenderStats, in record order.
enum StatsCounter : int32_t {
    // These values index RenderStats::counters directly, so their order must match the record's.
    CommandAllocated,
    CommandInUse,
    VertexAllocated,
    VertexInUse,
    IndexAllocated,
    IndexInUse,
    DrawCallCount,
    TriangleCount
};

void setLabel(QZLabel* label, const char* text) {
    if (label) label->setText(jx::ImmutableString::fromView(text));
}

// The shift by 10 divides by 1024 and drops the remainder: 1536 is shown as 1kB. The amount in use
// is printed before the allocated one, the reverse of the parameter order. Taking the buffer as a
// reference to an array keeps sizeof out at 64.
void formatMemory(char (&out)[64], const RenderStats& s, int32_t allocated, int32_t inUse) {
    std::snprintf(out, sizeof out, "%dkB / %dkB", s.counters[inUse] >> 10, s.counters[allocated] >> 10);
}

QZWidget* openRenderStatsWindow(QZWidget* root) {
    auto* window = new RenderStatsWindow();
    root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    // Sized after the insertion, because the content that determines the size is inflated on first
    // attachment.
    window->setRect(window->getSizedRect(0));
    return window;
}

void closeRenderStatsWindow(QZWidget* window) {
    if (auto* w = typedCast<RenderStatsWindow>(window)) QZBaseWindow::close(w);
}

} // namespace

// The body runs before the members and the base class are destroyed, so plot is still a whole
// object while it is unlinked.
RenderStatsWindow::~RenderStatsWindow() {
    // The plot is a member placed inside the content: it leaves before the content is deleted.
    if (QZWidget* parent = plot.getParent()) parent->removeChild(&plot, 0);
}

void RenderStatsWindow::onFirstAttached() {
    QZWindow::onFirstAttached();
    addCssClass(jx::hashId("overlay-window"));
    changeFlags(0, WidgetFlags::NoBackground);
    setWindowSettings(kOverlayWindowSettings);
    getResizer().setVisibility(2);

    inflateResourceText(this, contentText());
    // The lookups need the inflated content, so they follow it. An element that is absent or of
    // another type leaves a null pointer, which later uses check.
    drawer = typedCast<QZToggleContainer>(
        findByID(jx::hashId("toggle_container"), QZToggleContainer::staticTypeID()));
    for (int32_t i = 0; i < kValueCount; ++i)
        labels[size_t(i)] = typedCast<QZLabel>(findByID(jx::hashId(kValueIds[i]), QZLabel::staticTypeID()));
    plotContainer = findByID(jx::hashId("plot_container"), nullptr);

    if (drawer) {
        drawer->setAnimationEasing(jx::Easing::EaseOutQuint);
        drawer->setAnimationDuration(kDrawerSeconds);
    }
    plot.setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    if (plotContainer) plotContainer->addChildRelative(&plot, ChildRelation::Before, nullptr, 0);
    // A sine stands in until real frame times replace it.
    for (int32_t i = 0; i < kSampleCount; ++i)
        samples[size_t(i)] = std::sin(float(i) * 0.01256f);
    // The 500 sine samples step by 0.01256, together 6.28 radians, about one full period.
    plot.setData(samples.data(), kSampleCount, 0);
    plot.invalidatePaint();
    plot.setRange(0.0f, kPlotRangeMax);
    // Called by hand so that the plot has its colour from the start, without waiting for a change
    // of the padding.
    onPaddingRectChanged(getPaddingRect());
    if (drawer) drawer->setValue(1);
}

void RenderStatsWindow::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZWindow::onPaddingRectChanged(oldPaddingRect);
    refreshPlotColor(getCurrentStyleEntry());
}

bool RenderStatsWindow::takeStyleSettings(const css::ComputedStyle* style) {
    refreshPlotColor(style);
    return QZWindow::takeStyleSettings(style);
}

void RenderStatsWindow::refreshPlotColor(const css::ComputedStyle* style) {
    // The fallback for a missing "--accent". Without a style the plot's own colour is passed, so
    // it stays as it is.
    const uint32_t current = style ? style->textColor : plot.getColor().toWord();
    plot.setColor(jx::Color::fromWord(getCSSVarColor("--accent", current)));
}

void RenderStatsWindow::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) {
    const RenderStats& now = renderStats();
    // Labels are rewritten only when a byte of the record differs from the copy, which saves
    // formatting and relayout on idle frames. The frame time label is tied to the same test, while
    // the plot gets a sample on each paint.
    if (std::memcmp(&now, &shown, sizeof shown) != 0) {
        std::memcpy(&shown, &now, sizeof shown);
        updateTexts();
    }
    samples[size_t(writeIndex)] = float(currentFrameDelta());
    // After the step writeIndex names the slot to be overwritten next, which is the oldest sample:
    // after writing slot 499 it becomes 0.
    writeIndex = (writeIndex + 1) % kSampleCount;
    plot.setOldest(writeIndex);
    plot.invalidatePaint();
    QZWindow::onPaint(list, props, clip);
}

void RenderStatsWindow::updateTexts() {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", double(shown.framesPerSecond));
    setLabel(labels[Fps], text);
    // Seconds to milliseconds: 0.01667 is shown as 16.67.
    std::snprintf(text, sizeof text, "%.2f", currentFrameDelta() * 1000.0);
    setLabel(labels[FrameTime], text);
    std::snprintf(text, sizeof text, "%d", shown.counters[DrawCallCount]);
    setLabel(labels[DrawCalls], text);
    std::snprintf(text, sizeof text, "%d", shown.counters[TriangleCount]);
    setLabel(labels[Triangles], text);
    formatMemory(text, shown, CommandAllocated, CommandInUse);
    setLabel(labels[CommandMemory], text);
    formatMemory(text, shown, VertexAllocated, VertexInUse);
    setLabel(labels[VertexMemory], text);
    formatMemory(text, shown, IndexAllocated, IndexInUse);
    setLabel(labels[IndexMemory], text);
    setLabel(labels[CacheOn], currentDefaults().drawListCache != 0 ? "ON" : "OFF");
    // Without a shared atlas its three labels keep what they show.
    if (const TextureAtlas* atlas = textureAtlas()) {
        std::snprintf(text, sizeof text, "%d x %d %s", int(atlas->width()), int(atlas->height()),
                      atlas->bytesPerPixel() == 4 ? "RGBA8" : "A8");
        setLabel(labels[AtlasSize], text);
        std::snprintf(text, sizeof text, "%d", int(atlas->liveCount()));
        setLabel(labels[AtlasCount], text);
        // Occupancy is a fraction: 0.427 is shown as 43 %.
        std::snprintf(text, sizeof text, "%ld %%", std::lround(double(atlas->occupancy()) * 100.0));
        setLabel(labels[AtlasPercentFull], text);
    }
}

bool RenderStatsWindow::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Click && event.target && event.target->id == jx::hashId("close_button")) {
        // The flag is cleared before closing; left set, it would make the frame step open the
        // window again.
        currentDefaults().showStatistics = 0;
        QZBaseWindow::close(this);
        return true;
    }
    // Even press counts toggle the drawer, so a double click toggles it once and a fourth quick
    // press toggles it back.
    if (event.type == EventType::MouseDown && event.count % 2 == 0) {
        if (drawer) drawer->toggle();
        return true;
    }
    return QZWindow::onEvent(event);
}

void RenderStatsWindow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // The width follows the content; the height stays the user's.
    jx::RectT<int32_t> r = getSizedRect(0);
    r.y = rect.y;
    r.h = rect.h;
    // setRect() is skipped when nothing changed, so a layout pass over a settled window does not
    // move or size it anew.
    if (r.x != rect.x || r.y != rect.y || r.w != rect.w || r.h != rect.h) setRect(r);
    QZWindow::onLayout(area, force, transformed);
}

double RenderStatsWindow::drawerOpenFraction() const {
    if (!drawer || drawer->isGone()) return 0.0;
    return drawer->getRevealFactor();
}

int32_t RenderStatsWindow::hitTestResizeBorder(jx::Vec2T<int32_t> point, int32_t pointerKind) const {
    const int32_t zone = QZWindow::hitTestResizeBorder(point, pointerKind);
    if (drawerOpenFraction() >= 1.0) return zone;
    // A corner keeps its vertical half, so the height can still be dragged while the drawer is
    // closed or moving.
    switch (zone) {
    case ResizeZone::Left:
    case ResizeZone::Right:
        return ResizeZone::None;
    case ResizeZone::TopLeft:
    case ResizeZone::TopRight:
        return ResizeZone::Top;
    case ResizeZone::BottomLeft:
    case ResizeZone::BottomRight:
        return ResizeZone::Bottom;
    default:
        return zone;
    }
}

void RenderStatsWindow::applyResizeRect(const jx::RectT<int32_t>& r) {
    QZWidget* content = drawer ? drawer->firstChild() : nullptr;
    // With the drawer closed there is no content width to change, so only the vertical part of the
    // drag is taken.
    if (drawerOpenFraction() <= 0.001 || !content) {
        setRect({rect.x, r.y, rect.w, r.h});
        return;
    }
    const PreferredSize s = content->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    // The drag's change of width is added to the content's preferred width: a window going from
    // 400 to 450 turns 300 into 350, within the content's limits. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    int32_t width = std::clamp(s.prefWidth + (r.w - rect.w), s.minWidth, std::max(s.minWidth, s.maxWidth));
    // Layout params take unscaled widths: 300 at a ratio of 1.5 is stored as 200. Zero and
    // kUnsetSize are special values and pass unscaled.
    if (width != 0 && width != kUnsetSize) width = content->getDpiRatio().unscale(width);
    LayoutParams params;
    // Starts from the present params so that their other fields survive the change of width.
    if (const LayoutParams* old = content->getLayoutParams()) params = *old;
    params.prefWidth = width;
    content->setLayoutParams(params);
    const jx::RectT<int32_t> preferred = getSizedRect(0);
    // For a window at x 100 and 400 wide, a drag to x 180 asks for 320. If the content allows no
    // less than 350, x moves by 50 to 150 and the right edge stays at 500.
    jx::RectT<int32_t> next{r.x, r.y, preferred.w, r.h};
    // Moving the left edge right: the right edge stays where the content cannot shrink as far as asked.
    if (r.x > rect.x) next.x = rect.x + std::min(r.x - rect.x, rect.w - preferred.w);
    setRect(next);
}

void installRenderStatsWindow() {
    setRenderStatsWindowHooks({&openRenderStatsWindow, &closeRenderStatsWindow});
}

} // namespace qz
