// Finds the "QZRVFS" resources of the module that holds this code and hands each pack to loadPack.
#include "qz/base/ResourceFileSystem.h"

#include <windows.h>

namespace qz {

namespace resource_file_system_win32 {

// Once per resource name; always TRUE, so one bad pack never stops the enumeration.
BOOL CALLBACK loadOnePack(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR user) {
    auto* fileSystem = reinterpret_cast<Win32ResourceFileSystem*>(user);
    HRSRC resource = FindResourceW(module, name, type);
    if (resource == nullptr) return TRUE;
    const DWORD size = SizeofResource(module, resource);
    if (size == 0) return TRUE;
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == nullptr) return TRUE;
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr || size <= 15) return TRUE;
    fileSystem->loadPack(bytes, size);
    return TRUE;
}

HMODULE moduleOfThisCode() {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&moduleOfThisCode), &module)) return nullptr;
    return module;
}

} // namespace resource_file_system_win32

void Win32ResourceFileSystem::loadModulePacks() {
    using namespace resource_file_system_win32;
    HMODULE module = moduleOfThisCode();
    if (module == nullptr) return;
    // Resource memory stays with the module and is never unlocked or freed.
    EnumResourceNamesW(module, kResourceType, loadOnePack, reinterpret_cast<LONG_PTR>(this));
}

} // namespace qz
