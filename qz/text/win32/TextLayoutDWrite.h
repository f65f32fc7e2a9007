// qz::TextLayoutDWrite: a DirectWrite text layout of one font. Drawing it registers every face the
// layout used as a fallback face of the font's face. Application thread only.
#pragma once

#include "qz/text/PlatformTextLayout.h"

#include <dwrite_3.h>
#include <windows.h>
#include <wrl/client.h>

namespace qz {

class Font;

class TextLayoutDWrite final : public TextLayout {
public:
    // Holds a use of the font.
    TextLayoutDWrite(Font* font, Microsoft::WRL::ComPtr<IDWriteTextFormat> format,
                     Microsoft::WRL::ComPtr<IDWriteTextLayout> layout,
                     Microsoft::WRL::ComPtr<IDWriteTextLayout3> layout3);
    ~TextLayoutDWrite() override;

    bool draw(DrawList* target, int32_t x, int32_t y, uint32_t color) override;

    Font* font;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> format;
    Microsoft::WRL::ComPtr<IDWriteTextLayout> layout;
    Microsoft::WRL::ComPtr<IDWriteTextLayout3> layout3; // null when the layout does not offer it
};

} // namespace qz
