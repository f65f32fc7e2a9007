// The module entry points of the Valdora library: the static class factory and the two start/stop
// calls hosts make. Start-up work happens in static initialisation; nothing here may wait for a thread,
// because hosts may call ExitDll under the loader lock.
#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"
#include "plugin/Vst3Factory.h"

namespace valdora_module {

// Constant-initialised: the factory exists before any constructor of the library runs and needs no
// destructor at unload.
constinit qza::Vst3Factory gFactory{valdora::getDescriptor, valdora::createProcessor};

} // namespace valdora_module

extern "C" {

__declspec(dllexport) bool PLUGIN_API InitDll() {
    return true;
}

__declspec(dllexport) bool PLUGIN_API ExitDll() {
    return true;
}

// The factory is handed out without counting a reference: it is static and never freed.
__declspec(dllexport) Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    return &valdora_module::gFactory;
}

} // extern "C"
