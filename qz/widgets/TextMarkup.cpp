// The four markup parsers. Plain bytes are copied in spans (one append per stretch between markup); the
// bbcode and discord style stacks live in the thread's scratch arena.
#include "qz/widgets/TextMarkup.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "jx/StringBuilder.h"

#include <cstring>

namespace qz {

namespace {

constexpr size_t kMarkupStackStart = 16;
constexpr int32_t kAnsiMaxParams = 8;
// Capping after every digit prevents overflow: the largest intermediate value is 99999 * 10 + 9 =
// 999999.
constexpr int32_t kAnsiValueCap = 99999;

uint8_t markupFoldAscii(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}

// Only the first argument is folded, so the second must already be lower case.
bool markupEqualsFolded(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (markupFoldAscii(uint8_t(a[i])) != uint8_t(lowerB[i])) return false;
    return true;
}

// The display text under construction and the flush rule shared by every parser: raw bytes since
// `copyFrom` are pending and appended in one go when markup comes.
class MarkupOutput {
public:
    // The raw text is viewed, not copied, and must outlive this object. The display text only ever
    // takes bytes from it, so reserving its size is enough. Earlier contents of `runs` are dropped
    // here.
    MarkupOutput(std::string_view raw, std::vector<StyleRun>& runs) : raw_(raw), runs_(runs) {
        runs_.clear();
        text_.reserve(raw.size());
    }
    // Appends the pending raw bytes before `at`.
    void copyUpTo(size_t at) {
        if (at > copyFrom_) text_.append(raw_.data() + copyFrom_, at - copyFrom_);
        copyFrom_ = at;
    }
    // Markup at raw[at, at + length): ends the current run with `style` when it holds bytes.
    void markup(size_t at, size_t length, const StyleRun& style) {
        // The pending bytes have to be appended before the flush, which takes the run's end from
        // the text's size. The style passed in is the one in force before this markup.
        copyUpTo(at);
        flush(style);
        copyFrom_ = at + length;
    }
    // Drops raw[at, at + length) without ending the run (an escape's backslash).
    void skip(size_t at, size_t length) {
        copyUpTo(at);
        copyFrom_ = at + length;
    }
    void finish(const StyleRun& style, jx::ImmutableString& display) {
        copyUpTo(raw_.size());
        flush(style);
        display = text_.toString();
    }

private:
    // Runs are byte ranges of the display text, not of the raw text, and follow one another
    // without gaps, plain stretches included. BBCode "a[b]bc[/b]" gives 0 to 1 plain and 1 to 3
    // bold. Markup with nothing between adds no run.
    void flush(const StyleRun& style) {
        const int32_t end = int32_t(text_.size());
        if (end > runStart_) {
            StyleRun run = style;
            run.start = runStart_;
            run.end = end;
            runs_.push_back(run);
        }
        runStart_ = end;
    }

    std::string_view raw_;
    std::vector<StyleRun>& runs_;
    jx::StringBuilder text_;
    size_t copyFrom_ = 0;
    int32_t runStart_ = 0;
};

// The style is the whole accumulated style at that depth, not just the change its markup made, so
// going back is a matter of dropping entries.
struct MarkupStackEntry {
    StyleRun style;
    int32_t kind = 0;
};

// Bottom entry plain and never removed.
class MarkupStyleStack {
public:
    MarkupStyleStack() : entries_(jx::Arena::current()) {
        entries_.reserve(kMarkupStackStart);
        entries_.push_back({});
    }
    const StyleRun& top() const { return entries_.back().style; }
    void push(const StyleRun& style, int32_t kind) {
        // Grows by half when full, from 16 to 24 for example.
        if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + entries_.size() / 2);
        entries_.push_back({style, kind});
    }
    // Removes the nearest entry of `kind` above the bottom and every entry above it; false when none.
    bool closeKind(int32_t kind) {
        // The loop stops above index 0, so top() is valid at any time. Entries opened inside the
        // closed one go with it: after "[b][i]x[/b]", the italic has ended as well.
        for (size_t i = entries_.size() - 1; i >= 1; --i) {
            if (entries_[i].kind != kind) continue;
            entries_.resize(i);
            return true;
        }
        return false;
    }

private:
    ScratchVector<MarkupStackEntry> entries_;
};

// Kinds 1 to 4 mean the same in BBCode and Discord text. Kind 5 is bold with italic only for
// Discord; BBCode uses it for colour and must not pass it here.
void markupSetFlagOfKind(StyleRun& s, int32_t kind) {
    switch (kind) {
    case 1:
        s.bold = 1;
        break;
    case 2:
        s.italic = 1;
        break;
    case 3:
        s.underline = 1;
        break;
    case 4:
        s.strike = 1;
        break;
    case 5:
        s.bold = 1, s.italic = 1;
        break;
    default:
        break;
    }
}

struct BBCodeNamedColour {
    const char* name;
    uint32_t colour;
};
// Colours are stored as 0xAABBGGRR, so red is 0xff0000ff. Names must be lower case, because only
// the text's side is folded in the comparison.
constexpr BBCodeNamedColour kBBCodeColours[] = {
    {"black", 0xff000000u},     {"white", 0xffffffffu},      {"red", 0xff0000ffu},
    {"green", 0xff00ff00u},     {"blue", 0xffff0000u},       {"yellow", 0xff00ffffu},
    {"orange", 0xff00a5ffu},    {"purple", 0xff800080u},     {"magenta", 0xffff00ffu},
    {"cyan", 0xffffff00u},      {"aqua", 0xffffff00u},       {"gray", 0xff808080u},
    {"grey", 0xff808080u},      {"darkgray", 0xff404040u},   {"dark_gray", 0xff404040u},
    {"lightgray", 0xffc0c0c0u}, {"light_gray", 0xffc0c0c0u},
};

// Indexed by the code's hex digit: "c" is entry 12, 0xff5555ff.
constexpr uint32_t kMinecraftColours[16] = {
    0xff000000u, 0xffaa0000u, 0xff00aa00u, 0xffaaaa00u, 0xff0000aau, 0xffaa00aau, 0xff00aaffu, 0xffaaaaaau,
    0xff555555u, 0xffff5555u, 0xff55ff55u, 0xffffff55u, 0xff5555ffu, 0xffff55ffu, 0xff55ffffu, 0xffffffffu,
};

// SGR 30-37 and 90-97.
constexpr uint32_t kAnsiColours[8] = {0xff000000u, 0xff0000aau, 0xff00aa00u, 0xff00aaaau,
                                      0xffaa0000u, 0xffaa00aau, 0xffaaaa00u, 0xffaaaaaau};
constexpr uint32_t kAnsiBrightColours[8] = {0xff555555u, 0xff5555ffu, 0xff55ff55u, 0xff55ffffu,
                                            0xffff5555u, 0xffff55ffu, 0xffffff55u, 0xffffffffu};

void markupSetColour(StyleRun& s, uint32_t colour) {
    s.hasColour = 1;
    s.colour = colour;
}

void markupClearColour(StyleRun& s) {
    s.hasColour = 0;
    s.colour = 0;
}

// The first `byte` at or after `from`, npos when none: one memchr, so plain stretches are skipped fast.
size_t markupFindByte(std::string_view raw, size_t from, uint8_t byte) {
    // Callers may step past the end of the text, and this check keeps the size subtraction from
    // wrapping.
    if (from >= raw.size()) return std::string_view::npos;
    const void* found = std::memchr(raw.data() + from, byte, raw.size() - from);
    return found ? size_t(static_cast<const char*>(found) - raw.data()) : std::string_view::npos;
}

int markupHexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Changes the style in place, so codes add up until one clears them. Unknown codes leave it as it
// is.
void applyAnsiCode(StyleRun& s, int32_t code) {
    // 30-37 and 90-97: the last digit picks the colour of the plain or the bright table.
    const uint32_t* colours = code >= 30 && code <= 37   ? kAnsiColours
                              : code >= 90 && code <= 97 ? kAnsiBrightColours
                                                         : nullptr;
    if (colours) {
        // Both ranges begin at a multiple of ten, so the remainder is the index: 33 gives 3 and 97
        // gives 7.
        markupSetColour(s, colours[code % 10]);
        return;
    }
    switch (code) {
    case 0:
        s = StyleRun{};
        break;
    case 1:
        s.bold = 1;
        break;
    case 3:
        s.italic = 1;
        break;
    case 4:
        s.underline = 1;
        break;
    case 9:
        s.strike = 1;
        break;
    case 22:
        s.bold = 0;
        break;
    case 23:
        s.italic = 0;
        break;
    case 24:
        s.underline = 0;
        break;
    case 29:
        s.strike = 0;
        break;
    case 39:
        markupClearColour(s);
        break;
    default:
        break;
    }
}

} // namespace

// Expects a code already in lower case. The result says whether the code is known and so vanishes
// from the display text, not whether the style changed.
bool applyMinecraftCode(StyleRun& s, uint8_t code) {
    const int hex = code >= '0' && code <= '9'   ? code - '0'
                    : code >= 'a' && code <= 'f' ? code - 'a' + 10
                                                 : -1;
    if (hex >= 0) {
        // A colour code also clears bold, italic and the other flags, so formatting lasts only
        // when it comes after the colour.
        s = StyleRun{};
        markupSetColour(s, kMinecraftColours[hex]);
        return true;
    }
    switch (code) {
    case 'k':
        // Accepted without a change of style, so that its bytes are still removed from the text.
        return true;
    case 'l':
        s.bold = 1;
        return true;
    case 'm':
        s.strike = 1;
        return true;
    case 'n':
        s.underline = 1;
        return true;
    case 'o':
        s.italic = 1;
        return true;
    case 'r':
        s = StyleRun{};
        return true;
    default:
        return false;
    }
}

void parseMinecraftText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs) {
    MarkupOutput out(raw, runs);
    StyleRun style;
    const char* p = raw.data();
    const size_t n = raw.size();
    // The section sign is the two bytes C2 A7 in UTF-8. The search stops at each C2, which may
    // also begin other characters.
    for (size_t i = 0; (i = markupFindByte(raw, i, 0xC2)) != std::string_view::npos;) {
        if (i + 2 < n && uint8_t(p[i + 1]) == 0xA7) {
            // The code is tried on a copy because the finished run still needs the old style, and
            // an unknown code must change nothing.
            StyleRun next = style;
            if (applyMinecraftCode(next, markupFoldAscii(uint8_t(p[i + 2])))) {
                out.markup(i, 3, style);
                style = next;
                i += 3;
                continue;
            }
            i += 2; // the section sign stays; its byte after is read normally
            continue;
        }
        ++i;
    }
    // The last style holds to the end of the text.
    out.finish(style, display);
}

std::optional<uint32_t> parseHexColor7(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    uint32_t rgb[3];
    for (int k = 0; k < 3; ++k) {
        const int hi = markupHexDigit(uint8_t(text[size_t(1 + 2 * k)])),
                  lo = markupHexDigit(uint8_t(text[size_t(2 + 2 * k)]));
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[k] = uint32_t(hi * 16 + lo);
    }
    // The digits come as red, green, blue but are packed with red lowest and full alpha: "#ff8000"
    // gives 255, 128 and 0, hence 0xff0080ff.
    return 0xff000000u + rgb[2] * 65536u + rgb[1] * 256u + rgb[0];
}

namespace {

// The tag between text[open] == '[' and text[close] == ']'.
std::optional<BBCodeTag> bbcodeTagBetween(std::string_view text, size_t open, size_t close) {
    std::string_view content = text.substr(open + 1, close - open - 1);
    if (content.empty()) return std::nullopt;
    BBCodeTag tag;
    tag.length = int32_t(close - open + 1);
    // The order fixes the kinds: a name's index plus one is the tag's kind, so "b" is 1 and
    // "color" is 5.
    static constexpr std::string_view kNames[] = {"b", "i", "u", "s", "color"};
    if (content[0] == '/') {
        content.remove_prefix(1);
        for (int k = 0; k < 5; ++k)
            if (markupEqualsFolded(content, kNames[k])) {
                tag.kind = k + 1;
                tag.closing = true;
                return tag;
            }
        return std::nullopt;
    }
    // Stops before "color", which opens only with a value; "[color]" stays text.
    for (int k = 0; k < 4; ++k)
        if (markupEqualsFolded(content, kNames[k])) {
            tag.kind = k + 1;
            return tag;
        }
    if (content.size() < 6 || !markupEqualsFolded(content.substr(0, 6), "color=")) return std::nullopt;
    const std::string_view value = content.substr(6);
    tag.kind = 5;
    tag.hasColour = true;
    if (const std::optional<uint32_t> hex = parseHexColor7(value)) {
        tag.colour = *hex;
        return tag;
    }
    for (const BBCodeNamedColour& c : kBBCodeColours)
        if (markupEqualsFolded(value, c.name)) {
            tag.colour = c.colour;
            return tag;
        }
    // An unknown colour name rejects the whole tag, so it remains visible.
    return std::nullopt;
}

} // namespace

std::optional<BBCodeTag> parseBBCodeTag(std::string_view text, size_t open) {
    if (open >= text.size() || text[open] != '[') return std::nullopt;
    const size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return bbcodeTagBetween(text, open, close);
}

void parseBBCodeText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs) {
    MarkupOutput out(raw, runs);
    MarkupStyleStack stack;
    // The next "]" at or after the current position, so that a text of many "[" stays one linear pass.
    size_t close = 0;
    bool closeKnown = false;
    for (size_t i = 0; (i = markupFindByte(raw, i, '[')) != std::string_view::npos;) {
        // The known bracket is reused until the position passes it. In "[[b]x" the first "[" finds
        // the "]" at 3 and fails on the content "[b"; the second, at 1, uses the same "]" and
        // gives a bold tag.
        if (!closeKnown || (close != std::string_view::npos && close <= i)) {
            close = raw.find(']', i + 1);
            closeKnown = true;
        }
        if (close == std::string_view::npos) break; // no tag can end anywhere after here
        const std::optional<BBCodeTag> tag = bbcodeTagBetween(raw, i, close);
        if (!tag) {
            // Moves by one byte only, since a real tag may begin inside the rejected one.
            ++i;
            continue;
        }
        // Must come before the stack changes, because the text so far belongs to the style still
        // on top.
        out.markup(i, size_t(tag->length), stack.top());
        if (tag->closing) {
            // A closing tag without an open partner changes no style, yet its text has already
            // been removed.
            stack.closeKind(tag->kind);
        } else {
            // Starts from the current style, so nested tags add up: italic inside bold is both.
            StyleRun next = stack.top();
            if (tag->kind == 5)
                markupSetColour(next, tag->colour);
            else
                markupSetFlagOfKind(next, tag->kind);
            stack.push(next, tag->kind);
        }
        i += size_t(tag->length);
    }
    out.finish(stack.top(), display);
}

void parseDiscordText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs) {
    MarkupOutput out(raw, runs);
    MarkupStyleStack stack;
    const size_t n = raw.size();
    // Reads past the end give a zero byte, so looking ahead needs no separate bounds check.
    auto at = [&](size_t k) { return k < n ? raw[k] : '\0'; };
    size_t i = 0;
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            const char e = at(i + 1);
            if (i + 1 < n && (e == '*' || e == '_' || e == '~' || e == '\\')) {
                // The escaped byte is copied with the plain bytes that follow it.
                out.skip(i, 1);
                // Steps over the escaped byte too, so it isn't read as markup: "\*a" displays "*a"
                // with no italic.
                i += 2;
                continue;
            }
            // Before any other byte the backslash is ordinary text and stays.
            ++i;
            continue;
        }
        int32_t kind = 0, length = 0;
        // Longer markers are tested first, or "***" would be taken as "**" and then "*".
        if (c == '*' && at(i + 1) == '*' && at(i + 2) == '*' && i + 2 < n)
            kind = 5, length = 3;
        else if ((c == '*' || c == '_') && i + 1 == n)
            kind = 2, length = 1;
        else if (c == '*' && at(i + 1) == '*' && i + 1 < n)
            kind = 1, length = 2;
        else if (c == '*')
            kind = 2, length = 1;
        else if (c == '_' && at(i + 1) == '_' && i + 1 < n)
            kind = 3, length = 2;
        else if (c == '_')
            kind = 2, length = 1;
        else if (c == '~' && at(i + 1) == '~' && i + 1 < n)
            kind = 4, length = 2;
        if (kind == 0) {
            ++i;
            continue;
        }
        out.markup(i, size_t(length), stack.top());
        // The same marker opens and closes: it ends the nearest open entry of its kind, or opens
        // one when there is none. "*" and "_" share kind 2, so either closes the other. "***" is a
        // kind of its own, which "**" doesn't close.
        if (!stack.closeKind(kind)) {
            StyleRun next = stack.top();
            markupSetFlagOfKind(next, kind);
            stack.push(next, kind);
        }
        i += size_t(length);
    }
    // Markers left open keep their style up to the end of the text.
    out.finish(stack.top(), display);
}

void parseAnsiText(std::string_view raw, jx::ImmutableString& display, std::vector<StyleRun>& runs) {
    MarkupOutput out(raw, runs);
    StyleRun style;
    const char* p = raw.data();
    const size_t n = raw.size();
    for (size_t i = 0; (i = markupFindByte(raw, i, 0x1B)) != std::string_view::npos;) {
        if (i + 1 >= n || p[i + 1] != '[') {
            ++i;
            continue;
        }
        // Only the first `count` entries are ever set and read.
        int32_t params[kAnsiMaxParams];
        int32_t count = 0, value = 0;
        size_t k = i + 2;
        bool styled = false;
        for (; k < n; ++k) {
            const char c = p[k];
            if (c >= '0' && c <= '9') {
                value = std::min(kAnsiValueCap, value * 10 + (c - '0'));
                continue;
            }
            if (c != ';' && c != 'm') break;
            // Parameters after the eighth are still scanned but dropped. An empty one counts as 0,
            // so "m" straight after the bracket gives a single 0 and resets the style.
            if (count < kAnsiMaxParams) params[count++] = value;
            value = 0;
            if (c == 'm') {
                styled = true;
                break;
            }
        }
        if (!styled) {
            // Not a style: its bytes up to and including the one that ended it stay as text.
            i = k < n ? k + 1 : n;
            continue;
        }
        // Ends the run with the old style first; then the codes apply from left to right, so
        // "1;31" gives bold and then red, while "1;0" ends plain.
        out.markup(i, k + 1 - i, style);
        for (int32_t q = 0; q < count; ++q)
            applyAnsiCode(style, params[q]);
        i = k + 1;
    }
    out.finish(style, display);
}

void parseMarkupText(TextFormatType format, std::string_view raw, jx::ImmutableString& display,
                     std::vector<StyleRun>& runs) {
    switch (format) {
    case TextFormatType::Minecraft:
        parseMinecraftText(raw, display, runs);
        return;
    case TextFormatType::Bbcode:
        parseBBCodeText(raw, display, runs);
        return;
    case TextFormatType::Discord:
        parseDiscordText(raw, display, runs);
        return;
    case TextFormatType::Ansi:
        parseAnsiText(raw, display, runs);
        return;
    default:
        // The parsers clear `runs` through MarkupOutput; this path has to do it itself, or a
        // reused vector would keep old runs. The text is passed on unchanged, without any run.
        runs.clear();
        display = jx::ImmutableString::fromView(raw);
        return;
    }
}

} // namespace qz
