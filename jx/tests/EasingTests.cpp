// Tests of jx::Easing: the name table and name lookup, and the values of all 44 curves.
#include "jx/Easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using jx::Easing;

// The names in value order, written out independently of the table under test.
const char* const kExpectedNames[Easing::kCount] = {
    "Default",          "Step",           "Linear",          "SmoothStep",      "EaseInQuad",
    "EaseOutQuad",      "EaseInOutQuad",  "EaseOutInQuad",   "EaseInCubic",     "EaseOutCubic",
    "EaseInOutCubic",   "EaseOutInCubic", "EaseInQuart",     "EaseOutQuart",    "EaseInOutQuart",
    "EaseOutInQuart",   "EaseInQuint",    "EaseOutQuint",    "EaseInOutQuint",  "EaseOutInQuint",
    "EaseInSine",       "EaseOutSine",    "EaseInOutSine",   "EaseOutInSine",   "EaseInExpo",
    "EaseOutExpo",      "EaseInOutExpo",  "EaseOutInExpo",   "EaseInCirc",      "EaseOutCirc",
    "EaseInOutCirc",    "EaseOutInCirc",  "EaseInElastic",   "EaseOutElastic",  "EaseInOutElastic",
    "EaseOutInElastic", "EaseInBack",     "EaseOutBack",     "EaseInOutBack",   "EaseOutInBack",
    "EaseInBounce",     "EaseOutBounce",  "EaseInOutBounce", "EaseOutInBounce",
};

// Looks the curve up again on every call and applies the result to x at once. There is no null
// check here, so IdentityCurves asserts a non-null result before it first comes through this
// helper.
double ease(Easing easing, double x) {
    return jx::easingFunction(easing)(x);
}

// --- Name table --------------------------------------------------------------------------------------

TEST(Easing, NameTableRowsAreInValueOrder) {
    const auto table = Easing::nameTable();
    // This has to be an ASSERT, because the loop below indexes the table up to kCount - 1 and
    // would read past the end of a shorter one. The literal 44 also pins the size apart from
    // kCount.
    ASSERT_EQ(table.size(), size_t{44});
    static_assert(sizeof(Easing::NameEntry) == 24, "row: flags, value, name pointer, name length");
    for (uint32_t i = 0; i < Easing::kCount; ++i) {
        SCOPED_TRACE(kExpectedNames[i]);
        EXPECT_EQ(table[i].value, i);
        // The view is built from the stored length instead of by searching for a NUL, so a wrong
        // nameLength fails even when the characters are right.
        EXPECT_EQ(std::string_view(table[i].name, table[i].nameLength), kExpectedNames[i]);
        // Row 0 alone carries the default flag; every other row must have no flag bits set at all.
        EXPECT_EQ(table[i].flags, i == 0 ? Easing::kFlagDefault : 0u);
    }
}

TEST(Easing, NamesAndValuesRoundTrip) {
    for (uint32_t i = 0; i < Easing::kCount; ++i) {
        SCOPED_TRACE(kExpectedNames[i]);
        const Easing value(i);
        EXPECT_EQ(Easing::nameOf(value), kExpectedNames[i]);
        // The two lookups use different fallbacks, Linear (2) and Step (1). A failed lookup could
        // match i by chance in one of them, but never in both for the same i.
        EXPECT_EQ(Easing::fromName(kExpectedNames[i], Easing::Linear).raw(), i);
        EXPECT_EQ(Easing::fromName(Easing::nameOf(value), Easing::Step).raw(), i);
    }
    EXPECT_EQ(Easing::fromName("EaseInQuad", Easing::Default), Easing::EaseInQuad);
    // These two numbers anchor the layout that later tests compute with: a curve's value is 4 +
    // family * 4 + variant. The first family starts at 4, and the last variant of the tenth family
    // is 4 + 9 * 4 + 3 = 43.
    EXPECT_EQ(Easing::EaseInQuad, 4u);
    EXPECT_EQ(Easing::EaseOutInBounce, 43u);
}

TEST(Easing, UnknownNamesGiveTheFallback) {
    // Near misses of real names: wrong case, stray spaces, cut-off prefixes, an extra character, a
    // bare family name, and a variant spelling that is not in the table.
    const char* const cases[] = {
        "",          "easeinquad", "EASEINQUAD",  "EaseInQuad ", " EaseInQuad", "EaseIn",
        "EaseInQua", "Quad",       "EaseInQuadX", "default",     "Bounce",      "EaseInOutInQuad",
    };
    for (const char* name : cases) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        EXPECT_EQ(Easing::fromName(name, Easing::EaseOutBack), Easing::EaseOutBack);
        // 1000 lies outside the table, so this shows that the fallback comes back exactly as
        // given, without a range check or a clamp to a known curve.
        EXPECT_EQ(Easing::fromName(name, Easing(1000u)).raw(), 1000u);
    }
    // A default-constructed view has a null data pointer as well as length zero, unlike the ""
    // case above, so the lookup must not depend on readable data.
    EXPECT_EQ(Easing::fromName(std::string_view(), Easing::SmoothStep), Easing::SmoothStep);
    // 44 is the first value past the table and 0xffffffff the largest 32-bit one, so both ends of
    // the out-of-range values are covered. Each gives an empty name.
    EXPECT_TRUE(Easing::nameOf(Easing(44u)).empty());
    EXPECT_TRUE(Easing::nameOf(Easing(0xffffffffu)).empty());
}

TEST(Easing, FromNameComparesOnlyTheView) {
    // A view cut from a longer text matches the row of its own bytes, not of the text around it.
    const std::string_view longer = "EaseInQuadraticX";
    // The ten characters are followed by 'r', not a NUL, so a comparison that ran on to a
    // terminator would miss the row.
    EXPECT_EQ(Easing::fromName(longer.substr(0, 10), Easing::Default), Easing::EaseInQuad);
    // "EaseIn" is a prefix of many rows but equal to none, so a comparison limited to the view's
    // length alone would wrongly find a match.
    EXPECT_EQ(Easing::fromName(longer.substr(0, 6), Easing::Default), Easing::Default);

    // A view that ends exactly at the end of its allocation, with no NUL after it.
    const std::string_view name = "EaseOutInBounce";
    // The block holds exactly the 15 characters of the name. A lookup that read a sixteenth would
    // leave the allocation, which a memory checker can report, while a string literal would hide
    // it behind its own NUL.
    auto exact = std::make_unique<char[]>(name.size());
    std::memcpy(exact.get(), name.data(), name.size());
    EXPECT_EQ(Easing::fromName(std::string_view(exact.get(), name.size()), Easing::Default),
              Easing::EaseOutInBounce);
}

// --- Curves ------------------------------------------------------------------------------------------

TEST(Easing, IdentityCurves) {
    // Besides Default and Linear, values outside the table must also yield a callable identity
    // curve, so a caller with a bad value gets linear motion and not a null pointer.
    const Easing identities[] = {Easing::Default, Easing::Linear, Easing(44u), Easing(1000u),
                                 Easing(0xffffffffu)};
    // The points beyond 0..1 show that the identity does not clamp, and the comparison is exact
    // because x should come back untouched.
    const double xs[] = {-0.5, 0.0, 0.1, 0.5, 0.73, 1.0, 1.5};
    for (Easing e : identities) {
        SCOPED_TRACE(e.raw());
        ASSERT_NE(jx::easingFunction(e), nullptr);
        for (double x : xs)
            EXPECT_EQ(ease(e, x), x);
    }
}

TEST(Easing, StepSwitchesAtHalf) {
    EXPECT_EQ(ease(Easing::Step, 0.0), 0.0);
    EXPECT_EQ(ease(Easing::Step, 0.49), 0.0);
    // This is the largest double below 0.5. Together with the next line it fixes the switch at x
    // >= 0.5, with no gap on either side.
    EXPECT_EQ(ease(Easing::Step, std::nextafter(0.5, 0.0)), 0.0);
    EXPECT_EQ(ease(Easing::Step, 0.5), 1.0);
    EXPECT_EQ(ease(Easing::Step, 1.0), 1.0);
}

// Reference values at x = 0.1, 0.25, 0.5, 0.75, 0.9, computed with mpmath at 40 significant digits from
// the curve definitions (each family's ease-in curve, Bounce's ease-out curve with its exact rational
// coefficients, Elastic's explicit ease-out curve; the other variants derived from them) and rounded to
// 17 digits.
struct CurveCase {
    Easing easing;
    // y[k] is the expected value at kSampleXs[k].
    double y[5];
};
// The points lie symmetrically around 0.5, so both halves of the split variants are sampled and In
// and Out values can be checked against each other. EaseOutQuad at 0.1, for example, is 1 -
// EaseInQuad(0.9) = 1 - 0.81 = 0.19.
const double kSampleXs[5] = {0.1, 0.25, 0.5, 0.75, 0.9};
// Rows must stay in value order, because the test below indexes them by value. The split variants
// squeeze two curves into half size: EaseInOutQuad at 0.25 is EaseInQuad(0.5) / 2 = 0.125, and
// EaseOutInQuad at 0.75 is 0.5 + EaseInQuad(0.5) / 2 = 0.625.
const CurveCase kCurveCases[] = {
    {Easing::Default, {0.1, 0.25, 0.5, 0.75, 0.9}},
    {Easing::Step, {0.0, 0.0, 1.0, 1.0, 1.0}},
    {Easing::Linear, {0.1, 0.25, 0.5, 0.75, 0.9}},
    {Easing::SmoothStep, {0.028, 0.15625, 0.5, 0.84375, 0.972}},
    {Easing::EaseInQuad, {0.01, 0.0625, 0.25, 0.5625, 0.81}},
    {Easing::EaseOutQuad, {0.19, 0.4375, 0.75, 0.9375, 0.99}},
    {Easing::EaseInOutQuad, {0.02, 0.125, 0.5, 0.875, 0.98}},
    {Easing::EaseOutInQuad, {0.18, 0.375, 0.5, 0.625, 0.82}},
    {Easing::EaseInCubic, {0.001, 0.015625, 0.125, 0.421875, 0.729}},
    {Easing::EaseOutCubic, {0.271, 0.578125, 0.875, 0.984375, 0.999}},
    {Easing::EaseInOutCubic, {0.004, 0.0625, 0.5, 0.9375, 0.996}},
    {Easing::EaseOutInCubic, {0.244, 0.4375, 0.5, 0.5625, 0.756}},
    {Easing::EaseInQuart, {0.0001, 0.00390625, 0.0625, 0.31640625, 0.6561}},
    {Easing::EaseOutQuart, {0.3439, 0.68359375, 0.9375, 0.99609375, 0.9999}},
    {Easing::EaseInOutQuart, {0.0008, 0.03125, 0.5, 0.96875, 0.9992}},
    {Easing::EaseOutInQuart, {0.2952, 0.46875, 0.5, 0.53125, 0.7048}},
    {Easing::EaseInQuint, {0.00001, 0.0009765625, 0.03125, 0.2373046875, 0.59049}},
    {Easing::EaseOutQuint, {0.40951, 0.7626953125, 0.96875, 0.9990234375, 0.99999}},
    {Easing::EaseInOutQuint, {0.00016, 0.015625, 0.5, 0.984375, 0.99984}},
    {Easing::EaseOutInQuint, {0.33616, 0.484375, 0.5, 0.515625, 0.66384}},
    {Easing::EaseInSine,
     {0.012311659404862274, 0.076120467488713244, 0.29289321881345248, 0.61731656763491023,
      0.84356553495976913}},
    {Easing::EaseOutSine,
     {0.15643446504023087, 0.38268343236508977, 0.70710678118654752, 0.92387953251128676,
      0.98768834059513773}},
    {Easing::EaseInOutSine,
     {0.024471741852423214, 0.14644660940672624, 0.5, 0.85355339059327376, 0.97552825814757679}},
    {Easing::EaseOutInSine,
     {0.15450849718747371, 0.35355339059327376, 0.5, 0.64644660940672624, 0.84549150281252629}},
    {Easing::EaseInExpo,
     {0.0009765625, 0.0045477092280199025, 0.0302734375, 0.17580013279663688, 0.4990234375}},
    {Easing::EaseOutExpo,
     {0.5009765625, 0.82419986720336312, 0.9697265625, 0.9954522907719801, 0.9990234375}},
    {Easing::EaseInOutExpo, {0.00146484375, 0.01513671875, 0.50048828125, 0.98486328125, 0.99853515625}},
    {Easing::EaseOutInExpo, {0.37548828125, 0.48486328125, 0.5, 0.51513671875, 0.62451171875}},
    {Easing::EaseInCirc,
     {0.0050125628933800453, 0.031754163448145779, 0.13397459621556135, 0.33856217223385235,
      0.56411010564593264}},
    {Easing::EaseOutCirc,
     {0.43588989435406736, 0.66143782776614765, 0.86602540378443865, 0.96824583655185422,
      0.99498743710661995}},
    {Easing::EaseInOutCirc,
     {0.01010205144336438, 0.066987298107780677, 0.5, 0.93301270189221932, 0.98989794855663562}},
    {Easing::EaseOutInCirc, {0.3, 0.43301270189221932, 0.5, 0.56698729810778068, 0.7}},
    {Easing::EaseInElastic,
     {0.001740247117555406, -0.0051037615815483458, -0.02209708691207961, 0.067649512518274623,
      -0.2269952498697734}},
    {Easing::EaseOutElastic,
     {1.2269952498697734, 0.93235048748172538, 1.0220970869120796, 1.0051037615815483, 0.99825975288244459}},
    {Easing::EaseInOutElastic,
     {-0.0015801113171385692, -0.011048543456039805, 0.5, 1.0110485434560398, 1.0015801113171386}},
    {Easing::EaseOutInElastic,
     {0.57347315653655914, 0.51104854345603981, 0.5, 0.48895145654396019, 0.42652684346344086}},
    {Easing::EaseInBack,
     {-0.029901699437494742, -0.16115169529663688, -0.375, -0.10845508588991064, 0.45088470506254732}},
    {Easing::EaseOutBack,
     {0.54911529493745268, 1.1084550858899106, 1.375, 1.1611516952966369, 1.0299016994374947}},
    {Easing::EaseInOutBack, {-0.054778525229247313, -0.1875, 0.5, 1.1875, 1.0547785252292473}},
    {Easing::EaseOutInBack, {0.47911410091698925, 0.6875, 0.5, 0.3125, 0.52088589908301075}},
    {Easing::EaseInBounce, {0.0, 0.041135734072022161, 0.28125, 0.52734375, 0.924375}},
    {Easing::EaseOutBounce, {0.075625, 0.47265625, 0.71875, 0.95886426592797784, 1.0}},
    {Easing::EaseInOutBounce, {0.043878116343490305, 0.140625, 0.5, 0.859375, 0.9561218836565097}},
    {Easing::EaseOutInBounce, {0.15125, 0.359375, 0.5, 0.640625, 0.84875}},
};
// A new curve without a reference row stops the build here; otherwise the loop below would index
// past the end of the table.
static_assert(std::size(kCurveCases) == Easing::kCount);

TEST(Easing, EveryCurveMatchesReferenceSamples) {
    for (uint32_t i = 0; i < Easing::kCount; ++i) {
        const CurveCase& c = kCurveCases[i];
        // Stops at the first misplaced row, since all comparisons after it would set a curve
        // against the wrong name and values.
        ASSERT_EQ(c.easing.raw(), i) << "reference table out of order";
        SCOPED_TRACE(kExpectedNames[i]);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(ease(c.easing, kSampleXs[k]), c.y[k], 1e-12) << "x " << kSampleXs[k];
    }
}

TEST(Easing, EndpointsOfEveryFamilyVariant) {
    // Every variant of every family except Expo starts at 0 and ends at 1 (Sine, Elastic and Back only
    // within rounding, through their trigonometric terms).
    const double tolerance = 1e-12;
    for (uint32_t v = 4; v < Easing::kCount; ++v) {
        // Each family takes four consecutive values, so integer division finds it: EaseInExpo is
        // 24 and EaseOutInExpo is 27, and both give family 5.
        const uint32_t family = (v - 4) / 4;
        if (family == 5) continue; // Expo: checked exactly below
        SCOPED_TRACE(kExpectedNames[v]);
        EXPECT_NEAR(ease(Easing(v), 0.0), 0.0, tolerance);
        EXPECT_NEAR(ease(Easing(v), 1.0), 1.0, tolerance);
    }
    // These four must hit their endpoints exactly, so they are compared without a tolerance.
    for (Easing e : {Easing::Step, Easing::SmoothStep, Easing::Linear, Easing::Default}) {
        EXPECT_EQ(ease(e, 0.0), 0.0);
        EXPECT_EQ(ease(e, 1.0), 1.0);
    }
}

TEST(Easing, ExpoEndpointsAreExact) {
    struct Case {
        Easing easing;
        double x;
        double want;
    };
    // The values follow from the ease-in curve 2^(10(x-1)) - 2^-10, which is 0 at x = 0 but only 1
    // - 2^-10 = 0.9990234375 at x = 1. Mirroring moves that gap to the start of EaseOutExpo, and
    // the split variants show half of it: EaseInOutExpo at 0.5 is 0.5 + 2^-10 / 2 = 0.50048828125,
    // and EaseOutInExpo ends at 1 - 2^-11.
    const Case cases[] = {
        {Easing::EaseInExpo, 0.0, 0.0},           {Easing::EaseInExpo, 1.0, 0.9990234375},
        {Easing::EaseOutExpo, 0.0, 0.0009765625}, {Easing::EaseOutExpo, 1.0, 1.0},
        {Easing::EaseInOutExpo, 0.0, 0.0},        {Easing::EaseInOutExpo, 0.5, 0.50048828125},
        {Easing::EaseInOutExpo, 1.0, 1.0},        {Easing::EaseOutInExpo, 0.0, 0.00048828125},
        {Easing::EaseOutInExpo, 0.5, 0.5},        {Easing::EaseOutInExpo, 1.0, 0.99951171875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Easing::nameOf(c.easing) << " at " << c.x);
        // Exact comparison works because each expected value is a short sum of powers of two,
        // which a double holds without rounding.
        EXPECT_EQ(ease(c.easing, c.x), c.want);
    }
}

TEST(Easing, SplitVariantsPassThroughHalf) {
    // The split point 0.5 belongs to the second half, where every InOut and OutIn curve starts at 0.5.
    for (uint32_t v = 4; v < Easing::kCount; ++v) {
        // Within a family the order is In, Out, InOut, OutIn, so 2 and 3 are the split variants.
        const uint32_t variant = (v - 4) % 4;
        // EaseInOutExpo is left out because its second half starts at 0.50048828125, far outside
        // the tolerance; ExpoEndpointsAreExact pins that value.
        if (variant < 2 || v == Easing::EaseInOutExpo) continue;
        SCOPED_TRACE(kExpectedNames[v]);
        EXPECT_NEAR(ease(Easing(v), 0.5), 0.5, 1e-12);
    }
}

TEST(Easing, OutIsTheMirrorOfIn) {
    // EaseOut(x) = 1 - EaseIn(1 - x) for every family, including Bounce (defined from its Out curve) and
    // Elastic (whose Out curve is written out on its own).
    for (uint32_t family = 0; family < 10; ++family) {
        const Easing in(4 + family * 4), out(5 + family * 4);
        SCOPED_TRACE(kExpectedNames[in.raw()]);
        // 1/64 is a power of two, so the sum never rounds: the loop reaches exactly 1.0, and 1.0 -
        // x is exact too.
        for (double x = 0.0; x <= 1.0; x += 1.0 / 64.0)
            EXPECT_NEAR(ease(out, x), 1.0 - ease(in, 1.0 - x), 1e-12);
    }
}

TEST(Easing, MonotonicCurvesNeverStepBack) {
    // Everything except Elastic, Back and Bounce rises (or stays) across 0..1.
    std::vector<Easing> monotonic = {Easing::Step, Easing::Linear, Easing::SmoothStep};
    // Relies on the value order: 4 to 31 are the polynomial, Sine, Expo and Circ families, and the
    // three excluded families come after them. A new family inserted in this range would be tested
    // as monotonic.
    for (uint32_t v = Easing::EaseInQuad; v <= Easing::EaseOutInCirc; ++v)
        monotonic.push_back(Easing(v));
    for (Easing e : monotonic) {
        SCOPED_TRACE(Easing::nameOf(e));
        double previous = ease(e, 0.0);
        for (int i = 1; i <= 1000; ++i) {
            // Computing x from the integer avoids accumulated rounding and makes the last sample
            // exactly 1.0.
            const double y = ease(e, i / 1000.0);
            // Equal neighbours are allowed, as Step needs, but there is no tolerance for a fall,
            // not even one caused by rounding.
            ASSERT_GE(y, previous) << "at x " << i / 1000.0;
            previous = y;
        }
    }
}

TEST(Easing, OvershootingCurves) {
    // The curve is x^3 - x * sin(pi * x), so at 0.3 it gives 0.027 - 0.3 * 0.80902 = -0.2157. The
    // next line is its mirror, 1 + 0.2157 at 0.7.
    EXPECT_NEAR(ease(Easing::EaseInBack, 0.3), -0.2157, 5e-5);
    EXPECT_NEAR(ease(Easing::EaseOutBack, 0.7), 1.2157, 5e-5);
    EXPECT_LT(ease(Easing::EaseInBack, 0.1), 0.0);
    EXPECT_GT(ease(Easing::EaseOutBack, 0.9), 1.0);
    EXPECT_LT(ease(Easing::EaseInElastic, 0.9), 0.0);
    EXPECT_GT(ease(Easing::EaseOutElastic, 0.1), 1.0);
    // No clamping of the input: the curves extrapolate.
    EXPECT_EQ(ease(Easing::EaseInQuad, 2.0), 4.0);
    // The odd power keeps the sign of a negative input.
    EXPECT_EQ(ease(Easing::EaseInCubic, -1.0), -1.0);
}

TEST(Easing, BounceArcsMeetAtTheirThresholds) {
    // Each arc of the ease-out curve touches 1 where it begins; the curve is continuous across the joins.
    const double thresholds[] = {4.0 / 11.0, 8.0 / 11.0, 0.9};
    for (double t : thresholds) {
        SCOPED_TRACE(t);
        // None of the thresholds has an exact binary form, so t may land on either side of the
        // curve's own join. The checks hold either way, because both neighbouring arcs are at 1
        // there.
        const double below = ease(Easing::EaseOutBounce, std::nextafter(t, 0.0));
        const double at = ease(Easing::EaseOutBounce, t);
        EXPECT_NEAR(below, 1.0, 1e-9);
        EXPECT_NEAR(at, 1.0, 1e-9);
    }
    // The second arc is 0.7 + 9.075 * (x - 6/11)^2. At 0.5 the distance is 1/22, which adds
    // 0.01875.
    EXPECT_NEAR(ease(Easing::EaseOutBounce, 0.5), 0.71875, 1e-15);
    // Between the joins the curve dips: the second arc's lowest point is 0.7 at x = 6/11.
    EXPECT_NEAR(ease(Easing::EaseOutBounce, 6.0 / 11.0), 0.7, 1e-12);
    // This point and the next lie 1/11 to either side of the lowest point, where the arc has risen
    // to 0.775.
    EXPECT_GT(ease(Easing::EaseOutBounce, 5.0 / 11.0), 0.7);
    EXPECT_GT(ease(Easing::EaseOutBounce, 7.0 / 11.0), 0.7);
}

} // namespace
