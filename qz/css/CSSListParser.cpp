// CSSParser's transition and animation lists: the four transition longhands and the shorthand, the eight
// animation longhands and the shorthand, and the timing functions they share. Each list is interned in the
// store and the longhands hold its index.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CSSUnits.h"

#include "jx/Hash.h"

#include <cmath>

namespace qz::css {

namespace {

// Upper limit on the layers of one list. The parsers go on reading past it, so the tokens of an
// overlong list are still consumed.
constexpr size_t kMaxLayers = 255;

// The layer a list value writes next: a new one while there is room, else the last one again.
template <class Layer, unsigned N>
Layer& appendLayer(llvm::SmallVector<Layer, N>& layers) {
    // From the 256th value on, each one overwrites a field of layer 255. back() is valid in both
    // cases, as the vector either just grew or is full. The reference holds until the next append,
    // which may move the layers.
    if (layers.size() < kMaxLayers) layers.emplace_back();
    return layers.back();
}

// These tokens end the whole list and are left unread. A comma is not among them, since it merely
// separates layers, and TokBang is, so that an "!important" is not taken for a list value.
bool endsList(uint8_t kind) {
    return kind == TokSemicolon || kind == TokRightBrace || kind == TokBang || kind == TokEnd;
}

// A named timing function. The kind is 0 for linear, 1 for a cubic curve, 2 for step-start and 3
// for step-end; steps() adds 4 in parseSteps. The four coordinates are used for kind 1 alone.
struct TimingKeyword {
    std::string_view name;
    uint8_t kind;
    float x1, y1, x2, y2;
};

constexpr TimingKeyword kTimingKeywords[] = {
    {"linear", 0, 0, 0, 0, 0},       {"ease", 1, 0.25f, 0.1f, 0.25f, 1},     {"ease-in", 1, 0.42f, 0, 1, 1},
    {"ease-out", 1, 0, 0, 0.58f, 1}, {"ease-in-out", 1, 0.42f, 0, 0.58f, 1}, {"step-start", 2, 0, 0, 0, 0},
    {"step-end", 3, 0, 0, 0, 0},
};

// True when `value` (a resolved value word) is the word `text`: as a name hash or as a keyword.
bool valueIsWord(CSSValue value, std::string_view text) {
    if (value.kind == ValueNameHash) return value.payload == jx::hashId(text);
    if (value.kind != ValueKeyword) return false;
    // Ids are comparable within the ordinary class only: "thin" carries 1 as a width, the same
    // number as KwAuto. A word that is not in the keyword table, such as "linear", can match
    // through its hash but not here.
    const CSSKeyword* keyword = findKeyword(text);
    return keyword && keyword->keywordClass == KeywordOrdinary && keyword->id == value.payload;
}

// Starts from a fresh TimingFunction, so that nothing of an earlier one, such as a step count,
// survives in the layer. The constant true lets both callers return the call directly.
bool applyTimingKeyword(TimingFunction& timing, const TimingKeyword& k) {
    timing = TimingFunction{};
    timing.kind = k.kind;
    if (k.kind == 0) timing.easingIndex = 2;
    if (k.kind == 1) timing.x1 = k.x1, timing.y1 = k.y1, timing.x2 = k.x2, timing.y2 = k.y2;
    return true;
}

// On false timing is untouched. The shorthand parsers rely on that when they try a word here first
// and then go on to other meanings.
bool setKeywordTiming(TimingFunction& timing, std::string_view name) {
    for (const TimingKeyword& k : kTimingKeywords)
        if (equalsIgnoreCase(name, k.name)) return applyTimingKeyword(timing, k);
    return false;
}

// The counterpart for a resolved var(), where the text is no longer at hand and each table name is
// compared with the value instead.
bool setTimingFromValue(TimingFunction& timing, CSSValue value) {
    for (const TimingKeyword& k : kTimingKeywords)
        if (valueIsWord(value, k.name)) return applyTimingKeyword(timing, k);
    return false;
}

// Milliseconds of a time token: "ms" and "s" units; any other unit or none takes the number as ms.
int32_t timeToMs(const CSSToken& token) {
    // Works in double and hands the product to saturateToInt, so the scaling happens before the
    // value is narrowed: "1.5s" becomes 1500 and "200ms" stays 200.
    double number = token.number;
    if (token.kind == TokDimension && equalsIgnoreCase(token.unit(), "s")) number *= 1000.0;
    return saturateToInt(number);
}

// A bare number counts as a time here. The animation shorthand does its own test instead, because
// there a plain number is an iteration count.
bool isTimeToken(const CSSToken& token) {
    return token.kind == TokNumber || token.kind == TokDimension;
}

// A shorthand and the longhands it stands for. "border" fills all eight places, so a longer entry
// would also need larger id arrays in transitionTargets and its callers.
struct ShorthandLonghands {
    std::string_view name;
    uint8_t ids[8];
    uint8_t count;
};

constexpr ShorthandLonghands kTransitionShorthands[] = {
    {"border-radius",
     {PropBorderTopLeftRadius, PropBorderTopRightRadius, PropBorderBottomRightRadius,
      PropBorderBottomLeftRadius},
     4},
    {"border-color",
     {PropBorderTopColor, PropBorderRightColor, PropBorderBottomColor, PropBorderLeftColor},
     4},
    {"border-width",
     {PropBorderTopWidth, PropBorderRightWidth, PropBorderBottomWidth, PropBorderLeftWidth},
     4},
    {"border",
     {PropBorderTopColor, PropBorderRightColor, PropBorderBottomColor, PropBorderLeftColor,
      PropBorderTopWidth, PropBorderRightWidth, PropBorderBottomWidth, PropBorderLeftWidth},
     8},
    {"padding", {PropPaddingTop, PropPaddingRight, PropPaddingBottom, PropPaddingLeft}, 4},
    {"margin", {PropMarginTop, PropMarginRight, PropMarginBottom, PropMarginLeft}, 4},
    {"outline", {PropOutlineColor, PropOutlineWidth, PropOutlineOffset}, 3},
    {"background-position", {PropBackgroundPositionX, PropBackgroundPositionY}, 2},
    {"gap", {PropRowGap, PropColumnGap}, 2},
};

// The property ids a transition-property name stands for: "all" PropAll, a shorthand its longhands, a
// property its id; none for an unknown name.
size_t transitionTargets(std::string_view name, uint8_t (&ids)[8]) {
    if (equalsIgnoreCase(name, "all")) {
        ids[0] = PropAll;
        return 1;
    }
    // Shorthands are tried before findPropertyId, so "margin" yields its four sides.
    for (const ShorthandLonghands& s : kTransitionShorthands) {
        if (!equalsIgnoreCase(name, s.name)) continue;
        for (size_t i = 0; i < s.count; ++i)
            ids[i] = s.ids[i];
        return s.count;
    }
    // An unknown name returns 0 and leaves ids unwritten; callers may read just as many entries as
    // the count says.
    uint8_t id = findPropertyId(name);
    if (id == kUnknownProperty) return 0;
    ids[0] = id;
    return 1;
}

// The same for a resolved var() value: a name hash of "all", of a shorthand of the table or of a property.
size_t transitionTargets(CSSValue value, uint8_t (&ids)[8]) {
    if (value.kind != ValueNameHash) return 0;
    if (value.payload == jx::hashId("all")) return transitionTargets("all", ids);
    for (const ShorthandLonghands& s : kTransitionShorthands)
        if (value.payload == jx::hashId(s.name)) return transitionTargets(s.name, ids);
    // A hash cannot be turned back into a name, so every property name is hashed in turn until one
    // matches. The findPropertyId test skips an id whose name leads to a different id.
    for (unsigned id = 0; id < kPropertyCount; ++id) {
        std::string_view name = propertyName(static_cast<uint8_t>(id));
        if (value.payload == jx::hashId(name) && findPropertyId(name) == id)
            return transitionTargets(name, ids);
    }
    return 0;
}

// In this and the next two tables the index of a word is the code stored in the layer: "alternate"
// is 2. Reordering the words would change the meaning of stored values.
constexpr std::string_view kDirections[] = {"normal", "reverse", "alternate", "alternate-reverse"};
constexpr std::string_view kFillModes[] = {"none", "forwards", "backwards", "both"};
constexpr std::string_view kPlayStates[] = {"running", "paused"};

// Returns the index of the word, or -1, which callers test with >= 0 because 0 is a valid code.
int codeOf(std::span<const std::string_view> words, std::string_view text, bool anyCase) {
    for (size_t i = 0; i < words.size(); ++i)
        if (anyCase ? equalsIgnoreCase(text, words[i]) : text == words[i]) return static_cast<int>(i);
    return -1;
}

int codeOfValue(std::span<const std::string_view> words, CSSValue value) {
    for (size_t i = 0; i < words.size(); ++i)
        if (valueIsWord(value, words[i])) return static_cast<int>(i);
    return -1;
}

// Words that cannot name an animation. The name longhand stores 0 for them, while the shorthand
// leaves the layer's name as it was.
bool isReservedAnimationWord(std::string_view text) {
    static constexpr std::string_view kOthers[] = {"none",    "infinite", "initial",
                                                   "inherit", "unset",    "revert"};
    for (std::string_view w : kOthers)
        if (equalsIgnoreCase(text, w)) return true;
    for (const TimingKeyword& k : kTimingKeywords)
        if (equalsIgnoreCase(text, k.name)) return true;
    return codeOf(kDirections, text, true) >= 0 || codeOf(kFillModes, text, true) >= 0 ||
           codeOf(kPlayStates, text, true) >= 0;
}

// Sets the animation field a resolved var() value names; `id` limits it to one longhand.
constexpr uint8_t kAnyAnimationLonghand = 0;
// The checks run from the most specific to the name, which accepts nearly any hash and so must
// come last: with kAnyAnimationLonghand "paused" is taken as a play state and not as a name.
// Durations and delays are handled by the callers, not here.
bool matchAnimationKeywordValue(AnimationLayer& layer, CSSValue value, uint8_t id) {
    bool any = id == kAnyAnimationLonghand;
    if ((any || id == PropAnimationTimingFunction) && setTimingFromValue(layer.timing, value)) return true;
    if ((any || id == PropAnimationIterationCount) && valueIsWord(value, "infinite"))
        return layer.iterationCount = 0xFFFFFFFF, true;
    // Reached for the iteration-count longhand. The shorthand takes a numeric var() as a time
    // before it calls this function.
    if ((any || id == PropAnimationIterationCount) &&
        (value.kind == ValueInteger || value.kind == ValueFloat))
        return layer.iterationCount = toFixed8(value.number()), true;
    if (any || id == PropAnimationDirection)
        if (int c = codeOfValue(kDirections, value); c >= 0) return layer.direction = uint8_t(c), true;
    if (any || id == PropAnimationFillMode)
        if (int c = codeOfValue(kFillModes, value); c >= 0) return layer.fillMode = uint8_t(c), true;
    if (any || id == PropAnimationPlayState)
        if (int c = codeOfValue(kPlayStates, value); c >= 0) return layer.playState = uint8_t(c), true;
    if (any || id == PropAnimationName) {
        if (value.kind == ValueKeyword && value.payload == KwNone) return layer.name = 0, true;
        if (value.kind == ValueNameHash) {
            // A single longhand skips the checks above, so "infinite" or "reverse" can get this
            // far; they mean no name, stored as 0.
            static constexpr std::string_view kReserved[] = {
                "none",   "infinite", "initial", "inherit",   "unset",
                "revert", "running",  "paused",  "forwards",  "backwards",
                "both",   "normal",   "reverse", "alternate", "alternate-reverse"};
            for (std::string_view w : kReserved)
                if (value.payload == jx::hashId(w)) return layer.name = 0, true;
            layer.name = value.payload;
            return true;
        }
    }
    return false;
}

// Stores a time as the layer's duration (never below zero) or its delay.
void setAnimationTime(AnimationLayer& layer, bool duration, int32_t ms) {
    if (duration)
        layer.duration = std::max(ms, 0);
    else
        layer.delay = ms;
}

} // namespace

// Reads four numbers with optional commas. On a missing number it returns false with timing
// unchanged and the rest of the arguments unread; parseTimingFunctionToken then skips to the
// closing parenthesis.
bool CSSParser::parseCubicBezier(TimingFunction& timing) {
    float numbers[4];
    for (float& n : numbers) {
        if (peekToken().kind == TokComma) consumeToken();
        const CSSToken& token = peekToken();
        if (token.kind != TokNumber && token.kind != TokDimension) return false;
        n = token.number;
        consumeToken();
    }
    timing = TimingFunction{};
    timing.kind = 1;
    // The x values are times and have to stay within 0 to 1 for the curve to have one value at
    // each moment. The y values are free, so a curve may overshoot: (0.3, 1.4, 1.2, 1) changes in
    // x2 alone, which becomes 1.
    timing.x1 = std::clamp(numbers[0], 0.0f, 1.0f);
    timing.y1 = numbers[1];
    timing.x2 = std::clamp(numbers[2], 0.0f, 1.0f);
    timing.y2 = numbers[3];
    if (peekToken().kind == TokRightParen) consumeToken();
    return true;
}

bool CSSParser::parseSteps(TimingFunction& timing) {
    const CSSToken& count = peekToken();
    if (count.kind != TokNumber && count.kind != TokDimension) return false;
    double n = std::trunc(double(count.number));
    consumeToken();
    timing = TimingFunction{};
    timing.kind = 4;
    // Brings the count into 1 to 65535 before the cast, so it fits 16 bits and is never zero: 3.7
    // gives 3, 0 gives 1 and 70000 gives 65535.
    timing.stepsCount = static_cast<uint16_t>(n >= 65535.0 ? 65535.0 : n < 1.0 ? 1.0 : n);
    // Position 1 stands for the end and is the default. "end", "jump-end" and unknown words fall
    // through the tests below and keep it.
    timing.stepsPosition = 1;
    if (peekToken().kind == TokComma) {
        consumeToken();
        const CSSToken& position = peekToken();
        if (position.kind == TokIdent) {
            std::string_view p = position.view();
            if (equalsIgnoreCase(p, "jump-start") || equalsIgnoreCase(p, "start"))
                timing.stepsPosition = 0;
            else if (equalsIgnoreCase(p, "jump-none"))
                timing.stepsPosition = 2;
            else if (equalsIgnoreCase(p, "jump-both"))
                timing.stepsPosition = 3;
            consumeToken();
        }
    }
    if (peekToken().kind == TokRightParen) consumeToken();
    return true;
}

// Reads cubic-bezier() or steps() after its function token; false for another function (skipped whole).
bool CSSParser::parseTimingFunctionToken(const CSSToken& function, TimingFunction& timing) {
    bool known = true;
    bool read = false;
    if (equalsIgnoreCase(function.view(), "cubic-bezier"))
        read = parseCubicBezier(timing);
    else if (equalsIgnoreCase(function.view(), "steps"))
        read = parseSteps(timing);
    else
        known = false;
    // Covers both an unknown function and one with bad arguments, so that leftover commas inside
    // it are not read as layer separators. After a successful read the parenthesis is already
    // consumed, and skipping again would eat later tokens.
    if (!read) skipToClosingParen();
    return known && read;
}

// Declares "inherit" for each longhand. The call to storeListValue gets no ids, so it declares
// nothing more and just finishes the declaration; the 0 is not used.
bool CSSParser::inheritLists(std::span<const uint8_t> ids) {
    for (uint8_t id : ids)
        declarations.push_back(StyleDeclaration{id, 0, CSSValue::make(ValueInherit, 0)});
    return storeListValue({}, 0);
}

// Empties the whole declarations vector, not just the entries of the current list, then skips the
// statement. The false result is passed on by the longhand parsers.
bool CSSParser::dropLists() {
    declarations.clear();
    skipStatement();
    return false;
}

// Every id receives the same index, so after a shorthand all its longhands share one interned
// list, whose layers hold a field for each of them.
bool CSSParser::storeListValue(std::span<const uint8_t> ids, uint16_t list) {
    for (uint8_t id : ids)
        declarations.push_back(StyleDeclaration{id, 0, CSSValue::integer(list)});
    return finishDeclaration();
}

bool CSSParser::parseTransitionLonghand(uint8_t id) {
    const uint8_t ids[] = {id};
    if (peekInherit()) return inheritLists(ids);
    const CSSToken& first = peekToken();
    // "none" belongs to the property longhand and stores kNoIndex in place of a list. In the other
    // longhands the word goes through the loop below.
    if (id == PropTransitionProperty && first.kind == TokIdent && equalsIgnoreCase(first.view(), "none")) {
        consumeToken();
        return storeListValue(ids, kNoIndex);
    }
    llvm::SmallVector<TransitionLayer, 4> layers;
    auto append = [&]() -> TransitionLayer& { return appendLayer(layers); };
    bool unknownTiming = false;
    for (;;) {
        CSSToken token = peekToken();
        if (endsList(token.kind)) break;
        consumeToken();
        // Commas add nothing by themselves; a layer appears when a value is accepted, so doubled
        // or trailing commas leave no empty layers.
        if (token.kind == TokComma) continue;
        bool isVar = token.kind == TokFunction && equalsIgnoreCase(token.view(), "var");
        CSSValue resolved = isVar ? resolveReference(parseReference()) : CSSValue{};
        // Becomes false when a var() resolves to something this longhand cannot use. Unsuitable
        // plain tokens are merely passed over.
        bool matched = true;
        if (id == PropTransitionProperty) {
            uint8_t targets[8];
            size_t count = token.kind == TokIdent ? transitionTargets(token.view(), targets)
                           : isVar                ? transitionTargets(resolved, targets)
                                                  : 0;
            if (isVar && count == 0) matched = false;
            // A shorthand name becomes one layer per longhand, so "margin" adds four. At the limit
            // the remaining targets are dropped, so the last layer is not overwritten here.
            for (size_t i = 0; i < count && layers.size() < kMaxLayers; ++i)
                append().property = targets[i];
        } else if (id == PropTransitionDuration || id == PropTransitionDelay) {
            int32_t ms = 0;
            bool have = true;
            if (isTimeToken(token))
                ms = timeToMs(token);
            else if (isVar && (resolved.kind == ValueInteger || resolved.kind == ValueFloat))
                ms = saturateToInt(resolved.number());
            else
                have = false, matched = !isVar;
            // The conditional evaluates one branch, so a single layer is appended, and the chosen
            // field of it is assigned.
            if (have) (id == PropTransitionDuration ? append().duration : append().delay) = ms;
        } else if (token.kind == TokIdent) {
            TimingFunction timing;
            if (setKeywordTiming(timing, token.view())) {
                append().timing = timing;
            } else if (!unknownTiming) {
                // Reported once per declaration. Reading goes on to the end of the list, and
                // dropLists is called after the loop.
                reportError("Unknown transition-timing-function keyword");
                unknownTiming = true;
            }
        } else if (isVar) {
            TimingFunction timing;
            matched = setTimingFromValue(timing, resolved);
            if (matched) append().timing = timing;
        } else if (token.kind == TokFunction) {
            TimingFunction timing;
            if (parseTimingFunctionToken(token, timing)) append().timing = timing;
        }
        // One unusable var() discards the layers read so far. The code after the loop still runs,
        // and the list it stores is then empty.
        if (!matched) {
            layers.clear();
            skipDeclaration();
            break;
        }
        // Skips the arguments of a function this longhand does not use. A var() has been read by
        // parseReference and a timing function by parseTimingFunctionToken, so for those a skip
        // would go too far.
        if (token.kind == TokFunction && !isVar && id != PropTransitionTimingFunction) skipToClosingParen();
    }
    if (unknownTiming) return dropLists();
    return storeListValue(ids, store->addTransitionLayerList(layers));
}

bool CSSParser::parseTransitionShorthand() {
    static constexpr uint8_t kIds[] = {PropTransitionProperty, PropTransitionDuration,
                                       PropTransitionTimingFunction, PropTransitionDelay};
    if (peekInherit()) return inheritLists(kIds);
    const CSSToken& first = peekToken();
    if (first.kind == TokIdent && equalsIgnoreCase(first.view(), "none")) {
        consumeToken();
        return storeListValue(kIds, kNoIndex);
    }
    llvm::SmallVector<TransitionLayer, 4> layers;
    bool listEnded = false;
    // Each round reads one comma-separated layer. The fields are gathered in a local layer first,
    // because a property name may come after the times and may expand to several layers.
    while (!listEnded && !endsList(peekToken().kind)) {
        TransitionLayer layer;
        uint8_t targets[8] = {PropAll};
        size_t targetCount = 0;
        int times = 0;
        bool dropped = false;
        for (;;) {
            CSSToken token = peekToken();
            if (endsList(token.kind)) break;
            consumeToken();
            if (token.kind == TokComma) break;
            // A dropped layer is still read up to its comma. Functions are skipped whole, or a
            // comma among their arguments would end the layer early.
            if (dropped) {
                if (token.kind == TokFunction) skipToClosingParen();
                continue;
            }
            if (token.kind == TokIdent) {
                std::string_view word = token.view();
                uint8_t found[8];
                // A word is tried as a property, then as a timing keyword. An unknown word drops
                // the layer if no property came before it: "foo opacity 1s" is dropped, while
                // "opacity foo 1s" is kept.
                if (size_t n = transitionTargets(word, found)) {
                    std::copy(found, found + n, targets);
                    targetCount = n;
                } else if (!setKeywordTiming(layer.timing, word) && !equalsIgnoreCase(word, "none") &&
                           targetCount == 0) {
                    dropped = true;
                }
            } else if (isTimeToken(token)) {
                (times++ == 0 ? layer.duration : layer.delay) = timeToMs(token);
            } else if (token.kind == TokFunction && equalsIgnoreCase(token.view(), "var")) {
                CSSValue value = resolveReference(parseReference());
                uint8_t found[8];
                if (value.kind == ValueInteger || value.kind == ValueFloat) {
                    (times++ == 0 ? layer.duration : layer.delay) = saturateToInt(value.number());
                } else if (size_t n = transitionTargets(value, found)) {
                    std::copy(found, found + n, targets);
                    targetCount = n;
                } else if (!setTimingFromValue(layer.timing, value)) {
                    // An unusable var() discards the whole list, including finished layers.
                    // listEnded stops the outer loop, since the break leaves the inner one only.
                    layers.clear();
                    skipDeclaration();
                    listEnded = true;
                    break;
                }
            } else if (token.kind == TokFunction) {
                // The result can be ignored: on failure the function has been skipped and
                // layer.timing keeps its earlier value.
                parseTimingFunctionToken(token, layer.timing);
            }
        }
        // A layer needs a property or a time, so "ease" alone adds nothing. When listEnded is set,
        // the continue leads to the loop condition, which ends the loop.
        if (listEnded || dropped || (targetCount == 0 && times == 0)) continue;
        // With a time but no property the preset PropAll is used, so "1s ease" makes one layer for
        // all properties.
        size_t count = targetCount == 0 ? 1 : targetCount;
        // One copy per target with the same times and timing: "margin 1s" makes four layers.
        // Targets beyond the limit are dropped.
        for (size_t i = 0; i < count && layers.size() < kMaxLayers; ++i) {
            layer.property = targets[i];
            layers.push_back(layer);
        }
    }
    return storeListValue(kIds, store->addTransitionLayerList(layers));
}

// Consumes minus signs ahead of a value and reports them through negative, which it sets but never
// clears; resetting it is up to the caller. An ending token is left unread and returns false.
bool CSSParser::nextAnimationToken(CSSToken& token, bool& negative) {
    for (;;) {
        token = peekToken();
        if (endsList(token.kind)) return false;
        consumeToken();
        if (token.kind != TokMinus) return true;
        negative = true;
    }
}

bool CSSParser::parseAnimationLonghand(uint8_t id) {
    const uint8_t ids[] = {id};
    if (peekInherit()) return inheritLists(ids);
    llvm::SmallVector<AnimationLayer, 4> layers;
    auto append = [&]() -> AnimationLayer& { return appendLayer(layers); };
    bool unknownTiming = false;
    bool negative = false;
    CSSToken token;
    while (nextAnimationToken(token, negative)) {
        if (token.kind == TokComma) continue;
        bool isVar = token.kind == TokFunction && equalsIgnoreCase(token.view(), "var");
        if (isVar) {
            CSSValue value = resolveReference(parseReference());
            bool matched = false;
            if (id == PropAnimationDuration || id == PropAnimationDelay) {
                if (value.kind == ValueInteger || value.kind == ValueFloat) {
                    setAnimationTime(append(), id == PropAnimationDuration, saturateToInt(value.number()));
                    matched = true;
                }
            } else {
                // Matches into a temporary layer, so that a failed var() appends nothing, and a
                // successful one sets just the field of this longhand.
                AnimationLayer layer;
                matched = matchAnimationKeywordValue(layer, value, id);
                if (matched) append() = layer;
            }
            if (!matched) {
                layers.clear();
                skipDeclaration();
                break;
            }
            continue;
        }
        switch (id) {
        case PropAnimationName:
            // A reserved word still takes up a layer, with name 0, so "none, fade" keeps "fade" in
            // second place.
            if (token.kind == TokIdent)
                append().name = isReservedAnimationWord(token.view()) ? 0 : jx::hashId(token.view());
            break;
        case PropAnimationDuration:
        case PropAnimationDelay:
            // The sign is applied here, and setAnimationTime raises a negative duration to 0; a
            // delay keeps it, so "-1s" is stored as -1000.
            if (isTimeToken(token))
                setAnimationTime(append(), id == PropAnimationDuration,
                                 negative ? -timeToMs(token) : timeToMs(token));
            break;
        case PropAnimationTimingFunction:
            if (token.kind == TokIdent) {
                TimingFunction timing;
                if (setKeywordTiming(timing, token.view()))
                    append().timing = timing;
                else if (!unknownTiming)
                    reportError("Unknown animation-timing-function keyword"), unknownTiming = true;
            } else if (token.kind == TokFunction) {
                TimingFunction timing;
                if (parseTimingFunctionToken(token, timing)) append().timing = timing;
                // Goes straight to the next token, as parseTimingFunctionToken has already
                // consumed the function up to its parenthesis and the skip after the switch would
                // run beyond it.
                continue;
            }
            break;
        case PropAnimationIterationCount:
            if (token.kind == TokIdent && equalsIgnoreCase(token.view(), "infinite"))
                append().iterationCount = 0xFFFFFFFF;
            else if (token.kind == TokNumber)
                append().iterationCount = toFixed8(token.number);
            break;
        case PropAnimationDirection:
            if (int c = token.kind == TokIdent ? codeOf(kDirections, token.view(), false) : -1; c >= 0)
                append().direction = uint8_t(c);
            break;
        case PropAnimationFillMode:
            if (int c = token.kind == TokIdent ? codeOf(kFillModes, token.view(), false) : -1; c >= 0)
                append().fillMode = uint8_t(c);
            break;
        default:
            if (int c = token.kind == TokIdent ? codeOf(kPlayStates, token.view(), true) : -1; c >= 0)
                append().playState = uint8_t(c);
            break;
        }
        // Clears the sign once its value has been handled, so that it does not carry over to the
        // next one.
        negative = false;
        if (token.kind == TokFunction) skipToClosingParen();
    }
    if (unknownTiming) return dropLists();
    return storeListValue(ids, store->addAnimationLayerList(layers));
}

bool CSSParser::parseAnimationShorthand() {
    static constexpr uint8_t kIds[] = {PropAnimationName,           PropAnimationDuration,
                                       PropAnimationTimingFunction, PropAnimationDelay,
                                       PropAnimationIterationCount, PropAnimationDirection,
                                       PropAnimationFillMode,       PropAnimationPlayState};
    if (peekInherit()) return inheritLists(kIds);
    const CSSToken& first = peekToken();
    if (first.kind == TokIdent && equalsIgnoreCase(first.view(), "none")) {
        // "none" alone clears every list; followed by more it is the first layer's fill mode (the default).
        consumeToken();
        if (endsList(peekToken().kind)) return storeListValue(kIds, kNoIndex);
    }
    llvm::SmallVector<AnimationLayer, 4> layers;
    bool listEnded = false;
    while (!listEnded && !endsList(peekToken().kind)) {
        AnimationLayer layer;
        int times = 0;
        bool negative = false;
        CSSToken token;
        while (nextAnimationToken(token, negative)) {
            if (token.kind == TokComma) break;
            // Here a time needs the unit "s" or "ms"; "fade 1s 3" therefore means one second and
            // three iterations. The first time is the duration, later ones the delay.
            if (token.kind == TokDimension &&
                (equalsIgnoreCase(token.unit(), "ms") || equalsIgnoreCase(token.unit(), "s"))) {
                setAnimationTime(layer, times++ == 0, negative ? -timeToMs(token) : timeToMs(token));
            } else if (token.kind == TokNumber || token.kind == TokDimension) {
                // A count cannot be negative, so a signed number is read as a time instead: as the
                // first time it gives duration 0, otherwise a delay, so "fade 1s -200" is delayed
                // by -200.
                if (negative) {
                    if (times++ == 0)
                        layer.duration = 0;
                    else
                        layer.delay = -timeToMs(token);
                } else {
                    layer.iterationCount = toFixed8(token.number);
                }
            } else if (token.kind == TokIdent) {
                std::string_view word = token.view();
                // The empty branch is intended: the condition has already stored the timing. The
                // order settles words with several meanings, and the name comes last, so what no
                // earlier test claims becomes the animation's name.
                if (setKeywordTiming(layer.timing, word)) {
                } else if (equalsIgnoreCase(word, "infinite")) {
                    layer.iterationCount = 0xFFFFFFFF;
                } else if (int d = codeOf(kDirections, word, false); d >= 0) {
                    layer.direction = uint8_t(d);
                } else if (int f = codeOf(kFillModes, word, false); f >= 0) {
                    layer.fillMode = uint8_t(f);
                } else if (int p = codeOf(kPlayStates, word, true); p >= 0) {
                    layer.playState = uint8_t(p);
                } else if (equalsIgnoreCase(word, "none")) {
                    layer.name = 0;
                } else if (!isReservedAnimationWord(word)) {
                    layer.name = jx::hashId(word);
                }
            } else if (token.kind == TokFunction && equalsIgnoreCase(token.view(), "var")) {
                CSSValue value = resolveReference(parseReference());
                if (value.kind == ValueInteger || value.kind == ValueFloat) {
                    // A numeric var() is taken as a time in milliseconds and never as an iteration
                    // count.
                    setAnimationTime(layer, times++ == 0, saturateToInt(value.number()));
                } else if (!matchAnimationKeywordValue(layer, value, kAnyAnimationLonghand)) {
                    layers.clear();
                    skipDeclaration();
                    listEnded = true;
                    break;
                }
            } else if (token.kind == TokFunction) {
                parseTimingFunctionToken(token, layer.timing);
            }
            negative = false;
        }
        // Leaves before the push, so the half-read layer of a failed var() does not get into the
        // cleared list.
        if (listEnded) break;
        // Over the limit the newest layer replaces the last one, as appendLayer does, whereas the
        // transition shorthand drops the surplus.
        if (layers.size() < kMaxLayers)
            layers.push_back(layer);
        else
            layers.back() = layer;
    }
    return storeListValue(kIds, store->addAnimationLayerList(layers));
}

} // namespace qz::css
