// The scenarios the test host drives a plug-in through, each against the class behind a factory: the
// same code runs in the Windows test host against the loaded bundle and natively against the factory
// object linked into the tests. Every mismatch with the documented product goes into the report.
#pragma once

#include "plugin/vst3/Vst3Base.h"
#include "tools/testhost/HostReport.h"

#include <span>

namespace testhost {

using Scenario = void (*)(Steinberg::IPluginFactory* factory, HostReport& report);

// Factory info, class info, reference counting of the factory.
void checkFactory(Steinberg::IPluginFactory* factory, HostReport& report);
// createInstance with right and wrong class and interface identifiers, and bad pointers.
void checkInstanceCreation(Steinberg::IPluginFactory* factory, HostReport& report);
// queryInterface, reference counting, initialize/terminate in every order, calls outside the lifecycle.
void checkLifecycle(Steinberg::IPluginFactory* factory, HostReport& report);
// Bus counts, bus info, arrangements, sample sizes.
void checkBuses(Steinberg::IPluginFactory* factory, HostReport& report);
// Parameter info, value texts both ways, conversions, setParamNormalized, createView.
void checkParameters(Steinberg::IPluginFactory* factory, HostReport& report);
// The default state byte for byte, round trips, loading rules.
void checkState(Steinberg::IPluginFactory* factory, HostReport& report);
// Streams and blobs that must be refused without changing anything.
void checkBadState(Steinberg::IPluginFactory* factory, HostReport& report);
// Processing generated audio with parameter changes and events.
void checkProcessing(Steinberg::IPluginFactory* factory, HostReport& report);
// A steady sine compressed at 4:1 with the other parameters at their defaults: the output level.
void checkCompressionLevel(Steinberg::IPluginFactory* factory, HostReport& report);
// Process calls with missing, short or malformed buses and blocks.
void checkBadProcessing(Steinberg::IPluginFactory* factory, HostReport& report);

// Blocks longer than promised, against the same signal in promised blocks; a huge promised maximum.
void checkLongBlocks(Steinberg::IPluginFactory* factory, HostReport& report);

// Wild samples (a spike of -3.1623e7, a block of +-1e12) in a compressed sine: finite output, back at
// the clean level within the release time.
void checkHotInput(Steinberg::IPluginFactory* factory, HostReport& report);

// Every scenario above, in order.
void runAllScenarios(Steinberg::IPluginFactory* factory, HostReport& report);

// One instance's life, from createInstance to its last release, in an order of calls hosts are known
// to produce.
struct LifecycleOrder {
    const char* name;
    Scenario run;
};

// Released without terminate; initialize twice, terminate twice, initialize again; terminate with the
// controller interface released last; never initialised. checkLifecycle runs each once.
std::span<const LifecycleOrder> hostLifecycleOrders();

// What producers pay for the compressor: process() time per stereo sample for a steady -10 dB 1 kHz sine
// at 48 kHz in blocks of 256 with every parameter at its default (4:1) and nothing on the sidechain, in
// rounds of one second of audio: the median and fastest round by the wall clock, and the thread's CPU
// time over all rounds (the figure to trust on a loaded machine). A figure to print, not a check: only
// the process calls' results are checked.
struct SteadyCost {
    double medianNs = 0.0;
    double fastestNs = 0.0;
    double threadCpuNs = 0.0;
    int rounds = 0;
};
SteadyCost measureSteadyCost(Steinberg::IPluginFactory* factory, HostReport& report);

} // namespace testhost
