// qz::FontRendererDirectWrite: the Windows font renderer. Faces come from font data the virtual file
// system holds (served to DirectWrite from memory), from other files (read into memory the face owns)
// and from the system collection; code points missing from a face are mapped to fallback faces per
// character; glyphs rasterise as coverage bitmaps, or as RGBA through Direct2D when they are COLR colour
// glyphs (those also as pool jobs). Application thread only, except the colour jobs, which hold their
// own references and touch neither face nor font.
#pragma once

#include "qz/base/ByteBuffer.h"
#include "qz/base/FileSystemHandle.h"
#include "qz/text/FontRendererI.h"
#include "qz/text/win32/DWriteGlyphRaster.h"

#include <d2d1_1.h>
#include <dwrite_3.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <memory>
#include <string>

namespace qz {

class FileSystem;
class FontRendererDirectWrite;
using Microsoft::WRL::ComPtr;

class FaceDWrite final : public Face {
public:
    static constexpr int32_t kMaxFallbackFaces = 32;
    static constexpr int32_t kSupplementaryBlocks = 4096;

    FaceDWrite(FontRendererDirectWrite* owner, const uint32_t* spec);
    ~FaceDWrite() override;

    // Face index of a font face: 0 for this face, 1..32 for fallback faces (added when new), -1 when
    // the list is full.
    int32_t addFallbackFace(IDWriteFontFace* face);
    // The font face a glyph's face index addresses; null for indices that address none.
    IDWriteFontFace* faceAt(int32_t faceIndex) const;
    bool isColorFallback(int32_t faceIndex) const {
        return faceIndex >= 1 && (colorFaceMask >> faceIndex) & 1;
    }

    ComPtr<IDWriteFontFace> fallbackFaces[kMaxFallbackFaces]; // face index i at i - 1
    double fallbackScale[kMaxFallbackFaces] = {};             // our design units per fallback unit
    std::wstring familyName;                                  // empty for faces loaded from files
    ComPtr<IDWriteFontFace> fontFace;
    ComPtr<IDWriteFontFace1> fontFace1;
    FileHandle fontFile; // open while DirectWrite reads its bytes from the file system's memory
    ByteBuffer fontData; // the bytes of a file the file system does not hold in memory
    uint16_t designUnitsPerEm = 0;
    uint64_t colorFaceMask = 0; // bit i: fallback face i is a colour font
    int16_t fallbackCount = 0;
    // Per 256-code-point block above U+FFFF: the colour fallback face that last served it, -1 none.
    int16_t supplementaryFaceCache[kSupplementaryBlocks];
};

class FontRendererDirectWrite final : public FontRendererI {
public:
    // Maps UTF-16 units (one code point) to a counted font face that has it, or null. The renderer's
    // own mapper asks the system font fallback; tests inject theirs.
    using FallbackMapper =
        std::function<IDWriteFontFace*(const wchar_t* units, uint32_t count, const FaceDWrite& face)>;

    // Starts COM and DirectWrite on the calling thread (the application thread). Files are read from
    // `source`, the process-wide file system when null. An inert renderer when start-up failed.
    static std::unique_ptr<FontRendererDirectWrite> create(const FileSystem* source = nullptr);
    // Unregisters the loader, releases every object and balances COM on the thread that started it.
    ~FontRendererDirectWrite() override;

    Face* loadFaceFile(std::string_view path, int32_t faceIndex, const uint32_t* spec) override;
    Face* loadSystemFace(std::string_view family, const uint32_t* spec) override;
    Font* createFont(Face* face, float px) override;
    bool rasterizeGlyph(Font* font, AsyncGlyphResult& out, FontGlyph& record,
                        const FaceGlyphRecord& glyph) override;
    bool createAsyncGlyphJob(AsyncGlyphJob& job, Font* font, FaceGlyph glyph) override;
    FaceGlyph glyphIndex(Face* face, uint32_t codePoint) override;
    bool glyphOutline(Font* font, FaceGlyph glyph, GlyphOutlineSink& sink) override;
    bool getFontTable(Face* face, uint32_t tag, std::vector<uint8_t>& out) override;
    bool glyphMetrics(Face* face, FaceGlyphRecord& record) override;
    int32_t kerning(Face* face, FaceGlyph left, FaceGlyph right) override;
    TextLayout* createTextLayout(Font* font, std::string_view text) override;

    bool isReady() const { return dwriteFactory3 && systemFonts && loaderRegistered; }
    // The system fallback's answer for one code point (what the default mapper does).
    IDWriteFontFace* mapWithSystemFallback(const wchar_t* units, uint32_t count, const FaceDWrite& face);

    FallbackMapper fallbackMapper;
    ByteBuffer scratchPixels;
    ComPtr<IDWriteFactory> dwriteFactory;
    ComPtr<IDWriteFactory3> dwriteFactory3;
    ComPtr<IDWriteFactory4> dwriteFactory4;
    ComPtr<IDWriteFontCollection> systemFonts;
    ComPtr<IDWriteFontFallback> systemFallback;
    ComPtr<IDWriteFontFileLoader> memoryLoader;
    ComPtr<ID2D1Factory1> d2dFactory;
    ComPtr<IWICImagingFactory> wicFactory;
    ColorCanvas colorCanvas; // the synchronous path's canvas, target and brush
    bool loaderRegistered = false;
    bool ownsCom = false;
    DWORD comThread = 0; // the thread whose COM initialisation this renderer balances

private:
    explicit FontRendererDirectWrite(const FileSystem* source) : source_(source) {}
    bool init();
    void releaseAll();
    FaceDWrite* makeFace(IDWriteFontFace* fontFace, const uint32_t* spec);

    const FileSystem* source_;
    uint32_t loads_ = 0; // makes every memory key unique, so DirectWrite never reuses a freed file's face
};

} // namespace qz
