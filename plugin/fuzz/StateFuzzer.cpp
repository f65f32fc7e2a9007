// libFuzzer entry of the plug-in's state reader, through the VST3 object as a host drives it, with the
// product's descriptor and processor; built in the shared clang build of the fuzzers (tools/fuzzers).
#include "StateFuzzing.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"

namespace {

qza::Vst3Plugin* startedPlugin() {
    static qza::Vst3Plugin* plugin = [] {
        auto* p = new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor);
        if (p->initialize(nullptr) != Steinberg::kResultOk) __builtin_trap();
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 64, 48000.0};
        if (p->setupProcessing(setup) != Steinberg::kResultOk || p->setActive(1) != Steinberg::kResultOk)
            __builtin_trap();
        return p;
    }();
    return plugin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qza::fuzzing::runStateBlob(*startedPlugin(), data, size);
    return 0;
}
