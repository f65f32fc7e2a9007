// Gradient stop list: clamped sorted insertion, the colour lookup with midpoint bias and whole colour
// maps in one pass, removal, mirroring and the stop setters that keep the positions in order without
// re-sorting.
#include "qz/graphics/render/GradientStopList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace qz {

// Named, not anonymous: the render sources compile in unity batches.
namespace gradient_stops {

constexpr float kMidpointMin = 0.0001f;
constexpr float kMidpointMax = 0.9999f;
// ln 0.5: the power that maps the midpoint's fraction to one half is this over ln midpoint.
constexpr double kLnHalf = -0.6931472;

// 1 above 1, the value when above 0, else 0 (so NaN gives 0).
float clamp01(float v) {
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}
// NaN and everything not above the lower end give the lower end.
float clampMidpoint(float m) {
    return m > kMidpointMax ? kMidpointMax : (m > kMidpointMin ? m : kMidpointMin);
}

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kLongestFilledMap = uint32_t(INT32_MAX);

// Color::lerpPremultiplied's byte rounding on two lanes: above 254.5 saturates, negatives and NaN give 0
// (max and min answer their second operand for NaN, and truncation finishes the rounding).
inline __m128i packBytes(__m128d x) {
    const __m128d rounded = _mm_add_pd(x, _mm_set1_pd(0.5));
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(rounded, _mm_setzero_pd()), _mm_set1_pd(255.0)));
}

// One segment's colour lookup with everything that depends only on its two stops worked out once, so
// that a colour map pays for it once per segment instead of once per entry. Color::lerpPremultiplied on
// packed words, operation for operation, so the answers are the same bits; two entries at a time, the
// lookup of one position using a lane of it, so that both ways of asking share one arithmetic.
class SegmentBlend {
public:
    SegmentBlend(const GradientStop& l, const GradientStop& r)
        : start_(l.position), width_(r.position - l.position), rightColor_(r.color) {
        const float m = clampMidpoint(l.midpoint);
        bent_ = std::fabs(m - 0.5f) > 1e-4f;
        if (bent_) exponent_ = kLnHalf / std::log(double(m));
        // Between two opaque colours every alpha is exactly 1, so the premultiplied channels are the
        // bytes and the division drops out.
        opaque_ = (l.color & r.color) >= kOpaque;
        const double alphaFrom = opaque_ ? 1.0 : double(l.color >> 24) / 255.0;
        const double alphaTo = opaque_ ? 1.0 : double(r.color >> 24) / 255.0;
        for (uint32_t c = 0; c < 3; ++c) {
            const double p0 = double((l.color >> (8 * c)) & 0xFF) * alphaFrom;
            const double p1 = double((r.color >> (8 * c)) & 0xFF) * alphaTo;
            base_[c] = _mm_set1_pd(p0);
            delta_[c] = _mm_set1_pd(p1 - p0);
        }
        alphaBase_ = _mm_set1_pd(alphaFrom);
        alphaDelta_ = _mm_set1_pd(alphaTo - alphaFrom);
    }

    uint32_t colorAt(float t) const {
        if (degenerate()) return rightColor_;
        return uint32_t(_mm_cvtsi128_si32(blend(_mm_set1_pd(bend((t - start_) / width_)))));
    }

    // Entries from .. to - 1 of a map whose entry j samples j / last, last being the map's size - 1.
    void fill(uint32_t* out, uint32_t from, uint32_t to, float last) const {
        if (degenerate()) {
            std::fill(out + from, out + to, rightColor_);
            return;
        }
        constexpr uint32_t kChunk = 64;
        alignas(16) double fractions[kChunk];
        const __m128 lastLanes = _mm_set1_ps(last);
        const __m128 startLanes = _mm_set1_ps(start_);
        const __m128 widthLanes = _mm_set1_ps(width_);
        for (uint32_t j = from; j < to; j += kChunk) {
            const uint32_t n = std::min(kChunk, to - j);
            // The fractions four at a time: the same float divisions as colorAt's, lane by lane (the
            // caller keeps j below 2^31, where the conversion rounds as the scalar one).
            __m128i index = _mm_add_epi32(_mm_set1_epi32(int32_t(j)), _mm_setr_epi32(0, 1, 2, 3));
            for (uint32_t k = 0; k < n; k += 4) {
                const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(index), lastLanes);
                const __m128 f = _mm_div_ps(_mm_sub_ps(t, startLanes), widthLanes);
                _mm_store_pd(fractions + k, _mm_cvtps_pd(f));
                _mm_store_pd(fractions + k + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
                index = _mm_add_epi32(index, _mm_set1_epi32(4));
            }
            if (bent_)
                for (uint32_t k = 0; k < n; ++k)
                    fractions[k] = std::pow(fractions[k], exponent_);
            uint32_t k = 0;
            for (; k + 2 <= n; k += 2)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j + k), blend(_mm_load_pd(fractions + k)));
            if (k < n) out[j + k] = uint32_t(_mm_cvtsi128_si32(blend(_mm_set1_pd(fractions[k]))));
        }
    }

private:
    // Whether the segment is too narrow to blend across: every position in it shows the right stop.
    bool degenerate() const { return !(width_ > 1e-6f); }

    double bend(float f) const { return bent_ ? std::pow(double(f), exponent_) : double(f); }

    // Two fractions' colours in the low two 32-bit lanes.
    __m128i blend(__m128d f) const {
        if (opaque_) {
            return _mm_or_si128(_mm_set1_epi32(int32_t(kOpaque)), channels(f, _mm_set1_pd(1.0)));
        }
        const __m128d alpha = _mm_add_pd(alphaBase_, _mm_mul_pd(alphaDelta_, f));
        const __m128i alphaBytes = packBytes(_mm_mul_pd(alpha, _mm_set1_pd(255.0)));
        // Where the alpha is at most 1e-6 the colour is transparent black; the channels' division there
        // is discarded, so its infinities do no harm.
        const __m128i visible = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(alpha, _mm_set1_pd(1e-6))),
                                                  _MM_SHUFFLE(3, 1, 2, 0));
        return _mm_or_si128(_mm_slli_epi32(alphaBytes, 24), _mm_and_si128(visible, channels(f, alpha)));
    }

    // The three colour channels, each premultiplied value divided by the alpha, packed into bytes.
    __m128i channels(__m128d f, __m128d alpha) const {
        __m128i out = _mm_setzero_si128();
        for (int c = 0; c < 3; ++c) {
            const __m128d premultiplied = _mm_add_pd(base_[c], _mm_mul_pd(delta_[c], f));
            const __m128d value = opaque_ ? premultiplied : _mm_div_pd(premultiplied, alpha);
            out = _mm_or_si128(out, _mm_sll_epi32(packBytes(value), _mm_cvtsi32_si128(8 * c)));
        }
        return out;
    }

    float start_;
    float width_;
    uint32_t rightColor_;
    bool bent_ = false;
    bool opaque_ = false;
    double exponent_ = 1.0;
    __m128d base_[3];
    __m128d delta_[3];
    __m128d alphaBase_;
    __m128d alphaDelta_;
};

// The positions an n-entry colour map samples, entry j at j / (n - 1) in float as colorAt is asked, and
// where a given position falls among them.
class MapPositions {
public:
    explicit MapPositions(uint32_t count) : count_(count), last_(float(count - 1)) {}

    float last() const { return last_; }
    float at(uint32_t j) const { return float(j) / last_; }

    // The first entry from `from` on whose position is above x (at or above with orEqual), or the count.
    // Positions grow with j, so from a guess at x times the last index the answer is a step or two away.
    uint32_t firstAbove(float x, uint32_t from, bool orEqual = false) const {
        auto above = [&](uint32_t j) { return orEqual ? at(j) >= x : at(j) > x; };
        const double guess = std::floor(double(x) * double(last_));
        uint32_t j = guess <= double(from) ? from : (guess >= double(count_) ? count_ : uint32_t(guess));
        while (j > from && above(j - 1))
            --j;
        while (j < count_ && !above(j))
            ++j;
        return j;
    }

private:
    uint32_t count_;
    float last_;
};

} // namespace gradient_stops

uint32_t GradientStopList::insertStop(float position, uint32_t color, float midpoint) {
    const GradientStop stop{color, gradient_stops::clamp01(position),
                            gradient_stops::clampMidpoint(midpoint)};
    const auto at = std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                                     [](float p, const GradientStop& s) { return p < s.position; });
    const auto index = uint32_t(at - stops_.begin());
    stops_.insert(at, stop);
    return index;
}

uint32_t GradientStopList::insertStopAt(float position) {
    const float p = gradient_stops::clamp01(position);
    return insertStop(p, colorAt(p), 0.5f);
}

uint32_t GradientStopList::colorAt(float position) const {
    if (stops_.empty()) return 0;
    if (stops_.size() == 1) return stops_.front().color;
    const float t = gradient_stops::clamp01(position);
    if (!(t > stops_.front().position)) return stops_.front().color;
    if (t >= stops_.back().position) return stops_.back().color;
    // The first stop is below t and the last above it, so the segment taken (the first i with
    // position(i) <= t <= position(i + 1)) ends at the first stop not below t.
    const GradientStop* right = stops_.begin() + 1;
    while (right->position < t)
        ++right;
    return gradient_stops::SegmentBlend(right[-1], right[0]).colorAt(t);
}

void GradientStopList::fillColorMap(uint32_t* out, uint32_t count) const {
    if (count == 0) return;
    // Under two stops or entries the map is one colour. The lanes convert entry numbers as signed
    // integers, so a map of 2^31 entries or more is sampled entry by entry.
    if (stops_.size() < 2 || count == 1) {
        std::fill(out, out + count, colorAt(0.0f));
        return;
    }
    if (count > gradient_stops::kLongestFilledMap) {
        for (uint32_t j = 0; j < count; ++j)
            out[j] = colorAt(float(j) / float(count - 1));
        return;
    }
    const gradient_stops::MapPositions positions(count);
    const GradientStop* const first = stops_.begin();
    const GradientStop* const lastStop = stops_.end() - 1;
    // Entries up to the first stop show it, entries from the last stop on show that one.
    const uint32_t head = positions.firstAbove(first->position, 0);
    const uint32_t tail = positions.firstAbove(lastStop->position, head, true);
    std::fill(out, out + head, first->color);
    // Positions only grow with j, so the right stop of the segment taken only moves forwards: each
    // segment is prepared once and blends every entry up to its right stop.
    const GradientStop* right = first + 1;
    for (uint32_t j = head; j < tail;) {
        const float t = positions.at(j);
        while (right->position < t)
            ++right;
        const uint32_t end = std::min(tail, positions.firstAbove(right->position, j));
        gradient_stops::SegmentBlend(right[-1], right[0]).fill(out, j, end, positions.last());
        j = end;
    }
    std::fill(out + tail, out + count, lastStop->color);
}

void GradientStopList::removeStop(int32_t index) {
    if (!validIndex(index)) return;
    stops_.erase(stops_.begin() + index);
}

void GradientStopList::reverse() {
    if (stops_.empty()) return;
    if (stops_.size() == 1) {
        stops_[0].position = 1.0f - stops_[0].position;
        return;
    }
    const llvm::SmallVector<GradientStop, kInlineStops> old(stops_.begin(), stops_.end());
    const uint32_t n = uint32_t(old.size());
    for (uint32_t j = 0; j < n; ++j) {
        const GradientStop& from = old[n - 1 - j];
        stops_[j] = {from.color, 1.0f - from.position, j + 1 < n ? 1.0f - old[n - 2 - j].midpoint : 0.5f};
    }
}

bool GradientStopList::setStopColor(int32_t index, uint32_t color) {
    if (!validIndex(index) || stops_[index].color == color) return false;
    stops_[index].color = color;
    return true;
}

bool GradientStopList::setStopMidpoint(int32_t index, float midpoint) {
    const float m = gradient_stops::clampMidpoint(midpoint);
    if (!validIndex(index) || stops_[index].midpoint == m) return false;
    stops_[index].midpoint = m;
    return true;
}

bool GradientStopList::setStopPosition(int32_t index, float position) {
    if (!validIndex(index) || std::isnan(position)) return false;
    const float lower = index > 0 ? stops_[index - 1].position : 0.0f;
    const float upper = uint32_t(index) + 1 < stops_.size() ? stops_[index + 1].position : 1.0f;
    const float p = position > upper ? upper : std::max(lower, position);
    if (stops_[index].position == p) return false;
    stops_[index].position = p;
    return true;
}

} // namespace qz
