// Drop-effect choice and the DROPFILES block of a file drag.
#include "qz/platform/DropFiles.h"

#include "jx/Utf16.h"

#include <string>

namespace qz::platform {

// Picks the effect of a drop and serialises a file list for a drag. The choice first narrows the
// effects to those both sides allow, then lets the keys pick among them. The file block starts as
// a zeroed header that is filled in place, and the names are then appended as little-endian UTF-16
// units.
uint32_t chooseDropEffect(uint32_t allowedEffects, uint32_t offeredEffects, uint32_t keyState) {
    const uint32_t available = allowedEffects & offeredEffects;
    uint32_t chosen = DropEffect::None;
    if (keyState & DragKeyState::Control)
        chosen = available & DropEffect::Copy;
    else if (keyState & DragKeyState::Shift)
        chosen = available & DropEffect::Move;
    // A key whose effect is not available leaves None here and falls through: Control with only
    // Move available still gives Move.
    if (chosen != DropEffect::None) return chosen;
    if (available & DropEffect::Move) return DropEffect::Move;
    return available & DropEffect::Copy;
}

namespace drop_files {

// Overwrites four bytes that must already exist, whereas appendUnit grows the vector.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void appendUnit(std::vector<uint8_t>& out, uint16_t unit) {
    out.push_back(uint8_t(unit & 0xFF));
    out.push_back(uint8_t(unit >> 8));
}

// UTF-16 units of a wide string (UTF-16 on Windows already, UTF-32 elsewhere).
void appendUtf16(std::vector<uint8_t>& out, const std::wstring& wide) {
    for (wchar_t c : wide) {
        const uint32_t code = uint32_t(c);
        if (sizeof(wchar_t) == 2 || code < 0x10000) {
            appendUnit(out, uint16_t(code));
            continue;
        }
        // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00.
        appendUnit(out, uint16_t(0xD800 + ((code - 0x10000) >> 10)));
        appendUnit(out, uint16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
}

} // namespace drop_files

std::vector<uint8_t> buildDropFiles(const std::vector<jx::ImmutableString>& paths, int32_t pointX,
                                    int32_t pointY) {
    using namespace drop_files;
    if (paths.empty()) return {};
    std::vector<uint8_t> out(kDropFilesHeaderSize, 0);
    put32(out, 0, kDropFilesHeaderSize); // offset of the first name
    put32(out, 4, uint32_t(pointX));
    put32(out, 8, uint32_t(pointY));
    put32(out, 12, 1); // non-client
    put32(out, 16, 1); // wide characters
    for (const jx::ImmutableString& path : paths) {
        appendUtf16(out, jx::utf8ToWide(path.view()));
        appendUnit(out, 0);
    }
    // Together with the last path's own NUL this makes the double NUL that ends the list.
    appendUnit(out, 0);
    return out;
}

} // namespace qz::platform
