// The COM objects the DirectWrite renderer makes itself: the loader and stream that serve font files
// from memory, the one-string text analysis source of font fallback, the outline sink, and the text
// renderer that registers the faces a text layout used. Loader and stream may be held and released by
// DirectWrite's own threads and count atomically; the others live on one stack frame.
#pragma once

#include "qz/text/Face.h"

#include <d2d1.h>
#include <dwrite_3.h>
#include <windows.h>

#include <atomic>

namespace qz {

class FaceDWrite;
class Font;
class GlyphOutlineSink;

// Serves the bytes a 16-byte MemoryFontKey names; the memory belongs to its face.
class CustomMemoryFontFileLoader final : public IDWriteFontFileLoader {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateStreamFromKey(const void* key, UINT32 keySize,
                                                  IDWriteFontFileStream** stream) override;

private:
    std::atomic<ULONG> refs_{1};
};

class CustomFontFileStream final : public IDWriteFontFileStream {
public:
    CustomFontFileStream(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE ReadFileFragment(const void** start, UINT64 offset, UINT64 size,
                                               void** context) override;
    void STDMETHODCALLTYPE ReleaseFileFragment(void*) override {}
    HRESULT STDMETHODCALLTYPE GetFileSize(UINT64* size) override;
    HRESULT STDMETHODCALLTYPE GetLastWriteTime(UINT64* time) override;

private:
    std::atomic<ULONG> refs_{1};
    const uint8_t* data_;
    uint32_t size_;
};

// A left-to-right "en-us" text of `length` UTF-16 units.
class CustomTextAnalysisSource final : public IDWriteTextAnalysisSource {
public:
    CustomTextAnalysisSource(const wchar_t* text, UINT32 length) : text_(text), length_(length) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR** text, UINT32* length) override;
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR** text,
                                                    UINT32* length) override;
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32 position, UINT32* length, const WCHAR** locale) override;
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32 position, UINT32* length,
                                                    IDWriteNumberSubstitution** substitution) override;

private:
    const wchar_t* text_;
    UINT32 length_;
    ULONG refs_ = 1;
};

// Forwards an outline in pixels with y flipped up; not counted (it lives on the caller's stack).
class DWriteOutlineSink final : public IDWriteGeometrySink {
public:
    explicit DWriteOutlineSink(GlyphOutlineSink& target) : target_(target) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void STDMETHODCALLTYPE SetFillMode(D2D1_FILL_MODE) override {}
    void STDMETHODCALLTYPE SetSegmentFlags(D2D1_PATH_SEGMENT) override {}
    void STDMETHODCALLTYPE BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN) override;
    void STDMETHODCALLTYPE AddLines(const D2D1_POINT_2F* points, UINT count) override;
    void STDMETHODCALLTYPE AddBeziers(const D2D1_BEZIER_SEGMENT* beziers, UINT count) override;
    void STDMETHODCALLTYPE EndFigure(D2D1_FIGURE_END) override;
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    GlyphOutlineSink& target_;
};

// Text renderer basics shared by the renderers of text layouts: pixel snapping on, identity transform,
// one pixel per DIP, decorations and inline objects ignored. Counted plainly (one stack frame).
class TextRendererBase : public IDWriteTextRenderer {
public:
    virtual ~TextRendererBase() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override;
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixelsPerDip) override;
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*,
                                            IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*,
                                                IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL, BOOL,
                                               IUnknown*) override {
        return S_OK;
    }

private:
    ULONG refs_ = 1;
};

// The renderer of TextLayout::draw: every face the layout drew with becomes a fallback face.
class CustomTextRenderer final : public TextRendererBase {
public:
    explicit CustomTextRenderer(FaceDWrite* face) : face_(face) {}
    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE,
                                           const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                           IUnknown*) override;

private:
    FaceDWrite* face_;
};

} // namespace qz
