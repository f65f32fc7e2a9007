// CSSParser's statement level: the rule list, style rules, @keyframes, @media, @import and
// @define-color, media conditions, the skipping helpers every parser recovers with, and the parse entry.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"

#include "jx/Hash.h"

#include <algorithm>

namespace qz::css {

namespace {

// @media blocks nest at most this deep; a deeper block is reported and skipped.
constexpr uint32_t kMaxStatementNesting = 64;
// The top sheet has depth 0 and each import adds one, so a sheet at depth 16 can import nothing
// further.
constexpr uint32_t kMaxImportDepth = 16;

// Tests the kind as well, so a quoted "from" is not taken for the keyword.
bool isIdent(const CSSToken& token, std::string_view name) {
    return token.kind == TokIdent && equalsIgnoreCase(token.view(), name);
}

} // namespace

// Parses the text into the store, then finalises the store, then registers images if there is a
// context. False means that some error was reported, here or in an import; the rules that could be
// read are in the store all the same.
bool parseStyleSheet(std::string_view text, StyleStore& store, StyleContext* context,
                     ImportResolver importResolver, void* userData, bool defer) {
    store.reserveForText(text.size());
    CSSParser parser(text, &store, context, importResolver, userData, 0);
    parser.parseRuleList();
    store.finalize();
    if (context) preregisterSheetImages(store, *context, defer);
    return !parser.errorFlag;
}

// The top level of a sheet. A stray "}" has no block to close here and is dropped, whereas
// parseStatementsUntilBlockEnd stops at it.
void CSSParser::parseRuleList() {
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd) return;
        if (kind == TokSemicolon || kind == TokRightBrace) {
            consumeToken();
            continue;
        }
        if (kind == TokAtKeyword)
            parseAtRule();
        else
            parseStyleRule();
    }
}

// Reads the whole selector list before the block, so one bad selector drops the rule for the
// others too and nothing has been stored by then.
void CSSParser::parseStyleRule() {
    llvm::SmallVector<uint16_t, 4> selectors;
    for (;;) {
        uint16_t index = 0;
        if (!parseSelector(index)) {
            skipThroughNextBlock();
            return;
        }
        selectors.push_back(index);
        if (peekToken().kind != TokComma) break;
        consumeToken();
    }
    if (peekToken().kind != TokLeftBrace) {
        reportError("Expected '{' after selector");
        skipThroughNextBlock();
        return;
    }
    consumeToken();
    uint16_t first = 0;
    uint16_t count = 0;
    parseDeclarationBlock(first, count);
    uint16_t condition = currentMediaCondition();
    // Each selector becomes a rule of its own over the same declarations: "a, b { ... }" adds two
    // rules with equal first and count but successive order numbers.
    for (uint16_t selector : selectors)
        store->addRule(StyleRule{selector, first, count, ruleCounter++, condition});
}

void CSSParser::parseAtRule() {
    // Copied, since the keyword's text is compared after the token has been consumed.
    CSSToken keyword = peekToken();
    consumeToken();
    std::string_view name = keyword.view();
    // A false result means that the statement failed before its "{" was consumed, so the block is
    // still ahead and is skipped here. The same holds for @media.
    if (equalsIgnoreCase(name, "keyframes")) {
        if (!parseKeyframes()) skipThroughNextBlock();
        return;
    }
    if (equalsIgnoreCase(name, "media")) {
        if (!parseMedia()) skipThroughNextBlock();
        return;
    }
    if (equalsIgnoreCase(name, "import")) return parseImport();
    if (equalsIgnoreCase(name, "define-color")) return parseDefineColor();
    // An unknown rule ends at its ";" or with its block, whichever comes first, so both forms of
    // at-rule can be passed over.
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd) return;
        consumeToken();
        if (kind == TokSemicolon) return;
        if (kind == TokLeftBrace) return skipBlock();
    }
}

// Returns false only before the "{" is consumed. After that a bad keyframe is reported and skipped
// by itself, and the rest of the set is kept.
bool CSSParser::parseKeyframes() {
    CSSToken name = peekToken();
    if (name.kind != TokIdent) {
        reportError("Expected animation name after @keyframes");
        return false;
    }
    consumeToken();
    if (peekToken().kind != TokLeftBrace) {
        reportError("Expected '{' after @keyframes name");
        return false;
    }
    consumeToken();
    llvm::SmallVector<Keyframe, 8> keyframes;
    for (;;) {
        uint8_t kind = peekToken().kind;
        // Text that ends inside the set closes it, and the keyframes read so far are stored.
        if (kind == TokEnd) break;
        if (kind == TokRightBrace) {
            consumeToken();
            break;
        }
        llvm::SmallVector<float, 4> offsets;
        // Collects the offsets in front of one block as fractions: "from, 50%" gives 0 and 0.5,
        // and 150% is held at 1. A bare number counts only if it is 0; any other token ends the
        // list.
        for (;;) {
            const CSSToken& token = peekToken();
            float offset = 0.0f;
            if (token.kind == TokPercentage)
                offset = std::clamp(token.number / 100.0f, 0.0f, 1.0f);
            else if (token.kind == TokNumber && token.number == 0.0f)
                offset = 0.0f;
            else if (isIdent(token, "from"))
                offset = 0.0f;
            else if (isIdent(token, "to"))
                offset = 1.0f;
            else
                break;
            consumeToken();
            offsets.push_back(offset);
            if (peekToken().kind != TokComma) break;
            consumeToken();
        }
        if (offsets.empty() || peekToken().kind != TokLeftBrace) {
            reportError("Expected keyframe selector or '{'");
            // The bad keyframe ends at its ";" or with its block; the "}" of the set stays unread.
            for (;;) {
                uint8_t k = peekToken().kind;
                if (k == TokEnd || k == TokRightBrace) break;
                consumeToken();
                if (k == TokSemicolon) break;
                if (k == TokLeftBrace) {
                    skipBlock();
                    break;
                }
            }
            // Goes on with the next keyframe, or sees the "}" left unread and closes the set.
            continue;
        }
        consumeToken();
        uint16_t first = 0;
        uint16_t count = 0;
        parseDeclarationBlock(first, count);
        // The last animation-timing-function of the block gives the keyframe its own timing.
        const AnimationLayer* timing = nullptr;
        // The counter is wider than the stored uint16_t fields, so the end of the range cannot
        // wrap.
        for (size_t d = first; d < size_t(first) + count; ++d) {
            const StyleDeclaration& declaration = store->declarations()[d];
            // The payload is used as a list index below, which holds only for the integer kind;
            // other kinds are passed over.
            if (declaration.propertyId != PropAnimationTimingFunction ||
                declaration.value.kind != ValueInteger)
                continue;
            std::span<const AnimationLayer> layers =
                store->animationLayerList(static_cast<uint16_t>(declaration.value.payload));
            // Points into the store's list. Nothing is added to the store before the keyframes
            // below have copied the fields, so the pointer holds that long.
            if (!layers.empty()) timing = &layers.front();
        }
        // One keyframe for each offset, all sharing the block's declarations and timing.
        for (float offset : offsets) {
            Keyframe keyframe;
            if (timing) {
                keyframe.timingKind = timing->timing.kind;
                keyframe.stepsPosition = timing->timing.stepsPosition;
                keyframe.stepsCount = timing->timing.stepsCount;
                keyframe.easingIndex = timing->timing.easingIndex;
                keyframe.hasOwnTiming = 1;
                keyframe.x1 = timing->timing.x1, keyframe.y1 = timing->timing.y1;
                keyframe.x2 = timing->timing.x2, keyframe.y2 = timing->timing.y2;
            }
            keyframe.offset = offset;
            keyframe.firstDeclaration = first;
            keyframe.declarationCount = count;
            keyframes.push_back(keyframe);
        }
    }
    storeKeyframes(jx::hashId(name.view()), keyframes);
    return true;
}

// Sorts by offset, as the source may list keyframes in any order. The sort is stable, so keyframes
// with equal offsets, such as "from" and "0%", keep their source order.
void CSSParser::storeKeyframes(uint32_t nameHash, llvm::SmallVectorImpl<Keyframe>& keyframes) {
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.offset < b.offset; });
    store->addKeyframeSet(nameHash, keyframes);
}

// Returns false only if no "{" follows the query list, which leaves the skipping to parseAtRule.
// In the other cases the block has been consumed, whether its rules were read or dropped.
bool CSSParser::parseMedia() {
    llvm::SmallVector<uint16_t, 4> words;
    parseMediaQueryList(words);
    if (peekToken().kind != TokLeftBrace) return false;
    consumeToken();
    // Nested blocks recurse through parseAtRule, so this bounds the call stack.
    if (statementDepth >= kMaxStatementNesting) {
        reportError("@media nesting too deep");
        skipBlock();
        return true;
    }
    // An empty list means that no query can hold, so the rules inside could not apply.
    if (words.empty()) {
        skipBlock();
        return true;
    }
    // The condition is parser state that each rule inside picks up; the outer one is put back
    // after the block.
    uint8_t savedA = mediaConditionA;
    uint8_t savedB = mediaConditionB;
    uint16_t savedList = mediaConditionList;
    // On failure enterMediaCondition has changed nothing, so there is nothing to put back.
    if (!enterMediaCondition(words)) {
        skipBlock();
        return true;
    }
    ++statementDepth;
    parseStatementsUntilBlockEnd();
    --statementDepth;
    mediaConditionA = savedA;
    mediaConditionB = savedB;
    mediaConditionList = savedList;
    // The loop above leaves the "}" unread, and at the end of the text there is none.
    if (peekToken().kind == TokRightBrace) consumeToken();
    return true;
}

void CSSParser::parseStatementsUntilBlockEnd() {
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd || kind == TokRightBrace) return;
        if (kind == TokSemicolon)
            consumeToken();
        else if (kind == TokAtKeyword)
            parseAtRule();
        else
            parseStyleRule();
    }
}

// Turns each query into condition words, of which one has to hold. The low byte has the first
// feature's code, the high byte the second's, 0x40 marks a negated feature, and the word 0 asks
// for nothing. A query that is false or cannot be expressed adds no word. The token that ends the
// list stays unread.
void CSSParser::parseMediaQueryList(llvm::SmallVectorImpl<uint16_t>& words) {
    for (;;) {
        bool negated = false;
        bool typeGiven = false;
        bool typeMatches = false;
        for (;;) {
            const CSSToken& token = peekToken();
            uint8_t kind = token.kind;
            if (kind == TokLeftParen || kind == TokComma || kind == TokLeftBrace || kind == TokSemicolon ||
                kind == TokEnd)
                break;
            if (kind == TokIdent) {
                std::string_view word = token.view();
                if (equalsIgnoreCase(word, "not")) {
                    negated = true;
                } else if (!equalsIgnoreCase(word, "only") && !equalsIgnoreCase(word, "and") && !typeGiven) {
                    // The first word that is not "not", "only" or "and" is the media type; "all"
                    // and "screen" match.
                    typeGiven = true;
                    typeMatches = equalsIgnoreCase(word, "all") || equalsIgnoreCase(word, "screen");
                }
            }
            consumeToken();
        }
        uint8_t first = 0;
        uint8_t second = 0;
        bool attempted = false;
        bool hasFeature = parseMediaFeature(first, attempted);
        bool keep = true;
        if (typeGiven && !typeMatches && !negated) {
            keep = false;
        } else if (!hasFeature) {
            // A feature that was written but not recognised drops the query. With a type alone,
            // "screen" and "not print" are kept, while "print" and "not screen" are not.
            if (attempted || !typeGiven)
                keep = false;
            else
                keep = typeMatches != negated;
        }
        if (keep && isIdent(peekToken(), "and")) {
            consumeToken();
            bool secondAttempted = false;
            // An unknown second feature drops the query too, rather than leaving it wider than
            // written.
            if (!parseMediaFeature(second, secondAttempted)) keep = false;
        }
        for (;;) {
            uint8_t kind = peekToken().kind;
            if (kind == TokComma || kind == TokLeftBrace || kind == TokSemicolon || kind == TokEnd) break;
            // A word has room for two features, so a third one drops the query.
            if (kind == TokLeftParen) keep = false;
            consumeToken();
        }
        if (keep) {
            if (!hasFeature) {
                words.push_back(0);
            } else if (!negated) {
                // Dark scheme (2) and more contrast (3) pack to 0x0302.
                words.push_back(static_cast<uint16_t>(second << 8 | first));
            } else {
                // Not (a and b) is the same as (not a) or (not b), so the negated pair from above
                // becomes two words, 0x42 and 0x43.
                words.push_back(static_cast<uint16_t>(first | 0x40));
                if (second) words.push_back(static_cast<uint16_t>(second | 0x40));
            }
        }
        if (peekToken().kind != TokComma) return;
        consumeToken();
    }
}

// Reads one "(name: value)". The flag attempted is set once a "(" is seen, which lets the caller
// tell a missing feature from one that is not recognised.
bool CSSParser::parseMediaFeature(uint8_t& code, bool& attempted) {
    if (peekToken().kind != TokLeftParen) return false;
    consumeToken();
    attempted = true;
    CSSToken name = peekToken();
    if (name.kind == TokEnd) return false;
    consumeToken();
    if (peekToken().kind == TokColon) consumeToken();
    CSSToken value = peekToken();
    if (value.kind == TokEnd) return false;
    consumeToken();
    if (peekToken().kind == TokRightParen) consumeToken();
    // Only a plain word is understood as a value, so a length or a number fails here with its
    // tokens already consumed.
    if (name.kind != TokIdent || value.kind != TokIdent) return false;
    std::string_view feature = name.view();
    std::string_view setting = value.view();
    struct Feature {
        std::string_view name, value;
        uint8_t code;
    };
    static constexpr Feature kFeatures[] = {
        {"prefers-color-scheme", "light", 1},    {"prefers-color-scheme", "dark", 2},
        {"prefers-contrast", "more", 3},         {"prefers-contrast", "less", 4},
        {"prefers-reduced-motion", "reduce", 5},
    };
    // The codes start at 1, which leaves 0 for "no feature", and stay below the 0x40 that marks
    // negation.
    for (const Feature& f : kFeatures) {
        if (equalsIgnoreCase(feature, f.name) && equalsIgnoreCase(setting, f.value)) {
            code = f.code;
            return true;
        }
    }
    return false;
}

// Narrows the current condition by the given words. The caller saves the old state first and
// restores it later; a false result means that the two cannot be combined and that the state is
// untouched.
bool CSSParser::enterMediaCondition(std::span<const uint16_t> words) {
    if (words.empty()) return false;
    if (mediaConditionList == 0 && mediaConditionA == 0 && mediaConditionB == 0) {
        if (words.size() > 1) {
            uint16_t index = store->addMediaConditionList(words);
            if (index != kNoIndex) {
                // The top bit marks a list index, so that even index 0 differs from "no list".
                mediaConditionList = static_cast<uint16_t>(index | 0x8000);
                return true;
            }
        }
        mediaConditionA = static_cast<uint8_t>(words[0] & 0xFF);
        mediaConditionB = static_cast<uint8_t>(words[0] >> 8);
        return true;
    }
    // Alternatives cannot be joined with another condition, whichever of the two is the outer one.
    if (mediaConditionList != 0 || words.size() > 1) return false;
    uint8_t low = static_cast<uint8_t>(words[0] & 0xFF);
    uint8_t high = static_cast<uint8_t>(words[0] >> 8);
    // Both features have to hold, and there are two slots: inside a block with one feature a
    // single further one fits, inside a block with two none does.
    int current = (mediaConditionA != 0) + (mediaConditionB != 0);
    int added = (low != 0) + (high != 0);
    if (current + added > 2) return false;
    if (added == 0) return true;
    uint8_t feature = low != 0 ? low : high;
    // Moves a lone second feature to the first slot, so that the new one finds the second slot
    // free.
    if (mediaConditionA == 0) {
        mediaConditionA = mediaConditionB;
        mediaConditionB = 0;
    }
    if (mediaConditionA == 0)
        mediaConditionA = feature;
    else
        mediaConditionB = feature;
    if (added == 2) mediaConditionB = high;
    return true;
}

// Packs the state into the one word stored with a rule. Feature codes stay below 0x80 even when
// negated, so a packed pair cannot have the top bit of a list index.
uint16_t CSSParser::currentMediaCondition() const {
    if (mediaConditionList != 0) return mediaConditionList;
    return static_cast<uint16_t>(mediaConditionB << 8 | mediaConditionA);
}

// Reads the whole statement first, then resolves the target and parses its text with a second
// parser that writes to the same store. The imported rules thus land at the place of the import,
// under its media query and the surrounding one.
void CSSParser::parseImport() {
    CSSToken target = peekToken();
    auto skipRest = [this] {
        for (;;) {
            uint8_t kind = peekToken().kind;
            if (kind == TokEnd || kind == TokLeftBrace) return;
            consumeToken();
            if (kind == TokSemicolon) return;
        }
    };
    if (target.kind != TokUrl && target.kind != TokString) {
        reportError("Expected url() or string after @import");
        return skipRest();
    }
    consumeToken();
    if (target.bad) {
        reportError("Bad string/url token in @import");
        return skipRest();
    }
    std::string_view name = target.view();
    // Strips a matching pair of quotes. The length test keeps a lone quote character from making
    // the new length wrap below zero.
    if (name.size() > 1 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    llvm::SmallVector<uint16_t, 4> words;
    bool hasQuery = false;
    bool dropped = false;
    // Anything between the target and the end of the statement is taken as a media query list.
    uint8_t next = peekToken().kind;
    if (next != TokSemicolon && next != TokLeftBrace && next != TokEnd) {
        hasQuery = true;
        parseMediaQueryList(words);
        dropped = words.empty();
    }
    // Done before any of the returns below, so parsing goes on behind the statement whether or not
    // the import succeeds.
    skipRest();
    if (name.empty() || !importResolver || dropped) return;
    if (importDepth >= kMaxImportDepth) {
        reportError("@import nesting too deep (cycle?)");
        return;
    }
    // The list of names is shared by the nested parsers and nothing here removes one, so a name is
    // imported once. This also ends cycles. Names are compared as written, not as resolved.
    for (const jx::ImmutableString& seen : *chain)
        if (seen.view() == name) return;
    // Added before the target is resolved, so one that fails is not asked for again.
    chain->push_back(jx::ImmutableString(name.data(), name.size()));
    jx::ImmutableString text;
    if (!importResolver(userData, name, text)) {
        reportError("@import target could not be resolved");
        return;
    }
    uint8_t savedA = mediaConditionA;
    uint8_t savedB = mediaConditionB;
    uint16_t savedList = mediaConditionList;
    if (hasQuery && !enterMediaCondition(words)) return;
    CSSParser nested(text.view(), store, context, importResolver, userData, importDepth + 1);
    nested.chain = chain;
    nested.contextProperties = contextProperties;
    // The order number runs on through the import and comes back below: if the next rule here
    // would be 5 and the import adds two, they take 5 and 6 and this sheet continues with 7.
    nested.ruleCounter = ruleCounter;
    nested.mediaConditionA = mediaConditionA;
    nested.mediaConditionB = mediaConditionB;
    nested.mediaConditionList = mediaConditionList;
    // Carried over so that @media blocks around the import count towards the nesting limit inside
    // it.
    nested.statementDepth = statementDepth;
    nested.parseRuleList();
    ruleCounter = nested.ruleCounter;
    if (nested.errorFlag) errorFlag = true;
    mediaConditionA = savedA;
    mediaConditionB = savedB;
    mediaConditionList = savedList;
}

// Stores a named value under the same hash that parseReference makes, so var() can find it. The
// surrounding media condition is stored with it.
void CSSParser::parseDefineColor() {
    CSSToken name = peekToken();
    if (name.kind != TokIdent) {
        reportError("@define-color expects a name");
        return skipStatement();
    }
    consumeToken();
    borderWidthFlag = false;
    // Resolved at once, so the value is fixed by the names known at this point and a later
    // redefinition of one does not change it.
    CSSValue value = resolveReference(parseValue());
    store->addCustomProperty(jx::hashId(name.view()), value, currentMediaCondition());
    if (peekToken().kind == TokSemicolon) consumeToken();
}

// Expects the "{" to be consumed already, hence the depth of 1, and reads through the matching
// "}".
void CSSParser::skipBlock() {
    uint32_t depth = 1;
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd) return;
        consumeToken();
        if (kind == TokLeftBrace)
            ++depth;
        else if (kind == TokRightBrace && --depth == 0)
            return;
    }
}

// Reads through the ";" but leaves a "}" for the enclosing block, which needs it to end.
void CSSParser::skipStatement() {
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd || kind == TokRightBrace) return;
        consumeToken();
        if (kind == TokSemicolon) return;
    }
}

// Stops behind the first ")" and does not count nested ones.
void CSSParser::skipToCloseParen() {
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd) return;
        consumeToken();
        if (kind == TokRightParen) return;
    }
}

// For use before the "{" has been read: passes over whatever precedes the block, any ";" included,
// and then the block with its nested ones.
void CSSParser::skipThroughNextBlock() {
    uint32_t depth = 0;
    for (;;) {
        uint8_t kind = peekToken().kind;
        if (kind == TokEnd) return;
        consumeToken();
        if (kind == TokLeftBrace) {
            ++depth;
        } else if (kind == TokRightBrace) {
            // Also covers a "}" met before any "{", which ends the skipping and keeps the unsigned
            // depth from wrapping.
            if (depth <= 1) return;
            --depth;
        }
    }
}

} // namespace qz::css
