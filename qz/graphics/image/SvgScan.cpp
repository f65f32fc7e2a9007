// The gradient and text pre-scans of raw SVG text.
#include "qz/graphics/image/SvgScan.h"

#include "jx/Color.h"

#include <cstring>

namespace qz {

namespace {

// Finds tags in raw SVG text by plain substring search, builds no tree, and fills flat lists of
// gradients and text runs. The gradient scan has to run first, because the text scan turns url()
// fills into indexes into its list. The text scan walks from '<' to '<' with a stack of open group
// classes and a depth of open containers, reads each drawn text tag into a run, and starts every
// tspan from a copy of that run. Strings go into one shared pool, and runs hold offsets instead of
// pointers because the pool may move as it grows.
bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of attribute `name` inside a tag, or an empty view when absent or empty.
std::string_view findAttribute(std::string_view tag, std::string_view name) {
    // A hit counts only at the start of the tag or after whitespace. Looking for "x" in text
    // dx="2" x="5" skips the x inside "text" and the one in "dx", then returns 5.
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        if (at > 0 && !isTagSpace(tag[at - 1])) continue;
        size_t i = at + name.size();
        while (i < tag.size() && isTagSpace(tag[i]))
            ++i;
        // A longer name that begins with this one ends up here: for "fill" in fill-opacity the
        // next character is '-', so the search goes on.
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && isTagSpace(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const char quote = tag[i++];
        const size_t close = tag.find(quote, i);
        // Without a closing quote the value runs to the end of the tag. The view points into the
        // tag's text and is valid only as long as that is.
        return tag.substr(i, (close == std::string_view::npos ? tag.size() : close) - i);
    }
    return {};
}

uint32_t hexColor(std::string_view value) {
    jx::Color color;
    jx::tryParseHexColor(value, color);
    return color.toWord();
}

// True when `at` starts `word` followed (before `end`) by whitespace, '/' or '>' (or only whitespace
// and '>' when `allowSlash` is false).
bool startsElement(const char* at, const char* end, std::string_view word, bool allowSlash = true) {
    // The <= demands at least one byte after the word, so reading next stays before end. Checking
    // that byte keeps "text" from matching textPath and "g" from matching glyph.
    if (size_t(end - at) <= word.size() || std::memcmp(at, word.data(), word.size()) != 0) return false;
    const char next = at[word.size()];
    return isTagSpace(next) || next == '>' || (allowSlash && next == '/');
}

bool endsSelfClosing(const char* tagStart, const char* close) {
    return close > tagStart && close[-1] == '/';
}

// Returns end when nothing is found, so callers can use the result directly as the end of a body;
// findChar signals the same case with null.
const char* findText(const char* from, const char* end, std::string_view needle) {
    if (from >= end) return end;
    const std::string_view hay(from, size_t(end - from));
    const size_t at = hay.find(needle);
    return at == std::string_view::npos ? end : from + at;
}

const char* findChar(const char* from, const char* end, char c) {
    const void* at = from < end ? std::memchr(from, c, size_t(end - from)) : nullptr;
    return at ? static_cast<const char*>(at) : nullptr;
}

int32_t appendToPool(SvgStringPool& pool, std::string_view text) {
    const auto offset = int32_t(pool.size());
    pool.insert(pool.end(), text.begin(), text.end());
    return offset;
}

// Picks the shortest form by range. U+20AC takes the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C,
// giving E2 82 AC. numericReference has already ruled out surrogates and values above 0x10FFFF, so
// four bytes are enough.
void appendUtf8(SvgStringPool& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// A numeric character reference's code point (the text after "#"), or 0 when it is no valid one.
uint32_t numericReference(std::string_view body) {
    int base = 10;
    // The x prefix selects hexadecimal: "x41" gives 4 * 16 + 1 = 65, while "65" gives the same
    // code point in decimal.
    if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) return 0;
    uint32_t cp = 0;
    for (char c : body) {
        int digit;
        if (isDigit(c))
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // At most 0x10FFFF enters this step, so even times 16 plus 15 it is 0x10FFFFF and fits in
        // 32 bits.
        cp = cp * uint32_t(base) + uint32_t(digit);
        if (cp > 0x10FFFF) // also stops long digit runs before they overflow
            return 0;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return cp;
}

void readGradientStops(const char* body, const char* bodyEnd, SvgGradientInfo& g) {
    const char* at = body;
    // The bound is the size of g.stops; further stops are ignored.
    while (g.stopCount < 8) {
        at = findText(at, bodyEnd, "<stop");
        if (at >= bodyEnd) return;
        // A longer element name that only begins with "stop" is passed by moving one byte on and
        // searching again.
        if (!startsElement(at + 1, bodyEnd, "stop")) {
            ++at;
            continue;
        }
        const char* close = findChar(at, bodyEnd, '>');
        // A last stop without its '>' is still read, with the body's end as its end, and then ends
        // the loop below.
        const std::string_view tag(at, size_t((close ? close : bodyEnd) - at));
        SvgGradientInfo::Stop& stop = g.stops[g.stopCount++];
        const std::string_view offset = findAttribute(tag, "offset");
        stop.offset = svgParseNumberSlice(offset, 0.0f);
        // "50%" parses as 50, because the number stops at '%', and becomes 0.5.
        if (offset.find('%') != std::string_view::npos) stop.offset *= 0.01f;
        stop.color = hexColor(findAttribute(tag, "stop-color"));
        const std::string_view opacity = findAttribute(tag, "stop-opacity");
        if (!opacity.empty()) {
            const float o = svgParseNumberSlice(opacity, 1.0f);
            // Opacity replaces only the top byte, which is alpha in 0xAABBGGRR. An opacity of 0.5
            // gives int(127.5 + 0.5) = 128, or 0x80.
            stop.color = (stop.color & 0x00ffffffu) | (uint32_t(int(o * 255.0f + 0.5f)) << 24);
        }
        if (!close) return;
        at = close + 1;
    }
}

// Decodes `content` into the pool as the run's text; appends the run when that added a byte.
void addRun(SvgTextRun run, std::string_view content, SvgStringPool& pool, std::vector<SvgTextRun>& runs) {
    // The run arrives by value, so the text range set below never reaches the caller's copy. An
    // unfilled or empty run leaves the pool untouched.
    if (!run.hasFill || content.empty()) return;
    const size_t before = pool.size();
    svgDecodeEntities(content, pool);
    if (pool.size() == before) return;
    run.textOffset = int32_t(before);
    run.textLength = int32_t(pool.size() - before);
    runs.push_back(run);
}

void scanTextBody(const SvgTextRun& textRun, const char* body, const char* bodyEnd, SvgStringPool& pool,
                  std::vector<SvgTextRun>& runs, const std::vector<SvgGradientInfo>& gradients) {
    // Without a tspan the whole body is one run. Otherwise only the contents of the tspans become
    // runs.
    if (findText(body, bodyEnd, "<tspan") >= bodyEnd) {
        addRun(textRun, std::string_view(body, size_t(bodyEnd - body)), pool, runs);
        return;
    }
    const char* at = body;
    for (;;) {
        at = findText(at, bodyEnd, "<tspan");
        if (at >= bodyEnd) return;
        // With allowSlash false a bare <tspan/> is not taken as an element; it has no text to add.
        if (!startsElement(at + 1, bodyEnd, "tspan", false)) {
            ++at;
            continue;
        }
        const char* close = findChar(at, bodyEnd, '>');
        if (!close) return;
        const bool empty = endsSelfClosing(at, close);
        const char* content = close + 1;
        // A self-closing tspan gets empty content, which addRun drops. One without an end tag
        // reaches to the end of the text body.
        const char* contentEnd = empty ? content : findText(content, bodyEnd, "</tspan>");
        // Each tspan starts from the text element's values and not from the previous tspan's, so
        // shifts do not add up between siblings. With the text at x 12, two tspans with dx="3"
        // both start at 15.
        SvgTextRun run = textRun;
        svgReadTextAttributes(std::string_view(at, size_t(close - at)), run, pool, gradients);
        addRun(run, std::string_view(content, size_t(contentEnd - content)), pool, runs);
        at = contentEnd < bodyEnd ? contentEnd + 1 : bodyEnd;
    }
}

} // namespace

float svgParseNumberSlice(std::string_view text, float fallback) {
    size_t i = 0;
    while (i < text.size() && (isTagSpace(text[i]) || text[i] == '\f' || text[i] == '\v'))
        ++i;
    float sign = 1.0f;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) sign = text[i++] == '-' ? -1.0f : 1.0f;
    bool digits = false;
    double value = 0.0;
    // digits is set in the loop's step, so only after a digit was consumed. That is how "-" or "."
    // alone ends in the fallback, while ".5" gives 0.5 and "12px" gives 12.
    for (; i < text.size() && isDigit(text[i]); ++i, digits = true)
        value = value * 10.0 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && isDigit(text[i]); ++i, scale *= 0.1, digits = true)
            value += (text[i] - '0') * scale;
    }
    return digits ? sign * float(value) : fallback;
}

int svgContainerTagLength(const char* at, const char* end) {
    static constexpr std::string_view kContainers[] = {"defs", "symbol", "clipPath", "mask", "pattern"};
    // startsElement has checked that a byte follows the name, so a caller that gets a length above
    // 0 may read the character right after it.
    for (std::string_view name : kContainers)
        if (startsElement(at, end, name)) return int(name.size());
    return 0;
}

void svgDecodeEntities(std::string_view text, SvgStringPool& out) {
    struct Named {
        std::string_view name;
        char value;
    };
    static constexpr Named kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const size_t semi = text.find(';', i + 1);
        // At most 11 characters may stand between '&' and ';', which keeps a stray '&' from
        // pairing with a distant semicolon. The reference &#x10FFFF; needs 8.
        if (semi != std::string_view::npos && semi - i <= 12) {
            const std::string_view body = text.substr(i + 1, semi - i - 1);
            bool decoded = false;
            if (!body.empty() && body[0] == '#') {
                if (const uint32_t cp = numericReference(body.substr(1))) {
                    appendUtf8(out, cp);
                    decoded = true;
                }
            } else {
                for (const Named& n : kNamed) {
                    if (body == n.name) {
                        out.push_back(n.value);
                        decoded = true;
                        break;
                    }
                }
            }
            if (decoded) {
                // Scanning resumes after the semicolon, so decoded output is not decoded again:
                // "&amp;lt;" becomes "&lt;" and stays so.
                i = semi + 1;
                continue;
            }
        }
        // Only the '&' itself is copied, and the text after it is scanned as usual. In "a & b &lt;
        // c" the first '&' stays and the later reference still becomes '<'.
        out.push_back('&');
        ++i;
    }
}

void svgReadTextAttributes(std::string_view tag, SvgTextRun& run, SvgStringPool& pool,
                           const std::vector<SvgGradientInfo>& gradients) {
    // The run's present values serve as fallbacks, so an absent attribute inherits from the
    // enclosing element. dx and dy come after x and y because they shift whichever position won:
    // x="10" dx="2" gives 12.
    run.x = svgParseNumberSlice(findAttribute(tag, "x"), run.x);
    run.y = svgParseNumberSlice(findAttribute(tag, "y"), run.y);
    run.x += svgParseNumberSlice(findAttribute(tag, "dx"), 0.0f);
    run.y += svgParseNumberSlice(findAttribute(tag, "dy"), 0.0f);
    run.fontSize = svgParseNumberSlice(findAttribute(tag, "font-size"), run.fontSize);
    // A spacing that is present but not numeric, such as "normal", resets to 0 and does not
    // inherit.
    if (const std::string_view spacing = findAttribute(tag, "letter-spacing"); !spacing.empty())
        run.letterSpacing = svgParseNumberSlice(spacing, 0.0f);
    if (const std::string_view anchor = findAttribute(tag, "text-anchor"); !anchor.empty())
        run.textAnchor = anchor == "middle" ? 1 : (anchor == "end" ? 2 : 0);
    if (const std::string_view style = findAttribute(tag, "font-style"); !style.empty())
        run.italic = style == "italic" || style == "oblique";
    if (const std::string_view weight = findAttribute(tag, "font-weight"); !weight.empty()) {
        // "normal" has no digits and so becomes 400; a parsed 0 also becomes 400 below.
        const int value = weight == "bold" ? 700 : int(svgParseNumberSlice(weight, 400.0f));
        run.fontWeight = int16_t(value == 0 ? 400 : value);
    }
    if (const std::string_view fill = findAttribute(tag, "fill"); !fill.empty()) {
        run.hasFill = fill != "none";
        // Any fill on this tag drops an inherited gradient, so a tspan with a plain colour inside
        // gradient-filled text is not drawn with that gradient.
        run.gradientIndex = -1;
        if (fill.size() > 5 && fill.substr(0, 5) == "url(#") {
            std::string_view id = fill.substr(5);
            // For "url(#a)" the text after the first five characters is "a)", and cutting at ')'
            // leaves "a".
            id = id.substr(0, id.find(')'));
            for (size_t i = 0; i < gradients.size(); ++i) {
                const SvgGradientInfo& g = gradients[i];
                // A gradient without stops has no colour to offer, so the search goes on to a
                // later one with the same id. When none matches, the earlier fillColor stays.
                if (id != g.id || g.stopCount < 1) continue;
                // The first stop's colour is set for both kinds. A radial gradient leaves the
                // index at -1, so the run has only that flat colour.
                run.fillColor = g.stops[0].color;
                if (!g.radial) run.gradientIndex = int16_t(i);
                break;
            }
        } else if (run.hasFill) {
            run.fillColor = hexColor(fill);
        }
    }
    if (const std::string_view family = findAttribute(tag, "font-family"); !family.empty()) {
        run.fontFamilyOffset = appendToPool(pool, family);
        run.fontFamilyLength = int32_t(family.size());
    }
}

void svgScanGradients(const char* text, int64_t length, std::vector<SvgGradientInfo>& out) {
    out.clear();
    if (!text || length < 1) return;
    const char* end = text + length;
    const char* at = text;
    for (;;) {
        at = findChar(at, end, '<');
        if (!at) return;
        ++at;
        // Both names have 14 letters, so one length serves both tests, and it is checked first to
        // keep memcmp inside the text. End tags do not match because they begin with '/'.
        const bool linear = size_t(end - at) >= 14 && std::memcmp(at, "linearGradient", 14) == 0;
        const bool radial = size_t(end - at) >= 14 && std::memcmp(at, "radialGradient", 14) == 0;
        if (!linear && !radial) continue;
        const char* close = findChar(at, end, '>');
        if (!close) return;
        const std::string_view tag(at, size_t(close - at));
        // Zeroing the whole struct keeps the id NUL-terminated after at most 39 bytes are copied,
        // and starts stopCount at 0, which readGradientStops relies on.
        SvgGradientInfo g{};
        g.x2 = 1.0f;
        g.y2 = 1.0f;
        const std::string_view id = findAttribute(tag, "id");
        const size_t idLength = id.size() < sizeof(g.id) - 1 ? id.size() : sizeof(g.id) - 1;
        if (idLength > 0) std::memcpy(g.id, id.data(), idLength);
        g.userSpace = findAttribute(tag, "gradientUnits") == "userSpaceOnUse";
        g.radial = radial;
        if (linear) {
            g.x1 = svgParseNumberSlice(findAttribute(tag, "x1"), 0.0f);
            g.y1 = svgParseNumberSlice(findAttribute(tag, "y1"), 0.0f);
            g.x2 = svgParseNumberSlice(findAttribute(tag, "x2"), g.userSpace ? 0.0f : 1.0f);
            g.y2 = svgParseNumberSlice(findAttribute(tag, "y2"), 0.0f);
        }
        const char* resume = close + 1;
        if (!endsSelfClosing(at, close)) {
            // Without an end tag the body reaches to the end of the text, and the scan ends after
            // this gradient.
            const char* bodyEnd = findText(resume, end, linear ? "</linearGradient" : "</radialGradient");
            readGradientStops(resume, bodyEnd, g);
            resume = bodyEnd;
        }
        // Fills look gradients up by id, so one without an id could not be referenced.
        if (g.id[0]) out.push_back(g);
        at = resume;
    }
}

void svgScanClasses(const char* text, int64_t length, std::vector<SvgTextRun>& runs, SvgStringPool& pool,
                    const std::vector<SvgGradientInfo>& gradients) {
    runs.clear();
    pool.clear();
    if (!text || length < 1) return;
    runs.reserve(32);
    pool.reserve(512);
    const char* end = text + length;
    // One entry for each open group, an empty view when it has no class, so that every </g> pops
    // the entry of its own group.
    std::vector<std::string_view> groupClasses;
    int depth = 0;
    const char* at = text;
    for (;;) {
        at = findChar(at, end, '<');
        if (!at) return;
        const char* name = at + 1;
        if (size_t(end - name) >= 3 && std::memcmp(name, "/g>", 3) == 0) {
            if (!groupClasses.empty()) groupClasses.pop_back();
            at = name + 3;
            continue;
        }
        if (name < end && *name == '/') {
            const int n = svgContainerTagLength(name + 1, end);
            // Only a container's end tag lowers the depth, and the test for 0 keeps a stray one
            // from making it negative.
            if (n > 0 && name[1 + n] == '>' && depth > 0) --depth;
            at = name;
            continue;
        }
        if (startsElement(name, end, "g")) {
            const char* close = findChar(name, end, '>');
            if (!close) return;
            // A self-closing group has no end tag to pop it, so it must not be pushed; containers
            // follow the same rule with depth.
            if (!endsSelfClosing(name, close))
                groupClasses.push_back(findAttribute(std::string_view(name, size_t(close - name)), "class"));
            at = close + 1;
            continue;
        }
        if (svgContainerTagLength(name, end) > 0) {
            const char* close = findChar(name, end, '>');
            if (!close) return;
            if (!endsSelfClosing(name, close)) ++depth;
            at = close + 1;
            continue;
        }
        if (!startsElement(name, end, "text")) {
            at = name;
            continue;
        }
        const char* close = findChar(name, end, '>');
        if (!close) return;
        const char* body = close + 1;
        const bool selfClosing = endsSelfClosing(name, close);
        const char* bodyEnd = selfClosing ? body : findText(body, end, "</text>");
        // The position moves past the whole element, 7 being the length of "</text>", before the
        // depth test, so a skipped text's body is not scanned for tags either.
        at = selfClosing ? body : (bodyEnd < end ? bodyEnd + 7 : end);
        // Text inside defs, symbol, clipPath, mask or pattern is not drawn where it stands, so it
        // yields no run.
        if (depth > 0) continue;
        SvgTextRun run;
        svgReadTextAttributes(std::string_view(name, size_t(close - name)), run, pool, gradients);
        // Taken after the attributes are read, because these may append a font family to the pool,
        // which would otherwise fall inside the class list.
        run.classListOffset = int32_t(pool.size());
        for (std::string_view classes : groupClasses) {
            if (classes.empty()) continue;
            // A space goes in only once this run's list has content. Groups with "a", no class and
            // "b c", from the outside in, give "a b c" with length 5.
            if (int32_t(pool.size()) > run.classListOffset) pool.push_back(' ');
            pool.insert(pool.end(), classes.begin(), classes.end());
        }
        run.classListLength = int32_t(pool.size()) - run.classListOffset;
        if (run.classListLength == 0) run.classListOffset = 0;
        // The class list and font family are stored once; the runs made from this element copy
        // their offsets and so share the bytes.
        scanTextBody(run, body, bodyEnd, pool, runs, gradients);
    }
}

} // namespace qz
