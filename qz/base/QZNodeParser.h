// The ".qzr" line parser: byte sources (qz::ParserStream over a file or memory), the receiver of parse
// events (qz::ParserTarget) and qz::QZNodeParser, which turns lines into events. qz::QZNodeParserTarget
// (QZNodeParserTarget.h) builds node trees from the events.
#pragma once

#include "qz/base/ByteBuffer.h"
#include "qz/base/FileSystemHandle.h"
#include "qz/base/QZNode.h"

#include <cstdint>
#include <string_view>

namespace qz {

class FilePath;
class Value;

// Where the parser takes its bytes from.
class ParserStream {
public:
    virtual ~ParserStream();
    // Copies up to `maxBytes` bytes into `destination`; the number delivered, 0 at the end.
    virtual int32_t read(void* destination, int32_t maxBytes) = 0;
    // The bytes not read yet, when they lie in memory that outlives the parse: they then count as read and
    // the parser reads them where they are, never writing into them. Empty when the stream cannot lend
    // them; the parser then reads.
    virtual std::string_view lendRest();
};

// A file opened for reading through the virtual file system; closed with the stream.
class FileParserStream : public ParserStream {
public:
    bool open(const FilePath& path);
    int32_t read(void* destination, int32_t maxBytes) override;

private:
    FileHandle file_;
};

// Bytes in memory that outlive the stream.
class DataParserStream : public ParserStream {
public:
    DataParserStream(const char* data, int32_t size) noexcept
        : data_(data), remaining_(size < 0 ? 0 : size) {}
    int32_t read(void* destination, int32_t maxBytes) override;
    std::string_view lendRest() override;

private:
    const char* data_;
    int32_t remaining_;
};

// Receives the parse events of one text.
class ParserTarget {
public:
    virtual ~ParserTarget();
    // A problem in the text; the parse goes on.
    virtual void onError(const TokenPosition& position, std::string_view message) = 0;
    // A comment line: the text after its '#'.
    virtual void onComment(const TokenPosition& position, std::string_view text) = 0;
    // One node to create; the target may take the value's content.
    virtual void onToken(const TokenPosition& position, std::string_view token, Value& value) = 0;
    // The following tokens belong one level deeper (under the token before), until leave().
    virtual void enter() = 0;
    virtual void leave() = 0;
    // Where the values of this parse take their arrays and strings from; null for the heap.
    virtual QZNodeArena* valueArena() noexcept;
};

// Decodes "\n", "\t", "\"", "\x41", "\u00e9" (a UTF-16 surrogate pair gives its one code point, a lone
// half U+FFFD), ... in place. "\0" (or an escaped NUL) ends the text; "\x" or "\u" without a digit give
// nothing; a backslash before any other character, or at the end, stays. Answers the new length.
int32_t unescapeString(char* text, int32_t length) noexcept;

// The state of one parse. Works in place on a line buffer reused for every line, so lines cost no heap
// allocation beyond what the target makes of them.
class QZNodeParser {
public:
    // Reads the stream to its end: 0 when done, 1 when memory for the line buffer ran out. Problems in
    // the text go to the target's onError and do not fail the parse.
    int parse(ParserStream& stream, ParserTarget& target);

private:
    struct Piece; // one value read from a line

    // Reads text lent by the stream where it lies, copying only what the parse could write into or scan
    // past the end of.
    void parseLent(const uint8_t* bytes, int64_t count);
    // Parses the lines ending in `bytes`; at least kLineSlack readable bytes follow them. The first joins
    // the collected start of a line, and what follows the last LF is collected for the next call. The
    // flags say whether the bytes hold a NUL or a backslash: one look per buffer spares each line its own.
    void parseBuffer(const uint8_t* bytes, int32_t count, bool mayHoldNul, bool mayHoldBackslash);
    // The collected line the text ends with, which has no LF.
    void parseLastLine();
    // parseLine for the first `length` bytes of the line buffer; out of line, so that the loop over a
    // buffer's lines holds the only other copy of parseLine.
    [[gnu::noinline]] void parseCollectedLine(int32_t length);
    // A line ends at its first NUL; `mayHoldNul` false says the caller knows it has none. The caller has set
    // offsetBase_ and lineMayHoldBackslash_ for the bytes the line lies in. Only decoding escapes writes into
    // the line. Inlined: a call would cost each short line its register saves and reloads.
    [[gnu::always_inline]] inline void parseLine(char* line, int32_t length, bool mayHoldNul);
    // unescapeString for a piece of the current line.
    int32_t unescape(char* text, int32_t length) const noexcept;
    void parseKeyLine(char* key, int32_t keyLength, char* valueText, char* end, TokenPosition& position);
    // The pairs from `cursor` on, the first of whose colons is `colon`, on the line starting at `lineStart`.
    void parseInlinePairs(char* cursor, char* colon, char* end, int32_t lineStart);
    // One value: parseValue reads numbers itself and hands quoted values and empty elements to
    // parseOtherValue, any other text to parseText.
    void parseValue(char* cursor, char* end, Piece& piece);
    void parseOtherValue(char* cursor, char* end, Piece& piece);
    void parseText(char* cursor, char* end, Piece& piece);
    // Whether the piece only adds its text to a value continued over several lines, so that its own
    // value is never used.
    bool partOfContinuation(const Piece& piece) const noexcept;
    void continueValue(char* cursor, char* end);
    bool openContinuation(std::string_view token, const TokenPosition& position, const Piece& first,
                          bool deferLeave);
    void closeContinuation();
    int32_t offsetOf(const char* p) const noexcept;

    ParserTarget* target_ = nullptr;
    QZNodeArena* arena_ = nullptr; // the target's value arena
    int32_t depth_ = 0;
    int32_t lineNumber_ = 1;
    int64_t consumed_ = 0; // bytes of the stream taken into lines so far
    // What offsetOf adds to an address in the bytes being parsed to give its offset in the stream, and
    // whether those bytes may hold a backslash (escapes to decode).
    uint64_t offsetBase_ = 0;
    bool lineMayHoldBackslash_ = true;
    bool outOfMemory_ = false;
    ByteBuffer line_;
    ByteBuffer chunk_;
    // A value continued over several lines: its token, position and the text collected so far.
    bool continued_ = false;
    bool deferredLeave_ = false;
    ByteBuffer pendingToken_;
    TokenPosition pendingPosition_;
    ByteBuffer collected_;
};

} // namespace qz
