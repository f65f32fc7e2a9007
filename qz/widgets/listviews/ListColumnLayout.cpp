// The column measurement and placement: per-column limits (fixed widths, adaptive weights, equal
// distributions), totals, shrinking or growing the preferred widths to the available width with the
// rounding remainders falling to later columns, and the positions (weighted under adaptive sizing).
#include "qz/widgets/listviews/ListColumnLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qz {

namespace {

// Lays out the visible columns in passes over one span of records. inputOf turns a column's
// limits, weight and flags into working limits; the first passes sum these, along with the
// capacity to grow and shrink, into the totals. With place set, a further pass shares out the
// missing or spare width by capacity and keeps the result in width, from which the last pass sets
// x. Under adaptive sizing the weights of flexible columns act only in that last pass, which then
// rewrites width.
struct ColumnInput {
    int64_t mn = 0;
    int64_t pf = 0;
    int64_t mx = 0;
    bool flexible = false;
};

// A NaN gives 0, and huge values are cut off before llround, whose result is unspecified outside
// its range; the quarter leaves room for later sums. 2.5 gives 3 and -2.5 gives -3.
int64_t roundHalfAway(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.0e18) return INT64_MAX / 4;
    if (v <= -9.0e18) return INT64_MIN / 4;
    return static_cast<int64_t>(std::llround(v));
}

int32_t saturate32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool isEqualDistribution(LayoutDistribution d) {
    return d == LayoutDistribution::Equal || d == LayoutDistribution::EqualAvailable;
}

ColumnInput inputOf(const ListColumn& c, const ColumnArrangeParams& p) {
    uint32_t g = 0;
    int64_t mx = c.max;
    if (p.useCellGravity) {
        g = c.gravity & 3u;
    } else if (c.flags & ColumnFlags::Expand) {
        g = 3;
        mx = std::max<int64_t>(mx, kColumnMaxWidth);
    } else {
        g = 1;
    }
    ColumnInput in{c.min, c.preferred, mx, false};
    in.flexible = p.distribution == LayoutDistribution::Available ||
                  p.distribution == LayoutDistribution::EqualAvailable ||
                  (p.distribution == LayoutDistribution::Gravity && g == 3);
    if (p.sizingClass == ColumnSizingClass::Fixed) {
        const int64_t w = roundHalfAway(c.weight);
        // A width chosen by the user pins all three limits, so the column neither grows nor
        // shrinks: with limits 20 to 100, a weight of 60 gives 60, 10 gives 20 and 150 gives 100.
        if (w >= 1) {
            if (w > in.mx) {
                in.mn = in.pf = in.mx;
            } else {
                in.mn = in.pf = in.mx = std::max(w, in.mn);
            }
        }
    } else if (p.sizingClass == ColumnSizingClass::Adaptive && !in.flexible) {
        // Any weight but 1 also moves the minimum to the scaled width, so it cannot be shrunk
        // away: 80 at weight 1.5 asks for 120 if the maximum allows.
        in.pf = std::max(std::min(roundHalfAway(double(in.pf) * c.weight), in.mx), in.mn);
        if (c.weight != 1.0) in.mn = in.pf;
    }
    return in;
}

int64_t growthCapacity(const ColumnInput& in, int64_t available) {
    if (!in.flexible) return 0;
    // At least 1 whenever the maximum leaves room: pf 50 with 300 available and mx 10000 gives
    // 250, and with 40 available it gives 1.
    return std::max<int64_t>(0, std::min(std::max(available, in.pf + 1), in.mx) - in.pf);
}

int64_t shrinkCapacity(const ColumnInput& in) {
    return std::max<int64_t>(0, in.pf - in.mn);
}

} // namespace

ColumnTotals arrangeColumnRecords(std::span<ListColumn> columns, const ColumnArrangeParams& p, bool place) {
    const bool equal = isEqualDistribution(p.distribution);
    const int64_t S = p.spacing;
    const int64_t W = p.available;

    // The largest limits, which equal distributions give every column.
    ColumnInput largest;
    int64_t n = 0;
    for (const ListColumn& c : columns) {
        if (c.flags & ColumnFlags::Hidden) continue;
        const ColumnInput in = inputOf(c, p);
        largest.mn = n == 0 ? in.mn : std::max(largest.mn, in.mn);
        largest.pf = n == 0 ? in.pf : std::max(largest.pf, in.pf);
        largest.mx = n == 0 ? in.mx : std::max(largest.mx, in.mx);
        ++n;
    }
    largest.flexible = p.distribution == LayoutDistribution::EqualAvailable;

    auto effective = [&](const ListColumn& c) {
        if (!equal) return inputOf(c, p);
        ColumnInput in = largest;
        in.flexible = inputOf(c, p).flexible;
        return in;
    };

    int64_t minTotal = 0, prefTotal = 0, maxTotal = 0, G = 0, R = 0;
    if (equal) {
        minTotal = n * (largest.mn + S) - S;
        prefTotal = n * (largest.pf + S) - S;
        maxTotal = n * (largest.mx + S) - S;
        if (p.distribution == LayoutDistribution::EqualAvailable) G = n * growthCapacity(largest, W);
        R = n * shrinkCapacity(largest);
    } else {
        for (const ListColumn& c : columns) {
            if (c.flags & ColumnFlags::Hidden) continue;
            const ColumnInput in = inputOf(c, p);
            minTotal += in.mn;
            prefTotal += in.pf;
            maxTotal += in.mx;
            G += growthCapacity(in, W);
            R += shrinkCapacity(in);
        }
        if (n > 0) {
            minTotal += S * (n - 1);
            prefTotal += S * (n - 1);
            maxTotal += S * (n - 1);
        }
    }
    // Without visible columns the equal formula gives -S, which must not reach the caller.
    if (n == 0) minTotal = prefTotal = maxTotal = 0;
    const ColumnTotals totals{saturate32(minTotal), saturate32(prefTotal), saturate32(maxTotal)};
    if (!place) return totals;

    int64_t O = std::max<int64_t>(0, prefTotal - W);
    int64_t F = std::max<int64_t>(0, W - prefTotal);
    const bool adaptive = p.sizingClass == ColumnSizingClass::Adaptive;

    // Sizes first (kept in `width`), positions after.
    int64_t E = 0;
    double Ew = 0.0;
    for (ListColumn& c : columns) {
        if (c.flags & ColumnFlags::Hidden) continue;
        const ColumnInput in = effective(c);
        int64_t size = in.pf;
        if (O > 0 && R > 0) {
            const int64_t cap = shrinkCapacity(in);
            // Each share is taken of what is still left, so rounding errors pass to later columns
            // and the last one with capacity settles the rest. O 10 over three capacities of 30 is
            // taken as 3, 4 and 3.
            const int64_t before = R;
            R -= cap;
            const int64_t take = std::min(cap, roundHalfAway(double(cap) / double(before) * double(O)));
            O -= take;
            size -= take;
        } else if (F > 0 && G > 0 && in.flexible) {
            const int64_t cap = growthCapacity(in, W);
            const int64_t before = G;
            G -= cap;
            const int64_t give = std::min(cap, roundHalfAway(double(cap) / double(before) * double(F)));
            F -= give;
            size += give;
        }
        c.width = saturate32(size);
        if (adaptive && in.flexible) {
            E += size + S;
            Ew += double(size + S) * c.weight;
        }
    }

    if (!adaptive) {
        int64_t x = 0;
        for (ListColumn& c : columns) {
            if (c.flags & ColumnFlags::Hidden) continue;
            c.x = saturate32(x);
            x += int64_t(c.width) + S;
        }
        return totals;
    }

    // Scales the weights so that the flexible columns together keep their total E: two of 100 with
    // S 0 and weights 1 and 3 give E 200, Ew 400 and h 0.5, so 50 and 150.
    const double h = (Ew >= 0.001 && E > 0) ? double(E) / Ew : 1.0;
    double v = 0.0;
    for (ListColumn& c : columns) {
        if (c.flags & ColumnFlags::Hidden) continue;
        double extent = double(int64_t(c.width) + S);
        if (effective(c).flexible) extent *= c.weight * h;
        // Both edges are rounded from the running sum, so errors do not add up: two extents of
        // 33.5 with S 4 give x 0, width 30 and x 34, width 29.
        const int64_t x = roundHalfAway(v);
        v += extent;
        c.x = saturate32(x);
        c.width = saturate32(roundHalfAway(v) - x - S);
    }
    return totals;
}

} // namespace qz
