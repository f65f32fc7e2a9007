/*
 * Collects the parsed parts of a style sheet in flat arrays and prepares them for matching. A rule
 * names a selector and a range of declarations, a selector a range of compounds, and a compound a
 * range of words, all by position, so entries must not be moved once referenced. Only the rules
 * are reordered, by finalize, which then derives the key masks, state lists and hash buckets from
 * them. It has to run after the last addRule and before those results are read. A full array
 * refuses the entry, and the adder reports this through its return value, overflow_ or both.
 */
#include "qz/css/StyleStore.h"

#include "qz/css/CSSAnimations.h"
#include "qz/css/ValueHandles.h"

#include <algorithm>

namespace qz::css {

namespace {

// Keeps positions at 0xFFFE or below, so they fit the 16-bit indexes.
constexpr size_t kMaxEntries = 0xFFFF;

// Uses the low six bits, so hashes 1 and 65 share bit 1. A mask can therefore give a false yes but
// not a false no.
uint64_t keyBit(uint32_t hash) {
    return uint64_t(1) << (hash & 63);
}

// The key kinds from most to least specific.
constexpr uint32_t kKeyKindsBySpecificity[3] = {SelectorWord::KindId, SelectorWord::KindClass,
                                                SelectorWord::KindType};

// Fixes the layout of ancestorStateKeys and siblingStateKeys, which readers index by number: class
// 0, id 1, anything else 2.
size_t stateListIndex(uint32_t wordKind) {
    return wordKind == SelectorWord::KindClass ? 0 : wordKind == SelectorWord::KindId ? 1 : 2;
}

} // namespace

// Any kind other than class or id lands in types, so callers must pass only key kinds;
// finalizeRule checks isKey first.
uint64_t& KeyMasks::of(uint32_t wordKind) {
    if (wordKind == SelectorWord::KindClass) return classes;
    if (wordKind == SelectorWord::KindId) return ids;
    return types;
}

// hashes and states run in parallel, with one entry per hash. Adding states 1 and then 4 for the
// same hash leaves one entry with 5, which lets look-ups stop at the first hit.
void StateKeyList::add(uint32_t hash, uint32_t stateBits) {
    auto it = std::find(hashes.begin(), hashes.end(), hash);
    if (it != hashes.end()) {
        states[static_cast<size_t>(it - hashes.begin())] |= stateBits;
        return;
    }
    hashes.push_back(hash);
    states.push_back(stateBits);
}

StyleStore::StyleStore() = default;
StyleStore::~StyleStore() {
    // Widgets may hold value handles into the font-feature lists.
    const std::span<const CSSValue> features = fontFeatureLists_.allValues();
    // The range is the lists' own storage, so this must happen in the destructor body, before the
    // members are destroyed.
    invalidateValueHandles(features.data(), features.data() + features.size());
    dropAnimationsOfStore(this);
}

// Guesses the sizes from the text length to avoid repeated growth; a wrong guess costs only memory
// or a reallocation. A text of 4000 gives room for 101 declarations, 23 rules, 23 selectors, 29
// compounds and 41 words.
void StyleStore::reserveForText(uint64_t textLength) {
    auto grow = [](auto& array, uint64_t count) {
        if (array.capacity() < count) array.reserve(count);
    };
    grow(declarations_, textLength / 40 + 1);
    grow(rules_, textLength / 180 + 1);
    grow(selectors_, textLength / 180 + 1);
    grow(compounds_, textLength / 140 + 1);
    grow(words_, textLength / 100 + 1);
}

// The selector must already have been added; otherwise the rule is dropped and overflow_ set. This
// is the only adder that sets dirty_, so other parts added without a rule do not make finalize run
// again.
void StyleStore::addRule(const StyleRule& rule) {
    if (rules_.size() >= kMaxEntries || rule.selector >= selectors_.size()) {
        overflow_ = 1;
        return;
    }
    rules_.push_back(rule);
    dirty_ = 1;
}

// A full array shows only in the kNoIndex result, not in overflow_, so the caller has to check it.
uint16_t StyleStore::addSelector(const StyleSelector& selector) {
    if (selectors_.size() >= kMaxEntries) return kNoIndex;
    selectors_.push_back(selector);
    return static_cast<uint16_t>(selectors_.size() - 1);
}

void StyleStore::addCompound(const SelectorCompound& compound) {
    if (compounds_.size() >= kMaxEntries) {
        overflow_ = 1;
        return;
    }
    compounds_.push_back(compound);
}

// Failure is reported twice: false for the caller at hand and overflow_ for the store as a whole.
bool StyleStore::addSelectorWord(const SelectorWord& word) {
    if (words_.size() >= kMaxEntries) {
        overflow_ = 1;
        return false;
    }
    words_.push_back(word);
    return true;
}

uint16_t StyleStore::addDeclaration(const StyleDeclaration& declaration) {
    if (declarations_.size() >= kMaxEntries) return kNoIndex;
    declarations_.push_back(declaration);
    return static_cast<uint16_t>(declarations_.size() - 1);
}

// Returns a 32-bit index and so has no entry limit, unlike the 16-bit adders.
uint32_t StyleStore::addAttributeSelector(const AttributeSelector& attribute) {
    attributes_.push_back(attribute);
    return static_cast<uint32_t>(attributes_.size() - 1);
}

void StyleStore::addError(uint64_t offset, jx::ImmutableString message) {
    errors_.push_back(StyleError{offset, std::move(message)});
}

void StyleStore::addCustomProperty(uint32_t nameHash, CSSValue value, uint16_t condition) {
    customProperties_.add(CustomPropertyEntry{nameHash, value, 0, condition});
}

// Lists share one array, each stored as its length followed by its items, and the index points at
// the length. In an empty store {4, 9} becomes 2, 4, 9 with index 0, and the next list starts at
// 3. The limit on the total keeps indexes below 0x8000.
uint16_t StyleStore::addMediaConditionList(std::span<const uint16_t> conditions) {
    if (mediaConditionWords_.size() + 1 + conditions.size() > 0x8000) return kNoIndex;
    auto index = static_cast<uint16_t>(mediaConditionWords_.size());
    mediaConditionWords_.push_back(static_cast<uint16_t>(conditions.size()));
    mediaConditionWords_.insert(mediaConditionWords_.end(), conditions.begin(), conditions.end());
    return index;
}

// The index must come from addMediaConditionList, since one pointing into a list would read an
// item as a length. An index or length past the end gives an empty list.
std::span<const uint16_t> StyleStore::mediaConditionList(uint16_t index) const {
    if (index >= mediaConditionWords_.size()) return {};
    size_t count = mediaConditionWords_[index];
    if (size_t(index) + 1 + count > mediaConditionWords_.size()) return {};
    return std::span<const uint16_t>(mediaConditionWords_.data() + index + 1, count);
}

uint16_t StyleStore::addKeyframeSet(uint32_t nameHash, std::span<const Keyframe> keyframes) {
    // Limiting the total number of keyframes also makes each set's first position and count fit 16
    // bits.
    if (keyframeSets_.size() >= kMaxEntries || keyframes_.size() + keyframes.size() > kMaxEntries)
        return kNoIndex;
    // The set is recorded before its keyframes are appended, because the current size is its first
    // position.
    keyframeSets_.push_back(KeyframeSet{nameHash, static_cast<uint16_t>(keyframes_.size()),
                                        static_cast<uint16_t>(keyframes.size())});
    keyframes_.insert(keyframes_.end(), keyframes.begin(), keyframes.end());
    return static_cast<uint16_t>(keyframeSets_.size() - 1);
}

// Searches from the end, so the set added last wins when a name occurs twice.
const KeyframeSet* StyleStore::findKeyframeSet(uint32_t nameHash) const {
    for (size_t i = keyframeSets_.size(); i-- > 0;)
        if (keyframeSets_[i].nameHash == nameHash) return &keyframeSets_[i];
    return nullptr;
}

// The span points into keyframes_, so adding another set may invalidate it.
std::span<const Keyframe> StyleStore::keyframesOf(const KeyframeSet& set) const {
    if (size_t(set.firstKeyframe) + set.keyframeCount > keyframes_.size()) return {};
    return std::span<const Keyframe>(keyframes_.data() + set.firstKeyframe, set.keyframeCount);
}

// Returns the position plus one, leaving 0 to mean that there was no room: the first value gives
// 1. fallbackValue takes the position counted from zero.
uint16_t StyleStore::addFallbackValue(CSSValue value) {
    if (fallbackValues_.size() >= 0xFFFE) return 0;
    fallbackValues_.push_back(value);
    return static_cast<uint16_t>(fallbackValues_.size());
}

CSSValue StyleStore::fallbackValue(uint32_t index) const {
    return index < fallbackValues_.size() ? fallbackValues_[index] : CSSValue{};
}

// Needs the bucket sorted by hash, as finalize leaves it. The result holds every entry with this
// hash in ascending rule position, that is, in cascade order, and is empty when there is none.
std::span<const RuleBucketEntry> StyleStore::findBucket(const std::vector<RuleBucketEntry>& bucket,
                                                        uint32_t hash) {
    auto range =
        std::equal_range(bucket.begin(), bucket.end(), RuleBucketEntry{hash, 0},
                         [](const RuleBucketEntry& a, const RuleBucketEntry& b) { return a.hash < b.hash; });
    return std::span<const RuleBucketEntry>(bucket.data() + (range.first - bucket.begin()),
                                            static_cast<size_t>(range.second - range.first));
}

// finalizeRule only adds to the masks and flags, so what an earlier run left must go first.
// generalSiblingSimple starts at 1 because it is assumed true until some selector clears it.
void StyleStore::resetFinalizeOutputs() {
    nonSubjectKeyMask = positionalSubjectMask = combinatorSubjectMask = combinatorAncestorMask = {};
    siblingSubjectMask = subjectKeyMask = inheritSubjectMask = ancestorStateMask = siblingStateMask = {};
    hasInheritDeclarations = keylessInheritSubject = 0;
    for (StateKeyList& list : ancestorStateKeys)
        list = {};
    for (StateKeyList& list : siblingStateKeys)
        list = {};
    keylessAncestorStateMask = 0;
    usesNthChild = usesNthLastChild = usesRoot = 0;
    hasSiblingCombinator = hasGeneralSiblingCombinator = hasAdjacentSiblingCombinator = 0;
    longestSiblingChain = 0;
    hasChildCombinator = hasPseudoElementRules = 0;
    generalSiblingStateMask = 0;
    generalSiblingSimple = 1;
    generalSiblingSourceKeys.clear();
    typeBucket.clear();
    classBucket.clear();
    idBucket.clear();
    universalRules.clear();
}

void StyleStore::finalize() {
    if (!dirty_) return;
    dirty_ = 0;
    // Orders the rules by specificity, then by source order, so a later position wins in the
    // cascade. This must precede the bucket filling, since buckets store positions.
    std::stable_sort(rules_.begin(), rules_.end(), [this](const StyleRule& a, const StyleRule& b) {
        uint32_t sa = selectors_[a.selector].specificity;
        uint32_t sb = selectors_[b.selector].specificity;
        return sa != sb ? sa < sb : a.sourceOrder < b.sourceOrder;
    });
    resetFinalizeOutputs();
    // The selectors outlive a finalize run and finalizeRule only adds filter bits, so bits from an
    // earlier run are cleared here.
    for (StyleSelector& selector : selectors_)
        selector.ancestorFilter = 0;

    for (size_t position = 0; position < rules_.size(); ++position) {
        const StyleRule& rule = rules_[position];
        StyleSelector& selector = selectors_[rule.selector];
        // Skipped rules keep their position but enter no mask or bucket, so they cannot match. The
        // tests also protect finalizeRule, which subtracts one from compoundCount and reads the
        // compounds without checking bounds.
        if (rule.declarationCount == 0 || selector.unsupported || selector.compoundCount == 0) continue;
        if (size_t(selector.firstCompound) + selector.compoundCount > compounds_.size()) continue;
        finalizeRule(rule, selector);
        addToBucket(static_cast<uint16_t>(position), rule);
    }
    // findBucket needs the hash order, and the position as second criterion keeps cascade order
    // within a hash. universalRules needs no sorting because it is filled in ascending position.
    auto byHashThenRule = [](const RuleBucketEntry& a, const RuleBucketEntry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.rule < b.rule;
    };
    for (auto* bucket : {&typeBucket, &classBucket, &idBucket})
        std::sort(bucket->begin(), bucket->end(), byHashThenRule);
}

namespace {

// The words of one compound, bounded by the word array.
std::span<const SelectorWord> wordsOf(const std::vector<SelectorWord>& words,
                                      const SelectorCompound& compound) {
    // Clamping the start first keeps the subtraction below from wrapping: a first word of 12 among
    // 10 words gives start 10 and count 0.
    size_t first = std::min<size_t>(compound.firstWord, words.size());
    size_t count = std::min<size_t>(compound.wordCount, words.size() - first);
    return std::span<const SelectorWord>(words.data() + first, count);
}

// Negated words do not count, because :not(.a) names something the widget lacks and cannot be used
// to find it.
bool hasKeys(std::span<const SelectorWord> words) {
    return std::any_of(words.begin(), words.end(),
                       [](const SelectorWord& w) { return w.isKey() && !w.negated(); });
}

bool hasKeysOfKind(std::span<const SelectorWord> words, uint32_t kind) {
    return std::any_of(words.begin(), words.end(),
                       [kind](const SelectorWord& w) { return w.kind() == kind && !w.negated(); });
}

// ORs the non-negated keys of the compound's most specific key kind into masks; false without keys.
bool addMostSpecificKeys(std::span<const SelectorWord> words, KeyMasks& masks) {
    // Stops at the first kind present: #a.b enters only the id, .a.b both classes. That suffices
    // because a matching widget must carry the id, so keyIn will find it.
    for (uint32_t kind : kKeyKindsBySpecificity) {
        if (!hasKeysOfKind(words, kind)) continue;
        for (const SelectorWord& w : words)
            if (w.kind() == kind && !w.negated()) masks.of(kind) |= keyBit(w.value);
        return true;
    }
    return false;
}

} // namespace

// Checks whether general sibling rules can be reduced to the question of which source keys occur
// among earlier siblings, which cacheKey answers with one bit per key. One selector that does not
// fit clears generalSiblingSimple for the whole store, and cacheKey then hashes all earlier
// siblings.
void StyleStore::finalizeSiblingSource(const StyleSelector& selector) {
    const SelectorCompound* compounds = compounds_.data() + selector.firstCompound;
    size_t subject = selector.compoundCount - 1u;
    bool subjectGeneral = compounds[subject].combinator == CombinatorGeneralSibling;
    for (size_t i = 1; i < subject; ++i) {
        uint8_t c = compounds[i].combinator;
        // Each combinator joins its compound to the one on its left. So a ~ b ~ c and a + b ~ c do
        // not fit, nor does a ~ b > c, where the general sibling lies further up. A selector like
        // a + b > c passes.
        if ((subjectGeneral && (c == CombinatorAdjacent || c == CombinatorGeneralSibling)) ||
            (!subjectGeneral && c == CombinatorGeneralSibling)) {
            generalSiblingSimple = 0;
            return;
        }
    }
    if (!subjectGeneral) return;
    std::span<const SelectorWord> words = wordsOf(words_, compounds[subject - 1]);
    const SelectorWord* key = nullptr;
    size_t keyCount = 0;
    for (const SelectorWord& w : words) {
        // The source must be told by its key alone; a negation, an attribute or a structural
        // condition needs more than one bit can say.
        if (w.negated() || w.kind() == SelectorWord::KindAttribute ||
            (w.flags & SelectorWord::kStructuralMask)) {
            generalSiblingSimple = 0;
            return;
        }
        if (w.isKey()) {
            key = &w;
            ++keyCount;
        }
    }
    // Exactly one key is needed: .a ~ .c fits, while .a.b ~ .c would need both keys on the same
    // sibling, which separate bits cannot show.
    if (keyCount != 1) {
        generalSiblingSimple = 0;
        return;
    }
    if (std::find(generalSiblingSourceKeys.begin(), generalSiblingSourceKeys.end(), key->value) !=
        generalSiblingSourceKeys.end())
        return;
    // Each source key takes one bit of the 64-bit set in cacheKey, so a 65th key does not fit.
    if (generalSiblingSourceKeys.size() >= 64) {
        generalSiblingSimple = 0;
        return;
    }
    generalSiblingSourceKeys.push_back(key->value);
}

// Adds what one rule needs to the store-wide masks. The last compound is the subject, the widget
// being styled; the others describe its ancestors and siblings. finalize has already checked that
// there is a compound and that all lie within the array.
void StyleStore::finalizeRule(const StyleRule& rule, StyleSelector& selector) {
    const SelectorCompound* compounds = compounds_.data() + selector.firstCompound;
    size_t count = selector.compoundCount;
    size_t subject = count - 1;
    uint8_t subjectCombinator = compounds[subject].combinator;
    bool subjectSibling =
        subjectCombinator == CombinatorAdjacent || subjectCombinator == CombinatorGeneralSibling;

    if (selector.pseudoElement) hasPseudoElementRules = 1;
    if (count > 1) finalizeSiblingSource(selector);

    for (size_t i = 0; i < subject; ++i) {
        std::span<const SelectorWord> words = wordsOf(words_, compounds[i]);
        uint8_t joiner = compounds[i + 1].combinator;
        if (joiner == CombinatorChild) hasChildCombinator = 1;
        uint32_t states = 0;
        for (const SelectorWord& w : words) {
            states |= w.flags & SelectorWord::kDynamicStateMask;
            if (!w.isKey()) continue;
            // Negated keys are included here, since having or lacking such a key changes whether a
            // sibling matches.
            nonSubjectKeyMask.of(w.kind()) |= keyBit(w.value);
            // Only keys that must occur on an ancestor may enter the filter. In .a > .b + .c that
            // is a alone: b is joined as a sibling and would wrongly rule out widgets.
            if ((joiner == CombinatorDescendant || joiner == CombinatorChild) && !w.negated() && w.value != 0)
                selector.ancestorFilter |= keyBit(w.value);
        }
        if (states == 0) continue;
        bool siblingSource = i + 1 == subject && subjectSibling;
        bool enteredKey = false;
        // Every key of the compound gets all its states, so .a.b:hover .c lists hover under both a
        // and b. Only the compound directly before a sibling subject goes into the sibling lists;
        // the rest count as ancestors.
        for (const SelectorWord& w : words) {
            if (!w.isKey() || w.negated()) continue;
            enteredKey = true;
            if (siblingSource) {
                siblingStateMask.of(w.kind()) |= keyBit(w.value);
                siblingStateKeys[stateListIndex(w.kind())].add(w.value, states);
                if (subjectCombinator == CombinatorGeneralSibling) generalSiblingStateMask |= keyBit(w.value);
            } else {
                ancestorStateMask.of(w.kind()) |= keyBit(w.value);
                ancestorStateKeys[stateListIndex(w.kind())].add(w.value, states);
            }
        }
        // A compound such as :hover without a key can be any ancestor, so its states apply to all
        // widgets.
        if (!siblingSource && !enteredKey) keylessAncestorStateMask |= states;
    }

    if (subjectCombinator == CombinatorAdjacent) {
        hasSiblingCombinator = hasAdjacentSiblingCombinator = 1;
    } else if (subjectCombinator == CombinatorGeneralSibling) {
        hasSiblingCombinator = hasGeneralSiblingCombinator = 1;
    }
    if (subjectSibling) {
        size_t chain = 0;
        // Counts the sibling combinators leftwards from the subject until another kind ends the
        // run: a + b ~ c gives 2, a > b + c gives 1. The result is capped at 255 to fit its byte.
        for (size_t i = subject + 1; i-- > 1;) {
            uint8_t c = compounds[i].combinator;
            if (c != CombinatorAdjacent && c != CombinatorGeneralSibling) break;
            ++chain;
        }
        longestSiblingChain =
            static_cast<uint8_t>(std::max<size_t>(longestSiblingChain, std::min<size_t>(chain, 255)));
    }

    std::span<const SelectorWord> subjectWords = wordsOf(words_, compounds[subject]);
    bool positional = false;
    for (const SelectorWord& w : subjectWords) {
        if (w.flags & SelectorWord::kPositionalMask) positional = true;
        if (w.flags & SelectorWord::kNthChild) usesNthChild = 1;
        if (w.flags & SelectorWord::kNthLastChild) usesNthLastChild = 1;
        if (w.flags & SelectorWord::kRoot) usesRoot = 1;
        // Negated keys count here too: with :not(.a), widgets with and without a need different
        // cache keys.
        if (w.isKey()) subjectKeyMask.of(w.kind()) |= keyBit(w.value);
    }
    bool subjectHasKeys = hasKeys(subjectWords);

    // A subject without keys cannot be found by its own mask, so the keys of the other compounds
    // are noted instead. If those have none either, every widget has to be considered.
    if (count > 1 && !addMostSpecificKeys(subjectWords, combinatorSubjectMask)) {
        bool othersHaveKeys = false;
        for (size_t i = 0; i < subject; ++i) {
            for (const SelectorWord& w : wordsOf(words_, compounds[i])) {
                if (!w.isKey() || w.negated()) continue;
                combinatorAncestorMask.of(w.kind()) |= keyBit(w.value);
                othersHaveKeys = true;
            }
        }
        if (!othersHaveKeys) combinatorSubjectMask.setAll();
    }
    // A subject such as :first-child without a key can be any widget, so all bits are set;
    // otherwise cacheKey would leave out its position and share tables wrongly. The sibling mask
    // below follows the same rule.
    if (positional && !addMostSpecificKeys(subjectWords, positionalSubjectMask))
        positionalSubjectMask.setAll();
    if (count > 1 && subjectSibling && !addMostSpecificKeys(subjectWords, siblingSubjectMask))
        siblingSubjectMask.setAll();

    size_t lastDeclaration =
        std::min<size_t>(size_t(rule.firstDeclaration) + rule.declarationCount, declarations_.size());
    // One inherit declaration is enough to make the subject depend on its parent's table, so the
    // search ends at the first. A subject without keys sets keylessInheritSubject, which applies
    // this to every widget.
    for (size_t d = rule.firstDeclaration; d < lastDeclaration; ++d) {
        if (declarations_[d].value.kind != ValueInherit) continue;
        hasInheritDeclarations = 1;
        for (const SelectorWord& w : subjectWords)
            if (w.isKey() && !w.negated()) inheritSubjectMask.of(w.kind()) |= keyBit(w.value);
        if (!subjectHasKeys) keylessInheritSubject = 1;
        break;
    }
}

// Files each rule in exactly one place, under its id, else its first class, else its type, else as
// universal. So .a.b is found only through a, which suffices because a matching widget must have
// both. Negated words are passed over, as they cannot lead to a widget.
void StyleStore::addToBucket(uint16_t position, const StyleRule& rule) {
    const StyleSelector& selector = selectors_[rule.selector];
    std::span<const SelectorWord> words =
        wordsOf(words_, compounds_[selector.firstCompound + selector.compoundCount - 1u]);
    const SelectorWord* id = nullptr;
    const SelectorWord* cls = nullptr;
    const SelectorWord* type = nullptr;
    for (const SelectorWord& w : words) {
        if (w.negated()) continue;
        if (w.kind() == SelectorWord::KindId) id = &w;
        if (w.kind() == SelectorWord::KindClass && !cls) cls = &w;
        if (w.kind() == SelectorWord::KindType) type = &w;
    }
    if (id)
        idBucket.push_back({id->value, position});
    else if (cls)
        classBucket.push_back({cls->value, position});
    else if (type)
        typeBucket.push_back({type->value, position});
    else
        universalRules.push_back(position);
}

} // namespace qz::css
