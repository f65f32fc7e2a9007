// The tokenizer half of CSSParser: comments, whitespace and the token classes. Every look-ahead is
// bounded by the end pointer, so a token never reads at or past the end of the text.
#include "qz/css/CSSParser.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::css {

namespace {

enum CharClass : uint8_t {
    NameStart = 1,
    NameChar = 2,
    Digit = 4,
    IdentStart = 8,
    NeedsLookAhead = 16,
    BlankOrSlash = 32,   // whitespace, or '/' which may open a comment
    OpensOrEscapes = 64, // '(' after a name makes it a function, '\\' may continue it with an escape
};

constexpr std::array<uint8_t, 256> makeCharClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c >= 0x80 || c == 0) t[c] = NameStart | NameChar | IdentStart;
        if (c >= '0' && c <= '9') t[c] = NameChar | Digit;
    }
    t['-'] = NameStart | NameChar | NeedsLookAhead;
    for (unsigned char c : {'"', '#', '\'', '+', '.', '@', '\\'})
        t[c] |= NeedsLookAhead;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/'})
        t[c] |= BlankOrSlash;
    t['('] |= OpensOrEscapes;
    t['\\'] |= OpensOrEscapes;
    return t;
}
constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

inline uint8_t classOf(char c) {
    return kCharClasses[static_cast<unsigned char>(c)];
}
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
inline bool isLineBreak(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}

// A backslash at p that is followed by a byte other than a line break.
inline bool isValidEscape(const char* p, const char* end) {
    return p + 1 < end && p[0] == '\\' && !isLineBreak(p[1]);
}

// Inline: every dimension asks it after its number, every custom property at its "--".
[[gnu::always_inline]] inline bool wouldStartIdentifier(const char* p, const char* end) {
    if (p >= end) return false;
    if (*p == '-') return p + 1 < end && ((classOf(p[1]) & NameStart) || isValidEscape(p + 1, end));
    if (*p == '\\') return isValidEscape(p, end);
    return (classOf(*p) & NameStart) != 0;
}

// p is at a valid escape's backslash; answers the byte after the escape.
const char* consumeEscape(const char* p, const char* end) {
    ++p;
    if (!isHexDigit(*p)) return p + 1;
    const char* digitsEnd = p + 6 < end ? p + 6 : end;
    while (p < digitsEnd && isHexDigit(*p))
        ++p;
    if (p < end && isWhitespace(*p)) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    return p;
}

#if defined(__SSE2__)
// A mask with bit i set when byte i of the 16 at p is a name byte (kCharClasses' NameChar: ASCII letters,
// digits, '-', '_', NUL and every byte from 0x80).
[[gnu::always_inline]] inline unsigned nameMaskOf16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Letters of either case and digits as ranges: a byte moved so that its range starts at -128 lies
    // in it when it compares below -128 plus the range's length.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                          _mm_set1_epi8(-128 + 26));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                         _mm_set1_epi8(-128 + 10));
    // NUL and the bytes from 0x80 are together the signed bytes below 1: one compare.
    const __m128i other = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))),
        _mm_cmplt_epi8(v, _mm_set1_epi8(1)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
}

// How many of the 32 bytes at p are name bytes, counted from the first. Two blocks at once: nearly every name
// ends within 32 bytes, so the scan's loop is left after its first turn and the exit is well predicted, where
// one block at a time would mispredict at every name of 16 bytes or more (a third of a framework's names).
[[gnu::always_inline]] inline unsigned nameBytesOf32(const char* p) {
    const uint64_t mask = nameMaskOf16(p) | (uint64_t(nameMaskOf16(p + 16)) << 16);
    return static_cast<unsigned>(__builtin_ctzll(~mask)); // 32 when all are
}
#endif

// The end of the run of name bytes at p.
[[gnu::always_inline]] inline const char* skipNameBytes(const char* p, const char* end) {
#if defined(__SSE2__)
    // Names are long runs of name bytes: 32 at once while that many remain. A run shorter than 32 ends at
    // the first byte that is not a name byte, so only the last few bytes of the text need the byte-wise scan.
    for (;;) {
        if (end - p < 32) break;
        const unsigned run = nameBytesOf32(p);
        p += run;
        if (run < 32) return p;
    }
#endif
    while (p < end && (classOf(*p) & NameChar))
        ++p;
    return p;
}

[[gnu::always_inline]] inline const char* consumeName(const char* p, const char* end, uint8_t& escaped) {
    for (;;) {
        p = skipNameBytes(p, end);
        if (!isValidEscape(p, end)) return p;
        escaped = 1;
        p = consumeEscape(p, end);
    }
}

constexpr double kSmallPowers[32] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                     1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                     1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
constexpr double kLargePowers[4] = {1e32, 1e64, 1e128, 1e256};

double powerOfTen(int exponent) {
    double p = kSmallPowers[exponent & 31];
    for (int bit = 0; bit < 4; ++bit)
        if (exponent & (32 << bit)) p *= kLargePowers[bit];
    return p;
}

constexpr int kExponentLimit = 1000;
// Digits after the mantissa reaches this only move the exponent: it keeps at most 16 digits.
constexpr uint64_t kMantissaLimit = 1000000000000000; // 1e15
// Powers of ten up to here are exact doubles: with a mantissa below 2^53, one multiply or divide rounds once,
// to the double nearest the written number.
constexpr int kExactPowerLimit = 22;

// Reads digits, fraction and exponent from p; answers the magnitude narrowed to float.
float readNumber(const char*& p, const char* end, uint8_t& nonInteger) {
    uint64_t mantissa = 0;
    int exponent = 0;
    for (; p < end && isDigit(*p); ++p) {
        if (mantissa < kMantissaLimit)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        else if (exponent < kExponentLimit)
            ++exponent;
    }
    if (p + 1 < end && *p == '.' && isDigit(p[1])) {
        nonInteger = 1;
        for (++p; p < end && isDigit(*p); ++p) {
            if (mantissa >= kMantissaLimit) continue;
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            if (exponent > -kExponentLimit) --exponent;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        int sign = 1;
        if (q + 1 < end && (*q == '+' || *q == '-') && isDigit(q[1])) {
            sign = *q == '-' ? -1 : 1;
            ++q;
        }
        if (q < end && isDigit(*q)) {
            nonInteger = 1;
            int written = 0;
            for (; q < end && isDigit(*q); ++q)
                if (written < kExponentLimit) written = written * 10 + (*q - '0');
            exponent += sign * written;
            p = q;
        }
    }
    if (mantissa == 0) return 0.0f;
    const double digits = static_cast<double>(mantissa);
    // Within the exact powers the value lies between 1e-22 and 1e38, inside the float range: no clamping.
    if (exponent >= -kExactPowerLimit && exponent <= kExactPowerLimit) {
        if (exponent >= 0) return static_cast<float>(digits * kSmallPowers[exponent]);
        return static_cast<float>(digits / kSmallPowers[-exponent]);
    }
    if (exponent > 400) return FLT_MAX;
    if (exponent < -400) return 0.0f;
    const double value = exponent >= 0 ? digits * powerOfTen(exponent) : digits / powerOfTen(-exponent);
    if (value > 3.4028235e38) return FLT_MAX;
    if (value < 1.17549435e-38) return 0.0f;
    return static_cast<float>(value);
}

bool isUrlName(const char* p, size_t length) {
    return length == 3 && (p[0] | 0x20) == 'u' && (p[1] | 0x20) == 'r' && (p[2] | 0x20) == 'l';
}

// Reads a string whose opening quote is at p. The text runs between the quotes.
const char* readString(const char* p, const char* end, CSSToken& out) {
    char quote = *p++;
    out.kind = TokString;
    out.text = p;
    while (p < end) {
        char c = *p;
        if (c == quote) {
            out.length = static_cast<uint64_t>(p - out.text);
            return p + 1;
        }
        if (isLineBreak(c)) {
            out.bad = 1;
            break;
        }
        if (c == '\\') {
            out.escaped = 1;
            if (p + 1 >= end) {
                p = end;
                break;
            }
            p += (p[1] == '\r' && p + 2 < end && p[2] == '\n') ? 3 : 2;
            continue;
        }
        ++p;
    }
    if (p > end) p = end;
    out.length = static_cast<uint64_t>(p - out.text);
    return p;
}

const char* skipWhitespace(const char* p, const char* end) {
    while (p < end && isWhitespace(*p))
        ++p;
    return p;
}

// Reads a url after "url(" at p.
const char* readUrl(const char* p, const char* end, CSSToken& out) {
    p = skipWhitespace(p, end);
    if (p < end && (*p == '"' || *p == '\'')) {
        p = readString(p, end, out);
    } else {
        out.text = p;
        while (p < end) {
            char c = *p;
            if (isWhitespace(c) || c == '"' || c == '\'' || c == '(' || c == ')') break;
            if (c == '\\') {
                if (!isValidEscape(p, end)) break;
                out.escaped = 1;
                p = consumeEscape(p, end);
                continue;
            }
            ++p;
        }
        out.length = static_cast<uint64_t>(p - out.text);
        if (p < end && (*p == '"' || *p == '\'' || *p == '(' || *p == '\\')) out.bad = 1;
    }
    out.kind = TokUrl;
    if (!out.bad) {
        const char* q = skipWhitespace(p, end);
        if (q >= end) return q;
        if (*q == ')') return q + 1;
        out.bad = 1;
    }
    while (p < end && *p != ')' && !isLineBreak(*p))
        ++p;
    if (p < end && *p == ')') ++p;
    return p;
}

constexpr std::array<uint8_t, 256> makeSingleKinds() {
    std::array<uint8_t, 256> t{};
    for (auto& k : t)
        k = TokDelim;
    t['!'] = TokBang;
    t['('] = TokLeftParen;
    t[')'] = TokRightParen;
    t['*'] = TokStar;
    t['+'] = TokPlus;
    t[','] = TokComma;
    t['-'] = TokMinus;
    t['.'] = TokDot;
    t['/'] = TokSlash;
    t[':'] = TokColon;
    t[';'] = TokSemicolon;
    t['='] = TokEquals;
    t['>'] = TokGreater;
    t['['] = TokLeftBracket;
    t[']'] = TokRightBracket;
    t['{'] = TokLeftBrace;
    t['}'] = TokRightBrace;
    t['~'] = TokTilde;
    return t;
}
constexpr std::array<uint8_t, 256> kSingleKinds = makeSingleKinds();

// Writes a token whose bad flag is clear. The number, kind and flags go in one word: parsers copy the token
// whole, and a copy that reads what several narrow stores wrote waits for them to reach the cache.
static_assert(offsetof(CSSToken, number) == 16 && offsetof(CSSToken, kind) == 20);
static_assert(offsetof(CSSToken, nonInteger) == 21 && offsetof(CSSToken, escaped) == 23);
static_assert(sizeof(CSSToken) == 24 && std::endian::native == std::endian::little);
[[gnu::always_inline]] inline void writeToken(CSSToken& out, const char* text, uint64_t length, uint8_t kind,
                                              float number = 0.0f, uint8_t nonInteger = 0,
                                              uint8_t escaped = 0) {
    out.text = text;
    out.length = length;
    const uint64_t word = std::bit_cast<uint32_t>(number) | uint64_t(kind) << 32 |
                          uint64_t(nonInteger) << 40 | uint64_t(escaped) << 56;
    std::memcpy(reinterpret_cast<char*>(&out) + offsetof(CSSToken, number), &word, sizeof word);
}

// An identifier, function or url token whose name starts at p.
const char* readNameToken(const char* p, const char* end, CSSToken& out) {
    out = CSSToken{};
    const char* nameEnd = consumeName(p, end, out.escaped);
    out.text = p;
    out.length = static_cast<uint64_t>(nameEnd - p);
    out.kind = TokIdent;
    if (nameEnd >= end || *nameEnd != '(') return nameEnd;
    if (!isUrlName(p, out.length)) {
        out.kind = TokFunction;
        return nameEnd + 1;
    }
    return readUrl(nameEnd + 1, end, out);
}

// A hash or at-keyword token: the name after the '#' or '@' at p, which is its text.
const char* readNameAfterSign(const char* p, const char* end, CSSToken& out, uint8_t kind) {
    uint8_t escaped = 0;
    const char* const nameEnd = consumeName(p + 1, end, escaped);
    writeToken(out, p + 1, static_cast<uint64_t>(nameEnd - p - 1), kind, 0.0f, 0, escaped);
    return nameEnd;
}

// Every token but punctuation and names of plain name bytes: numbers, strings, hashes, at-keywords, names
// with escapes, and the delimiters that only look-ahead tells apart. Out of line, and entered by a jump, so
// that the common tokens' path keeps few registers and no frame; leaves `cursor` after the token.
[[gnu::noinline]] void readOtherToken(const char* p, const char* end, CSSToken& out, const char*& cursor) {
    const char* tokenStart = p;
    const char c = *p;
    int sign = 0;
    // Most of these tokens are numbers that start with a digit: one test sends them to the number reader.
    bool number = (classOf(c) & Digit) != 0;
    uint8_t escaped = 0;
    if (!number) {
        if (wouldStartIdentifier(p, end)) {
            cursor = readNameToken(p, end, out);
            return;
        }
        switch (c) {
        case '"':
        case '\'':
            out = CSSToken{};
            cursor = readString(p, end, out);
            return;
        case '#':
            if (p + 1 < end && ((classOf(p[1]) & NameChar) || isValidEscape(p + 1, end))) {
                cursor = readNameAfterSign(p, end, out, TokHash);
                return;
            }
            break;
        case '+':
        case '-':
            if (p + 1 < end && (isDigit(p[1]) || (p[1] == '.' && p + 2 < end && isDigit(p[2])))) {
                sign = c == '-' ? -1 : 1;
                ++p;
                number = true;
            }
            break;
        case '.':
            number = p + 1 < end && isDigit(p[1]);
            break;
        case '@':
            if (wouldStartIdentifier(p + 1, end)) {
                cursor = readNameAfterSign(p, end, out, TokAtKeyword);
                return;
            }
            break;
        default:
            break;
        }
    }
    if (!number) {
        writeToken(out, tokenStart, 1, kSingleKinds[static_cast<unsigned char>(c)]);
        cursor = p + 1;
        return;
    }
    uint8_t nonInteger = 0;
    const float magnitude = readNumber(p, end, nonInteger);
    uint8_t kind = TokNumber;
    if (p < end && *p == '%') {
        ++p;
        kind = TokPercentage;
    } else if (wouldStartIdentifier(p, end)) {
        p = consumeName(p, end, escaped);
        kind = TokDimension;
    }
    const float value = sign < 0 ? -magnitude : magnitude;
    writeToken(out, tokenStart, static_cast<uint64_t>(p - tokenStart), kind, value, nonInteger, escaped);
    cursor = p;
}

} // namespace

std::string_view CSSToken::unit() const {
    std::string_view text = view();
    size_t i = text.size();
    while (i > 0 && ((text[i - 1] | 0x20) >= 'a' && (text[i - 1] | 0x20) <= 'z'))
        --i;
    return text.substr(i);
}

CSSParser::CSSParser(std::string_view text, StyleStore* targetStore, StyleContext* styleContext,
                     ImportResolver resolver, void* resolverData, uint32_t depth)
    : start(text.data()), cursor(text.data()), end(text.data() + text.size()), store(targetStore),
      context(styleContext), importResolver(resolver), userData(resolverData), importDepth(depth),
      chain(&importChain) {
    if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        cursor += 3;
}

CSSParser::~CSSParser() = default;

void CSSParser::nextToken(CSSToken& out) {
    // Locals, not the members: the token's stores could otherwise alias the end pointer and force reloads.
    const char* const stop = end;
    const char* p = cursor;
    bool whitespace = false;
    uint8_t cls;
    // One class look settles the common case of a token right after the last one; the token then reads the
    // same class.
    for (;;) {
        if (p >= stop) {
            whitespaceBefore = whitespace;
            out = CSSToken{};
            cursor = stop;
            return;
        }
        cls = classOf(*p);
        if (!(cls & BlankOrSlash)) break;
        if (*p != '/') {
            whitespace = true;
            ++p;
            continue;
        }
        if (p + 1 >= stop) break;
        if (p[1] == '*') {
            const char* q = p + 2;
            while (q + 1 < stop && !(q[0] == '*' && q[1] == '/'))
                ++q;
            p = q + 1 < stop ? q + 2 : stop;
            continue;
        }
        if (p[1] != '/') break;
        p += 2;
        while (p < stop && *p != '\n')
            ++p;
    }
    whitespaceBefore = whitespace;

    const char c = *p;
    // Punctuation is over half the tokens of a sheet and needs no look further: one test settles it.
    if (!(cls & (IdentStart | Digit | NeedsLookAhead))) {
        writeToken(out, p, 1, kSingleKinds[static_cast<unsigned char>(c)]);
        cursor = p + 1;
        return;
    }
    if ((cls & IdentStart) || (c == '-' && wouldStartIdentifier(p, stop))) {
        const char* nameEnd = skipNameBytes(p, stop);
        uint8_t kind = TokIdent;
        if (nameEnd < stop && (classOf(*nameEnd) & OpensOrEscapes)) {
            // Escapes and url() are rare: the other tokens' path reads them from the start of the name.
            if (*nameEnd == '\\' || isUrlName(p, static_cast<size_t>(nameEnd - p)))
                return readOtherToken(p, stop, out, cursor);
            kind = TokFunction;
        }
        writeToken(out, p, static_cast<uint64_t>(nameEnd - p), kind);
        cursor = nameEnd + (kind == TokFunction);
        return;
    }
    // The dots of class selectors.
    if (c == '.' && !(p + 1 < stop && isDigit(p[1]))) {
        writeToken(out, p, 1, TokDot);
        cursor = p + 1;
        return;
    }
    return readOtherToken(p, stop, out, cursor);
}

const CSSToken& CSSParser::peekToken() {
    if (!hasLookAhead) {
        nextToken(lookAhead);
        hasLookAhead = true;
    }
    return lookAhead;
}

void CSSParser::consumeToken() {
    if (!hasLookAhead) nextToken(lookAhead);
    ++consumed;
    if (lookAhead.bad) ++badTokens;
    hasLookAhead = false;
}

void CSSParser::reportError(const char* message) {
    errorFlag = true;
    if (store)
        store->addError(static_cast<uint64_t>(cursor - start), jx::ImmutableString::fromLiteral(message));
}

} // namespace qz::css
