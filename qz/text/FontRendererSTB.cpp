/*
 * Loads font files and serves glyph ids, metrics, kerning, outlines and bitmaps through
 * stb_truetype. openFile keeps one entry per normalised path, loadFaceFile checks the data before
 * building a FaceSTB on it, and each face counts one use of its file, whose bytes must outlive the
 * face's stbtt_fontinfo. Metrics and kerning are read straight from the font's big-endian tables
 * in design units; a font's scale turns these into pixels. Bitmaps go through one shared
 * rasterizer and scratch buffer.
 */
#include "qz/text/FontRendererSTB.h"

#include "jx/Hash.h"
#include "qz/base/FilePath.h"
#include "qz/base/FileSystem.h"
#include "qz/text/FontFileCheck.h"
#include "qz/text/StbTrueType.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

uint32_t be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}
// The 16-bit cast restores the sign: 0xFF38 becomes -200.
int32_t be16s(const uint8_t* p) {
    return int16_t(uint16_t(be16(p)));
}

// A face of this renderer: stb_truetype's record of the font plus one use of its file.
class FaceSTB final : public Face {
public:
    FaceSTB(FontRendererSTB* owner, const uint32_t* spec, FontRendererSTB::FileEntry* entry)
        : Face(owner, spec), file(entry) {
        file->addRef();
    }
    ~FaceSTB() override {
        // Fonts go before the file their glyphs come from.
        clearFonts();
        // Giving back the last use frees or closes the bytes that info points into, so this comes
        // last.
        if (FontRendererSTB* owner = static_cast<FontRendererSTB*>(renderer)) owner->releaseFile(file);
    }
    stbtt_fontinfo info{};
    FontRendererSTB::FileEntry* file;
    float unitsPerEm = 1.0f;
};

FaceSTB* stbFace(Face* face) {
    return static_cast<FaceSTB*>(face);
}

// Looks at the first subtable only, which starts 4 bytes into the table: its coverage word must be
// 1 (horizontal, format 0) and its pair count non-zero.
bool hasFormat0Kerning(const stbtt_fontinfo& info) {
    if (!info.kern) return false;
    const uint8_t* kern = info.data + info.kern;
    return be16(kern + 2) != 0 && be16(kern + 8) == 1 && be16(kern + 10) != 0;
}

} // namespace

FontRendererSTB::FileEntry::~FileEntry() {
    std::free(owned);
    file.close();
}

FontRendererSTB::FontRendererSTB(const FileSystem* source) : source_(source) {}

FontRendererSTB::~FontRendererSTB() = default;

// Returns a cached or new entry without adding a use; null if the file cannot be read. Sizes above
// 0x7FFFFFFF are refused because stb_truetype's offsets are int. A file that offers its memory is
// used in place and stays open; otherwise the bytes are copied and the file is closed at once.
FontRendererSTB::FileEntry* FontRendererSTB::openFile(std::string_view path) {
    const FilePath normalised(path);
    const std::string key(normalised.view());
    if (auto found = files_.find(key); found != files_.end()) return found->second.get();
    auto entry = std::make_unique<FileEntry>();
    entry->path = key;
    entry->key = jx::hashId(normalised.view());
    const bool opened = source_ ? entry->file.open(normalised, *source_) : entry->file.open(normalised);
    if (!opened) return nullptr;
    const int64_t size = entry->file.getSize();
    if (size <= 0 || uint64_t(size) > 0x7FFFFFFF) return nullptr;
    if (entry->file.getMemoryKind() != FileSystemFileI::kNoMemory) {
        const FileSystemFileI::Memory memory = entry->file.getMemory();
        if (!memory.data || memory.size != uint64_t(size)) return nullptr;
        entry->data = memory.data;
    } else {
        entry->owned = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (!entry->owned || entry->file.read(entry->owned, 1, uint64_t(size)) != uint64_t(size))
            return nullptr;
        entry->file.close();
        entry->data = entry->owned;
    }
    entry->size = size_t(size);
    FileEntry* result = entry.get();
    files_.emplace(key, std::move(entry));
    return result;
}

void FontRendererSTB::releaseFile(FileEntry* entry) {
    if (!entry) return;
    FileEntry::release(entry);
    if (entry->refCount() > 0) return;
    files_.erase(entry->path);
}

Face* FontRendererSTB::loadFaceFile(std::string_view path, int32_t faceIndex, const uint32_t* spec) {
    FileEntry* entry = openFile(path);
    if (!entry || !entry->data || entry->size < 12 || faceIndex < 0) return nullptr;
    // stb_truetype reads a collection's offset table without bounds.
    if (std::memcmp(entry->data, "ttcf", 4) == 0 &&
        (be32(entry->data + 8) <= uint32_t(faceIndex) || 12 + (size_t(faceIndex) + 1) * 4 > entry->size))
        return nullptr;
    // Gives -1 for an index the data does not have; a file that is no collection has index 0 only.
    const int offset = stbtt_GetFontOffsetForIndex(entry->data, faceIndex);
    // A collection header names its fonts' offsets; they must lie inside the data too.
    if (offset < 0 || size_t(offset) + 12 > entry->size ||
        !checkFontFile(entry->data, entry->size, size_t(offset))) {
        if (entry->refCount() == 0) files_.erase(entry->path);
        return nullptr;
    }
    stbtt_fontinfo info{};
    if (!initFontChecked(&info, entry->data, entry->size, offset) || !info.head || !info.hhea || !info.hmtx) {
        if (entry->refCount() == 0) files_.erase(entry->path);
        return nullptr;
    }
    // The constructor takes this face's use of the file. Before this point the load has added
    // none, so the failure paths above drop an entry whose count is still zero.
    auto* face = new FaceSTB(this, spec, entry);
    face->info = info;
    const uint8_t* hhea = info.data + info.hhea;
    const float em = float(be16(info.data + info.head + 18));
    face->unitsPerEm = em;
    // The descender is normally negative, so subtracting it adds to the height: with 2048 units
    // per em, 1900, -500 and a gap of 0 give a line height of 2400 / 2048, about 1.17 em.
    const int32_t ascender = be16s(hhea + 4), descender = be16s(hhea + 6), lineGap = be16s(hhea + 8);
    face->ascent = float(ascender) / em;
    face->descent = float(descender) / em;
    face->lineHeight = float(ascender + lineGap - descender) / em;
    face->hasKerning = hasFormat0Kerning(info) ? 1 : 0;
    return face;
}

Font* FontRendererSTB::createFont(Face* face, float px) {
    if (!face) return nullptr;
    Font* font = new Font(face, px);
    font->ascent = px * face->ascent;
    font->descent = px * face->descent;
    font->lineHeight = px * face->lineHeight;
    font->scale = px / stbFace(face)->unitsPerEm;
    font->hasKerning = face->hasKerning;
    face->addFont(font);
    return font;
}

// Zero, surrogates, 0xFFFE, 0xFFFF and values past 0x10FFFF get the empty glyph without a lookup.
FaceGlyph FontRendererSTB::glyphIndex(Face* face, uint32_t cp) {
    const bool valid =
        (cp >= 1 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!face || !valid) return FaceGlyph{};
    return FaceGlyph{uint16_t(stbtt_FindGlyphIndex(&stbFace(face)->info, int(cp))), 0};
}

// The table may hold fewer advances than the font has glyphs; later glyphs share the last one.
// With 3 entries, glyph 10 reads entry 2. Values from 0x8000 up count as 0.
bool FontRendererSTB::glyphMetrics(Face* face, FaceGlyphRecord& record) {
    const stbtt_fontinfo& info = stbFace(face)->info;
    const uint32_t metrics = be16(info.data + info.hhea + 34);
    const uint32_t id = record.glyph.id < metrics ? record.glyph.id : metrics - 1;
    uint32_t advance = be16(info.data + info.hmtx + size_t(id) * 4);
    if (advance >= 0x8000) advance = 0;
    record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | advance;
    return true;
}

// GPOS takes precedence over the kern table. There the 6-byte pairs are sorted by left then right
// glyph, so a binary search on both ids joined into one 32-bit key finds the value, in design
// units.
int32_t FontRendererSTB::kerning(Face* face, FaceGlyph left, FaceGlyph right) {
    const stbtt_fontinfo& info = stbFace(face)->info;
    if (info.gpos) return stbtt_GetGlyphKernAdvance(&info, left.id, right.id);
    if (!hasFormat0Kerning(info)) return 0;
    const uint8_t* pairs = info.data + info.kern + 18;
    const uint32_t wanted = uint32_t(left.id) << 16 | right.id;
    int32_t lo = 0, hi = int32_t(be16(info.data + info.kern + 10)) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const uint8_t* pair = pairs + size_t(mid) * 6;
        const uint32_t key = be16(pair) << 16 | be16(pair + 2);
        if (key == wanted) return be16s(pair + 4);
        if (key < wanted)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// A glyph without contours, such as a space, succeeds and sends nothing; a negative count fails.
// stb_truetype marks no contour ends, so each new move closes the contour before it and the last
// is closed after the loop.
bool FontRendererSTB::glyphOutline(Font* font, FaceGlyph glyph, GlyphOutlineSink& sink) {
    if (!font || !font->face || glyph.id == 0xFFFF) return false;
    stbtt_vertex* vertices = nullptr;
    const int count = stbtt_GetGlyphShape(&stbFace(font->face)->info, glyph.id, &vertices);
    if (count <= 0) {
        std::free(vertices);
        return count == 0;
    }
    const float s = font->scale;
    bool open = false;
    for (int i = 0; i < count; ++i) {
        const stbtt_vertex& v = vertices[i];
        switch (v.type) {
        case STBTT_vmove:
            if (open) sink.close();
            sink.moveTo(v.x * s, v.y * s);
            open = true;
            break;
        case STBTT_vline:
            sink.lineTo(v.x * s, v.y * s);
            break;
        case STBTT_vcurve:
            sink.quadTo(v.cx * s, v.cy * s, v.x * s, v.y * s);
            break;
        case STBTT_vcubic:
            sink.cubicTo(v.cx * s, v.cy * s, v.cx1 * s, v.cy1 * s, v.x * s, v.y * s);
            break;
        default:
            break;
        }
    }
    if (open) sink.close();
    stbtt_FreeShape(&stbFace(font->face)->info, vertices);
    return true;
}

void FontRendererSTB::glyphBox(Face* face, FaceGlyph glyph, int32_t box[4]) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!face || !stbtt_GetGlyphBox(&stbFace(face)->info, glyph.id, &x0, &y0, &x1, &y1))
        x0 = y0 = x1 = y1 = 0;
    box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
}

bool FontRendererSTB::rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                                     const FaceGlyphRecord& glyph) {
    if (!font || !font->face) return false;
    const float s = font->scale;
    int32_t box[4];
    glyphBox(font->face, glyph.glyph, box);
    const int32_t x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    // Rounds outward to whole pixels and flips y, since font y points up and bitmap rows run down.
    // At scale 1/128 a box of x 100 to 1100 and y -20 to 1400 gives x 0 to 9 and y -11 to 1: 9 by
    // 12 pixels.
    const double ix0 = std::floor(x0 * double(s)), iy0 = std::floor(-y1 * double(s));
    const double ix1 = std::ceil(x1 * double(s)), iy1 = std::ceil(-y0 * double(s));
    const double width = ix1 - ix0, height = iy1 - iy0;
    // Empty glyphs stop here too. Written as a negated comparison, the test also rejects NaN.
    if (!(width > 0) || !(height > 0) || width * height > 2147483647.0 || width > 16383 || height > 16383)
        return false;
    record.xOffset = int16_t(ix0);
    record.yOffset = int16_t(iy0);
    out = AsyncGlyphResult{};
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.stride = out.width;
    out.xOffset = int16_t(ix0);
    out.yOffset = int16_t(iy0);
    // The rasterizer refuses bitmaps too large to fill before the pixels are reserved.
    if (!rasterizer_.begin(out.width, out.height, float(ix0), float(iy0)) ||
        !scratch_.reserve(out.width * out.height))
        return false;
    // The pixels belong to scratch_ and last until the next glyph is rasterized. The outline must
    // be fed between begin, which sets size and origin, and finish, which writes the bitmap.
    out.pixels = scratch_.data();
    glyphOutline(font, glyph.glyph, rasterizer_);
    rasterizer_.finish(out.pixels, out.stride);
    return true;
}

} // namespace qz
