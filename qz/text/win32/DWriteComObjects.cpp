/*
 * Implements the objects that DirectWrite and Direct2D call back into: a font loader and stream
 * over memory, a text source for analysis, an outline sink and a text renderer. The loader turns a
 * key into a stream, and the stream hands out pointers straight into the font's bytes, so those
 * bytes must outlive it. The outline sink passes figures on to a path target with y flipped. The
 * text renderer answers layout queries with neutral values, and its derived class uses drawing
 * only to gather fallback faces.
 */
#include "qz/text/win32/DWriteComObjects.h"

#include "qz/text/FontRendererI.h"
#include "qz/text/MemoryFontKey.h"
#include "qz/text/win32/FontRendererDirectWrite.h"

namespace qz {

namespace {

// Shared QueryInterface: the fold expression compares iid with IUnknown and with the listed
// interfaces. Base interfaces are not found by themselves and have to be listed too. The object's
// address is returned without a cast to the interface, which needs a class with a single chain of
// interfaces.
template <class Self, class... Interfaces>
HRESULT answerInterface(Self* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const bool known = iid == __uuidof(IUnknown) || ((iid == __uuidof(Interfaces)) || ...);
    if (!known) return E_NOINTERFACE;
    *out = self;
    // COM gives the caller a reference along with the pointer, to be paired with its Release.
    self->AddRef();
    return S_OK;
}

} // namespace

HRESULT CustomMemoryFontFileLoader::QueryInterface(REFIID iid, void** out) {
    return answerInterface<CustomMemoryFontFileLoader, IDWriteFontFileLoader>(this, iid, out);
}

ULONG CustomMemoryFontFileLoader::Release() {
    // The count is copied to a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CustomMemoryFontFileLoader::CreateStreamFromKey(const void* key, UINT32 keySize,
                                                        IDWriteFontFileStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    MemoryFontKey memory;
    // The key bytes describe where the font lies in memory. If they cannot be read, no stream is
    // made and the caller is left with null.
    if (!readMemoryFontKey(key, keySize, memory)) return E_FAIL;
    *stream = new CustomFontFileStream(memory.data, memory.size);
    return S_OK;
}

HRESULT CustomFontFileStream::QueryInterface(REFIID iid, void** out) {
    return answerInterface<CustomFontFileStream, IDWriteFontFileStream>(this, iid, out);
}

ULONG CustomFontFileStream::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// No copy is made and no context is handed out, because the fragment is simply an address inside
// the font.
HRESULT CustomFontFileStream::ReadFileFragment(const void** start, UINT64 offset, UINT64 size,
                                               void** context) {
    if (context) *context = nullptr;
    if (!start) return E_POINTER;
    *start = nullptr;
    // Tested before the address is formed: in a 100-byte font, offset 90 with size 20 would reach
    // byte 110.
    if (!fontFragmentInside(size_, offset, size)) return E_FAIL;
    *start = data_ + offset;
    return S_OK;
}

HRESULT CustomFontFileStream::GetFileSize(UINT64* size) {
    if (!size) return E_POINTER;
    *size = size_;
    return S_OK;
}

HRESULT CustomFontFileStream::GetLastWriteTime(UINT64* time) {
    if (!time) return E_POINTER;
    *time = 0;
    return S_OK;
}

HRESULT CustomTextAnalysisSource::QueryInterface(REFIID iid, void** out) {
    return answerInterface<CustomTextAnalysisSource, IDWriteTextAnalysisSource>(this, iid, out);
}

// A position at or past the end answers null and 0 with S_OK, which is how DirectWrite learns that
// the text is over. With 5 units, position 2 gives the 3 units from there on.
HRESULT CustomTextAnalysisSource::GetTextAtPosition(UINT32 position, const WCHAR** text, UINT32* length) {
    const bool inside = position < length_;
    *text = inside ? text_ + position : nullptr;
    *length = inside ? length_ - position : 0;
    return S_OK;
}

// Returns the start of the text with the position as its length, so the block ends just before it.
// Position equal to length_ is valid here, unlike in GetTextAtPosition.
HRESULT CustomTextAnalysisSource::GetTextBeforePosition(UINT32 position, const WCHAR** text, UINT32* length) {
    const bool inside = position > 0 && position <= length_;
    *text = inside ? text_ : nullptr;
    *length = inside ? position : 0;
    return S_OK;
}

// The length says how far the answer holds: one locale covers the rest of the text. The name is a
// literal, so the caller has nothing to free.
HRESULT CustomTextAnalysisSource::GetLocaleName(UINT32 position, UINT32* length, const WCHAR** locale) {
    *length = position < length_ ? length_ - position : 0;
    *locale = L"en-us";
    return S_OK;
}

HRESULT CustomTextAnalysisSource::GetNumberSubstitution(UINT32 position, UINT32* length,
                                                        IDWriteNumberSubstitution** substitution) {
    *length = position < length_ ? length_ - position : 0;
    *substitution = nullptr;
    return S_OK;
}

// No reference is added here, unlike in answerInterface, so whoever created the sink must keep it
// alive while it is in use.
HRESULT DWriteOutlineSink::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(ID2D1SimplifiedGeometrySink)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
}

// DirectWrite outlines have y pointing down and the target has it pointing up: a point 12 above
// the baseline arrives as -12 and leaves as 12. The other calls must negate y in the same way, or
// the figure would be torn apart.
void DWriteOutlineSink::BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN) {
    target_.moveTo(start.x, -start.y);
}

void DWriteOutlineSink::AddLines(const D2D1_POINT_2F* points, UINT count) {
    for (UINT i = 0; i < count; ++i)
        target_.lineTo(points[i].x, -points[i].y);
}

void DWriteOutlineSink::AddBeziers(const D2D1_BEZIER_SEGMENT* beziers, UINT count) {
    for (UINT i = 0; i < count; ++i) {
        const D2D1_BEZIER_SEGMENT& b = beziers[i];
        target_.cubicTo(b.point1.x, -b.point1.y, b.point2.x, -b.point2.y, b.point3.x, -b.point3.y);
    }
}

// The figure is closed whichever end flag comes in.
void DWriteOutlineSink::EndFigure(D2D1_FIGURE_END) {
    target_.close();
}

// IDWriteTextRenderer derives from IDWritePixelSnapping, so both have to be listed.
HRESULT TextRendererBase::QueryInterface(REFIID iid, void** out) {
    return answerInterface<TextRendererBase, IDWritePixelSnapping, IDWriteTextRenderer>(this, iid, out);
}

HRESULT TextRendererBase::IsPixelSnappingDisabled(void*, BOOL* disabled) {
    *disabled = FALSE;
    return S_OK;
}

// The identity transform, together with the 1.0 from GetPixelsPerDip, makes layout units equal to
// pixels.
HRESULT TextRendererBase::GetCurrentTransform(void*, DWRITE_MATRIX* transform) {
    *transform = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
    return S_OK;
}

HRESULT TextRendererBase::GetPixelsPerDip(void*, FLOAT* pixelsPerDip) {
    *pixelsPerDip = 1.0f;
    return S_OK;
}

// Draws nothing: a run set in another face than the font's own shows that DirectWrite fell back,
// and that face is added. S_OK is returned even for a null run, so the layout goes on to the next
// one.
HRESULT CustomTextRenderer::DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                         IUnknown*) {
    if (run && run->fontFace && run->fontFace != face_->fontFace.Get()) face_->addFallbackFace(run->fontFace);
    return S_OK;
}

} // namespace qz
