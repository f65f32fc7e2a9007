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
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"
#include "qz/css/CalcEvaluator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace qz::css;

namespace {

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
            while (q + 1 < end && !(q[0] == '*' && q[1] == '/')) ++q;
            p = q + 1 < end ? q + 2 : end;
        } else if (c == '/' && p + 1 < end && p[1] == '/') {
            while (p < end && *p != '\n') ++p;
        } else {
            break;
        }
    }
    return p;
}

int dumpTokens(const std::string& text) {
    StyleStore store;
    CSSParser parser(text, &store);
    std::string out;
    char line[256];
    for (;;) {
        const char* start = lexemeStart(parser.cursor, parser.end);
        CSSToken t;
        parser.nextToken(t);
        if (t.kind == TokEnd) break;
        std::snprintf(line, sizeof line, "{\"k\":%u,\"s\":%lld,\"e\":%lld,\"v\":%.9g,\"ws\":%d,\"bad\":%u}\n",
                      unsigned(t.kind), static_cast<long long>(start - parser.start),
                      static_cast<long long>(parser.cursor - parser.start), double(t.number),
                      parser.whitespaceBefore ? 1 : 0, unsigned(t.bad));
        out += line;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int dumpValues() {
    std::string text;
    char line[256];
    while (std::getline(std::cin, text)) {
        StyleStore store;
        CSSParser parser(text, &store);
        CSSValue value = parser.parseValue();
        if (value.kind == ValueCalc) value = evaluateCalc({}, store, static_cast<uint16_t>(value.payload));
        std::snprintf(line, sizeof line, "{\"kind\":%u,\"unit\":%u,\"aux\":%u,\"payload\":%u,\"f\":%.9g,\"errors\":%zu}\n",
                      unsigned(value.kind), unsigned(value.unit), unsigned(value.aux), value.payload,
                      value.kind == ValueFloat ? double(value.asFloat()) : 0.0, store.errors().size());
        std::fputs(line, stdout);
    }
    return 0;
}

int dumpNames() {
    for (const NamedColor& c : namedColors())
        std::printf("{\"name\":\"%.*s\",\"color\":%u}\n", int(c.name.size()), c.name.data(), c.color);
    return 0;
}

// Tokenizes the first n bytes from a heap block of exactly n bytes; every token must move the cursor.
bool tokenizeExactCopy(const std::string& text, size_t n) {
    std::unique_ptr<char[]> copy(new char[n == 0 ? 1 : n]);
    std::memcpy(copy.get(), text.data(), n);
    StyleStore store;
    CSSParser parser(std::string_view(copy.get(), n), &store);
    for (CSSToken t;;) {
        const char* before = parser.cursor;
        parser.nextToken(t);
        if (t.kind == TokEnd) return true;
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
        if (value.kind == ValueCalc) evaluateCalc({}, store, static_cast<uint16_t>(value.payload));
        if (parser.consumed == before) parser.consumeToken();
        if (parser.valueDepth || parser.calcDepth || parser.colorMixDepth || parser.relativeColorDepth) {
            std::fprintf(stderr, "cssdump: a nesting counter was left raised\n");
            return false;
        }
    }
    return true;
}

int prefixes(const std::string& text) {
    for (size_t n = 0; n <= text.size(); ++n)
        if (!tokenizeExactCopy(text, n)) return 1;
    std::printf("%zu prefixes tokenized\n", text.size() + 1);
    return 0;
}

int randomPrefixes(const std::string& text, unsigned count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> length(0, text.size());
    for (unsigned k = 0; k < count; ++k)
        if (!tokenizeExactCopy(text, length(random))) return 1;
    std::printf("%u random prefixes tokenized\n", count);
    return 0;
}

int mutate(unsigned seed, double seconds, const std::vector<std::string>& corpus) {
    static const char* const kPieces[] = {"\\", "\"", "'", "/*", "*/", "//", "url(", "(", ")", "#", "@", "-", "+",
                                          ".", "e", "E", "%", "\n", "\r\n", "\f", "\xEF\xBB\xBF", "calc(", "var(--",
                                          "rgb(from ", "color-mix(in srgb,", ",", "/", "1e999", "9999999999999999"};
    std::mt19937 random(seed);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned runs = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string& source = corpus[random() % corpus.size()];
        size_t start = source.empty() ? 0 : random() % source.size();
        std::string text = source.substr(start, 1 + random() % 2048);
        for (unsigned edits = 1 + random() % 8; edits > 0; --edits) {
            size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 3) {
            case 0: text.insert(at, kPieces[random() % std::size(kPieces)]); break;
            case 1: if (at < text.size()) text[at] = static_cast<char>(random()); break;
            default: if (at < text.size()) text.erase(at, 1 + random() % 16); break;
            }
        }
        if (!tokenizeExactCopy(text, text.size()) || !parseValuesExactCopy(text)) {
            std::fprintf(stderr, "cssdump: failing input (seed %u, run %u)\n", seed, runs);
            return 1;
        }
        ++runs;
    }
    std::printf("%u mutated inputs tokenized and parsed\n", runs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cssdump tokens|values|names|prefixes|random-prefixes|mutate ...\n");
        return 2;
    }
    std::string mode = argv[1];
    std::string text;
    if (mode == "values") return dumpValues();
    if (mode == "names") return dumpNames();
    if (mode == "mutate" && argc >= 5) {
        std::vector<std::string> corpus;
        for (int k = 4; k < argc; ++k)
            if (!readFile(argv[k], corpus.emplace_back())) return 2;
        return mutate(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), std::strtod(argv[3], nullptr), corpus);
    }
    if (argc < 3 || !readFile(argv[2], text)) return 2;
    if (mode == "tokens") return dumpTokens(text);
    if (mode == "prefixes") return prefixes(text);
    if (mode == "random-prefixes" && argc >= 5)
        return randomPrefixes(text, static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                              static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    std::fprintf(stderr, "cssdump: unknown mode %s\n", mode.c_str());
    return 2;
}
