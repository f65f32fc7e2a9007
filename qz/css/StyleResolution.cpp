// Style resolution: the cache key of a widget built from exactly the features some selector can test, the
// look-up and building of its style table, the colour-dependent keys, the generation, cache clears and the
// purge, the widget style flags and the interned text styles.
#include "qz/css/StyleContext.h"
#include "qz/css/StyleOwner.h"

namespace qz::css {

namespace {

// Each step, an xor with a shift or a multiplication by an odd number, can be undone, so different
// inputs give different outputs. Zero maps to zero and would vanish when xored into a key; the
// high tag bits cacheKey adds keep a zero feature value visible.
uint64_t fmix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

constexpr uint64_t kPrime64 = 0x100000001B3ULL;

// One bit stands for many hashes: false means the hash is not listed, true only that it may be. In
// cacheKey a wrong yes merely splits the cache a little more.
bool inMask(const KeyMasks& m, uint64_t KeyMasks::*part, uint32_t hash) {
    return (m.*part & keyMaskBit(hash)) != 0;
}

// Visits two groups of four class slots, each ending at its first zero. A class of the second
// group that the first also holds is skipped, because cacheKey xors the classes together and a
// pair would cancel out. Slots {7, 0, 0, 0, 7, 9, 0, 0} give 7 and then 9.
template <typename F>
void forEachClass(const WidgetStyleKey& key, F&& f) {
    for (int g = 0; g < 8; g += 4)
        for (int i = g; i < g + 4 && key.classes[i] != 0; ++i) {
            const uint32_t c = key.classes[i];
            if (g == 4 &&
                (c == key.classes[0] || c == key.classes[1] || c == key.classes[2] || c == key.classes[3]))
                continue;
            f(c);
        }
}

// One shared bit from the type, the id or a class is enough, so a yes can be a bit collision.
// Callers may use it only where a wrong yes costs work or sharing, not correctness.
bool keyIn(const WidgetStyleKey& key, const KeyMasks& m) {
    if (m.types & keyMaskBit(key.type)) return true;
    if (key.id && (m.ids & keyMaskBit(key.id))) return true;
    bool found = false;
    forEachClass(key, [&](uint32_t c) { found |= (m.classes & keyMaskBit(c)) != 0; });
    return found;
}

// The table's context, its generation and the key's own stamp must all agree. Raising the
// generation therefore outdates the tables of all keys without visiting them.
bool tableIsCurrent(const WidgetStyleKey& key, const StyleContext* context, uint32_t generation) {
    return key.styleNode && key.styleNode->context == context && key.styleNode->generation == generation &&
           key.nodeGeneration == generation;
}

// StateKeyList::add keeps one entry per hash, so the first hit carries all its states. An unlisted
// hash gives 0.
uint32_t statesListed(const StateKeyList& list, uint32_t hash) {
    for (size_t i = 0; i < list.hashes.size(); ++i)
        if (list.hashes[i] == hash) return list.states[i];
    return 0;
}

} // namespace

// Xors one mixed value per feature, so the order of the classes does not matter. A feature that no
// selector tests is left out, which lets widgets differing only in, say, an unused id share a
// table. Anything a new kind of selector can test must be added here, or widgets that should look
// different would get the same table.
uint64_t StyleContext::cacheKey(const WidgetStyleKey& key, uint32_t parentState, uint32_t ownState) {
    const Index& x = index_;
    uint64_t d = 0;
    auto featured = [&](uint64_t KeyMasks::*part, uint32_t hash) {
        return inMask(x.subjectKeyMask, part, hash) || inMask(x.ancestorStateMask, part, hash) ||
               inMask(x.siblingStateMask, part, hash);
    };
    // The tags keep the kinds apart: a hash of 5 is mixed as 5 for a type, 5 + 2^32 for an id and
    // 5 + 2^33 for a class.
    if (featured(&KeyMasks::types, key.type)) d ^= fmix64(key.type);
    if (key.id && featured(&KeyMasks::ids, key.id)) d ^= fmix64(key.id + (uint64_t(1) << 32));
    forEachClass(key, [&](uint32_t c) {
        if (featured(&KeyMasks::classes, c)) d ^= fmix64(c + (uint64_t(2) << 32));
    });
    const bool part = key.isPartOfParent();
    if (!part && keyIn(key, x.positionalSubjectMask)) {
        uint64_t bits;
        const WidgetStyleKey* p = key.parent;
        if (x.usesNthChild || x.usesNthLastChild) {
            // With nth rules the exact place counts: index 2 with no children under a parent of
            // five gives (2 << 32) | 5.
            bits = (uint64_t(key.index) << 32) | (uint64_t(key.childCount) << 16) | (p ? p->childCount : 0);
        } else {
            // Without nth rules four yes-or-no facts suffice: first, last, only child, and
            // childless. A childless only child gives 1 + 2 + 4 + 8 = 15, and all middle children
            // with children share 0.
            bits = 0;
            if (!p || p->firstChild == &key) bits |= 1;
            if (p && p->lastChild == &key) bits |= 2;
            if (p && p->childCount == 1) bits |= 4;
            if (key.childCount == 0) bits |= 8;
        }
        d ^= fmix64(bits + (uint64_t(1) << 48));
    }
    if (x.usesRoot && !part) {
        const uint64_t isRoot = (!key.parent || ownerIsOwnStyleRoot(key)) ? 1 : 0;
        d ^= fmix64(isRoot + (uint64_t(1) << 56));
    }
    if (parentState) d ^= fmix64(parentState + (uint64_t(1) << 49));
    // Left out when equal to the parent's state, which the line above has already mixed in if it
    // is not zero.
    if (ownState != parentState) d ^= fmix64(ownState + (uint64_t(1) << 54));
    if (x.hasInheritDeclarations && (x.keylessInheritSubject || keyIn(key, x.inheritSubjectMask))) {
        // An inherited value comes from the parent's table, so that table's handle becomes part of
        // the key; 0xFFFF stands for a parent that is absent or has no current table.
        uint16_t handle = 0xFFFF;
        if (key.parent && tableIsCurrent(*key.parent, this, generation))
            handle = key.parent->styleNode->handle;
        d ^= fmix64(handle + (uint64_t(1) << 52));
    }
    if (key.hasAttributes()) d ^= fmix64(keyAttributeSetHash(key) + (uint64_t(1) << 51));

    if (keyIn(key, x.siblingSubjectMask)) {
        if (x.hasAdjacentSiblingCombinator || !x.generalSiblingSimple) {
            // A general sibling rule that is not simple can look at any earlier sibling, so the
            // whole row is hashed. Otherwise the walk stops after longestSiblingChain steps, the
            // furthest an adjacent chain can reach.
            const bool all = x.hasGeneralSiblingCombinator && !x.generalSiblingSimple;
            uint64_t h = 0x9E3779B97F4A7C15ULL;
            int n = 0;
            for (const WidgetStyleKey* s = key.prev; s && (all || n < x.longestSiblingChain);
                 s = s->prev, ++n) {
                // Only keys that occur left of a subject enter the hash, so siblings that differ
                // in other classes still give the same key.
                uint64_t v = (x.nonSubjectKeyMask.types & keyMaskBit(s->type)) ? s->type : 0;
                if (s->id && (x.nonSubjectKeyMask.ids & keyMaskBit(s->id))) v = v * kPrime64 + s->id;
                forEachClass(*s, [&](uint32_t c) {
                    if (x.nonSubjectKeyMask.classes & keyMaskBit(c)) v = v * kPrime64 + c;
                });
                if (s->hasAttributes()) v = v * kPrime64 + keyAttributeSetHash(*s) + (uint64_t(1) << 40);
                // Multiplying the running hash before adding makes the order of the siblings
                // count, unlike the xor used for the features above.
                h = fmix64(v) + h * kPrime64;
            }
            d ^= fmix64(h) ^ 0x8D7F7B6036634E9BULL;
        }
        // Here only the set of source keys seen among earlier siblings matters, one bit per key,
        // not their order or number.
        if (x.generalSiblingSimple && !x.generalSiblingSourceKeys.empty()) {
            const size_t count = x.generalSiblingSourceKeys.size();
            // Shifting a 64-bit value by 64 is undefined, hence the separate case. Three source
            // keys give 0b111, and the walk below can stop once all three are seen.
            const uint64_t all = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
            uint64_t bits = 0;
            const WidgetStyleKey* s = key.prev;
            // When siblings are resolved in order, the last result needs only one more sibling.
            // With an entry cached for index 4, index 5 adds the bits of sibling 4 and skips the
            // walk.
            if (s && siblingCache_.parent == key.parent && siblingCache_.parent &&
                siblingCache_.index + 1 == key.index && key.parent) {
                // The cached bits cover the siblings before the previous one; add the previous one.
                bits = siblingCache_.bits | siblingKeyBits(*s);
                s = nullptr;
            }
            for (; s && bits != all; s = s->prev)
                bits |= siblingKeyBits(*s);
            siblingCache_ = SiblingCache{key.parent, key.index, bits};
            if (bits) d ^= fmix64(bits) ^ 0x2A6CB83ACA5988FCULL;
        }
    }
    return d;
}

// The style's own colour wins, then the base variant of the nearest ancestor that has a current
// table and sets a colour, then the root style. Ancestors with outdated tables are passed over.
uint32_t StyleContext::inheritedColor(const ComputedStyle* style, const WidgetStyleKey& key) const {
    if (style && style->colorSet) return style->textColor;
    for (const WidgetStyleKey* a = key.parent; a; a = a->parent) {
        if (!tableIsCurrent(*a, this, generation)) continue;
        const ComputedStyle* base = a->styleNode->variant(0);
        if (base && base->colorSet) return base->textColor;
    }
    return rootStyle.textColor;
}

// Passing no style makes the search start at the key's parent, so the key's own colour is not
// consulted.
uint32_t StyleContext::parentInheritedColor(const ComputedStyle* parentStyle,
                                            const WidgetStyleKey& key) const {
    if (parentStyle && parentStyle->colorSet) return parentStyle->textColor;
    return inheritedColor(nullptr, key);
}

// Besides answering, this notes in scratch that the build read the inherited colour, and whether
// two reads differed. computeStyle decides from these notes how the table may be cached, so code
// building a table must get the colour through here.
uint32_t StyleContext::inheritedColorFor(const ComputedStyle* parentStyle) {
    const uint32_t color =
        scratch.key ? parentInheritedColor(parentStyle, *scratch.key)
                    : (parentStyle && parentStyle->colorSet ? parentStyle->textColor : rootStyle.textColor);
    if (scratch.colorUsed && scratch.color != color) scratch.colorConflict = 1;
    scratch.colorUsed = 1;
    scratch.color = color;
    return color;
}

// The lists are indexed 0 for classes, 1 for ids and 2 for types, the order stateListIndex gives.
// States from compounds without a key apply to every widget and form the starting value.
uint32_t StyleContext::ancestorStateBitsOfKey(const WidgetStyleKey& key) const {
    uint32_t bits = static_cast<uint32_t>(index_.keylessAncestorStateMask);
    bits |= statesListed(index_.ancestorStateKeys[2], key.type);
    if (key.id) bits |= statesListed(index_.ancestorStateKeys[1], key.id);
    forEachClass(key, [&](uint32_t c) { bits |= statesListed(index_.ancestorStateKeys[0], c); });
    return mapSelectorStates(bits);
}

// generalFlag is set only when a hash has listed states and its bit is in the general sibling
// mask; computeStyle stores it as bit 4 of dependencyFlags.
uint32_t StyleContext::siblingStateBitsOfKey(const WidgetStyleKey& key, bool& generalFlag) const {
    uint32_t bits = 0;
    generalFlag = false;
    auto take = [&](const StateKeyList& list, uint32_t hash) {
        const uint32_t found = statesListed(list, hash);
        if (found && (index_.generalSiblingStateMask & keyMaskBit(hash))) generalFlag = true;
        bits |= found;
    };
    take(index_.siblingStateKeys[2], key.type);
    if (key.id) take(index_.siblingStateKeys[1], key.id);
    forEachClass(key, [&](uint32_t c) { take(index_.siblingStateKeys[0], c); });
    return mapSelectorStates(bits);
}

void StyleContext::computeStyle(WidgetStyleKey& key, const ComputedStyle* parentStyle) {
    // 1. Staleness.
    if (key.styleNode && key.nodeGeneration != generation) {
        StyleTable* old = key.styleNode;
        if (!old->isCached() && old->context == this && old->generation == key.nodeGeneration)
            releaseStyleTable(old);
        key.styleNode = nullptr;
        key.appliedGeneration = 0;
    }
    // The two stamps differ in purpose: a parent clears a child's appliedGeneration to force a new
    // look-up while the child's table stays current for comparison.
    if (key.styleNode && key.nodeGeneration == generation && key.appliedGeneration == generation) return;

    // 2. The cache key.
    const uint32_t parentState = key.parent ? ancestorState(*key.parent) : 0;
    const uint32_t ownState = ownAncestorState(key, parentState);
    memoKey_ = &key;
    memoState_ = ownState;
    uint64_t d = cacheKey(key, parentState, ownState);
    // The children's keys include this state, so a change sends them through resolution again.
    // Only direct children are marked, as each repeats this test for its own. It must run while
    // key.styleNode is still the previous table.
    if (tableIsCurrent(key, this, generation) && key.styleNode->childAncestorState != ownState)
        for (WidgetStyleKey* c = key.firstChild; c; c = c->next)
            c->appliedGeneration = 0;

    // 3. Whether a table may be shared.
    const Index& x = index_;
    // A table whose rules may depend on something outside the cache key stays private to this
    // widget.
    bool cacheable =
        !(x.contextSelector && (x.contextSelectorKeyless || keyIn(key, x.uncacheableSubjectMask)));
    if (x.hasInheritDeclarations && (x.keylessInheritSubject || keyIn(key, x.inheritSubjectMask)))
        cacheable = cacheable && (!key.parent || (tableIsCurrent(*key.parent, this, generation) &&
                                                  key.parent->styleNode->isCached()));

    // 4. Keys whose styles depend on the inherited colour.
    const uint64_t plainKey = d;
    bool colorMixed = false;
    uint32_t mixedColor = 0;
    // The 64-bit mask is a quick filter on the low six bits of the key before the real look-up.
    // For a plain key known to read the inherited colour, that colour is mixed in, so red and blue
    // parents lead to separate tables.
    if (cacheable && (colorKeyMask_ & (uint64_t(1) << (d & 63))) && colorKeys_->find(d) >= 0) {
        mixedColor = parentInheritedColor(parentStyle, key);
        d ^= fmix64(mixedColor + (uint64_t(1) << 55));
        colorMixed = true;
    }

    // 5. Look-up.
    if (cacheable) {
        const int64_t slot = cache_->find(d);
        if (slot >= 0) {
            StyleTable* table = tablePool_.get(cache_->valueAt(slot));
            if (table) {
                if (key.styleNode && key.styleNode != table) releaseStyleTable(key.styleNode);
                key.styleNode = table;
                key.appliedGeneration = key.nodeGeneration = generation;
                ++cacheHits;
                return;
            }
        }
    }

    // 6. Build.
    const uint32_t ancestorBits = ancestorStateBitsOfKey(key);
    bool generalFlag = false;
    const uint32_t siblingBits = siblingStateBitsOfKey(key, generalFlag);
    if (key.styleNode) releaseStyleTable(key.styleNode);
    key.styleNode = nullptr;
    // The notes must start empty for each build, and scratch.key lets inheritedColorFor reach the
    // ancestors. Both ways out of the build clear the pointer again.
    scratch = ResolveScratch{};
    scratch.key = &key;
    matched_.clear();
    collectMatchingRules(key, matched_);

    // 7.
    uint8_t outFlags = 0;
    StyleTable* table;
    if (matched_.empty()) {
        table = newDefaultStyleTable();
    } else {
        bool pseudo = false;
        for (const MatchedRule& m : matched_)
            pseudo |= m.pseudoElement() != 0;
        if (pseudo) {
            table = buildStyleTableWithPseudo(matched_, parentStyle, &outFlags);
        } else {
            table = buildStyleTable(matched_, parentStyle, &outFlags);
            if (table) diffStyleVariants(*this, *table, false);
        }
    }
    // The key is left without a table, so the early return above cannot apply and the next call
    // tries again.
    if (!table) {
        scratch.key = nullptr;
        return;
    }

    // 8. Caching.
    if (cacheable && !matched_.empty()) {
        bool store = true;
        uint64_t storeKey = d;
        if (scratch.colorUsed) {
            // With two different colours read, or one other than the colour already mixed in, no
            // single key would describe the table, so it is not stored.
            if (scratch.colorConflict || (colorMixed && mixedColor != scratch.color)) {
                store = false;
            } else if (!colorMixed) {
                // First build that reads the colour: the plain key is remembered, and the table is
                // stored under the same formula step 4 uses. The two expressions must stay
                // identical, or later look-ups would miss.
                if (colorKeys_->find(plainKey) < 0) colorKeys_->insert(plainKey, 0);
                colorKeyMask_ |= uint64_t(1) << (plainKey & 63);
                storeKey = plainKey ^ fmix64(scratch.color + (uint64_t(1) << 55));
            }
        }
        if (store && cache_->find(storeKey) < 0 && cache_->insert(storeKey, table->handle))
            table->changeFlags |= StyleTable::Cached;
    }

    // 9.
    table->childAncestorState = ownState;
    // On a later call childAncestorState is compared with the new state to decide whether the
    // children must be resolved again.
    table->ancestorStateBits = ancestorBits;
    table->siblingStateBits = siblingBits;
    table->dependencyFlags = static_cast<uint8_t>((generalFlag ? 4 : 0) | outFlags);
    key.styleNode = table;
    key.appliedGeneration = key.nodeGeneration = generation;
    scratch.key = nullptr;
}

// Releases every table the cache holds, empties the cache and colour sets, and raises the
// generation so tables still referenced by keys count as outdated. It also empties the type flags,
// so purgeCaches and invalidateSubtree rebuild them straight afterwards.
void StyleContext::clearCaches(bool walkAndFree) {
    memoKey_ = nullptr;
    siblingCache_ = SiblingCache{};
    (void)walkAndFree; // every caller frees the cached tables; nothing else holds them
    if (cache_) {
        for (uint64_t slot = 0; slot < cache_->capacity(); ++slot) {
            if (cache_->keyAt(static_cast<int64_t>(slot)) == U64HandleMap::kEmptyKey) continue;
            StyleTable* table = tablePool_.get(cache_->valueAt(static_cast<int64_t>(slot)));
            if (!table || table->handle == kInvalidHandle) continue;
            table->changeFlags &= static_cast<uint8_t>(~StyleTable::Cached);
            releaseStyleTable(table);
        }
    }
    cache_.emplace();
    colorKeys_.emplace();
    colorKeyMask_ = 0;
    typeFlags_.emplace();
    ++generation;
}

bool StyleContext::needsPurge() {
    const int64_t c = purgeCountOverride_ >= 0 ? purgeCountOverride_
                                               : int64_t(std::max(stylePool_.count(), tablePool_.count()));
    if (recomputeThreshold_) {
        // Leaves room for 4096 more entries within the limits 40000 and 61440: a count of 1000
        // gives 40000, 50000 gives 54096, and 57345 or more gives 61440.
        purgeThreshold_ = c < 35904 ? 40000 : c < 57345 ? static_cast<uint16_t>(c + 4096) : 61440;
        recomputeThreshold_ = false;
    }
    return c >= purgeThreshold_;
}

void StyleContext::purgeCaches() {
    ++generation;
    clearCaches(true);
    rebuildTypeFlags();
    // The threshold is worked out by the next needsPurge call, from the count at that time.
    recomputeThreshold_ = true;
    purgeThreshold_ = 61440;
}

// Index 0 means the all-zero style, and the search starts at 1, so the list relies on entry 0
// being present. Values are compared exactly. A full list also answers 0, so the text falls back
// to the default style.
uint16_t StyleContext::internTextStyle(float letter, float word, float line, uint8_t transform) {
    if (letter == 0 && word == 0 && line == 0 && transform == 0) return 0;
    for (size_t i = 1; i < textStyles_.size(); ++i) {
        const TextStyle& t = textStyles_[i];
        if (t.letterSpacing == letter && t.wordSpacing == word && t.lineHeight == line &&
            t.textTransform == transform)
            return static_cast<uint16_t>(i);
    }
    if (textStyles_.size() >= 0xFFFF) return 0;
    textStyles_.push_back(TextStyle{letter, word, line, transform});
    return static_cast<uint16_t>(textStyles_.size() - 1);
}

void StyleContext::releaseWidgetStyleNode(WidgetStyleKey& key) {
    // The table is released only if it dates from the generation the key was stamped with; the
    // pointer is dropped in either case.
    if (key.styleNode && key.styleNode->generation == key.nodeGeneration) releaseStyleTable(key.styleNode);
    key.styleNode = nullptr;
}

void StyleContext::resetWidgetStyles(WidgetStyleKey& key) {
    key.appliedGeneration = 0;
    // Must come before nodeGeneration is cleared, because the release compares the table's
    // generation with it.
    releaseWidgetStyleNode(key);
    key.nodeGeneration = 0;
    for (WidgetStyleKey* c = key.firstChild; c; c = c->next)
        resetWidgetStyles(*c);
}

void StyleContext::invalidateSubtree(WidgetStyleKey& key) {
    // With nothing cached and the type flags up to date, raising both generations together is
    // enough and saves rebuilding the flags. Either way the new generation outdates all widgets'
    // tables, while only the given subtree is reset at once.
    if (cache_->count() == 0 && generation == typeFlagsGeneration_) {
        ++generation;
        ++typeFlagsGeneration_;
    } else {
        clearCaches(true);
        rebuildTypeFlags();
    }
    resetWidgetStyles(key);
}

} // namespace qz::css
