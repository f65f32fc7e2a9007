/*
 * Works out track sizes along one grid axis in four passes over the same GridTrackState span, each
 * building on what the one before left there. Initialising sets a starting base and, for a fixed
 * maximum, a growth limit; the two item passes raise both from the children's minimum and
 * preferred sizes; the last pass turns them into final sizes. While a track's unbounded flag is
 * set its growth is a mere placeholder, so code here tests the flag before trusting the number.
 * Columns and rows share the code through AxisView.
 */
#include "qz/widgets/GridTrackSizing.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

using Kind = GridTrackSizeKind;

struct AxisView {
    GridAxis axis;
    int32_t start(const GridItem& item) const {
        return axis == GridAxis::Columns ? item.columnStart : item.rowStart;
    }
    int32_t end(const GridItem& item) const {
        return axis == GridAxis::Columns ? item.columnEnd : item.rowEnd;
    }
    float minimum(const GridItem& item) const {
        return float(axis == GridAxis::Columns ? item.size.minWidth : item.size.minHeight);
    }
    float preferred(const GridItem& item) const {
        return float(axis == GridAxis::Columns ? item.size.prefWidth : item.size.prefHeight);
    }
};

// The first value replaces the placeholder 0 and clears the flag; later values can only raise the
// limit. Preferred widths 40 and then 25 leave 40.
void raiseGrowth(GridTrackState& track, float value) {
    track.growth = track.unbounded ? value : std::max(track.growth, value);
    track.unbounded = false;
}

void growthAtLeastBase(std::span<GridTrackState> tracks) {
    for (GridTrackState& t : tracks)
        if (!t.unbounded && t.growth < t.base) t.growth = t.base;
}

// An unbounded track counts with its base, the one size known for it so far.
float limitOf(const GridTrackState& t) {
    return t.unbounded ? t.base : t.growth;
}

} // namespace

void initGridTracks(std::span<GridTrackState> tracks, std::span<const GridTrack> templateTracks,
                    const GridTrack& implicitTrack) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        GridTrackState& t = tracks[i];
        // Clears position, frozen and any sizes of an earlier pass, so the same span can be used
        // again.
        t = {};
        t.track = i < templateTracks.size() ? templateTracks[i] : implicitTrack;
        t.base = t.track.minimum.kind == Kind::Length ? t.track.minimum.value : 0.0f;
        // Flexible and fit-content maximums count as unbounded too, although they carry a value:
        // that value is a share or a cap, not a limit to start from.
        t.unbounded = t.track.maximum.kind != Kind::Length;
        t.growth = t.unbounded ? 0.0f : t.track.maximum.value;
    }
}

void addSingleSpanContributions(std::span<GridTrackState> tracks, std::span<const GridItem> items,
                                GridAxis axis) {
    const AxisView view{axis};
    for (const GridItem& item : items) {
        const int32_t s = view.start(item);
        // Skips items that have no place yet (start -1), span several tracks or start past the
        // last track.
        if (s < 0 || view.end(item) != s + 1 || size_t(s) >= tracks.size()) continue;
        GridTrackState& t = tracks[size_t(s)];
        switch (t.track.minimum.kind) {
        case Kind::Auto:
        case Kind::MinContent:
            t.base = std::max(t.base, view.minimum(item));
            break;
        case Kind::MaxContent:
            t.base = std::max(t.base, view.preferred(item));
            break;
        default:
            break;
        }
        switch (t.track.maximum.kind) {
        case Kind::Auto:
        case Kind::MaxContent:
            raiseGrowth(t, view.preferred(item));
            break;
        case Kind::MinContent:
            raiseGrowth(t, view.minimum(item));
            break;
        case Kind::FitContent:
            // The cap holds the limit down, not the base: with cap 200 and preferred 300 the limit
            // is 200, but a base already at 250 lifts it to 250 at the end.
            raiseGrowth(t, std::min(t.track.maximum.value, view.preferred(item)));
            break;
        default:
            break;
        }
    }
    growthAtLeastBase(tracks);
}

void distributeSpanningItems(std::span<GridTrackState> tracks, std::span<const GridItem> items, GridAxis axis,
                             float gap) {
    const AxisView view{axis};
    for (const GridItem& item : items) {
        const int32_t s = view.start(item);
        // Clipping keeps subspan inside the tracks; an item starting past them gets a negative
        // length and is skipped below.
        const int32_t e = std::min<int32_t>(view.end(item), int32_t(tracks.size()));
        if (s < 0 || e - s <= 1) continue;
        const std::span<GridTrackState> spanned = tracks.subspan(size_t(s), size_t(e - s));
        const float k = float(spanned.size());
        const float gaps = gap * (k - 1.0f);

        float sum = 0.0f;
        int32_t intrinsicMinimums = 0;
        for (const GridTrackState& t : spanned) {
            sum += t.base;
            intrinsicMinimums += t.track.minimum.kind != Kind::Length;
        }
        // The lack goes to the tracks without a fixed minimum, or to all when the span is uniform.
        // Minimum 100 over bases 30 and 20 with gap 10 lacks 40: two auto tracks get 20 each,
        // while an auto track beside a fixed one takes all 40. Later items see the raised bases.
        if (const float need = view.minimum(item) - (gaps + sum); need > 0.0f) {
            const bool all = intrinsicMinimums == 0 || intrinsicMinimums == int32_t(spanned.size());
            const float share = need / (all ? k : float(intrinsicMinimums));
            for (GridTrackState& t : spanned)
                if (all || t.track.minimum.kind != Kind::Length) t.base += share;
        }

        sum = 0.0f;
        int32_t intrinsicMaximums = 0;
        for (const GridTrackState& t : spanned) {
            sum += limitOf(t);
            intrinsicMaximums += t.track.maximum.kind != Kind::Length;
        }
        if (const float need = view.preferred(item) - (gaps + sum); need > 0.0f) {
            const bool all = intrinsicMaximums == 0 || intrinsicMaximums == int32_t(spanned.size());
            const float share = need / (all ? k : float(intrinsicMaximums));
            for (GridTrackState& t : spanned) {
                if (!all && t.track.maximum.kind == Kind::Length) continue;
                // Adding to limitOf rather than growth makes an unbounded track start from its
                // base; from here on its limit is known.
                t.growth = limitOf(t) + share;
                t.unbounded = false;
            }
        }
    }
    growthAtLeastBase(tracks);
}

namespace {

bool isFlex(const GridTrackState& t) {
    return t.track.maximum.kind == Kind::Flex;
}

// Freezes every unfrozen fr track whose base exceeds its share; answers whether any froze. The fr sum is
// recounted over the tracks still sharing, so that no float residue survives every track freezing.
bool freezeRound(std::span<GridTrackState> tracks, float unit, double& flexSum, double& remaining) {
    bool froze = false;
    flexSum = 0.0;
    for (GridTrackState& t : tracks) {
        if (!isFlex(t) || t.frozen) continue;
        // With 400 free and two 1fr tracks of base 300 and 0, the unit is 200, so the first
        // freezes at 300 and the second is left with 100.
        if (t.base > t.track.maximum.value * unit) {
            t.frozen = true;
            t.growth = t.base;
            t.unbounded = false;
            remaining -= t.base;
            froze = true;
            continue;
        }
        flexSum += t.track.maximum.value;
    }
    return froze;
}

} // namespace

void expandFlexibleTracks(std::span<GridTrackState> tracks, float available, float gap) {
    // The size test also keeps size() - 1 from wrapping around when there are no tracks.
    double used = tracks.size() >= 2 ? double(gap) * double(tracks.size() - 1) : 0.0;
    double flexSum = 0.0;
    for (GridTrackState& t : tracks) {
        t.frozen = false;
        if (isFlex(t)) {
            flexSum += t.track.maximum.value;
            continue;
        }
        // Tracks that are not flexible reach their full limit before any fr track gets space, even
        // if that exceeds what is available.
        if (!t.unbounded) t.base = t.growth;
        used += t.base;
    }
    if (flexSum <= 0.0) {
        for (GridTrackState& t : tracks) {
            if (t.unbounded) {
                t.growth = t.base;
                t.unbounded = false;
            } else {
                t.base = t.growth;
            }
        }
        return;
    }
    // When the other tracks use up everything the unit is 0, and an fr track with a positive base
    // freezes at that base.
    const double free = std::max(0.0, double(available) - used);
    double remaining = free;
    float unit = float(free / flexSum);
    for (int round = 0; round < 2; ++round) {
        if (!freezeRound(tracks, unit, flexSum, remaining)) break;
        if (flexSum <= 0.0) break;
        unit = float(remaining / flexSum);
    }

    size_t last = tracks.size();
    for (size_t i = 0; i < tracks.size(); ++i) {
        GridTrackState& t = tracks[i];
        if (!isFlex(t) || t.frozen || t.base > t.track.maximum.value * unit) continue;
        const float size = std::floor(t.track.maximum.value * unit);
        t.base = t.growth = size;
        t.unbounded = false;
        remaining -= size;
        last = i;
    }
    // The whole pixels the floors left go one each to the last fr tracks.
    double leftover = last < tracks.size() ? std::floor(remaining) : 0.0;
    // Three 1fr tracks in 100 pixels floor to 33 each, and the last becomes 34. If no track was
    // shared out, last equals size() and leftover is 0, which ends the loop before tracks[size()]
    // is touched.
    for (size_t i = last + 1; i-- > 0 && leftover >= 1.0;) {
        GridTrackState& t = tracks[i];
        if (!isFlex(t) || t.frozen || t.base > t.track.maximum.value * unit) continue;
        t.base += 1.0f;
        t.growth = t.base;
        leftover -= 1.0;
    }
    // A track whose base outgrew its share only after the last recount keeps that base.
    for (GridTrackState& t : tracks) {
        t.growth = t.base;
        t.unbounded = false;
    }
}

} // namespace qz
