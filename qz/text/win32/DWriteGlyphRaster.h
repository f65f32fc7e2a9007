// Rasterising one DirectWrite glyph: glyph-run analysis gives the bounds and the coverage texture; a COLR
// colour glyph is painted layer by layer by Direct2D on a WIC canvas and unpremultiplied to RGBA. The
// synchronous path and the pool jobs share these steps with objects of their own.
#pragma once

#include "qz/text/FontRendererI.h"

#include <d2d1.h>
#include <dwrite_3.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>

namespace qz {

// A Direct2D target over a WIC bitmap (32bpp premultiplied BGRA) and the brush of its layers.
struct ColorCanvas {
    Microsoft::WRL::ComPtr<IWICBitmap> bitmap;
    Microsoft::WRL::ComPtr<ID2D1RenderTarget> target;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush;
    int32_t width = 0, height = 0;
    void reset() { brush.Reset(), target.Reset(), bitmap.Reset(), width = 0, height = 0; }
};

// Where a glyph's pixels go: memory for `bytes` bytes, or null.
class GlyphPixelStore {
public:
    virtual ~GlyphPixelStore() = default;
    virtual uint8_t* pixels(size_t bytes) = 0;
};

struct GlyphRasterTools {
    IDWriteFactory3* factory3 = nullptr;
    IDWriteFactory4* factory4 = nullptr; // null: every glyph is ordinary
    ID2D1Factory* d2d = nullptr;
    IWICImagingFactory* wic = nullptr;
    ColorCanvas* canvas = nullptr;
    bool growCanvas = true; // reuse a canvas grown by half, or make one of exactly the glyph's size
};

enum class GlyphRasterOutcome { Empty, Failed, Drawn };

// Fills out's pixels (from the store), size, stride, format, colour flag and offsets. Empty: no bitmap and
// offsets 0; Failed: no bitmap, offsets of the grown bounds.
GlyphRasterOutcome rasterizeDWriteGlyph(const GlyphRasterTools& tools, IDWriteFontFace* face, float emSize,
                                        uint16_t glyph, GlyphPixelStore& store, AsyncGlyphResult& out);

} // namespace qz
