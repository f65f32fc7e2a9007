// qz::QZFilterResponse: the frequency response of a filter the owner has evaluated, drawn over a logarithmic
// axis from 20 Hz to 20 kHz: a magnitude curve (with an optional comparison curve) or a phase curve, over an
// optional filled spectrum, with a cutoff marker. The owner fills the arrays, sets the flags and repaints.
#pragma once

#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qz {

// Application thread only. Value i of every array belongs to 20 · 1000^(i / 255) Hz.
class QZFilterResponse : public QZWidget {
    QZOBJECT(QZFilterResponse, QZWidget)

public:
    static constexpr int32_t kPointCount = 256;
    static constexpr float kTopDb = 18.0f;
    static constexpr float kBottomDb = -42.0f;

    // Views of viewMode.
    enum ViewMode : int32_t { Magnitude = 0, MagnitudeOverSpectrum = 1, PhaseOverSpectrum = 2 };

    QZFilterResponse();

    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

    // The padding rect inset by 5 on each side: the area the axes span.
    jx::RectT<int32_t> innerRect() const;
    // The x of a frequency over the inner rect (not limited to it).
    static float frequencyX(const jx::RectT<int32_t>& inner, double hz);

    uint32_t curveColor = 0xffc8c8c8;   // magnitude and phase curves, cutoff line
    uint32_t compareColor = 0xff807070; // second magnitude curve
    uint32_t gridColor = 0xff504040;    // frequency lines, 0 dB line, centre line
    uint32_t spectrumColor = 0x90807060;
    float lineWidth = 1.6f;   // before DPI scaling; 0 or ≤ −5555 is used as it is
    float cutoffHz = -1.0f;   // ≤ 0 hides the marker
    int32_t filterKind = -1;  // the marker shows for the owner's kinds 44, 45 and 46 only
    bool hasResponse = false; // nothing is drawn while false
    bool showCompare = false;
    float magnitudeDb[kPointCount] = {};
    float compareDb[kPointCount] = {};
    int32_t viewMode = Magnitude;
    bool hasPhase = false;
    float phaseDeg[kPointCount] = {}; // −180 … 180
    bool hasSpectrum = false;
    float spectrumDb[kPointCount] = {};

private:
    void paintGrid(DrawList& list, const jx::RectT<int32_t>& r) const;
    void paintSpectrum(DrawList& list, const jx::RectT<int32_t>& r) const;
    void paintPhase(DrawList& list, const jx::RectT<int32_t>& r, float width) const;
    void paintMagnitude(DrawList& list, const jx::RectT<int32_t>& r, float width) const;
};

} // namespace qz
