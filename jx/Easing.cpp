// The easing curves and the easing name table. Each family is written once as its ease-in curve (Bounce as
// its ease-out curve); the other variants are derived from it, all in double precision.
#include "jx/Easing.h"

#include <cmath>
#include <numbers>

namespace jx {
namespace easingimpl {

using Curve = double (*)(double);

// 13π/2: the Elastic curves' angular frequency, which makes them end on a crest.
constexpr double kElasticOmega = 6.5 * std::numbers::pi;

double identity(double x) {
    return x;
}
double step(double x) {
    return x < 0.5 ? 0.0 : 1.0;
}
// The slope is 0 at both ends, and 0.5 maps to 0.5.
double smoothStep(double x) {
    return x * x * (3.0 - 2.0 * x);
}

// The power curves differ only in exponent: at x = 0.5 they give 0.25, 0.125, 0.0625 and 0.03125.
double inQuad(double x) {
    return x * x;
}
double inCubic(double x) {
    return x * x * x;
}
double inQuart(double x) {
    return x * x * x * x;
}
double inQuint(double x) {
    return x * x * x * x * x;
}
double inSine(double x) {
    return 1.0 - std::cos(x * (std::numbers::pi / 2.0));
}
// The 2^-10 offset makes the curve start exactly at 0 without a special case; it ends at 1 - 2^-10.
double inExpo(double x) {
    return std::exp2(10.0 * (x - 1.0)) - 0.0009765625;
}
// x must stay within -1..1, since beyond that the square root has a negative argument and gives
// NaN.
double inCirc(double x) {
    return 1.0 - std::sqrt(1.0 - x * x);
}
// At x = 1 the sine is sin(13π/2) = 1 and the envelope 2^0 = 1, so the curve ends at 1. The
// envelope halves for every 0.1 that x moves back from there.
double inElastic(double x) {
    return std::sin(kElasticOmega * x) * std::exp2(10.0 * (x - 1.0));
}
// Algebraically the mirror of inElastic. At x = 0 it is sin(-13π/2) + 1 = 0; at x = 1 the sine of
// -13π vanishes and leaves 1.
double outElastic(double x) {
    return std::sin(-kElasticOmega * (x + 1.0)) * std::exp2(-10.0 * x) + 1.0;
}
// Dips below 0 before rising; the sin(πx) term is the whole overshoot.
double inBack(double x) {
    // At x = 0.5 this is 0.125 - 0.5 = -0.375, so callers must accept results outside 0..1.
    return x * x * x - x * std::sin(std::numbers::pi * x);
}

// Four parabolic arcs, each touching 1 at its start threshold.
double outBounce(double x) {
    // The first arc rises from 0 to 1 at 4/11. The later arcs dip to about 0.7, 0.91 and 0.973
    // between their thresholds, and the last returns to 1 at x = 1. The coefficients and
    // thresholds depend on each other: changing one alone makes the curve jump where two arcs
    // meet.
    if (x < 4.0 / 11.0) return 7.5625 * x * x;
    if (x < 8.0 / 11.0) return 9.075 * x * x - 9.9 * x + 3.4;
    if (x < 0.9) return 12.066481994459833 * x * x - 19.63545706371191 * x + 8.898060941828255;
    return 10.8 * x * x - 20.52 * x + 10.72;
}
double inBounce(double x) {
    return 1.0 - outBounce(1.0 - x);
}

// Turns a curve by 180 degrees about (0.5, 0.5): mirrorOut<inQuad>(0.25) = 1 - 0.75² = 0.4375. The
// curve is a template argument, so each instance is a plain function that fits the Curve table.
template <Curve In>
double mirrorOut(double x) {
    return 1.0 - In(1.0 - x);
}

// x = 0.5 belongs to the second half in both split variants.
template <Curve In, Curve Out>
double inOut(double x) {
    // Each half runs a whole curve at double speed and half height. For Quad, 0.25 gives In(0.5) /
    // 2 = 0.125 and 0.75 gives Out(0.5) / 2 + 0.5 = 0.875.
    return x < 0.5 ? In(2.0 * x) * 0.5 : Out(2.0 * x - 1.0) * 0.5 + 0.5;
}

template <Curve In, Curve Out>
double outIn(double x) {
    // The halves swapped: for Quad, 0.25 gives 0.375 and 0.75 gives 0.625, so motion is slowest
    // around the middle.
    return x < 0.5 ? Out(2.0 * x) * 0.5 : In(2.0 * x - 1.0) * 0.5 + 0.5;
}

// Emits four entries in the order In, Out, InOut, OutIn, which must match the order of the Easing
// values. The static_assert below checks only kNames, so a family moved here must be moved there
// and in the enum too.
#define JX_EASING_FAMILY(In, Out) In, Out, inOut<In, Out>, outIn<In, Out>

// Indexed by Easing value.
constexpr Curve kCurves[Easing::kCount] = {
    identity,
    step,
    identity,
    smoothStep,
    JX_EASING_FAMILY(inQuad, mirrorOut<inQuad>),
    JX_EASING_FAMILY(inCubic, mirrorOut<inCubic>),
    JX_EASING_FAMILY(inQuart, mirrorOut<inQuart>),
    JX_EASING_FAMILY(inQuint, mirrorOut<inQuint>),
    JX_EASING_FAMILY(inSine, mirrorOut<inSine>),
    JX_EASING_FAMILY(inExpo, mirrorOut<inExpo>),
    JX_EASING_FAMILY(inCirc, mirrorOut<inCirc>),
    JX_EASING_FAMILY(inElastic, outElastic),
    JX_EASING_FAMILY(inBack, mirrorOut<inBack>),
    JX_EASING_FAMILY(inBounce, outBounce),
};

#undef JX_EASING_FAMILY

// The entry keeps only a pointer and a length, so name must outlive the table; the string literals
// used here do.
constexpr Easing::NameEntry row(Easing::Value value, std::string_view name, uint32_t flags = 0) {
    return Easing::NameEntry{flags, static_cast<uint32_t>(value), name.data(), name.size()};
}

constexpr Easing::NameEntry kNames[Easing::kCount] = {
    row(Easing::Default, "Default", Easing::kFlagDefault),
    row(Easing::Step, "Step"),
    row(Easing::Linear, "Linear"),
    row(Easing::SmoothStep, "SmoothStep"),
    row(Easing::EaseInQuad, "EaseInQuad"),
    row(Easing::EaseOutQuad, "EaseOutQuad"),
    row(Easing::EaseInOutQuad, "EaseInOutQuad"),
    row(Easing::EaseOutInQuad, "EaseOutInQuad"),
    row(Easing::EaseInCubic, "EaseInCubic"),
    row(Easing::EaseOutCubic, "EaseOutCubic"),
    row(Easing::EaseInOutCubic, "EaseInOutCubic"),
    row(Easing::EaseOutInCubic, "EaseOutInCubic"),
    row(Easing::EaseInQuart, "EaseInQuart"),
    row(Easing::EaseOutQuart, "EaseOutQuart"),
    row(Easing::EaseInOutQuart, "EaseInOutQuart"),
    row(Easing::EaseOutInQuart, "EaseOutInQuart"),
    row(Easing::EaseInQuint, "EaseInQuint"),
    row(Easing::EaseOutQuint, "EaseOutQuint"),
    row(Easing::EaseInOutQuint, "EaseInOutQuint"),
    row(Easing::EaseOutInQuint, "EaseOutInQuint"),
    row(Easing::EaseInSine, "EaseInSine"),
    row(Easing::EaseOutSine, "EaseOutSine"),
    row(Easing::EaseInOutSine, "EaseInOutSine"),
    row(Easing::EaseOutInSine, "EaseOutInSine"),
    row(Easing::EaseInExpo, "EaseInExpo"),
    row(Easing::EaseOutExpo, "EaseOutExpo"),
    row(Easing::EaseInOutExpo, "EaseInOutExpo"),
    row(Easing::EaseOutInExpo, "EaseOutInExpo"),
    row(Easing::EaseInCirc, "EaseInCirc"),
    row(Easing::EaseOutCirc, "EaseOutCirc"),
    row(Easing::EaseInOutCirc, "EaseInOutCirc"),
    row(Easing::EaseOutInCirc, "EaseOutInCirc"),
    row(Easing::EaseInElastic, "EaseInElastic"),
    row(Easing::EaseOutElastic, "EaseOutElastic"),
    row(Easing::EaseInOutElastic, "EaseInOutElastic"),
    row(Easing::EaseOutInElastic, "EaseOutInElastic"),
    row(Easing::EaseInBack, "EaseInBack"),
    row(Easing::EaseOutBack, "EaseOutBack"),
    row(Easing::EaseInOutBack, "EaseInOutBack"),
    row(Easing::EaseOutInBack, "EaseOutInBack"),
    row(Easing::EaseInBounce, "EaseInBounce"),
    row(Easing::EaseOutBounce, "EaseOutBounce"),
    row(Easing::EaseInOutBounce, "EaseInOutBounce"),
    row(Easing::EaseOutInBounce, "EaseOutInBounce"),
};

// The table is indexed by value; keep row i holding value i.
constexpr bool rowsInValueOrder() {
    // A missing row also fails here: it would be zero-filled, and value 0 matches only index 0.
    for (uint32_t i = 0; i < Easing::kCount; ++i)
        if (kNames[i].value != i) return false;
    return true;
}
static_assert(rowsInValueOrder(), "easing name rows must be in value order");

} // namespace easingimpl

Easing Easing::fromName(std::string_view name, Easing fallback) {
    if (name.empty()) return fallback;
    // Matching is exact and case-sensitive, so "easeinquad" gives the fallback. A row flagged
    // kFlagNotParsed is skipped here, though nameOf still answers its name.
    for (const NameEntry& entry : easingimpl::kNames) {
        if (entry.flags & kFlagNotParsed) continue;
        if (std::string_view(entry.name, entry.nameLength) == name) return Easing(entry.value);
    }
    return fallback;
}

std::string_view Easing::nameOf(Easing easing) {
    // Checked before indexing, as a raw value may lie past the table; such a value has an empty
    // name.
    if (easing.raw() >= kCount) return {};
    const NameEntry& entry = easingimpl::kNames[easing.raw()];
    return std::string_view(entry.name, entry.nameLength);
}

std::span<const Easing::NameEntry> Easing::nameTable() {
    return easingimpl::kNames;
}

EasingFn easingFunction(Easing easing) {
    // Values out of range run as linear, so the caller gets a callable curve for any Easing.
    if (easing.raw() >= Easing::kCount) return easingimpl::identity;
    return easingimpl::kCurves[easing.raw()];
}

} // namespace jx
