// cssdump: prints what the style engine's parsers make of style-sheet text, as JSON lines, for the
// scripts in tools/css-oracle that compare it with reference implementations; also the prefix and
// mutation runs that check the tokenizer never reads past its text (run them under AddressSanitizer).
//
//   cssdump tokens FILE                     one line per token
//   cssdump values                          one line per value read from stdin, one value per line
//   cssdump names                           the named-colour table
//   cssdump prefixes FILE                   tokenizes every prefix of FILE
//   cssdump random-prefixes FILE N SEED     tokenizes N random prefixes of FILE
//   cssdump mutate SEED SECONDS FILE...     tokenizes and parses mutated copies for SECONDS seconds
//   cssdump sheet FILE                      the store dump of a parsed sheet
//   cssdump print FILE                      the parsed sheet printed back as CSS
//   cssdump specificity                     one JSON line per selector read from stdin, one a line
//   cssdump check-sheets FILE...            parses real sheets and checks their messages and keyframes
//   cssdump content FILE                    the code point of every "content" declaration, one a line
//   cssdump bezier                          cubic-bezier outputs for "x1 y1 x2 y2 t" lines from stdin
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CalcEvaluator.h"
#include "qz/css/StyleStoreDump.h"
#include "qz/css/TimingFunctions.h"

#include "jx/Hash.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qz::css;

namespace {

// Reads in binary mode, so line ends stay as the file has them and the printed offsets count the
// file's own bytes. On failure it reports the path itself and leaves out as it was, so callers
// only have to return their code. An empty file counts as read and gives an empty string.
bool readFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cssdump: cannot read %s\n", path);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

// Where the lexeme of the next token starts: past whitespace and comments, as the tokenizer skips them.
const char* lexemeStart(const char* p, const char* end) {
    while (p < end) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            const char* q = p + 2;
            while (q + 1 < end && !(q[0] == '*' && q[1] == '/'))
                ++q;
            // An unterminated comment runs to the end of the text: the search stops when fewer
            // than two characters are left, and p becomes end instead of pointing past it.
            p = q + 1 < end ? q + 2 : end;
        } else if (c == '/' && p + 1 < end && p[1] == '/') {
            // Stops on the newline without consuming it; the next round skips it as whitespace.
            while (p < end && *p != '\n')
                ++p;
        } else {
            break;
        }
    }
    return p;
}

// Prints the byte range, number and flags of each token up to the end token, which gets no line.
// Offsets count from parser.start; for "a b" the second token has s 2 and e 3, as the space
// belongs to neither token.
int dumpTokens(const std::string& text) {
    StyleStore store;
    CSSParser parser(text, &store);
    std::string out;
    char line[256];
    for (;;) {
        // Must be computed before nextToken, which moves the cursor past the whitespace and
        // comments as well as the lexeme. Afterwards the cursor only tells where the token ends.
        const char* start = lexemeStart(parser.cursor, parser.end);
        CSSToken t;
        parser.nextToken(t);
        if (t.kind == TokEnd) break;
        // The line holds nothing but numbers, never token text, so it fits the buffer and needs no
        // JSON escaping.
        std::snprintf(line, sizeof line, "{\"k\":%u,\"s\":%lld,\"e\":%lld,\"v\":%.9g,\"ws\":%d,\"bad\":%u}\n",
                      unsigned(t.kind), static_cast<long long>(start - parser.start),
                      static_cast<long long>(parser.cursor - parser.start), double(t.number),
                      parser.whitespaceBefore ? 1 : 0, unsigned(t.bad));
        out += line;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Answers one line per input line, empty ones included, so a script can pair answers with
// questions by position. Only the first value on a line is parsed; what follows it is not looked
// at.
int dumpValues() {
    std::string text;
    char line[256];
    while (std::getline(std::cin, text)) {
        // A fresh store for each line keeps the error count from including messages of earlier
        // lines.
        StyleStore store;
        CSSParser parser(text, &store);
        CSSValue value = parser.parseValue();
        // A calc value carries in its payload the 16-bit number by which evaluateCalc finds the
        // expression in the store. It is replaced by its result here, so the printed kind and unit
        // are those of the result, and the store has to be the one the parser filled.
        if (value.kind == ValueCalc) value = evaluateCalc({}, store, static_cast<uint16_t>(value.payload));
        // The payload is printed raw for all kinds, while "f" gives its reading as a float and is
        // 0 for the other kinds. Nine significant digits are enough to tell any two floats apart.
        std::snprintf(line, sizeof line,
                      "{\"kind\":%u,\"unit\":%u,\"aux\":%u,\"payload\":%u,\"f\":%.9g,\"errors\":%zu}\n",
                      unsigned(value.kind), unsigned(value.unit), unsigned(value.aux), value.payload,
                      value.kind == ValueFloat ? double(value.asFloat()) : 0.0, store.errors().size());
        std::fputs(line, stdout);
    }
    return 0;
}

// Walks the declarations in the order the store holds them and prints just the numeric content
// values. A content value of another kind produces no line, so the line count can be lower than
// the number of content declarations.
int dumpContent(const std::string& text) {
    StyleStore store;
    parseStyleSheet(text, store);
    for (const StyleDeclaration& d : store.declarations()) {
        if (d.propertyId != PropContent) continue;
        if (d.value.kind == ValueInteger || d.value.kind == ValueFloat)
            std::printf("%u\n", static_cast<unsigned>(d.value.number()));
    }
    return 0;
}

// Reads five numbers at a time, wherever the line breaks fall, and ends at the first input that is
// not a number or at the end of input. Seventeen significant digits let a script recover the exact
// double.
int dumpBezier() {
    double x1, y1, x2, y2, t;
    while (std::cin >> x1 >> y1 >> x2 >> y2 >> t)
        std::printf("%.17g\n", cubicBezier(x1, y1, x2, y2, t));
    return 0;
}

// The names are printed with an explicit length because they are views, which need not end in a
// zero byte.
int dumpNames() {
    for (const NamedColor& c : namedColors())
        std::printf("{\"name\":\"%.*s\",\"color\":%u}\n", int(c.name.size()), c.name.data(), c.color);
    return 0;
}

// Tokenizes the first n bytes from a heap block of exactly n bytes; every token must move the cursor.
bool tokenizeExactCopy(const std::string& text, size_t n) {
    // The block is exactly n bytes so that AddressSanitizer reports a read at index n, which
    // inside the longer text would go unnoticed. The caller keeps n at or below text.size(), or
    // the copy itself would read too far. For n = 0 one byte is allocated, but the parser still
    // gets an empty view.
    std::unique_ptr<char[]> copy(new char[n == 0 ? 1 : n]);
    std::memcpy(copy.get(), text.data(), n);
    StyleStore store;
    CSSParser parser(std::string_view(copy.get(), n), &store);
    for (CSSToken t;;) {
        const char* before = parser.cursor;
        parser.nextToken(t);
        // Tested before the progress check, because the end token may leave the cursor where it
        // was.
        if (t.kind == TokEnd) return true;
        // A token that moves nothing would make this loop endless, and a cursor beyond end would
        // mean that the tokenizer left its text. Both end the run with the offset where the token
        // began.
        if (parser.cursor <= before || parser.cursor > parser.end) {
            std::fprintf(stderr, "cssdump: no progress at byte %lld of a %zu-byte prefix\n",
                         static_cast<long long>(before - parser.start), n);
            return false;
        }
    }
}

// Reads values until the end, consuming one token whenever a value consumed nothing.
bool parseValuesExactCopy(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.empty() ? 1 : text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    StyleStore store;
    CSSParser parser(std::string_view(copy.get(), text.size()), &store);
    while (parser.peekToken().kind != TokEnd) {
        uint32_t before = parser.consumed;
        CSSValue value = parser.parseValue();
        // The result is dropped: the call is here to run the evaluator on whatever expressions the
        // mutated text yields.
        if (value.kind == ValueCalc) evaluateCalc({}, store, static_cast<uint16_t>(value.payload));
        // Guarantees that the loop ends. A token that cannot start a value may be left unconsumed
        // by parseValue, and without this step the same token would be peeked at forever.
        if (parser.consumed == before) parser.consumeToken();
        // Between two top-level values no nesting is open, so all four counters have to be back at
        // zero, also after a value that was abandoned with an error. One left raised would count
        // against the values after it.
        if (parser.valueDepth || parser.calcDepth || parser.colorMixDepth || parser.relativeColorDepth) {
            std::fprintf(stderr, "cssdump: a nesting counter was left raised\n");
            return false;
        }
    }
    return true;
}

// Every message the parsers report.
const char* const kMessages[] = {
    "'+' / '-' inside calc() require whitespace on both sides",
    "@define-color expects a name",
    "@import nesting too deep (cycle?)",
    "@import target could not be resolved",
    "@media nesting too deep",
    "Bad string/url token in @import",
    "Bad string/url token in declaration",
    "Cyclic or too deeply nested var() reference",
    "Expected ']' to close attribute selector",
    "Expected 'important' after '!'",
    "Expected '{' after @keyframes name",
    "Expected '{' after selector",
    "Expected 1-4 values",
    "Expected a color argument",
    "Expected a selector after the combinator",
    "Expected animation name after @keyframes",
    "Expected attribute name after '['",
    "Expected class name after '.'",
    "Expected keyframe selector or '{'",
    "Expected pseudo-class name after ':'",
    "Expected pseudo-element name after '::'",
    "Expected url() or string after @import",
    "Expected value after '=' in attribute selector",
    "Expected value",
    "Invalid :drop() argument (expected active)",
    "Invalid :nth-child() argument",
    "Only structural pseudo-classes are supported inside :not()",
    "Unknown dimension unit in calc()",
    "Unknown dimension unit",
    "Unknown pseudo-class",
    "Unknown pseudo-element",
    "Unsupported functional pseudo-class",
    "Unsupported: compound :not() argument",
    "Unsupported: multi-token custom property value",
    "Unsupported: selector continues after a pseudo-element",
    "Unsupported: state pseudo-class on a non-adjacent sibling segment",
    "Unsupported: state pseudo-class on a sibling source with no class/id/type token",
    "calc() nesting too deep",
    "clamp() requires three comma-separated arguments",
    "color-mix() nesting too deep",
    "expected ')' in calc() sub-expression",
    "expected number, dimension, percentage, var(), or '(' in calc()",
    "invalid hex color",
    "min()/max() requires 1+ arguments",
    "relative color nesting too deep",
    "unsupported function inside calc()",
    "unterminated var() in calc(): expected ')'",
    "unterminated var(): expected ')'",
    "value nesting too deep",
    "var() expects --name",
    "expected ')' in nested calc-family function",
    "expected ')' to close calc-family function",
    "Unknown property",
    "Expected property name",
    "Expected ':' after property name",
    "calc() is not supported in a box-shadow length",
    "calc() is not supported in a text-shadow length",
    "Unknown transition-timing-function keyword",
    "Unknown animation-timing-function keyword",
    "Expected 1-2 values for gap",
    "transform-origin expects a length, percentage or keyword",
    "matrix() is singular (determinant 0)",
    "background-position expects a length, percentage or keyword",
    "border-image-width needs an absolute length unit",
    "border-image-outset needs an absolute length unit",
};

// Parses once and then writes one of two forms: CSS text when print is set, otherwise the store
// dump. Messages from the parser are not shown here and do not change the return code.
int dumpSheet(const std::string& text, bool print) {
    StyleStore store;
    parseStyleSheet(text, store);
    // Built from the same text the store was parsed from, so that the printers can look up the
    // names this sheet uses.
    NameDictionary names = buildNameDictionary(text);
    std::string out = print ? printStyleSheet(store, names) : dumpStyleStore(store, names);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Turns each input line into a rule with an empty body, since the parser is entered with whole
// sheets. One answer is printed per line, whether or not the selector parsed.
int dumpSpecificity() {
    std::string selector;
    while (std::getline(std::cin, selector)) {
        StyleStore store;
        std::string css = selector + " { }";
        parseStyleSheet(css, store);
        // A selector stored as unsupported keeps its specificity.
        bool ok = store.selectors().size() == 1 && store.rules().size() == 1;
        // Anything but exactly one selector and one rule gives ok 0 and spec 0, so selectors()[0]
        // is read only when it exists. A real specificity can be 0 too, so scripts need the ok
        // field to tell the two apart.
        std::printf("{\"ok\":%d,\"spec\":%u}\n", ok ? 1 : 0, ok ? store.selectors()[0].specificity : 0u);
    }
    return 0;
}

// The offsets just past every token: where a message may point.
std::set<uint64_t> tokenEnds(const std::string& text) {
    // Starts with 0 so that a message reported before any token was read is accepted. For "a {"
    // the set becomes 0, 1 and 3; offset 2, between the space and the brace, is no token end.
    std::set<uint64_t> ends{0};
    StyleStore store;
    CSSParser parser(text, &store);
    // Also takes the cursor as the constructor left it, which covers a message raised before the
    // first token if that position differs from 0.
    ends.insert(static_cast<uint64_t>(parser.cursor - parser.start));
    for (CSSToken t;;) {
        parser.nextToken(t);
        // Runs before the test for the end token, so the position reached after trailing
        // whitespace or comments is included.
        ends.insert(static_cast<uint64_t>(parser.cursor - parser.start));
        if (t.kind == TokEnd) return ends;
    }
}

// Names written after @keyframes in the sheet.
std::vector<std::string> keyframeNames(const std::string& text) {
    std::vector<std::string> names;
    StyleStore store;
    CSSParser parser(text, &store);
    bool afterKeyframes = false;
    for (CSSToken t;;) {
        parser.nextToken(t);
        if (t.kind == TokEnd) return names;
        // Only an identifier counts, so "@keyframes" followed by a string or a brace adds no name.
        // The view is copied into a string, and a name written twice is listed twice.
        if (afterKeyframes && t.kind == TokIdent) names.emplace_back(t.view());
        // Recomputed for every token, so the flag lasts for exactly one. In "@keyframes spin {" it
        // is set by the at-keyword, "spin" is taken, and it is clear again when the brace arrives.
        afterKeyframes = t.kind == TokAtKeyword && equalsIgnoreCase(t.view(), "keyframes");
    }
}

// Checks what must hold for whatever a real sheet contains: messages are known ones placed at a
// token end, and keyframe sets exist with their frames in order. It carries on after a failure, so
// one run lists all the problems of a sheet.
bool checkSheet(const char* path, const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.empty() ? 1 : text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    StyleStore store;
    parseStyleSheet(std::string_view(copy.get(), text.size()), store);
    std::set<uint64_t> ends = tokenEnds(text);
    bool ok = true;
    for (const StyleError& error : store.errors()) {
        // Compares the text of the message, so a new or reworded parser message has to be entered
        // in kMessages as well, or sheets that trigger it fail here.
        bool known = std::any_of(std::begin(kMessages), std::end(kMessages),
                                 [&](const char* m) { return error.message.view() == m; });
        if (!known || !ends.count(error.offset)) {
            std::fprintf(stderr, "cssdump: %s: %s message \"%.*s\" at %llu\n", path,
                         known ? "misplaced" : "unknown", int(error.message.view().size()),
                         error.message.view().data(), static_cast<unsigned long long>(error.offset));
            ok = false;
        }
    }
    std::vector<std::string> names = keyframeNames(text);
    for (const std::string& name : names) {
        // The store finds keyframe sets by the hash of their name, so the name taken from the text
        // is hashed the same way. A missing set becomes an empty span and is reported like a set
        // without frames.
        const KeyframeSet* set = store.findKeyframeSet(jx::hashId(name));
        auto frames = set ? store.keyframesOf(*set) : std::span<const Keyframe>();
        // Equal offsets pass, since only a later frame with a smaller offset breaks the order: 0,
        // 50, 50, 100 is sorted, 0, 100, 50 is not.
        bool sorted = std::is_sorted(frames.begin(), frames.end(), [](const Keyframe& a, const Keyframe& b) {
            return a.offset < b.offset;
        });
        if (frames.empty() || !sorted) {
            std::fprintf(stderr, "cssdump: %s: @keyframes %s %s\n", path, name.c_str(),
                         frames.empty() ? "missing" : "unsorted");
            ok = false;
        }
    }
    // Printed for failing sheets as well. The keyframe figure counts names written in the text, so
    // a repeated name counts twice.
    std::printf("%s: %zu rules, %zu declarations, %zu keyframe sets, %zu messages\n", path,
                store.rules().size(), store.declarations().size(), names.size(), store.errors().size());
    return ok;
}

// Parses a mutated sheet; the store stays within its 16-bit limits and the parse ends in bounded time.
bool parseSheetExactCopy(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.empty() ? 1 : text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    StyleStore store;
    auto start = std::chrono::steady_clock::now();
    parseStyleSheet(std::string_view(copy.get(), text.size()), store);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Wall time, so a slow or instrumented build uses up more of the limit. A mutated input comes
    // from at most 2048 bytes plus a few short pieces, which makes two seconds a sign of runaway
    // work rather than of size.
    if (seconds > 2.0) {
        std::fprintf(stderr, "cssdump: a %zu-byte sheet took %.1f s to parse\n", text.size(), seconds);
        return false;
    }
    // 0xFFFF is the largest count accepted: 65535 entries pass and 65536 fail.
    if (store.rules().size() > 0xFFFF || store.declarations().size() > 0xFFFF ||
        store.selectors().size() > 0xFFFF || store.compounds().size() > 0xFFFF ||
        store.selectorWords().size() > 0xFFFF) {
        std::fprintf(stderr, "cssdump: the store grew past its limits\n");
        return false;
    }
    return true;
}

// Includes both the empty prefix and the whole text, hence size + 1 runs: a 3-byte file gives 4.
// Cuts fall inside strings, comments, escapes and multi-byte characters alike. The work grows with
// the square of the file size, so large files suit random-prefixes better.
int prefixes(const std::string& text) {
    for (size_t n = 0; n <= text.size(); ++n)
        if (!tokenizeExactCopy(text, n)) return 1;
    std::printf("%zu prefixes tokenized\n", text.size() + 1);
    return 0;
}

int randomPrefixes(const std::string& text, unsigned count, unsigned seed) {
    std::mt19937 random(seed);
    // Both bounds are inclusive, so the empty prefix and the whole text can be drawn, and a length
    // can come up more than once. The mapping from seed to lengths depends on the standard
    // library, unlike the generator's own sequence.
    std::uniform_int_distribution<size_t> length(0, text.size());
    for (unsigned k = 0; k < count; ++k)
        if (!tokenizeExactCopy(text, length(random))) return 1;
    std::printf("%u random prefixes tokenized\n", count);
    return 0;
}

// Cuts a random slice from a random sheet, damages it with a few edits and runs the three
// exact-copy checks on it. The clock only decides how many runs take place: the inputs follow from
// the seed and the corpus, so a failing run comes back with the same seed, the same files in the
// same order and enough time.
int mutate(unsigned seed, double seconds, const std::vector<std::string>& corpus) {
    // Pieces that change the tokenizer's state or open something without closing it: quotes,
    // comment marks, functions, escapes, line ends, a byte order mark and numbers too large for
    // their type. Random bytes would seldom form these. Changing the list changes which inputs a
    // seed gives.
    static const char* const kPieces[] = {"\\",
                                          "\"",
                                          "'",
                                          "/*",
                                          "*/",
                                          "//",
                                          "url(",
                                          "(",
                                          ")",
                                          "#",
                                          "@",
                                          "-",
                                          "+",
                                          ".",
                                          "e",
                                          "E",
                                          "%",
                                          "\n",
                                          "\r\n",
                                          "\f",
                                          "\xEF\xBB\xBF",
                                          "calc(",
                                          "var(--",
                                          "rgb(from ",
                                          "color-mix(in srgb,",
                                          ",",
                                          "/",
                                          "1e999",
                                          "9999999999999999"};
    std::mt19937 random(seed);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned runs = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string& source = corpus[random() % corpus.size()];
        // An empty file would otherwise mean a remainder by zero; it yields an empty slice, which
        // the edits can still fill.
        size_t start = source.empty() ? 0 : random() % source.size();
        // Takes 1 to 2048 bytes, cut short at the end of the source. The slice may start in the
        // middle of a token or a character.
        std::string text = source.substr(start, 1 + random() % 2048);
        for (unsigned edits = 1 + random() % 8; edits > 0; --edits) {
            // The range includes text.size(), so an insertion can also append. The other two edits
            // have nothing to act on there and leave the text alone, which is why they test the
            // position.
            size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(at, kPieces[random() % std::size(kPieces)]);
                break;
            case 1:
                // Keeps the low byte of the random number, so any byte value can appear, zero
                // included.
                if (at < text.size()) text[at] = static_cast<char>(random());
                break;
            default:
                if (at < text.size()) text.erase(at, 1 + random() % 16);
                break;
            }
        }
        // Goes from the plain tokenizer to the full sheet parser and stops at the first failure,
        // so a tokenizer fault is reported as such before the parsers meet the same text. The
        // check that failed has already printed its reason.
        if (!tokenizeExactCopy(text, text.size()) || !parseValuesExactCopy(text) ||
            !parseSheetExactCopy(text)) {
            std::fprintf(stderr, "cssdump: failing input (seed %u, run %u)\n", seed, runs);
            return 1;
        }
        ++runs;
    }
    std::printf("%u mutated inputs tokenized and parsed\n", runs);
    return 0;
}

} // namespace

// Declared outside the unnamed namespace because they are defined in other source files; inside it
// they would name different functions, local to this file, and the link would fail.
int dumpMatches();
int dumpFilters();
int dumpBlend();

// Returns 2 for wrong usage or an unreadable file, 1 when a check fails and 0 otherwise, so
// scripts can tell a failed check from a bad call. Modes that read stdin or take their own
// argument list are handled first, since the rest share the file read from argv[2].
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cssdump "
                             "tokens|values|names|prefixes|random-prefixes|mutate|sheet|print|specificity|"
                             "match|check-sheets ...\n");
        return 2;
    }
    std::string mode = argv[1];
    std::string text;
    if (mode == "values") return dumpValues();
    if (mode == "names") return dumpNames();
    if (mode == "bezier") return dumpBezier();
    // Needs a seed, a duration and at least one file; mutate picks its source by a remainder of
    // corpus.size(), so the corpus must not be empty.
    if (mode == "mutate" && argc >= 5) {
        std::vector<std::string> corpus;
        for (int k = 4; k < argc; ++k)
            if (!readFile(argv[k], corpus.emplace_back())) return 2;
        return mutate(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                      std::strtod(argv[3], nullptr), corpus);
    }
    if (mode == "specificity") return dumpSpecificity();
    if (mode == "match") return dumpMatches();
    if (mode == "filters") return dumpFilters();
    if (mode == "blend") return dumpBlend();
    if (mode == "check-sheets" && argc >= 3) {
        bool ok = true;
        for (int k = 2; k < argc; ++k) {
            std::string sheet;
            if (!readFile(argv[k], sheet)) return 2;
            // checkSheet stands on the left of && so that it runs for the remaining sheets even
            // after one has failed.
            ok = checkSheet(argv[k], sheet) && ok;
        }
        return ok ? 0 : 1;
    }
    // From here on argv[2] is the input file, read once for the modes below. A mode name is found
    // to be unknown only after this read has succeeded.
    if (argc < 3 || !readFile(argv[2], text)) return 2;
    if (mode == "sheet") return dumpSheet(text, false);
    if (mode == "print") return dumpSheet(text, true);
    if (mode == "tokens") return dumpTokens(text);
    if (mode == "content") return dumpContent(text);
    if (mode == "prefixes") return prefixes(text);
    if (mode == "random-prefixes" && argc >= 5)
        return randomPrefixes(text, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                              static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    std::fprintf(stderr, "cssdump: unknown mode %s\n", mode.c_str());
    return 2;
}
