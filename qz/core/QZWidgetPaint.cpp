// Painting of widgets: retained draw lists, the base paint (absolute placement, state variant, position,
// render transform, opacity and groups, the CSS box, pseudo-elements, content and children), child
// culling and the keyboard focus ring.
#include "qz/core/QZWidget.h"

#include "qz/core/AttributeSet.h"

#include "qz/core/PaintProps.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/RetainedListTable.h"
#include "qz/core/base/SegmentedArray.h"
#include "qz/core/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/css/BoxPainting.h"
#include "qz/css/CSSAnimations.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/PseudoElements.h"
#include "qz/css/StyleAnimationStates.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;

constexpr uint32_t kWidgetListKind = 1;
constexpr uint32_t kPassedDownStateBits = 0xA848; // the parent- bits a widget hands to its children
constexpr uint32_t kGroupBackdrop = 1;
constexpr uint32_t kGroupCacheable = 2;
constexpr uint8_t kPseudoBefore = 0;
constexpr uint8_t kPseudoAfter = 1;

std::atomic<uint64_t> reRecordedLists{0};
std::atomic<uint64_t> groupKeyCounter{0};

int32_t roundPx(double v) { return roundToInt32(v); }

// Both have a positive size and they overlap (touching edges do not).
bool rectsIntersect(const Rect& a, const Rect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

bool isPlacedAbsolutely(const css::ComputedStyle& entry) {
    return entry.position == css::KwAbsolute || entry.position == css::KwFixed;
}

const RootStyle* rootStyleOf(const QZWidget& widget) {
    if (widget.styleKey.context) return &widget.styleKey.context->rootStyle;
    UIContext* context = currentUIContext();
    return context && context->styleContext ? &context->styleContext->rootStyle : nullptr;
}

// Border widths of an entry (top, right, bottom, left in the entry) as left, top, right, bottom pixels.
struct Borders {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

Borders scaledBorders(const css::ComputedStyle& entry, float s) {
    return {roundPx(double(entry.borderWidth[3]) * s), roundPx(double(entry.borderWidth[0]) * s),
            roundPx(double(entry.borderWidth[1]) * s), roundPx(double(entry.borderWidth[2]) * s)};
}

// The four radii of an entry resolved against the smaller side of a box and fitted to it.
void resolveRadii(const css::ComputedStyle& entry, float s, float boxW, float boxH, float out[4]) {
    const float reference = std::min(boxW, boxH);
    for (int i = 0; i < 4; ++i) out[i] = css::resolveLength(entry.radius[i], entry.radiusPercent[i] != 0, reference, s);
    css::fitCornerRadii(boxW, boxH, out[0], out[1], out[2], out[3]);
}

// How far the group of a widget must reach beyond its box for shadows, outline and blurs.
float groupMargin(const css::ComputedStyle* entry, float s) {
    if (!entry) return 0.0f;
    float m = 0.0f;
    for (uint8_t i = 0; i < entry->boxShadowCount; ++i) {
        const css::ShadowLayer& shadow = entry->boxShadows[i];
        if (shadow.inset) continue;
        const float reach = std::max(std::fabs(float(shadow.x)), std::fabs(float(shadow.y)));
        m = std::max(m, reach + float(shadow.blur) + float(shadow.spread));
    }
    if (entry->outlineWidth > 0) m = std::max(m, entry->outlineWidth + entry->outlineOffset);
    if (entry->blurRadius > 0) m = std::max(m, 1.5f * entry->blurRadius);
    if (entry->backdropBlur > 0) m = std::max(m, 1.5f * entry->backdropBlur * 0.25f);
    return m * s;
}

// The entry of a table for a state key, its default entry when the key selects none.
const css::ComputedStyle* entryForKey(const css::StyleTable* table, uint32_t key) {
    const css::ComputedStyle* variant = QZWidget::findVariant(table, key);
    return variant ? variant : table->variant(0);
}

// Copies of entries with the running animations and transitions of a widget applied, kept across frames.
// A child's paint pushes while its parent still holds its copies, so the blocks never move. Application
// thread only.
class ScratchEntries {
public:
    // A copy of `entry` with the values of `key` applied, or `entry` itself when nothing changes it (or no
    // room is left). `pushed` counts the copies the caller releases.
    const css::ComputedStyle* animated(const css::ComputedStyle* entry, const css::AnimationSet* animations,
                                       const css::TransitionSet* transitions, uint8_t key, int& pushed) {
        if (!entry || (!css::AnimationSet::differsFrom(animations, *entry, key) &&
                       !css::TransitionSet::hasKey(transitions, key)))
            return entry;
        if (depth_ == entries_.count() && !entries_.resize(depth_ + 1)) return entry;
        css::ComputedStyle* copy = entries_.at(depth_++);
        ++pushed;
        *copy = *entry;
        css::AnimationSet::applyTo(animations, *copy, key);
        css::TransitionSet::applyTo(transitions, *copy, key);
        return copy;
    }
    void release(int count) { depth_ -= uint64_t(count); }

private:
    SegmentedArray<css::ComputedStyle, 12> entries_;
    uint64_t depth_ = 0;
};

ScratchEntries& scratchEntries() {
    static ScratchEntries entries;
    return entries;
}

} // namespace

uint64_t QZWidget::reRecordedListCount() { return reRecordedLists.load(std::memory_order_relaxed); }

void QZWidget::paintCached(DrawList* list, PaintProps& props) { paintRetained(list, props, Rect{0, 0, rect.w, rect.h}); }

void QZWidget::paintRetained(DrawList* list, const PaintProps& props, const Rect& clip) {
    UIContext* context = currentUIContext();
    if (!(flags2 & WidgetFlags2::PaintCached) || props.noRetainedLists || !context) {
        paint(list, props, clip, nullptr);
        return;
    }
    RetainedListTable& table = context->retainedLists;
    RetainedListEntry* entry = table.entry(retainedListHandle);
    if (!entry) {
        retainedListHandle = table.allocate(kWidgetListKind);
        entry = table.entry(retainedListHandle);
    }
    if (!entry) {
        retainedListHandle = 0xFFFF;
        paint(list, props, clip, nullptr);
        return;
    }
    // The key covers the paint properties, the clip and whether the outer list has a non-translating
    // transform; the high word marks a stored key.
    const uint8_t transformState = list->transformMark >= 0 ? 1 : 0;
    const uint64_t key = props.cacheKey(clip, transformState) | (uint64_t(1) << 32);
    if (props.refreshRetainedLists || (flags & WidgetFlags::PaintMarks) || entry->list.contentKey != key) {
        reRecordedLists.fetch_add(1, std::memory_order_relaxed);
        entry->list.clear();
        entry->frame = context->frameNumber;
        entry->flags |= RetainedListEntry::kRecorded;
        entry->list.contentKey = key;
        paint(&entry->list, props, clip, nullptr);
    }
    list->drawWidgetList(retainedListHandle);
}

void QZWidget::placeAbsolutely(const css::ComputedStyle& entry) {
    const float s = getScaleFactor();
    const float pw = static_cast<float>(parent->rect.w);
    const float ph = static_cast<float>(parent->rect.h);
    const bool widthAuto = !entry.widthPercent && entry.width < 0;
    const bool heightAuto = !entry.heightPercent && entry.height < 0;
    float c = widthAuto ? 0.0f : std::max(0.0f, css::resolveLength(entry.width, entry.widthPercent, pw, s));
    float e = heightAuto ? 0.0f : std::max(0.0f, css::resolveLength(entry.height, entry.heightPercent, ph, s));
    const Borders b = scaledBorders(entry, s);
    if (entry.boxSizing == css::KwBorderBox) {
        c = std::max(0.0f, c - float(b.left + b.right));
        e = std::max(0.0f, e - float(b.top + b.bottom));
    }
    // Insets are kept as top, left, right, bottom.
    auto inset = [&](int i, float reference) {
        return css::resolveLength(entry.inset[i], entry.insetPercent[i] != 0, reference, s);
    };
    const bool topSet = entry.insetSet[0], leftSet = entry.insetSet[1], rightSet = entry.insetSet[2],
               bottomSet = entry.insetSet[3];
    const float left = leftSet ? inset(1, pw) : 0.0f, right = rightSet ? inset(2, pw) : 0.0f;
    const float top = topSet ? inset(0, ph) : 0.0f, bottom = bottomSet ? inset(3, ph) : 0.0f;
    if (widthAuto && leftSet && rightSet) c = std::max(0.0f, pw - left - right - float(b.left + b.right));
    if (heightAuto && topSet && bottomSet) e = std::max(0.0f, ph - top - bottom - float(b.top + b.bottom));
    const float x = (leftSet || !rightSet) ? float(b.left) + left : pw - right - c - float(b.right);
    const float y = (topSet || !bottomSet) ? float(b.top) + top : ph - bottom - e - float(b.bottom);
    const int32_t rx = roundPx(x), ry = roundPx(y);
    const Rect placed{rx, ry, std::max(1, roundPx(double(x) + c) - rx), std::max(1, roundPx(double(y) + e) - ry)};
    if (placed != rect) setRect(placed);
}

void QZWidget::paint(DrawList* list, const PaintProps& props, const Rect& clip, QZWidget* first) {
    flags &= ~WidgetFlags::PaintMarks;
    const bool current = isStyleCurrent();
    const css::StyleTable* table = current ? styleKey.styleNode : nullptr;
    const uint32_t s = getEffectiveState(this, props.stateBits);
    const uint32_t key = table ? getMatchState(this, s, props.stateBits, table) : styleStateKey(s);
    if ((flags3 & WidgetFlags3::AbsolutelyPositioned) && parent && table) {
        const css::ComputedStyle* variant = findVariant(table, key);
        if (const css::ComputedStyle* placing = variant ? variant : table->variant(0)) placeAbsolutely(*placing);
    }
    if (getVisibility() != 0 || isDying() || opacity <= 0.0f || rect.w < 1 || rect.h < 1) return;
    if (!first) first = firstChild();

    const css::ComputedStyle* entry = nullptr;
    bool stateChanged = false;
    bool entryChanged = false;
    bool animationsRun = false;
    css::TransitionSet* transitions = nullptr;
    css::AnimationSet* animations = nullptr;
    int scratchPushed = 0;
    // The first paint with a set of keyframe animations builds it; later ones only on a change.
    const bool hadAnimationState = (flags & WidgetFlags::OwnsAnimation) != 0;
    if (table) {
        entry = entryForKey(table, key);
        stateChanged = paintedKeyValid && paintedStateKey != key;
        entryChanged = (flags2 & WidgetFlags2::StyleEntryChanged) != 0;
        flags2 &= ~WidgetFlags2::StyleEntryChanged;
        const bool styleTransitions = (table->changeFlags & css::StyleTable::HasTransitions) != 0;
        const bool styleAnimations = (table->changeFlags & css::StyleTable::HasAnimations) != 0;
        if ((flags & WidgetFlags::OwnsAnimation) && !styleAnimations) css::releaseWidgetAnimations(this);
        if (styleTransitions || styleAnimations) {
            if (stateChanged && styleTransitions) startStateTransitions(table, entry, 0, props);
            if (styleAnimations && (!hadAnimationState || stateChanged || entryChanged))
                updateAnimationsFor(table, entry, 0, hadAnimationState, stateChanged);
            transitions = css::transitionsOf(this, false);
            animations = css::animationsOf(this, false);
            css::AnimationSet::resumeSuspended(animations);
            animationsRun = css::AnimationSet::hasTracks(animations);
            entry = scratchEntries().animated(entry, animations, transitions, 0, scratchPushed);
        }
    }
    const float scaleFactor = getScaleFactor();

    // Variants that move boxes bring their padding along.
    if (entry && !(flags2 & WidgetFlags2::CustomPadding) &&
        ((table->changeFlags & css::StyleTable::LayoutDiffers) || (flags & WidgetFlags::OwnsTransitions) ||
                   animationsRun)) {
        const int16_t before[4] = {padding[0], padding[1], padding[2], padding[3]};
        const int16_t beforeBase = baseLeftPadding;
        writeCssPadding(entry, table->before ? entryForKey(table->before, key) : nullptr);
        if (!std::equal(std::begin(before), std::end(before), padding) || beforeBase != baseLeftPadding)
            invalidate(3, true);
    }
    if (entry && stateChanged && (table->changeFlags & css::StyleTable::LayoutDiffers)) {
        takeStyleSettings(entry);
        updateStyleForState(paintedStateKey, key, false);
    }

    // Position.
    jx::Vec2T<int32_t> origin{rect.x, rect.y};
    if (entry) {
        origin.x += roundPx(double(css::resolveLength(entry->translate[0], entry->translatePercent[0], float(rect.w), scaleFactor)));
        origin.y += roundPx(double(css::resolveLength(entry->translate[1], entry->translatePercent[1], float(rect.h), scaleFactor)));
        if ((flags3 & WidgetFlags3::RelativelyPositioned) && parent) {
            const Rect box = parent->getPaddingRect();
            auto offset = [&](int i, float reference) {
                return roundPx(double(css::resolveLength(entry->inset[i], entry->insetPercent[i] != 0, reference, scaleFactor)));
            };
            if (entry->insetSet[1]) origin.x += offset(1, float(box.w));
            else if (entry->insetSet[2]) origin.x -= offset(2, float(box.w));
            if (entry->insetSet[0]) origin.y += offset(0, float(box.h));
            else if (entry->insetSet[3]) origin.y -= offset(3, float(box.h));
        }
    }
    list->translateI(origin);
    int saves = 0;
    const RenderTransform* transform = getRenderTransform();
    if (transform) {
        list->save();
        ++saves;
        transform->applyToDrawList(list, {rect.w, rect.h});
    }

    // Opacity and the group.
    float alpha = opacity;
    if (s & StateBits::Disabled) {
        const RootStyle* root = rootStyleOf(*this);
        alpha *= root ? root->disabledOpacity : 0.3f;
    }
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const float groupAlpha = entry ? alpha * entry->opacity : alpha;
    const bool translucent = groupAlpha > 0.0f && groupAlpha < 1.0f;
    const bool backdrop = entry && entry->backdropBlur > 0;
    const bool group = backdrop || (entry && entry->blurRadius > 0) || ((flags2 & WidgetFlags2::Fade) && translucent) ||
                       (entry && entry->willChange && (translucent || transform));
    if (group) {
        pmw::GroupDesc desc;
        const float m = groupMargin(entry, scaleFactor);
        desc.x = desc.y = -(m + 1.0f);
        desc.w = float(rect.w) + 2.0f * m + 2.0f;
        desc.h = float(rect.h) + 2.0f * m + 2.0f;
        desc.opacity = groupAlpha;
        if (backdrop) {
            const bool bordered = (flags3 & WidgetFlags3::HasBorder) != 0;
            const Borders b = bordered ? scaledBorders(*entry, scaleFactor) : Borders{};
            desc.blurRadius = 0.5f * float(entry->backdropBlur) * 0.25f * scaleFactor;
            desc.layerFlags = kGroupBackdrop;
            desc.changedX = float(-b.left - 1);
            desc.changedY = float(-b.top - 1);
            desc.changedW = float(rect.w + b.left + b.right + 2);
            desc.changedH = float(rect.h + b.top + b.bottom + 2);
        } else {
            if (entry && entry->blurRadius > 0) desc.blurRadius = 0.5f * entry->blurRadius * scaleFactor;
            UIContext* context = currentUIContext();
            const RetainedListEntry* own = context ? context->retainedLists.entry(retainedListHandle) : nullptr;
            if (own && &own->list == list) {
                const uint64_t mixed = reinterpret_cast<uintptr_t>(this) * 0x9E3779B97F4A7C15ULL ^
                                       (groupKeyCounter.fetch_add(1, std::memory_order_relaxed) + 1) * 0xC2B2AE3D27D4EB4FULL;
                desc.layerKey = mixed | 1u;
                desc.layerFlags = kGroupCacheable;
            }
        }
        list->beginGroup(desc);
    }

    // Props for the content and the children.
    PaintProps inner = props;
    if (transform) inner.transformScale *= transform->scale;
    inner.stateBits |= s & kPassedDownStateBits;
    if ((flags3 & WidgetFlags3::RepaintOnAnyState) && table) inner.extraStyleBits |= key & table->ancestorStateBits;
    if (!inner.backgroundFilled && (flags2 & WidgetFlags2::ParentBackground) && (inner.fillColor >> 24) != 0) {
        list->fillRectI(clip, inner.fillColor);
        inner.backgroundFilled = 1;
    }
    bool alphaSaved = false;
    auto saveAlphaOnce = [&] {
        if (alphaSaved) return;
        list->save();
        ++saves;
        alphaSaved = true;
    };
    if (alpha < 1.0f && !group) {
        saveAlphaOnce();
        list->multiplyAlpha(alpha);
    }
    float rotation = 0.0f;
    Borders borders{};
    if (entry) {
        rotation = entry->rotation;
        if (entry->opacity < 1.0f && !group) {
            saveAlphaOnce();
            list->multiplyAlpha(entry->opacity);
        }
        if (flags3 & WidgetFlags3::HasBorder) borders = scaledBorders(*entry, scaleFactor);
        if (!(flags & WidgetFlags::NoBackground)) {
            const Rect box{-borders.left, -borders.top, rect.w + borders.left + borders.right,
                           rect.h + borders.top + borders.bottom};
            css::paintBox(*list, box, entry, static_cast<BitmapFragmentTable*>(const_cast<void*>(table->imageTable)),
                          scaleFactor);
        }
        if (entry->textPaintSet) css::fillPaintProps(*entry, inner, scaleFactor);
    }
    inner.backgroundFilled = 1;
    // Underline 2, overline 4 and line-through 8 of the explicit font replace the inherited decoration.
    if (const uint8_t lines = static_cast<uint8_t>((explicitFont.word >> 27) & 0xE); lines != 0)
        inner.textDecoration = TextDecoration{lines, 0, 0.0f};

    // Overflow.
    bool overflowSaved = false;
    bool roundedClip = false;
    if (entry && entry->overflow == css::KwHidden) {
        list->save();
        overflowSaved = true;
        list->intersectClip(0, 0, float(rect.w), float(rect.h));
        const Borders b = scaledBorders(*entry, scaleFactor);
        float r[4];
        resolveRadii(*entry, scaleFactor, float(rect.w + b.left + b.right), float(rect.h + b.top + b.bottom), r);
        // Inner radii: each corner less the larger of its two borders.
        const float inner4[4] = {std::max(0.0f, r[0] - float(std::max(b.top, b.left))),
                                 std::max(0.0f, r[1] - float(std::max(b.top, b.right))),
                                 std::max(0.0f, r[2] - float(std::max(b.bottom, b.right))),
                                 std::max(0.0f, r[3] - float(std::max(b.bottom, b.left)))};
        if (std::any_of(std::begin(inner4), std::end(inner4), [](float v) { return v > 0; })) {
            list->pushRoundedClip(0, 0, float(rect.w), float(rect.h), inner4[0], inner4[1], inner4[2], inner4[3]);
            roundedClip = true;
        }
    }

    // Pseudo-elements in z order, ::before first on a tie.
    const css::ComputedStyle* pseudo[2] = {};
    if (table) {
        const css::StyleTable* pseudoTables[2] = {table->before, table->after};
        for (uint8_t which : {kPseudoBefore, kPseudoAfter}) {
            const css::StyleTable* pseudoTable = pseudoTables[which];
            if (!pseudoTable) continue;
            const uint8_t variant = which == kPseudoBefore ? 1 : 2;
            pseudo[which] = entryForKey(pseudoTable, key);
            if (stateChanged) startStateTransitions(pseudoTable, pseudo[which], variant, props);
            if ((pseudoTable->changeFlags & css::StyleTable::HasAnimations) &&
                (!hadAnimationState || stateChanged || entryChanged))
                updateAnimationsFor(pseudoTable, pseudo[which], variant, hadAnimationState, stateChanged);
        }
        if (pseudo[0] || pseudo[1]) {
            transitions = css::transitionsOf(this, false);
            animations = css::animationsOf(this, false);
            for (uint8_t which : {kPseudoBefore, kPseudoAfter})
                pseudo[which] = scratchEntries().animated(pseudo[which], animations, transitions,
                                                          which == kPseudoBefore ? 1 : 2, scratchPushed);
        }
    }
    auto paintPseudoWhere = [&](auto zMatches) {
        uint8_t order[2] = {kPseudoBefore, kPseudoAfter};
        if (pseudo[0] && pseudo[1] && pseudo[1]->zIndex < pseudo[0]->zIndex) std::swap(order[0], order[1]);
        for (uint8_t which : order) {
            const css::ComputedStyle* p = pseudo[which];
            if (p && p->hasContent && zMatches(p->zIndex))
                paintPseudoElement(list, *p, which == kPseudoBefore, entry, props, table);
        }
    };
    paintPseudoWhere([](int8_t z) { return z < 0; });

    auto rotateAboutCentre = [&] {
        list->save();
        list->translate(float(rect.w) * 0.5f, float(rect.h) * 0.5f);
        list->rotateDegrees(rotation);
        list->translate(-float(rect.w) * 0.5f, -float(rect.h) * 0.5f);
    };
    if (rotation != 0.0f) {
        rotateAboutCentre();
        onPaint(list, inner, clip);
        list->restore();
    } else {
        onPaint(list, inner, clip);
    }
    paintPseudoWhere([](int8_t z) { return z == 0; });
    paintedStateKey = key;
    paintedKeyValid = true;
    if (css::TransitionSet* set = css::transitionsOf(this, false); set && !set->head) css::releaseWidgetTransitions(this);
    if (css::AnimationSet* set = css::animationsOf(this, false); set && !set->head && entry && entry->animationCount == 0 &&
        !(table->before && (table->before->changeFlags & css::StyleTable::HasAnimations)) &&
        !(table->after && (table->after->changeFlags & css::StyleTable::HasAnimations)))
        css::releaseWidgetAnimations(this);

    if (first) {
        if (rotation != 0.0f) rotateAboutCentre();
        const int32_t indent = entry ? roundPx(double(entry->textIndent) * scaleFactor) : 0;
        if (indent != 0) list->translate(float(indent), 0);
        paintChildrenOffset(list, inner, clip, first);
        if (indent != 0) list->translate(-float(indent), 0);
        if (rotation != 0.0f) list->restore();
    }
    paintPseudoWhere([](int8_t z) { return z > 0; });

    if (roundedClip) list->popRoundedClip();
    if (overflowSaved) list->restore();
    if (group) list->endGroup();
    for (int i = 0; i < saves; ++i) list->restore();
    list->translate(-float(origin.x), -float(origin.y));
    scratchEntries().release(scratchPushed);
}

void QZWidget::startStateTransitions(const css::StyleTable* table, const css::ComputedStyle* newEntry, uint8_t key,
                                     const PaintProps& props) {
    if (!newEntry || (newEntry->transitionCount == 0 && !(flags & WidgetFlags::OwnsTransitions))) return;
    const css::ComputedStyle* old = entryForKey(table, paintedStateKey);
    if (!old) return;
    const css::ColorContext colors{props.textColor, props.iconColorSet ? props.iconColor : props.textColor,
                                   props.textDecoration.color};
    css::startTransitions(this, old, newEntry, key, colors);
}

void QZWidget::updateAnimationsFor(const css::StyleTable* table, const css::ComputedStyle* entry, uint8_t key,
                                   bool hadState, bool stateChanged) {
    const css::ComputedStyle* old = !hadState ? nullptr : stateChanged ? entryForKey(table, paintedStateKey) : entry;
    css::updateKeyframeAnimations(this, old, entry, key);
}

void QZWidget::paintPseudoElement(DrawList* list, const css::ComputedStyle& pseudo, bool before,
                                  const css::ComputedStyle* owner, const PaintProps& props, const css::StyleTable* table) {
    const float s = getScaleFactor();
    Rect box{0, 0, rect.w, rect.h};
    if (before && !isPlacedAbsolutely(pseudo)) {
        const int32_t width = pseudo.width >= 0 && !pseudo.widthPercent ? roundPx(double(pseudo.width) * s) : roundPx(12.0 * s);
        box = Rect{baseLeftPadding, 0, width, rect.h};
    }
    const jx::ImmutableString attribute =
        pseudo.contentAttribute ? AttributeSet::text(styleKey, pseudo.contentAttribute) : jx::ImmutableString();
    auto* images = table ? static_cast<BitmapFragmentTable*>(const_cast<void*>(table->imageTable)) : nullptr;
    css::paintPseudoElement(*list, box, pseudo, css::pseudoTextColor(pseudo, owner, props.textColor),
                            css::pseudoTextAlign(pseudo, props.textAlign), images, s, attribute.view(), resolvedFont);
}

void QZWidget::paintChildrenOffset(DrawList* list, const PaintProps& props, const Rect& clip, QZWidget* first) {
    const jx::Vec2T<int32_t> offset = getChildOffset();
    const bool moved = offset.x != 0 || offset.y != 0;
    if (moved) list->translateI(offset);
    paintChildren(list, props, clip, first);
    UIContext* context = currentUIContext();
    QZWidget* focused = context ? context->focused : nullptr;
    if ((flags2 & WidgetFlags2::FocusChain) && focused && focused->parent == this &&
        !(focused->flags2 & WidgetFlags2::NoDefaultFocus) &&
        (getEffectiveState(focused, 0) & StateBits::FocusVisible)) {
        focused->paintFocusRing(list);
    }
    if (moved) list->translate(-float(offset.x), -float(offset.y));
}

void QZWidget::paintChildren(DrawList* list, const PaintProps& props, const Rect& clip, QZWidget* first) {
    const int32_t margin = roundPx(double(getScaleFactor()) * 96.0);
    const Rect culling{clip.x - margin, clip.y - margin, clip.w + 2 * margin, clip.h + 2 * margin};
    const jx::Vec2T<int32_t> offset = getChildOffset();
    for (QZWidget* child = first; child; child = child->nextInList()) {
        if (child->rect.w < 1 || child->rect.h < 1) continue;
        if (props.paintEverything || child->renderTransformHandle != -1) {
            child->paintRetained(list, props, Rect{0, 0, child->rect.w, child->rect.h});
            continue;
        }
        const Rect placed{child->rect.x + offset.x, child->rect.y + offset.y, child->rect.w, child->rect.h};
        if (!rectsIntersect(placed, culling)) continue;
        // The part of the clip the child covers, in its own coordinates; empty within the margin only.
        const int32_t x0 = std::max(clip.x, placed.x), y0 = std::max(clip.y, placed.y);
        const int32_t x1 = std::min(clip.x + clip.w, placed.x + placed.w);
        const int32_t y1 = std::min(clip.y + clip.h, placed.y + placed.h);
        const Rect own = (x1 > x0 && y1 > y0) ? Rect{x0 - placed.x, y0 - placed.y, x1 - x0, y1 - y0} : Rect{};
        child->paintRetained(list, props, own);
    }
}

void QZWidget::paintFocusRing(DrawList* list) {
    int scratchPushed = 0;
    const css::ComputedStyle* entry = scratchEntries().animated(
        getCurrentStyleEntry(), css::animationsOf(this, false), css::transitionsOf(this, false), 0, scratchPushed);
    list->save();
    jx::Vec2T<int32_t> origin{rect.x, rect.y};
    if (entry) {
        const float s = getScaleFactor();
        origin.x += roundPx(double(css::resolveLength(entry->translate[0], entry->translatePercent[0], float(rect.w), s)));
        origin.y += roundPx(double(css::resolveLength(entry->translate[1], entry->translatePercent[1], float(rect.h), s)));
    }
    list->translateI(origin);
    paintDefaultCSSFocusRing(list, entry);
    list->restore();
    scratchEntries().release(scratchPushed);
}

void QZWidget::paintDefaultCSSFocusRing(DrawList* list, const css::ComputedStyle* entry) {
    if (entry && entry->hasVisibleOutline()) return;
    const RootStyle* root = rootStyleOf(*this);
    const RootStyle defaults{};
    if (!root) root = &defaults;
    if (root->focusRingWidth <= 0 || (root->focusRingColor >> 24) == 0) return;
    const float s = getScaleFactor();
    const Borders b = (entry && (flags3 & WidgetFlags3::HasBorder)) ? scaledBorders(*entry, s) : Borders{};
    const float x = float(-b.left), y = float(-b.top);
    const float w = float(rect.w + b.left + b.right), h = float(rect.h + b.top + b.bottom);
    float r[4] = {};
    if (entry) resolveRadii(*entry, s, w, h, r);
    css::paintFocusRing(*list, x, y, w, h, root->focusRingWidth * s, root->focusRingOffset * s, root->focusRingColor,
                        css::KwSolid, r[0], r[1], r[2], r[3]);
}

void QZWidget::onPaint(DrawList*, const PaintProps&, const Rect&) {}

void QZWidget::clearPaintMarks() {
    flags &= ~WidgetFlags::PaintMarks;
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->clearPaintMarks();
}

} // namespace qz
