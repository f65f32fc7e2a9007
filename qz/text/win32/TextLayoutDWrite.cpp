/*
 * Keeps a use of the font for as long as the DirectWrite layout lives, and draws by replaying the
 * layout into a CustomTextRenderer made for the font's face.
 */
#include "qz/text/win32/TextLayoutDWrite.h"

#include "qz/text/Font.h"
#include "qz/text/win32/DWriteComObjects.h"
#include "qz/text/win32/FontRendererDirectWrite.h"

namespace qz {

TextLayoutDWrite::TextLayoutDWrite(Font* f, Microsoft::WRL::ComPtr<IDWriteTextFormat> textFormat,
                                   Microsoft::WRL::ComPtr<IDWriteTextLayout> textLayout,
                                   Microsoft::WRL::ComPtr<IDWriteTextLayout3> textLayout3)
    : font(f), format(std::move(textFormat)), layout(std::move(textLayout)), layout3(std::move(textLayout3)) {
    if (font) font->addRef();
}

TextLayoutDWrite::~TextLayoutDWrite() {
    // The DirectWrite objects go first, while the font is still held.
    layout3.Reset();
    layout.Reset();
    format.Reset();
    Font::release(font);
}

// Neither the draw list nor the colour is used; false means a null layout, font or face, or a
// failed DirectWrite call.
bool TextLayoutDWrite::draw(DrawList*, int32_t x, int32_t y, uint32_t) {
    if (!layout || !font || !font->face) return false;
    font->syncGlyphs();
    CustomTextRenderer renderer(static_cast<FaceDWrite*>(font->face));
    return SUCCEEDED(layout->Draw(nullptr, &renderer, float(x), float(y)));
}

} // namespace qz
