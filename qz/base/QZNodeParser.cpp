// The ".qzr" line parser: splitting the stream into lines, reading tokens, values, same-line pairs and
// continued values, and unescaping.
#include "qz/base/QZNodeParser.h"

#include "qz/base/FilePath.h"
#include "qz/base/QZNodeText.h"
#include "qz/base/Value.h"

#include "jx/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {

using qzr_text::isBlank;

// Large enough that few lines straddle two chunks, small enough to stay in the first-level cache.
constexpr int32_t kChunkSize = 16 * 1024;
// Every buffer a line is parsed in has at least this many bytes past the line's end, so that a scan may
// load 16 bytes at once anywhere before that end.
constexpr int32_t kLineSlack = 16;
// The bytes one vector comparison looks at.
constexpr int kStep = 16;

// A line is parsed where it lies, up to its end, and nothing is written after it: the byte at the end is
// its LF, its CR, the line buffer's NUL or the first NUL the line holds, never a blank. Scans for a blank
// or for what is not one stop there without checking a bound; scans for anything else are bounded by the
// end.
char* skipBlanks(char* p) {
    while (isBlank(*p))
        ++p;
    return p;
}

#if defined(__SSE2__)
// The lanes of a 16-byte step from `p` that match, plus a bit at the lane of the line's end (at 16 when the
// end lies further), so that the lowest set bit is where the scan stops; 16 means nothing in this step.
unsigned stopsBefore(__m128i matches, const char* p, const char* end) {
    const std::ptrdiff_t left = end - p;
    const unsigned endBit = 1u << (left < kStep ? left : kStep);
    return static_cast<unsigned>(_mm_movemask_epi8(matches)) | endBit;
}
#endif

// The first blank at or after `p`, or `end`.
char* tokenEndOf(char* p, char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (;; p += kStep) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned stops =
            stopsBefore(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)), p, end);
        const int at = __builtin_ctz(stops);
        if (at < kStep || p + kStep == end) return p + at;
    }
#else
    while (p < end && !isBlank(*p))
        ++p;
    return p;
#endif
}

// Where a line's parts begin: its depth (leading TABs), its first non-blank, the end of its token (which
// starts right after the TABs) and the first non-blank after that token.
struct LineHead {
    int32_t depth;
    char* first;
    char* tokenEnd;
    char* valueText;
};

// LineHead the long way, for heads that reach 16 bytes or further.
LineHead scanHead(char* line, char* end) {
    LineHead head;
    head.depth = 0;
    while (line[head.depth] == '\t')
        ++head.depth;
    head.first = skipBlanks(line + head.depth);
    head.tokenEnd = tokenEndOf(line + head.depth, end);
    head.valueText = skipBlanks(head.tokenEnd);
    return head;
}

// Most heads lie within the first 16 bytes: one comparison of those bytes against TAB and space gives
// every part as the lowest set bit of a mask, where the scans would walk the bytes once per part.
[[gnu::always_inline]] inline LineHead readHead(char* line, char* end) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line));
    const auto tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    const unsigned blanks =
        tabs | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    // The bits above the step are set in the negated masks and in the end bit, so that a part not found
    // within the step reads as 16. The byte at the end is never a blank: the non-blank searches need no
    // bound.
    const std::ptrdiff_t length = end - line;
    const unsigned endBit = 1u << (length < kStep ? length : kStep);
    const auto depth = static_cast<unsigned>(__builtin_ctz(~tabs));
    const unsigned fromToken = ~0u << depth;
    const auto first = static_cast<unsigned>(__builtin_ctz(~blanks & fromToken));
    const auto tokenEnd = static_cast<unsigned>(__builtin_ctz((blanks & fromToken) | endBit));
    const auto valueText = static_cast<unsigned>(__builtin_ctz(~blanks & (~0u << tokenEnd)));
    if (((depth | first | tokenEnd | valueText) & kStep) != 0) return scanHead(line, end);
    return LineHead{static_cast<int32_t>(depth), line + first, line + tokenEnd, line + valueText};
#else
    return scanHead(line, end);
#endif
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads up to `maxDigits` hexadecimal digits at text[at]; answers how many were read.
int readHex(const char* text, int32_t at, int32_t length, int maxDigits, uint32_t& value) {
    value = 0;
    int digits = 0;
    while (digits < maxDigits && at + digits < length) {
        const int d = hexDigit(text[at + digits]);
        if (d < 0) break;
        value = value * 16 + static_cast<uint32_t>(d);
        ++digits;
    }
    return digits;
}

// Key-form values are typed only when they start like a quoted string, a '[' list, a number, a colour
// of 3, 4, 6 or 8 hexadecimal digits, or a reference (no ':' before the first space).
[[gnu::always_inline]] inline bool isTypedValue(const char* v, const char* end) {
    if (v >= end) return false;
    const std::string_view text(v, static_cast<size_t>(end - v));
    const char c = text[0];
    if (c == '"' || c == '\'' || c == '[') return true;
    // Most typed values are numbers that start with a digit.
    if (StringView::digitValue(c) <= 9 || StringView::looksLikeNumber(text)) return true;
    if (c == '#') {
        size_t digits = 0;
        while (1 + digits < text.size() && hexDigit(text[1 + digits]) >= 0)
            ++digits;
        return digits == 3 || digits == 4 || digits == 6 || digits == 8;
    }
    if (c == '@') {
        const size_t colon = text.find(':');
        return colon == std::string_view::npos || colon > text.find(' ');
    }
    return false;
}

// The first `c` in [p, end), or null.
char* findChar(char* p, const char* end, char c) {
    if (p >= end) return nullptr;
    return static_cast<char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

// The first `c` in [p, end), or null. The separators inside one line mostly lie a few bytes ahead: a
// plain loop there costs less than a call into the library's vector search.
char* findInLine(char* p, const char* end, char c) {
    for (; p < end; ++p)
        if (*p == c) return p;
    return nullptr;
}

// findInLine for what may lie further ahead, as a closing quote does: 16 bytes compared at once, no load
// reaching more than kLineSlack bytes past the line's end.
char* findFurtherInLine(char* p, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (;; p += kStep) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int at = __builtin_ctz(stopsBefore(_mm_cmpeq_epi8(bytes, wanted), p, end));
        if (p + at >= end) return nullptr;
        if (at < kStep) return p + at;
    }
#else
    return findInLine(p, end, c);
#endif
}

// The bytes one line-feed mask covers.
constexpr int32_t kBlock = 64;

// Bit i set where block[i] is an LF, for the 64 bytes at `block`.
uint64_t lineFeedMask(const uint8_t* block) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    uint64_t mask = 0;
    for (int i = 0; i < kBlock; i += kStep) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))))
                << i;
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < kBlock; ++i)
        mask |= static_cast<uint64_t>(block[i] == '\n') << i;
    return mask;
#endif
}

// The LFs of some bytes in order. Lines are short: one vector pass marks the LFs of 64 bytes, and each line
// then costs a few bit operations instead of a search of its own. Nothing past the bytes is read.
class LineFeeds {
public:
    LineFeeds(const uint8_t* bytes, int32_t count)
        : block_(bytes), end_(bytes + count), mask_(maskAt(bytes)) {}

    // Sets `lf` to the next LF; false after the last.
    bool next(const uint8_t*& lf) {
        while (mask_ == 0) {
            if (end_ - block_ <= kBlock) return false;
            block_ += kBlock;
            mask_ = maskAt(block_);
        }
        lf = block_ + std::countr_zero(mask_);
        mask_ &= mask_ - 1;
        return true;
    }

private:
    uint64_t maskAt(const uint8_t* block) const {
        if (end_ - block >= kBlock) return lineFeedMask(block);
        // The last, short block is looked at in a copy padded with zeros, which are no LFs.
        uint8_t copy[kBlock] = {};
        if (end_ > block) std::memcpy(copy, block, static_cast<size_t>(end_ - block));
        return lineFeedMask(copy);
    }

    const uint8_t* block_;
    const uint8_t* end_;
    uint64_t mask_;
};

// The length of a line up to its LF without the CR before it.
int32_t lengthBeforeCr(const uint8_t* line, int32_t length) {
    return length > 0 && line[length - 1] == '\r' ? length - 1 : length;
}

bool holds(const uint8_t* bytes, int32_t count, char c) {
    return std::memchr(bytes, c, static_cast<size_t>(count)) != nullptr;
}

// The length of a UTF-8 byte order mark at the start of the text's first read.
int32_t byteOrderMarkLength(const uint8_t* bytes, int64_t count) {
    return count > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
}

std::string_view viewOf(const char* begin, const char* end) {
    return std::string_view(begin, static_cast<size_t>(end - begin));
}

} // namespace

// --- streams ---

ParserStream::~ParserStream() = default;

bool FileParserStream::open(const FilePath& path) {
    return file_.open(path);
}

int32_t FileParserStream::read(void* destination, int32_t maxBytes) {
    if (maxBytes <= 0) return 0;
    return static_cast<int32_t>(file_.read(destination, 1, static_cast<uint64_t>(maxBytes)));
}

std::string_view ParserStream::lendRest() {
    return {};
}

std::string_view DataParserStream::lendRest() {
    const std::string_view rest(data_, static_cast<size_t>(remaining_));
    data_ += remaining_;
    remaining_ = 0;
    return rest;
}

int32_t DataParserStream::read(void* destination, int32_t maxBytes) {
    const int32_t n = maxBytes < remaining_ ? maxBytes : remaining_;
    if (n <= 0) return 0;
    std::memcpy(destination, data_, static_cast<size_t>(n));
    data_ += n;
    remaining_ -= n;
    return n;
}

ParserTarget::~ParserTarget() = default;

QZNodeArena* ParserTarget::valueArena() noexcept {
    return nullptr;
}

// --- unescaping ---

namespace {

// unescapeString for text known to hold no NUL byte (the parser has cut its lines at the first one).
int32_t unescapeWithoutNul(char* text, int32_t length) noexcept {
    if (length <= 0) return 0;
    // Text before the first backslash stays where it is; most values have none.
    const auto* backslash = static_cast<const char*>(std::memchr(text, '\\', static_cast<size_t>(length)));
    if (!backslash) return length;
    const auto plain = static_cast<int32_t>(backslash - text);
    int32_t r = plain;
    int32_t w = plain;
    auto put = [&](uint32_t codePoint) {
        char bytes[4];
        const int n = jx::encodeUtf8(codePoint, bytes);
        std::memcpy(text + w, bytes, static_cast<size_t>(n));
        w += n;
    };
    while (r < length) {
        const char c = text[r];
        if (c != '\\' || r + 1 >= length) {
            text[w++] = c;
            ++r;
            continue;
        }
        const char e = text[r + 1];
        r += 2;
        switch (e) {
        case '"':
        case '\'':
        case '\\':
            text[w++] = e;
            break;
        case '0':
            return w;
        case 'a':
            text[w++] = 7;
            break;
        case 'b':
            text[w++] = 8;
            break;
        case 'f':
            text[w++] = 12;
            break;
        case 'n':
            text[w++] = 10;
            break;
        case 'r':
            text[w++] = 13;
            break;
        case 't':
            text[w++] = 9;
            break;
        case 'v':
            text[w++] = 11;
            break;
        case 'x': {
            uint32_t codePoint = 0;
            const int digits = readHex(text, r, length, 2, codePoint);
            r += digits;
            if (digits == 0) break;
            if (codePoint == 0) return w;
            put(codePoint);
            break;
        }
        case 'u': {
            uint32_t codePoint = 0;
            const int digits = readHex(text, r, length, 4, codePoint);
            r += digits;
            if (digits == 0) break;
            if (codePoint == 0) return w;
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                // A high surrogate pairs with an immediately following "\u" low surrogate.
                uint32_t low = 0;
                if (r + 6 <= length && text[r] == '\\' && text[r + 1] == 'u' &&
                    readHex(text, r + 2, length, 4, low) == 4 && low >= 0xDC00 && low <= 0xDFFF) {
                    r += 6;
                    codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    codePoint = 0xFFFD;
                }
            } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
                codePoint = 0xFFFD;
            }
            put(codePoint);
            break;
        }
        default:
            text[w++] = '\\';
            text[w++] = e;
            break;
        }
    }
    return w;
}

} // namespace

int32_t unescapeString(char* text, int32_t length) noexcept {
    if (length <= 0) return 0;
    if (const void* nul = std::memchr(text, '\0', static_cast<size_t>(length)))
        length = static_cast<int32_t>(static_cast<const char*>(nul) - text);
    return unescapeWithoutNul(text, length);
}

// --- lines ---

// One value read from a line: the typed value, its unescaped text (for continued values), where the line
// goes on, and whether a final backslash continues the value on the next line.
struct QZNodeParser::Piece {
    Value value;
    const char* text = nullptr;
    int32_t textLength = 0;
    char* next = nullptr;
    int32_t offset = 0;
    int32_t length = 0;
    bool continues = false;
};

int QZNodeParser::parse(ParserStream& stream, ParserTarget& target) {
    target_ = &target;
    arena_ = target.valueArena();
    depth_ = 0;
    lineNumber_ = 1;
    consumed_ = 0;
    outOfMemory_ = false;
    continued_ = false;
    deferredLeave_ = false;
    line_.setSize(0);
    if (!chunk_.reserve(kChunkSize + kLineSlack)) return 1;

    const std::string_view lent = stream.lendRest();
    if (!lent.empty()) {
        parseLent(reinterpret_cast<const uint8_t*>(lent.data()), static_cast<int64_t>(lent.size()));
    } else {
        bool first = true;
        while (!outOfMemory_) {
            const int32_t n = stream.read(chunk_.data(), kChunkSize);
            if (n <= 0) break;
            const int32_t skipped = first ? byteOrderMarkLength(chunk_.data(), n) : 0;
            consumed_ += skipped;
            first = false;
            const uint8_t* bytes = chunk_.data() + skipped;
            const int32_t count = n - skipped;
            parseBuffer(bytes, count, holds(bytes, count, '\0'), holds(bytes, count, '\\'));
        }
    }
    if (!outOfMemory_) parseLastLine();
    // Text that ends inside a continued value keeps what was collected.
    if (!outOfMemory_ && continued_) closeContinuation();
    target_ = nullptr;
    arena_ = nullptr;
    return outOfMemory_ ? 1 : 0;
}

void QZNodeParser::parseLent(const uint8_t* bytes, int64_t count) {
    const int32_t skipped = byteOrderMarkLength(bytes, count);
    consumed_ += skipped;
    bytes += skipped;
    count -= skipped;
    // Windows end kLineSlack bytes before the text does, so that the scans of the lines ending in them
    // stay inside it. A window holding a backslash is copied: decoding an escape writes into the line.
    while (count > kLineSlack && !outOfMemory_) {
        const auto window = static_cast<int32_t>(std::min<int64_t>(kChunkSize, count - kLineSlack));
        const bool holdsNul = holds(bytes, window, '\0');
        const bool holdsBackslash = holds(bytes, window, '\\');
        const uint8_t* at = bytes;
        if (holdsBackslash) {
            std::memcpy(chunk_.data(), bytes, static_cast<size_t>(window));
            at = chunk_.data();
        }
        parseBuffer(at, window, holdsNul, holdsBackslash);
        bytes += window;
        count -= window;
    }
    if (count <= 0 || outOfMemory_) return;
    const auto tail = static_cast<int32_t>(count);
    std::memcpy(chunk_.data(), bytes, static_cast<size_t>(tail));
    parseBuffer(chunk_.data(), tail, holds(bytes, tail, '\0'), holds(bytes, tail, '\\'));
}

// A line lying whole in the bytes is parsed where it is; a line spanning calls is collected in the line
// buffer first.
void QZNodeParser::parseBuffer(const uint8_t* bytes, int32_t count, bool mayHoldNul, bool mayHoldBackslash) {
    LineFeeds lineFeeds(bytes, count);
    const uint8_t* p = bytes;
    const uint8_t* lf = nullptr;
    if (line_.size() != 0) {
        if (!lineFeeds.next(lf)) {
            if (!line_.append(p, count)) outOfMemory_ = true;
            return;
        }
        if (!line_.append(p, static_cast<int32_t>(lf - p)) || !line_.appendCString({}) ||
            !line_.reserve(line_.size() + 1 + kLineSlack)) {
            outOfMemory_ = true;
            return;
        }
        parseCollectedLine(lengthBeforeCr(line_.data(), line_.size()));
        consumed_ += line_.size() + 1;
        ++lineNumber_;
        line_.setSize(0);
        p = lf + 1;
    }
    // A stream offset follows from an address in the bytes alone, so the lines parsed where they lie share
    // one base and carry no offset from line to line. Lent text is only read: the pointer loses its const for
    // parseLine, which writes only to decode escapes.
    const int64_t offsetOfBytes = consumed_ - (p - bytes);
    offsetBase_ = static_cast<uint64_t>(offsetOfBytes) - reinterpret_cast<uintptr_t>(bytes);
    lineMayHoldBackslash_ = mayHoldBackslash;
    while (lineFeeds.next(lf)) {
        parseLine(reinterpret_cast<char*>(const_cast<uint8_t*>(p)),
                  lengthBeforeCr(p, static_cast<int32_t>(lf - p)), mayHoldNul);
        ++lineNumber_;
        p = lf + 1;
    }
    consumed_ = offsetOfBytes + (p - bytes);
    const auto rest = static_cast<int32_t>(bytes + count - p);
    if (rest > 0 && !line_.append(p, rest)) outOfMemory_ = true;
}

void QZNodeParser::parseLastLine() {
    if (line_.size() == 0) return;
    if (!line_.appendCString({}) || !line_.reserve(line_.size() + 1 + kLineSlack)) {
        outOfMemory_ = true;
        return;
    }
    parseCollectedLine(line_.size());
}

void QZNodeParser::parseCollectedLine(int32_t length) {
    offsetBase_ = static_cast<uint64_t>(consumed_) - reinterpret_cast<uintptr_t>(line_.data());
    lineMayHoldBackslash_ = true;
    parseLine(reinterpret_cast<char*>(line_.data()), length, true);
}

int32_t QZNodeParser::offsetOf(const char* p) const noexcept {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p) + offsetBase_);
}

int32_t QZNodeParser::unescape(char* text, int32_t length) const noexcept {
    return lineMayHoldBackslash_ ? unescapeWithoutNul(text, length) : length;
}

void QZNodeParser::parseLine(char* line, int32_t length, bool mayHoldNul) {
    char* end = line + length;
    if (mayHoldNul) {
        if (char* nul = findChar(line, end, '\0')) end = nul;
    }

    const LineHead head = readHead(line, end);
    char* const p = head.first;
    TokenPosition position;
    position.line = lineNumber_;
    position.lineStart = offsetOf(line);
    if (p == end) return;
    if (*p == '#') {
        position.tokenOffset = offsetOf(p);
        target_->onComment(position, viewOf(p + 1, end));
        return;
    }
    if (continued_) {
        continueValue(p, end);
        return;
    }

    const int32_t depth = head.depth;
    if (depth >= depth_ + 2) {
        position.tokenOffset = position.lineStart;
        target_->onError(position, "Indentation error. (Line skipped)");
        return;
    }
    if (depth == depth_ + 1) target_->enter();
    for (int32_t i = depth; i < depth_; ++i)
        target_->leave();
    depth_ = depth;

    char* token = line + depth;
    char* const tokenEnd = head.tokenEnd;
    position.tokenOffset = offsetOf(token);
    position.tokenLength = static_cast<int32_t>(tokenEnd - token);
    char* valueText = head.valueText;

    if (tokenEnd > token && tokenEnd[-1] == ':') {
        parseKeyLine(token, static_cast<int32_t>(tokenEnd - token - 1), valueText, end, position);
        return;
    }
    Value value;
    if (valueText < end) {
        position.valueOffset = offsetOf(valueText);
        position.valueLength = static_cast<int32_t>(end - valueText);
        position.hasValue = 1;
        const int32_t n = unescape(valueText, position.valueLength);
        value.setFromText(std::string_view(valueText, static_cast<size_t>(n)), arena_);
    }
    target_->onToken(position, viewOf(token, tokenEnd), value);
}

// Numbers, the most common values, are read where they stand, without a call; their text holds nothing to
// unescape. What does not start like a number is never one: the rest goes to parseOtherValue.
[[gnu::always_inline]] inline void QZNodeParser::parseValue(char* cursor, char* end, Piece& piece) {
    piece.offset = offsetOf(cursor);
    if (cursor == end || !StringView::startsNumber(*cursor)) {
        parseOtherValue(cursor, end, piece);
        return;
    }
    if (const char* stop = piece.value.setFromNumberBefore(viewOf(cursor, end), ',')) {
        char* const valueEnd = cursor + (stop - cursor);
        piece.length = static_cast<int32_t>(valueEnd - cursor);
        piece.text = cursor;
        piece.textLength = piece.length;
        piece.next = valueEnd < end ? valueEnd + 1 : end;
        return;
    }
    parseText(cursor, end, piece);
}

// Inlined into parseLine: half the lines are key lines, and the call would cost each its own frame.
[[gnu::always_inline]] inline void QZNodeParser::parseKeyLine(char* key, int32_t keyLength, char* valueText,
                                                              char* end, TokenPosition& position) {
    position.tokenLength = keyLength;
    const std::string_view name(key, static_cast<size_t>(keyLength));
    if (!isTypedValue(valueText, end)) {
        Value none;
        target_->onToken(position, name, none);
        // No pair opens no group, so a token the target dropped costs the rest of the line nothing.
        if (char* colon = findInLine(valueText, end, ':'))
            parseInlinePairs(valueText, colon, end, position.lineStart);
        return;
    }
    Piece piece;
    parseValue(valueText, end, piece);
    position.valueOffset = piece.offset;
    position.valueLength = piece.length;
    position.hasValue = 1;
    if (piece.continues) {
        openContinuation(name, position, piece, false);
        return;
    }
    target_->onToken(position, name, piece.value);
    if (char* colon = findInLine(piece.next, end, ':'))
        parseInlinePairs(piece.next, colon, end, position.lineStart);
}

void QZNodeParser::parseInlinePairs(char* cursor, char* colon, char* end, int32_t lineStart) {
    target_->enter();
    cursor = skipBlanks(cursor);
    // The pairs share the line's part of the position.
    TokenPosition position;
    position.line = lineNumber_;
    position.lineStart = lineStart;
    position.hasValue = 1;
    while (true) {
        position.tokenOffset = offsetOf(cursor);
        position.tokenLength = static_cast<int32_t>(colon - cursor);
        const std::string_view key = viewOf(cursor, colon);
        Piece piece;
        parseValue(skipBlanks(colon + 1), end, piece);
        position.valueOffset = piece.offset;
        position.valueLength = piece.length;
        if (piece.continues) {
            openContinuation(key, position, piece, true);
            return;
        }
        target_->onToken(position, key, piece.value);
        cursor = skipBlanks(piece.next);
        colon = findInLine(cursor, end, ':');
        if (!colon) break;
    }
    target_->leave();
}

void QZNodeParser::parseOtherValue(char* cursor, char* end, Piece& piece) {
    if (cursor < end && (*cursor == '"' || *cursor == '\'')) {
        const char quote = *cursor;
        char* start = cursor + 1;
        char* close = start;
        for (;; ++close) {
            close = findFurtherInLine(close, end, quote);
            if (!close) {
                close = end;
                break;
            }
            int32_t backslashes = 0;
            while (close - backslashes > start && close[-1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0) break;
        }
        char* after = close < end ? close + 1 : end;
        piece.length = static_cast<int32_t>(after - cursor);
        const int32_t n = unescape(start, static_cast<int32_t>(close - start));
        piece.text = start;
        piece.textLength = n;
        after = skipBlanks(after);
        if (after < end && *after == ',') after = skipBlanks(after + 1);
        if (after + 1 == end && *after == '\\') {
            piece.continues = true;
            after = end;
        }
        piece.next = after;
        if (!partOfContinuation(piece))
            piece.value.setStringCopy(std::string_view(start, static_cast<size_t>(n)), arena_);
        return;
    }
    if (cursor < end && *cursor == ',') {
        piece.length = 1;
        piece.text = cursor;
        piece.next = cursor + 1;
        return;
    }
    parseText(cursor, end, piece);
}

void QZNodeParser::parseText(char* cursor, char* end, Piece& piece) {
    char* comma = findInLine(cursor, end, ',');
    char* valueEnd = comma ? comma : end;
    piece.next = comma ? comma + 1 : end;
    piece.length = static_cast<int32_t>(valueEnd - cursor);
    if (!comma) {
        // An odd run of backslashes at the end of the line: the last one continues the value.
        int32_t backslashes = 0;
        while (valueEnd - backslashes > cursor && valueEnd[-1 - backslashes] == '\\')
            ++backslashes;
        if (backslashes % 2 == 1) {
            piece.continues = true;
            --valueEnd;
        }
    }
    const int32_t n = unescape(cursor, static_cast<int32_t>(valueEnd - cursor));
    piece.text = cursor;
    piece.textLength = n;
    if (!partOfContinuation(piece))
        piece.value.setFromText(std::string_view(cursor, static_cast<size_t>(n)), arena_);
}

bool QZNodeParser::partOfContinuation(const Piece& piece) const noexcept {
    // A continued value is built from the pieces' texts alone.
    return continued_ || piece.continues;
}

bool QZNodeParser::openContinuation(std::string_view token, const TokenPosition& position, const Piece& first,
                                    bool deferLeave) {
    pendingToken_.setSize(0);
    collected_.setSize(0);
    if (!pendingToken_.append(token.data(), static_cast<int32_t>(token.size())) ||
        !collected_.append(first.text, first.textLength)) {
        outOfMemory_ = true;
        return false;
    }
    pendingPosition_ = position;
    continued_ = true;
    deferredLeave_ = deferLeave;
    return true;
}

void QZNodeParser::continueValue(char* cursor, char* end) {
    Piece piece;
    parseValue(cursor, end, piece);
    if (!collected_.append(piece.text, piece.textLength)) {
        outOfMemory_ = true;
        return;
    }
    pendingPosition_.line = lineNumber_;
    if (!piece.continues) closeContinuation();
}

void QZNodeParser::closeContinuation() {
    continued_ = false;
    Value value;
    value.setStringCopy(collected_.view(), arena_);
    target_->onToken(pendingPosition_, pendingToken_.view(), value);
    if (deferredLeave_) {
        deferredLeave_ = false;
        target_->leave();
    }
}

} // namespace qz
