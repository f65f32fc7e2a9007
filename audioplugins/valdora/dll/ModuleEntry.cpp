// The module entry points of the Valdora library: the static class factory and the two start/stop
// calls hosts make. Start-up work happens in static initialisation. ExitDll is the last call before the
// host unloads the library: an editor window still open is closed there and every thread the library
// started ends (the windowing backend's, the file watcher's, the worker pool's; bounded waits), so that
// nothing of ours outlives it; neither DllMain nor a static destructor ever waits for a thread.
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "audioplugins/valdora/dll/ThreadRecordsWin32.h"
#include "audioplugins/valdora/editor/ValdoraApp.h"
#include "plugin/Vst3Factory.h"
#include "qz/platform/HostedWindows.h"

namespace __gnu_cxx {
// Frees the runtime's own buffers; part of the GNU C++ runtime, not declared in a public header.
void __freeres();
} // namespace __gnu_cxx

namespace valdora_module {

// Constant-initialised: the factory exists before any constructor of the library runs and needs no
// destructor at unload.
constinit qza::Vst3Factory gFactory{valdora::getDescriptor, valdora::createProcessor};

// Puts itself at the head of the toolkit's application factories at load: every editor window's
// application is a ValdoraApp.
qza::PluginAppFactory gApplicationFactory;

// The C++ runtime linked into this library keeps an emergency buffer for exceptions thrown while the
// heap is exhausted (about 72 KB) and never frees it; in a library that hosts load and unload again and
// again, that would be lost with every unload. Constructed before anything else in the library, this
// object is destroyed after everything else, when no exception can be thrown any more.
struct RuntimeBuffers {
    ~RuntimeBuffers() { __gnu_cxx::__freeres(); }
};
[[gnu::init_priority(101)]] RuntimeBuffers gRuntimeBuffers;

} // namespace valdora_module

extern "C" {

__declspec(dllexport) bool PLUGIN_API InitDll() {
    return true;
}

// A thread that did not stop keeps the library loaded (and is logged); unloading may go on. Once none runs,
// the runtime's records of the calling host thread go too, which would otherwise outlive the unload.
__declspec(dllexport) bool PLUGIN_API ExitDll() {
    if (qz::platform::stopBeforeUnload()) valdora_module::releaseCallingThreadRecords();
    return true;
}

// The factory is handed out without counting a reference: it is static and never freed.
__declspec(dllexport) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    return &valdora_module::gFactory;
}

} // extern "C"
