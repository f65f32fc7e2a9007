// The knob's readout window and where it goes.
#include "qz/audio/widgets/QZKnobTooltip.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/QZKnob.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// Logical pixels between the knob and its readout.
constexpr double kReadoutGap = 10.0;
// Puts the readout on the knob's chosen side and keeps it inside the parent. updatePlacement lets
// the base class place the window first, then overrides the position through placeReadout, which
// works from its arguments alone. A side without a constant here, such as 2, ends up below.
constexpr uint8_t kSideAuto = 0, kSideAbove = 1, kSideLeft = 3, kSideRight = 4;

} // namespace

QZKnobTooltip::QZKnobTooltip(QZWidget* owner) : QZTooltip(owner) {
    addCssClass(jx::hashId("knob-readout"));
    setFadeFlag(true);
}

jx::RectT<int32_t> QZKnobTooltip::placeReadout(const jx::RectT<int32_t>& anchor, int32_t w, int32_t h,
                                               int32_t gap, uint8_t side, int32_t W, int32_t H) {
    // The inner max keeps the clamp's bounds in order when the readout is taller than the parent;
    // it then sits at 0.
    const auto clampY = [&](int32_t y) { return H > 0 ? std::clamp(y, 0, std::max(0, H - h)) : y; };
    if (side == kSideLeft || side == kSideRight) {
        const int32_t leftX = anchor.x - w - gap, rightX = anchor.x + anchor.w + gap;
        int32_t x = side == kSideLeft ? leftX : rightX;
        if (W > 0) {
            // A side without room flips to the other: anchor.x 20, w 60 and gap 10 give -50, so
            // the right is taken. The clamp settles it when neither side fits.
            if (x < 0) x = rightX;
            if (x + w > W) x = leftX;
            x = std::clamp(x, 0, std::max(0, W - w));
        }
        return {x, clampY(anchor.y + (anchor.h - h) / 2), w, h};
    }
    const int32_t below = anchor.y + anchor.h + gap, above = anchor.y - gap - h;
    // Auto leaves this place only if it would overrun the parent and the place above fits whole.
    int32_t y = below;
    if (side == kSideAbove)
        y = above;
    else if (side == kSideAuto && H > 0 && below + h > H && above >= 0)
        y = above;
    int32_t x = anchor.x + (anchor.w - w) / 2;
    if (W > 0) x = std::clamp(x, 0, std::max(0, W - w));
    return {x, clampY(y), w, h};
}

void QZKnobTooltip::updatePlacement(bool animate) {
    QZTooltip::updatePlacement(animate);
    QZWidget* owner = getTarget();
    QZWidget* parent = getParent();
    if (!parent || !owner) return;
    const jx::RectT<int32_t> ownerRect = owner->getRect();
    const jx::RectT<int32_t> anchor = owner->convertRectToRoot({0, 0, ownerRect.w, ownerRect.h});
    const auto gap = int32_t(std::trunc(getDpiRatio().scaleDouble(kReadoutGap)));
    const auto* knob = typedCast<QZKnob>(owner);
    const uint8_t side = knob ? knob->getTooltipSide() : kSideAuto;
    // Read after the base call, so the size is the one that call left.
    const jx::RectT<int32_t> r = getRect();
    setRect(placeReadout(anchor, r.w, r.h, gap, side, parent->getRect().w, parent->getRect().h));
}

} // namespace qz
