// The tokenizer's scan, inline so that a loop reading token after token keeps its position in registers:
// byte classes, name runs and the dispatch on a token's first byte. Every look-ahead is bounded by the end
// pointer, so a token never reads at or past the end of the text. Strings, urls and escapes, which are rare,
// are read out of line (CSSTokenizer.cpp). Included by CSSParser.h only.
#pragma once

#include "qz/css/CSSToken.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::css::tokenizer {

enum CharClass : uint8_t {
    NameStart = 1,
    NameChar = 2,
    Digit = 4,
    IdentStart = 8,
    NeedsLookAhead = 16,
    BlankOrSlash = 32, // whitespace, or '/' which may open a comment
};

inline constexpr std::array<uint8_t, 256> makeCharClasses() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c >= 0x80 || c == 0) t[c] = NameStart | NameChar | IdentStart;
        if (c >= '0' && c <= '9') t[c] = NameChar | Digit;
    }
    t['-'] = NameStart | NameChar | NeedsLookAhead;
    for (unsigned char c : {'"', '#', '\'', '+', '.', '@', '\\'}) t[c] |= NeedsLookAhead;
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/'}) t[c] |= BlankOrSlash;
    return t;
}
inline constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

inline uint8_t classOf(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool isLineBreak(char c) { return c == '\n' || c == '\r' || c == '\f'; }

// A backslash at p that is followed by a byte other than a line break.
inline bool isValidEscape(const char* p, const char* end) { return p + 1 < end && p[0] == '\\' && !isLineBreak(p[1]); }

// Inline: every dimension asks it after its number, every custom property at its "--".
[[gnu::always_inline]] inline bool wouldStartIdentifier(const char* p, const char* end) {
    if (p >= end) return false;
    if (*p == '-') return p + 1 < end && ((classOf(p[1]) & NameStart) || isValidEscape(p + 1, end));
    if (*p == '\\') return isValidEscape(p, end);
    return (classOf(*p) & NameStart) != 0;
}

// p is at a valid escape's backslash; answers the byte after the escape.
const char* consumeEscape(const char* p, const char* end);
// Reads a string whose opening quote is at p. The text runs between the quotes.
const char* readString(const char* p, const char* end, CSSToken& out);
// Reads a url after "url(" at p.
const char* readUrl(const char* p, const char* end, CSSToken& out);

#if defined(__SSE2__)
// A mask with bit i set when byte i of the 16 at p is a name byte (kCharClasses' NameChar: ASCII letters,
// digits, '-', '_', NUL and every byte from 0x80).
[[gnu::always_inline]] inline unsigned nameMaskOf16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Letters of either case and digits as ranges: a byte moved so that its range starts at -128 lies
    // in it when it compares below -128 plus the range's length.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))), _mm_set1_epi8(-128 + 26));
    const __m128i digit =
        _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))), _mm_set1_epi8(-128 + 10));
    // NUL and the bytes from 0x80 are together the signed bytes below 1: one compare.
    const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(1)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
}

// The name bytes of the 64 bytes at p, one bit each from the lowest.
[[gnu::always_inline]] inline uint64_t nameMaskOf64(const char* p) {
    return uint64_t(nameMaskOf16(p)) | (uint64_t(nameMaskOf16(p + 16)) << 16) | (uint64_t(nameMaskOf16(p + 32)) << 32) |
           (uint64_t(nameMaskOf16(p + 48)) << 48);
}
#endif

// Where the run of name bytes from p ends. Names follow each other closely, so the name bytes of the 64 bytes
// from where a window was last opened are kept: a name that ends inside the window is found by a shift of that
// mask rather than by a scan that the next token would wait for. A name outside it or reaching its end opens
// a new window at p while 64 bytes remain; the text's last bytes are read one by one.
[[gnu::always_inline]] inline const char* endOfNameBytes(const char* p, const char* end, NameWindow& window) {
#if defined(__SSE2__)
    constexpr unsigned kWindowBytes = 64;
    const uint64_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(window.start);
    if (offset < kWindowBytes) {
        const unsigned run = static_cast<unsigned>(std::countr_one(window.nameBytes >> offset));
        if (run < kWindowBytes - offset) return p + run;
    }
    while (end - p >= kWindowBytes) {
        window.start = p;
        window.nameBytes = nameMaskOf64(p);
        const unsigned run = static_cast<unsigned>(std::countr_one(window.nameBytes));
        if (run < kWindowBytes) return p + run;
        p += kWindowBytes;
    }
#endif
    while (p < end && (classOf(*p) & NameChar))
        ++p;
    return p;
}

[[gnu::always_inline]] inline const char* consumeName(const char* p, const char* end, uint8_t& escaped,
                                                      NameWindow& window) {
    for (;;) {
        p = endOfNameBytes(p, end, window);
        if (!isValidEscape(p, end)) return p;
        escaped = 1;
        p = consumeEscape(p, end);
    }
}

inline constexpr double kSmallPowers[32] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                            1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                            1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
inline constexpr double kLargePowers[4] = {1e32, 1e64, 1e128, 1e256};

inline double powerOfTen(int exponent) {
    double p = kSmallPowers[exponent & 31];
    for (int bit = 0; bit < 4; ++bit)
        if (exponent & (32 << bit)) p *= kLargePowers[bit];
    return p;
}

inline constexpr int kExponentLimit = 1000;

// Reads digits, fraction and exponent from p; answers the magnitude narrowed to float.
inline float readNumber(const char*& p, const char* end, uint8_t& nonInteger) {
    double mantissa = 0;
    int exponent = 0;
    for (; p < end && isDigit(*p); ++p) {
        if (mantissa < 1e15) mantissa = mantissa * 10 + (*p - '0');
        else if (exponent < kExponentLimit) ++exponent;
    }
    if (p + 1 < end && *p == '.' && isDigit(p[1])) {
        nonInteger = 1;
        for (++p; p < end && isDigit(*p); ++p) {
            if (mantissa >= 1e15) continue;
            mantissa = mantissa * 10 + (*p - '0');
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
    if (exponent > 400) return FLT_MAX;
    if (exponent < -400) return 0.0f;
    double value = exponent >= 0 ? mantissa * powerOfTen(exponent) : mantissa / powerOfTen(-exponent);
    if (value > 3.4028235e38) return FLT_MAX;
    if (value < 1.17549435e-38) return 0.0f;
    return static_cast<float>(value);
}

inline bool isUrlName(const char* p, size_t length) {
    return length == 3 && (p[0] | 0x20) == 'u' && (p[1] | 0x20) == 'r' && (p[2] | 0x20) == 'l';
}

inline constexpr std::array<uint8_t, 256> makeSingleKinds() {
    std::array<uint8_t, 256> t{};
    for (auto& k : t) k = TokDelim;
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
inline constexpr std::array<uint8_t, 256> kSingleKinds = makeSingleKinds();

} // namespace qz::css::tokenizer

namespace qz::css {

[[gnu::always_inline]] inline void CSSParser::nextToken(CSSToken& out) {
    using namespace tokenizer;
    const char* p = cursor;
    bool whitespace = false;
    // One class look settles the common case of a token right after the last one.
    while (p < end && (classOf(*p) & BlankOrSlash)) {
        if (*p != '/') {
            whitespace = true;
            ++p;
            continue;
        }
        if (p + 1 >= end) break;
        if (p[1] == '*') {
            const char* q = p + 2;
            while (q + 1 < end && !(q[0] == '*' && q[1] == '/')) ++q;
            p = q + 1 < end ? q + 2 : end;
            continue;
        }
        if (p[1] != '/') break;
        p += 2;
        while (p < end && *p != '\n') ++p;
    }
    whitespaceBefore = whitespace;
    if (p >= end) {
        out = CSSToken{};
        cursor = end;
        return;
    }

    const char* tokenStart = p;
    char c = *p;
    uint8_t cls = classOf(c);
    // Punctuation is over half the tokens of a sheet and needs no look further: one test settles it, and its
    // record is written whole once rather than cleared first.
    if (!(cls & (IdentStart | Digit | NeedsLookAhead))) {
        out = CSSToken{tokenStart, 1, 0.0f, kSingleKinds[static_cast<unsigned char>(c)]};
        cursor = p + 1;
        return;
    }
    out = CSSToken{};
    int sign = 0;
    bool number = false;
    if ((cls & IdentStart) || ((cls & NeedsLookAhead) && wouldStartIdentifier(p, end))) {
        p = consumeName(p, end, out.escaped, nameWindow);
        out.text = tokenStart;
        out.length = static_cast<uint64_t>(p - tokenStart);
        out.kind = TokIdent;
        if (p < end && *p == '(') {
            ++p;
            if (isUrlName(tokenStart, out.length) ) {
                out.escaped = 0;
                cursor = readUrl(p, end, out);
                return;
            }
            out.kind = TokFunction;
        }
        cursor = p;
        return;
    }
    if (cls & Digit) {
        number = true;
    } else if (cls & NeedsLookAhead) {
        switch (c) {
        case '"':
        case '\'':
            cursor = readString(p, end, out);
            return;
        case '#':
            if (p + 1 < end && ((classOf(p[1]) & NameChar) || isValidEscape(p + 1, end))) {
                out.text = p + 1;
                cursor = consumeName(p + 1, end, out.escaped, nameWindow);
                out.length = static_cast<uint64_t>(cursor - out.text);
                out.kind = TokHash;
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
                out.text = p + 1;
                cursor = consumeName(p + 1, end, out.escaped, nameWindow);
                out.length = static_cast<uint64_t>(cursor - out.text);
                out.kind = TokAtKeyword;
                return;
            }
            break;
        default:
            break;
        }
    }
    if (number) {
        float magnitude = readNumber(p, end, out.nonInteger);
        out.number = sign < 0 ? -magnitude : magnitude;
        out.kind = TokNumber;
        if (p < end && *p == '%') {
            ++p;
            out.kind = TokPercentage;
        } else if (wouldStartIdentifier(p, end)) {
            p = consumeName(p, end, out.escaped, nameWindow);
            out.kind = TokDimension;
        }
        out.text = tokenStart;
        out.length = static_cast<uint64_t>(p - tokenStart);
        cursor = p;
        return;
    }
    out.kind = kSingleKinds[static_cast<unsigned char>(c)];
    out.text = tokenStart;
    out.length = 1;
    cursor = p + 1;
}

} // namespace qz::css
