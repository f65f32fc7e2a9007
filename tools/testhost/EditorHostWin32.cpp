// Parent windows and the message loop of the test host's UI thread.
#include "tools/testhost/EditorHostWin32.h"

#include "tools/testhost/ProcessThreads.h"

#include <windows.h>

#include <winternl.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace testhost {

namespace {

constexpr wchar_t kParentClass[] = L"qza testhost parent";

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

struct ChildCount {
    HWND parent;
    int count;
};

BOOL CALLBACK countChild(HWND child, LPARAM user) {
    // Only direct children: the editor window's own children are its business.
    auto* counted = reinterpret_cast<ChildCount*>(user);
    if (GetAncestor(child, GA_PARENT) == counted->parent) ++counted->count;
    return TRUE;
}

std::atomic<HMODULE> gWatchedModule{nullptr};
std::atomic<int> gFaults{0};

bool isFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return true;
    default:
        return false;
    }
}

// Sees every exception first, handled or not; the system's own libraries probe memory under their
// handlers, so only the plug-in's code and code of no module (freed or never loaded) count.
LONG CALLBACK countFault(EXCEPTION_POINTERS* info) {
    if (!isFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(info->ExceptionRecord->ExceptionAddress), &module);
    const HMODULE watched = gWatchedModule.load();
    if (module == nullptr || (watched != nullptr && module == watched)) gFaults.fetch_add(1);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

double heapBytesOfThisProcess() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    if (count == 0 || count > 64) return -1.0;
    double bytes = 0.0;
    for (DWORD h = 0; h < count; ++h) {
        if (!HeapLock(heaps[h])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += static_cast<double>(entry.cbData);
        }
        HeapUnlock(heaps[h]);
    }
    return bytes;
}

namespace {

// Every handle value of this process is a multiple of 4 below this bound in practice.
constexpr uintptr_t kHandleValueLimit = uintptr_t(1) << 18;

template <typename Visit>
void forEachHandle(Visit&& visit) {
    for (uintptr_t value = 4; value < kHandleValueLimit; value += 4) {
        DWORD flags = 0;
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags)) visit(handle);
    }
}

// The type name of the handle's object, as NtQueryObject gives it.
std::string handleType(HANDLE handle) {
    alignas(8) unsigned char buffer[1024];
    ULONG length = 0;
    if (NtQueryObject(handle, ObjectTypeInformation, buffer, sizeof buffer, &length) < 0) return "?";
    const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
    const int wide = int(info->TypeName.Length / sizeof(wchar_t));
    const int n = WideCharToMultiByte(CP_UTF8, 0, info->TypeName.Buffer, wide, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "?";
    std::string name(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, info->TypeName.Buffer, wide, name.data(), n, nullptr, nullptr);
    return name;
}

} // namespace

int handlesOfThisProcess() {
    int count = 0;
    forEachHandle([&count](HANDLE) { ++count; });
    return count;
}

std::map<std::string, int> handleTypesOfThisProcess() {
    std::map<std::string, int> types;
    forEachHandle([&types](HANDLE handle) { ++types[handleType(handle)]; });
    return types;
}

// The file a GUI driver started in this process registers itself with (the user's temporary folder).
std::wstring driverRegistryFileOfThisProcess() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return {};
    return std::wstring(temp, n) + L"qzr\\apps\\" + std::to_wstring(GetCurrentProcessId()) + L".json";
}

EditorHostWin32::EditorHostWin32() : driverRegistryFile_(driverRegistryFileOfThisProcess()) {
    // Process numbers recur under wine: an ended process of the same number may have left its file.
    if (!driverRegistryFile_.empty()) DeleteFileW(driverRegistryFile_.c_str());
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = parentProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    c.lpszClassName = kParentClass;
    RegisterClassExW(&c);
    faultHandler_ = AddVectoredExceptionHandler(1, countFault);
}

EditorHostWin32::~EditorHostWin32() {
    if (faultHandler_) RemoveVectoredExceptionHandler(faultHandler_);
    UnregisterClassW(kParentClass, GetModuleHandleW(nullptr));
}

void* EditorHostWin32::createParent(int32_t width, int32_t height) {
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, style, FALSE);
    HWND window = CreateWindowExW(0, kParentClass, L"testhost editor", style, 40, 40, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

void EditorHostWin32::destroyParent(void* parent) {
    DestroyWindow(static_cast<HWND>(parent));
    pump(0);
}

void EditorHostWin32::pump(int milliseconds) {
    const ULONGLONG end = GetTickCount64() + ULONGLONG(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!driverRegistryFile_.empty() &&
            GetFileAttributesW(driverRegistryFile_.c_str()) != INVALID_FILE_ATTRIBUTES)
            sawDriverFile_ = true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

int EditorHostWin32::childCount(void* parent) {
    ChildCount counted{static_cast<HWND>(parent), 0};
    EnumChildWindows(counted.parent, countChild, reinterpret_cast<LPARAM>(&counted));
    return counted.count;
}

bool EditorHostWin32::childSize(void* parent, int32_t& width, int32_t& height) {
    HWND child = GetWindow(static_cast<HWND>(parent), GW_CHILD);
    RECT r{};
    if (!child || !GetClientRect(child, &r)) return false;
    width = r.right - r.left;
    height = r.bottom - r.top;
    return true;
}

float EditorHostWin32::dpiScale() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 1.0f;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? float(dpi) / 96.0f : 1.0f;
}

int EditorHostWin32::threadCount() {
    return processThreadCount();
}

int EditorHostWin32::handleCount() {
    return handlesOfThisProcess();
}

namespace {

// Under wine the host is a Unix process whose own record counts every thread, the renderer's threads that
// wine does not know included; wine's GetProcessTimes lags behind it by seconds. -1 on Windows.
double unixProcessCpuMilliseconds() {
    HANDLE file = CreateFileW(L"Z:\\proc\\self\\stat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1.0;
    char text[1024];
    DWORD got = 0;
    const BOOL read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    if (!read || got == 0) return -1.0;
    text[got] = 0;
    // After the command's closing parenthesis: state, then 10 fields, then user and system time in ticks of
    // 1/100 s.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return -1.0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1.0;
    return double(user + system) * 10.0;
}

} // namespace

double EditorHostWin32::processCpuMilliseconds() {
    if (const double unix = unixProcessCpuMilliseconds(); unix >= 0.0) return unix;
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e4; // 100 ns units
}

int EditorHostWin32::faultCount() {
    return gFaults.load();
}

void EditorHostWin32::watchFaultsIn(void* module) {
    gWatchedModule.store(static_cast<HMODULE>(module));
}

} // namespace testhost
