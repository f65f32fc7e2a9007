// qz::QZWaveformPlotRoot: the plot area of a waveform plot. It refers to one or two channels of samples
// or a spectrum, knows the visible x range, reduces it to one {min, max} per pixel column at paint time
// and paints the channels between its plot layers. x values are plot units: frames for sample data,
// hertz for spectrum data, and octave positions o = log2(f / 440) + 5.75 on a logarithmic frequency axis.
// Application thread only.
#pragma once

#include "jx/Hash.h"
#include "jx/LinkList.h"
#include "qz/audio/analysis/PlotReduce.h"
#include "qz/audio/widgets/PlotBands.h"
#include "qz/audio/widgets/PlotLayer.h"
#include "qz/core/QZWidget.h"

#include <functional>
#include <vector>

namespace qz {

class QZWaveformPlotRoot : public QZWidget {
    QZOBJECT(QZWaveformPlotRoot, QZWidget)

public:
    // Maps a column's x (plot units) and one of its values to the value drawn.
    using ValueMapper = std::function<float(double, float)>;
    enum DrawMode : int32_t { kBand = 0, kDilatedBand = 1, kBandWithThickCentre = 2 };
    // lineThickness meaning "unset" (used unscaled, as 0 is).
    static constexpr float kUnsetThickness = -5555.0f;
    // The identifier of the Custom event dispatched after each zoom.
    static constexpr uint32_t kZoomEventId = jx::hashId("zoom");

    QZWaveformPlotRoot();
    ~QZWaveformPlotRoot() override;

    // --- Data. The arrays (and the pyramid) stay the caller's and must live until the next paint.
    // Extent [0, frameCount]; on a logarithmic axis the frames are spread over 20 … 22050 Hz.
    void setSampleData(const AudioBlock& data, const LevelPyramid* pyramid, bool resetView);
    // Bins spread linearly over binRange (Hz); extent in Hz.
    void setSpectrumData(const AudioBlock& data, bool resetView, jx::RangeD binRange, jx::RangeD extentHz);

    // --- Ranges; none clamps to the extent.
    void setViewRange(jx::RangeD range);
    void setViewRangeDisplay(jx::RangeD range);
    void setViewStart(double x);
    void setExtentDisplay(jx::RangeD range);
    void setYRange(PlotYRange range);
    void setLogFrequency(bool on);
    void setInterpolation(int32_t mode);
    void setScanLimit(int32_t limit);
    void setXOffset(int32_t offset);
    void setCircular(bool on);

    // --- Layers: the root takes ownership of layers still listed when it dies.
    void addLayer(PlotLayer* layer);
    void removeLayer(PlotLayer* layer);

    // --- Coordinates for layers and subclasses.
    // A display value (Hz on a logarithmic axis) to a pixel x of rect; 0 for an empty view.
    double valueToPixelX(double value, const jx::RectT<int>& rect) const;
    // A pixel x of the padding rect to a display value.
    double pixelToValueX(double pixel) const;
    double pixelToValueY(double pixel) const;
    jx::RangeD toDisplayRange(jx::RangeD range) const;
    double toDisplay(double x) const;
    double fromDisplay(double value) const;
    double zoomFactor() const;

    // --- QZWidget.
    ZoomInfo getZoom() const override;
    // Zooms x around the anchor (root coordinates), keeping the view inside the extent, and dispatches
    // a Custom "zoom" event.
    void setZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool clamp) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    jx::Vec2T<int32_t> getChildOffset() const override;

    // Plain settings.
    int32_t drawMode = kBand;
    int32_t baseline = kBaselineNone;
    bool drawWaveform = true;
    WaveformStyle leftStyle;
    WaveformStyle rightStyle;
    float lineThickness = 1.0f; // pixels at 96 dpi for the thick draw modes
    ValueMapper valueMapper;
    PlotXMapping xMapping; // replaces the built-in plot-x to sample-index mapping when set
    bool splitChannels = false;

    // State (read by the plot, its layers and its subclasses).
    std::vector<ColumnRange> columns[2];
    jx::LinkListOf<PlotLayer> layers;
    jx::RangeD view{0.0, 0.0};
    jx::RangeD extent{0.0, 0.0};
    jx::RangeD binRange{0.0, 22050.0};
    PlotYRange yRange{-1.0f, 1.0f};
    const LevelPyramid* pyramid = nullptr;
    AudioBlock data;
    int32_t scanLimit = 40;
    int32_t columnCount = 0;
    int32_t xOffset = 0;
    int32_t interpolation = 1;
    bool dirty = true;
    bool logFrequency = false;
    bool frequencyData = false;
    bool circular = false;

private:
    void applyData(const AudioBlock& newData, const LevelPyramid* newPyramid, jx::RangeD newExtent,
                   bool resetView);
    void computeColumns(int32_t width);
    void paintChannels(DrawList& list, const jx::RectT<int>& rect);
    void paintLayers(DrawList& list, const jx::RectT<int>& rect, bool overlay);
};

// Octave position of a frequency and back: o = log2(f / 440) + 5.75.
double octaveOfFrequency(double hz);
double frequencyOfOctave(double octave);

} // namespace qz
