// Right-to-left selector matching on style keys, with backtracking over the descendant and
// general-sibling combinators and a 64-bit filter of ancestor keys in front of any walk.
#include "qz/css/StyleOwner.h"
#include "qz/css/StyleStore.h"
#include "qz/css/WidgetStyleKey.h"

namespace qz::css {

namespace {

// Decides whether a widget's style key satisfies a selector. matchSelector tests the rightmost
// compound on the key itself, then compares the ancestor mask with the selector's filter, and lets
// matchCombinators walk the parent and prev links for the compounds that remain. A compound is a
// run of words that must all hold, and matchWord passes positional flags on to matchStructural.
// Dynamic states are not tested during matching; compoundStateBits gathers them for callers. The
// process-wide StyleOwnerAccess is also stored here.
constexpr uint32_t kFirstChild = 0x100;
constexpr uint32_t kLastChild = 0x200;
constexpr uint32_t kOnlyChild = 0x400;
constexpr uint32_t kEmpty = 0x800;

// Position p matches a·n + b for some n >= 0.
bool matchesNth(int32_t p, uint32_t value) {
    // The formula packs a into the high and b into the low 16 bits, both signed: 2n+1 is
    // 0x00020001 and -n+3 is 0xFFFF0003.
    const int32_t a = static_cast<int16_t>(value >> 16);
    const int32_t b = static_cast<int16_t>(value & 0xFFFF);
    if (a == 0) return p == b;
    const int32_t diff = p - b;
    // The quotient is n and must not be negative. For -n+3, p = 2 gives -1 / -1 = 1 and matches,
    // while p = 5 gives 2 / -1 = -2 and fails.
    return diff % a == 0 && diff / a >= 0;
}

// A zero ends a group early, but a full group of four has no terminator, so the index bound is
// needed as well.
bool classGroupHas(const uint32_t* group, uint32_t hash) {
    for (int i = 0; i < 4 && group[i] != 0; ++i)
        if (group[i] == hash) return true;
    return false;
}

bool matchStructural(const WidgetStyleKey& key, uint32_t flags, uint32_t value) {
    const WidgetStyleKey* parent = key.parent;
    // A key that is part of its parent is not counted as a child, so the structural flags other
    // than kEmpty fail for it.
    if (key.isPartOfParent() && (flags & (SelectorWord::kStructuralMask & ~kEmpty))) return false;
    if ((flags & kFirstChild) && parent && parent->firstChild != &key) return false;
    if ((flags & kLastChild) && !(parent && parent->lastChild == &key)) return false;
    if ((flags & kOnlyChild) && !(parent && parent->childCount == 1)) return false;
    if ((flags & kEmpty) && key.childCount != 0) return false;
    if ((flags & SelectorWord::kNthChild) && !matchesNth(key.index + 1, value)) return false;
    if (flags & SelectorWord::kNthLastChild) {
        // Counts from the end, starting at 1: index 3 of 5 children gives 2. A key without a
        // parent counts as position 1.
        const int32_t p = parent ? int32_t(parent->childCount) - key.index : 1;
        if (!matchesNth(p, value)) return false;
    }
    if ((flags & SelectorWord::kRoot) && parent && !ownerIsOwnStyleRoot(key)) return false;
    return true;
}

} // namespace

bool WidgetStyleKey::hasClass(uint32_t hash) const noexcept {
    // The eight class slots are two groups that end separately, so a zero in the first group says
    // nothing about the second.
    return classGroupHas(classes, hash) || classGroupHas(classes + 4, hash);
}

// Folds the type, id and classes of the ancestors, not of the key itself, into 64 bits. Different
// hashes can share a bit, so the mask can prove that a key is absent but never that it is present.
uint64_t WidgetStyleKey::ancestorKeyMask() const noexcept {
    uint64_t mask = 0;
    for (const WidgetStyleKey* a = parent; a; a = a->parent) {
        mask |= keyMaskBit(a->type);
        if (a->id) mask |= keyMaskBit(a->id);
        for (int g = 0; g < 8; g += 4)
            for (int i = g; i < g + 4 && a->classes[i] != 0; ++i)
                mask |= keyMaskBit(a->classes[i]);
    }
    return mask;
}

bool WidgetStyleKey::matchWord(const StyleStore& sheet, const SelectorWord& word) const {
    bool ok = true;
    switch (word.kind()) {
    case SelectorWord::KindType:
        ok = word.value == type;
        break;
    case SelectorWord::KindClass:
        ok = hasClass(word.value);
        break;
    case SelectorWord::KindId:
        ok = word.value == id;
        break;
    case SelectorWord::KindAttribute: {
        const auto& attributes = sheet.attributeSelectors();
        if (word.value >= attributes.size()) {
            ok = false;
            break;
        }
        const AttributeSelector& a = attributes[word.value];
        if (a.hasValue) {
            const uint32_t h = keyAttributeValueHash(*this, a.nameHash);
            // A zero hash never matches, even when the selector's own value hash is zero.
            ok = h != 0 && h == a.valueHash;
        } else {
            ok = keyHasAttribute(*this, a.nameHash);
        }
        break;
    }
    default:
        break;
    }
    // Words of a kind without a case above arrive here with ok still true, so their flags alone
    // decide. For the nth flags, value holds the packed formula instead of a key hash.
    if (ok && (word.flags & SelectorWord::kStructuralMask))
        ok = matchStructural(*this, word.flags, word.value);
    // Negation comes last and inverts the kind test and the structural test together.
    return ok != word.negated();
}

bool WidgetStyleKey::matchCompound(const StyleStore& sheet, const SelectorCompound& compound) const {
    const auto& words = sheet.selectorWords();
    const size_t end = size_t(compound.firstWord) + compound.wordCount;
    if (end > words.size()) return false;
    for (size_t w = compound.firstWord; w < end; ++w)
        if (!matchWord(sheet, words[w])) return false;
    return true;
}

// This key matched compound position + 1; the compounds 0..position remain, right to left.
bool WidgetStyleKey::matchCombinators(const StyleStore& sheet, const SelectorCompound* compounds,
                                      int position) const {
    const WidgetStyleKey* key = this;
    for (int i = position; i >= 0; --i) {
        // The combinator is stored on the right-hand compound of a pair, so compounds[i + 1] tells
        // how to get from the matched key to a candidate for compound i.
        const uint8_t joiner = compounds[i + 1].combinator;
        const uint8_t left = i > 0 ? compounds[i].combinator : uint8_t(CombinatorNone);
        switch (joiner) {
        case CombinatorChild:
            // A child or adjacent step has exactly one candidate, so a failure ends this walk;
            // trying others is left to the loops of the calling frames.
            key = key->parent;
            if (!key || !key->matchCompound(sheet, compounds[i])) return false;
            break;
        case CombinatorAdjacent:
            key = key->prev;
            if (!key || !key->matchCompound(sheet, compounds[i])) return false;
            break;
        case CombinatorDescendant:
            // A farther candidate sees only a subset of the nearer one's ancestors, so behind another
            // descendant combinator one failure settles it.
            for (const WidgetStyleKey* a = key->parent; a; a = a->parent) {
                if (!a->matchCompound(sheet, compounds[i])) continue;
                if (a->matchCombinators(sheet, compounds, i - 1)) return true;
                // With a child combinator to the left the search goes on: in ".a > .b .c" the
                // nearest .b may lack an .a parent while a .b farther out has one.
                if (left == CombinatorDescendant) return false;
            }
            return false;
        case CombinatorGeneralSibling:
            // Earlier siblings share the parent and see fewer previous siblings: only an adjacent
            // combinator to the left can make a farther candidate succeed.
            for (const WidgetStyleKey* s = key->prev; s; s = s->prev) {
                if (!s->matchCompound(sheet, compounds[i])) continue;
                if (s->matchCombinators(sheet, compounds, i - 1)) return true;
                // In ".a + .b ~ .c" over the siblings a, b, b, c, the nearest b follows another b
                // and fails, and the next one follows a and succeeds.
                if (left != CombinatorAdjacent) return false;
            }
            return false;
        default:
            return false;
        }
    }
    return true;
}

bool WidgetStyleKey::matchSelector(const StyleSelector& selector, const StyleStore& sheet,
                                   uint64_t& ancestorMaskCache) const {
    if (selector.unsupported || selector.compoundCount == 0) return false;
    const auto& all = sheet.compounds();
    if (size_t(selector.firstCompound) + selector.compoundCount > all.size()) return false;
    const SelectorCompound* compounds = all.data() + selector.firstCompound;
    const int subject = selector.compoundCount - 1;
    if (!matchCompound(sheet, compounds[subject])) return false;
    if (subject == 0) return true;
    if (selector.ancestorFilter != 0) {
        // Zero means not computed yet, so the caller must pass zero for each new key and may keep
        // the value for further selectors on the same key. A key without ancestors stays at zero
        // and is recomputed at no real cost.
        if (ancestorMaskCache == 0) ancestorMaskCache = ancestorKeyMask();
        // Each filter bit must be present: filter 0b101 against mask 0b100 rejects the selector
        // without a walk.
        if ((ancestorMaskCache & selector.ancestorFilter) != selector.ancestorFilter) return false;
    }
    return matchCombinators(sheet, compounds, subject - 1);
}

// Does no range check, so words must cover first + count entries. Negated words contribute their
// state bits too.
uint32_t compoundStateBits(const SelectorWord* words, uint32_t first, uint32_t count) {
    uint32_t bits = 0;
    for (uint32_t i = first; i < first + count; ++i)
        bits |= words[i].flags & SelectorWord::kDynamicStateMask;
    return bits;
}

namespace {
StyleOwnerAccess& ownerAccess() {
    static StyleOwnerAccess access;
    return access;
}
} // namespace

void installStyleOwnerAccess(const StyleOwnerAccess& access) {
    // Stores a copy, so the caller's struct may go away; references handed out by styleOwnerAccess
    // see the new contents.
    ownerAccess() = access;
}
const StyleOwnerAccess& styleOwnerAccess() {
    return ownerAccess();
}

} // namespace qz::css
