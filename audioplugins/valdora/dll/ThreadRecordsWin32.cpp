// The calling thread's runtime records, released through the library's own TLS callbacks.
#include "audioplugins/valdora/dll/ThreadRecordsWin32.h"

#include <windows.h>

namespace valdora_module {

void releaseCallingThreadRecords() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&releaseCallingThreadRecords), &module))
        return;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (directory.VirtualAddress == 0) return;
    const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + directory.VirtualAddress);
    // A null-terminated array of callbacks, called in order, as the loader calls them.
    auto* callbacks = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
    for (; callbacks && *callbacks; ++callbacks)
        (*callbacks)(base, DLL_THREAD_DETACH, nullptr);
}

} // namespace valdora_module
