// The selector index of a style context: the united key masks of its sheets, the ancestor-chain automaton
// that summarises how far the selectors' ancestor chains have progressed above a key, and the collection
// of the rules that apply to a key in cascade order.
#include "qz/css/StyleContext.h"
#include "qz/css/StyleOwner.h"

namespace qz::css {

namespace {

// Multiplier for the order-dependent hash folds below: each step multiplies the hash so far before
// adding the next value, so swapping two values gives another result.
constexpr uint32_t kFnvPrime = 16777619u;

// Unites the class, id and type masks bit by bit. The result keeps every bit of each sheet, so a
// test against it may pass for a key that one sheet alone would reject, but never misses a key
// that some sheet holds.
void orMasks(KeyMasks& into, const KeyMasks& from) {
    into.classes |= from.classes;
    into.ids |= from.ids;
    into.types |= from.types;
}

// Relies on hashes and states being parallel arrays: entry i of one belongs to entry i of the
// other.
void mergeKeyStateList(StateKeyList& into, const StateKeyList& from) {
    for (size_t i = 0; i < from.hashes.size(); ++i)
        into.add(from.hashes[i], from.states[i]);
}

// Clamps the compound's range to the words that exist, so a bad range gives a shorter or empty
// span instead of a read past the end. With 10 words, firstWord 8 and wordCount 5 give the last 2
// words; firstWord 12 gives none.
std::span<const SelectorWord> wordsOf(const StyleStore& sheet, const SelectorCompound& compound) {
    const auto& words = sheet.selectorWords();
    const size_t first = std::min<size_t>(compound.firstWord, words.size());
    const size_t count = std::min<size_t>(compound.wordCount, words.size() - first);
    return {words.data() + first, count};
}

bool isSibling(uint8_t combinator) {
    return combinator == CombinatorAdjacent || combinator == CombinatorGeneralSibling;
}

} // namespace

// Starts from an empty index, so nothing of a sheet that has left sheets_ survives, then unites
// the sheets. The automaton comes after the reset because it writes its fallback masks and
// context-selector marks into the same index_; the style filters are filled last from the united
// masks.
void StyleContext::rebuildSelectorIndex() {
    index_ = Index{};
    // The remembered ancestor state is an index into the automaton's state list, which is about to
    // be rebuilt, so it must not outlive it.
    memoKey_ = nullptr;
    siblingCache_ = SiblingCache{};
    Index& x = index_;
    for (const StyleSheetEntry& entry : sheets_) {
        const StyleStore& s = *entry.store;
        orMasks(x.nonSubjectKeyMask, s.nonSubjectKeyMask);
        orMasks(x.positionalSubjectMask, s.positionalSubjectMask);
        orMasks(x.combinatorSubjectMask, s.combinatorSubjectMask);
        orMasks(x.combinatorAncestorMask, s.combinatorAncestorMask);
        orMasks(x.siblingSubjectMask, s.siblingSubjectMask);
        orMasks(x.subjectKeyMask, s.subjectKeyMask);
        orMasks(x.inheritSubjectMask, s.inheritSubjectMask);
        orMasks(x.ancestorStateMask, s.ancestorStateMask);
        orMasks(x.siblingStateMask, s.siblingStateMask);
        x.generalSiblingStateMask |= s.generalSiblingStateMask;
        x.keylessAncestorStateMask |= s.keylessAncestorStateMask;
        // The three lists are, in order, classes, ids and types; widgetStyleFlags and
        // computeTypeFlags pick them by these numbers.
        for (int k = 0; k < 3; ++k) {
            mergeKeyStateList(x.ancestorStateKeys[k], s.ancestorStateKeys[k]);
            mergeKeyStateList(x.siblingStateKeys[k], s.siblingStateKeys[k]);
        }
        x.usesNthChild |= s.usesNthChild;
        x.usesNthLastChild |= s.usesNthLastChild;
        x.usesRoot |= s.usesRoot;
        x.hasSiblingCombinator |= s.hasSiblingCombinator;
        x.hasGeneralSiblingCombinator |= s.hasGeneralSiblingCombinator;
        x.hasAdjacentSiblingCombinator |= s.hasAdjacentSiblingCombinator;
        x.hasInheritDeclarations |= s.hasInheritDeclarations;
        x.keylessInheritSubject |= s.keylessInheritSubject;
        x.longestSiblingChain = std::max(x.longestSiblingChain, s.longestSiblingChain);
        // One sheet that is not simple switches the flag off for the whole context, and no later
        // sheet switches it on again.
        if (!s.generalSiblingSimple) x.generalSiblingSimple = 0;
        for (uint32_t hash : s.generalSiblingSourceKeys) {
            if (!x.generalSiblingSimple) break;
            if (std::find(x.generalSiblingSourceKeys.begin(), x.generalSiblingSourceKeys.end(), hash) !=
                x.generalSiblingSourceKeys.end())
                continue;
            // siblingKeyBits gives each source key one bit of a 64-bit value, so a 65th distinct
            // key cannot be represented. The list then stays cut short, and the cleared flag is
            // what tells readers not to rely on it.
            if (x.generalSiblingSourceKeys.size() >= 64) {
                x.generalSiblingSimple = 0;
                break;
            }
            x.generalSiblingSourceKeys.push_back(hash);
            x.generalSiblingSourceMask |= keyMaskBit(hash);
        }
    }
    buildAncestorAutomaton();
    fillStyleFilters();
}

// The widget core's restyle filters, as conservative supersets of the index masks.
void StyleContext::fillStyleFilters() {
    // The filters are built in a local and assigned at the end, so a field not set here falls back
    // to its default rather than keeping the value of the previous build.
    const Index& x = index_;
    StyleFilters f;
    f.descendantRuleClasses = x.nonSubjectKeyMask.classes | x.ancestorStateMask.classes;
    f.descendantRuleIds = x.nonSubjectKeyMask.ids | x.ancestorStateMask.ids;
    // With a sibling combinator in use, the non-subject classes count too, because a class on the
    // left of + or ~ affects the siblings after it. Without one, only the positional subjects
    // remain.
    f.siblingRuleClasses =
        x.positionalSubjectMask.classes |
        (x.hasSiblingCombinator ? x.siblingSubjectMask.classes | x.nonSubjectKeyMask.classes : 0);
    f.parentRuleClasses = x.combinatorSubjectMask.classes | x.inheritSubjectMask.classes;
    f.anyRuleClasses = x.subjectKeyMask.classes | x.nonSubjectKeyMask.classes;
    f.hasFollowingSiblingRules = x.hasSiblingCombinator != 0;
    f.hasPrecedingSiblingRules = x.usesNthLastChild || x.positionalSubjectMask.classes ||
                                 x.positionalSubjectMask.ids || x.positionalSubjectMask.types;
    bool attributes = false;
    for (const StyleSheetEntry& entry : sheets_)
        attributes |= !entry.store->attributeSelectors().empty();
    f.hasSiblingOrAttributeRules = f.hasFollowingSiblingRules || attributes;
    // A single + reaches just the next sibling. A ~ reaches all later ones, and a chain such as a
    // + b + c carries a change of a two siblings on, so both need the wider restyle.
    f.siblingRulesReachAll = x.hasGeneralSiblingCombinator || x.longestSiblingChain > 1;
    f.siblingTypes = x.siblingSubjectMask.types;
    f.siblingIds = x.siblingSubjectMask.ids;
    f.siblingClasses = x.siblingSubjectMask.classes;
    filters = f;
}

// Returns the index of a key set, the words one ancestor compound demands, adding it if it is new.
// Sets are compared word by word in order, so .a.b and .b.a become two sets. The first word that
// is not negated becomes the registration key under which ownAncestorState finds the set; it is 0
// if there is none.
uint32_t StyleContext::internKeySet(const std::vector<KeySetWord>& words) {
    uint32_t registration = 0;
    for (const KeySetWord& w : words)
        if (!w.negated) {
            registration = w.hash;
            break;
        }
    for (size_t i = 0; i < keySets_.size(); ++i) {
        const KeySet& set = keySets_[i];
        if (registrationKeys_[i] != registration || set.wordCount != words.size()) continue;
        bool same = true;
        for (size_t w = 0; w < words.size() && same; ++w) {
            const KeySetWord& a = keySetWords_[set.firstWord + w];
            same = a.hash == words[w].hash && a.kind == words[w].kind && a.negated == words[w].negated;
        }
        if (same) return static_cast<uint32_t>(i);
    }
    // The satisfied sets travel as bits of one 64-bit value, hence the limit. The answer 64 is no
    // valid index: packed by the caller it becomes 64 << 8 = 0x4000, which allocateAncestorChain
    // refuses.
    if (keySets_.size() >= 64) return 64;
    KeySet set;
    set.firstWord = static_cast<uint32_t>(keySetWords_.size());
    set.wordCount = static_cast<uint32_t>(words.size());
    keySetWords_.insert(keySetWords_.end(), words.begin(), words.end());
    keySets_.push_back(set);
    registrationKeys_.push_back(registration);
    registrationMask_ |= keyMaskBit(registration);
    return static_cast<uint32_t>(keySets_.size() - 1);
}

// Gives each compound of an ancestor chain one progress bit, in order from the outermost, and
// writes the matching masks into the key sets. An entry holds the combinator to the compound's
// right in its low 8 bits and the key set index above them. A false return comes before any mask
// is written, so the caller need only drop the sets it interned.
bool StyleContext::allocateAncestorChain(const std::vector<uint32_t>& entries) {
    for (uint32_t e : entries)
        if (e > 0x3FFF) return false;
    // Selectors with the same ancestor part, such as .a .b and .a .c, share one chain, as the
    // subject is not part of it. The combinators are in the entries, so .a > .b gets a chain of
    // its own.
    for (const auto& [first, count] : chains_)
        if (count == entries.size() &&
            std::equal(entries.begin(), entries.end(), chainEntries_.begin() + first))
            return true;
    const uint32_t count = static_cast<uint32_t>(entries.size());
    uint32_t b = bitsUsed_;
    // Keeps a chain inside one 64-bit word, because advanceAncestorState shifts the two words
    // separately and carries nothing across. With 62 bits used, a chain of 3 would span bits 62 to
    // 64, so it starts at 64 and bits 62 and 63 stay unused.
    if (count > 0 && b / 64 != (b + count - 1) / 64) b = (b / 64 + 1) * 64;
    if (b + count > 128) return false;
    for (uint32_t i = 0; i < count; ++i) {
        KeySet& set = keySets_[entries[i] >> 8];
        // The first compound can start anywhere, so its set turns on its own bit. A later one
        // needs the compound before it, so its set marks the previous bit, which advancing shifts
        // up by one. For .a .b > x at bit 5, .a starts bit 5, and .b advances from bit 5 to bit 6.
        if (i == 0) {
            set.start[(b + i) / 64] |= uint64_t(1) << ((b + i) % 64);
        } else {
            set.advance[(b + i - 1) / 64] |= uint64_t(1) << ((b + i - 1) % 64);
        }
        // After a descendant combinator a reached compound stays valid for all deeper levels, so
        // its bit is sticky. After a child combinator it holds for the next level alone and must
        // drop out.
        if ((entries[i] & 0xFF) == CombinatorDescendant)
            sticky_[(b + i) / 64] |= uint64_t(1) << ((b + i) % 64);
    }
    chains_.emplace_back(static_cast<uint16_t>(chainEntries_.size()), static_cast<uint16_t>(count));
    chainEntries_.insert(chainEntries_.end(), entries.begin(), entries.end());
    bitsUsed_ = b + count;
    return true;
}

// Marks a selector whose match depends on more than plain keys up the ancestor chain, such as
// attributes or structural conditions on an ancestor, or siblings of an ancestor. The subject's
// keys then go into uncacheableSubjectMask. One dependent compound is enough, so the loop returns
// at the first.
void StyleContext::noteContextSelector(const StyleStore& sheet, const StyleSelector& selector) {
    const SelectorCompound* compounds = sheet.compounds().data() + selector.firstCompound;
    const int subject = selector.compoundCount - 1;
    // A compound's combinator links it to the one on its left, so walking back while it is a
    // sibling combinator leaves j at the leftmost compound of the subject's sibling run. In d a ~
    // b + c, j stops at a, and d is an ancestor.
    int j = subject;
    while (j > 0 && isSibling(compounds[j].combinator))
        --j;
    // A subject attached by + with a ~ further left in its run, as in a ~ b + c, makes every
    // compound of the run dependent.
    bool wholeRun = false;
    if (compounds[subject].combinator == CombinatorAdjacent)
        for (int i = j + 1; i <= subject; ++i)
            wholeRun |= compounds[i].combinator == CombinatorGeneralSibling;
    const bool subjectGeneral = compounds[subject].combinator == CombinatorGeneralSibling;
    for (int i = 0; i < subject; ++i) {
        bool dependent = false;
        bool structural = false, attribute = false, structuralInRun = false;
        for (const SelectorWord& w : wordsOf(sheet, compounds[i])) {
            if (w.flags & SelectorWord::kStructuralMask) structural = true;
            uint32_t runBits = w.flags & SelectorWord::kStructuralMask;
            // For a subject attached by ~, these two flags do not make a compound of the run
            // dependent; other structural flags still do.
            if (subjectGeneral) runBits &= ~(0x100u | SelectorWord::kNthChild);
            if (runBits) structuralInRun = true;
            if (w.kind() == SelectorWord::KindAttribute) attribute = true;
        }
        // Three cases: inside the subject's sibling run, an ancestor reached by descendant or
        // child, and a sibling of an ancestor. The last is always dependent, since the ancestor
        // walk follows parents and sees no siblings.
        const uint8_t right = compounds[i + 1].combinator;
        if (i >= j)
            dependent = wholeRun || structuralInRun;
        else if (right == CombinatorDescendant || right == CombinatorChild)
            dependent = attribute || structural;
        else
            dependent = true;
        if (!dependent) continue;
        index_.contextSelector = 1;
        bool keyed = false;
        for (const SelectorWord& w : wordsOf(sheet, compounds[subject])) {
            // A negated key says what the subject lacks, so it cannot serve to recognise the
            // subject. If no other key is left, as in :not(.a), the keyless mark is set instead.
            if (!w.isKey() || w.negated()) continue;
            index_.uncacheableSubjectMask.of(w.kind()) |= keyMaskBit(w.value);
            keyed = true;
        }
        if (!keyed) index_.contextSelectorKeyless = 1;
        return;
    }
}

// Turns the ancestor part of each usable selector into a chain of progress bits, or, where that
// fails, into keys of the fallback masks. Clearing states_ makes all state indices handed out
// earlier meaningless, so the memo goes with it.
void StyleContext::buildAncestorAutomaton() {
    keySets_.clear();
    keySetWords_.clear();
    registrationKeys_.clear();
    registrationMask_ = 0;
    chains_.clear();
    chainEntries_.clear();
    states_.clear();
    // State 0 means no progress and no fallback hash. internAncestorState returns it without a
    // lookup, so it must be the first entry. A memo of -1 means not yet computed.
    states_.push_back(AutomatonState{{0, 0}, 0, -1});
    stateIndex_.clear();
    sticky_[0] = sticky_[1] = 0;
    bitsUsed_ = 0;
    memoKey_ = nullptr;

    std::vector<KeySetWord> words;
    std::vector<uint32_t> entries;
    for (const StyleSheetEntry& entry : sheets_) {
        const StyleStore& sheet = *entry.store;
        for (const StyleRule& rule : sheet.rules()) {
            if (rule.declarationCount == 0 || rule.selector >= sheet.selectors().size()) continue;
            const StyleSelector& selector = sheet.selectors()[rule.selector];
            if (selector.unsupported || selector.compoundCount < 2) continue;
            // The sum is taken in size_t, so a large firstCompound cannot wrap round and pass the
            // check.
            if (size_t(selector.firstCompound) + selector.compoundCount > sheet.compounds().size()) continue;
            const SelectorCompound* compounds = sheet.compounds().data() + selector.firstCompound;
            const int subject = selector.compoundCount - 1;

            // A chain fits the automaton if it has only descendant and child combinators and each
            // ancestor compound has a positive key, with no attribute or structural condition. The
            // positive key is needed because sets are looked up by a key the widget has; :not(.a)
            // alone would never be found.
            bool eligible = true;
            for (int i = 0; i < subject && eligible; ++i) {
                const uint8_t right = compounds[i + 1].combinator;
                if (right != CombinatorDescendant && right != CombinatorChild) eligible = false;
                bool keyed = false;
                for (const SelectorWord& w : wordsOf(sheet, compounds[i])) {
                    if (w.kind() == SelectorWord::KindAttribute || (w.flags & SelectorWord::kStructuralMask))
                        eligible = false;
                    if (!w.negated() && w.kind() != 0 && w.value != 0) keyed = true;
                }
                eligible = eligible && keyed;
            }

            // internKeySet appends, so these sizes are enough to undo the sets of a chain that is
            // refused later.
            const size_t setsBefore = keySets_.size();
            const size_t wordsBefore = keySetWords_.size();
            bool taken = false;
            if (eligible) {
                entries.clear();
                for (int i = 0; i < subject; ++i) {
                    words.clear();
                    for (const SelectorWord& w : wordsOf(sheet, compounds[i]))
                        if (w.kind() != 0 || w.negated())
                            words.push_back(KeySetWord{w.value, w.kind(), static_cast<uint8_t>(w.negated())});
                    const uint32_t set = internKeySet(words);
                    // Packs as allocateAncestorChain expects: set 3 gives 0x300 plus the
                    // combinator.
                    entries.push_back(compounds[i + 1].combinator | (set << 8));
                }
                taken = allocateAncestorChain(entries);
            }
            if (!taken) {
                keySets_.resize(setsBefore);
                keySetWords_.resize(wordsBefore);
                registrationKeys_.resize(setsBefore);
                // The mask is rebuilt from the remaining keys, because several keys can share a
                // bit and clearing one key's bit could hide another.
                registrationMask_ = 0;
                for (uint32_t key : registrationKeys_)
                    registrationMask_ |= keyMaskBit(key);
                // The automaton cannot track this chain, so its keys are noted instead and
                // ownAncestorState hashes those a widget carries. Negated keys are included, since
                // having or lacking them also changes the match.
                for (int i = 0; i < subject; ++i) {
                    const uint8_t right = compounds[i + 1].combinator;
                    if (right != CombinatorDescendant && right != CombinatorChild) continue;
                    // With a child combinator the distance to the ancestor matters, so the
                    // fallback hash must then change at each level, even for widgets without a
                    // listed key.
                    if (right == CombinatorChild) index_.fallbackChildCombinator = 1;
                    for (const SelectorWord& w : wordsOf(sheet, compounds[i]))
                        if (w.isKey()) index_.fallbackMask.of(w.kind()) |= keyMaskBit(w.value);
                }
            }
            noteContextSelector(sheet, selector);
        }
    }

    // An open-addressed table from registration key to a bit mask of the sets filed under it. Its
    // size is a power of two of at least four slots per set, so probing always meets an empty
    // slot: 10 sets give 64 slots.
    size_t size = 16;
    while (size < keySets_.size() * 4)
        size *= 2;
    keySetIndex_.assign(size, KeySetSlot{});
    for (size_t i = 0; i < keySets_.size(); ++i) {
        const uint32_t key = registrationKeys_[i];
        // ownAncestorState repeats this slot formula and probing step, so the two must change
        // together.
        size_t slot = ((key * 0x9E3779B9u) >> 16) & (size - 1);
        while (keySetIndex_[slot].used && keySetIndex_[slot].key != key)
            slot = (slot + 1) & (size - 1);
        keySetIndex_[slot].used = 1;
        keySetIndex_[slot].key = key;
        keySetIndex_[slot].sets |= uint64_t(1) << i;
    }
}

// Returns the same index for the same progress and hash, so two ancestor contexts can be compared
// by one number. States are only added until the automaton is rebuilt.
uint32_t StyleContext::internAncestorState(uint64_t p0, uint64_t p1, uint32_t hash) {
    if (p0 == 0 && p1 == 0 && hash == 0) return 0;
    auto slotOf = [&](uint64_t q0, uint64_t q1, uint32_t h) {
        uint64_t x = (uint64_t(h) * 0x9E3779B97F4A7C15ULL) ^ q0;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= q1;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 29;
        return x;
    };
    // Grows before the table gets more than about half full, so the probing below ends. With 7
    // states 16 slots still do; with 8 the need is 18, and the table is rebuilt with 64. A slot
    // value of 0 means empty, which works because state 0 is never stored here.
    if (stateIndex_.size() < 2 * states_.size() + 2) {
        size_t size = 16;
        while (size < 4 * states_.size() + 8)
            size *= 2;
        stateIndex_.assign(size, 0);
        for (uint32_t i = 1; i < states_.size(); ++i) {
            const AutomatonState& s = states_[i];
            size_t slot = slotOf(s.progress[0], s.progress[1], s.hash) & (size - 1);
            while (stateIndex_[slot])
                slot = (slot + 1) & (size - 1);
            stateIndex_[slot] = i;
        }
    }
    const size_t mask = stateIndex_.size() - 1;
    size_t slot = slotOf(p0, p1, hash) & mask;
    while (uint32_t i = stateIndex_[slot]) {
        const AutomatonState& s = states_[i];
        if (s.progress[0] == p0 && s.progress[1] == p1 && s.hash == hash) return i;
        slot = (slot + 1) & mask;
    }
    states_.push_back(AutomatonState{{p0, p1}, hash, -1});
    const auto index = static_cast<uint32_t>(states_.size() - 1);
    stateIndex_[slot] = index;
    return index;
}

// Computes the state below a widget from the state above it, the key sets it satisfies and its
// fallback hash h. For a widget that contributes nothing the result depends on the parent state
// alone, so it is kept in that state's memo.
uint32_t StyleContext::advanceAncestorState(uint32_t parentState, const uint64_t sets, uint32_t h) {
    const bool nothing = sets == 0 && h == 0;
    if (nothing) {
        if (parentState == 0) return 0;
        if (states_[parentState].memo >= 0) return static_cast<uint32_t>(states_[parentState].memo);
    }
    const AutomatonState parent = states_[parentState];
    uint64_t s0 = 0, s1 = 0, a0 = 0, a1 = 0;
    for (uint64_t rest = sets; rest; rest &= rest - 1) {
        const KeySet& set = keySets_[static_cast<size_t>(std::countr_zero(rest))];
        s0 |= set.start[0];
        s1 |= set.start[1];
        a0 |= set.advance[0];
        a1 |= set.advance[1];
    }
    // Example for .a .b > x on bits 0 and 1: a widget .a gives 01, and a plain widget below keeps
    // 01 because bit 0 is sticky. A .b below gives 01 | (01 << 1) = 11, and a plain widget under
    // it falls back to 01. The last bit of a chain has no advance mask, so nothing shifts into the
    // next chain.
    const uint64_t n0 = (parent.progress[0] & sticky_[0]) | ((parent.progress[0] & a0) << 1) | s0;
    const uint64_t n1 = (parent.progress[1] & sticky_[1]) | ((parent.progress[1] & a1) << 1) | s1;
    uint32_t hash = parent.hash;
    // Without a child combinator in the fallback, a widget with no listed key leaves the hash as
    // it is, so depth makes no extra states. Above the first listed key the hash stays 0 in either
    // case.
    if (h != 0 || index_.fallbackChildCombinator) {
        if (h == 0 && parent.hash == 0)
            hash = 0;
        else {
            hash = h + parent.hash * kFnvPrime;
            // 0 is reserved for no fallback key so far, so a computed 0 is moved to 1.
            if (hash == 0) hash = 1;
        }
    }
    const uint32_t result = internAncestorState(n0, n1, hash);
    // Indexed anew, because interning may have grown states_ and moved its elements.
    if (nothing) states_[parentState].memo = static_cast<int32_t>(result);
    return result;
}

// Works out what the widget itself adds: a hash of its keys that occur in fallback chains and a
// bit for each key set it satisfies. Two keys sharing a mask bit can only bring an extra key into
// the hash, which splits states but never merges them.
uint32_t StyleContext::ownAncestorState(const WidgetStyleKey& key, uint32_t parentState) {
    // Keys named in chains the automaton does not take, folded into a hash.
    uint32_t h = (index_.fallbackMask.types & keyMaskBit(key.type)) ? key.type : 0;
    auto fold = [&](uint32_t hash, uint64_t mask) {
        if (hash && (mask & keyMaskBit(hash))) h = hash + h * kFnvPrime;
    };
    fold(key.id, index_.fallbackMask.ids);
    // The eight class slots form two groups of four, each ended early by a 0. For a, b, 0, 0, c,
    // 0, 0, 0 the loops visit a, b and c; stopping at the first 0 would lose c.
    for (int g = 0; g < 8; g += 4)
        for (int i = g; i < g + 4 && key.classes[i] != 0; ++i)
            fold(key.classes[i], index_.fallbackMask.classes);
    // Spreads the bits before advanceAncestorState folds the value in. The steps are reversible,
    // so a nonzero hash stays nonzero and is not taken for no key.
    if (h != 0) {
        uint32_t x = (h ^ (h >> 16)) * 0x7FEB352Du;
        h = x ^ (x >> 15);
    }
    // Key sets the key satisfies.
    uint64_t satisfied = 0;
    if (!keySets_.empty()) {
        const size_t mask = keySetIndex_.size() - 1;
        // Tests the sets registered under one of the widget's keys. A set cannot hold without its
        // registration key, so trying the type, id and classes in turn finds all that hold without
        // testing the rest.
        auto candidates = [&](uint32_t hash) {
            if (!hash || !(registrationMask_ & keyMaskBit(hash))) return;
            size_t slot = ((hash * 0x9E3779B9u) >> 16) & mask;
            while (keySetIndex_[slot].used) {
                if (keySetIndex_[slot].key == hash) {
                    // Sets already known to hold are left out, so a repeated class costs no second
                    // test.
                    for (uint64_t rest = keySetIndex_[slot].sets & ~satisfied; rest; rest &= rest - 1) {
                        const auto i = static_cast<size_t>(std::countr_zero(rest));
                        const KeySet& set = keySets_[i];
                        bool holds = true;
                        for (uint32_t w = 0; w < set.wordCount && holds; ++w) {
                            const KeySetWord& word = keySetWords_[set.firstWord + w];
                            bool ok = true;
                            if (word.kind == SelectorWord::KindType)
                                ok = word.hash == key.type;
                            else if (word.kind == SelectorWord::KindClass)
                                ok = key.hasClass(word.hash);
                            else if (word.kind == SelectorWord::KindId)
                                ok = word.hash == key.id;
                            // A plain word must match and a negated one must not: for :not(.a) on
                            // a widget with .a, ok and negated are both true, and the set fails.
                            holds = ok != (word.negated != 0);
                        }
                        if (holds) satisfied |= uint64_t(1) << i;
                    }
                    return;
                }
                slot = (slot + 1) & mask;
            }
        };
        candidates(key.type);
        candidates(key.id);
        for (int g = 0; g < 8; g += 4)
            for (int i = g; i < g + 4 && key.classes[i] != 0; ++i)
                candidates(key.classes[i]);
    }
    return advanceAncestorState(parentState, satisfied, h);
}

// Returns the state that children of this key see, so the key's own contribution is included.
uint32_t StyleContext::ancestorState(const WidgetStyleKey& key) {
    // Compares the address alone, so the remembered state stands until another key replaces it or
    // memoKey_ is cleared.
    if (&key == memoKey_) return memoState_;
    // Up to the nearest ancestor whose table is current, then back down: no recursion, whatever the depth.
    ancestorWalk_.clear();
    uint32_t state = 0;
    for (const WidgetStyleKey* k = &key;;) {
        ancestorWalk_.push_back(k);
        const WidgetStyleKey* parent = k->parent;
        if (!parent) break;
        const StyleTable* node = parent->styleNode;
        // A stored state is an index into this context's own state list, so it is taken only if
        // the table belongs to this context and both generations are current.
        if (node && node->context == this && node->generation == generation &&
            parent->nodeGeneration == generation) {
            state = node->childAncestorState;
            break;
        }
        k = parent;
    }
    // The walk collected keys from the inside out, but progress runs from the outermost ancestor
    // down, hence the reverse order.
    for (size_t i = ancestorWalk_.size(); i-- > 0;)
        state = ownAncestorState(*ancestorWalk_[i], state);
    memoKey_ = &key;
    memoState_ = state;
    return state;
}

// Bit i is set if the widget has source key i as its type, id or class. The list is capped at 64
// entries, so the shift stays in range.
uint64_t StyleContext::siblingKeyBits(const WidgetStyleKey& key) const {
    const auto& keys = index_.generalSiblingSourceKeys;
    uint64_t bits = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key.type || (key.id && keys[i] == key.id) || key.hasClass(keys[i]))
            bits |= uint64_t(1) << i;
    return bits;
}

// Appends the matching rules to out and sorts only what it added; entries already there keep their
// place. Buckets limit the full selector test to rules filed under the widget's type, id or
// classes, plus the universal ones.
void StyleContext::collectMatchingRules(const WidgetStyleKey& key, MatchedRules& out) {
    const size_t first = out.size();
    uint64_t ancestorMask = 0;
    // The sheet position is stored in 16 bits, which sets the upper bound.
    for (size_t position = 0; position < sheets_.size() && position < 0xFFFF; ++position) {
        const StyleSheetEntry& entry = sheets_[position];
        const StyleStore& sheet = *entry.store;
        auto consider = [&](uint16_t ruleIndex) {
            const StyleRule& rule = sheet.rules()[ruleIndex];
            // The media condition is tested first, so a rule it rules out needs no selector match.
            if (rule.mediaCondition != 0 && !matchesMediaCondition(sheet, rule.mediaCondition)) return;
            const StyleSelector& selector = sheet.selectors()[rule.selector];
            if (!key.matchSelector(selector, sheet, ancestorMask)) return;
            // The last field packs the pseudo-element into the top two bits and the origin into
            // the lower 14: pseudo-element 1 with origin 2 gives 0x4002.
            out.push_back(MatchedRule{
                ruleIndex, static_cast<uint16_t>(position), selector.specificity, rule.sourceOrder,
                static_cast<uint16_t>((selector.pseudoElement << 14) | (entry.origin & 0x3FFF))});
        };
        for (uint16_t r : sheet.universalRules)
            consider(r);
        for (const RuleBucketEntry& e : StyleStore::findBucket(sheet.typeBucket, key.type))
            consider(e.rule);
        if (key.id)
            for (const RuleBucketEntry& e : StyleStore::findBucket(sheet.idBucket, key.id))
                consider(e.rule);
        for (int g = 0; g < 8; g += 4)
            for (int i = g; i < g + 4 && key.classes[i] != 0; ++i) {
                const uint32_t cls = key.classes[i];
                // A class in both groups would have its bucket read twice and its rules added
                // twice, so the second group skips what the first holds.
                if (g == 4 && (cls == key.classes[0] || cls == key.classes[1] || cls == key.classes[2] ||
                               cls == key.classes[3]))
                    continue;
                for (const RuleBucketEntry& e : StyleStore::findBucket(sheet.classBucket, cls))
                    consider(e.rule);
            }
    }
    // Ascending cascade order: origin first, then specificity, sheet position and source order. A
    // rule of a higher origin thus comes after one of a lower origin, however specific the latter
    // is.
    auto before = [](const MatchedRule& a, const MatchedRule& b) {
        if (a.origin() != b.origin()) return a.origin() < b.origin();
        if (a.specificity != b.specificity) return a.specificity < b.specificity;
        if (a.sheet != b.sheet) return a.sheet < b.sheet;
        return a.sourceOrder < b.sourceOrder;
    };
    auto begin = out.begin() + static_cast<ptrdiff_t>(first);
    if (!std::is_sorted(begin, out.end(), before)) std::sort(begin, out.end(), before);
}

// Flag 1 marks a possible positional subject, 2 a combinator subject, 4 an ancestor whose state
// matters and 8 a combinator ancestor. The mask tests can also hit by a shared bit, while flag 4
// compares whole hashes.
uint8_t StyleContext::computeTypeFlags(uint32_t type) const {
    const uint64_t bit = keyMaskBit(type);
    uint8_t flags = 0;
    if (index_.positionalSubjectMask.types & bit) flags |= 1;
    if (index_.combinatorSubjectMask.types & bit) flags |= 2;
    // An ancestor state condition without a key can apply to any widget, so it sets flag 4 for
    // every type.
    if (index_.keylessAncestorStateMask != 0 ||
        std::find(index_.ancestorStateKeys[2].hashes.begin(), index_.ancestorStateKeys[2].hashes.end(),
                  type) != index_.ancestorStateKeys[2].hashes.end())
        flags |= 4;
    if (index_.combinatorAncestorMask.types & bit) flags |= 8;
    return flags;
}

// Must run before widgetStyleFlags, which uses typeFlags_ without checking that it exists. Types
// named in selectors are entered now; others are added when a widget first asks for them.
void StyleContext::rebuildTypeFlags() {
    typeFlags_.emplace();
    for (const StyleSheetEntry& entry : sheets_)
        for (const SelectorWord& w : entry.store->selectorWords())
            if (w.kind() == SelectorWord::KindType && typeFlags_->find(w.value) < 0)
                typeFlags_->insert(w.value, computeTypeFlags(w.value));
    typeFlagsGeneration_ = generation;
}

// Starts from the cached flags of the type and adds those of the id and classes, which are worked
// out on each call. The cache holds the type's part alone, as widgets of one type differ in the
// rest.
uint8_t StyleContext::widgetStyleFlags(const WidgetStyleKey& key) {
    uint8_t flags;
    const int64_t slot = typeFlags_->find(key.type);
    if (slot >= 0) {
        flags = static_cast<uint8_t>(typeFlags_->valueAt(slot));
    } else {
        flags = computeTypeFlags(key.type);
        typeFlags_->insert(key.type, flags);
    }
    auto listed = [&](uint32_t hash, int list) {
        const auto& hashes = index_.ancestorStateKeys[list].hashes;
        return std::find(hashes.begin(), hashes.end(), hash) != hashes.end();
    };
    // The member pointer and the list number must name the same kind of key: ids with list 1,
    // classes with list 0.
    auto other = [&](uint32_t hash, uint64_t KeyMasks::*mask, int list) {
        const uint64_t bit = keyMaskBit(hash);
        if (index_.positionalSubjectMask.*mask & bit) flags |= 1;
        if (index_.combinatorSubjectMask.*mask & bit) flags |= 2;
        if (listed(hash, list)) flags |= 4;
        if (index_.combinatorAncestorMask.*mask & bit) flags |= 8;
    };
    if (key.id) other(key.id, &KeyMasks::ids, 1);
    for (int g = 0; g < 8; g += 4)
        for (int i = g; i < g + 4 && key.classes[i] != 0; ++i)
            other(key.classes[i], &KeyMasks::classes, 0);
    return flags;
}

} // namespace qz::css
