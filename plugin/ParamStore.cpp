// The parameter store: values, curve mappings and value text.
#include "plugin/ParamStore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qza {

namespace param_store {

// A curve that needs a positive range falls back to linear when the record does not give one.
bool logCurveHolds(const ParamSpec& p) {
    return p.minValue > 0.0f && p.maxValue > 0.0f;
}
bool splitLogCurveHolds(const ParamSpec& p) {
    // The minimum must lie below 1 and the maximum above it, so both the octave part and the unit
    // part have a positive length and the divisor in the mapping cannot be zero.
    return p.minValue > 0.0f && p.minValue < 1.0f && p.maxValue > 1.0f;
}

// Curves with a shape of their own (logarithmic, split log-linear) when their range allows it.
bool isShaped(const ParamSpec& p) {
    // When this is false for a logarithmic curve, the conversions reach the default case of their
    // switch, which is the linear mapping.
    return (p.curve == kCurveLog && logCurveHolds(p)) || (p.curve == kCurveSplitLog && splitLogCurveHolds(p));
}

// The split log-linear curve: octaves from the minimum up to 1, then units from 1 up to the maximum. The
// normalized range is shared in proportion to L = log2(1 / min) octaves below 1 and max - 1 units above
// it, one octave weighing as much as one unit, so the curve is continuous and increasing at 1 for any
// 0 < min < 1 < max. (With min = 0.25, L = 2 and the whole range weighs max + 1.)
double splitLogToNormalized(double p, double min, double max) {
    // With min = 0.25 and max = 4 there are 2 octaves and u = 5: p = 0.5 gives 1/5 = 0.2, p = 1
    // gives 0.4 from either branch, and p = 3 gives (2 + 3 - 1)/5 = 0.8.
    const double octaves = -std::log2(min);
    const double u = octaves + max - 1.0;
    const double n = p <= 1.0 ? (std::log2(p) - std::log2(min)) / u : (octaves + p - 1.0) / u;
    return std::clamp(n, 0.0, 1.0);
}

double splitLogToPlain(double n, double min, double max) {
    const double octaves = -std::log2(min);
    // `t` is the distance from the minimum in octaves, then units. For the range 0.25 to 4, n =
    // 0.2 gives t = 1 and 2^(-2 + 1) = 0.5, while n = 0.8 gives t = 4 and 4 - 2 + 1 = 3.
    const double t = (octaves + max - 1.0) * n;
    return t <= octaves ? std::exp2(std::log2(min) + t) : t - octaves + 1.0;
}

// Plain (clamped to the range) to normalized, and back, for a shaped curve.
double shapedToNormalized(const ParamSpec& p, double plain) {
    const double min = p.minValue;
    const double max = p.maxValue;
    // Equal ratios take equal distances: in a range of 20 to 20000, 200 lies at log(10)/log(1000),
    // one third of the way.
    if (p.curve == kCurveLog) return std::log(plain / min) / std::log(max / min);
    return splitLogToNormalized(plain, min, max);
}

double shapedToPlain(const ParamSpec& p, double n) {
    const double min = p.minValue;
    const double max = p.maxValue;
    const double plain = p.curve == kCurveLog ? min * std::pow(max / min, n) : splitLogToPlain(n, min, max);
    // pow and exp2 can round slightly past an end of the range; the clamp brings the result back.
    return std::clamp(plain, min, max);
}

double exponentOf(const ParamSpec& p) {
    // A zero or negative exponent counts as 1, a straight line, which also keeps the reciprocal
    // taken in plainToNormalized finite.
    return p.exponent > 0.0f ? double(p.exponent) : 1.0;
}

bool isToggle(const ParamSpec& p) {
    // One step means two positions, so a stepped parameter with a step count of 1 is a toggle even
    // without the flag.
    return (p.flags & kParamToggle) != 0 || ((p.flags & kParamStepped) != 0 && p.stepCount == 1);
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    }
    // The loop stops at the end of the shorter text, so this is true only when both ended
    // together: "on" against "only" compares the terminator with 'l' and fails.
    return *a == *b;
}

// snprintf answers the length it wanted; callers want what actually landed in the buffer.
// Parsed text may name any double; clamping first keeps the narrowing defined.
float narrowClamped(double v) {
    // NaN passes through on purpose; clampAndQuantize then replaces it with the default.
    if (std::isnan(v)) return float(v);
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

int writtenLength(int wanted, size_t size) {
    if (wanted < 0 || size == 0) return 0;
    // A truncated text fills the buffer up to its terminator: wanting 12 characters in a buffer of
    // 8 answers 7.
    return int(std::min<size_t>(size_t(wanted), size - 1));
}

} // namespace param_store

// The old contents go first, so a failed call leaves an empty store, not the previous one. The
// descriptor is kept by pointer and must outlive its use here. No parameters at all is valid, even
// with a null array.
bool ParamStore::init(const PluginDescriptor* descriptor) {
    destroy();
    if (descriptor == nullptr) return false;
    if (descriptor->params == nullptr && descriptor->paramCount != 0) return false;

    const uint32_t n = descriptor->paramCount;
    const size_t slots = std::max<size_t>(n, 1);
    plain_.reset(new (std::nothrow) std::atomic<float>[slots]);
    normalized_.reset(new (std::nothrow) std::atomic<float>[slots]);
    idIndex_.reset(new (std::nothrow) IdIndex[slots]);
    // The allocations do not throw; if one of them fails, destroy releases the others and the
    // store stays empty.
    if (!plain_ || !normalized_ || !idIndex_) {
        destroy();
        return false;
    }

    // Both members must be set before the loop: plainToNormalized looks its record up through
    // spec, which rejects every index while `count_` is 0.
    descriptor_ = descriptor;
    count_ = n;
    for (uint32_t i = 0; i < n; ++i) {
        const float value = descriptor->params[i].defaultValue;
        plain_[i].store(value, std::memory_order_relaxed);
        normalized_[i].store(plainToNormalized(int32_t(i), value), std::memory_order_relaxed);
        idIndex_[i] = {uint32_t(descriptor->params[i].id), i};
    }
    // indexOfId does a binary search, so the pairs must be ordered by id, compared as unsigned.
    std::sort(idIndex_.get(), idIndex_.get() + n,
              [](const IdIndex& a, const IdIndex& b) { return a.id < b.id; });
    return true;
}

void ParamStore::destroy() {
    descriptor_ = nullptr;
    // With a count of 0, spec rejects every index, so the accessors answer 0 or false without
    // touching the released arrays.
    count_ = 0;
    plain_.reset();
    normalized_.reset();
    idIndex_.reset();
}

const ParamSpec* ParamStore::spec(int32_t index) const noexcept {
    // The range check the other methods rely on: they index the arrays only after spec has
    // accepted the index.
    if (index < 0 || uint32_t(index) >= count_) return nullptr;
    return &descriptor_->params[index];
}

int32_t ParamStore::indexOfId(uint32_t id) const noexcept {
    uint32_t lo = 0;
    uint32_t hi = count_;
    while (lo < hi) {
        // The search covers the half-open range from `lo` to `hi`; taking half the difference
        // cannot overflow as lo + hi could.
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t midId = idIndex_[mid].id;
        if (midId == id) return int32_t(idIndex_[mid].index);
        if (midId < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

float ParamStore::plain(int32_t index) const noexcept {
    if (spec(index) == nullptr) return 0.0f;
    // Relaxed order is enough for a single float, but the plain and normalized values are separate
    // atomics, so a reader on another thread can briefly see one new and the other old.
    return plain_[index].load(std::memory_order_relaxed);
}

float ParamStore::normalized(int32_t index) const noexcept {
    if (spec(index) == nullptr) return 0.0f;
    return normalized_[index].load(std::memory_order_relaxed);
}

bool ParamStore::setPlain(int32_t index, float plain) noexcept {
    if (spec(index) == nullptr) return false;
    // The normalized value is derived from the snapped one, so the pair agrees: with a range of 0
    // to 10 and 5 steps, 4.7 is stored as 4 and 0.4. True means the index was valid, not that the
    // value was kept unchanged.
    const float value = clampAndQuantize(index, plain);
    plain_[index].store(value, std::memory_order_relaxed);
    normalized_[index].store(plainToNormalized(index, value), std::memory_order_relaxed);
    return true;
}

bool ParamStore::setNormalized(int32_t index, float n) noexcept {
    if (spec(index) == nullptr) return false;
    const float value = clampAndQuantize(index, normalizedToPlain(index, n));
    // A NaN from the host must not reach the shared arrays: the normalized value then follows the
    // plain value (the default) instead.
    const float norm = std::isnan(n) ? plainToNormalized(index, value) : std::clamp(n, 0.0f, 1.0f);
    // The caller's position is stored as given, only clamped, even when the plain value snaps.
    // With a range of 0 to 10 and 5 steps, 0.3 sets plain 2 but reads back as 0.3, not 0.2.
    normalized_[index].store(norm, std::memory_order_relaxed);
    plain_[index].store(value, std::memory_order_relaxed);
    return true;
}

float ParamStore::clampAndQuantize(int32_t index, float v) const noexcept {
    const ParamSpec* p = spec(index);
    if (p == nullptr) return 0.0f;
    // NaN is dealt with first because it would pass both range comparisons below.
    if (std::isnan(v)) return p->defaultValue;
    // Ordering the bounds lets a record run downwards, with its minimum above its maximum.
    const float lo = std::min(p->minValue, p->maxValue);
    const float hi = std::max(p->minValue, p->maxValue);
    if (v < lo) return lo;
    if (v > hi) return hi;
    if (p->stepCount == 0) return v;
    if (param_store::isShaped(*p)) {
        // The steps of a shaped curve sit at equal normalized distances, where the host puts them.
        const double k = p->stepCount;
        // For a logarithmic range of 1 to 16 in 4 steps, 3 lies at about 0.396, times 4 is 1.58,
        // which rounds to step 2 and gives 16^0.5 = 4.
        const double i = std::round(param_store::shapedToNormalized(*p, v) * k);
        return float(param_store::shapedToPlain(*p, i / k));
    }
    const double step = (double(p->maxValue) - double(p->minValue)) / p->stepCount;
    // An empty or downward range has no positive step; the value is then only clamped.
    if (!(step > 0.0)) return v;
    const double min = p->minValue;
    // Steps are counted from the minimum, not from zero: in a range of 1 to 11 with 5 steps, 4.7
    // is 1.85 steps up, rounds to 2 and gives 5.
    return float(min + std::round((double(v) - min) / step) * step);
}

float ParamStore::plainToNormalized(int32_t index, float plain) const noexcept {
    const ParamSpec* p = spec(index);
    if (p == nullptr) return 0.0f;
    const double min = p->minValue;
    const double max = p->maxValue;
    // An empty range would divide by zero below.
    if (max == min) return 0.0f;
    const double v = std::isnan(plain) ? double(p->defaultValue) : double(plain);
    const double clamped = std::clamp(v, std::min(min, max), std::max(min, max));

    if (param_store::isShaped(*p)) return float(param_store::shapedToNormalized(*p, clamped));

    // A downward range works as well, since both differences change sign: from 10 to 0, the value
    // 2.5 gives -7.5 / -10 = 0.75.
    const double f = std::clamp((v - min) / (max - min), 0.0, 1.0);
    // Each case undoes the one of the same name in normalizedToPlain, so the two switches must
    // change together. With kCurveSquareRoot over 0 to 100, 25 gives sqrt(0.25) = 0.5, and 0.5
    // squared leads back to 25.
    switch (p->curve) {
    case kCurveSquareRoot:
        return float(std::sqrt(f));
    case kCurveSquare:
        return float(f * f);
    case kCurvePower:
        return float(std::pow(f, 1.0 / param_store::exponentOf(*p)));
    default:
        return float(f);
    }
}

float ParamStore::normalizedToPlain(int32_t index, float n) const noexcept {
    const ParamSpec* p = spec(index);
    if (p == nullptr) return 0.0f;
    if (std::isnan(n)) return p->defaultValue;
    const double min = p->minValue;
    const double max = p->maxValue;
    double x = std::clamp(double(n), 0.0, 1.0);

    if (param_store::isShaped(*p)) {
        const uint32_t k = p->stepCount;
        // Without steps this call only clamps, which catches a float rounded past a bound.
        if (k == 0) return clampAndQuantize(index, float(param_store::shapedToPlain(*p, x)));
        // The same k + 1 equal bands as the other curves, each mapped through the shape.
        const double position = std::clamp(std::floor((k + 1) * x), 0.0, double(k));
        return float(param_store::shapedToPlain(*p, position / k));
    }

    switch (p->curve) {
    case kCurveSquareRoot:
        x = x * x;
        break;
    case kCurveSquare:
        x = std::sqrt(x);
        break;
    case kCurvePower:
        x = std::pow(x, param_store::exponentOf(*p));
        break;
    default:
        break;
    }

    const uint32_t k = p->stepCount;
    if (k > 0) {
        // k steps have k + 1 positions, each given an equal band of the input. With a range of 0
        // to 10 and k = 5, 0.5 gives floor(3.0) = 3 and the value 6; an input of 1 gives 6 and
        // needs the clamp to 5. A position's own i / k falls inside its band, as 0.2 gives
        // floor(1.2) = 1.
        const double position = std::clamp(std::floor((k + 1) * x), 0.0, double(k));
        return float((max - min) / k * position + min);
    }
    return clampAndQuantize(index, float((max - min) * x + min));
}

int ParamStore::formatValue(int32_t index, float plain, char* buffer, size_t size) const {
    const ParamSpec* p = spec(index);
    if (p == nullptr || buffer == nullptr || size == 0) return 0;
    // Terminated up front, so the buffer holds an empty text if the formatting writes nothing.
    buffer[0] = '\0';
    if (p->formatValue != nullptr) {
        const int wanted = p->formatValue(plain, buffer, size);
        // A record's formatter may fill the buffer without ending the text, so the last byte is
        // forced to be the terminator.
        buffer[size - 1] = '\0';
        return param_store::writtenLength(wanted, size);
    }
    if (param_store::isToggle(*p)) {
        // The midpoint itself counts as on: 0.5 in a range of 0 to 1.
        const bool on = plain >= (p->minValue + p->maxValue) * 0.5f;
        return param_store::writtenLength(std::snprintf(buffer, size, "%s", on ? "On" : "Off"), size);
    }
    if (p->units != nullptr && p->units[0] != '\0') {
        return param_store::writtenLength(std::snprintf(buffer, size, "%.2f %s", double(plain), p->units),
                                          size);
    }
    return param_store::writtenLength(std::snprintf(buffer, size, "%.2f", double(plain)), size);
}

bool ParamStore::parseValue(int32_t index, const char* text, float* out) const {
    const ParamSpec* p = spec(index);
    if (p == nullptr || text == nullptr || out == nullptr) return false;
    // The record's own parser has the last word: its refusal is not followed by another attempt,
    // and its value is not clamped here.
    if (p->parseValue != nullptr) return p->parseValue(text, out);

    // A stepped parameter with its own texts is found by formatting every step.
    const uint32_t k = p->stepCount;
    if (p->formatValue != nullptr && (p->flags & kParamStepped) != 0 && k > 0) {
        bool haveCaseMatch = false;
        float caseMatch = 0.0f;
        // Inclusive, because k steps have k + 1 positions.
        for (uint32_t i = 0; i <= k; ++i) {
            const float candidate =
                float(double(i) / k * (double(p->maxValue) - double(p->minValue)) + double(p->minValue));
            char candidateText[64] = {};
            p->formatValue(candidate, candidateText, sizeof(candidateText));
            candidateText[sizeof(candidateText) - 1] = '\0';
            if (std::strcmp(candidateText, text) == 0) {
                *out = candidate;
                return true;
            }
            // The first match that ignores case is only remembered, since a later step may match
            // exactly: with the texts "a" and "A", searching "A" finds the second.
            if (!haveCaseMatch && param_store::equalsIgnoringCase(candidateText, text)) {
                haveCaseMatch = true;
                caseMatch = candidate;
            }
        }
        if (haveCaseMatch) {
            *out = caseMatch;
            return true;
        }
    }

    // Words other than these four fall through to the number below, so "1" also works for a
    // toggle.
    if (param_store::isToggle(*p)) {
        if (param_store::equalsIgnoringCase(text, "on") || param_store::equalsIgnoringCase(text, "true")) {
            *out = p->maxValue;
            return true;
        }
        if (param_store::equalsIgnoringCase(text, "off") || param_store::equalsIgnoringCase(text, "false")) {
            *out = p->minValue;
            return true;
        }
    }

    char* end = nullptr;
    // Reading stops at the first character that is not part of the number, so "-6.50 dB", as
    // formatValue writes it with units, gives -6.5. An infinity ends at a bound of the range.
    const double number = std::strtod(text, &end);
    // No number at the start of the text: `out` is left untouched.
    if (end == text) return false;
    *out = clampAndQuantize(index, param_store::narrowClamped(number));
    return true;
}

} // namespace qza
