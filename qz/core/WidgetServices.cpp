// Tree predicates, the selector-filter test, the tooltip of a widget and the reset for reuse.
#include "qz/core/WidgetServices.h"

#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/AttributeSet.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetConnection.h"
#include "qz/core/WidgetListener.h"
#include "qz/css/StyleAnimationStates.h"
#include "qz/css/StyleContext.h"

namespace qz {

namespace {

// A null entry counts as not live. The widget's own flag is tested first, then its parent chain
// through isDying, which answers false for the null parent of a root.
bool isLiveMember(const QZWidget* w) {
    return w && !(w->getFlags() & WidgetFlags::Dying) && !isDying(w->getParent());
}

} // namespace

// The walk starts at `b` itself, so a non-null widget counts as its own ancestor. A null on either
// side gives false, because the loop never compares a null `b`.
bool isAncestorOf(const QZWidget* a, const QZWidget* b) {
    for (; b; b = b->getParent()) {
        if (a == b) return true;
    }
    return false;
}

bool isLogicalAncestorOf(const QZWidget* a, const QZWidget* b) {
    for (; b; b = b->getLogicalParent()) {
        if (a == b) return true;
    }
    return false;
}

bool isDying(const QZWidget* widget) {
    return widget && widget->isDyingInTree();
}

bool isEnabledInTree(const QZWidget* widget) {
    return widget && !widget->isDisabledInTree();
}

// Compares addresses along the list and never dereferences `listener`, so the cost grows with the
// number of linked listeners.
bool hasListener(const QZWidget* widget, const WidgetListener* listener) {
    if (!widget || !listener) return false;
    for (const WidgetListener* l = widget->getListeners().first(); l; l = l->nextInList()) {
        if (l == listener) return true;
    }
    return false;
}

bool hasLiveChildren(const QZWidget* widget) {
    // A dying ancestor makes the whole subtree dying, so this check has to come first; after it,
    // testing each child's own flag is enough.
    if (!widget || isDying(widget)) return false;
    for (const QZWidget* child = widget->firstChild(); child; child = child->nextInList()) {
        if (!(child->getFlags() & WidgetFlags::Dying)) return true;
    }
    return false;
}

bool hasLiveMember(std::span<QZWidget* const> first, std::span<QZWidget* const> second) {
    for (const QZWidget* w : first) {
        if (isLiveMember(w)) return true;
    }
    for (const QZWidget* w : second) {
        if (isLiveMember(w)) return true;
    }
    return false;
}

bool isShowFocus() {
    UIContext* context = currentUIContext();
    return context && (context->pointerFlags & PointerFlags::ShowFocus);
}

bool isInChildInsertion() {
    UIContext* context = currentUIContext();
    return context && context->treeChangeGuard != 0;
}

// A true result means a possible match, not a certain one, since different ids can share a bit:
// 0x01 and 0x41 both have low six bits of 1 and select bit 1 of the mask.
bool matchesSelectorFilter(const css::WidgetStyleKey& ids, uint64_t typeMask, uint64_t idMask,
                           uint64_t classMask) {
    if (ids.type != 0 && (typeMask & css::keyMaskBit(ids.type))) return true;
    if (ids.id != 0 && (idMask & css::keyMaskBit(ids.id))) return true;
    for (int group = 0; group < 2; ++group) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t c = ids.classes[group * 4 + i];
            // A zero ends its group of four, not the scan. With classes {5, 0, 0, 0, 9, 0, 0, 0},
            // the first group stops at index 1 and the second still tests 9 at index 4. Classes
            // must therefore be packed at the front of each group.
            if (c == 0) break;
            if (classMask & css::keyMaskBit(c)) return true;
        }
    }
    return false;
}

void QZWidget::setTooltip(const jx::ImmutableString& text) {
    ToolkitContext* toolkit = toolkitContext();
    if (text.empty()) {
        // The flag lets a widget without a tooltip return before the toolkit is asked. It is
        // cleared even when there is no toolkit, so getTooltip then answers false.
        if (!(flags2 & WidgetFlags2::HasTooltip)) return;
        if (toolkit) toolkit->removeTooltip(this);
        flags2 &= ~WidgetFlags2::HasTooltip;
        return;
    }
    if (!toolkit) return;
    toolkit->setTooltip(this, text);
    // A full pool stores nothing, and the flag stays as it was.
    if (toolkit->findTooltip(this)) flags2 |= WidgetFlags2::HasTooltip;
}

bool QZWidget::getTooltip(TooltipInfo* out) const {
    if (!(flags2 & WidgetFlags2::HasTooltip)) return false;
    // With a null `out` the answer rests on the flag alone; with a non-null one the text must also
    // be found and not empty.
    if (!out) return true;
    const jx::ImmutableString* text = getTooltipEntry(this);
    out->text = text ? *text : jx::ImmutableString();
    return !out->text.empty();
}

// Shared per-context resources go first, then the widget's own handles and state, and the style
// last. Without a current UI context the first part is skipped and the rest still runs.
void resetForReuse(QZWidget* w) {
    if (!w) return;
    if (UIContext* context = currentUIContext()) {
        // The context must not go on treating the widget as focused, hovered or captured once it
        // stands for another row.
        if (context->focused == w) context->focused = nullptr;
        if (context->hovered == w) context->hovered = nullptr;
        if (context->captured == w) context->captured = nullptr;
        context->markChainsDirty(w);
        if (w->getFlags() & WidgetFlags::TouchHeld) context->touchSlots.removeWidget(w);
        context->widgetAnimations.abortWidgetAnimations(w);
        // 0xFFFF marks no retained list. Storing it after the release keeps a second reset from
        // releasing the same handle again.
        if (w->retainedListHandle != 0xFFFF) {
            context->retainedLists.release(w->retainedListHandle);
            w->retainedListHandle = 0xFFFF;
        }
    }
    w->releaseLayoutParams();
    // -1 marks no transform. The test must precede the cast, which would turn -1 into 65535 and
    // release that handle.
    if (w->renderTransformHandle != -1)
        RenderTransform::release(static_cast<uint16_t>(w->renderTransformHandle));
    w->renderTransformHandle = -1;
    connection_pool::release(w->connectionHandle);
    w->connectionHandle = 0xFFFF;
    w->setState(0);
    css::releaseWidgetAnimationStates(w);
    w->paintedStateKey = 0;
    w->paintedKeyValid = false;

    css::WidgetStyleKey& key = w->styleKey;
    // Attributes or a single non-zero class are enough to enter the block below; a row with
    // neither keeps its style key and avoids the cost of a restyle.
    bool hasClasses = key.hasAttributes();
    for (uint32_t c : key.classes)
        hasClasses = hasClasses || c != 0;
    if (hasClasses) {
        for (uint32_t& c : key.classes)
            c = 0;
        if (key.context) key.context->filters.clearMatchCaches();
        w->cssClassText = jx::ImmutableString();
        AttributeSet::release(key);
        w->invalidateStyle();
        // Rules can select children through their parent's classes, so losing the classes here can
        // change the children's style as well.
        if (w->firstChild()) {
            w->changeFlags(WidgetFlags::RestyleChildren, 0);
            if (w->state & StyleMarkBits::ClassInRules) w->state |= StyleMarkBits::Pending;
        }
        w->updateStyleFlags();
    }
    // A state variant may have left its padding behind; a restyle pending above re-applies it anyway.
    if (!(w->getFlags2() & WidgetFlags2::CustomPadding)) w->applyCssPadding(w->defaultStyleEntry());
}

} // namespace qz
