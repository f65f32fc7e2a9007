// DPI scale and fonts of widgets: the scale change of a subtree, and the resolution of each widget's
// effective font from explicit fonts, its CSS font and inheritance.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/css/StyleContext.h"

#include <algorithm>

namespace qz {

namespace {

// A font with all five parts needs nothing from ancestors or styles, which lets getFontDescription
// stop early.
bool isComplete(const FontDescription& d) {
    return d.family != FontDescription::kNoFamily && FontSpec::weight(d.word) != 0 &&
           FontSpec::style(d.word) != 0 && FontSpec::stretch(d.word) != 0 && d.sizeQuarterPixels() != 0;
}

// The description with its size × scale (limited to 16383.75 px, truncated to quarter pixels).
FontDescription scaled(FontDescription d, float scale) {
    // A size of 0 means unset and must stay so, for applyDefaults to fill it in later.
    if (d.sizeQuarterPixels() != 0) d.scale(scale);
    return d;
}

} // namespace

bool QZWidget::setScaleFactor(float newScale, bool force) {
    if (!force && newScale == scale) return false;
    // The bit may already be set by an enclosing pass, so its former value is kept and put back at
    // the end instead of simply being cleared.
    const uint32_t barrier = flags2 & WidgetFlags2::PassBarrier;
    flags2 |= WidgetFlags2::PassBarrier;
    // Taken before the scale changes, since the padding may change with it and
    // onPaddingRectChanged is given the old rectangle.
    const jx::RectT<int32_t> oldPaddingRect = getPaddingRect();
    flags &= ~WidgetFlags::FontResolved;
    const float old = scale;
    scale = newScale;
    if (!(flags2 & WidgetFlags2::CustomPadding)) applyCssPadding(defaultStyleEntry());
    // The children are done before this widget's own handlers run, so those find the whole subtree
    // at the new scale.
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->setScaleFactor(getScaleFactor(), force);
    onScaleFactorChanged(old);
    onPaddingRectChanged(oldPaddingRect);
    flags |= WidgetFlags::NeedsPaint;
    invalidateLayoutLevel(3);
    flags2 = (flags2 & ~WidgetFlags2::PassBarrier) | barrier;
    return true;
}

FontDescription QZWidget::getCssFontDescription() const {
    FontDescription root = styleKey.context ? styleKey.context->rootStyle.font : FontDescription{};
    // The toolkit's default font steps in only if the style sheet's root has no font at all; a
    // partly filled one is returned as it is.
    if (root.isEmpty()) {
        if (UIContext* context = currentUIContext()) root = context->toolkit()->fonts.defaultDescription();
    }
    return scaled(root, getScaleFactor());
}

// Each source fills only what the earlier ones left unset: the explicit font, then the nearest
// ancestor's explicit font, the CSS font and finally the parent's resolved font. An explicit size
// of 12 at scale 2 gives 24 and still takes its family from the next source.
FontDescription QZWidget::getFontDescription(FontDescription parentFont,
                                             FontDescription explicitFontArg) const {
    const float s = getScaleFactor();
    FontDescription result = scaled(explicitFontArg, s);
    if (isComplete(result)) return result;
    const bool inherits = !(flags2 & WidgetFlags2::InheritFontOff);
    if (inherits && (flags2 & WidgetFlags2::AncestorHasFont)) {
        for (const QZWidget* a = parent; a; a = a->getParent()) {
            if (!a->explicitFont.isEmpty()) {
                // Explicit fonts are stored unscaled, so the ancestor's is scaled here with this
                // widget's factor.
                result.applyDefaults(scaled(a->explicitFont, s));
                return result;
            }
            // Tested after the ancestor's own font: a widget that does not inherit still hands its
            // own font down, but nothing from above it.
            if (a->flags2 & WidgetFlags2::InheritFontOff) break;
        }
    }
    if (!cssFont.isEmpty()) {
        result.applyDefaults(scaled(cssFont, s));
        return result;
    }
    if (inherits) {
        // parentFont is already resolved and scaled. Scaling it again would turn 12 at scale 2
        // into 48 instead of 24.
        result.applyDefaults(parentFont);
        return result;
    }
    const FontDescription root = styleKey.context ? styleKey.context->rootStyle.font : FontDescription{};
    result.applyDefaults(scaled(root, s));
    return result;
}

void QZWidget::syncThreadFontAndScale() const {
    UIContext* context = currentUIContext();
    if (!context) return;
    context->currentScale = getScaleFactor();
    context->currentFont = resolvedFont;
}

void QZWidget::resolveFontFrom(FontDescription parentFont, bool force) {
    UIContext* context = currentUIContext();
    if (!context) return;
    const bool needed =
        force || !(flags & WidgetFlags::FontResolved) || (flags & WidgetFlags::DescendantFontDirty);
    if (!needed) return;
    syncThreadFontAndScale();
    resolveFontRecursive(parentFont, force);
}

void QZWidget::resolveFont() {
    UIContext* context = currentUIContext();
    if (!context) return;
    // A widget without a parent starts from the context's current font. It is passed by value,
    // because resolveFontFrom overwrites currentFont before resolving.
    resolveFontFrom(parent ? parent->resolvedFont : context->currentFont, false);
}

void QZWidget::resolveFontRecursive(FontDescription parentFont, bool force) {
    const bool descendantDirty = (flags & WidgetFlags::DescendantFontDirty) != 0;
    flags &= ~WidgetFlags::DescendantFontDirty;
    const uint32_t barrier = flags2 & WidgetFlags2::PassBarrier;
    flags2 |= WidgetFlags2::PassBarrier;
    bool changed = false;
    if (force || !(flags & WidgetFlags::FontResolved)) {
        const FontDescription resolved = getFontDescription(parentFont, explicitFont);
        // onFontChanged runs only for a real difference, and only then are all children forced to
        // resolve again.
        if (resolved != resolvedFont) {
            resolvedFont = resolved;
            onFontChanged();
            changed = true;
        }
        flags |= WidgetFlags::FontResolved;
    }
    int32_t childLevel = 0;
    bool childPaint = false;
    // Without a change here, just the children that are unresolved or have such descendants are
    // visited, so a clean subtree costs nothing.
    if (descendantDirty || changed) {
        for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
            if (child->isGone()) continue;
            const bool wanted = changed || !(child->flags & WidgetFlags::FontResolved) ||
                                (child->flags & WidgetFlags::DescendantFontDirty);
            if (!wanted) continue;
            child->resolveFontRecursive(resolvedFont, changed);
            childLevel = std::max(childLevel, child->getLayoutLevel());
            childPaint = childPaint || (child->flags & WidgetFlags::PaintMarks);
        }
    }
    flags2 = (flags2 & ~WidgetFlags2::PassBarrier) | barrier;
    if (childPaint) flags |= WidgetFlags::DescendantNeedsPaint;
    const int32_t level = getLayoutLevel();
    // Raises this widget to the highest level among the visited children. Own level 1 with a child
    // at 3 invalidates at 3, and own level 2 does so even with children at 0, but 1 with 1 does
    // nothing.
    if (level < childLevel || level >= 2) invalidate(std::max(level, childLevel), true);
    // Cleared a second time because handlers and children may have set it again during the pass.
    flags &= ~WidgetFlags::DescendantFontDirty;
}

void QZWidget::propagateFontInheritance() {
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        const uint32_t before = child->flags2 & WidgetFlags2::AncestorHasFont;
        propagateFontFlag(child);
        // Descends only where the child's bit changed; below an unchanged child the inherited bits
        // stay as they are.
        if ((child->flags2 & WidgetFlags2::AncestorHasFont) != before) child->propagateFontInheritance();
    }
}

} // namespace qz
