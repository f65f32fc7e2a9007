// The frequency grid layer: tick rules for the logarithmic, linear and level axes, the grid paint and
// the cursor readout.
#include "qz/audio/widgets/PlotLayerLogFreqGrid.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"
#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {
namespace {

// Works out where grid lines fall on a frequency axis and a level axis, then paints them with
// labels, plus a crosshair readout at the pointer. The background paint hands the plot's range,
// size and label spacing to two tick states, which rebuild their lists when an input differs, and
// then walks those lists. Logarithmic ticks are gathered as normalised positions and turned into
// pixels in a last step, while linear and level ticks are stored in pixels at once. Both paints
// share one font, fetched on demand and dropped on a style change.
constexpr uint32_t kGridTextFlags = 0x11;

// Also false for NaN. A view that ends at exactly 10 Hz makes decadeScale infinite, which this
// test catches.
bool finitePositive(double v) {
    return std::isfinite(v) && v > 0.0;
}

} // namespace

// ---- Frequency ticks ----

FrequencyTickState::FrequencyTickState() {
    setViewHigh(viewHigh);
}

// Must follow a change of viewHigh, because position() and the decade walk use both results. For
// 20000 Hz the scale is 1 / (4.301 - 1) = 0.303 and the top decade is 10000.
void FrequencyTickState::setViewHigh(double hz) {
    decadeScale = 1.0 / (std::log10(hz) - 1.0);
    topDecade = std::pow(10.0, std::floor(std::log10(hz)));
}

double FrequencyTickState::position(double hz) const {
    return (std::log10(hz) - 1.0) * decadeScale;
}

// Turns a distance between positions into pixels. With 20 to 20000 Hz over 1000 px, one decade is
// 0.303 / 0.909 × 1000 = 333 px.
double FrequencyTickState::spanOf(double positions) const {
    return positions / (position(high) - position(low)) * width;
}

// Runs on every background paint, so the comparisons decide whether the cached ticks survive. NaN
// is unequal to itself, so a NaN input rebuilds each time.
void FrequencyTickState::refresh(double visibleLow, double visibleHigh, double spacing, double plotWidth,
                                 bool log) {
    if (visibleLow != viewLow || visibleHigh != viewHigh) {
        viewLow = visibleLow;
        viewHigh = visibleHigh;
        setViewHigh(viewHigh);
        valid = false;
    }
    const auto take = [this](double& field, double v) {
        if (field == v) return;
        field = v;
        valid = false;
    };
    take(minSpacing, spacing);
    take(width, plotWidth);
    take(low, std::max(viewLow, visibleLow));
    take(high, std::min(viewHigh, visibleHigh));
    if (int32_t(log) != logarithmic) {
        logarithmic = log;
        setViewHigh(viewHigh);
        valid = false;
    }
    if (!valid) rebuild();
}

void FrequencyTickState::rebuild() {
    minor.clear();
    labelled.clear();
    ticks.clear();
    if (width > 0.0) {
        if (logarithmic) {
            // Starting at 10 Hz keeps the decade walk away from zero and negative frequencies; low
            // is left alone, so pixels still count from the visible edge.
            tickLow = std::max(lowestDecade, low);
            tickHigh = std::min(viewHigh, high);
            logarithmicRule();
            assemble();
        } else {
            tickLow = std::max(0.0, low);
            tickHigh = std::min(viewHigh, high);
            linearRule();
        }
    }
    // Set even when nothing was built, so a zero width is not retried until an input changes.
    valid = true;
}

// Splits [a, a + 10 step] into tenths, the first tenths deeper while they are wide enough; answers
// whether it handled the interval.
bool FrequencyTickState::splitTenths(double a, double step, bool) {
    const double c = a + 10.0 * step;
    // An interval wholly below the view counts as handled, so nothing is drawn for it and the
    // caller moves on.
    if (c < tickLow) return true;
    if (!(spanOf(position(c) - position(a)) > minSpacing)) return false;
    bool deeper = true, needLabel = true;
    for (int j = 0; j < 10; ++j) {
        const double h = a + j * step;
        if (h > tickHigh) return false;
        // A tenth that was split has already labelled its own upper end, which is the start of the
        // next tenth, so that line must not be added again as a minor one. After the first tenth
        // that cannot be split the rest are not tried, since they are narrower on a logarithmic
        // axis.
        if (deeper && splitTenths(h, step / 10.0, false)) {
            needLabel = false;
            continue;
        }
        deeper = false;
        if (needLabel && j > 0) minor.push_back(position(h));
        needLabel = true;
    }
    if (needLabel) labelled.push_back({position(c), c});
    return true;
}

void FrequencyTickState::logarithmicRule() {
    // A view without a positive, finite extent above 10 Hz has no decades to walk.
    if (!finitePositive(tickLow) || !finitePositive(tickHigh) || !finitePositive(decadeScale) ||
        !(position(high) - position(low) > 0.0) || !std::isfinite(position(high) - position(low)))
        return;
    // The walk starts one decade early so that digits of a partly visible decade are found: for 20
    // Hz it begins at 100 / 10 = 10, and for 20000 Hz it stops before 100000.
    const double end = std::min(std::pow(10.0, std::ceil(std::log10(tickHigh))), 10.0 * topDecade);
    for (double g = std::max(std::pow(10.0, std::ceil(std::log10(tickLow))) / 10.0, lowestDecade); g < end;
         g *= 10.0) {
        // A decade no wider than the spacing gets its own label and no digits. At 333 px per
        // decade and a spacing of 100, the digit from 100 to 200 Hz is 100.3 px wide, so it is
        // split and 200 gets a label; 200 to 300 Hz is 58.7 px, so 300 stays a minor line.
        if (spanOf(decadeScale) > minSpacing) {
            bool open = true;
            for (int i = 1; i <= 9; ++i) {
                if ((i + 2) * g < tickLow) continue;
                if ((i - 1) * g > tickHigh) break;
                const double t = i * g, u = (i + 1) * g;
                if (u < tickLow) {
                    open = false;
                    continue;
                }
                // A wide digit is split into tenths; one reaching past the view counts as narrow.
                if (spanOf(position(u) - position(t)) > minSpacing && splitTenths(t, g / 10.0, true)) {
                    open = false;
                    continue;
                }
                if (t > tickHigh) break;
                // open is false when the previous digit was split, and so labelled this line
                // already, or lay below the view. Digit 1 is the decade itself and is labelled
                // after the loop.
                if (open && i > 1)
                    minor.push_back(position(t));
                else
                    open = true;
            }
        }
        labelled.push_back({position(g), g});
    }
}

// Inverts position() to recover the Hz of minor lines, and drops entries outside the plot, such as
// a decade that starts left of it.
void FrequencyTickState::assemble() {
    const double p0 = position(low), range = position(high) - p0;
    for (double m : minor) {
        const double pixel = (m - p0) / range * width;
        if (pixel >= 0.0 && pixel <= width)
            ticks.push_back({pixel, std::pow(10.0, m / decadeScale + 1.0), false});
    }
    std::stable_sort(labelled.begin(), labelled.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [p, hz] : labelled) {
        const double pixel = (p - p0) / range * width;
        if (pixel >= 0.0 && pixel <= width) ticks.push_back({pixel, hz, true});
    }
    // A stable sort leaves a labelled tick after a minor one at the same pixel, because minor
    // ticks were added first.
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const GridTick& a, const GridTick& b) { return a.pixel < b.pixel; });
}

void FrequencyTickState::addLinearTick(double v, bool isLabelled) {
    // Measured from low, not tickLow: with a view from -1000 to 9000 Hz over 1000 px, 0 Hz lands
    // at 100 px.
    ticks.push_back({(v - low) / (high - low) * width, v, isLabelled});
}

// Decimal steps of 1, 5 or 10 × a power of ten. Ticks are counted by index and capped at what the
// width can show, so a step below the spacing of doubles far from 0 still ends.
void FrequencyTickState::linearRule() {
    const double spacing = 0.2 * minSpacing;
    const double range = tickHigh - tickLow;
    if (!(range > 0.0) || !std::isfinite(range) || !std::isfinite(tickLow) || !(high - low > 0.0)) return;
    // raw is the step that would put lines exactly spacing pixels apart, and it is rounded up. For
    // 0 to 20000 Hz, 1000 px and a minSpacing of 100, raw is 20000 / 50 = 400, k is 100 and step
    // is 500, so lines are 25 px apart and labels come every 5000 Hz.
    const double raw = range / (width / spacing);
    const double k = std::pow(10.0, std::floor(std::log10(raw)));
    const double step = raw / k <= 1.0 ? k : (raw / k <= 5.0 ? 5.0 * k : 10.0 * k);
    if (!(step > 0.0) || !std::isfinite(step)) return;
    const double most = std::min(width / spacing + 2.0, 1e6);
    const double first = std::ceil(tickLow / step);
    for (double n = 0.0; n < most; ++n) {
        const double v = (first + n) * step;
        if (!(v <= tickHigh)) break;
        addLinearTick(v, std::fmod(v, 10.0 * step) < 0.01 * step);
    }
    // Half steps are added when full steps are over three spacings apart. They follow the full
    // steps in the list, so linear ticks are not in pixel order.
    if (!(step / range * width > 3.0 * spacing)) return;
    const double half = step / 2.0, firstHalf = std::ceil(tickLow / half);
    for (double n = 0.0; n < 2.0 * most; ++n) {
        const double v = (firstHalf + n) * half;
        if (!(v <= tickHigh)) break;
        if (std::fmod(v, step) > 0.01 * half) addLinearTick(v, false);
    }
}

// ---- Level ticks ----

void LevelTickState::refresh(double bottomDb, double topDb, double spacing, double plotHeight) {
    const auto take = [this](double& field, double v) {
        if (field == v) return;
        field = v;
        valid = false;
    };
    take(viewLow, bottomDb);
    take(viewHigh, topDb);
    take(low, viewLow);
    take(high, viewHigh);
    take(height, plotHeight);
    take(minSpacing, spacing);
    if (!valid) rebuild();
}

void LevelTickState::rebuild() {
    ticks.clear();
    // Marked valid before the early returns, so an unusable range or height is not worked through
    // again on the next paint.
    valid = true;
    const double range = high - low;
    if (!(height > 0.0) || !(range > 0.0) || !std::isfinite(range) || !(minSpacing > 0.0)) return;
    const double count = height / minSpacing;
    static constexpr double kSteps[] = {1, 2, 3, 5, 6, 10, 12, 15, 20, 30, 40, 50, 60};
    double step = 0.0;
    // Takes the finest step whose line count fits. For -60 to 6 dB over 600 px at 60 px spacing,
    // count is 10; a step of 6 gives 11 lines and fails, 10 gives 6 and is taken, with labels
    // every 20 dB.
    for (double s : kSteps)
        if (count >= std::trunc(range / s)) {
            step = s;
            break;
        }
    if (step == 0.0) step = 60.0 * std::ceil(range / count / 60.0);
    if (!(step > 0.0) || !std::isfinite(step)) return;
    const double period = (step == 1 || step == 2 || step == 5) ? 10.0
                          : (step == 3 || step == 6)            ? 12.0
                                                                : 2.0 * step;
    const double first = std::ceil(low / step), most = range / step + 2.0;
    for (double n = 0.0; n < most; ++n) {
        const double v = (first + n) * step;
        if (!(v <= high)) break;
        const double pixel = (1.0 - (v - low) / range) * height;
        if (pixel < 0.0 || pixel > height) continue;
        // fmod keeps the sign of its input, hence fabs. Testing both ends of the period catches a
        // multiple that rounding left slightly below or above.
        const double m = std::fmod(std::fabs(v), period);
        ticks.push_back({pixel, v, m < 0.01 || m > period - 0.01});
    }
    std::stable_sort(ticks.begin(), ticks.end(),
                     [](const GridTick& a, const GridTick& b) { return a.pixel < b.pixel; });
}

// ---- Readout texts ----

std::string readoutNoteName(double pitch) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (!std::isfinite(pitch)) return {};
    const double floored = std::floor(std::clamp(pitch, -1e9, 1e9));
    const int64_t n = int64_t(floored);
    const double cents = (pitch - floored) * 100.0;
    // The second modulo keeps the class in 0 to 11 for negative pitches: -1 gives class 11 and
    // octave -2, "B-2".
    const int64_t cls = ((n % 12) + 12) % 12;
    const int64_t octave = (n - cls) / 12 - 1;
    char text[48];
    // Below half a cent the suffix would read "+0", so it is left out.
    if (cents < 0.5)
        std::snprintf(text, sizeof(text), "%s%lld", kNames[cls], static_cast<long long>(octave));
    else
        std::snprintf(text, sizeof(text), "%s%lld %+ld", kNames[cls], static_cast<long long>(octave),
                      std::lround(cents));
    return text;
}

std::string readoutFrequencyText(double hz) {
    char text[96];
    if (hz > 0.0) {
        const std::string note = readoutNoteName(12.0 * std::log2(hz / 440.0) + 69.0);
        std::snprintf(text, sizeof(text), "%.1f Hz / %s", hz, note.c_str());
    } else {
        std::snprintf(text, sizeof(text), "%.1f Hz", hz);
    }
    return text;
}

// ---- The layer ----

PlotLayerLogFreqGrid::~PlotLayerLogFreqGrid() {
    releaseFont();
}

void PlotLayerLogFreqGrid::onStyleChanged() {
    releaseFont();
}

void PlotLayerLogFreqGrid::releaseFont() {
    if (font) GlyphRunSource::release(font);
    font = nullptr;
}

// Keeps the font until the style changes. Without one the paints carry on and leave out their
// text.
bool PlotLayerLogFreqGrid::holdFont() {
    if (!font && owner)
        font = toolkitContext()->fonts.getFont(owner->resolvedFont,
                                               FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    return font != nullptr;
}

QZWaveformPlotRoot* PlotLayerLogFreqGrid::root() const {
    return typedCast<QZWaveformPlotRoot>(owner);
}

void PlotLayerLogFreqGrid::paintBackground(DrawList& list, const jx::RectT<int>& r) {
    QZWaveformPlotRoot* plot = root();
    if (!plot) return;
    holdFont();
    const DpiRatio dpi = plot->getDpiRatio();
    const int32_t pad = dpi.scale(5);
    const float line = float(std::lround(double(dpi.to) / dpi.from));
    const int64_t generation = plot->styleKey.appliedGeneration;
    if (generation != backgroundGeneration) {
        backgroundGeneration = generation;
        frequencyLineColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-grid-frequency"), 0x28FFFFFF);
        levelLineColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-grid-level"), 0x14FFFFFF);
        minorLineColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-grid-minor"), 0x0AFFFFFF);
        labelColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-grid-label"), 0x3CFFFFFF);
    }
    const jx::RangeD visible = plot->toDisplayRange(plot->view);
    frequencyTicks.refresh(visible.min, visible.max, std::max(1, dpi.scale(100)), r.w, plot->logFrequency);
    levelTicks.refresh(plot->yRange.min, plot->yRange.max, std::max(1, dpi.scale(60)), r.h);

    TextDrawParams text(font, labelColor, kGridTextFlags);
    const int32_t fontSize = font ? int32_t(std::lround(font->glyphSizePixels())) : 0;
    char label[32];
    list.save();
    list.intersectClipI(r);
    for (const GridTick& t : frequencyTicks.ticks) {
        const float x = float(r.x + t.pixel);
        list.fillRect(x, float(r.y), line, float(r.h), t.labelled ? frequencyLineColor : minorLineColor);
        if (!t.labelled || !font) continue;
        std::snprintf(label, sizeof(label), "%ld", std::lround(std::clamp(t.value, -2e9, 2e9)));
        drawText(list, text, x + pad, float(r.y + pad), label);
    }
    for (const GridTick& t : levelTicks.ticks) {
        const float y = float(r.y + t.pixel);
        list.fillRect(float(r.x), y, float(r.w), line, t.labelled ? levelLineColor : minorLineColor);
        // Skips level labels that would run into the row of frequency labels: with a pad of 5 and
        // a 12 px font, lines less than 17 px below the top get none.
        if (!t.labelled || !font || y + pad < float(r.y + 2 * pad + fontSize)) continue;
        std::snprintf(label, sizeof(label), "%ld dB", std::lround(std::clamp(t.value, -2e9, 2e9)));
        drawText(list, text, float(r.x + pad), y + pad, label);
    }
    list.restore();
}

void PlotLayerLogFreqGrid::paintOverlay(DrawList& list, const jx::RectT<int>& r) {
    QZWaveformPlotRoot* plot = root();
    UIContext* ui = currentUIContext();
    QZWidget* target = QZWidget::getPointerTarget();
    if (!plot || !ui || !target || !isSelfOrAncestor(plot, target)) return;
    const jx::Vec2T<int32_t> p = plot->convertFromRoot(ui->pointerRootPosition);
    if (p.x < r.x || p.y < r.y || p.x >= r.x + r.w || p.y >= r.y + r.h) return;
    holdFont();
    const DpiRatio dpi = plot->getDpiRatio();
    const int32_t gap = dpi.scale(9), top = dpi.scale(5), padX = dpi.scale(7), padY = dpi.scale(3);
    const float line = float(std::lround(double(dpi.to) / dpi.from));
    const float ratio = float(dpi.to) / float(dpi.from);
    const int64_t generation = plot->styleKey.appliedGeneration;
    // Kept apart from backgroundGeneration because this paint is skipped while the pointer is
    // elsewhere; with a shared counter the background would mark the cursor colours as current
    // before they were read.
    if (generation != overlayGeneration) {
        overlayGeneration = generation;
        cursorLineColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-cursor-line"), 0x28FFFFFF);
        cursorTextColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-cursor-text"), 0x96FFFFFF);
        cursorBoxColor = plot->getCSSVarColorByHash(jx::hashId("--spectrum-cursor-background"), 0xFF000000);
    }
    const double hz = plot->pixelToValueX(p.x), level = plot->pixelToValueY(p.y);
    char levelText[48];
    std::snprintf(levelText, sizeof(levelText), "%.1f dB", level);
    if (font) {
        TextDrawParams text(font, cursorTextColor, kGridTextFlags);
        const int32_t textHeight = int32_t(std::lround(font->glyphSizePixels()));
        const auto box = [&](const std::string& s, int32_t x, int32_t y) {
            const float w = measureText(text, s);
            const jx::RectT<int> b{x, y, int32_t(std::lround(w)) + 2 * padX, textHeight + 2 * padY};
            list.beginPath();
            list.roundedRectI(b, 3.0f * ratio);
            list.fill(cursorBoxColor, 1);
            list.stroke(cursorLineColor, ratio, 1);
            drawText(list, text, float(b.x + padX), float(b.y + padY), s);
        };
        // The frequency box follows the pointer along the top edge and the level box follows it
        // down the left edge.
        box(readoutFrequencyText(hz), p.x + gap, r.y + top);
        box(levelText, r.x + gap, p.y + top);
    }
    list.fillRect(float(r.x), float(p.y), float(r.w), line, cursorLineColor);
    list.fillRect(float(p.x), float(r.y), line, float(r.h), cursorLineColor);
}

} // namespace qz
