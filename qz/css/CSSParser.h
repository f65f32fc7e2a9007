// CSSParser: the tokenizer state and the value parsers that every parsing step of the style engine
// shares. It reads the sheet text one token of look-ahead at a time and writes only into its declaration
// buffer and the StyleStore being filled. One parser per parse, on the parsing thread.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CSSToken.h"
#include "qz/css/CSSValue.h"
#include "qz/css/StyleStore.h"

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace qz::css {

class StyleContext;
class CustomPropertyTable;

// Produces the text of an imported sheet; true when `result` holds it.
using ImportResolver = bool (*)(void* userData, std::string_view name, jx::ImmutableString& result);

// Limit of every nesting counter of the value parsers.
inline constexpr uint32_t kMaxValueNesting = 64;

// Channels of a colour function: up to four numbers with their percent flags.
struct ColorChannels {
    float value[4] = {0, 0, 0, 0};
    uint8_t percent[4] = {0, 0, 0, 0};
    bool slash = false;
};

// Outcome of CSSParser::parseColorArgument.
enum ColorArgumentResult : int { ColorRead = 0, ColorUnresolved = 1, ColorMissing = 2 };

class CSSParser {
public:
    CSSParser(std::string_view text, StyleStore* store, StyleContext* context = nullptr,
              ImportResolver importResolver = nullptr, void* userData = nullptr, uint32_t importDepth = 0);
    ~CSSParser();
    CSSParser(const CSSParser&) = delete;
    CSSParser& operator=(const CSSParser&) = delete;

    // Tokens.
    void nextToken(CSSToken& out); // reads and classifies the next token, advancing the cursor
    const CSSToken& peekToken();   // the look-ahead token, read first when the buffer is empty
    void consumeToken();           // counts the token (and its bad flag) and empties the look-ahead
    // Sets the error flag and records the message at the cursor's offset (just past the last token read).
    // `message` must be static text.
    void reportError(const char* message);

    // Single values.
    CSSValue parseValue();
    CSSValue parseFunctionValue(const CSSToken& function);
    CSSValue parseHexColor(const CSSToken& hash);
    ColorArgumentResult parseColorArgument(uint32_t& color);
    int readColorChannels(ColorChannels& channels, int maxCount);
    CSSValue parseRgbFunction();
    CSSValue parseHslFunction();
    CSSValue parseHwbFunction();
    CSSValue parseOklabFunction();
    CSSValue parseOklchFunction();
    CSSValue parseColorFunction();
    CSSValue parseAlphaFunction();
    CSSValue parseMixFunction();
    // A negative factor is read from the arguments.
    CSSValue parseShadeFunction(float factor);
    void parseImportant();
    bool peekInherit();
    void skipDeclaration();

    // calc() family and references.
    CSSValue parseCalcFamily(std::string_view name);
    bool parseCalcSum(llvm::SmallVectorImpl<CalcOp>& program);
    bool parseCalcProduct(llvm::SmallVectorImpl<CalcOp>& program);
    bool parseCalcPrimary(llvm::SmallVectorImpl<CalcOp>& program);
    bool calcOperandFromToken(const CSSToken& token, CalcOp& op);
    CSSValue parseReference();
    CSSValue resolveReference(CSSValue value);
    bool parseRelativeOrigin(uint32_t& origin, bool& unresolved);
    // `names` holds the four channel names, `values` their origin values.
    float parseChannelExpression(const std::string_view* names, const float* values, float origin,
                                 bool& percent, bool& unresolved);
    CSSValue parseColorMix();

    // Statements and at-rules.
    void parseRuleList();
    void parseStyleRule();
    void parseAtRule();
    bool parseKeyframes();
    bool parseMedia();
    void parseImport();
    void parseDefineColor();
    // Words of a comma-separated media query list; empty when no query can hold.
    void parseMediaQueryList(llvm::SmallVectorImpl<uint16_t>& words);
    bool parseMediaFeature(uint8_t& code, bool& attempted);
    bool enterMediaCondition(std::span<const uint16_t> words);
    uint16_t currentMediaCondition() const;
    void skipBlock();        // through the "}" closing an already opened block
    void skipStatement();    // through the next ";", stopping before "}" and at the end
    void skipToCloseParen(); // through the next ")", or to the end
    // Through the "}" that closes the next block; a "}" met before any "{" also ends it.
    void skipThroughNextBlock();

    // Selectors.
    bool parseSelector(uint16_t& index);
    bool parseCompoundSelector();
    void parseNot();
    static bool parseNthArgument(std::string_view text, int32_t& a, int32_t& b);
    bool parsePseudoClass(uint32_t& bits);

    // Declarations.
    bool parseDeclarationBlock(uint16_t& first, uint16_t& count);
    bool parseDeclaration();
    // A one-to-four-value box into the four ids (top, right, bottom, left, or the corners from top-left);
    // with `slash`, a second list after "/" gives elliptical corner radii.
    bool parseBox(const uint8_t (&ids)[4], bool slash);

    // Shorthands and special properties: each appends its entries to the declaration buffer and ends the
    // declaration (true when it was important); on failure the buffer is empty and the statement skipped.
    bool parseGapShorthand();
    bool parseFontShorthand();
    bool parseBorderShorthand();
    bool parseBorderSideShorthand(uint8_t widthId);
    bool parseOutlineShorthand();
    bool parseRuleShorthand(bool column, bool row);
    bool parseScrollFadeShorthand();
    bool parseTextDecorationShorthand();
    bool parseBackgroundShorthand();
    bool parseTransformOrigin();
    CSSValue parseTransformOriginComponent();
    bool parseFontFamily();
    // Font families up to the end of the value: each comma-separated item whole (identifiers joined by one
    // blank, a string as written), var() through the generic families. The first family found, or -2;
    // `sawFamily` tells whether any family token was read.
    int parseFamilyList(bool& sawFamily);

    // Composite values.
    bool parseBackgroundPosition();
    bool parseBackgroundSize();
    bool parseBoxShadow() { return parseShadowList(PropBoxShadow, true); }
    bool parseTextShadow() { return parseShadowList(PropTextShadow, false); }
    bool parseShadowList(uint8_t id, bool box);
    bool parseBorderImage();
    // True when the next token is one of the six gradient functions.
    bool peekGradient();
    // Parses the gradient function at the next token and appends -qz-background-gradient; false when it
    // held no stop (then nothing is appended).
    bool parseGradient();
    // One background-position component: a keyword (left, right, top, bottom, center) with its axis
    // (0 either, 1 x, 2 y), or a number; `failed` when a reference did not resolve.
    bool parsePositionComponent(CSSValue& value, uint8_t& axis, bool& failed);

    // Special properties.
    bool parseTransform();
    bool parseFilter();
    bool parseBackdropFilter();
    bool parseFontWeight();
    bool parseFontStretch();
    bool parsePositionAxis(uint8_t id);
    bool parseContent();
    bool parseBlendModes();
    bool parseBackgroundImage();
    bool parseFontFeatures(bool settings);
    bool parseWillChange();

    // Transition and animation lists.
    bool parseTransitionLonghand(uint8_t id);
    bool parseTransitionShorthand();
    bool parseAnimationLonghand(uint8_t id);
    bool parseAnimationShorthand();
    // The next token of an animation list past the minus signs before it (they set `negative`); false at
    // the end of the list.
    bool nextAnimationToken(CSSToken& token, bool& negative);
    // After the function token; false when a number is missing (the caller skips to the ")").
    bool parseCubicBezier(TimingFunction& timing);
    bool parseSteps(TimingFunction& timing);

    // The text and cursor.
    const char* start = nullptr;
    const char* cursor = nullptr;
    const char* end = nullptr;
    uint32_t consumed = 0;  // tokens consumed; parsers compare it to make every loop progress
    uint32_t badTokens = 0; // consumed tokens with the bad flag
    CSSToken lookAhead;
    bool hasLookAhead = false;
    bool whitespaceBefore = false; // whitespace preceded the most recently read token

    StyleStore* store = nullptr;
    llvm::SmallVector<StyleDeclaration, 12> declarations;
    StyleContext* context = nullptr;
    // The merged named values that references may resolve against besides the store's own (the
    // context's table, set by whoever gives the parser a context); null for none.
    const CustomPropertyTable* contextProperties = nullptr;
    ImportResolver importResolver = nullptr;
    void* userData = nullptr;
    uint32_t importDepth = 0;
    llvm::SmallVector<jx::ImmutableString, 8> importChain;
    llvm::SmallVectorImpl<jx::ImmutableString>* chain = nullptr; // shared by nested parsers
    uint16_t ruleCounter = 0;
    bool errorFlag = false;
    uint32_t calcDepth = 0;
    uint32_t colorMixDepth = 0;
    uint32_t relativeColorDepth = 0;
    uint32_t valueDepth = 0;        // function values nested through parseValue
    uint32_t calcOpenParens = 0;    // parentheses a calc-family parse opened and has not closed yet
    uint32_t channelOpenParens = 0; // the same for the channel expressions of a relative colour
    uint8_t mediaConditionA = 0;
    uint8_t mediaConditionB = 0;
    uint16_t mediaConditionList = 0;
    uint16_t firstCompoundIndex = 0;
    uint16_t firstWordIndex = 0;
    uint8_t pseudoElement = 0;
    bool selectorInvalid = false;
    bool borderWidthFlag = false;
    uint32_t statementDepth = 0; // @media blocks open around the current statement

private:
    void skipToClosingParen(); // skips through the ")" matching an already consumed "("
    void skipRestOfFunction(); // skips every token before the closing ")" and consumes it
    bool readFactor(float& out);
    void parseCalcNested(std::string_view name, llvm::SmallVectorImpl<CalcOp>& program, bool& ok,
                         bool nested);
    // Skips through `open` unmatched ")", stopping early at ; { } or the end, which stay unconsumed.
    void skipOpenParens(uint32_t open);
    bool skipToReferenceEnd(); // skips to and through the ")" of var(); false at ; { } or the end
    CSSValue parseRelativeColor(std::string_view function);
    bool parseCalcReference(llvm::SmallVectorImpl<CalcOp>& program);
    float parseChannelSum(const std::string_view* names, const float* values, bool& percent, bool& unresolved,
                          bool inParens);
    float parseChannelProduct(const std::string_view* names, const float* values, bool& percent,
                              bool& unresolved, bool inParens);
    float parseChannelFactor(const std::string_view* names, const float* values, bool& percent,
                             bool& unresolved);
    CSSValue lookUpReference(CSSValue reference, bool& found);
    void parseStatementsUntilBlockEnd();
    void storeKeyframes(uint32_t nameHash, llvm::SmallVectorImpl<Keyframe>& keyframes);
    // Selector words: merges state bits into the compound's last word or stores a new word.
    bool addStateBits(uint32_t bits, uint16_t compoundFirstWord);
    bool parseAttributeSelector();
    bool parsePseudoElement(uint16_t compoundFirstWord);
    void parseNthChild(uint32_t bit);
    void parseDrop(uint16_t compoundFirstWord);
    bool storeSelector(uint16_t& index, uint8_t lastCombinator, bool unsupported);
    bool parseCustomProperty(std::string_view name);
    bool parseGenericProperty(uint8_t id);
    bool parseNamedShorthand(std::string_view name, bool& handled);
    bool parseTimingFunctionToken(const CSSToken& function, TimingFunction& timing);
    bool storeListValue(std::span<const uint8_t> ids, uint16_t list);
    // "inherit" for each of the list properties `ids`.
    bool inheritLists(std::span<const uint8_t> ids);
    // Drops the whole declaration (an error was reported).
    bool dropLists();
    // Outcome of reading one shorthand part.
    enum PartRead : uint8_t { PartValue, PartNothing, PartUnresolved, PartDropped };
    PartRead readShorthandPart(CSSValue& value);
    // Reads a closing "!important"; true when it was there. Every declaration parser ends with it.
    bool finishDeclaration();
    // A part that did not resolve: the rest of the declaration is skipped and `ids` become "unset".
    bool unsetDeclaration(std::span<const uint8_t> ids);
    bool dropShorthand();
    bool inheritShorthand(std::span<const uint8_t> ids);
    // Width, style and colour of border, outline and the rules, in any order.
    struct BorderParts {
        CSSValue width, style, color;
        bool hasWidth = false, hasStyle = false, hasColor = false;
        // A border or outline side's width: none under a hidden style, else as given, else medium with a
        // style.
        CSSValue sideWidth() const;
    };
    // Reads up to `rounds` parts of a shorthand, handing each value to `take`. True when a part left the
    // declaration unset or dropped it; `result` then holds what the declaration answers.
    template <class Take>
    bool readShorthandParts(std::span<const uint8_t> ids, int rounds, bool& result, Take&& take);
    // The common start of those shorthands: "inherit", then the parts (the colour defaults to currentColor).
    // True when that already decided the declaration, whose result is then in `result`.
    bool readBorderShorthand(std::span<const uint8_t> ids, BorderParts& parts, bool& result);
};

// Parses a whole sheet into `store` (freshly constructed): reserves from the text length, parses the rule
// list, finalises the store and, with a context, pre-registers its background images. True when no
// message was reported, imported sheets included.
bool parseStyleSheet(std::string_view text, StyleStore& store, StyleContext* context = nullptr,
                     ImportResolver importResolver = nullptr, void* userData = nullptr, bool defer = false);

// The background images of a parsed sheet: raster sizes from px background sizes, loading (unless
// deferred), and standalone textures for images a repeating background may tile.
void preregisterSheetImages(const StyleStore& sheet, StyleContext& context, bool defer);

} // namespace qz::css
