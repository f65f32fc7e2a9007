// Per-type field layouts drive the printer: f f32, i i32, u u32 decimal, x u32 hex, h u16, b byte,
// q u64 hex, p pointer. Variable-size payloads are decoded by hand.
#include "qz/graphics/render/CommandPrinter.h"

#include "qz/graphics/render/Context.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace pmw {
namespace {

// Turns recorded command bytes into text. printCommands walks a list's stream header by header and
// passes each payload to printCommand, which picks the layout by type number and runs a Reader
// over its field letters, or calls decodeByHand where the letters are null. Every read is checked
// against the payload's end, and a failed read makes printCommand drop the partial line and print
// the unknown form instead.
struct Layout {
    const char* name;
    const char* fields; // null: decoded by hand
};

// The type number is the index, so the entries must stay in the order of Cmd. A list that is too
// short would still compile and leave null names at its end. An empty string means the name alone
// is printed, unlike null. "xhh" reads 4 + 2 + 2 bytes, and payload bytes after the last field are
// ignored.
constexpr Layout kLayouts[kCommandTypeCount] = {
    {"BeginPath", ""},
    {"MoveTo", "ff"},
    {"LineTo", "ff"},
    {"BezierTo", "ffffff"},
    {"QuadTo", "ffff"},
    {"ArcTo", "fffff"},
    {"Arc", "fffffi"},
    {"Rect", "ffff"},
    {"RoundedRect", "fffff"},
    {"RoundedRectVarying", "ffffffff"},
    {"Circle", "fff"},
    {"Ellipse", "ffff"},
    {"Polyline", nullptr},
    {"ClosePath", ""},
    {"Fill", "xx"},
    {"FillPaint", "xhh"},
    {"FillImagePattern", "xxhh"},
    {"Stroke", "fxx"},
    {"StrokePaint", "fxhh"},
    {"StrokeImagePattern", "fxxhh"},
    {"StrokeDashed", "fxxffx"},
    {"StrokePaintDashed", "fxhhffx"},
    {"StrokeImagePatternDashed", "fxxhhffx"},
    {"AtlasImageNatural", "xffhh"},
    {"AtlasImage", "xffffhh"},
    {"AtlasImageRegion", "xffffffffhh"},
    {"AtlasNineSlice", "xffffhhhhhh"},
    {"AtlasNineSliceBorder", "xffffhhhhhh"},
    {"AtlasThreeSlice", "xffffhhhhh"},
    {"TextureNatural", "xhffb"},
    {"TextureImage", "xhffffh"},
    {"TextureRegion", "xhffffffffh"},
    {"TextureNineSlice", "xhffffhhhhh"},
    {"TextureNineSliceBorder", "xhffffhhhhh"},
    {"TextureThreeSlice", "xhffffhhhh"},
    {"TextureNineSliceSource", "xhffffhhhhhhhhhh"},
    {"Mesh", nullptr},
    {"FillRect", "ffffx"},
    {"StrokeRect", "ffffxf"},
    {"SpanStrip", nullptr},
    {"SpanStripPaint", nullptr},
    {"BoxShadow", "ffffffxufffff"},
    {"CustomDraw", "pqq"},
    {"BeginMask", "i"},
    {"EndMask", ""},
    {"PopMask", ""},
    {"PushRoundedClip", "ffffffff"},
    {"PopRoundedClip", ""},
    {"LinearGradient", "ffffxx"},
    {"LinearGradientStops", nullptr},
    {"BoxGradient", "ffffffxx"},
    {"RadialGradient", "ffffxx"},
    {"ImagePattern", "fffffh"},
    {"Save", ""},
    {"Restore", ""},
    {"ResetScissor", ""},
    {"SetScissor", "ffff"},
    {"IntersectScissor", "ffff"},
    {"MiterLimit", "f"},
    {"ResetTransform", ""},
    {"Scale", "ff"},
    {"Translate", "ff"},
    {"Rotate", "f"},
    {"Skew", "ff"},
    {"Transform", "ffffffu"},
    {"ViewBox", "ffff"},
    {"SetAlpha", "f"},
    {"MultiplyAlpha", "f"},
    {"SamplerFlags", "x"},
    {"CompositeOperation", "u"},
    {"BlendFactorPair", "uu"},
    {"BlendFactors", "uuuu"},
    {"GlyphRun", nullptr},
    {"Unused", ""},
    {"Unused", ""},
    {"BeginGroup", "ffffffffffqxuuiuhh"},
    {"EndGroup", ""},
    {"NestedList", "h"},
};

// Reads fields from a payload, refusing to read past its end.
class Reader {
public:
    // Borrows the payload; the bytes must outlive the reader.
    Reader(const uint8_t* payload, uint32_t size) : at_(payload), end_(payload + size) {}

    // Appends a space and the value. When the bytes run out, neither the text nor the read
    // position changes.
    bool field(char kind, std::string& out) {
        char text[48];
        switch (kind) {
        case 'f': {
            float v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "%g", double(v));
            break;
        }
        case 'i': {
            int32_t v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "%" PRId32, v);
            break;
        }
        case 'u': {
            uint32_t v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "%" PRIu32, v);
            break;
        }
        case 'x': {
            uint32_t v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "0x%08" PRIX32, v);
            break;
        }
        case 'h': {
            uint16_t v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "%u", unsigned(v));
            break;
        }
        case 'b': {
            uint8_t v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "%u", unsigned(v));
            break;
        }
        // Any letter without its own case also lands here and takes 8 bytes, so a wrong letter in
        // the table shifts the fields after it.
        default: { // 'q' and 'p': 8 bytes
            uint64_t v;
            if (!read(v)) return false;
            std::snprintf(text, sizeof(text), "0x%" PRIX64, v);
            break;
        }
        }
        out += ' ';
        out += text;
        return true;
    }

    // Stops at the first field that does not fit, leaving the earlier ones in the text.
    bool fields(const char* kinds, std::string& out) {
        for (const char* k = kinds; *k; ++k)
            if (!field(*k, out)) return false;
        return true;
    }

    template <typename T>
    bool read(T& value) {
        // The position never passes the end, so the difference is never negative and the cast is
        // exact.
        if (uint64_t(end_ - at_) < sizeof(T)) return false;
        // Fields are packed without padding: in "xhff" the first float lies at offset 6, which is
        // not aligned for a direct load.
        std::memcpy(&value, at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }

    // n repetitions of a field group, after checking they all fit.
    bool repeat(uint32_t n, const char* kinds, uint32_t groupBytes, std::string& out) {
        // The product is taken in 64 bits, because 0x20000000 groups of 8 bytes would wrap to 0 in
        // 32. A count that is too large fails here before any item is printed. groupBytes must
        // equal the size of the letters in `kinds`.
        if (uint64_t(n) * groupBytes > uint64_t(end_ - at_)) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!fields(kinds, out)) return false;
        return true;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

// Handles the types whose length depends on a count in the payload. Text added before a failure
// stays in `out`, and the caller throws it away.
bool decodeByHand(uint32_t type, Reader& r, const uint8_t* data, uint32_t dataSize, std::string& out) {
    uint32_t n = 0;
    switch (Cmd(type)) {
    case Cmd::Polyline:
        if (!r.read(n)) return false;
        out += " points " + std::to_string(n);
        return r.repeat(n, "ff", 8, out);
    // Four arrays follow one another, each behind its own count, so each must be read to find the
    // next. Three vertices, no uv, no colours and three indices take 28 + 4 + 4 + 10 bytes, and
    // the texture brings it to 48.
    case Cmd::Mesh: {
        uint32_t uvCount = 0, colorCount = 0, indexCount = 0;
        if (!r.read(n)) return false;
        out += " vertices " + std::to_string(n);
        if (!r.repeat(n, "ff", 8, out) || !r.read(uvCount)) return false;
        out += " uv " + std::to_string(uvCount);
        if (!r.repeat(uvCount, "ff", 8, out) || !r.read(colorCount)) return false;
        out += " colors " + std::to_string(colorCount);
        if (!r.repeat(colorCount, "x", 4, out) || !r.read(indexCount)) return false;
        out += " indices " + std::to_string(indexCount);
        if (!r.repeat(indexCount, "h", 2, out)) return false;
        out += " texture";
        return r.field('h', out);
    }
    case Cmd::SpanStrip:
    case Cmd::SpanStripPaint:
        if (!r.read(n)) return false;
        out += " spans " + std::to_string(n);
        // The fixed fields come after the spans, so they can only be found once the spans have
        // been read.
        return r.repeat(n, "ff", 8, out) && r.fields(Cmd(type) == Cmd::SpanStrip ? "ffxxu" : "ffhhu", out);
    case Cmd::LinearGradientStops:
        if (!r.fields("ffff", out) || !r.read(n)) return false;
        out += " stops " + std::to_string(n);
        // One more word lies between the count and the stops and is printed before them.
        return r.field('u', out) && r.repeat(n, "xf", 8, out);
    // The payload carries only an offset and a count; the glyphs themselves are in the list's data
    // area, 8 bytes each.
    case Cmd::GlyphRun: {
        uint32_t offset = 0;
        if (!r.fields("pffx", out) || !r.read(offset) || !r.read(n)) return false;
        out += " glyphs " + std::to_string(n);
        // Three glyphs at offset 16 need at least 40 bytes of data. Once this holds, n * 8 below
        // fits in 32 bits.
        if (!data || uint64_t(offset) + uint64_t(n) * 8 > dataSize) return false;
        Reader glyphs(data + offset, n * 8);
        return glyphs.repeat(n, "fhh", 8, out);
    }
    default:
        return false;
    }
}

} // namespace

const char* commandName(uint32_t type) {
    return type < kCommandTypeCount ? kLayouts[type].name : "?";
}

// Type 1 with the floats 1 and 2.5 prints "MoveTo 1 2.5"; with only 4 payload bytes it prints "?1
// size 4".
std::string printCommand(uint32_t type, const uint8_t* payload, uint32_t size, const uint8_t* data,
                         uint32_t dataSize) {
    std::string line = commandName(type);
    Reader reader(payload, size);
    const bool known = type < kCommandTypeCount;
    const bool decoded = known && (kLayouts[type].fields ? reader.fields(kLayouts[type].fields, line)
                                                         : decodeByHand(type, reader, data, dataSize, line));
    if (decoded) return line;
    char unknown[48];
    std::snprintf(unknown, sizeof(unknown), "?%" PRIu32 " size %" PRIu32, type, size);
    return unknown;
}

std::string printCommands(const Context& context, uint16_t list) {
    std::string text;
    const DrawListRecord* record = context.list(list);
    if (!record) return text;
    // Goes on only while a whole header is left; the sum is 64-bit so that it cannot wrap near the
    // top of the range.
    for (uint32_t at = 0; uint64_t(at) + kCommandHeaderBytes <= record->commandUsed;) {
        uint32_t header[2];
        std::memcpy(header, record->commands + at, sizeof(header));
        const uint32_t payloadAt = at + kCommandHeaderBytes;
        // A payload that claims to run past the recorded bytes is shown with size 0, so nothing
        // beyond them is read. The walk ends after it, since the place of the next header is
        // unknown.
        const uint32_t size = uint64_t(payloadAt) + header[1] <= record->commandUsed ? header[1] : 0;
        text += printCommand(header[0], record->commands + payloadAt, size, record->data, record->dataUsed);
        text += '\n';
        if (uint64_t(payloadAt) + header[1] > record->commandUsed) break;
        at = payloadAt + header[1];
    }
    return text;
}

} // namespace pmw
