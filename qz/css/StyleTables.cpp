// Style tables: building the state variants of a widget from its matched rules, the tables of ::before and
// ::after, the change marks that tell the widget what a state change costs, and freeing.
#include "qz/base/Logger.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/StyleContext.h"

#include <atomic>

namespace qz::css {

namespace {

// Turns a widget's matched rules into one ComputedStyle per combination of kept states.
// buildStyleTableWithPseudo splits the rules by pseudo-element and calls buildStyleTable for each
// part, which fixes the state bits through limitRelevantStates and then fills the variant slots.
// diffStyleVariants runs last, because it folds the marks of the attached ::before and ::after
// tables into the main table. Equal variants share one pooled style, whose refCount is the number
// of slots pointing at it, so freeing a table counts down slot by slot. Tables, styles, animation
// layers and extra slots come from pools and arenas of the StyleContext, and must go back to the
// same context.
std::atomic<bool> gRelevantStateWarning{false};

// Returns the state bits a widget must have for the rule to apply, with ancestor states moved into
// their own form so that they can share one mask with the subject's and sibling's states.
uint32_t requiredStatesOf(const StyleContext& context, const MatchedRule& m, const StyleSelector*& selector) {
    const StyleStore& sheet = *context.sheets()[m.sheet].store;
    selector = &sheet.selectors()[sheet.rules()[m.rule].selector];
    return StyleContext::mapSelectorStates(selector->subjectStateMask | selector->siblingSourceStateMask) |
           StyleContext::ancestorForm(StyleContext::mapSelectorStates(selector->ancestorStateMask));
}

// The width a ::before box takes in layout.
float effectiveWidth(const ComputedStyle& s) {
    // A box without content, with a negative or percentage width, or at position 34 or 35 counts
    // as zero, so a change between two such variants doesn't mark the layout as different.
    if (s.hasContent && s.prefWidth >= 0 && !s.widthPercent && s.position != 34 && s.position != 35)
        return s.prefWidth;
    return 0.0f;
}

// Looks up each animation's keyframes in the style's own keyframe table first, then in the sheets
// from last to first, so a later sheet's set wins over an earlier one of the same name.
bool declaresFontSize(const StyleContext& context, const ComputedStyle& s) {
    for (size_t i = 0; i < s.animationCount; ++i) {
        const uint32_t name = s.animations[i].name;
        const KeyframeSet* set = s.keyframeTable ? s.keyframeTable->findKeyframeSet(name) : nullptr;
        const StyleStore* owner = s.keyframeTable;
        for (size_t k = context.sheets().size(); !set && k-- > 0;) {
            // The owner must move along with the lookup, because a keyframe's declaration indices
            // are only meaningful in the store that holds the set.
            owner = context.sheets()[k].store;
            set = owner->findKeyframeSet(name);
        }
        if (!set) continue;
        for (const Keyframe& frame : owner->keyframesOf(*set)) {
            const auto& declarations = owner->declarations();
            for (size_t d = frame.firstDeclaration;
                 d < size_t(frame.firstDeclaration) + frame.declarationCount && d < declarations.size(); ++d)
                if (declarations[d].propertyId == PropFontSize) return true;
        }
    }
    return false;
}

} // namespace

bool relevantStateWarningGiven() {
    return gRelevantStateWarning.load();
}

void limitRelevantStates(StyleContext& context, StyleTable& table, uint32_t mask) {
    table.relevantStates = mask;
    // The exchange runs only when the limit is exceeded, and only the first caller gets false
    // back, so concurrent callers still log once.
    if (std::popcount(mask) > StyleTable::kMaxRelevantBits && !gRelevantStateWarning.exchange(true)) {
        currentLogger()->logAt(
            LogLevel::Warning, LogPosition{},
            jx::ImmutableString("CSS: a widget matches more state pseudo-classes than the "
                                "per-element variant limit (kMaxRelevantBits); excess states "
                                "will share styling. Reduce distinct state selectors on the "
                                "widget, or raise the limit."));
    }
    int n = 0;
    // Clearing the lowest set bit each round yields ascending positions: mask 0b101100 gives 2, 3
    // and 5, hence a relevantCount of 3 and 8 variants.
    for (uint32_t rest = mask; rest && n < StyleTable::kMaxRelevantBits; rest &= rest - 1)
        table.bitPositions[n++] = static_cast<uint8_t>(std::countr_zero(rest));
    table.relevantCount = static_cast<uint8_t>(n);
    table.variantCount = static_cast<uint8_t>(1 << n);
    // Frees the slot array of an earlier call only; the reference counts of styles it pointed at
    // are left alone.
    if (table.extraVariants) {
        context.variantArena().free(table.extraVariants);
        table.extraVariants = nullptr;
    }
    if (table.variantCount > 4) {
        table.extraVariants = static_cast<ComputedStyle**>(
            context.variantArena().alloc(sizeof(ComputedStyle*) * (table.variantCount - 4u), 8, true));
        // Without room for the extra slots the table falls back to its two lowest states, whose
        // four variants fit in the inline array.
        if (!table.extraVariants) {
            table.relevantCount = 2;
            table.variantCount = 4;
        }
    }
    // Rebuilt from the positions actually kept, so variantIndex ignores dropped states. A mask of
    // 0b111111 ends as 0b1111.
    uint32_t kept = 0;
    for (int i = 0; i < table.relevantCount; ++i)
        kept |= 1u << table.bitPositions[i];
    table.relevantStates = kept;
}

void diffStyleVariants(StyleContext& context, StyleTable& table, bool isPseudo) {
    // Cached must survive a recompute, since releaseStyleTable relies on it to leave cached tables
    // alone.
    table.changeFlags &= StyleTable::Cached;
    table.fontDiffers = 0;
    table.layoutAnimation = 0;
    table.pseudoStates = 0;
    const ComputedStyle& q = *table.variant(0);
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Starts at variant 0 so that its own transitions and animations are counted too, even when
    // the table has no other variant.
    for (int i = 0; i < table.variantCount; ++i) {
        const ComputedStyle& p = *table.variant(i);
        if (p.transitionCount) table.changeFlags |= StyleTable::HasTransitions;
        if (p.animationCount) table.changeFlags |= StyleTable::HasAnimations;
        // Box differences are not collected for a pseudo-element; the one that matters to the
        // widget, the width of ::before, is compared further down.
        if (!isPseudo) {
            if (p.layoutDiffers(q)) table.changeFlags |= StyleTable::LayoutDiffers;
            if (!same(p.margin, q.margin)) table.changeFlags |= StyleTable::MarginsDiffer;
            if (!same(p.borderWidth, q.borderWidth)) table.changeFlags |= StyleTable::BorderWidthsDiffer;
            if (p.prefWidth != q.prefWidth || p.prefHeight != q.prefHeight || p.minWidth != q.minWidth ||
                p.minHeight != q.minHeight || p.maxWidth != q.maxWidth || p.maxHeight != q.maxHeight ||
                p.rowGap != q.rowGap || p.columnGap != q.columnGap || p.rowGapSet != q.rowGapSet ||
                p.columnGapSet != q.columnGapSet || p.boxSizing != q.boxSizing)
                table.changeFlags |= StyleTable::SizeConstraintsDiffer;
        }
        if (p.fontWord != q.fontWord || p.fontFamily != q.fontFamily) table.fontDiffers = 1;
        if (p.letterSpacing != q.letterSpacing || p.wordSpacing != q.wordSpacing ||
            p.lineHeight != q.lineHeight || p.textIndent != q.textIndent ||
            p.textTransform != q.textTransform || p.featureList != q.featureList ||
            p.featureCount != q.featureCount || p.letterSpacingSet != q.letterSpacingSet ||
            p.wordSpacingSet != q.wordSpacingSet || p.lineHeightSet != q.lineHeightSet ||
            p.textTransformSet != q.textTransformSet)
            table.changeFlags |= StyleTable::TextMetricsDiffer;
        for (size_t t = 0; t < p.transitionCount; ++t)
            if (p.transitions[t].property == PropFontSize || p.transitions[t].property == PropAll)
                table.layoutAnimation = 1;
        // The keyframe search is the costly test, so it runs only while the mark is still unset
        // and the variant has animations.
        if (!table.layoutAnimation && p.animationCount && declaresFontSize(context, p))
            table.layoutAnimation = 1;
    }
    for (StyleTable* pseudo : {table.before, table.after}) {
        if (!pseudo) continue;
        diffStyleVariants(context, *pseudo, true);
        table.changeFlags |= pseudo->changeFlags & (StyleTable::HasTransitions | StyleTable::HasAnimations |
                                                    StyleTable::TextMetricsDiffer);
        table.fontDiffers |= pseudo->fontDiffers;
        table.layoutAnimation |= pseudo->layoutAnimation;
        // If ::before is 10 wide in variant 0 and 14 wide in another variant, the widget's own
        // layout changes, although none of its own fields differ.
        if (pseudo == table.before && !(table.changeFlags & StyleTable::LayoutDiffers)) {
            const float w0 = effectiveWidth(*pseudo->variant(0));
            for (int i = 1; i < pseudo->variantCount; ++i)
                if (effectiveWidth(*pseudo->variant(i)) != w0) table.changeFlags |= StyleTable::LayoutDiffers;
        }
        table.pseudoStates |= pseudo->relevantStates;
        table.ancestorStates |= pseudo->ancestorStates;
    }
}

// The new style has a refCount of 0; the caller has to count it once for each slot that stores it.
ComputedStyle* StyleContext::allocateStyle() {
    const uint16_t handle = stylePool_.allocate();
    if (handle == kInvalidHandle) return nullptr;
    PooledStyle* slot = stylePool_.get(handle);
    ComputedStyle::initialize(slot->style);
    slot->refCount = 0;
    slot->handle = handle;
    return &slot->style;
}

// The cast works because the style is the first member of PooledStyle, so only styles from
// allocateStyle may be passed here.
void StyleContext::freeStyleIfUnused(ComputedStyle* style) {
    auto* slot = reinterpret_cast<PooledStyle*>(style);
    if (slot->refCount > 0) return;
    if (style->ownsAnimations && style->animations)
        layerArena_.free(const_cast<AnimationLayer*>(style->animations));
    if (style->ownsTransitions && style->transitions)
        layerArena_.free(const_cast<TransitionLayer*>(style->transitions));
    stylePool_.release(slot->handle);
}

StyleTable* StyleContext::allocateTable() {
    const uint16_t handle = tablePool_.allocate();
    if (handle == kInvalidHandle) return nullptr;
    StyleTable* table = tablePool_.get(handle);
    table->handle = handle;
    table->context = this;
    table->generation = generation;
    return table;
}

// The table has the single variant 0 and no relevant states, so every widget state maps to that
// style.
StyleTable* StyleContext::newDefaultStyleTable() {
    StyleTable* table = allocateTable();
    if (!table) return nullptr;
    ComputedStyle* style = allocateStyle();
    if (!style) {
        tablePool_.release(table->handle);
        return nullptr;
    }
    reinterpret_cast<PooledStyle*>(style)->refCount = 1;
    table->variants[0] = style;
    return table;
}

StyleTable* StyleContext::buildStyleTable(const MatchedRules& rules, const ComputedStyle* parentStyle,
                                          uint8_t* outFlags) {
    uint64_t required[64];
    uint32_t subject = 0, sibling = 0, ancestor = 0;
    uint64_t siblingKeys = 0;
    bool siblingKeysZero = false;
    for (size_t i = 0; i < rules.size(); ++i) {
        const StyleSelector* selector = nullptr;
        const uint32_t states = requiredStatesOf(*this, rules[i], selector);
        if (i < 64) required[i] = states;
        subject |= selector->subjectStateMask;
        sibling |= selector->siblingSourceStateMask;
        ancestor |= selector->ancestorStateMask;
        // Sibling data is gathered only when the caller passes outFlags: bit 1 for an adjacent
        // combinator before the subject, bit 2 for a general one.
        if (selector->siblingSourceStateMask && outFlags) {
            const StyleStore& sheet = *sheets_[rules[i].sheet].store;
            const SelectorCompound* compounds = sheet.compounds().data() + selector->firstCompound;
            const int last = selector->compoundCount - 1;
            const uint8_t left = compounds[last].combinator;
            if (left == CombinatorGeneralSibling)
                *outFlags |= 2;
            else if (left == CombinatorAdjacent)
                *outFlags |= 1;
            bool keyed = false;
            if (last > 0) {
                const SelectorCompound& c = compounds[last - 1];
                for (size_t w = c.firstWord; w < size_t(c.firstWord) + c.wordCount; ++w) {
                    const SelectorWord& word = sheet.selectorWords()[w];
                    if (!word.isKey()) continue;
                    // Keys are folded into 64 bits, so values 3 and 67 both set bit 3; a set bit
                    // means a possible match, not a certain one.
                    siblingKeys |= uint64_t(1) << (word.value & 63);
                    keyed = true;
                }
            }
            // One sibling source without a key makes the whole mask 0, because the mask could not
            // represent that selector.
            if (!keyed) siblingKeysZero = true;
        }
    }
    StyleTable* table = allocateTable();
    if (!table) return nullptr;
    table->siblingKeyMask = siblingKeysZero ? 0 : siblingKeys;
    const uint32_t mappedSubject = mapSelectorStates(subject);
    const uint32_t mappedSibling = mapSelectorStates(sibling);
    const uint32_t ancestorWidget = ancestorForm(mapSelectorStates(ancestor));
    // Must come before the loop below, which takes its variant count and states from the kept
    // bits.
    limitRelevantStates(*this, *table, mappedSubject | mappedSibling | ancestorWidget);
    table->siblingOnlyStates = mappedSibling & ~mappedSubject;
    table->ancestorStates = ancestorWidget;

    // A 64-bit set can hold one bit per rule for up to 64 rules; beyond that, each variant is
    // built from its state alone.
    const bool masks = rules.size() <= 64;
    uint64_t applicable[16];
    for (int v = 0; v < table->variantCount; ++v) {
        const uint32_t state = table->variantState(v);
        ComputedStyle* style = nullptr;
        if (masks) {
            uint64_t set = 0;
            for (size_t i = 0; i < rules.size(); ++i)
                if ((required[i] & state) == required[i]) set |= uint64_t(1) << i;
            applicable[v] = set;
            // The same applicable rules give the same style, so nothing is built twice. With one
            // rule requiring 0x3, states 0, 1 and 2 all have the empty set and share variant 0,
            // and only state 3 is built anew.
            for (int e = 0; e < v && !style; ++e)
                if (applicable[e] == set) style = table->variant(e);
            if (!style) style = buildComputedStyle(*this, rules, state, parentStyle, set, true);
        } else {
            style = buildComputedStyle(*this, rules, state, parentStyle, 0, false);
        }
        // A later variant that can't be built borrows variant 0; only a failure of variant 0
        // itself gives up the table.
        if (!style) style = table->variant(0);
        if (!style) {
            releaseStyleTable(table);
            return nullptr;
        }
        // Different rule sets can still resolve to equal styles. The fresh copy has a refCount of
        // 0, so it is freed and the earlier one takes the slot.
        for (int e = 0; e < v; ++e) {
            ComputedStyle* earlier = table->variant(e);
            if (earlier != style && earlier->equals(*style)) {
                freeStyleIfUnused(style);
                style = earlier;
                break;
            }
        }
        ++reinterpret_cast<PooledStyle*>(style)->refCount;
        table->setVariant(v, style);
    }
    return table;
}

StyleTable* StyleContext::buildStyleTableWithPseudo(const MatchedRules& rules,
                                                    const ComputedStyle* parentStyle, uint8_t* outFlags) {
    MatchedRules parts[3];
    for (const MatchedRule& m : rules)
        parts[std::min<uint8_t>(m.pseudoElement(), 2)].push_back(m);
    // Without rules of its own the widget still needs a table to carry ::before and ::after.
    StyleTable* table =
        parts[0].empty() ? newDefaultStyleTable() : buildStyleTable(parts[0], parentStyle, outFlags);
    if (!table) return nullptr;
    // Both pseudo-elements resolve against the main variant 0, whatever state their own variants
    // stand for.
    const ComputedStyle* base = table->variant(0) ? table->variant(0) : parentStyle;
    const bool mainSetsColor = table->variant(0) && table->variant(0)->colorSet;
    for (int p = 1; p <= 2; ++p) {
        if (parts[p].empty()) continue;
        const ResolveScratch saved = scratch;
        StyleTable* pseudo = buildStyleTable(parts[p], base, nullptr);
        if (mainSetsColor) scratch = saved;
        (p == 1 ? table->before : table->after) = pseudo;
    }
    diffStyleVariants(*this, *table, false);
    return table;
}

// Ignores null, cached tables, tables of another context and tables whose handle was already
// cleared by freeing.
void StyleContext::releaseStyleTable(StyleTable* table) {
    if (!table || table->context != this || table->isCached() || table->handle == kInvalidHandle) return;
    freeTableStorage(table);
}

void StyleContext::freeTableStorage(StyleTable* table) {
    for (StyleTable* pseudo : {table->before, table->after})
        if (pseudo) freeTableStorage(pseudo);
    for (int v = 0; v < table->variantCount; ++v) {
        ComputedStyle* style = table->variant(v);
        if (!style) continue;
        auto* slot = reinterpret_cast<PooledStyle*>(style);
        // A style shared by three slots is counted down three times and freed at the last one.
        if (--slot->refCount <= 0) freeStyleIfUnused(style);
    }
    if (table->extraVariants) variantArena_.free(table->extraVariants);
    // The handle is copied first because the field is cleared before the slot returns to the pool.
    const uint16_t handle = table->handle;
    table->handle = kInvalidHandle;
    tablePool_.release(handle);
}

} // namespace qz::css
