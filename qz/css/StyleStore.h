// StyleStore: one parsed style sheet in flat arrays addressed by 16-bit indices (no internal pointers),
// filled once by the parsers and then only read. finalize() sorts the rules into cascade order and builds
// the buckets and key masks that selector matching reads. Application thread only.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/css/CSSValue.h"
#include "qz/css/CustomPropertyTable.h"
#include "qz/css/ListTable.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::css {

struct StyleRule {
    uint16_t selector = 0;
    uint16_t firstDeclaration = 0;
    uint16_t declarationCount = 0;
    uint16_t sourceOrder = 0;
    uint16_t mediaCondition = 0; // 0 none, (B << 8 | A), or a condition list index | 0x8000
};

struct StyleSelector {
    uint64_t ancestorFilter = 0; // filled by finalize
    uint32_t specificity = 0;    // (ids << 16) | (classes << 8) | types
    uint16_t compoundCount = 0;  // subject last
    uint16_t firstCompound = 0;
    uint32_t subjectStateMask = 0;
    uint32_t ancestorStateMask = 0;
    uint32_t siblingSourceStateMask = 0;
    uint8_t pseudoElement = 0; // 0 none, 1 before, 2 after
    uint8_t unsupported = 0;   // ignored by finalize and the matcher
};

enum Combinator : uint8_t {
    CombinatorNone = 0,
    CombinatorDescendant = 1,
    CombinatorChild = 2,
    CombinatorAdjacent = 3,
    CombinatorGeneralSibling = 4,
};

struct SelectorCompound {
    uint8_t combinator = CombinatorNone; // joins this compound to the one before it
    uint16_t firstWord = 0;
    uint16_t wordCount = 0;
};

// flags: bits 0-19 pseudo-class bits, 20-23 kind, 24 negated.
struct SelectorWord {
    uint32_t flags = 0;
    uint32_t value = 0;

    enum Kind : uint32_t { KindUniversal = 0, KindType = 1, KindClass = 2, KindId = 3, KindAttribute = 4 };
    static constexpr uint32_t kNegated = 1u << 24;
    static constexpr uint32_t kDynamicStateMask = 0xBC0FF;
    static constexpr uint32_t kPositionalMask = 0x3F00;
    static constexpr uint32_t kStructuralMask = 0x43F00;
    static constexpr uint32_t kNthChild = 0x1000;
    static constexpr uint32_t kNthLastChild = 0x2000;
    static constexpr uint32_t kRoot = 0x40000;

    uint32_t kind() const { return (flags >> 20) & 0xF; }
    bool negated() const { return (flags & kNegated) != 0; }
    bool isKey() const { return kind() >= KindType && kind() <= KindId; }
};

struct AttributeSelector {
    uint32_t nameHash = 0;
    uint32_t valueHash = 0;
    uint8_t hasValue = 0;
};

struct StyleDeclaration {
    uint8_t propertyId = 0;
    uint16_t important = 0;
    CSSValue value;
};

struct StyleError {
    uint64_t offset = 0;
    jx::ImmutableString message;
};

enum CalcOpcode : uint8_t {
    CalcPush = 0,
    CalcAdd,
    CalcSubtract,
    CalcMultiply,
    CalcDivide,
    CalcMin,
    CalcMax,
    CalcClamp
};
enum CalcOperandKind : uint8_t {
    OperandInteger = 0,
    OperandFloat = 1,
    OperandPercentage = 2,
    OperandReference = 3
};

// One operation of a calc program in postfix order.
struct CalcOp {
    uint8_t opcode = CalcPush;
    uint8_t unit = UnitNone; // push: the operand's CSSUnit
    uint8_t operandKind = OperandInteger;
    uint8_t argumentCount = 0; // min/max: 1..255; clamp: 3
    uint16_t fallback = 0;     // reference: 1 + fallback value index, 0 none
    uint32_t payload = 0;      // integer, float bits or referenced name hash
};

struct Keyframe {
    float offset = 0.0f;
    uint16_t firstDeclaration = 0;
    uint16_t declarationCount = 0;
    uint8_t timingKind = 0;
    uint8_t stepsPosition = 1;
    uint16_t stepsCount = 0;
    uint8_t easingIndex = 0;
    uint8_t hasOwnTiming = 0;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};

// One box-shadow, text-shadow or drop-shadow layer, in CSS px.
struct ShadowLayer {
    int16_t x = 0, y = 0, blur = 0, spread = 0;
    uint32_t color = 0xFF000000; // 0xAABBGGRR
    uint8_t inset = 0;
    friend bool operator==(const ShadowLayer&, const ShadowLayer&) = default;
};

// A gradient: kind 0 linear, 1 radial, 2 conic; angle in degrees; centre and radii in percent of the box.
struct GradientRecord {
    uint16_t firstStop = 0;
    uint8_t stopCount = 0;
    uint8_t kind = 0;
    float angle = 180.0f;
    float centerX = 50.0f, centerY = 50.0f;
    float radiusX = 100.0f, radiusY = 100.0f;
    uint8_t ellipse = 1;
    uint8_t repeating = 0;
    friend bool operator==(const GradientRecord&, const GradientRecord&) = default;
};

struct GradientStop {
    uint32_t color = 0;    // 0xAABBGGRR
    float position = 0.0f; // percent
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A border-image: source image id, slices, widths and outsets (top, right, bottom, left).
struct BorderImage {
    uint32_t image = 0;
    float slice[4] = {100, 100, 100, 100};
    float width[4] = {0, 0, 0, 0};
    float outset[4] = {0, 0, 0, 0};
    uint8_t slicePercentBits = 15; // bit per side: the slice is a percentage
    uint8_t fill = 0;
    uint8_t repeat = 22; // keyword id: stretch, repeat (23), round (48), space (49)
    uint8_t widthsGiven = 0;
    uint8_t widthKinds = 0; // two bits per side: 0 px, 1 multiple of the border width, 2 percentage
    friend bool operator==(const BorderImage&, const BorderImage&) = default;
};

// A CSS timing function: kind 0 keyword easing (easingIndex, 2 linear), 1 cubic-bezier, 2 step-start,
// 3 step-end, 4 steps(stepsCount, stepsPosition: 0 jump-start, 1 jump-end, 2 jump-none, 3 jump-both).
struct TimingFunction {
    uint8_t easingIndex = 2;
    uint8_t kind = 1;
    uint8_t stepsPosition = 1;
    uint16_t stepsCount = 0;
    float x1 = 0.25f, y1 = 0.1f, x2 = 0.25f, y2 = 1.0f;
    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

struct TransitionLayer {
    uint8_t property = 101; // "all"
    int32_t duration = 0;   // ms
    int32_t delay = 0;      // ms
    TimingFunction timing;
    friend bool operator==(const TransitionLayer&, const TransitionLayer&) = default;
};

struct AnimationLayer {
    uint32_t name = 0;             // FNV-1a of the keyframes name; 0 none
    int32_t duration = 0;          // ms, never negative
    int32_t delay = 0;             // ms
    uint32_t iterationCount = 256; // 1/256 units; 0xFFFFFFFF infinite
    uint8_t direction = 0;         // normal, reverse, alternate, alternate-reverse
    uint8_t fillMode = 0;          // none, forwards, backwards, both
    uint8_t playState = 0;         // running, paused
    TimingFunction timing;
    friend bool operator==(const AnimationLayer&, const AnimationLayer&) = default;
};

struct KeyframeSet {
    uint32_t nameHash = 0;
    uint16_t firstKeyframe = 0;
    uint16_t keyframeCount = 0;
};

// Three 64-bit sets indexed by (hash & 63): class, id and type keys.
struct KeyMasks {
    uint64_t classes = 0;
    uint64_t ids = 0;
    uint64_t types = 0;

    uint64_t& of(uint32_t wordKind);
    void setAll() { classes = ids = types = ~uint64_t(0); }
    friend bool operator==(const KeyMasks&, const KeyMasks&) = default;
};

// Hashes with the OR of the state bits seen with each.
struct StateKeyList {
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> states;
    void add(uint32_t hash, uint32_t stateBits);
};

struct RuleBucketEntry {
    uint32_t hash = 0;
    uint16_t rule = 0;
};

class StyleStore {
public:
    StyleStore();
    ~StyleStore();
    StyleStore(const StyleStore&) = delete;
    StyleStore& operator=(const StyleStore&) = delete;

    // Reserves capacity for a sheet of textLength bytes so that typical sheets parse without reallocation.
    void reserveForText(uint64_t textLength);

    // Additions. A refused rule, compound or word sets the overflow flag and stores nothing.
    void addRule(const StyleRule& rule);
    uint16_t addSelector(const StyleSelector& selector); // kNoIndex when full
    void addCompound(const SelectorCompound& compound);
    bool addSelectorWord(const SelectorWord& word);
    // ORs pseudo-class bits into the last stored word (the selector parser merges states into it).
    void mergeIntoLastSelectorWord(uint32_t bits) {
        if (!words_.empty()) words_.back().flags |= bits;
    }
    uint16_t addDeclaration(const StyleDeclaration& declaration); // kNoIndex when full
    uint32_t addAttributeSelector(const AttributeSelector& attribute);
    void addError(uint64_t offset, jx::ImmutableString message);
    void addCustomProperty(uint32_t nameHash, CSSValue value, uint16_t condition);
    uint16_t addFilterList(std::span<const CSSValue> items) { return filterLists_.add(items); }
    uint16_t addFontFeatureList(std::span<const CSSValue> items) { return fontFeatureLists_.add(items); }
    uint16_t addBackgroundLayerList(std::span<const CSSValue> items) {
        return backgroundLayerLists_.add(items);
    }
    uint16_t addCalcList(std::span<const CalcOp> ops) { return calcLists_.add(ops); }
    // Stores the record with its stops (at most 255), setting its first stop and count; kNoIndex when full.
    uint16_t addGradient(GradientRecord record, std::span<const GradientStop> stops) {
        size_t count = std::min<size_t>(stops.size(), 255);
        if (gradients_.size() >= 0xFFFF || gradientStops_.size() + count > 0xFFFF) return kNoIndex;
        record.firstStop = static_cast<uint16_t>(gradientStops_.size());
        record.stopCount = static_cast<uint8_t>(count);
        gradientStops_.insert(gradientStops_.end(), stops.begin(),
                              stops.begin() + static_cast<ptrdiff_t>(count));
        gradients_.push_back(record);
        return static_cast<uint16_t>(gradients_.size() - 1);
    }
    const GradientRecord* gradient(uint16_t index) const {
        return index < gradients_.size() ? &gradients_[index] : nullptr;
    }
    std::span<const GradientStop> gradientStops(const GradientRecord& record) const {
        if (size_t(record.firstStop) + record.stopCount > gradientStops_.size()) return {};
        return std::span<const GradientStop>(gradientStops_.data() + record.firstStop, record.stopCount);
    }
    // Index of the stored record; kNoIndex when 65535 are stored.
    uint16_t addBorderImage(const BorderImage& record) {
        if (borderImages_.size() >= 0xFFFF) return kNoIndex;
        borderImages_.push_back(record);
        return static_cast<uint16_t>(borderImages_.size() - 1);
    }
    uint16_t addShadowList(std::span<const ShadowLayer> items) { return shadowLists_.add(items); }
    uint16_t addTransitionLayerList(std::span<const TransitionLayer> items) {
        return transitionLists_.add(items);
    }
    uint16_t addAnimationLayerList(std::span<const AnimationLayer> items) {
        return animationLists_.add(items);
    }
    // Stored as {length, items}; answers the index of the length word, kNoIndex when the words would
    // reach index 0x8000.
    uint16_t addMediaConditionList(std::span<const uint16_t> conditions);
    uint16_t addKeyframeSet(uint32_t nameHash, std::span<const Keyframe> keyframes);
    // 1-based position of the stored value; 0 when 65534 are stored.
    uint16_t addFallbackValue(CSSValue value);

    // Readers: out-of-range ids and kNoIndex give empty results.
    std::span<const CSSValue> filterList(uint16_t id) const { return filterLists_.get(id); }
    std::span<const CSSValue> fontFeatureList(uint16_t id) const { return fontFeatureLists_.get(id); }
    std::span<const CSSValue> backgroundLayerList(uint16_t id) const { return backgroundLayerLists_.get(id); }
    std::span<const CalcOp> calcList(uint16_t id) const { return calcLists_.get(id); }
    const BorderImage* borderImage(uint16_t index) const {
        return index < borderImages_.size() ? &borderImages_[index] : nullptr;
    }
    std::span<const ShadowLayer> shadowList(uint16_t id) const { return shadowLists_.get(id); }
    std::span<const TransitionLayer> transitionLayerList(uint16_t id) const {
        return transitionLists_.get(id);
    }
    std::span<const AnimationLayer> animationLayerList(uint16_t id) const { return animationLists_.get(id); }
    std::span<const uint16_t> mediaConditionList(uint16_t index) const;
    // The value at a 0-based index (readers pass the 1-based id minus 1); the word 0 when out of range.
    CSSValue fallbackValue(uint32_t index) const;
    // The last keyframe set parsed under that name, or null.
    const KeyframeSet* findKeyframeSet(uint32_t nameHash) const;
    std::span<const Keyframe> keyframesOf(const KeyframeSet& set) const;
    // The run of a (sorted) bucket's entries with that hash.
    static std::span<const RuleBucketEntry> findBucket(const std::vector<RuleBucketEntry>& bucket,
                                                       uint32_t hash);

    // Sorts the rules into cascade order and rebuilds every finalize output; nothing when not dirty.
    void finalize();

    const std::vector<StyleRule>& rules() const { return rules_; }
    const std::vector<StyleSelector>& selectors() const { return selectors_; }
    const std::vector<StyleDeclaration>& declarations() const { return declarations_; }
    const std::vector<SelectorCompound>& compounds() const { return compounds_; }
    const std::vector<SelectorWord>& selectorWords() const { return words_; }
    const std::vector<AttributeSelector>& attributeSelectors() const { return attributes_; }
    const std::vector<StyleError>& errors() const { return errors_; }
    const std::vector<KeyframeSet>& keyframeSets() const { return keyframeSets_; }
    CustomPropertyTable& customProperties() { return customProperties_; }
    const CustomPropertyTable& customProperties() const { return customProperties_; }
    bool overflowed() const { return overflow_ != 0; }
    bool dirty() const { return dirty_ != 0; }

    // Finalize outputs.
    KeyMasks nonSubjectKeyMask;
    KeyMasks positionalSubjectMask;
    KeyMasks combinatorSubjectMask;
    KeyMasks combinatorAncestorMask;
    KeyMasks siblingSubjectMask;
    KeyMasks subjectKeyMask;
    uint8_t hasInheritDeclarations = 0;
    uint8_t keylessInheritSubject = 0;
    KeyMasks inheritSubjectMask;
    KeyMasks ancestorStateMask;
    StateKeyList ancestorStateKeys[3]; // class, id, type
    uint64_t keylessAncestorStateMask = 0;
    KeyMasks siblingStateMask;
    StateKeyList siblingStateKeys[3]; // class, id, type
    uint8_t usesNthChild = 0;
    uint8_t usesNthLastChild = 0;
    uint8_t usesRoot = 0;
    uint8_t hasSiblingCombinator = 0;
    uint8_t hasGeneralSiblingCombinator = 0;
    uint8_t hasAdjacentSiblingCombinator = 0;
    uint8_t longestSiblingChain = 0;
    uint8_t hasChildCombinator = 0;
    uint8_t hasPseudoElementRules = 0;
    uint64_t generalSiblingStateMask = 0;
    uint8_t generalSiblingSimple = 1;
    std::vector<uint32_t> generalSiblingSourceKeys;
    std::vector<RuleBucketEntry> typeBucket;
    std::vector<RuleBucketEntry> classBucket;
    std::vector<RuleBucketEntry> idBucket;
    std::vector<uint16_t> universalRules;

private:
    void resetFinalizeOutputs();
    void finalizeRule(const StyleRule& rule, StyleSelector& selector);
    void finalizeSiblingSource(const StyleSelector& selector);
    void addToBucket(uint16_t position, const StyleRule& rule);

    std::vector<StyleRule> rules_;
    std::vector<StyleSelector> selectors_;
    std::vector<StyleDeclaration> declarations_;
    std::vector<SelectorCompound> compounds_;
    std::vector<SelectorWord> words_;
    uint8_t overflow_ = 0;
    uint8_t dirty_ = 0;
    std::vector<AttributeSelector> attributes_;
    std::vector<StyleError> errors_;
    CustomPropertyTable customProperties_;
    ListTable<CSSValue> filterLists_;
    ListTable<CSSValue> fontFeatureLists_;
    ListTable<CSSValue> backgroundLayerLists_;
    std::vector<uint16_t> mediaConditionWords_;
    std::vector<KeyframeSet> keyframeSets_;
    std::vector<Keyframe> keyframes_;
    ListTable<CalcOp> calcLists_;
    ListTable<ShadowLayer> shadowLists_;
    std::vector<BorderImage> borderImages_;
    std::vector<GradientRecord> gradients_;
    std::vector<GradientStop> gradientStops_;
    ListTable<TransitionLayer> transitionLists_;
    ListTable<AnimationLayer> animationLists_;
    std::vector<CSSValue> fallbackValues_;
};

} // namespace qz::css
