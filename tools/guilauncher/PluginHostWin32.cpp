// Host mode on Windows: the bundle's library loaded as a DAW loads it, one instance, its "editor" view
// attached to a top-level window of ours, our message loop running its timers. Standard input carries the
// host's own commands (HostCommandsWin32.h); its end is the signal to close: the script that started us
// closes the pipe instead of killing a process under wine.
#include "tools/guilauncher/PluginHost.h"

#include "plugin/vst3/Vst3Audio.h"
#include "plugin/vst3/Vst3Controller.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "tools/testhost/EditorHostWin32.h"
#include "tools/testhost/EditorInstances.h"
#include "tools/testhost/ValdoraExpected.h"
// After the test host's headers: the system headers it brings define words they use.
#include "tools/guilauncher/HostCommandsWin32.h"

#include "jx/Utf16.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qz {

namespace plugin_host_win32 {

using InitDllFn = bool(PLUGIN_API*)();
using ExitDllFn = bool(PLUGIN_API*)();
using GetPluginFactoryFn = IPluginFactory*(PLUGIN_API*)();

constexpr int kDriverWaitMs = 30000;
constexpr int kPumpSliceMs = 20;

// Edits print as they arrive, so the script sees what the host saw in the order it saw it.
class PrintingComponentHandler final : public testhost::ComponentHandler {
public:
    tresult PLUGIN_API beginEdit(ParamID id) override {
        std::printf("edit begin %u\n", unsigned(id));
        std::fflush(stdout);
        return testhost::ComponentHandler::beginEdit(id);
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        std::printf("edit perform %u %.6f\n", unsigned(id), value);
        std::fflush(stdout);
        return testhost::ComponentHandler::performEdit(id, value);
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        std::printf("edit end %u\n", unsigned(id));
        std::fflush(stdout);
        return testhost::ComponentHandler::endEdit(id);
    }
};

// The library inside a bundle folder ("Valdora.vst3" → "Valdora.vst3\Contents\x86_64-win\Valdora.vst3").
std::wstring libraryPath(const char* bundle) {
    std::wstring path = jx::utf8ToWide(bundle);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    const size_t slash = path.find_last_of(L'\\');
    return path + L"\\Contents\\x86_64-win\\" + (slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// The folder the driver keeps its files in (the same rule as the driver's: the user's temporary folder).
std::string driverFolder() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return {};
    return std::string(jx::utf16ToUtf8(temp).c_str()) + "qzr\\";
}

// Pumps messages until the editor's driver has registered (the host watches for its file).
bool awaitDriver(testhost::EditorHostWin32& host) {
    for (int waited = 0; waited < kDriverWaitMs && !host.sawDriverFile(); waited += kPumpSliceMs)
        host.pump(kPumpSliceMs);
    return host.sawDriverFile();
}

// Runs the message loop and the commands standard input brings until it ends.
void serveUntilInputEnds(testhost::EditorHostWin32& host, HostInput& input, const HostCommandTarget& target) {
    for (;;) {
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &input.ready, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0) {
            host.pump(0);
            continue;
        }
        bool ended = false;
        for (const std::string& line : input.take(ended))
            runHostCommand(line, target);
        if (ended) return;
    }
}

int runEditor(IPluginFactory* factory, testhost::EditorHostWin32& host) {
    void* obj = nullptr;
    factory->createInstance(reinterpret_cast<const char*>(testhost::valdora::kClassId), IComponent::iid.data,
                            &obj);
    auto* component = static_cast<IComponent*>(obj);
    if (!component) return std::fputs("guilauncher: no instance\n", stderr), 1;
    obj = nullptr;
    component->queryInterface(IEditController::iid.data, &obj);
    auto* controller = static_cast<IEditController*>(obj);
    int code = 1;
    PrintingComponentHandler handler;
    testhost::PlugFrame frame;
    if (controller && component->initialize(nullptr) == kResultOk) {
        controller->setComponentHandler(&handler);
        if (IPlugView* view = controller->createView("editor")) {
            view->setFrame(&frame);
            ViewRect size{};
            view->getSize(&size);
            void* parent = host.createParent(size.right - size.left, size.bottom - size.top);
            if (parent && view->attached(parent, "HWND") == kResultOk) {
                const std::string folder = driverFolder();
                if (awaitDriver(host)) {
                    std::printf("pid=%lu dir=%s\n", static_cast<unsigned long>(GetCurrentProcessId()),
                                folder.c_str());
                    std::fflush(stdout);
                    HostInput input;
                    if (input.start()) {
                        testhost::HostReport report;
                        std::unique_ptr<testhost::OpenEditors> more;
                        const HostCommandTarget target{&host,   controller, view, static_cast<HWND>(parent),
                                                       factory, &report,    &more};
                        serveUntilInputEnds(host, input, target);
                        more.reset();
                        code = report.failures() == 0 ? 0 : 1;
                        if (code != 0) std::fputs(report.failureText().c_str(), stderr);
                    }
                } else {
                    std::fputs("guilauncher: the editor's driver did not start (no --gui-driver?)\n", stderr);
                }
                view->removed();
            } else {
                std::fputs("guilauncher: the editor did not open\n", stderr);
            }
            if (parent) host.destroyParent(parent);
            view->setFrame(nullptr);
            if (view->release() != 0) code = 1;
        }
        controller->setComponentHandler(nullptr);
        component->terminate();
    }
    if (controller) controller->release();
    if (component->release() != 0) code = 1;
    return code;
}

} // namespace plugin_host_win32

int runPluginHost(const char* bundle) {
    using namespace plugin_host_win32;
    const std::wstring path = libraryPath(bundle);
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        std::fprintf(stderr, "guilauncher: cannot load %s (error %lu)\n", bundle, GetLastError());
        return 1;
    }
    const auto initDll =
        reinterpret_cast<InitDllFn>(reinterpret_cast<void*>(GetProcAddress(library, "InitDll")));
    const auto exitDll =
        reinterpret_cast<ExitDllFn>(reinterpret_cast<void*>(GetProcAddress(library, "ExitDll")));
    const auto getFactory = reinterpret_cast<GetPluginFactoryFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetPluginFactory")));
    int code = 1;
    if (initDll && exitDll && getFactory && initDll()) {
        if (IPluginFactory* factory = getFactory()) {
            testhost::EditorHostWin32 host;
            code = runEditor(factory, host);
            factory->release();
        }
        if (!exitDll()) code = 1;
    }
    FreeLibrary(library);
    return code;
}

} // namespace qz
