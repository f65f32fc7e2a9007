// The Win32 clipboard's Unicode text.
#include "qz/core/Clipboard.h"

#include "jx/Utf16.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace qz::platform {

jx::ImmutableString clipboardText() {
    if (!OpenClipboard(nullptr)) return {};
    const bool hasText = IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_OEMTEXT) ||
                         IsClipboardFormatAvailable(CF_UNICODETEXT);
    CloseClipboard();
    if (!hasText || !OpenClipboard(nullptr)) return {};
    jx::ImmutableString text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        // Another program may have stored text without its terminating zero: read no further than the block.
        const size_t units = GlobalSize(data) / sizeof(wchar_t);
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
            size_t length = 0;
            while (length < units && wide[length] != L'\0')
                ++length;
            const std::wstring copy(wide, length);
            GlobalUnlock(data);
            text = jx::utf16ToUtf8(copy.c_str());
        }
    }
    CloseClipboard();
    return text;
}

void setClipboardText(const jx::ImmutableString& text) {
    if (!OpenClipboard(nullptr)) return;
    const std::wstring wide = jx::utf8ToWide(text.view());
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes);
    if (block) {
        void* target = GlobalLock(block);
        if (!target) {
            GlobalFree(block);
        } else {
            std::memcpy(target, wide.c_str(), bytes); // with the terminating zero
            GlobalUnlock(block);
            // The clipboard owns the block once SetClipboardData succeeds.
            if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        }
    }
    CloseClipboard();
}

} // namespace qz::platform
