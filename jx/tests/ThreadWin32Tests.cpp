// The name a jx::Thread gives its Windows thread, as debuggers see it through GetThreadDescription.
#include "jx/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PWSTR* description);

// Found at run time instead of linked, so the test program still loads on a Windows whose
// kernel32.dll lacks the export; null then leads to the skip.
GetThreadDescriptionFn lookUpGetThreadDescription() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "GetThreadDescription") : nullptr;
    return reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
}

struct Seen {
    GetThreadDescriptionFn getDescription = nullptr;
    std::wstring name;
};

// Runs on the started thread, so GetCurrentThread() is the thread under test. The return value
// comes back through getResult(): 1 if the query failed, 0 once the name is stored.
int readOsName(jx::Thread*, void* user) {
    auto* seen = static_cast<Seen*>(user);
    PWSTR description = nullptr;
    if (FAILED(seen->getDescription(GetCurrentThread(), &description))) return 1;
    seen->name = description;
    // The system allocates the description and the caller frees it, after the copy above.
    LocalFree(description);
    return 0;
}

TEST(ThreadWin32, NameIsVisibleToTheSystem) {
    Seen seen;
    seen.getDescription = lookUpGetThreadDescription();
    if (!seen.getDescription) GTEST_SKIP() << "this Windows has no thread descriptions";
    struct Case {
        const char* given;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"qz application", L"qz application"},
        {"gr\303\274\303\237e", L"gr\u00FC\u00DFe"}, // UTF-8 in, UTF-16 out
    };
    for (const Case& c : cases) {
        jx::Thread thread;
        ASSERT_TRUE(thread.start(&readOsName, &seen, 0, c.given));
        // The join must come before seen is read, since the thread writes to it.
        ASSERT_TRUE(thread.join());
        EXPECT_EQ(thread.getResult(), 0);
        EXPECT_EQ(seen.name, c.expected);
    }
}

} // namespace
