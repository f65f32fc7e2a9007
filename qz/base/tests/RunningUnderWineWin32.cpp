// Wine's ntdll exports wine_get_version; Windows' does not.
#include "RunningUnderWine.h"

#include <windows.h>

bool runningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
