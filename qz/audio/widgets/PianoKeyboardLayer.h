// qz::PianoKeyboardLayer: a piano-keyboard strip along the bottom of a logarithmic frequency plot, each
// key over the frequency of its note; and the key drawing it uses, on a plot root's axis or on a fixed
// logarithmic axis (the spectrogram's edge). Application thread.
#pragma once

#include "jx/Geometry.h"
#include "qz/audio/widgets/PlotLayer.h"

#include <cstdint>

namespace qz {

class QZWaveformPlotRoot;

// A fixed logarithmic axis rising from lowHz at the rect's bottom edge to lowHz × 2^octaves at its top.
struct PianoLogAxis {
    double lowHz = 100.0;
    double octaves = 1.0;
    jx::RectT<int> rect;
};

// Draws the keys A0 … C8 whose range meets lowHz … highHz into strip: white keys outlined with their
// free corners rounded, black keys filled 0.62 of the strip deep from its fixed edge (top of a horizontal
// strip, right of a vertical one). Keys narrower than a pixel are skipped. Positions come from the
// root's valueToPixelX over plotRect.
void drawPianoKeys(DrawList& list, const jx::RectT<int>& strip, bool vertical, const QZWaveformPlotRoot& root,
                   const jx::RectT<int>& plotRect, double lowHz, double highHz, uint32_t color,
                   float cornerRadius, float strokeWidth);
void drawPianoKeysLog(DrawList& list, const jx::RectT<int>& strip, bool vertical, const PianoLogAxis& axis,
                      double lowHz, double highHz, uint32_t color, float cornerRadius, float strokeWidth);

class PianoKeyboardLayer : public PlotLayer {
    QZOBJECT(PianoKeyboardLayer, PlotLayer)

public:
    // The strip, over the owner's logarithmic axis only.
    void paintOverlay(DrawList& list, const jx::RectT<int>& rect) override;

    uint32_t keyColor = 0xFF746860;
    int64_t colorGeneration = -1;
};

} // namespace qz
