/*
 * Turns one glyph of a DirectWrite face into an 8-bit coverage bitmap or, when the face has COLR
 * layers for it, an RGBA bitmap. Both routes start from a glyph-run analysis, whose grown bounds
 * fix the bitmap size and the offsets. The colour route then prepares the canvas, paints the
 * layers and reads the pixels back, in that order, each step relying on the state the one before
 * left in the shared ColorCanvas. Pixel memory comes from the caller's store, so the result merely
 * points into it.
 */
#include "qz/text/win32/DWriteGlyphRaster.h"

#include "qz/text/GlyphPixels.h"

#include <algorithm>
#include <cstring>

namespace qz {

using Microsoft::WRL::ComPtr;

namespace {

// Keeps a canvas that is at least w by h, otherwise rebuilds bitmap and target together, since the
// target draws into that one bitmap. With growCanvas a 40x20 glyph gets a 60x32 canvas (20 + 10 =
// 30, raised to 32), leaving room for somewhat larger glyphs later.
bool ensureCanvas(const GlyphRasterTools& tools, int32_t w, int32_t h) {
    ColorCanvas& c = *tools.canvas;
    if (c.bitmap && c.target && c.width >= w && c.height >= h) return true;
    c.reset();
    const int32_t cw = tools.growCanvas ? std::max(32, w + w / 2) : w;
    const int32_t ch = tools.growCanvas ? std::max(32, h + h / 2) : h;
    if (FAILED(tools.wic->CreateBitmap(UINT(cw), UINT(ch), GUID_WICPixelFormat32bppPBGRA,
                                       WICBitmapCacheOnDemand, c.bitmap.GetAddressOf())))
        return false;
    const D2D1_RENDER_TARGET_PROPERTIES props = {D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                                 {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED},
                                                 96.0f,
                                                 96.0f,
                                                 D2D1_RENDER_TARGET_USAGE_NONE,
                                                 D2D1_FEATURE_LEVEL_DEFAULT};
    if (FAILED(tools.d2d->CreateWicBitmapRenderTarget(c.bitmap.Get(), &props, c.target.GetAddressOf()))) {
        // A bitmap without a target is dropped, and width and height stay 0 until both exist, so a
        // later call cannot mistake a half-made canvas for a usable one.
        c.reset();
        return false;
    }
    // Layers of a transparent canvas cannot take ClearType.
    c.target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    c.width = cw;
    c.height = ch;
    return true;
}

// Paints the COLR layers; true when at least one layer was drawn and the pass ended well.
bool paintLayers(const GlyphRasterTools& tools, IDWriteColorGlyphRunEnumerator1* layers,
                 D2D1_POINT_2F origin) {
    ColorCanvas& c = *tools.canvas;
    c.target->BeginDraw();
    // The canvas may still hold an earlier glyph; zero alpha also leaves the pixels no layer
    // covers transparent.
    c.target->Clear(D2D1_COLOR_F{0, 0, 0, 0});
    int32_t drawn = 0;
    BOOL more = FALSE;
    while (SUCCEEDED(layers->MoveNext(&more)) && more) {
        const DWRITE_COLOR_GLYPH_RUN1* run = nullptr;
        if (FAILED(layers->GetCurrentRun(&run)) || !run) continue;
        // Only COLR layers were asked for; some DirectWrite versions (wine's) leave the format unset.
        if (run->glyphImageFormat != DWRITE_GLYPH_IMAGE_FORMATS_COLR &&
            run->glyphImageFormat != DWRITE_GLYPH_IMAGE_FORMATS_NONE)
            continue;
        const D2D1_COLOR_F color{run->runColor.r, run->runColor.g, run->runColor.b, run->runColor.a};
        // The brush belongs to the target that created it, so it is made once per canvas,
        // recoloured for the layers that follow and dropped with the target in reset().
        if (!c.brush) {
            if (FAILED(c.target->CreateSolidColorBrush(color, c.brush.GetAddressOf()))) continue;
        } else {
            c.brush->SetColor(color);
        }
        c.target->DrawGlyphRun(origin, &run->glyphRun, c.brush.Get(), run->measuringMode);
        ++drawn;
    }
    // EndDraw stands first in the condition because it must pair with BeginDraw even when nothing
    // was drawn; it also reports errors the draw calls cannot return.
    return SUCCEEDED(c.target->EndDraw()) && drawn > 0;
}

// Copies the top-left w by h pixels into rgba, which must hold w * h * 4 bytes. The canvas may be
// wider than the glyph, so rows lie `stride` bytes apart; the lock ends when its ComPtr leaves
// scope.
bool readCanvas(const GlyphRasterTools& tools, int32_t w, int32_t h, uint8_t* rgba) {
    const WICRect rect{0, 0, w, h};
    ComPtr<IWICBitmapLock> lock;
    if (FAILED(tools.canvas->bitmap->Lock(&rect, WICBitmapLockRead, lock.GetAddressOf()))) return false;
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    if (FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&size, &data)) || !data) return false;
    if (uint64_t(size) < uint64_t(w) * uint64_t(h) * 4 || stride < UINT(w) * 4) return false;
    unpremultiplyBGRAToRGBA(data, int32_t(stride), rgba, w, h);
    return true;
}

} // namespace

GlyphRasterOutcome rasterizeDWriteGlyph(const GlyphRasterTools& tools, IDWriteFontFace* face, float emSize,
                                        uint16_t glyph, GlyphPixelStore& store, AsyncGlyphResult& out) {
    out = AsyncGlyphResult{};
    if (!tools.factory3 || !face) return GlyphRasterOutcome::Failed;
    const UINT16 index = glyph;
    DWRITE_GLYPH_RUN run{};
    run.fontFace = face;
    run.fontEmSize = emSize;
    run.glyphCount = 1;
    run.glyphIndices = &index;
    ComPtr<IDWriteGlyphRunAnalysis> analysis;
    if (FAILED(tools.factory3->CreateGlyphRunAnalysis(
            &run, nullptr, DWRITE_RENDERING_MODE1_NATURAL, DWRITE_MEASURING_MODE_NATURAL,
            DWRITE_GRID_FIT_MODE_DEFAULT, DWRITE_TEXT_ANTIALIAS_MODE_GRAYSCALE, 0.0f, 0.0f,
            analysis.GetAddressOf())))
        return GlyphRasterOutcome::Failed;
    RECT bounds{};
    if (FAILED(analysis->GetAlphaTextureBounds(DWRITE_TEXTURE_ALIASED_1x1, &bounds)))
        return GlyphRasterOutcome::Failed;
    GlyphBitmapBox box;
    if (!growGlyphBounds(bounds.left, bounds.top, bounds.right, bounds.bottom, box))
        return GlyphRasterOutcome::Empty;
    out.xOffset = int16_t(box.x);
    out.yOffset = int16_t(box.y);

    // Puts the pen where the ink starts one pixel in from the left and top edges: bounds.left = -2
    // and bounds.top = -10 give the origin (3, 11), so the first inked column and row are both 1.
    const D2D1_POINT_2F origin{float(1 - bounds.left), float(1 - bounds.top)};
    ComPtr<IDWriteColorGlyphRunEnumerator1> layers;
    DWRITE_GLYPH_RUN_DESCRIPTION description{};
    // A missing tool or a failed translation selects the coverage route. Failure is the ordinary
    // case here, since TranslateColorGlyphRun reports a glyph without colour layers as an error.
    const bool color = tools.factory4 && tools.canvas && tools.d2d && tools.wic &&
                       SUCCEEDED(tools.factory4->TranslateColorGlyphRun(
                           origin, &run, &description, DWRITE_GLYPH_IMAGE_FORMATS_COLR,
                           DWRITE_MEASURING_MODE_NATURAL, nullptr, 0, layers.GetAddressOf())) &&
                       layers;
    if (!color) {
        const size_t bytes = size_t(box.width) * size_t(box.height);
        uint8_t* pixels = store.pixels(bytes);
        // The grown rectangle uses the coordinates of the analysis bounds. A 1x1 texture has one
        // byte per pixel, so the stride equals the width.
        const RECT grown{box.x, box.y, box.x + box.width, box.y + box.height};
        if (!pixels ||
            FAILED(analysis->CreateAlphaTexture(DWRITE_TEXTURE_ALIASED_1x1, &grown, pixels, UINT32(bytes))))
            return GlyphRasterOutcome::Failed;
        out.pixels = pixels;
        out.width = box.width;
        out.height = box.height;
        out.stride = box.width;
        out.format = 0;
        return GlyphRasterOutcome::Drawn;
    }
    // Once layers exist there is no way back to coverage. Memory is requested after painting has
    // succeeded, and out.pixels is set last, so a failure leaves no bitmap in the result.
    if (!ensureCanvas(tools, box.width, box.height) || !paintLayers(tools, layers.Get(), origin))
        return GlyphRasterOutcome::Failed;
    uint8_t* pixels = store.pixels(size_t(box.width) * size_t(box.height) * 4);
    if (!pixels || !readCanvas(tools, box.width, box.height, pixels)) return GlyphRasterOutcome::Failed;
    out.pixels = pixels;
    out.width = box.width;
    out.height = box.height;
    out.stride = box.width * 4;
    out.format = 2;
    out.color = 1;
    return GlyphRasterOutcome::Drawn;
}

} // namespace qz
