// The Win32 clipboard: hooks keep it untouched, empty texts, and reads bounded by the data block.
#include "qz/core/Clipboard.h"
#include "qz/core/ToolkitContext.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string_view>

namespace {

// Puts raw bytes on the clipboard as Unicode text, the way another program might.
void putRawUnicode(const void* bytes, size_t size) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    EmptyClipboard();
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
}

TEST(ClipboardWin32, TextRoundTripsThroughTheSystemClipboard) {
    qz::platform::setClipboardText(jx::ImmutableString::fromLiteral("gr\xc3\xbc\xc3\x9f dich"));
    EXPECT_EQ(qz::platform::clipboardText().view(), "gr\xc3\xbc\xc3\x9f dich");
}

TEST(ClipboardWin32, EmptyTextStoresOneZeroUnit) {
    qz::platform::setClipboardText(jx::ImmutableString());
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_GE(GlobalSize(data), sizeof(wchar_t));
    const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0], L'\0');
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_TRUE(qz::platform::clipboardText().empty());
}

TEST(ClipboardWin32, ReadStopsAtTheEndOfABlockWithoutTerminator) {
    const wchar_t unterminated[3] = {L'a', L'b', L'c'};
    putRawUnicode(unterminated, sizeof(unterminated));
    // Some clipboards terminate such data in place (dropping the last unit); none reads past the block.
    const jx::ImmutableString text = qz::platform::clipboardText();
    EXPECT_GE(text.view().size(), 2u);
    EXPECT_TRUE(std::string_view("abc").starts_with(text.view())) << text.view();
}

TEST(ClipboardWin32, HooksLeaveTheSystemClipboardUntouched) {
    qz::platform::setClipboardText(jx::ImmutableString::fromLiteral("outside"));
    qz::PlatformState& platform = qz::toolkitContext()->platform;
    platform.setClipboardText = [](const jx::ImmutableString&) {};
    platform.getClipboardText = [] { return jx::ImmutableString::fromLiteral("hooked"); };
    qz::setClipboardText(jx::ImmutableString::fromLiteral("inside"));
    EXPECT_EQ(qz::getClipboardText().view(), "hooked");
    platform.setClipboardText = nullptr;
    platform.getClipboardText = nullptr;
    EXPECT_EQ(qz::platform::clipboardText().view(), "outside");
}

} // namespace
