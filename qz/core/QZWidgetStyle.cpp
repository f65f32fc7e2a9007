// Style attach: the per-frame style pass that computes each dirty widget's style and feeds it into the
// widget (padding, borders and margins, position scheme, inherited text values, CSS font), the look-up of
// state variants, and the style context of a subtree.
#include "qz/core/QZWidget.h"

#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/qz_scroll_fade.h"
#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleWidgetHooks.h"
#include "qz/css/ValueHandles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

// The font of an entry, with the running font-size transition and keyframe animations of the widget
// applied. The copy lives in this frame only, not across the recursion of the style pass.
FontDescription animatedFontOf(QZWidget& widget, const css::StyleTable* table,
                               const css::ComputedStyle& entry) {
    const FontDescription plain{entry.fontWord, entry.fontFamily};
    // Without layoutAnimation on the table the animation sets are not even looked up, which keeps
    // the usual case cheap.
    if (!table || !table->layoutAnimation) return plain;
    const css::TransitionSet* transitions = css::transitionsOf(&widget, false);
    const css::AnimationSet* animations = css::animationsOf(&widget, false);
    if (!css::TransitionSet::find(transitions, 0, css::PropFontSize) &&
        !css::AnimationSet::differsFrom(animations, entry, 0))
        return plain;
    // The entry belongs to the table, so the moving values go into a copy. Transitions are applied
    // after animations and so write last.
    css::ComputedStyle copy = entry;
    css::AnimationSet::applyTo(animations, copy, 0);
    css::TransitionSet::applyTo(transitions, copy, 0);
    return {copy.fontWord, copy.fontFamily};
}

// Scales to device pixels and limits the result to 16 bits: 30000 at scale 2 is 60000 and becomes
// 32767, where a bare cast would wrap to a negative number.
int16_t scaledPadding(float css, float scale) {
    return static_cast<int16_t>(std::clamp(roundToInt32(double(css) * scale), -32768, 32767));
}

bool isAbsolute(const css::ComputedStyle& entry) {
    return entry.position == css::KwAbsolute || entry.position == css::KwFixed;
}

bool hasPositiveBorder(const css::ComputedStyle& entry) {
    return std::any_of(std::begin(entry.borderWidth), std::end(entry.borderWidth),
                       [](float w) { return w > 0; });
}

// Negative margins count as well, although getSkinMargins later raises them to 0.
bool hasMargin(const css::ComputedStyle& entry) {
    return std::any_of(std::begin(entry.margin), std::end(entry.margin), [](float m) { return m != 0; });
}

} // namespace

// --- Queries.

float QZWidget::cssBeforeWidth(const css::ComputedStyle* before) {
    // Only a fixed width in the normal flow takes room beside the content, so a missing entry and
    // a negative, percentage or absolutely positioned width give 0. The result is unscaled;
    // writeCssPadding applies the scale.
    if (!before || before->width < 0 || before->widthPercent || isAbsolute(*before)) return 0.0f;
    return before->width;
}

// Parent- bits are removed here and put back by getMatchState only where a table tests them. A
// hovered child also makes its parent match as hovered.
uint32_t QZWidget::styleStateKey(uint32_t effectiveState) noexcept {
    uint32_t key = effectiveState & StateBits::Mask & ~StateBits::ParentBits;
    if (effectiveState & StateBits::ChildHovered) key |= StateBits::Hovered;
    return key;
}

const css::ComputedStyle* QZWidget::findVariant(const css::StyleTable* table, uint32_t stateKey) {
    if (!table) return nullptr;
    return table->variant(table->variantIndex(stateKey));
}

// Both generations must match: the one last applied to the widget and the one of its node. Before
// the style pass has caught up, the entry queries return null rather than an outdated entry.
bool QZWidget::isStyleCurrent() const noexcept {
    const css::StyleTable* table = styleKey.styleNode;
    if (!table) return false;
    const uint32_t generation = styleKey.context ? styleKey.context->generation : table->generation;
    return styleKey.appliedGeneration == generation && styleKey.nodeGeneration == generation;
}

const css::ComputedStyle* QZWidget::defaultStyleEntry() const {
    return isStyleCurrent() ? styleKey.styleNode->variant(0) : nullptr;
}

// Falls back to the default entry when no rule depends on state, when there is no UI context or
// when no variant matches. Null means only that the style is not current, or that the table has no
// default entry.
const css::ComputedStyle* QZWidget::findStyleEntry(uint32_t effectiveState) const {
    if (!isStyleCurrent()) return nullptr;
    const css::StyleTable* table = styleKey.styleNode;
    if (table->relevantCount > 0 && currentUIContext()) {
        if (const css::ComputedStyle* variant = findVariant(table, styleStateKey(effectiveState)))
            return variant;
    }
    return table->variant(0);
}

const css::ComputedStyle* QZWidget::getCurrentStyleEntry() const {
    if (!isStyleCurrent()) return nullptr;
    return findStyleEntry(getEffectiveState(this, 0));
}

// Beside the style look-up it reads; the fade geometry and drawing stay with the rendering area.
ScrollFadeStyle getScrollFadeStyle(const QZWidget* widget) {
    if (!widget) return 0;
    double size = kDefaultScrollFadeSize;
    uint32_t color = kDefaultScrollFadeColor;
    if (const css::ComputedStyle* entry = widget->getCurrentStyleEntry()) {
        // A negative size means the entry sets none, so the default stays; 0 is a real value. Size
        // 20 at scale 1.5 gives 30.
        if (entry->scrollFadeSize >= 0.0f) size = entry->scrollFadeSize;
        if (entry->scrollFadeColorSet) color = entry->scrollFadeColor;
    }
    const double scaled = std::round(size * double(widget->getScaleFactor()));
    return makeScrollFadeStyle(int32_t(std::clamp(scaled, 0.0, 1.0e6)), color);
}

// Decides whether a change of entry needs layout or just paint. Besides values it compares whether
// the inherited text properties are set at all, since an entry that stops setting one takes the
// parent's value instead.
bool QZWidget::entriesDifferForLayout(const css::ComputedStyle& a, const css::ComputedStyle& b) {
    return a.layoutDiffers(b) || a.width != b.width || a.height != b.height ||
           a.widthPercent != b.widthPercent || a.heightPercent != b.heightPercent ||
           a.fontFamily != b.fontFamily || a.letterSpacingSet != b.letterSpacingSet ||
           a.wordSpacingSet != b.wordSpacingSet || a.lineHeightSet != b.lineHeightSet ||
           a.textTransformSet != b.textTransformSet;
}

// siblingStateBits is included because hovering this widget can restyle later siblings even if its
// own look stays the same.
bool QZWidget::styleDependsOnHover() const {
    if (flags3 & WidgetFlags3::RepaintOnAnyState) return true;
    const css::StyleTable* table = styleKey.styleNode;
    if (!table) return false;
    const uint32_t hover = StateBits::Hovered | StateBits::ChildHovered;
    return ((table->relevantStates | table->pseudoStates | table->siblingStateBits) & hover) != 0;
}

SkinMargins QZWidget::getBorderWidths() const {
    const css::ComputedStyle* entry = getCurrentStyleEntry();
    if (!entry) return {};
    const float s = getScaleFactor();
    // The entry keeps borders as top, right, bottom, left.
    return {scaledPadding(entry->borderWidth[3], s), scaledPadding(entry->borderWidth[0], s),
            scaledPadding(entry->borderWidth[1], s), scaledPadding(entry->borderWidth[2], s)};
}

SkinMargins QZWidget::getSkinExpand() const {
    // computeOwnStyle also sets HasBorder when the table reports differing border widths, so the
    // flag may be set while the current entry has no border; the widths then come out as 0.
    if (!(flags3 & WidgetFlags3::HasBorder)) return {};
    return getBorderWidths();
}

// Adds border and margin on each side, scaled separately. Border 2 and margin 8 at scale 1.5 give
// 3 + 12 = 15; a margin of -4 adds nothing and leaves 3.
SkinMargins QZWidget::getSkinMargins() const {
    SkinMargins m{};
    if (!(flags3 & (WidgetFlags3::HasBorder | WidgetFlags3::HasMargin))) return m;
    const css::ComputedStyle* entry = getCurrentStyleEntry();
    if (!entry) return m;
    if (flags3 & WidgetFlags3::HasBorder) m = getBorderWidths();
    if (flags3 & WidgetFlags3::HasMargin) {
        const float s = getScaleFactor();
        auto add = [s](int16_t& side, float margin) {
            side = static_cast<int16_t>(side + std::max<int16_t>(0, scaledPadding(margin, s)));
        };
        // Margins are stored as left, top, right, bottom, unlike the borders.
        add(m.left, entry->margin[0]);
        add(m.top, entry->margin[1]);
        add(m.right, entry->margin[2]);
        add(m.bottom, entry->margin[3]);
    }
    return m;
}

// --- Padding.

void QZWidget::applyCssPadding(const css::ComputedStyle* entry) {
    // The before width comes from its default entry, whatever state the widget is in.
    const css::StyleTable* before = styleKey.styleNode ? styleKey.styleNode->before : nullptr;
    writeCssPadding(entry, before ? before->variant(0) : nullptr);
}

void QZWidget::writeCssPadding(const css::ComputedStyle* entry, const css::ComputedStyle* beforeEntry) {
    if (!entry) return;
    const float s = getScaleFactor();
    const int16_t left = scaledPadding(entry->padding[0], s);
    // The left padding without the before box is kept apart, because padding[0] holds the sum.
    // Padding 10 and before width 16 at scale 1.5 give a base of 15 and a padding[0] of 15 + 24 =
    // 39.
    baseLeftPadding = left;
    const float laid = cssBeforeWidth(beforeEntry);
    padding[0] = static_cast<int16_t>(std::clamp(left + roundToInt32(double(laid) * s), -32768, 32767));
    padding[1] = scaledPadding(entry->padding[1], s);
    padding[2] = scaledPadding(entry->padding[2], s);
    padding[3] = scaledPadding(entry->padding[3], s);
}

// --- The style pass.

bool QZWidget::computeOwnStyle(const css::ComputedStyle* parentEntry) {
    constexpr uint32_t kStyleWork = WidgetFlags::StyleDirty | WidgetFlags::RestyleChildren;
    css::StyleContext* node = styleKey.context;
    // Without a context there is nothing to compute from; the marks are cleared so that the widget
    // does not stay dirty.
    if (!node) {
        flags &= ~kStyleWork;
        state &= ~StyleMarkBits::Pending;
        return false;
    }
    if (!styleKey.type && !(flags3 & WidgetFlags3::KeepCssType)) {
        styleKey.type = getClassID();
        updateStyleFlags();
    }
    // The old entry is copied: the context may free and reuse its slot while it computes.
    css::ComputedStyle old;
    const css::ComputedStyle* oldEntry = styleKey.styleNode ? styleKey.styleNode->variant(0) : nullptr;
    if (oldEntry) std::memcpy(static_cast<void*>(&old), oldEntry, sizeof old);
    // After computeStyle only this flag and the copy may be used, since oldEntry can then point at
    // a freed or reused slot.
    const bool hadOld = oldEntry != nullptr;

    node->computeStyle(styleKey, parentEntry);
    // Read again, because computeStyle may have given the key another table.
    const css::StyleTable* table = styleKey.styleNode;
    const css::ComputedStyle* entry = table ? table->variant(0) : nullptr;
    const uint8_t changes = table ? table->changeFlags : 0;
    flags = (changes & css::StyleTable::LayoutDiffers) ? (flags | WidgetFlags::StateTransitions)
                                                       : (flags & ~WidgetFlags::StateTransitions);

    // Kept before the bits are cleared, so that entering or leaving absolute positioning can be
    // detected further down.
    const uint32_t wasAbsolute = flags3 & WidgetFlags3::AbsolutelyPositioned;
    flags3 &= ~(WidgetFlags3::AbsolutelyPositioned | WidgetFlags3::RelativelyPositioned);
    if (entry && isAbsolute(*entry)) flags3 |= WidgetFlags3::AbsolutelyPositioned;
    if (entry && entry->position == css::KwRelative) flags3 |= WidgetFlags3::RelativelyPositioned;

    bool layoutChanged = false;
    if (!entry || !hadOld || !entry->equals(old)) {
        flags2 |= WidgetFlags2::StyleEntryChanged;
        flags |= WidgetFlags::NeedsPaint;
        // Taken before padding, border and margin flags are updated; the comparison after them
        // reports a change to onPaddingRectChanged just once.
        const jx::RectT<int32_t> oldPaddingRect = getPaddingRect();
        if (entry) {
            css::noteStyleFont(*this, *entry);
            if (!(flags2 & WidgetFlags2::CustomPadding)) applyCssPadding(entry);
            takeStyleSettings(entry);
            // The flags cover the other states too: a border that appears only on hover must set
            // HasBorder now, as the style is not recomputed for the default entry at that moment.
            const bool border = (changes & css::StyleTable::BorderWidthsDiffer) || hasPositiveBorder(*entry);
            const bool margin = (changes & css::StyleTable::MarginsDiffer) || hasMargin(*entry);
            flags3 = border ? (flags3 | WidgetFlags3::HasBorder) : (flags3 & ~WidgetFlags3::HasBorder);
            flags3 = margin ? (flags3 | WidgetFlags3::HasMargin) : (flags3 & ~WidgetFlags3::HasMargin);
        }
        if (getPaddingRect() != oldPaddingRect) onPaddingRectChanged(oldPaddingRect);
        if (!hadOld || !entry || entriesDifferForLayout(*entry, old)) {
            // The caller hands the level up when it has seen all its children.
            flags2 = (flags2 & ~WidgetFlags2::LayoutLevelMask) | (3u << WidgetFlags2::LayoutLevelShift);
            flags &= ~WidgetFlags::SizeCacheValid;
            layoutChanged = true;
        }
    }
    // An absolutely positioned child leaves its parent's normal layout, so the switch in either
    // direction makes the parent lay out again.
    if ((flags3 & WidgetFlags3::AbsolutelyPositioned) != wasAbsolute) {
        if (parent) parent->invalidateLayoutLevel(3);
        layoutChanged = true;
    }
    flags &= ~kStyleWork;
    state &= ~StyleMarkBits::Pending;
    return layoutChanged;
}

// Resolves this widget, then its children, handing down the default entry, the font and the
// inherited text values as they stand after this widget's own settings. Returns true if something
// below or in the widget changed or needs paint, so the caller can mark itself.
bool QZWidget::resolveStyle(const void* parentEntryArg, FontDescription parentFont, float letterSpacing,
                            float lineHeight, int32_t textTransform, float wordSpacing) {
    const auto* parentEntry = static_cast<const css::ComputedStyle*>(parentEntryArg);
    constexpr uint32_t kDirty = WidgetFlags::StyleDirty | WidgetFlags::DescendantStyleDirty;
    css::StyleContext* node = styleKey.context;
    // A clean widget with a current generation ends the descent here, so marks must reach every
    // ancestor through DescendantStyleDirty for a deep change to be found.
    if (!(flags & kDirty) && node && node->generation == styleKey.appliedGeneration) return false;

    UIContext* context = currentUIContext();
    if (!node) {
        // A widget without a context joins its parent's, or the UI context's if it has no parent.
        // Only a style root takes a reference.
        node = parent ? parent->styleKey.context : (context ? context->styleContext : nullptr);
        if (!node) return false;
        styleKey.context = node;
        if (isStyleRoot()) node->addRef();
        updateStyleFlags();
        flags |= WidgetFlags::StyleDirty | WidgetFlags::RestyleChildren;
    }
    // The earlier value is restored at the end instead of cleared, so a barrier set by an outer
    // call survives this one.
    const uint32_t barrier = flags2 & WidgetFlags2::PassBarrier;
    flags2 |= WidgetFlags2::PassBarrier;

    // These must be read before computeOwnStyle, which clears the RestyleChildren and Pending
    // marks and brings the generation up to date.
    const bool generationChanged = styleKey.appliedGeneration != node->generation;
    const bool restyleChildren = (flags & WidgetFlags::RestyleChildren) != 0;
    const bool pendingMark = (state & StyleMarkBits::Pending) != 0;
    bool changed = false;
    const bool resolvesOwn = (flags & WidgetFlags::StyleDirty) || generationChanged;
    if (resolvesOwn) {
        changed = computeOwnStyle(parentEntry);
        if (isStyleRoot()) onStyleRootAttached();
    }
    // Children inherit from the default entry: the style cache keys a table by its parent's table, not
    // by the parent's state.
    const css::ComputedStyle* base = defaultStyleEntry();
    // The widget's own text values and font follow its current state, unlike what the children are
    // matched against.
    const css::ComputedStyle* entry = base;
    if (styleKey.styleNode && context) {
        if (const css::ComputedStyle* variant =
                findVariant(styleKey.styleNode, styleStateKey(getEffectiveState(this, 0))))
            entry = variant;
    }

    // Inherited text values.
    bool setsText = false;
    // A value the entry does not set keeps the argument, which is the parent's; the changed
    // arguments are what the children receive below.
    if (entry) {
        if (entry->letterSpacingSet) letterSpacing = entry->letterSpacing, setsText = true;
        if (entry->wordSpacingSet) wordSpacing = entry->wordSpacing, setsText = true;
        if (entry->lineHeightSet) lineHeight = entry->lineHeight, setsText = true;
        if (entry->textTransformSet) textTransform = entry->textTransform, setsText = true;
    }
    setLetterSpacing(letterSpacing);
    setWordSpacing(wordSpacing);
    setLineHeight(lineHeight);
    // With the same context and nothing set here, the text values equal the parent's, so its
    // interned style is shared. This relies on the parent being resolved first.
    const bool sharesNode = parent && parent->styleKey.context == node;
    styleKey.textStyle = sharesNode && !setsText
                             ? parent->styleKey.textStyle
                             : node->internTextStyle(letterSpacing, wordSpacing, lineHeight,
                                                     static_cast<uint8_t>(textTransform));
    setTextTransform(textTransform,
                     entry ? css::registerValueHandle(entry->featureList, entry->featureCount) : 0);

    // The CSS font: the entry's (moving while its size animates), completed from the parent's and the
    // registry's defaults.
    FontDescription font = entry ? animatedFontOf(*this, styleKey.styleNode, *entry) : FontDescription{};
    font.applyDefaults(parentFont);
    // Clearing FontResolved makes the widget look up its actual font again; an equal description
    // keeps the resolved one.
    const bool fontChanged = font != cssFont;
    if (fontChanged) {
        cssFont = font;
        flags &= ~WidgetFlags::FontResolved;
    }

    int32_t childLevel = 0;
    auto resolveChild = [&](QZWidget* child) {
        // Handing RestyleChildren on to each child carries the restyle through the whole subtree.
        // Generations are reset only for children that were not yet dirty and that ask for it or
        // fall under a pending mark.
        if (restyleChildren) {
            if (!(child->flags & WidgetFlags::StyleDirty)) {
                child->flags |= WidgetFlags::StyleDirty;
                if ((child->flags3 & WidgetFlags3::RestyleWithParent) || pendingMark)
                    child->styleKey.resetGenerations();
            }
            child->flags |= WidgetFlags::RestyleChildren;
            if (pendingMark) child->state |= StyleMarkBits::Pending;
        }
        if (fontChanged) child->flags |= WidgetFlags::StyleDirty;
        // The call stands before the || on purpose: the other way round, one changed child would
        // stop the later ones from being resolved.
        changed = child->resolveStyle(base ? base : parentEntry, cssFont, letterSpacing, lineHeight,
                                      textTransform, wordSpacing) ||
                  changed;
        childLevel = std::max(childLevel, child->getLayoutLevel());
    };
    if (restyleChildren || fontChanged || (flags & WidgetFlags::DescendantStyleDirty) || generationChanged) {
        // Marks from below that all came through one child, while this widget's own style and what it hands
        // down stay: that child alone, unless marks through others arrive meanwhile. A widget's own resolve
        // can make its children's styles stale without marks.
        QZWidget* only = restyleChildren || fontChanged || resolvesOwn ? nullptr : styleDirtyChild;
        // If styleDirtyChild differs after this call, marks came in through another child while it
        // ran, and the full loop below picks them up.
        if (only) resolveChild(only);
        if (!only || styleDirtyChild != only) {
            for (QZWidget* child = firstChild(); child; child = child->nextInList())
                resolveChild(child);
        }
        flags &= ~WidgetFlags::DescendantStyleDirty;
        styleDirtyChild = nullptr;
    }
    flags2 = (flags2 & ~WidgetFlags2::PassBarrier) | barrier;
    // Raises this widget to the highest layout level among the children it visited. As each caller
    // does the same, the level climbs to the root of the pass.
    if (childLevel > getLayoutLevel()) invalidateLayoutLevel(childLevel);
    if (changed) {
        flags |= WidgetFlags::DescendantNeedsPaint;
        return true;
    }
    // A widget that needs only paint reports true as well, so that its parent sets
    // DescendantNeedsPaint.
    return (flags & WidgetFlags::NeedsPaint) != 0;
}

void QZWidget::onStyleRootAttached() {
    if (UIContext* context = currentUIContext()) context->captureRootStyle(this);
}

void QZWidget::setStyleContext(css::StyleContext* context) {
    // The walk stops at a widget that is its own style root or already has this context, and
    // leaves everything below it alone.
    if ((flags2 & WidgetFlags2::OwnStyleRoot) || styleKey.context == context) return;
    // The node must go back to the context that owns it, so this comes before the new context is
    // stored.
    if (styleKey.styleNode && styleKey.context) styleKey.context->releaseWidgetStyleNode(styleKey);
    styleKey.styleNode = nullptr;
    styleKey.context = context;
    // Zeroed generations and the dirty mark make the next style pass compute the style anew in the
    // new context.
    styleKey.appliedGeneration = 0;
    styleKey.nodeGeneration = 0;
    flags |= WidgetFlags::StyleDirty;
    updateStyleFlags();
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->setStyleContext(context);
}

} // namespace qz
