// The driver's command grammar and reply text helpers.
#include "qz/driver/DriverText.h"

#include "jx/ImmutableString.h"
#include "qz/base/ByteBuffer.h"
#include "qz/core/WidgetEvent.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qz {

namespace {

// Numbers are read from at most this many bytes of their token.
constexpr size_t kNumberBytes = 31;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return text.substr(at);
}

struct NamedKey {
    const char* name;
    int32_t code;
};

// Key names longer than one character.
constexpr NamedKey kKeyNames[] = {
    {"esc", KeyCode::Escape},
    {"escape", KeyCode::Escape},
    {"enter", KeyCode::Enter},
    {"return", KeyCode::Enter},
    {"tab", KeyCode::Tab},
    {"space", KeyCode::Space},
    {"backspace", KeyCode::Backspace},
    {"up", KeyCode::Up},
    {"down", KeyCode::Down},
    {"left", KeyCode::Left},
    {"right", KeyCode::Right},
    {"insert", KeyCode::Insert},
    {"delete", KeyCode::Delete},
    {"home", KeyCode::Home},
    {"end", KeyCode::End},
    {"pageup", KeyCode::PageUp},
    {"pagedown", KeyCode::PageDown},
    {"plus", KeyCode::Plus},
    {"minus", KeyCode::Minus},
    {"comma", KeyCode::Comma},
    {"period", KeyCode::Period},
    {"slash", KeyCode::Slash},
    {"backslash", KeyCode::Backslash},
    {"tilde", KeyCode::Tilde},
    {"semicolon", KeyCode::Semicolon},
    {"quote", KeyCode::Quote},
    {"leftbracket", KeyCode::LeftBracket},
    {"rightbracket", KeyCode::RightBracket},
    {"f1", KeyCode::F1},
    {"f2", KeyCode::F1 + 1},
    {"f3", KeyCode::F1 + 2},
    {"f4", KeyCode::F1 + 3},
    {"f5", KeyCode::F1 + 4},
    {"f6", KeyCode::F1 + 5},
    {"f7", KeyCode::F1 + 6},
    {"f8", KeyCode::F1 + 7},
    {"f9", KeyCode::F1 + 8},
    {"f10", KeyCode::F1 + 9},
    {"f11", KeyCode::F1 + 10},
    {"f12", KeyCode::F1 + 11},
};

struct PunctuationKey {
    char character;
    int32_t code;
};

// Keys typed as their own character. The backquote and the tilde share one key code.
constexpr PunctuationKey kPunctuationKeys[] = {
    {'+', KeyCode::Plus},         {'-', KeyCode::Minus},     {'[', KeyCode::LeftBracket},
    {']', KeyCode::RightBracket}, {';', KeyCode::Semicolon}, {'\'', KeyCode::Quote},
    {',', KeyCode::Comma},        {'.', KeyCode::Period},    {'/', KeyCode::Slash},
    {'\\', KeyCode::Backslash},   {'`', KeyCode::Tilde},     {'~', KeyCode::Tilde},
};

struct NamedBit {
    const char* name;
    uint32_t bit;
};

// Three names lead to the same Super bit, so naming several of them in one list changes nothing.
constexpr NamedBit kModifierNames[] = {
    {"ctrl", KeyModifier::Ctrl},   {"shift", KeyModifier::Shift}, {"alt", KeyModifier::Alt},
    {"super", KeyModifier::Super}, {"cmd", KeyModifier::Super},   {"meta", KeyModifier::Super},
};

// Both cases of a letter give the same code: 'c' and 'C' are LetterA + 2. Shift is not implied by
// a capital; 0 means no key.
int32_t singleCharacterKey(char c) {
    if (c >= 'a' && c <= 'z') return int32_t(KeyCode::LetterA) + (c - 'a');
    if (c >= 'A' && c <= 'Z') return int32_t(KeyCode::LetterA) + (c - 'A');
    if (c >= '0' && c <= '9') return int32_t(KeyCode::Digit0) + (c - '0');
    for (const PunctuationKey& key : kPunctuationKeys)
        if (key.character == c) return key.code;
    return 0;
}

} // namespace

// The token is a view into the caller's text, so it is valid only as long as that text is. The
// blank that ends it stays in rest and is skipped by the next call.
std::string_view nextToken(std::string_view& rest) {
    rest = skipBlanks(rest);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    const std::string_view token = rest.substr(0, end);
    rest = rest.substr(end);
    return token;
}

// Walks the pairs from left to right and stops at the first match, so a repeated key gives its
// first value. In type="push button" nth=2, a search for nth steps over the whole quoted value and
// finds "2"; text inside the quotes is never taken for a key. On false, value is left untouched.
bool findNamedArgument(std::string_view rest, std::string_view name, std::string_view& value) {
    for (;;) {
        rest = skipBlanks(rest);
        if (rest.empty()) return false;
        size_t at = 0;
        while (at < rest.size() && rest[at] != '=' && !isBlank(rest[at]))
            ++at;
        // The scan stopped at a blank or at the end, so this token has no '='.
        if (at == rest.size() || rest[at] != '=') {
            nextToken(rest); // a token without '=' is skipped whole
            continue;
        }
        const std::string_view key = rest.substr(0, at);
        std::string_view tail = rest.substr(at + 1);
        std::string_view found;
        if (!tail.empty() && tail.front() == '"') {
            // The search starts after the opening quote. There is no escape for a quote inside a
            // value: the next one closes it.
            const size_t close = tail.find('"', 1);
            if (close == std::string_view::npos) return false;
            found = tail.substr(1, close - 1);
            rest = tail.substr(close + 1);
        } else {
            found = nextToken(tail);
            rest = tail;
        }
        if (jx::equalsIgnoreCase(key, name)) {
            value = found;
            return true;
        }
    }
}

// Examples: "12px" gives 12, "-" gives 0, "3000000000" gives 2147483647 and "-2147483648" comes
// through exactly.
int32_t parseNumber(std::string_view token) {
    token = token.substr(0, kNumberBytes);
    size_t at = 0;
    bool negative = false;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) negative = token[at++] == '-';
    int64_t magnitude = 0;
    // One more than the largest int32_t, since the negative range reaches one further. Clamping
    // after each digit also keeps the 64-bit product far from overflow.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at)
        magnitude = std::min<int64_t>(magnitude * 10 + (token[at] - '0'), kLimit);
    if (negative) return int32_t(-magnitude);
    return int32_t(std::min<int64_t>(magnitude, std::numeric_limits<int32_t>::max()));
}

// The digits accumulate in unsigned arithmetic, which wraps by definition and leaves the low 32
// bits exact however many digits there are. A negative spelling maps to the same bits: "-1" gives
// 4294967295, and "-2147483648" equals "2147483648".
uint32_t parseIdHash(std::string_view token) {
    token = skipBlanks(token.substr(0, kNumberBytes));
    size_t at = 0;
    const bool negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    uint64_t value = 0;
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at)
        value = value * 10 + uint64_t(token[at] - '0');
    return uint32_t(negative ? 0 - value : value);
}

float parseFloat(std::string_view token) {
    // strtof needs a terminated string and the view may run on into other text, so the bytes are
    // copied; the extra place is for the null.
    char text[kNumberBytes + 1];
    const size_t n = std::min(token.size(), kNumberBytes);
    token.copy(text, n);
    text[n] = '\0';
    const float value = std::strtof(text, nullptr);
    // Text such as "nan" or "1e999" parses to a value that is not finite; it must not reach the
    // callers' arithmetic.
    return std::isfinite(value) ? value : 0.0f;
}

int32_t parseButton(std::string_view token) {
    if (jx::equalsIgnoreCase(token, "middle")) return 2;
    if (jx::equalsIgnoreCase(token, "right")) return 3;
    return 1;
}

// "ctrl+shift" gives 1 | 2 = 3. Empty parts, as in "ctrl++alt" or after a trailing '+', match no
// name and are passed over.
uint32_t parseModifiers(std::string_view token) {
    uint32_t bits = 0;
    while (!token.empty()) {
        const size_t end = token.find_first_of("+|");
        // Without a separator end is npos, and substr then takes all that is left.
        const std::string_view part = token.substr(0, end);
        for (const NamedBit& modifier : kModifierNames)
            if (jx::equalsIgnoreCase(part, modifier.name)) bits |= modifier.bit;
        if (end == std::string_view::npos) break;
        token = token.substr(end + 1);
    }
    return bits;
}

// One-character tokens never reach the name table, so "+" is the plus key here, although
// parseModifiers treats it as a separator.
int32_t parseKeyName(std::string_view token) {
    if (token.size() == 1) return singleCharacterKey(token[0]);
    for (const NamedKey& key : kKeyNames)
        if (jx::equalsIgnoreCase(token, key.name)) return key.code;
    return 0;
}

void appendJsonString(ByteBuffer& out, std::string_view text) {
    out.append("\"", 1);
    appendJsonEscaped(out, text);
    out.append("\"", 1);
}

// Copies unescaped stretches in one piece. For a"b the quote at index 1 first flushes "a", then
// the escape is written and plain moves to 2; the final flush adds "b".
void appendJsonEscaped(ByteBuffer& out, std::string_view text) {
    size_t plain = 0; // start of the run of bytes copied unchanged
    auto flush = [&](size_t end) {
        if (end > plain) out.append(text.data() + plain, int32_t(end - plain));
    };
    for (size_t at = 0; at < text.size(); ++at) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
        // bytes below.
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const char* escape = nullptr;
        switch (c) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case 0x08:
            escape = "\\b";
            break;
        case 0x0C:
            escape = "\\f";
            break;
        case 0x0A:
            escape = "\\n";
            break;
        case 0x0D:
            escape = "\\r";
            break;
        case 0x09:
            escape = "\\t";
            break;
        default:
            break;
        }
        if (!escape && c >= 0x20) continue;
        // The pending run must go out before the escape and before plain moves past this byte, or
        // text would be lost or out of order.
        flush(at);
        plain = at + 1;
        if (escape) {
            out.append(escape, 2);
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
        out.append(code, 6);
    }
    flush(text.size());
}

// With limit 2, "a" followed by a two-byte character is cut to "a". Reading text[end] is in range
// because the text is longer than limit here; a run of nothing but continuation bytes backs off to
// an empty view.
std::string_view cutAtUtf8Boundary(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back off continuation bytes (10xxxxxx) so the cut falls before the sequence they belong to.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace qz
