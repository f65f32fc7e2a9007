// One token of a style sheet. Tokens point into the sheet text and copy nothing; the tokenizer lives in
// CSSParser (CSSTokenizer.cpp), which every parser of the style engine reads through.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::css {

// The numbers are fixed: parsers compare token kinds against them.
enum CSSTokenKind : uint8_t {
    TokEnd = 0,
    TokIdent = 1,
    TokHash = 2,
    TokNumber = 3,
    TokPercentage = 4,
    TokDimension = 5,
    TokString = 6,
    TokColon = 7,
    TokSemicolon = 8,
    TokComma = 9,
    TokDot = 10,
    TokStar = 11,
    TokGreater = 12,
    TokLeftBrace = 13,
    TokRightBrace = 14,
    TokLeftParen = 15,
    TokRightParen = 16,
    TokLeftBracket = 17,
    TokRightBracket = 18,
    TokSlash = 19,
    TokMinus = 20,
    TokPlus = 21,
    TokTilde = 22,
    TokEquals = 23,
    TokBang = 24,
    TokAtKeyword = 25,
    TokFunction = 26,
    TokUrl = 27,
    TokDelim = 28,
};

// What `text` covers: the name of an identifier, function (without "(") or at-keyword (without "@");
// the name after "#" of a hash; the characters between the quotes of a string; the url of a url token;
// the whole lexeme (sign, digits, "%" or unit) of a number, percentage or dimension; the one character
// of a single-character token. The end token has a null text.
struct CSSToken {
    const char* text = nullptr;
    uint64_t length = 0;
    float number = 0.0f;    // value of a number, percentage or dimension, sign applied
    uint8_t kind = TokEnd;  // CSSTokenKind
    uint8_t nonInteger = 0; // written with a fraction or an exponent
    uint8_t bad = 0;        // string cut by a line break, or malformed url
    uint8_t escaped = 0;    // the text holds backslash escapes, left undecoded

    std::string_view view() const { return text ? std::string_view(text, length) : std::string_view(); }
    // The unit of a dimension: the run of ASCII letters at the end of its text.
    std::string_view unit() const;
};

} // namespace qz::css
