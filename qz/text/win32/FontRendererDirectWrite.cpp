/*
 * Loads faces, maps characters to glyphs, and measures, outlines and rasterises those glyphs
 * through DirectWrite, with Direct2D and WIC for colour. init() creates the shared factories the
 * other calls depend on. Each face keeps a list of fallback faces, and a FaceGlyph pairs a glyph
 * id with an index into it, 0 being the face itself. glyphIndex() extends that list, and the
 * metrics, kerning, outline and raster calls resolve the index through faceAt(). Synchronous
 * rasterising reuses the renderer's canvas and scratch buffer, while async jobs build their own
 * and share just the DirectWrite factories and the font face.
 */
#include "qz/text/win32/FontRendererDirectWrite.h"

#include "jx/Utf16.h"
#include "qz/base/FilePath.h"
#include "qz/base/FileSystem.h"
#include "qz/text/DirectWriteStyle.h"
#include "qz/text/FontDescription.h"
#include "qz/text/MemoryFontKey.h"
#include "qz/text/win32/ClusterShapingDWrite.h"
#include "qz/text/win32/DWriteComObjects.h"
#include "qz/text/win32/TextLayoutDWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

// The cast is unchecked, so the argument must be null or a face that makeFace() created.
FaceDWrite* dwFace(Face* face) {
    return static_cast<FaceDWrite*>(face);
}

// A null spec counts as 0 before the defaults are applied, so font matching and the stored face
// spec work from the same completed word.
uint32_t specWord(const uint32_t* spec) {
    uint32_t word = spec ? *spec : 0;
    FontSpec::applyDefaults(word);
    return word;
}

// Surrogates and values past U+10FFFF name no character.
bool validCodePoint(uint32_t cp) {
    return cp <= 0xD7FF || (cp >= 0xE000 && cp <= 0x10FFFF);
}

// Returns 0, the missing-glyph index, when the face lacks the character and also when the face is
// null or the call fails, so callers have a single value to test.
uint16_t glyphOf(IDWriteFontFace* face, uint32_t cp) {
    const UINT32 codePoint = cp;
    UINT16 glyph = 0;
    if (!face || FAILED(face->GetGlyphIndices(&codePoint, 1, &glyph))) return 0;
    return glyph;
}

// IsColorFont() came with IDWriteFontFace2; a face without that interface counts as not coloured.
bool isColorFont(IDWriteFontFace* face) {
    ComPtr<IDWriteFontFace2> face2;
    return face && SUCCEEDED(face->QueryInterface(__uuidof(IDWriteFontFace2), &face2)) &&
           face2->IsColorFont();
}

// The synchronous path's pixels: the renderer's scratch buffer, grown to twice the need (at least 4096).
class ScratchStore final : public GlyphPixelStore {
public:
    explicit ScratchStore(ByteBuffer& buffer) : buffer_(buffer) {}
    uint8_t* pixels(size_t bytes) override {
        // The limit of 256 MiB keeps 2 * need within 512 MiB, so the cast to int32_t below cannot
        // overflow.
        if (bytes > 0x10000000u) return nullptr;
        const int64_t need = int64_t(bytes);
        // A request for 1000 bytes reserves 4096 and one for 3000 reserves 6000. The same buffer
        // is handed out each time, so the pixels last just until the next glyph is rasterised.
        if (need >= buffer_.capacity() && !buffer_.reserve(int32_t(std::max<int64_t>(4096, 2 * need))))
            return nullptr;
        return buffer_.data();
    }

private:
    ByteBuffer& buffer_;
};

// malloc'ed pixels for a job's result; freed again when the job fails after asking for them.
class MallocStore final : public GlyphPixelStore {
public:
    ~MallocStore() override { std::free(owned_); }
    uint8_t* pixels(size_t bytes) override {
        // The store owns one block at most, so a second request frees the first. A request for 0
        // bytes still allocates 1, because malloc(0) may return null and null has to mean failure.
        std::free(owned_);
        owned_ = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
        return owned_;
    }
    // Hands the block to the caller, who must free() it; clearing owned_ keeps the destructor from
    // freeing it as well.
    uint8_t* take() {
        uint8_t* p = owned_;
        owned_ = nullptr;
        return p;
    }

private:
    uint8_t* owned_ = nullptr;
};

} // namespace

FaceDWrite::FaceDWrite(FontRendererDirectWrite* owner, const uint32_t* spec) : Face(owner, spec) {
    // -1 marks a block of supplementary characters with no remembered fallback face; glyphIndex()
    // uses entries from 1 upwards.
    std::fill(std::begin(supplementaryFaceCache), std::end(supplementaryFaceCache), int16_t(-1));
}

FaceDWrite::~FaceDWrite() {
    // Fonts go first; DirectWrite's objects go before the bytes they read.
    clearFonts();
    fontFace1.Reset();
    fontFace.Reset();
    for (ComPtr<IDWriteFontFace>& f : fallbackFaces)
        f.Reset();
    fallbackCount = 0;
    fontFile.close();
    fontData.reset();
    familyName.clear();
}

// Index 0 is the main face and 1 to fallbackCount are the fallbacks, stored one lower: index 3 is
// fallbackFaces[2]. Any other index gives null. The pointer is borrowed, with no reference added.
IDWriteFontFace* FaceDWrite::faceAt(int32_t faceIndex) const {
    if (faceIndex == 0) return fontFace.Get();
    if (faceIndex < 1 || faceIndex > fallbackCount) return nullptr;
    return fallbackFaces[faceIndex - 1].Get();
}

// Returns the index to store in a FaceGlyph: 0 for null or the main face, the old index for a face
// already listed, -1 when the list is full. Faces are compared by pointer. New ones are appended,
// so indices handed out earlier keep their meaning.
int32_t FaceDWrite::addFallbackFace(IDWriteFontFace* face) {
    if (!face || face == fontFace.Get()) return 0;
    for (int32_t i = 0; i < fallbackCount; ++i)
        if (fallbackFaces[i].Get() == face) return i + 1;
    if (fallbackCount >= kMaxFallbackFaces) return -1;
    DWRITE_FONT_METRICS metrics{};
    face->GetMetrics(&metrics);
    const int32_t index = fallbackCount + 1;
    // Assigning to the ComPtr adds a reference; the caller still releases its own.
    fallbackFaces[index - 1] = face;
    // Converts the fallback's design units into the main face's. With 2048 units here and 1000
    // there the factor is 2.048, so an advance of 500 becomes 1024.
    fallbackScale[index - 1] =
        metrics.designUnitsPerEm ? double(designUnitsPerEm) / metrics.designUnitsPerEm : 1.0;
    // The bit number is the face index, so kMaxFallbackFaces must stay below 64 for the shift to
    // be defined.
    if (isColorFont(face)) colorFaceMask |= uint64_t(1) << index;
    fallbackCount = int16_t(index);
    return index;
}

// The renderer is returned even when init() fails, so a non-null result does not prove that
// DirectWrite is available.
std::unique_ptr<FontRendererDirectWrite> FontRendererDirectWrite::create(const FileSystem* source) {
    std::unique_ptr<FontRendererDirectWrite> renderer(new FontRendererDirectWrite(source));
    renderer->init();
    return renderer;
}

bool FontRendererDirectWrite::init() {
    // RPC_E_CHANGED_MODE means the thread already joined COM in another mode. COM is usable then,
    // but this call added no count, so ownsCom stays false and no CoUninitialize() follows.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return false;
    ownsCom = SUCCEEDED(com);
    comThread = GetCurrentThreadId();
    // The lambda lets every step bail out to one cleanup point; releaseAll() copes with whichever
    // objects exist by then.
    const bool ok = [&] {
        if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                       reinterpret_cast<IUnknown**>(dwriteFactory.GetAddressOf()))))
            return false;
        // Neither result is tested, because a system without the interface just leaves the pointer
        // null. The third factory is required further down, while without the fourth glyphs are
        // drawn without colour.
        dwriteFactory.As(&dwriteFactory3);
        dwriteFactory.As(&dwriteFactory4);
        D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
        if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                     reinterpret_cast<void**>(d2dFactory.GetAddressOf()))))
            return false;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                    __uuidof(IWICImagingFactory),
                                    reinterpret_cast<void**>(wicFactory.GetAddressOf()))))
            return false;
        // Attach() takes over the reference the loader is born with (refs_ starts at 1); a plain
        // assignment would add a second one that nobody releases.
        memoryLoader.Attach(new CustomMemoryFontFileLoader);
        if (FAILED(dwriteFactory->RegisterFontFileLoader(memoryLoader.Get()))) return false;
        // Set at once, so that a failure in the next steps still unregisters the loader.
        loaderRegistered = true;
        if (!dwriteFactory3 || FAILED(dwriteFactory3->GetSystemFontFallback(systemFallback.GetAddressOf())) ||
            FAILED(dwriteFactory->GetSystemFontCollection(systemFonts.GetAddressOf(), FALSE)))
            return false;
        return true;
    }();
    if (!ok) releaseAll();
    return ok;
}

// May run twice, after a failed init() and again from the destructor, since flags are cleared and
// pointers reset. The loader is unregistered while it and the factory still exist, and the
// interfaces are released before COM is left.
void FontRendererDirectWrite::releaseAll() {
    if (loaderRegistered && dwriteFactory) dwriteFactory->UnregisterFontFileLoader(memoryLoader.Get());
    loaderRegistered = false;
    releaseClusterTextFormat();
    colorCanvas.reset();
    wicFactory.Reset();
    d2dFactory.Reset();
    memoryLoader.Reset();
    systemFallback.Reset();
    systemFonts.Reset();
    dwriteFactory4.Reset();
    dwriteFactory3.Reset();
    dwriteFactory.Reset();
    // COM is balanced only on the thread that joined it.
    if (ownsCom && GetCurrentThreadId() == comThread) CoUninitialize();
    ownsCom = false;
}

FontRendererDirectWrite::~FontRendererDirectWrite() {
    releaseAll();
}

// Wraps a DirectWrite face with references of its own and stores its metrics as fractions of the
// em, which createFont() multiplies by the pixel size. A face without IDWriteFontFace1 gives null.
FaceDWrite* FontRendererDirectWrite::makeFace(IDWriteFontFace* fontFace, const uint32_t* spec) {
    ComPtr<IDWriteFontFace1> face1;
    if (!fontFace || FAILED(fontFace->QueryInterface(__uuidof(IDWriteFontFace1), &face1))) return nullptr;
    const uint32_t word = specWord(spec);
    auto* face = new FaceDWrite(this, &word);
    face->fontFace = fontFace;
    face->fontFace1 = face1;
    DWRITE_FONT_METRICS1 m{};
    face1->GetMetrics(&m);
    face->designUnitsPerEm = m.designUnitsPerEm;
    const float em = m.designUnitsPerEm ? float(m.designUnitsPerEm) : 1.0f;
    // Descent is stored negative, below the baseline, though DirectWrite reports it positive. With
    // 1000 units per em, ascent 800, descent 200 and line gap 90 the results are 0.8, -0.2 and
    // 1.09.
    face->ascent = float(m.ascent) / em;
    face->descent = -float(m.descent) / em;
    face->lineHeight = float(m.ascent + m.descent + m.lineGap) / em;
    face->hasKerning = face1->HasKerningPairs() ? 1 : 0;
    return face;
}

// Feeds the font to DirectWrite through the memory loader, straight from the file's memory if it
// has any, otherwise from a copy. DirectWrite reads those bytes for as long as the font face
// lives, so their holder moves into the new face at the end.
Face* FontRendererDirectWrite::loadFaceFile(std::string_view path, int32_t faceIndex, const uint32_t* spec) {
    if (!isReady() || faceIndex < 0) return nullptr;
    const FilePath normalised(path);
    FileHandle file;
    if (!(source_ ? file.open(normalised, *source_) : file.open(normalised))) return nullptr;
    const int64_t size = file.getSize();
    // The size must fit the int32_t that ByteBuffer takes; an empty file is refused as well.
    if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
    // Declared ahead of the DirectWrite objects, as `file` is: locals are destroyed in reverse
    // order, so an early return releases those objects before the bytes they read.
    ByteBuffer bytes;
    MemoryFontKey key;
    if (file.getMemoryKind() != FileSystemFileI::kNoMemory) {
        const FileSystemFileI::Memory memory = file.getMemory();
        if (!memory.data || memory.size != uint64_t(size)) return nullptr;
        key.data = memory.data;
    } else {
        // A file outside memory is no OS path DirectWrite could open: its bytes are read here.
        if (!bytes.reserve(int32_t(size)) || file.read(bytes.data(), 1, uint64_t(size)) != uint64_t(size))
            return nullptr;
        bytes.setSize(int32_t(size));
        file.close();
        key.data = bytes.data();
    }
    key.size = uint32_t(size);
    // The counter makes each key different. DirectWrite identifies a custom font file by its
    // loader and key bytes, so a new font at a reused address with the same size could otherwise
    // be taken for an earlier one.
    key.unused = ++loads_;
    ComPtr<IDWriteFontFile> fontFile;
    if (FAILED(dwriteFactory->CreateCustomFontFileReference(&key, sizeof key, memoryLoader.Get(),
                                                            fontFile.GetAddressOf())))
        return nullptr;
    BOOL supported = FALSE;
    DWRITE_FONT_FILE_TYPE fileType{};
    DWRITE_FONT_FACE_TYPE faceType{};
    UINT32 faces = 0;
    // Analyze() supplies the face type CreateFontFace() requires and the number of faces in the
    // file. A file with one face accepts only faceIndex 0.
    if (FAILED(fontFile->Analyze(&supported, &fileType, &faceType, &faces)) || !supported ||
        UINT32(faceIndex) >= faces)
        return nullptr;
    ComPtr<IDWriteFontFace> fontFace;
    IDWriteFontFile* files[] = {fontFile.Get()};
    if (FAILED(dwriteFactory->CreateFontFace(faceType, 1, files, UINT32(faceIndex),
                                             DWRITE_FONT_SIMULATIONS_NONE, fontFace.GetAddressOf())))
        return nullptr;
    FaceDWrite* face = makeFace(fontFace.Get(), spec);
    if (!face) return nullptr;
    // The file is still open just when its own memory backs the key. The key holds a raw pointer,
    // so moving either holder must leave the bytes at their address.
    if (file.isOpen()) face->fontFile = std::move(file);
    face->fontData = std::move(bytes);
    return face;
}

// Looks the family up by name and takes its closest font: a weight the family lacks yields a
// neighbouring one, not a failure. An unknown family gives null.
Face* FontRendererDirectWrite::loadSystemFace(std::string_view family, const uint32_t* spec) {
    if (!isReady() || family.empty()) return nullptr;
    const std::wstring name = jx::utf8ToWide(family);
    if (name.empty()) return nullptr;
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(systemFonts->FindFamilyName(name.c_str(), &index, &exists)) || !exists) return nullptr;
    ComPtr<IDWriteFontFamily> fontFamily;
    if (FAILED(systemFonts->GetFontFamily(index, fontFamily.GetAddressOf()))) return nullptr;
    const uint32_t word = specWord(spec);
    ComPtr<IDWriteFont> font;
    if (FAILED(fontFamily->GetFirstMatchingFont(
            DWRITE_FONT_WEIGHT(directWriteWeight(FontSpec::weight(word))),
            DWRITE_FONT_STRETCH(directWriteStretch(FontSpec::stretch(word))),
            DWRITE_FONT_STYLE(directWriteStyle(FontSpec::style(word))), font.GetAddressOf())))
        return nullptr;
    ComPtr<IDWriteFontFace> fontFace;
    if (FAILED(font->CreateFontFace(fontFace.GetAddressOf()))) return nullptr;
    FaceDWrite* face = makeFace(fontFace.Get(), spec);
    if (!face) return nullptr;
    ComPtr<IDWriteLocalizedStrings> names;
    // Keeps the family name for createTextLayout(), in en-us if listed, otherwise the first entry.
    // A failure here does not fail the load.
    if (SUCCEEDED(fontFamily->GetFamilyNames(names.GetAddressOf()))) {
        UINT32 at = 0;
        BOOL found = FALSE;
        if (FAILED(names->FindLocaleName(L"en-us", &at, &found)) || !found) at = 0;
        UINT32 length = 0;
        if (SUCCEEDED(names->GetStringLength(at, &length))) {
            // GetStringLength() leaves out the terminating zero that GetString() writes, hence one
            // extra unit, which assign() drops again.
            std::wstring text(size_t(length) + 1, L'\0');
            if (SUCCEEDED(names->GetString(at, text.data(), length + 1)))
                face->familyName.assign(text.c_str(), length);
        }
    }
    return face;
}

Font* FontRendererDirectWrite::createFont(Face* face, float px) {
    if (!face) return nullptr;
    FaceDWrite* f = dwFace(face);
    Font* font = new Font(face, px);
    // Pixels per design unit: 16 px over 2048 units gives 0.0078125. A face reporting 0 units gets
    // 1 instead of a division by zero.
    font->scale = f->designUnitsPerEm ? px / float(f->designUnitsPerEm) : 1.0f;
    // Each value is rounded to whole pixels on its own. At 16 px, 0.8, -0.2 and 1.09 become 13, -3
    // and 17, so the line height need not equal ascent minus descent plus a rounded gap.
    font->ascent = std::round(px * face->ascent);
    font->descent = std::round(px * face->descent);
    font->lineHeight = std::round(px * face->lineHeight);
    font->hasKerning = face->hasKerning;
    face->addFont(font);
    return font;
}

// Asks the system fallback for a font that covers the characters in the face's weight and style.
// The returned face carries a reference that the caller must release; glyphIndex() adopts it with
// Attach().
IDWriteFontFace* FontRendererDirectWrite::mapWithSystemFallback(const wchar_t* units, uint32_t count,
                                                                const FaceDWrite& face) {
    if (!systemFallback || !systemFonts) return nullptr;
    // Lives on this stack frame, and its Release() deletes nothing, so it serves just for the
    // duration of MapCharacters().
    CustomTextAnalysisSource source(units, count);
    UINT32 mapped = 0;
    FLOAT scale = 1.0f;
    ComPtr<IDWriteFont> font;
    if (FAILED(systemFallback->MapCharacters(
            &source, 0, count, systemFonts.Get(), nullptr,
            DWRITE_FONT_WEIGHT(directWriteWeight(FontSpec::weight(face.spec))),
            DWRITE_FONT_STYLE(directWriteStyle(FontSpec::style(face.spec))), DWRITE_FONT_STRETCH_NORMAL,
            &mapped, font.GetAddressOf(), &scale)) ||
        !font)
        return nullptr;
    IDWriteFontFace* fontFace = nullptr;
    if (FAILED(font->CreateFontFace(&fontFace))) return nullptr;
    return fontFace;
}

// Tries the main face, then the face remembered for a supplementary block, then the fallback
// mapper. An empty FaceGlyph means no glyph was found or the fallback list is full. A lookup can
// add a fallback face.
FaceGlyph FontRendererDirectWrite::glyphIndex(Face* face, uint32_t cp) {
    FaceDWrite* f = dwFace(face);
    if (!f || !f->fontFace || !validCodePoint(cp)) return FaceGlyph{};
    if (const uint16_t glyph = glyphOf(f->fontFace.Get(), cp)) return FaceGlyph{glyph, 0};
    // Blocks are 256 code points counted from U+10000: U+1F600 falls in block 0xF6 and U+10FFFF in
    // 4095, so the cache needs 4096 entries.
    const uint32_t block = cp >= 0x10000 ? (cp - 0x10000) >> 8 : 0;
    if (cp >= 0x10000) {
        const int16_t cached = f->supplementaryFaceCache[block];
        // The remembered face may lack this particular character; the search then goes on to the
        // mapper.
        if (IDWriteFontFace* known = cached >= 1 ? f->faceAt(cached) : nullptr)
            if (const uint16_t glyph = glyphOf(known, cp)) return FaceGlyph{glyph, cached};
    }
    wchar_t units[2];
    uint32_t count = 1;
    if (cp >= 0x10000) {
        // Builds a UTF-16 surrogate pair. U+1F600 less 0x10000 is 0xF600, whose upper bits are
        // 0x3D and lower ten 0x200, giving 0xD83D 0xDE00.
        units[0] = wchar_t(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = wchar_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        count = 2;
    } else {
        units[0] = wchar_t(cp);
    }
    ComPtr<IDWriteFontFace> mapped;
    mapped.Attach(fallbackMapper ? fallbackMapper(units, count, *f)
                                 : mapWithSystemFallback(units, count, *f));
    // The mapper may return null or a face without the character, so the glyph is checked before
    // the face takes a place in the list.
    const uint16_t glyph = glyphOf(mapped.Get(), cp);
    if (glyph == 0) return FaceGlyph{};
    const int32_t index = f->addFallbackFace(mapped.Get());
    if (index < 0) return FaceGlyph{};
    // An entry makes later characters of the block try this face before the mapper, so only colour
    // fallbacks are remembered; for others the mapper is asked again.
    if (cp >= 0x10000 && f->isColorFallback(index)) f->supplementaryFaceCache[block] = int16_t(index);
    return FaceGlyph{glyph, int16_t(index)};
}

bool FontRendererDirectWrite::glyphMetrics(Face* face, FaceGlyphRecord& record) {
    FaceDWrite* f = dwFace(face);
    IDWriteFontFace* target = f ? f->faceAt(record.glyph.faceIndex) : nullptr;
    if (!target) return false;
    const UINT16 glyph = record.glyph.id;
    DWRITE_GLYPH_METRICS metrics{};
    if (FAILED(target->GetDesignGlyphMetrics(&glyph, 1, &metrics, FALSE))) return false;
    uint32_t advance = metrics.advanceWidth;
    // Advances are kept in the main face's design units whichever face the glyph comes from.
    // Adding 0.5 rounds to nearest: 501 * 2.048 = 1026.048 becomes 1026.
    if (record.glyph.faceIndex > 0)
        advance = uint32_t(double(advance) * f->fallbackScale[record.glyph.faceIndex - 1] + 0.5);
    // The whitespace flag shares this word and is not decided here, so it is carried over; the
    // mask keeps the advance out of its bit.
    record.advance =
        (record.advance & FaceGlyphRecord::kWhitespaceBit) | (advance & FaceGlyphRecord::kAdvanceMask);
    return true;
}

int32_t FontRendererDirectWrite::kerning(Face* face, FaceGlyph left, FaceGlyph right) {
    FaceDWrite* f = dwFace(face);
    // Glyph ids of two different fonts never form a pair.
    if (!f || left.faceIndex != right.faceIndex) return 0;
    IDWriteFontFace* target = f->faceAt(left.faceIndex);
    ComPtr<IDWriteFontFace1> face1;
    if (!target || FAILED(target->QueryInterface(__uuidof(IDWriteFontFace1), &face1))) return 0;
    const UINT16 glyphs[2] = {left.id, right.id};
    INT32 adjustments[2] = {};
    if (FAILED(face1->GetKerningPairAdjustments(2, glyphs, adjustments))) return 0;
    // The first entry holds the adjustment between the two glyphs. Kerning is often negative, so
    // lround is used: -41 * 2.048 = -83.97 becomes -84, where adding 0.5 and truncating would give
    // -83.
    if (left.faceIndex == 0) return adjustments[0];
    return int32_t(std::lround(adjustments[0] * f->fallbackScale[left.faceIndex - 1]));
}

// Copies a table of the main face; fallback faces are not consulted. The tag arrives with its
// first letter in the high byte, so 'cmap' is 0x636D6170 and becomes 0x70616D63.
bool FontRendererDirectWrite::getFontTable(Face* face, uint32_t tag, std::vector<uint8_t>& out) {
    out.clear();
    FaceDWrite* f = dwFace(face);
    if (!f || !f->fontFace) return false;
    // DirectWrite's tags hold the first letter in the low byte.
    const UINT32 swapped = (tag >> 24) | ((tag >> 8) & 0xFF00) | ((tag << 8) & 0xFF0000) | (tag << 24);
    const void* data = nullptr;
    UINT32 size = 0;
    void* context = nullptr;
    BOOL exists = FALSE;
    const HRESULT hr = f->fontFace->TryGetFontTable(swapped, &data, &size, &context, &exists);
    const bool found = SUCCEEDED(hr) && exists && data && size > 0;
    // Copied before the release below, because the data is valid just while the context is held.
    // The context is released even when the table turns out empty.
    if (found) out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (context) f->fontFace->ReleaseFontTable(context);
    return found;
}

bool FontRendererDirectWrite::glyphOutline(Font* font, FaceGlyph glyph, GlyphOutlineSink& sink) {
    if (!font || glyph.id == 0xFFFF) return false;
    IDWriteFontFace* target = dwFace(font->face)->faceAt(glyph.faceIndex);
    if (!target) return false;
    const UINT16 index = glyph.id;
    // Sits on the stack and counts no references, so it is valid only during this call. The
    // outline comes at the font's pixel size, not in design units.
    DWriteOutlineSink forward(sink);
    return SUCCEEDED(target->GetGlyphRunOutline(font->description.sizePixels(), &index, nullptr, nullptr, 1,
                                                FALSE, FALSE, &forward));
}

bool FontRendererDirectWrite::rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                                             const FaceGlyphRecord& glyph) {
    out = AsyncGlyphResult{};
    if (!font || !font->face || !isReady()) return false;
    IDWriteFontFace* target = dwFace(font->face)->faceAt(glyph.glyph.faceIndex);
    if (!target) return false;
    GlyphRasterTools tools{dwriteFactory3.Get(), dwriteFactory4.Get(), d2dFactory.Get(),
                           wicFactory.Get(),     &colorCanvas,         true};
    // out.pixels will point into scratchPixels, so the caller must use or copy them before the
    // next glyph is rasterised.
    ScratchStore store(scratchPixels);
    const GlyphRasterOutcome outcome =
        rasterizeDWriteGlyph(tools, target, font->description.sizePixels(), glyph.glyph.id, store, out);
    // The offsets are copied whatever the outcome, so the record has them even when there is no
    // bitmap.
    record.xOffset = out.xOffset;
    record.yOffset = out.yOffset;
    return outcome == GlyphRasterOutcome::Drawn;
}

// Makes jobs for glyphs of colour fonts; false means that no job was made and `job` is unchanged.
bool FontRendererDirectWrite::createAsyncGlyphJob(AsyncGlyphJob& job, Font* font, FaceGlyph glyph) {
    if (!font || !font->face || !dwriteFactory3 || !dwriteFactory4) return false;
    IDWriteFontFace* target = dwFace(font->face)->faceAt(glyph.faceIndex);
    if (!target || !isColorFont(target)) return false;
    // Captured as ComPtrs so the job holds its own references, while size and glyph id go by
    // value, so it never touches the Font or the renderer.
    ComPtr<IDWriteFactory3> factory3 = dwriteFactory3;
    ComPtr<IDWriteFactory4> factory4 = dwriteFactory4;
    ComPtr<IDWriteFontFace> face = target;
    const float em = font->description.sizePixels();
    const uint16_t id = glyph.id;
    job = AsyncGlyphJob([factory3, factory4, face, em, id]() {
        AsyncGlyphResult result;
        // The worker thread has to join COM for itself. The inner block releases the WIC and
        // Direct2D objects before CoUninitialize() is reached.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            ComPtr<IWICImagingFactory> wic;
            ComPtr<ID2D1Factory> d2d;
            D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
            // Neither creation is checked: a tool left null makes rasterizeDWriteGlyph() fall back
            // to plain coverage.
            CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                             __uuidof(IWICImagingFactory), reinterpret_cast<void**>(wic.GetAddressOf()));
            D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), &options,
                              reinterpret_cast<void**>(d2d.GetAddressOf()));
            ColorCanvas canvas;
            GlyphRasterTools tools{factory3.Get(), factory4.Get(), d2d.Get(), wic.Get(), &canvas, false};
            MallocStore store;
            if (rasterizeDWriteGlyph(tools, face.Get(), em, id, store, result) == GlyphRasterOutcome::Drawn) {
                // take() passes the malloc'ed block on to the result. Otherwise the store frees it
                // at the end of the block, so pointer and sizes are cleared to leave nothing
                // dangling.
                result.pixels = store.take();
            } else {
                result.pixels = nullptr;
                result.width = result.height = result.stride = 0;
            }
        }
        if (SUCCEEDED(com)) CoUninitialize();
        return result;
    });
    return true;
}

// Lays the text out by family name with the face's weight, style and stretch, not with its
// IDWriteFontFace. Empty text, or text that converts to nothing, gives null.
TextLayout* FontRendererDirectWrite::createTextLayout(Font* font, std::string_view text) {
    if (!font || !font->face || text.empty() || !isReady()) return nullptr;
    const std::wstring units = jx::utf8ToWide(text);
    if (units.empty()) return nullptr;
    FaceDWrite* face = dwFace(font->face);
    const uint32_t word = face->spec;
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(
            dwriteFactory->CreateTextFormat(face->familyName.c_str(), systemFonts.Get(),
                                            DWRITE_FONT_WEIGHT(directWriteWeight(FontSpec::weight(word))),
                                            DWRITE_FONT_STYLE(directWriteStyle(FontSpec::style(word))),
                                            DWRITE_FONT_STRETCH(directWriteStretch(FontSpec::stretch(word))),
                                            font->description.sizePixels(), L"en-us", format.GetAddressOf())))
        return nullptr;
    ComPtr<IDWriteTextLayout> layout;
    // Width and height limits are 4000 DIPs; longer lines wrap at that width.
    if (FAILED(dwriteFactory->CreateTextLayout(units.c_str(), UINT32(units.size()), format.Get(), 4000.0f,
                                               4000.0f, layout.GetAddressOf())))
        return nullptr;
    ComPtr<IDWriteTextLayout3> layout3;
    // SetFontFallback() needs IDWriteTextLayout3. With it the layout uses the same fallback as
    // mapWithSystemFallback(); without it layout3 stays null and DirectWrite's default applies.
    if (SUCCEEDED(layout.As(&layout3)) && systemFallback) layout3->SetFontFallback(systemFallback.Get());
    return new TextLayoutDWrite(font, format, layout, layout3);
}

} // namespace qz
