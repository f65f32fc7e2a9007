// State changes and the small widget services: the state setter and what it restyles, the explicit font,
// the fade and paint-cache flags, the gravity distances, the inherited item reference and the tooltip.
#include "qz/core/QZWidget.h"

#include "qz/core/RenderTransform.h"
#include "qz/core/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

namespace qz {

// The computed style's state masks come with the style attach; until a widget has a computed style
// nothing of it depends on state. A widget with one is restyled whenever a watched bit may have changed.
void QZWidget::restyleIfStateMatters(uint32_t bits) {
    if (!styleKey.styleNode || !bits) return;
    invalidateStyle();
}

void QZWidget::updateStyleForState(uint32_t oldState, uint32_t newState, bool) {
    if (!styleKey.styleNode || oldState == newState) return;
    invalidate(3, true);
}

void QZWidget::invalidateSiblingsForState(uint32_t changedBits) {
    if (!styleKey.styleNode || !changedBits) return;
    if (QZWidget* next = nextInList()) next->invalidatePaint();
}

void QZWidget::setState(uint32_t bits) {
    bits &= StateBits::Mask;
    const uint32_t old = state & StateBits::Mask;
    if (bits == old) return;
    state = (state & ~StateBits::Mask) | bits;
    invalidatePaint();
    if (flags & WidgetFlags::StateTransitions) updateStyleForState(old, bits, true);
    restyleIfStateMatters(old ^ bits);
    invalidateSiblingsForState(old ^ bits);
}

bool QZWidget::isDisabledInTree() const noexcept {
    for (const QZWidget* w = this; w; w = w->parent) {
        if (w->state & StateBits::Disabled) return true;
    }
    return false;
}

uint32_t QZWidget::computeWidgetState(const QZWidget* widget) { return getEffectiveState(widget, 0); }

bool QZWidget::setFont(FontDescription description) {
    if (description == explicitFont) return true;
    const bool hadFont = !explicitFont.isEmpty();
    explicitFont = description;
    if (hadFont != !description.isEmpty()) {
        // Walk the subtree while the inherited-font mark of the children changes.
        for (QZWidget* w = firstChild(); w; w = nextInTreeOrder(w, this, 0))
            w->parent->propagateFontFlag(w);
    }
    invalidateFont();
    return true;
}

void QZWidget::setFadeFlag(bool fade) {
    const bool old = (flags2 & WidgetFlags2::Fade) != 0;
    if (old == fade) return;
    flags2 ^= WidgetFlags2::Fade;
    if (opacity < 1.0f) invalidatePaint();
}

void QZWidget::setPaintCached(bool cached) {
    flags2 = cached ? (flags2 | WidgetFlags2::PaintCached) : (flags2 & ~WidgetFlags2::PaintCached);
    if (cached || retainedListHandle == 0xFFFF) return;
    if (UIContext* context = currentUIContext()) context->retainedLists.release(retainedListHandle);
    retainedListHandle = 0xFFFF;
}

void QZWidget::getMarginsByGravity(const QZWidget* widget, int32_t out[4]) {
    const jx::RectT<int32_t> r = widget->rect;
    const int32_t pw = widget->parent ? widget->parent->rect.w : r.w;
    const int32_t ph = widget->parent ? widget->parent->rect.h : r.h;
    const uint32_t g = widget->getGravity();
    auto axis = [](bool start, bool end, int32_t pos, int32_t size, int32_t parentSize, int32_t& a, int32_t& b) {
        if (start && end) {
            a = pos;
            b = parentSize - size - pos;
        } else if (end) {
            a = parentSize - pos;
            b = parentSize - size - pos;
        } else {
            a = pos;
            b = pos + size;
        }
    };
    axis(g & Gravity::Left, g & Gravity::Right, r.x, r.w, pw, out[0], out[2]);
    axis(g & Gravity::Top, g & Gravity::Bottom, r.y, r.h, ph, out[1], out[3]);
}

ItemIndex QZWidget::findItemReference(const QZWidget* widget) {
    for (const QZWidget* w = widget; w; w = w->getLogicalParent()) {
        const ItemIndex index = w->getItemReference();
        if (index.item && index.row >= 0) return index;
    }
    return {};
}

const jx::ImmutableString* QZWidget::getTooltipEntry(const QZWidget* widget) {
    if (!widget || !(widget->flags2 & WidgetFlags2::HasTooltip)) return nullptr;
    return toolkitContext()->findTooltip(widget);
}

jx::Vec2T<int32_t> QZWidget::scaleByAncestorExtent(jx::Vec2T<double> amount, const QZWidget* widget,
                                                  jx::Vec2T<int32_t> limit) {
    int32_t w = limit.x;
    int32_t h = limit.y;
    for (const QZWidget* a = widget ? widget->parent : nullptr; a; a = a->parent) {
        const int32_t pw = a->rect.w - a->padding[0] - a->padding[2];
        const int32_t ph = a->rect.h - a->padding[1] - a->padding[3];
        if (pw <= 0) continue;
        if (pw < w && ph > 0) w = pw;
        if (ph > 0 && ph < h) h = ph;
    }
    const double ui = toolkitContext()->settings.uiScale;
    return {roundToInt32(amount.x * ui * (w > 0 ? w : 1)), roundToInt32(amount.y * ui * (h > 0 ? h : 1))};
}

QZWidget* QZWidget::findZoomableAncestor(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->parent) {
        const ZoomInfo zoom = w->getZoom();
        const bool lower = zoom.z[0] < zoom.z[1];
        const bool upper = zoom.z[4] > zoom.z[3];
        if (zoom.linked ? (lower && upper) : (lower || upper)) return w;
    }
    return nullptr;
}

void QZWidget::removeKineticScroller(QZWidget* widget) {
    if (!widget || !(widget->flags2 & WidgetFlags2::HasKineticScroller)) return;
    if (UIContext* context = currentUIContext()) context->kineticScroll.removeWidget(widget);
}

} // namespace qz
