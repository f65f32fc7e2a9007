// The tokenizer half of CSSParser that stays out of line: strings, urls, escapes, the parser's set-up and its
// look-ahead. The scan of every token is inline (CSSTokenizerInline.h).
#include "qz/css/CSSParser.h"

namespace qz::css {

namespace tokenizer {

const char* consumeEscape(const char* p, const char* end) {
    ++p;
    if (!isHexDigit(*p)) return p + 1;
    const char* digitsEnd = p + 6 < end ? p + 6 : end;
    while (p < digitsEnd && isHexDigit(*p)) ++p;
    if (p < end && isWhitespace(*p)) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    return p;
}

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

namespace {

const char* skipWhitespace(const char* p, const char* end) {
    while (p < end && isWhitespace(*p)) ++p;
    return p;
}

} // namespace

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
    while (p < end && *p != ')' && !isLineBreak(*p)) ++p;
    if (p < end && *p == ')') ++p;
    return p;
}

} // namespace tokenizer

std::string_view CSSToken::unit() const {
    std::string_view text = view();
    size_t i = text.size();
    while (i > 0 && ((text[i - 1] | 0x20) >= 'a' && (text[i - 1] | 0x20) <= 'z')) --i;
    return text.substr(i);
}

CSSParser::CSSParser(std::string_view text, StyleStore* targetStore, StyleContext* styleContext,
                     ImportResolver resolver, void* resolverData, uint32_t depth)
    : start(text.data()), cursor(text.data()), end(text.data() + text.size()), store(targetStore),
      context(styleContext), importResolver(resolver), userData(resolverData), importDepth(depth),
      chain(&importChain) {
    if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        cursor += 3;
}

CSSParser::~CSSParser() = default;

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
    if (store) store->addError(static_cast<uint64_t>(cursor - start), jx::ImmutableString::fromLiteral(message));
}

} // namespace qz::css
