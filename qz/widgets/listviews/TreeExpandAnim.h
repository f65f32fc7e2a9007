// qz::TreeExpandAnim: the animation that reveals or hides one tree item's subtree gradually, at an even pixel
// speed. The node state holds the revealed row count while it runs; the row engine shows and clips only the
// revealed rows. Also the arithmetic it rests on (reveal segments, the size factor, setting sanitising), kept
// free of widgets so that it can be checked on its own.
#pragma once

#include "qz/core/AnimationObject.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemReference.h"
#include "qz/widgets/listengine/HIndexMap.h"

#include <cstddef>
#include <cstdint>

namespace qz {

class QZTreeView;
class QZVirtualTreeRow;

// A run of rows inside a subtree and the pixels it takes; lists of them map a fractional row position to a
// pixel position and back.
struct RevealSegment {
    double rows = 0.0;
    double pixels = 0.0;
};

// Pixels of the first `rows` rows; rows past the last segment count `estimate` (at least 1) each.
double revealPixels(const RevealSegment* segments, size_t count, double rows, double estimate);
// Rows at pixel height `pixels`, never more than `limit`; each segment counts at least 1 px.
double revealRows(const RevealSegment* segments, size_t count, double pixels, double estimate, double limit);
// How much of the base duration a reveal of `rows` rows takes: rows' height over the viewport, 0.5..1.
double expandSizeFactor(double estimate, double rows, double viewport);
// The UI context's default animation duration (0.25 s without a context).
double defaultListAnimationDuration();
// A duration setting: non-finite values count as 0 (so the default applies); stored values stay as set.
double usableDuration(double seconds);
// Rows of `rowHeight` fitting in `viewports` viewport heights; 0 when the setting removes the cap (0 or less,
// or not finite). Saturates to the int range.
int32_t capRowsFitting(double viewports, double viewport, double rowHeight);

// One frame of the reveal in pixel space: from `shown` rows (of `total` animated ones) towards the end (all
// rows when expanding, none when collapsing) at eased progress `p`. The pixels move linearly between where
// the last frame left them and the goal, so rows of different heights appear at an even pace. Answers the
// rows to show; `startPixelProgress` and `lastPixelTarget` carry the state between frames (a negative target
// restarts from `shown`).
// Capped reveals, progress outside 0..1 (overshooting easings) and empty subtrees move in rows instead,
// clamped to 0..total.
double interpolateRevealRows(const RevealSegment* segments, size_t count, double estimate, double total,
                             double shown, double p, bool expanding, bool capped, double& startPixelProgress,
                             double& lastPixelTarget);
// The progress at which `rows` of `total` rows show (pixel share when uncapped with segments).
double revealProgressOf(const RevealSegment* segments, size_t count, double estimate, double total,
                        double rows, bool expanding, bool capped);
// The clip height of `revealed` rows, in whole pixels.
int32_t revealClipHeight(const RevealSegment* segments, size_t count, double revealed, double estimate);
// The duration of a reveal from `startProgress`: the size-scaled share of `base`, at least the time the
// pixels still to move take at one viewport per `base` (when segments are given, i.e. uncapped).
double expandAnimationDuration(double base, double startProgress, bool expanding, double totalRows,
                               double estimate, double viewport, const RevealSegment* segments, size_t count,
                               double total, double shown);

// What an animating container reports to the row engine.
struct TreeExpandState {
    double revealed = 0.0; // rows shown now
    double animated = 0.0; // rows the animation moves (fewer than total when capped)
    double total = 0.0;    // the subtree's visible rows
    bool expanding = false;
    bool capped = false;
    bool fromEnd = false; // drawer: the last rows show first
    bool loading = false;
    bool valid = false;
};

class TreeExpandAnim : public AnimationObject {
    QZOBJECT(TreeExpandAnim, AnimationObject)

public:
    static constexpr double kNoPixelTarget = -1.0;

    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    ItemReference item;
    WidgetSafePtrT<QZVirtualTreeRow> row;
    WidgetSafePtrT<QZTreeView> view;
    QZTreeView* owner = nullptr; // the view that listed it; ends it when the weak pointers are cleared
    NodeRef node;
    uint8_t expanding = 0;
    double totalRows = 0.0;
    double capRows = 0.0;
    double startProgress = 0.0;
    double lastUpdateTime = 0.0;
    int32_t counterSnapshot = 0;
    double startPixelProgress = 0.0;
    double lastPixelTarget = kNoPixelTarget;
    uint8_t overshoot = 0;
    uint8_t restarting = 0;
    uint8_t scrollBackOnEnd = 0;
    int32_t scrollBackY = 0;
};

} // namespace qz
