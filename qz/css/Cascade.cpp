// The cascade: one computed style from the matched rules of a widget in cascade order, with importance,
// var(), calc() and unit resolution, inherit, currentcolor, list properties, and the assembly of
// transition and animation layers from their longhands.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CalcEvaluator.h"
#include "qz/css/StyleContext.h"

#include <bitset>

namespace qz::css {

namespace {

// Properties whose values buildComputedStyle resolves on each pass instead of through the
// declaration cache. The last test needs the transition and animation longhands to have
// consecutive ids.
bool isListProperty(uint8_t id) {
    return id == PropBackgroundExtraLayers || id == PropBackgroundGradient || id == PropFontFeatures ||
           id == PropTextShadow || id == PropFilterFunctions || id == PropFilterDropShadow ||
           (id >= PropTransitionProperty && id <= PropAnimationPlayState);
}
// The offset from PropTransitionProperty indexes a four-entry slot array, so the ids must run in
// the order assembleTransitions expects: property, duration, timing, delay.
bool isTransitionLonghand(uint8_t id) {
    return id >= PropTransitionProperty && id <= PropTransitionDelay;
}
// As for transitions, the offset picks the slot: name, duration, timing, delay, iteration count,
// direction, fill mode, play state.
bool isAnimationLonghand(uint8_t id) {
    return id >= PropAnimationName && id <= PropAnimationPlayState;
}

// A longhand's list: none, a list of a sheet, or the parent's list.
struct LayerSlot {
    // Store that list indexes; read only in state 1, so an inherited slot may keep an old one.
    const StyleStore* sheet = nullptr;
    uint16_t list = 0;
    uint8_t state = 0; // 0 none, 1 list, 2 inherited
};

// Counts are kept in eight bits, so a list of 300 entries is reported as 255 instead of wrapping
// to 44.
uint8_t capCount(size_t n) {
    return static_cast<uint8_t>(std::min<size_t>(n, 255));
}

// Widget states a rule needs, in the bit layout of variantState. A hovered ancestor asks for
// ParentHovered while a hovered subject asks for Hovered, so both conditions can stand in one
// mask.
uint32_t requiredStates(const StyleSelector& selector) {
    return StyleContext::mapSelectorStates(selector.subjectStateMask | selector.siblingSourceStateMask) |
           StyleContext::ancestorForm(StyleContext::mapSelectorStates(selector.ancestorStateMask));
}

// Builds the animation layers once the cascade has filled the slots. The name list sets the number
// of layers and the other lists repeat to fit it; with no animation longhand declared, the style
// is left as allocated.
void assembleAnimations(StyleContext& context, ComputedStyle& style, const LayerSlot (&slots)[8],
                        const ComputedStyle* parentStyle) {
    bool any = false;
    for (const LayerSlot& s : slots)
        any |= s.state != 0;
    if (!any) return;
    auto layersOf = [&](const LayerSlot& s) -> std::span<const AnimationLayer> {
        if (s.state == 1) return s.sheet->animationLayerList(s.list);
        if (s.state == 2 && parentStyle) return {parentStyle->animations, parentStyle->animationCount};
        return {};
    };
    const std::span<const AnimationLayer> names = layersOf(slots[0]);
    const size_t n = std::min<size_t>(names.size(), 255);
    // Keyframes go with the names: names from a sheet use that sheet, inherited names use the
    // table of the parent.
    const StyleStore* table = slots[0].state == 1 ? slots[0].sheet
                              : parentStyle       ? parentStyle->keyframeTable
                                                  : nullptr;
    // When all eight slots point at one list of one sheet, its layers are already complete and the
    // style can point straight at them without a copy. The sheet's table must then outlive the
    // style.
    bool shorthand = slots[0].state == 1;
    for (const LayerSlot& s : slots)
        shorthand &= s.state == 1 && s.sheet == slots[0].sheet && s.list == slots[0].list;
    if (n == 0) {
        style.animations = nullptr;
        style.animationCount = 0;
        style.keyframeTable = table;
        return;
    }
    if (shorthand) {
        style.animations = names.data();
        style.animationCount = capCount(n);
        style.keyframeTable = table;
        return;
    }
    auto* layers = static_cast<AnimationLayer*>(context.layerArena().alloc(n * sizeof(AnimationLayer)));
    for (size_t j = 0; j < n; ++j) {
        // Fields whose longhand has no list keep the defaults constructed here.
        new (&layers[j]) AnimationLayer{};
        layers[j].name = names[j].name;
    }
    for (int k = 1; k < 8; ++k) {
        const std::span<const AnimationLayer> list = layersOf(slots[k]);
        // Besides leaving the defaults, this keeps the modulo below from dividing by zero.
        if (list.empty()) continue;
        for (size_t j = 0; j < n; ++j) {
            // Short lists wrap around: with three names and two durations, layer 2 takes duration
            // 2 % 2 = 0, the first one.
            const AnimationLayer& from = list[j % list.size()];
            AnimationLayer& to = layers[j];
            switch (k) {
            case 1:
                to.duration = from.duration;
                break;
            case 2:
                to.timing = from.timing;
                break;
            case 3:
                to.delay = from.delay;
                break;
            case 4:
                to.iterationCount = from.iterationCount;
                break;
            case 5:
                to.direction = from.direction;
                break;
            case 6:
                to.fillMode = from.fillMode;
                break;
            default:
                to.playState = from.playState;
                break;
            }
        }
    }
    style.animations = layers;
    style.animationCount = capCount(n);
    style.keyframeTable = table;
    // Set only for the arena copy; the shorthand path borrows the sheet's memory.
    style.ownsAnimations = 1;
}

// Works like assembleAnimations, except that a missing property list still gives one layer.
void assembleTransitions(StyleContext& context, ComputedStyle& style, const LayerSlot (&slots)[4],
                         const ComputedStyle* parentStyle) {
    bool any = false;
    for (const LayerSlot& s : slots)
        any |= s.state != 0;
    if (!any) return;
    auto layersOf = [&](const LayerSlot& s) -> std::span<const TransitionLayer> {
        if (s.state == 1) return s.sheet->transitionLayerList(s.list);
        if (s.state == 2 && parentStyle) return {parentStyle->transitions, parentStyle->transitionCount};
        return {};
    };
    static const TransitionLayer kDefaultLayer{};
    std::span<const TransitionLayer> properties = layersOf(slots[0]);
    // A duration or delay declared without a property list applies to this single default layer.
    // An inherited or empty list does not get it and may end with no transitions.
    if (slots[0].state == 0) properties = {&kDefaultLayer, 1};
    const size_t n = std::min<size_t>(properties.size(), 255);
    bool shorthand = slots[0].state == 1;
    for (const LayerSlot& s : slots)
        shorthand &= s.state == 1 && s.sheet == slots[0].sheet && s.list == slots[0].list;
    if (n == 0) {
        style.transitions = nullptr;
        style.transitionCount = 0;
        return;
    }
    if (shorthand) {
        style.transitions = properties.data();
        style.transitionCount = capCount(n);
        return;
    }
    auto* layers = static_cast<TransitionLayer*>(context.layerArena().alloc(n * sizeof(TransitionLayer)));
    for (size_t j = 0; j < n; ++j) {
        new (&layers[j]) TransitionLayer{};
        layers[j].property = properties[j].property;
    }
    for (int k = 1; k < 4; ++k) {
        const std::span<const TransitionLayer> list = layersOf(slots[k]);
        if (list.empty()) continue;
        for (size_t j = 0; j < n; ++j) {
            const TransitionLayer& from = list[j % list.size()];
            if (k == 1)
                layers[j].duration = from.duration;
            else if (k == 2)
                layers[j].timing = from.timing;
            else
                layers[j].delay = from.delay;
        }
    }
    style.transitions = layers;
    style.transitionCount = capCount(n);
    style.ownsTransitions = 1;
}

// Stores a list-valued declaration: a pointer into the sheet's table and a count.
void applyList(ComputedStyle& s, uint8_t id, const StyleStore& sheet, uint16_t index) {
    switch (id) {
    case PropBackgroundExtraLayers: {
        auto list = sheet.backgroundLayerList(index);
        s.extraLayers = list.empty() ? nullptr : list.data();
        s.extraLayerCount = capCount(list.size());
        break;
    }
    case PropBackgroundGradient: {
        const GradientRecord* g = sheet.gradient(index);
        // An index without a gradient record puts the property back to its defaults, so the
        // gradient of an earlier rule does not remain.
        if (!g) {
            s.copyProperty(PropBackgroundGradient, ComputedStyle::defaults());
            break;
        }
        auto stops = sheet.gradientStops(*g);
        s.gradientStops = stops.empty() ? nullptr : stops.data();
        s.gradientStopCount = capCount(stops.size());
        s.gradientAngle = g->angle;
        s.gradientCenterX = g->centerX;
        s.gradientCenterY = g->centerY;
        s.gradientRadiusX = g->radiusX;
        s.gradientRadiusY = g->radiusY;
        s.gradientKind = g->kind;
        s.gradientPresent = stops.empty() ? 0 : 1;
        s.gradientExplicitSize = g->ellipse;
        s.gradientRepeating = g->repeating;
        break;
    }
    case PropFontFeatures: {
        auto list = sheet.fontFeatureList(index);
        s.featureList = list.empty() ? nullptr : list.data();
        s.featureCount = capCount(list.size());
        break;
    }
    case PropTextShadow: {
        auto list = sheet.shadowList(index);
        s.textShadows = list.empty() ? nullptr : list.data();
        s.textShadowCount = capCount(list.size());
        // Set even for an empty list, so a declared empty shadow can be told from none declared.
        s.textShadowSet = 1;
        s.textPaintSet = 1;
        break;
    }
    case PropFilterFunctions: {
        auto list = sheet.filterList(index);
        s.filterList = list.empty() ? nullptr : list.data();
        s.filterCount = capCount(list.size());
        break;
    }
    case PropFilterDropShadow: {
        auto list = sheet.shadowList(index);
        s.dropShadows = list.empty() ? nullptr : list.data();
        s.dropShadowCount = capCount(list.size());
        break;
    }
    case PropBoxShadow: {
        auto list = sheet.shadowList(index);
        s.boxShadows = list.empty() ? nullptr : list.data();
        s.boxShadowCount = capCount(list.size());
        break;
    }
    case PropBorderImage:
        s.borderImage = sheet.borderImage(index);
        break;
    default:
        break;
    }
}

bool isListPointerProperty(uint8_t id) {
    return id == PropBackgroundExtraLayers || id == PropBackgroundGradient || id == PropFontFeatures ||
           id == PropTextShadow || id == PropFilterFunctions || id == PropFilterDropShadow ||
           id == PropBoxShadow || id == PropBorderImage;
}

} // namespace

// Translates selector state bits to widget state bits: 0x5 gives Hovered and Focused. Bits without
// an entry are dropped, so requiredStates does not demand them.
uint32_t StyleContext::mapSelectorStates(uint32_t bits) {
    static constexpr std::pair<uint32_t, uint32_t> kMap[] = {
        {0x1, WidgetStateBits::Hovered},       {0x2, WidgetStateBits::Pressed},
        {0x4, WidgetStateBits::Focused},       {0x8, WidgetStateBits::FocusVisible},
        {0x10, WidgetStateBits::ChildFocused}, {0x20, WidgetStateBits::Disabled},
        {0x40, WidgetStateBits::Active},       {0x80, WidgetStateBits::Selected},
        {0x4000, WidgetStateBits::DropTarget}, {0x8000, WidgetStateBits::Indeterminate},
        {0x10000, WidgetStateBits::Link},      {0x20000, WidgetStateBits::Visited},
    };
    uint32_t out = 0;
    for (const auto& [from, to] : kMap)
        if (bits & from) out |= to;
    return out;
}

// Moves states that have a parent form to that form and keeps the rest, so Hovered with Disabled
// becomes ParentHovered with Disabled. Testing w and not out keeps one move from feeding the next.
uint32_t StyleContext::ancestorForm(uint32_t w) {
    static constexpr std::pair<uint32_t, uint32_t> kMove[] = {
        {WidgetStateBits::Hovered, WidgetStateBits::ParentHovered},
        {WidgetStateBits::Selected, WidgetStateBits::ParentSelected},
        {WidgetStateBits::Active, WidgetStateBits::ParentActive},
        {WidgetStateBits::Pressed, WidgetStateBits::ParentPressed},
        {WidgetStateBits::Focused, WidgetStateBits::ParentFocused},
    };
    uint32_t out = w;
    for (const auto& [from, to] : kMove)
        if (w & from) out = (out & ~from) | to;
    return out;
}

// Reduces a declared value to one that can be applied. The sheet argument goes in and out: when a
// custom property supplies the value, it changes to the sheet that property came from, because
// list and calc indices only make sense there.
CSSValue StyleContext::resolveValue(const StyleStore*& sheet, CSSValue value) const {
    const auto& sources = customProperties_.sources();
    // Each round either finds the property and stops or steps to the fallback, which may be
    // another reference. The limit of eight ends fallback chains that loop.
    for (int round = 0; round < 8 && value.kind == ValueReference; ++round) {
        const CustomPropertyEntry* e = customProperties_.find(value.payload);
        if (e && e->value.kind != ValueNone) {
            value = e->value;
            // Sources are numbered from one; with 0 the current sheet stays.
            if (e->source != 0 && e->source <= sources.size()) sheet = sources[e->source - 1];
            break;
        }
        value = value.aux != 0 && sheet ? sheet->fallbackValue(value.aux - 1u) : CSSValue{};
    }
    // A reference that led nowhere behaves as unset, while a failed calc below returns the empty
    // value.
    if (value.kind == ValueReference || value.kind == ValueNone) return CSSValue::keyword(KwUnset);
    if (value.kind == ValueCalc)
        return sheet ? evaluateCalc(valueEnvironment(), *sheet, static_cast<uint16_t>(value.payload))
                     : CSSValue{};
    // Bit 0 of aux marks a length already in pixels; setting it on the result prevents a second
    // conversion.
    if (value.unit != UnitNone && value.unit != UnitPercent && !(value.aux & 1)) {
        const float number = value.kind == ValueInteger || value.kind == ValueFloat ? value.number() : 0.0f;
        return CSSValue::make(ValueFloat, std::bit_cast<uint32_t>(resolveUnit(number, value.unit)), UnitPx,
                              1);
    }
    return value;
}

// Resolves a declaration at most once per generation. The caches are flat over all sheets: with
// 100 and 50 declarations the bases are 0 and 100, so declaration 20 of the second sheet is slot
// 120, bit 56 of word 1.
CSSValue StyleContext::cachedResolvedValue(size_t sheetPosition, uint32_t declaration,
                                           const StyleStore* sheet, CSSValue value,
                                           const StyleStore*& resolvedSheet) {
    // A new generation clears the resolved bits, which is enough to retire the old values. It also
    // recomputes the bases, so the sheet list must not change within a generation.
    if (declarationGeneration_ != generation) {
        declarationGeneration_ = generation;
        declarationBase_.resize(sheets_.size());
        uint32_t total = 0;
        for (size_t i = 0; i < sheets_.size(); ++i) {
            declarationBase_[i] = total;
            total += static_cast<uint32_t>(sheets_[i].store->declarations().size());
        }
        declarationValues_.resize(total);
        declarationResolved_.assign((total + 63) / 64, 0);
    }
    const uint32_t slot = declarationBase_[sheetPosition] + declaration;
    uint64_t& word = declarationResolved_[slot / 64];
    const uint64_t bit = uint64_t(1) << (slot % 64);
    resolvedSheet = sheet;
    if (!(word & bit)) {
        declarationValues_[slot] = resolveValue(resolvedSheet, value);
        word |= bit;
    }
    return declarationValues_[slot];
}

// Applies the matched rules in order, so a later declaration replaces an earlier one unless only
// the earlier one was important. Border and outline colours that follow the text colour, and the
// transition and animation lists, are only collected in the loop and settled after it, when the
// last rule has been seen. Returns null when no style can be allocated.
ComputedStyle* buildComputedStyle(StyleContext& context, const MatchedRules& rules, uint32_t variantState,
                                  const ComputedStyle* parentStyle, uint64_t ruleMask, bool useMask) {
    ComputedStyle* style = context.allocateStyle();
    if (!style) return nullptr;
    ComputedStyle& s = *style;
    ++context.cascadesRun;
    // Once a property is in here, normal declarations that follow are skipped, but a later
    // important one still wins.
    std::bitset<128> important;
    // Properties a rule set to currentcolor in so many words; a border or outline colour among
    // them is kept even when its line is invisible.
    std::bitset<128> explicitCurrent;
    // Colours still waiting for the text colour. The border and outline colours start out here
    // because they follow it unless a rule sets them.
    std::bitset<128> pending;
    for (uint8_t id : {PropOutlineColor, PropBorderTopColor, PropBorderRightColor, PropBorderBottomColor,
                       PropBorderLeftColor})
        pending.set(id);
    LayerSlot transitionSlots[4];
    LayerSlot animationSlots[8];
    bool colorSet = false;

    const auto& sheets = context.sheets();
    for (size_t i = 0; i < rules.size(); ++i) {
        const MatchedRule& matched = rules[i];
        const StyleStore& sheet = *sheets[matched.sheet].store;
        const StyleRule& rule = sheet.rules()[matched.rule];
        if (useMask) {
            // Bit i stands for rules[i], not for a rule's index in its sheet. The range test comes
            // first because shifting by 64 or more is undefined.
            if (i >= 64 || !(ruleMask & (uint64_t(1) << i))) continue;
        } else {
            // Without a mask, a rule applies only if all the states it needs are in variantState;
            // extra states do not matter.
            const uint32_t required = requiredStates(sheet.selectors()[rule.selector]);
            if ((required & variantState) != required) continue;
        }
        const auto& declarations = sheet.declarations();
        const size_t end =
            std::min<size_t>(size_t(rule.firstDeclaration) + rule.declarationCount, declarations.size());
        for (size_t d = rule.firstDeclaration; d < end; ++d) {
            const StyleDeclaration& declaration = declarations[d];
            const uint8_t id = declaration.propertyId;
            // The bitsets have 128 entries, and their set and test throw beyond that.
            if (id >= 128) continue;
            if (declaration.important)
                important.set(id);
            else if (important.test(id))
                continue;

            CSSValue value = declaration.value;
            const StyleStore* valueSheet = &sheet;
            const bool needsResolution =
                value.kind == ValueReference || value.kind == ValueCalc ||
                ((value.kind == ValueInteger || value.kind == ValueFloat) && value.unit != UnitNone &&
                 value.unit != UnitPercent && !(value.aux & 1));
            if (isListProperty(id)) {
                if (value.kind == ValueReference) {
                    // A reference may move valueSheet to another sheet, and the list index below
                    // is then read from there.
                    value = context.resolveValue(valueSheet, value);
                } else if (value.kind == ValueCalc) {
                    value =
                        evaluateCalc(context.valueEnvironment(), sheet, static_cast<uint16_t>(value.payload));
                }
            } else if (needsResolution) {
                value = context.cachedResolvedValue(matched.sheet, static_cast<uint32_t>(d), &sheet, value,
                                                    valueSheet);
            }

            if (value.kind == ValueInherit) {
                // The inherited colour is final and must not be replaced by the text colour later.
                pending.reset(id);
                if (isTransitionLonghand(id))
                    transitionSlots[id - PropTransitionProperty].state = 2;
                else if (isAnimationLonghand(id))
                    animationSlots[id - PropAnimationName].state = 2;
                else if (parentStyle)
                    s.copyProperty(id, *parentStyle);
                else
                    s.applyValue(id, CSSValue::keyword(KwUnset));
                continue;
            }
            if ((isTransitionLonghand(id) || isAnimationLonghand(id)) && value.kind == ValueInteger) {
                LayerSlot& slot = isTransitionLonghand(id) ? transitionSlots[id - PropTransitionProperty]
                                                           : animationSlots[id - PropAnimationName];
                slot = LayerSlot{valueSheet, static_cast<uint16_t>(value.payload), 1};
                continue;
            }
            if (isListPointerProperty(id)) {
                if (value.kind == ValueInteger) {
                    applyList(s, id, *valueSheet, static_cast<uint16_t>(value.payload));
                    continue;
                }
                // Any other value, such as a keyword, removes a gradient set by an earlier rule.
                if (id == PropBackgroundGradient) {
                    s.copyProperty(PropBackgroundGradient, ComputedStyle::defaults());
                    continue;
                }
            }
            if (value.kind == ValueKeyword && value.payload == KwCurrentColor) {
                if (id == PropColor) {
                    if (parentStyle)
                        s.copyProperty(PropColor, *parentStyle);
                    else
                        s.applyValue(47, CSSValue::keyword(KwUnset));
                } else {
                    // A later rule may still change the text colour, so border and outline colours
                    // wait until the loop ends.
                    pending.set(id);
                    explicitCurrent.set(id);
                }
                continue;
            }
            pending.reset(id);
            s.applyValue(id, value);
            if (value.kind == ValueColor && id == PropColor) {
                colorSet = true;
                if (matched.specificity != 0) s.colorOverridesPaint = 1;
                s.textPaintSet = 1;
            }
            if (id == PropTextAlign || id == PropTextIndent ||
                (id >= PropTextDecorationLine && id <= PropTextDecorationThickness) || id == PropIconColor)
                s.textPaintSet = 1;
        }
    }
    s.colorSet = colorSet ? 1 : 0;

    // Border and outline colours left at currentcolor take the text colour when they can be seen.
    auto drop = [&](uint8_t id, bool invisible) {
        if (!explicitCurrent.test(id) && invisible) pending.reset(id);
    };
    drop(PropOutlineColor, !(s.outlineWidth > 0) || s.outlineStyle == KwNone || s.outlineStyle == KwHidden);
    const bool noBorder = s.borderStyle == KwNone || s.borderStyle == KwHidden;
    // Sides run top, right, bottom, left, both in the property ids and in borderWidth.
    for (int side = 0; side < 4; ++side)
        drop(static_cast<uint8_t>(PropBorderTopColor + side), noBorder || !(s.borderWidth[side] > 0));
    if (pending.any()) {
        uint32_t color;
        if (colorSet) {
            color = s.textColor;
        } else {
            color = context.inheritedColorFor(parentStyle);
        }
        for (uint8_t id : {PropOutlineColor, PropBorderTopColor, PropBorderRightColor, PropBorderBottomColor,
                           PropBorderLeftColor})
            if (pending.test(id)) {
                if (id == PropOutlineColor)
                    s.outlineColor = color;
                else
                    s.borderColor[id - PropBorderTopColor] = color;
            }
    }

    assembleAnimations(context, s, animationSlots, parentStyle);
    assembleTransitions(context, s, transitionSlots, parentStyle);
    // With style none or hidden a border takes no space, whatever width was declared.
    if (noBorder) s.borderWidth[0] = s.borderWidth[1] = s.borderWidth[2] = s.borderWidth[3] = 0.0f;
    return style;
}

} // namespace qz::css
