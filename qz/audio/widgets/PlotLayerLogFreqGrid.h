// qz::PlotLayerLogFreqGrid: the furniture of a frequency plot. Behind the data it draws the frequency
// grid (decades and their digits on a logarithmic axis, a decimal grid on a linear one) and the level
// grid with their labels; over the data, while the pointer is in the plot, a readout of frequency, note
// and level. Ticks and colours are cached and rebuilt only when their inputs change. Application thread.
#pragma once

#include "qz/audio/widgets/PlotLayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class Font;
class QZWaveformPlotRoot;

struct GridTick {
    double pixel = 0.0; // from the left edge (frequency) or the top edge (level)
    double value = 0.0; // Hz or dB
    bool labelled = false;
    bool operator==(const GridTick&) const = default;
};

// The frequency axis: where its lines and labels go for a view, a width and a label spacing.
struct FrequencyTickState {
    double viewLow = 20.0, viewHigh = 20000.0; // Hz
    double low = 20.0, high = 20000.0;
    double width = 1000.0;
    double minSpacing = 100.0;
    int32_t logarithmic = 1;
    double decadeScale = 0.0; // 1 / (log10(viewHigh) - 1): position 0 at 10 Hz, 1 at viewHigh
    double lowestDecade = 10.0;
    double topDecade = 10000.0;
    double tickLow = 20.0, tickHigh = 20000.0;
    bool valid = false;
    std::vector<double> minor;
    std::vector<std::pair<double, double>> labelled; // {position, Hz}
    std::vector<GridTick> ticks;

    FrequencyTickState();
    // Takes the inputs, marking the ticks stale when any changed, and rebuilds stale ticks.
    void refresh(double visibleLowHz, double visibleHighHz, double spacing, double plotWidth, bool log);
    void rebuild();
    double position(double hz) const;

private:
    void setViewHigh(double hz);
    double spanOf(double positions) const;
    bool splitTenths(double a, double step, bool top);
    void logarithmicRule();
    void assemble();
    void linearRule();
    void addLinearTick(double v, bool labelled);
};

// The level axis in dB, 0 px at the top.
struct LevelTickState {
    double viewLow = -60.0, viewHigh = 6.0;
    double low = -60.0, high = 6.0;
    double height = 1000.0;
    double minSpacing = 30.0;
    bool valid = false;
    std::vector<GridTick> ticks;

    void refresh(double bottomDb, double topDb, double spacing, double plotHeight);
    void rebuild();
};

// The readout's name of a fractional MIDI pitch: "A4" for 69, "B5 +21" for 83.21; octave 4 holds
// MIDI 60 (C4). Cents are counted up from the lower note.
std::string readoutNoteName(double pitch);
// The readout's frequency line: "440.0 Hz / A4", or "0.0 Hz" at or below 0 Hz.
std::string readoutFrequencyText(double hz);

class PlotLayerLogFreqGrid : public PlotLayer {
    QZOBJECT(PlotLayerLogFreqGrid, PlotLayer)

public:
    PlotLayerLogFreqGrid() = default;
    ~PlotLayerLogFreqGrid() override;
    PlotLayerLogFreqGrid(const PlotLayerLogFreqGrid&) = delete;
    PlotLayerLogFreqGrid& operator=(const PlotLayerLogFreqGrid&) = delete;

    void onStyleChanged() override;
    void paintBackground(DrawList& list, const jx::RectT<int>& rect) override;
    void paintOverlay(DrawList& list, const jx::RectT<int>& rect) override;

    double sampleRate = 44100.0; // the analyzer's; not read here
    FrequencyTickState frequencyTicks;
    LevelTickState levelTicks;

private:
    QZWaveformPlotRoot* root() const;
    bool holdFont();
    void releaseFont();

    Font* font = nullptr;
    int64_t backgroundGeneration = -1;
    int64_t overlayGeneration = -1;
    uint32_t frequencyLineColor = 0, levelLineColor = 0, minorLineColor = 0, labelColor = 0;
    uint32_t cursorLineColor = 0, cursorTextColor = 0, cursorBoxColor = 0;
};

} // namespace qz
