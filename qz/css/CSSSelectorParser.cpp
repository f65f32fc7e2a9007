// CSSParser's selectors: compounds of type, universal, class, id and attribute words with pseudo-class
// bits merged into them, combinators, :not() of one simple selector, :nth-child() positions, ::before and
// ::after, and the specificity and state masks of the stored selector.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/PseudoClasses.h"

#include "jx/Hash.h"

#include <algorithm>
#include <bit>

namespace qz::css {

namespace {

// The low 20 bits of a word's flags carry pseudo-class bits and the kind sits above them, as
// makeWord() packs it. storeSelector() counts the bits set under this mask as classes.
constexpr uint32_t kPseudoClassBits = 0xFFFFF;
constexpr uint32_t kDropActive = 0x4000;

// `bits` has to stay below 1 << 20, or it would run into the kind. The meaning of `value` depends
// on the word: a name hash, an attribute record, or the packed a and b of :nth-child().
SelectorWord makeWord(uint32_t kind, uint32_t value, uint32_t bits = 0) {
    return SelectorWord{(kind << 20) | bits, value};
}

bool isCombinatorStart(uint8_t kind) {
    return kind == TokIdent || kind == TokHash || kind == TokColon || kind == TokDot || kind == TokStar ||
           kind == TokLeftBracket;
}

// Negated words are not left out, so a state bit counts wherever it stands in the span.
uint32_t stateBitsOf(std::span<const SelectorWord> words) {
    uint32_t bits = 0;
    for (const SelectorWord& w : words)
        bits |= w.flags & SelectorWord::kDynamicStateMask;
    return bits;
}

// One key word outside :not() is enough; an empty span gives false.
bool hasPositiveKey(std::span<const SelectorWord> words) {
    return std::any_of(words.begin(), words.end(),
                       [](const SelectorWord& w) { return w.isKey() && !w.negated(); });
}

// Accumulates decimal digits while the value stays below 1 000 000.
size_t readDigits(std::string_view text, size_t i, int32_t& value) {
    value = 0;
    // Digits past the limit are still consumed but no longer added: 12345678 stops at 1234567, so
    // int32_t cannot overflow. The returned index equals the one passed in when there was no
    // digit.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (value < 1000000) value = value * 10 + (text[i] - '0');
        ++i;
    }
    return i;
}

// Keeps a and b within 16 signed bits, because parseNthChild() packs both into one 32-bit value.
int32_t clamp16(int32_t v) {
    return std::clamp(v, -32768, 32767);
}

} // namespace

bool CSSParser::parseSelector(uint16_t& index) {
    firstCompoundIndex = static_cast<uint16_t>(std::min<size_t>(store->compounds().size(), 0xFFFF));
    pseudoElement = 0;
    selectorInvalid = false;
    const auto& words = store->selectorWords();
    const auto& compounds = store->compounds();

    auto compoundWords = [&](size_t compound) {
        const SelectorCompound& c = compounds[compound];
        return std::span<const SelectorWord>(words.data() + c.firstWord, c.wordCount);
    };
    // The combinator is stored with the compound on its right: `a > b` gives a CombinatorNone and
    // b CombinatorChild. The words are parsed first because the record needs their start and
    // count.
    auto parseAndStore = [&](uint8_t combinator) {
        size_t first = words.size();
        if (!parseCompoundSelector()) return false;
        store->addCompound(
            SelectorCompound{combinator, static_cast<uint16_t>(std::min<size_t>(first, 0xFFFF)),
                             static_cast<uint16_t>(std::min<size_t>(words.size() - first, 0xFFFF))});
        return true;
    };

    firstWordIndex = static_cast<uint16_t>(std::min<size_t>(words.size(), 0xFFFF));
    if (!parseAndStore(CombinatorNone)) return false;
    uint8_t lastCombinator = CombinatorNone;
    for (;;) {
        // Nothing may follow a pseudo-element, so it ends the selector normally. An invalid part
        // or an overflow also stops the loop, and storeSelector() turns those two into a false
        // return.
        if (pseudoElement != 0 || selectorInvalid || store->overflowed()) break;
        uint8_t kind = peekToken().kind;
        uint8_t combinator = CombinatorDescendant;
        if (kind == TokGreater)
            combinator = CombinatorChild;
        else if (kind == TokPlus)
            combinator = CombinatorAdjacent;
        else if (kind == TokTilde)
            combinator = CombinatorGeneralSibling;
        else if (!isCombinatorStart(kind))
            break;
        // A descendant combinator has no token of its own: the peeked token already begins the
        // next compound and has to stay for parseCompoundSelector().
        if (combinator != CombinatorDescendant) consumeToken();
        size_t stored = compounds.size() - firstCompoundIndex;
        // Another compound is about to follow a sibling pair, which would move the pair's left
        // side away from the subject, and storeSelector() has a sibling mask only for the compound
        // directly before the subject. `a:hover + b c` is refused here when c begins, while
        // `a:hover + b` leaves the loop before this test.
        if ((lastCombinator == CombinatorAdjacent || lastCombinator == CombinatorGeneralSibling) &&
            stored >= 2 && stateBitsOf(compoundWords(compounds.size() - 2)) != 0) {
            reportError("Unsupported: state pseudo-class on a non-adjacent sibling segment");
            return false;
        }
        if (!parseAndStore(combinator)) {
            // An empty compound sets no flag, so it needs a message of its own; after
            // selectorInvalid or an overflow this one is withheld.
            if (!selectorInvalid && !store->overflowed())
                reportError("Expected a selector after the combinator");
            return false;
        }
        lastCombinator = combinator;
    }

    bool unsupported = false;
    // Here the last two compounds are the sibling source and the subject. A source with state but
    // no positive key is still stored, with its unsupported mark set, whereas the test inside the
    // loop refuses the selector outright.
    if ((lastCombinator == CombinatorAdjacent || lastCombinator == CombinatorGeneralSibling) &&
        !store->overflowed() && compounds.size() >= 2) {
        std::span<const SelectorWord> source = compoundWords(compounds.size() - 2);
        if (stateBitsOf(source) != 0 && !hasPositiveKey(source)) {
            reportError("Unsupported: state pseudo-class on a sibling source with no class/id/type token");
            unsupported = true;
        }
    }
    return storeSelector(index, lastCombinator, unsupported);
}

bool CSSParser::storeSelector(uint16_t& index, uint8_t lastCombinator, bool unsupported) {
    // The code below indexes the compounds directly. That holds because parseSelector() has stored
    // at least one compound by now and an overflow is turned away here.
    if (store->overflowed() || selectorInvalid) return false;
    const auto& words = store->selectorWords();
    const auto& compounds = store->compounds();
    size_t compoundCount = compounds.size() - firstCompoundIndex;
    uint32_t ids = 0, classes = 0, types = pseudoElement != 0 ? 1 : 0;
    // The selector's words run from its first compound to the end of the store, as nothing else is
    // added in between. A word from :not() counts by its kind like the others.
    for (size_t w = compounds[firstCompoundIndex].firstWord; w < words.size(); ++w) {
        const SelectorWord& word = words[w];
        uint32_t kind = word.kind();
        if (kind == SelectorWord::KindId)
            ++ids;
        else if (kind == SelectorWord::KindClass || kind == SelectorWord::KindAttribute)
            ++classes;
        else if (kind == SelectorWord::KindType)
            ++types;
        // A word counts by its kind and again by its pseudo-class bits: `.card:drop(active)` is
        // one class word with one bit merged in, which makes two classes.
        classes += static_cast<uint32_t>(std::popcount(word.flags & kPseudoClassBits));
    }
    StyleSelector selector;
    // Each count has eight bits and is capped at 255 so that it cannot carry into the next field.
    // `#x li.a::before` has one id, one class and two types, the pseudo-element being the second,
    // which gives 0x010102.
    selector.specificity =
        (std::min(ids, 255u) << 16) | (std::min(classes, 255u) << 8) | std::min(types, 255u);
    selector.compoundCount = static_cast<uint16_t>(compoundCount);
    selector.firstCompound = firstCompoundIndex;
    bool sibling = lastCombinator == CombinatorAdjacent || lastCombinator == CombinatorGeneralSibling;
    size_t subject = compounds.size() - 1;
    // Sorts the state bits by the compound they depend on. In `a:hover b:hover + c:hover`, c fills
    // the subject mask, b the sibling mask and a the ancestor mask; in `a b c` both a and b count
    // as ancestors.
    for (size_t c = firstCompoundIndex; c < compounds.size(); ++c) {
        std::span<const SelectorWord> cw(words.data() + compounds[c].firstWord, compounds[c].wordCount);
        uint32_t bits = stateBitsOf(cw);
        if (c == subject)
            selector.subjectStateMask = bits;
        else if (sibling && c + 1 == subject)
            selector.siblingSourceStateMask = bits;
        else
            selector.ancestorStateMask |= bits;
    }
    selector.pseudoElement = pseudoElement;
    selector.unsupported = unsupported ? 1 : 0;
    // A refusal by the store shows as kNoIndex, and `index` is overwritten in that case too.
    index = store->addSelector(selector);
    return index != kNoIndex;
}

// The result says whether a word was stored, not whether the text was valid. When a bad
// pseudo-class follows `.a` the result is true with selectorInvalid set, so callers have to test
// both.
bool CSSParser::parseCompoundSelector() {
    uint16_t first = static_cast<uint16_t>(std::min<size_t>(store->selectorWords().size(), 0xFFFF));
    auto stored = [&] { return store->selectorWords().size() > first; };
    CSSToken token = peekToken();
    // A type name or `*` can only open a compound, so it is tried once, before the loop.
    if (token.kind == TokIdent) {
        consumeToken();
        store->addSelectorWord(makeWord(SelectorWord::KindType, jx::hashId(token.view())));
    } else if (token.kind == TokStar) {
        consumeToken();
        store->addSelectorWord(makeWord(SelectorWord::KindUniversal, 0));
    }
    for (;;) {
        token = peekToken();
        bool startsNext = token.kind == TokHash || token.kind == TokColon || token.kind == TokDot ||
                          token.kind == TokLeftBracket;
        // Whitespace ends the compound only after a word is stored. In `a > .b` the blank before
        // .b is harmless; in `.a .b` the second dot is left for parseSelector(), which reads it as
        // a descendant.
        if (!startsNext || (stored() && whitespaceBefore)) break;
        consumeToken();
        if (token.kind == TokDot) {
            CSSToken name = peekToken();
            if (name.kind != TokIdent) {
                reportError("Expected class name after '.'");
                selectorInvalid = true;
                break;
            }
            consumeToken();
            store->addSelectorWord(makeWord(SelectorWord::KindClass, jx::hashId(name.view())));
        } else if (token.kind == TokHash) {
            store->addSelectorWord(makeWord(SelectorWord::KindId, jx::hashId(token.view())));
        } else if (token.kind == TokLeftBracket) {
            if (!parseAttributeSelector()) break;
        } else {
            CSSToken next = peekToken();
            if (next.kind == TokColon) {
                consumeToken();
                parsePseudoElement(first);
                break;
            }
            // The function token includes the opening parenthesis, so each branch has to read on
            // through the closing one before the loop goes on.
            if (next.kind == TokFunction) {
                consumeToken();
                std::string_view name = next.view();
                if (equalsIgnoreCase(name, "not")) {
                    parseNot();
                } else if (equalsIgnoreCase(name, "nth-child")) {
                    parseNthChild(SelectorWord::kNthChild);
                } else if (equalsIgnoreCase(name, "nth-last-child")) {
                    parseNthChild(SelectorWord::kNthLastChild);
                } else if (equalsIgnoreCase(name, "drop")) {
                    parseDrop(first);
                } else {
                    skipToClosingParen();
                    reportError("Unsupported functional pseudo-class");
                    selectorInvalid = true;
                }
                continue;
            }
            uint32_t bits = 0;
            if (parsePseudoClass(bits))
                addStateBits(bits, first);
            else
                selectorInvalid = true;
        }
    }
    return stored();
}

bool CSSParser::addStateBits(uint32_t bits, uint16_t compoundFirstWord) {
    const auto& words = store->selectorWords();
    // The size test keeps the bits out of the previous compound's last word, as in `a :hover`. The
    // negation test keeps them out of a :not() word: in `:not(.a):hover` a merge would negate the
    // state as well, so it gets a universal word of its own.
    if (words.size() > compoundFirstWord && !words.back().negated()) {
        store->mergeIntoLastSelectorWord(bits);
        return true;
    }
    return store->addSelectorWord(makeWord(SelectorWord::KindUniversal, 0, bits));
}

bool CSSParser::parseAttributeSelector() {
    CSSToken name = peekToken();
    if (name.kind != TokIdent) {
        reportError("Expected attribute name after '['");
        selectorInvalid = true;
        return false;
    }
    consumeToken();
    AttributeSelector attribute;
    attribute.nameHash = jx::hashId(name.view());
    if (peekToken().kind == TokEquals) {
        consumeToken();
        CSSToken value = peekToken();
        if (value.kind != TokString && value.kind != TokIdent) {
            reportError("Expected value after '=' in attribute selector");
            selectorInvalid = true;
            return false;
        }
        consumeToken();
        attribute.valueHash = jx::hashId(value.view());
        // Tells `[a=b]` from `[a]`, since the hash alone cannot say that no value was given.
        attribute.hasValue = 1;
    }
    if (peekToken().kind != TokRightBracket) {
        reportError("Expected ']' to close attribute selector");
        selectorInvalid = true;
        return false;
    }
    consumeToken();
    // The record is added only after the ']' has been read, so a malformed selector leaves none
    // behind.
    uint32_t record = store->addAttributeSelector(attribute);
    return store->addSelectorWord(makeWord(SelectorWord::KindAttribute, record));
}

bool CSSParser::parsePseudoElement(uint16_t compoundFirstWord) {
    CSSToken name = peekToken();
    if (name.kind != TokIdent) {
        reportError("Expected pseudo-element name after '::'");
        selectorInvalid = true;
        return false;
    }
    consumeToken();
    if (equalsIgnoreCase(name.view(), "before")) {
        pseudoElement = 1;
    } else if (equalsIgnoreCase(name.view(), "after")) {
        pseudoElement = 2;
    } else {
        reportError("Unknown pseudo-element");
        selectorInvalid = true;
        return false;
    }
    // A bare `::before` has stored nothing yet, and without this word parseCompoundSelector()
    // would report an empty compound.
    if (store->selectorWords().size() <= compoundFirstWord)
        store->addSelectorWord(makeWord(SelectorWord::KindUniversal, 0));
    // The following token is only peeked, so the comma or brace stays for the caller.
    uint8_t next = peekToken().kind;
    if (next != TokComma && next != TokLeftBrace && next != TokEnd) {
        reportError("Unsupported: selector continues after a pseudo-element");
        selectorInvalid = true;
        return false;
    }
    return true;
}

void CSSParser::parseNthChild(uint32_t bit) {
    char buffer[40];
    size_t length = 0;
    // Joins the argument's tokens in lower case without the blanks between them: `2N + 1` becomes
    // "2n+1". Characters past the 39th are not copied, but their tokens are still consumed.
    for (;;) {
        CSSToken token = peekToken();
        if (token.kind == TokEnd) break;
        consumeToken();
        if (token.kind == TokRightParen) break;
        for (char c : token.view()) {
            if (length >= 39) break;
            buffer[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
    }
    int32_t a = 0;
    int32_t b = 0;
    if (!parseNthArgument(std::string_view(buffer, length), a, b)) {
        reportError("Invalid :nth-child() argument");
        return;
    }
    // The mask strips the sign extension of a negative b, which would otherwise overwrite a:
    // "2n-1" packs to 0x0002FFFF and "-n+3" to 0xFFFF0003.
    uint32_t value = (static_cast<uint32_t>(clamp16(a)) << 16) | (static_cast<uint32_t>(clamp16(b)) & 0xFFFF);
    // The position needs the word's value field, which in a type, class or id word holds the hash,
    // so it cannot be merged as state bits are.
    store->addSelectorWord(makeWord(SelectorWord::KindUniversal, value, bit));
}

// Expects lower-case text without blanks, as parseNthChild() builds it. `a` may already be written
// when the result is false.
bool CSSParser::parseNthArgument(std::string_view text, int32_t& a, int32_t& b) {
    if (text == "odd") {
        a = 2, b = 1;
        return true;
    }
    if (text == "even") {
        a = 2, b = 0;
        return true;
    }
    size_t i = 0;
    int32_t sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
    int32_t value = 0;
    size_t digitsEnd = readDigits(text, i, value);
    bool hasDigits = digitsEnd > i;
    i = digitsEnd;
    // A number alone is one position: "3" gives a = 0 and b = 3. Empty text and a lone sign also
    // arrive here, without digits, and fail.
    if (i == text.size()) {
        if (!hasDigits) return false;
        a = 0, b = sign * value;
        return true;
    }
    if (text[i] != 'n') return false;
    // An `n` without digits has the factor 1, so "-n+3" gives a = -1 and, further down, b = 3.
    a = sign * (hasDigits ? value : 1);
    ++i;
    if (i == text.size()) {
        b = 0;
        return true;
    }
    if (text[i] != '+' && text[i] != '-') return false;
    int32_t bSign = text[i++] == '-' ? -1 : 1;
    size_t end = readDigits(text, i, value);
    // Refuses "2n+", where no digit follows the sign, and "2n+1x", where text is left over.
    if (end == i || end != text.size()) return false;
    b = bSign * value;
    return true;
}

void CSSParser::parseDrop(uint16_t compoundFirstWord) {
    bool active = false;
    for (;;) {
        CSSToken token = peekToken();
        if (token.kind == TokEnd) break;
        consumeToken();
        if (token.kind == TokRightParen) break;
        if (token.kind == TokIdent && equalsIgnoreCase(token.view(), "active")) active = true;
    }
    if (active) {
        // From here the bit is handled like a named state: it joins the compound's last word or
        // gets a universal one.
        addStateBits(kDropActive, compoundFirstWord);
        return;
    }
    reportError("Invalid :drop() argument (expected active)");
    selectorInvalid = true;
}

// The word is built first and stored only at the end, once the rest of the argument has proved
// empty.
void CSSParser::parseNot() {
    SelectorWord word;
    bool accepted = false;
    CSSToken token = peekToken();
    if (token.kind == TokIdent) {
        consumeToken();
        word = makeWord(SelectorWord::KindType, jx::hashId(token.view()));
        accepted = true;
    } else if (token.kind == TokHash) {
        consumeToken();
        word = makeWord(SelectorWord::KindId, jx::hashId(token.view()));
        accepted = true;
    } else if (token.kind == TokDot) {
        consumeToken();
        CSSToken name = peekToken();
        if (name.kind == TokIdent) {
            consumeToken();
            word = makeWord(SelectorWord::KindClass, jx::hashId(name.view()));
            accepted = true;
        }
    } else if (token.kind == TokStar) {
        consumeToken();
        word = makeWord(SelectorWord::KindUniversal, 0);
        accepted = true;
    } else if (token.kind == TokColon) {
        consumeToken();
        uint32_t bits = 0;
        if (parsePseudoClass(bits) && (bits & SelectorWord::kStructuralMask) != 0) {
            word = makeWord(SelectorWord::KindUniversal, 0, bits);
            accepted = true;
        } else {
            reportError("Only structural pseudo-classes are supported inside :not()");
        }
    }
    bool skipped = false;
    // Starts at 1 for the parenthesis inside the function token. `:not(.a)` closes at once and
    // leaves `skipped` false; `:not(.a.b)` has to skip a dot and a name and is refused. Counting
    // nested parentheses keeps the loop from stopping at an inner one.
    uint32_t depth = 1;
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd) break;
        consumeToken();
        if (kind == TokRightParen && --depth == 0) break;
        if (kind == TokLeftParen || kind == TokFunction) ++depth;
        skipped = true;
    }
    if (accepted && skipped) reportError("Unsupported: compound :not() argument");
    if (!accepted || skipped) {
        selectorInvalid = true;
        return;
    }
    // addStateBits() looks at this flag to keep later state bits out of the word.
    word.flags |= SelectorWord::kNegated;
    store->addSelectorWord(word);
}

// `bits` is written only on success. A token of the wrong kind is consumed as well, but TokEnd is
// left in place.
bool CSSParser::parsePseudoClass(uint32_t& bits) {
    CSSToken token = peekToken();
    if (token.kind == TokEnd) {
        reportError("Expected pseudo-class name after ':'");
        return false;
    }
    consumeToken();
    if (token.kind != TokIdent) {
        reportError("Expected pseudo-class name after ':'");
        return false;
    }
    for (const PseudoClassEntry& entry : pseudoClasses()) {
        if (equalsIgnoreCase(token.view(), entry.name)) {
            bits = entry.code;
            return true;
        }
    }
    reportError("Unknown pseudo-class");
    return false;
}

} // namespace qz::css
