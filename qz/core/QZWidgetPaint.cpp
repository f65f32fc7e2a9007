// Painting of widgets: retained draw lists, the base paint (absolute placement, state variant, position,
// render transform, opacity and groups, the CSS box, pseudo-elements, content and children), child
// culling and the keyboard focus ring.
#include "qz/core/QZWidget.h"

#include "qz/core/AttributeSet.h"

#include "qz/base/SegmentedArray.h"
#include "qz/base/ThreadState.h"
#include "qz/core/PaintProps.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/RetainedListTable.h"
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
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

using Rect = jx::RectT<int32_t>;

constexpr uint32_t kWidgetListKind = 1;
constexpr uint32_t kGroupBackdrop = 1;
constexpr uint32_t kGroupCacheable = 2;
constexpr uint8_t kPseudoBefore = 0;
constexpr uint8_t kPseudoAfter = 1;

std::atomic<uint64_t> reRecordedLists{0};
std::atomic<uint64_t> groupKeyCounter{0};

int32_t roundPx(double v) {
    return roundToInt32(v);
}

// Where a widget paints in its parent's child coordinates: its position, moved by the entry's translation
// and, when it is relatively positioned, by its insets (left, else minus right, of the parent's padding
// width; top, else minus bottom, of its height).
jx::Vec2T<int32_t> paintOrigin(const QZWidget& w, const css::ComputedStyle* entry, float scale) {
    const Rect& rect = w.rect;
    jx::Vec2T<int32_t> origin{rect.x, rect.y};
    if (!entry) return origin;
    origin.x += roundPx(
        double(css::resolveLength(entry->translate[0], entry->translatePercent[0], float(rect.w), scale)));
    origin.y += roundPx(
        double(css::resolveLength(entry->translate[1], entry->translatePercent[1], float(rect.h), scale)));
    const QZWidget* parent = w.getParent();
    if (!(w.getFlags3() & WidgetFlags3::RelativelyPositioned) || !parent) return origin;
    const Rect box = parent->getPaddingRect();
    auto offset = [&](int i, float reference) {
        return roundPx(
            double(css::resolveLength(entry->inset[i], entry->insetPercent[i] != 0, reference, scale)));
    };
    if (entry->insetSet[1])
        origin.x += offset(1, float(box.w));
    else if (entry->insetSet[2])
        origin.x -= offset(2, float(box.w));
    if (entry->insetSet[0])
        origin.y += offset(0, float(box.h));
    else if (entry->insetSet[3])
        origin.y -= offset(3, float(box.h));
    return origin;
}

// Both have a positive size and they overlap (touching edges do not).
bool rectsIntersect(const Rect& a, const Rect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w &&
           a.y < b.y + b.h && b.y < a.y + a.h;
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
    for (int i = 0; i < 4; ++i)
        out[i] = css::resolveLength(entry.radius[i], entry.radiusPercent[i] != 0, reference, s);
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

// The scope objects of a paint; named, as the pass (a member of the widget) holds them.
namespace paint_pass {

// Undoes, last first, what the phases of one paint pushed on the list: the move to the widget's
// position, saved states, the group and the rounded clip.
class PaintUnwinder {
public:
    explicit PaintUnwinder(DrawList* list) : list_(list) {}
    ~PaintUnwinder() {
        while (count_ > 0)
            undo(steps_[--count_]);
    }
    PaintUnwinder(const PaintUnwinder&) = delete;
    PaintUnwinder& operator=(const PaintUnwinder&) = delete;

    void translate(jx::Vec2T<int32_t> by) {
        list_->translateI(by);
        moved_ = by;
        push(Step::Translate);
    }
    void save() {
        list_->save();
        push(Step::Restore);
    }
    void beginGroup(const pmw::GroupDesc& desc) {
        list_->beginGroup(desc);
        push(Step::EndGroup);
    }
    void pushRoundedClip(float w, float h, const float radii[4]) {
        list_->pushRoundedClip(0, 0, w, h, radii[0], radii[1], radii[2], radii[3]);
        push(Step::PopRoundedClip);
    }

private:
    enum class Step : uint8_t { Translate, Restore, EndGroup, PopRoundedClip };
    void push(Step step) {
        assert(count_ < int(std::size(steps_)));
        steps_[count_++] = step;
    }
    void undo(Step step) {
        switch (step) {
        case Step::Translate:
            list_->translate(-float(moved_.x), -float(moved_.y));
            break;
        case Step::Restore:
            list_->restore();
            break;
        case Step::EndGroup:
            list_->endGroup();
            break;
        case Step::PopRoundedClip:
            list_->popRoundedClip();
            break;
        }
    }

    DrawList* list_;
    jx::Vec2T<int32_t> moved_{};
    // A paint pushes at most: position, transform, alpha, group, overflow save and rounded clip.
    Step steps_[6] = {};
    int count_ = 0;
};

// Turns the list by the style's rotation about the widget's centre while it lives; nothing without one.
class RotationAboutCentre {
public:
    RotationAboutCentre(DrawList* list, float degrees, const Rect& rect)
        : list_(degrees != 0.0f ? list : nullptr) {
        if (!list_) return;
        list_->save();
        list_->translate(float(rect.w) * 0.5f, float(rect.h) * 0.5f);
        list_->rotateDegrees(degrees);
        list_->translate(-float(rect.w) * 0.5f, -float(rect.h) * 0.5f);
    }
    ~RotationAboutCentre() {
        if (list_) list_->restore();
    }
    RotationAboutCentre(const RotationAboutCentre&) = delete;
    RotationAboutCentre& operator=(const RotationAboutCentre&) = delete;

private:
    DrawList* list_;
};

// The scratch copies of style entries one paint pushed, released when it ends.
class ScratchScope {
public:
    ScratchScope() = default;
    ~ScratchScope() { scratchEntries().release(pushed); }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
    const css::ComputedStyle* animated(const css::ComputedStyle* entry, const css::AnimationSet* animations,
                                       const css::TransitionSet* transitions, uint8_t key) {
        return scratchEntries().animated(entry, animations, transitions, key, pushed);
    }

private:
    int pushed = 0;
};

} // namespace paint_pass

using paint_pass::PaintUnwinder;
using paint_pass::RotationAboutCentre;
using paint_pass::ScratchScope;

// One paint of one widget, a function per phase; what a phase pushes on the list the unwinder takes
// back when the pass ends.
class QZWidget::PaintPass {
public:
    PaintPass(QZWidget& widget, DrawList* list, const PaintProps& props, const Rect& clip)
        : w_(widget), list_(list), props_(props), clip_(clip), unwind_(list) {}

    void run(QZWidget* first) {
        resolveVariant();
        applyVariantPadding();
        moveToPosition();
        applyRenderTransform();
        openGroup();
        paintBox();
        clipOverflow();
        resolvePseudoElements();
        paintContent();
        paintChildren(first);
    }

    // The table, state and key of the paint, and the absolute placement they give; false when the
    // widget is not painted.
    bool prepare() {
        const bool current = w_.isStyleCurrent();
        table_ = current ? w_.styleKey.styleNode : nullptr;
        state_ = getEffectiveState(&w_, props_.stateBits);
        key_ = table_ ? getMatchState(&w_, state_, props_.stateBits, table_) : styleStateKey(state_);
        if ((w_.flags3 & WidgetFlags3::AbsolutelyPositioned) && w_.parent && table_) {
            const css::ComputedStyle* variant = findVariant(table_, key_);
            if (const css::ComputedStyle* placing = variant ? variant : table_->variant(0))
                w_.placeAbsolutely(*placing);
        }
        return !(w_.getVisibility() != 0 || w_.isDying() || w_.opacity <= 0.0f || w_.rect.w < 1 ||
                 w_.rect.h < 1);
    }

private:
    // The entry of the state key with its transitions started and its animations run.
    void resolveVariant() {
        // The first paint with a set of keyframe animations builds it; later ones only on a change.
        hadAnimationState_ = (w_.flags & WidgetFlags::OwnsAnimation) != 0;
        scaleFactor_ = w_.getScaleFactor();
        if (!table_) return;
        entry_ = entryForKey(table_, key_);
        stateChanged_ = w_.paintedKeyValid && w_.paintedStateKey != key_;
        entryChanged_ = (w_.flags2 & WidgetFlags2::StyleEntryChanged) != 0;
        w_.flags2 &= ~WidgetFlags2::StyleEntryChanged;
        const bool styleTransitions = (table_->changeFlags & css::StyleTable::HasTransitions) != 0;
        const bool styleAnimations = (table_->changeFlags & css::StyleTable::HasAnimations) != 0;
        if ((w_.flags & WidgetFlags::OwnsAnimation) && !styleAnimations) css::releaseWidgetAnimations(&w_);
        if (!styleTransitions && !styleAnimations) return;
        if (stateChanged_ && styleTransitions) w_.startStateTransitions(table_, entry_, 0, props_);
        if (styleAnimations && (!hadAnimationState_ || stateChanged_ || entryChanged_))
            w_.updateAnimationsFor(table_, entry_, 0, hadAnimationState_, stateChanged_);
        css::TransitionSet* transitions = css::transitionsOf(&w_, false);
        css::AnimationSet* animations = css::animationsOf(&w_, false);
        css::AnimationSet::resumeSuspended(animations);
        animationsRun_ = css::AnimationSet::hasTracks(animations);
        entry_ = scratch_.animated(entry_, animations, transitions, 0);
    }

    // Variants that move boxes bring their padding along.
    void applyVariantPadding() {
        if (!entry_) return;
        if (!(w_.flags2 & WidgetFlags2::CustomPadding) &&
            ((table_->changeFlags & css::StyleTable::LayoutDiffers) ||
             (w_.flags & WidgetFlags::OwnsTransitions) || animationsRun_)) {
            const int16_t before[4] = {w_.padding[0], w_.padding[1], w_.padding[2], w_.padding[3]};
            const int16_t beforeBase = w_.baseLeftPadding;
            w_.writeCssPadding(entry_, table_->before ? entryForKey(table_->before, key_) : nullptr);
            if (!std::equal(std::begin(before), std::end(before), w_.padding) ||
                beforeBase != w_.baseLeftPadding)
                w_.invalidate(3, true);
        }
        if (stateChanged_ && (table_->changeFlags & css::StyleTable::LayoutDiffers)) {
            w_.takeStyleSettings(entry_);
            w_.updateStyleForState(w_.paintedStateKey, key_, false);
        }
    }

    // The rectangle's position moved by the style's translation and relative insets.
    void moveToPosition() { unwind_.translate(paintOrigin(w_, entry_, scaleFactor_)); }

    void applyRenderTransform() {
        transform_ = w_.getRenderTransform();
        if (!transform_) return;
        unwind_.save();
        transform_->applyToDrawList(list_, {w_.rect.w, w_.rect.h});
    }

    // The widget's opacity (less when disabled) times the style's; a group when it must be composed apart.
    void openGroup() {
        alpha_ = w_.opacity;
        if (state_ & StateBits::Disabled) {
            const RootStyle* root = rootStyleOf(w_);
            alpha_ *= root ? root->disabledOpacity : 0.3f;
        }
        alpha_ = std::clamp(alpha_, 0.0f, 1.0f);
        const float groupAlpha = entry_ ? alpha_ * entry_->opacity : alpha_;
        const bool translucent = groupAlpha > 0.0f && groupAlpha < 1.0f;
        const bool backdrop = entry_ && entry_->backdropBlur > 0;
        group_ = backdrop || (entry_ && entry_->blurRadius > 0) ||
                 ((w_.flags2 & WidgetFlags2::Fade) && translucent) ||
                 (entry_ && entry_->willChange && (translucent || transform_));
        if (!group_) return;
        const Rect& rect = w_.rect;
        pmw::GroupDesc desc;
        const float m = groupMargin(entry_, scaleFactor_);
        desc.x = desc.y = -(m + 1.0f);
        desc.w = float(rect.w) + 2.0f * m + 2.0f;
        desc.h = float(rect.h) + 2.0f * m + 2.0f;
        desc.opacity = groupAlpha;
        if (backdrop) {
            const bool bordered = (w_.flags3 & WidgetFlags3::HasBorder) != 0;
            const Borders b = bordered ? scaledBorders(*entry_, scaleFactor_) : Borders{};
            desc.blurRadius = 0.5f * float(entry_->backdropBlur) * 0.25f * scaleFactor_;
            desc.layerFlags = kGroupBackdrop;
            desc.changedX = float(-b.left - 1);
            desc.changedY = float(-b.top - 1);
            desc.changedW = float(rect.w + b.left + b.right + 2);
            desc.changedH = float(rect.h + b.top + b.bottom + 2);
        } else {
            if (entry_ && entry_->blurRadius > 0) desc.blurRadius = 0.5f * entry_->blurRadius * scaleFactor_;
            UIContext* context = currentUIContext();
            const RetainedListEntry* own =
                context ? context->retainedLists.entry(w_.retainedListHandle) : nullptr;
            if (own && &own->list == list_) {
                const uint64_t mixed =
                    reinterpret_cast<uintptr_t>(&w_) * 0x9E3779B97F4A7C15ULL ^
                    (groupKeyCounter.fetch_add(1, std::memory_order_relaxed) + 1) * 0xC2B2AE3D27D4EB4FULL;
                desc.layerKey = mixed | 1u;
                desc.layerFlags = kGroupCacheable;
            }
        }
        unwind_.beginGroup(desc);
    }

    // The props handed to the content and the children, the parent's background, the alpha outside a
    // group and the CSS box.
    void paintBox() {
        inner_ = props_;
        if (transform_) inner_.transformScale *= transform_->scale;
        inner_.stateBits |= state_ & StateBits::ParentBits;
        if ((w_.flags3 & WidgetFlags3::RepaintOnAnyState) && table_)
            inner_.extraStyleBits |= key_ & table_->ancestorStateBits;
        if (!inner_.backgroundFilled && (w_.flags2 & WidgetFlags2::ParentBackground) &&
            (inner_.fillColor >> 24) != 0) {
            list_->fillRectI(clip_, inner_.fillColor);
            inner_.backgroundFilled = 1;
        }
        bool alphaSaved = false;
        auto multiplyAlpha = [&](float factor) {
            if (!alphaSaved) unwind_.save();
            alphaSaved = true;
            list_->multiplyAlpha(factor);
        };
        if (alpha_ < 1.0f && !group_) multiplyAlpha(alpha_);
        if (entry_) {
            rotation_ = entry_->rotation;
            if (entry_->opacity < 1.0f && !group_) multiplyAlpha(entry_->opacity);
            const Rect& rect = w_.rect;
            Borders borders{};
            if (w_.flags3 & WidgetFlags3::HasBorder) borders = scaledBorders(*entry_, scaleFactor_);
            if (!(w_.flags & WidgetFlags::NoBackground)) {
                const Rect box{-borders.left, -borders.top, rect.w + borders.left + borders.right,
                               rect.h + borders.top + borders.bottom};
                css::paintBox(*list_, box, entry_,
                              static_cast<BitmapFragmentTable*>(const_cast<void*>(table_->imageTable)),
                              scaleFactor_);
            }
            if (entry_->textPaintSet) css::fillPaintProps(*entry_, inner_, scaleFactor_);
        }
        inner_.backgroundFilled = 1;
        // The widget's own underline 2, overline 4 and line-through 8 replace the inherited decoration.
        const uint32_t decoration =
            (w_.styleWord & StyleWordBits::DecorationMask) >> StyleWordBits::DecorationShift;
        const uint32_t lines =
            decoration & (StyleWordBits::Underline | StyleWordBits::Overline | StyleWordBits::Strikethrough);
        if (lines != 0) inner_.textDecoration = TextDecoration{static_cast<uint8_t>(lines), 0, 0.0f};
    }

    // Overflow hidden clips to the box, rounded by the inner radii.
    void clipOverflow() {
        if (!entry_ || entry_->overflow != css::KwHidden) return;
        const Rect& rect = w_.rect;
        unwind_.save();
        list_->intersectClip(0, 0, float(rect.w), float(rect.h));
        const Borders b = scaledBorders(*entry_, scaleFactor_);
        float r[4];
        resolveRadii(*entry_, scaleFactor_, float(rect.w + b.left + b.right),
                     float(rect.h + b.top + b.bottom), r);
        // Inner radii: each corner less the larger of its two borders.
        const float inner4[4] = {std::max(0.0f, r[0] - float(std::max(b.top, b.left))),
                                 std::max(0.0f, r[1] - float(std::max(b.top, b.right))),
                                 std::max(0.0f, r[2] - float(std::max(b.bottom, b.right))),
                                 std::max(0.0f, r[3] - float(std::max(b.bottom, b.left)))};
        if (std::any_of(std::begin(inner4), std::end(inner4), [](float v) { return v > 0; }))
            unwind_.pushRoundedClip(float(rect.w), float(rect.h), inner4);
    }

    // The entries of ::before and ::after with their transitions and animations.
    void resolvePseudoElements() {
        if (!table_) return;
        const css::StyleTable* pseudoTables[2] = {table_->before, table_->after};
        for (uint8_t which : {kPseudoBefore, kPseudoAfter}) {
            const css::StyleTable* pseudoTable = pseudoTables[which];
            if (!pseudoTable) continue;
            const uint8_t variant = which == kPseudoBefore ? 1 : 2;
            pseudo_[which] = entryForKey(pseudoTable, key_);
            if (stateChanged_) w_.startStateTransitions(pseudoTable, pseudo_[which], variant, props_);
            if ((pseudoTable->changeFlags & css::StyleTable::HasAnimations) &&
                (!hadAnimationState_ || stateChanged_ || entryChanged_))
                w_.updateAnimationsFor(pseudoTable, pseudo_[which], variant, hadAnimationState_,
                                       stateChanged_);
        }
        if (!pseudo_[0] && !pseudo_[1]) return;
        css::TransitionSet* transitions = css::transitionsOf(&w_, false);
        css::AnimationSet* animations = css::animationsOf(&w_, false);
        for (uint8_t which : {kPseudoBefore, kPseudoAfter})
            pseudo_[which] =
                scratch_.animated(pseudo_[which], animations, transitions, which == kPseudoBefore ? 1 : 2);
    }

    // Pseudo-elements whose z-index matches, in z order, ::before first on a tie.
    template <typename ZMatches>
    void paintPseudoWhere(ZMatches zMatches) {
        uint8_t order[2] = {kPseudoBefore, kPseudoAfter};
        if (pseudo_[0] && pseudo_[1] && pseudo_[1]->zIndex < pseudo_[0]->zIndex)
            std::swap(order[0], order[1]);
        for (uint8_t which : order) {
            const css::ComputedStyle* p = pseudo_[which];
            if (p && p->hasContent && zMatches(p->zIndex))
                w_.paintPseudoElement(list_, *p, which == kPseudoBefore, entry_, props_, table_);
        }
    }

    // Pseudo-elements below, the content, pseudo-elements at z 0; then the painted key is kept and sets
    // with nothing left to run are released.
    void paintContent() {
        paintPseudoWhere([](int8_t z) { return z < 0; });
        {
            RotationAboutCentre rotated(list_, rotation_, w_.rect);
            w_.onPaint(list_, inner_, clip_);
        }
        paintPseudoWhere([](int8_t z) { return z == 0; });
        w_.paintedStateKey = key_;
        w_.paintedKeyValid = true;
        if (css::TransitionSet* set = css::transitionsOf(&w_, false); set && !set->head)
            css::releaseWidgetTransitions(&w_);
        if (css::AnimationSet* set = css::animationsOf(&w_, false);
            set && !set->head && entry_ && entry_->animationCount == 0 &&
            !(table_->before && (table_->before->changeFlags & css::StyleTable::HasAnimations)) &&
            !(table_->after && (table_->after->changeFlags & css::StyleTable::HasAnimations)))
            css::releaseWidgetAnimations(&w_);
    }

    // The children, rotated and indented as the content, then the pseudo-elements above them.
    void paintChildren(QZWidget* first) {
        if (first) {
            RotationAboutCentre rotated(list_, rotation_, w_.rect);
            const int32_t indent = entry_ ? roundPx(double(entry_->textIndent) * scaleFactor_) : 0;
            if (indent != 0) list_->translate(float(indent), 0);
            w_.paintChildrenOffset(list_, inner_, clip_, first);
            if (indent != 0) list_->translate(-float(indent), 0);
        }
        paintPseudoWhere([](int8_t z) { return z > 0; });
    }

    QZWidget& w_;
    DrawList* list_;
    const PaintProps& props_;
    const Rect& clip_;
    const css::StyleTable* table_ = nullptr;
    uint32_t state_ = 0;
    uint32_t key_ = 0;
    const css::ComputedStyle* entry_ = nullptr;
    const css::ComputedStyle* pseudo_[2] = {};
    bool stateChanged_ = false;
    bool entryChanged_ = false;
    bool hadAnimationState_ = false;
    bool animationsRun_ = false;
    float scaleFactor_ = 1.0f;
    const RenderTransform* transform_ = nullptr;
    float alpha_ = 1.0f;
    bool group_ = false;
    float rotation_ = 0.0f;
    PaintProps inner_;
    // Declared last: the list is unwound before the scratch entries go back.
    ScratchScope scratch_;
    PaintUnwinder unwind_;
};

uint64_t QZWidget::reRecordedListCount() {
    return reRecordedLists.load(std::memory_order_relaxed);
}

void QZWidget::paintCached(DrawList* list, PaintProps& props) {
    paintRetained(list, props, Rect{0, 0, rect.w, rect.h});
}

void QZWidget::paintRetained(DrawList* list, const PaintProps& props, const Rect& clip) {
    paintRetainedIn(currentUIContext(), list, props, clip);
}

void QZWidget::paintRetainedIn(UIContext* context, DrawList* list, const PaintProps& props,
                               const Rect& clip) {
    if (!(flags2 & WidgetFlags2::PaintCached) || props.noRetainedLists || !context) {
        // Straight into a caching ancestor's list: that recording may copy what it recorded last time.
        if (ChildSegmentRecording* recording = context ? context->retainedLists.recording() : nullptr) {
            const bool unchanged = !(flags & WidgetFlags::PaintMarks) && paintedKeyValid &&
                                   transitionHandle == 0xFFFF && animationHandle == 0xFFFF;
            recording->paintChild(*this, unchanged, list, props, clip);
            return;
        }
        paint(list, props, clip, nullptr);
        return;
    }
    RetainedListTable& table = context->retainedLists;
    // Its replay, or its painting, goes into a list that a caching ancestor may be recording.
    if (ChildSegmentRecording* outer = table.recording()) outer->flushCopies();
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
        // The children that did not change are copied from the last recording.
        ChildSegmentRecording recording(table, *entry, *this, props.refreshRetainedLists != 0);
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
    float e =
        heightAuto ? 0.0f : std::max(0.0f, css::resolveLength(entry.height, entry.heightPercent, ph, s));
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
    const Rect placed{rx, ry, std::max(1, roundPx(double(x) + c) - rx),
                      std::max(1, roundPx(double(y) + e) - ry)};
    if (placed != rect) setRect(placed);
}

void QZWidget::paint(DrawList* list, const PaintProps& props, const Rect& clip, QZWidget* first) {
    flags &= ~WidgetFlags::PaintMarks;
    PaintPass pass(*this, list, props, clip);
    if (!pass.prepare()) return;
    pass.run(first ? first : firstChild());
}

void QZWidget::startStateTransitions(const css::StyleTable* table, const css::ComputedStyle* newEntry,
                                     uint8_t key, const PaintProps& props) {
    if (!newEntry || (newEntry->transitionCount == 0 && !(flags & WidgetFlags::OwnsTransitions))) return;
    const css::ComputedStyle* old = entryForKey(table, paintedStateKey);
    if (!old) return;
    const css::ColorContext colors{props.textColor, props.iconColorSet ? props.iconColor : props.textColor,
                                   props.textDecoration.color};
    css::startTransitions(this, old, newEntry, key, colors);
}

void QZWidget::updateAnimationsFor(const css::StyleTable* table, const css::ComputedStyle* entry, uint8_t key,
                                   bool hadState, bool stateChanged) {
    const css::ComputedStyle* old = !hadState      ? nullptr
                                    : stateChanged ? entryForKey(table, paintedStateKey)
                                                   : entry;
    css::updateKeyframeAnimations(this, old, entry, key);
}

void QZWidget::paintPseudoElement(DrawList* list, const css::ComputedStyle& pseudo, bool before,
                                  const css::ComputedStyle* owner, const PaintProps& props,
                                  const css::StyleTable* table) {
    const float s = getScaleFactor();
    Rect box{0, 0, rect.w, rect.h};
    if (before && !isPlacedAbsolutely(pseudo)) {
        const int32_t width =
            pseudo.width >= 0 && !pseudo.widthPercent ? roundPx(double(pseudo.width) * s) : roundPx(12.0 * s);
        box = Rect{baseLeftPadding, 0, width, rect.h};
    }
    const jx::ImmutableString attribute = pseudo.contentAttribute
                                              ? AttributeSet::text(styleKey, pseudo.contentAttribute)
                                              : jx::ImmutableString();
    auto* images = table ? static_cast<BitmapFragmentTable*>(const_cast<void*>(table->imageTable)) : nullptr;
    css::paintPseudoElement(*list, box, pseudo, css::pseudoTextColor(pseudo, owner, props.textColor),
                            css::pseudoTextAlign(pseudo, props.textAlign), images, s, attribute.view(),
                            resolvedFont);
}

void QZWidget::paintChildrenOffset(DrawList* list, const PaintProps& props, const Rect& clip,
                                   QZWidget* first) {
    const jx::Vec2T<int32_t> offset = getChildOffset();
    const bool moved = offset.x != 0 || offset.y != 0;
    if (moved) list->translateI(offset);
    paintChildren(list, props, clip, first);
    UIContext* context = currentUIContext();
    QZWidget* focused = context ? context->focused : nullptr;
    if ((flags2 & WidgetFlags2::FocusChain) && focused && focused->getParent() == this &&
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
    UIContext* context = currentUIContext();
    const ChildSegmentRecording::CopyRun run(context ? context->retainedLists.recording() : nullptr, *this,
                                             list);
    for (QZWidget* child = first; child; child = child->nextInList()) {
        if (child->rect.w < 1 || child->rect.h < 1) continue;
        if (props.paintEverything || child->renderTransformHandle != -1) {
            child->paintRetainedIn(context, list, props, Rect{0, 0, child->rect.w, child->rect.h});
            continue;
        }
        const Rect placed{child->rect.x + offset.x, child->rect.y + offset.y, child->rect.w, child->rect.h};
        if (!rectsIntersect(placed, culling)) continue;
        // The part of the clip the child covers, in its own coordinates; empty within the margin only.
        const int32_t x0 = std::max(clip.x, placed.x), y0 = std::max(clip.y, placed.y);
        const int32_t x1 = std::min(clip.x + clip.w, placed.x + placed.w);
        const int32_t y1 = std::min(clip.y + clip.h, placed.y + placed.h);
        const Rect own = (x1 > x0 && y1 > y0) ? Rect{x0 - placed.x, y0 - placed.y, x1 - x0, y1 - y0} : Rect{};
        child->paintRetainedIn(context, list, props, own);
    }
}

void QZWidget::paintFocusRing(DrawList* list) {
    ScratchScope scratch;
    const css::ComputedStyle* entry = scratch.animated(getCurrentStyleEntry(), css::animationsOf(this, false),
                                                       css::transitionsOf(this, false), 0);
    list->save();
    list->translateI(paintOrigin(*this, entry, getScaleFactor()));
    paintDefaultCSSFocusRing(list, entry);
    list->restore();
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
    css::paintFocusRing(*list, x, y, w, h, root->focusRingWidth * s, root->focusRingOffset * s,
                        root->focusRingColor, css::KwSolid, r[0], r[1], r[2], r[3]);
}

void QZWidget::onPaint(DrawList*, const PaintProps&, const Rect&) {}

void QZWidget::clearPaintMarks() {
    flags &= ~WidgetFlags::PaintMarks;
    for (QZWidget* child = firstChild(); child; child = child->nextInList())
        child->clearPaintMarks();
}

} // namespace qz
