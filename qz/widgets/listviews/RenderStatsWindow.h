// qz::RenderStatsWindow: a small floating window listing the renderer's statistics of the last frame, with
// a drawer holding a plot of the recent frame times. The UI context's frame step opens it while the
// defaults' show-statistics flag is set and closes it when the flag is cleared; its close button clears
// the flag.
#pragma once

#include "qz/core/ToolkitContext.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/listviews/Plot.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace qz {

class QZLabel;
class QZToggleContainer;

// Application thread only.
class RenderStatsWindow : public QZWindow {
    QZOBJECT(RenderStatsWindow, QZWindow)

public:
    static constexpr int32_t kSampleCount = 500;
    // The value labels, in the order of the content's rows.
    enum Value : int32_t {
        Fps,
        FrameTime,
        DrawCalls,
        Triangles,
        CommandMemory,
        VertexMemory,
        IndexMemory,
        CacheOn,
        AtlasSize,
        AtlasCount,
        AtlasPercentFull,
        kValueCount
    };

    RenderStatsWindow() = default;
    ~RenderStatsWindow() override;

    // The content text inflated on the first insertion.
    static std::string_view contentText();

    QZToggleContainer* getDrawer() const noexcept { return drawer; }
    QZLabel* getValueLabel(int32_t value) const noexcept { return labels[size_t(value)]; }
    Plot& getPlot() noexcept { return plot; }
    const std::array<float, kSampleCount>& getSamples() const noexcept { return samples; }
    int32_t getWriteIndex() const noexcept { return writeIndex; }

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onFirstAttached() override;
    // A window built before its style context is known reads the accent again once it is styled.
    bool takeStyleSettings(const css::ComputedStyle* style) override;
    // A resize drag: sideways only through the open drawer's content width.
    void applyResizeRect(const jx::RectT<int32_t>& r) override;
    // No sideways zones while the drawer is not fully open.
    int32_t hitTestResizeBorder(jx::Vec2T<int32_t> point, int32_t pointerKind) const override;

private:
    void updateTexts();
    // The plot colour: the style's "--accent", else its text colour.
    void refreshPlotColor(const css::ComputedStyle* style);
    // The drawer's open fraction; 0 when it is missing or gone.
    double drawerOpenFraction() const;

    QZToggleContainer* drawer = nullptr;
    std::array<QZLabel*, kValueCount> labels{};
    QZWidget* plotContainer = nullptr;
    RenderStats shown{};
    Plot plot;
    std::array<float, kSampleCount> samples{};
    int32_t writeIndex = 0;
};

// Installs the frame step's hooks that open and close the window (toolkit start).
void installRenderStatsWindow();

} // namespace qz
