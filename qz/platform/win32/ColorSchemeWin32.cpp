// The preference is read from Windows.UI.ViewManagement.UISettings: applications in dark mode get a light
// foreground colour. The interface is declared here by its layout, and combase's entry points are looked
// up by name, so nothing links the Windows Runtime and older systems simply answer "unknown".
#include "qz/platform/win32/ColorSchemeWin32.h"

#include <windows.h>

#include <inspectable.h>
#include <winstring.h>

namespace qz::detached {

namespace {

constexpr uint8_t kSchemeUnknown = 0;
constexpr uint8_t kSchemeLight = 1;
constexpr uint8_t kSchemeDark = 2;

// Windows.UI.Color.
struct UIColor {
    BYTE a, r, g, b;
};

// Windows.UI.ViewManagement.IUISettings3: IInspectable's methods, then GetColorValue.
struct IUISettings3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetColorValue(int32_t colorType, UIColor* value) = 0;
};

constexpr IID kIidUISettings3 = {
    0x03021BE4, 0x5254, 0x4781, {0x81, 0x94, 0x51, 0x68, 0xF7, 0xD0, 0x6D, 0x7B}};
constexpr int32_t kUIColorTypeForeground = 1;
constexpr wchar_t kUISettingsClass[] = L"Windows.UI.ViewManagement.UISettings";

using RoActivateInstanceFunction = HRESULT(WINAPI*)(HSTRING, IInspectable**);
using CreateStringReferenceFunction = HRESULT(WINAPI*)(PCWSTR, UINT32, HSTRING_HEADER*, HSTRING*);

// The perceived brightness test the system's own guidance uses: weights 2, 5, 1 of red, green and blue.
bool isLight(const UIColor& c) {
    return 5 * int32_t(c.g) + 2 * int32_t(c.r) + int32_t(c.b) > 8 * 128;
}

uint8_t schemeFromSettings(HMODULE combase) {
    auto activate = reinterpret_cast<RoActivateInstanceFunction>(
        reinterpret_cast<void*>(GetProcAddress(combase, "RoActivateInstance")));
    auto reference = reinterpret_cast<CreateStringReferenceFunction>(
        reinterpret_cast<void*>(GetProcAddress(combase, "WindowsCreateStringReference")));
    if (!activate || !reference) return kSchemeUnknown;
    HSTRING_HEADER header{};
    HSTRING name = nullptr;
    if (FAILED(reference(kUISettingsClass, UINT32(ARRAYSIZE(kUISettingsClass) - 1), &header, &name)))
        return kSchemeUnknown;
    IInspectable* settings = nullptr;
    if (FAILED(activate(name, &settings)) || !settings) return kSchemeUnknown;
    IUISettings3* settings3 = nullptr;
    const HRESULT asked = settings->QueryInterface(kIidUISettings3, reinterpret_cast<void**>(&settings3));
    settings->Release();
    if (FAILED(asked) || !settings3) return kSchemeUnknown;
    UIColor foreground{};
    const HRESULT read = settings3->GetColorValue(kUIColorTypeForeground, &foreground);
    settings3->Release();
    if (FAILED(read)) return kSchemeUnknown;
    return isLight(foreground) ? kSchemeDark : kSchemeLight;
}

} // namespace

uint8_t queryColorScheme() {
    HMODULE combase = LoadLibraryW(L"combase.dll");
    if (!combase) return kSchemeUnknown;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const uint8_t scheme = schemeFromSettings(combase);
    if (SUCCEEDED(com)) CoUninitialize();
    FreeLibrary(combase);
    return scheme;
}

} // namespace qz::detached
