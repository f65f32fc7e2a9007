// The test host: loads a VST3 bundle's library the way a DAW does, drives its one class through every
// host scenario and prints what steady processing costs, then loads and unloads the library in loops
// (around a short session and around each lifecycle order hosts produce) watching for hangs and for
// leaked threads, handles and memory.
// Usage: testhost <bundle folder> [--session | --load-loops]   (e.g. Valdora.vst3); exit code 0 only when
// every check held.
#include "plugin/vst3/Vst3Audio.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "tools/testhost/EditorHostWin32.h"
#include "tools/testhost/EditorScenarios.h"
#include "tools/testhost/HostReport.h"
#include "tools/testhost/HostScenarios.h"
#include "tools/testhost/ProcessThreads.h"
#include "tools/testhost/ValdoraExpected.h"

#include "ShaderText.h"
#include "qz/graphics/gpu/PipelineShaders.h"

#include <d3dcompiler.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using InitDllFn = bool(PLUGIN_API*)();
using ExitDllFn = bool(PLUGIN_API*)();
using GetPluginFactoryFn = IPluginFactory*(PLUGIN_API*)();

// How many times the library is loaded and unloaded around a short session, around a session with the
// editor and around each lifecycle order hosts produce, and how long one step of the run (the scenarios,
// one load cycle) may take: a library that waits for a thread while it unloads hangs under the loader
// lock.
constexpr int kLoadCycles = 100;
constexpr int kEditorLoadCycles = 50;
constexpr int kLifecycleOrderCycles = 20;
// What one load/unload cycle may leave behind in memory: the statically linked threads runtime keeps under
// 1 KB of bookkeeping for the host thread that called into the library. Handles it may leave none, of any
// type: the library hands the runtime's records of the calling thread back in ExitDll (only the runtime's
// own key lock, measured below, keeps its semaphores once the editor used thread-local storage).
constexpr double kRuntimeBytesPerCycle = 1024;
// With the editor, two things outside the plug-in keep more memory, and the host measures both in the same
// run, without the plug-in, instead of trusting a figure: a library of the same runtime that touches one
// thread-local variable (the emulated thread-local storage creates its key, under a static lock of the
// threads runtime that is never destroyed), and the system's shader compiler, which keeps part of every
// call for good, called as one load of the editor calls it (compiled shaders are cached for the library's
// life, so further editors compile nothing). What is left after these is the plug-in's, held to the
// limit above.
constexpr int kProbeCycles = 20;
constexpr int kCompilerRounds = 5;
constexpr DWORD kStepDeadlineMs = 180000;

std::wstring widenPath(const char* text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    for (wchar_t& c : out) {
        if (c == L'/') c = L'\\';
    }
    return out;
}

// The library inside a bundle folder, as an absolute path.
std::wstring libraryPath(const char* bundle) {
    std::wstring path = widenPath(bundle);
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    path += L"\\Contents\\x86_64-win\\" + name;
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    return n > 0 && n < std::size(full) ? std::wstring(full, n) : path;
}

// What a load cycle leaves outside the plug-in, measured without it.
struct OutsideShare {
    // Per cycle of a library of our runtime that touched a thread-local: the semaphores of the threads
    // runtime's own key lock, made when the thread-local storage makes its key and never destroyed.
    int threadLocalSemaphores = 0;
    double threadLocalBytes = 0.0; // the same, heap bytes
    double compilerBytes = 0.0;    // per load's shader compiles, kept by the system's compiler
    int compiles = 0;              // how many compiles one load of the editor makes
};

// Loads and unloads the thread-local probe library kProbeCycles times (after one warm-up cycle),
// touching its variable each time when `touch` is set; answers handles (all, and semaphores) and heap bytes
// per cycle.
bool probeLoadCycles(const std::wstring& probe, bool touch, int& handles, int& semaphores, double& bytes) {
    std::map<std::string, int> baseHandles;
    double baseBytes = 0.0;
    for (int cycle = 0; cycle <= kProbeCycles; ++cycle) {
        HMODULE module = LoadLibraryW(probe.c_str());
        if (!module) return false;
        using TouchFn = int (*)();
        const auto touchFn =
            reinterpret_cast<TouchFn>(reinterpret_cast<void*>(GetProcAddress(module, "touchThreadLocal")));
        if (!touchFn) return false;
        if (touch && touchFn() != 1) return false;
        FreeLibrary(module);
        if (cycle == 0) {
            baseHandles = testhost::handleTypesOfThisProcess();
            baseBytes = testhost::heapBytesOfThisProcess();
        }
    }
    const std::map<std::string, int> after = testhost::handleTypesOfThisProcess();
    const auto growth = [&](const std::string& type) {
        const auto was = baseHandles.find(type);
        const auto now = after.find(type);
        return (now == after.end() ? 0 : now->second) - (was == baseHandles.end() ? 0 : was->second);
    };
    int all = 0;
    for (const auto& [type, count] : after)
        all += count;
    for (const auto& [type, count] : baseHandles)
        all -= count;
    handles = (all + kProbeCycles / 2) / kProbeCycles;
    semaphores = (growth("Semaphore") + kProbeCycles / 2) / kProbeCycles;
    bytes = (testhost::heapBytesOfThisProcess() - baseBytes) / kProbeCycles;
    return true;
}

// The pipeline's compiles of one editor load (each vertex entry once, every pixel entry), made
// kCompilerRounds times after a warm-up round with the system's compiler loaded as the plug-in loads it;
// answers the heap bytes that stay per round.
bool measureCompilerBytes(int& compiles, double& bytesPerRound) {
    HMODULE compiler = LoadLibraryW(L"d3dcompiler_47.dll"); // kept, as the plug-in keeps it
    const auto compile =
        compiler
            ? reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(GetProcAddress(compiler, "D3DCompile")))
            : nullptr;
    if (!compile) return false;
    std::vector<std::pair<const char*, const char*>> programs; // entry, target
    std::set<std::string> vertexEntries;
    for (const qz::gpu::PipelineSetSource& s : qz::gpu::kPipelineSetSources) {
        if (vertexEntries.insert(s.vertexEntry).second)
            programs.emplace_back(s.vertexEntry, qz::gpu::kPipelineVertexTarget);
        programs.emplace_back(s.pixelEntry, qz::gpu::kPipelinePixelTarget);
    }
    compiles = int(programs.size());
    double before = 0.0;
    for (int round = 0; round <= kCompilerRounds; ++round) {
        if (round == 1) before = testhost::heapBytesOfThisProcess();
        for (const auto& [entry, target] : programs) {
            ID3DBlob* code = nullptr;
            ID3DBlob* errors = nullptr;
            const HRESULT hr =
                compile(qz::gpu::kPipelineHlsl, sizeof(qz::gpu::kPipelineHlsl) - 1, nullptr, nullptr, nullptr,
                        entry, target, qz::gpu::kShaderCompileFlags, 0, &code, &errors);
            if (errors) errors->Release();
            if (code) code->Release();
            if (FAILED(hr)) return false;
        }
    }
    bytesPerRound = (testhost::heapBytesOfThisProcess() - before) / kCompilerRounds;
    return true;
}

// The thread-local probe beside this program.
std::wstring probeLibraryPath() {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring path(self, n);
    const size_t slash = path.find_last_of(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
           L"testhost_tls_probe.dll";
}

OutsideShare measureOutsideShare(testhost::HostReport& report) {
    report.begin("what a load cycle leaves outside the plug-in");
    OutsideShare share;
    int quietHandles = 0, touchedHandles = 0, quietSemaphores = 0;
    double quietBytes = 0.0, touchedBytes = 0.0;
    const std::wstring probe = probeLibraryPath();
    if (report.check(
            probeLoadCycles(probe, false, quietHandles, quietSemaphores, quietBytes) &&
                probeLoadCycles(probe, true, touchedHandles, share.threadLocalSemaphores, touchedBytes),
            "the thread-local probe loads, answers and unloads")) {
        share.threadLocalBytes = touchedBytes;
        std::printf(
            "testhost: a library of our runtime, per load cycle: %+d handles, %+.0f heap bytes untouched; "
            "%+d handles (%+d semaphores), %+.0f heap bytes after touching one thread-local variable\n",
            quietHandles, quietBytes, touchedHandles, share.threadLocalSemaphores, touchedBytes);
    }
    if (report.check(measureCompilerBytes(share.compiles, share.compilerBytes),
                     "the system's shader compiler compiles the pipeline")) {
        std::printf(
            "testhost: the system's shader compiler keeps %+.0f heap bytes per editor load's %d compiles "
            "(%.0f per compile), without the plug-in\n",
            share.compilerBytes, share.compiles, share.compilerBytes / std::max(share.compiles, 1));
    }
    std::fflush(stdout);
    return share;
}

// The system libraries the plug-in imports or loads, held by the host from here on as a DAW's own user
// interface holds them: unloaded and loaded again with the plug-in in every cycle, wine's keep part of
// each load (about 9 KB per cycle with the editor, none of it allocated by the plug-in).
int holdSystemLibraries() {
    int held = 0;
    for (const wchar_t* name :
         {L"dwrite.dll", L"d2d1.dll", L"d3d11.dll", L"dxgi.dll", L"dcomp.dll", L"d3dcompiler_47.dll",
          L"uxtheme.dll", L"dwmapi.dll", L"imm32.dll", L"ole32.dll", L"shell32.dll", L"shcore.dll"})
        held += LoadLibraryW(name) != nullptr;
    return held;
}

// The library's three entry points; empty when loading failed.
struct Module {
    HMODULE handle = nullptr;
    InitDllFn initDll = nullptr;
    ExitDllFn exitDll = nullptr;
    GetPluginFactoryFn getFactory = nullptr;
};

Module loadModule(const std::wstring& path, testhost::HostReport& report) {
    Module m;
    m.handle = LoadLibraryW(path.c_str());
    if (!report.check(m.handle != nullptr, "LoadLibraryW of the bundle's library (error " +
                                               std::to_string(GetLastError()) + ")")) {
        return m;
    }
    m.initDll = reinterpret_cast<InitDllFn>(reinterpret_cast<void*>(GetProcAddress(m.handle, "InitDll")));
    m.exitDll = reinterpret_cast<ExitDllFn>(reinterpret_cast<void*>(GetProcAddress(m.handle, "ExitDll")));
    m.getFactory = reinterpret_cast<GetPluginFactoryFn>(
        reinterpret_cast<void*>(GetProcAddress(m.handle, "GetPluginFactory")));
    report.check(m.initDll != nullptr, "export InitDll");
    report.check(m.exitDll != nullptr, "export ExitDll");
    report.check(m.getFactory != nullptr, "export GetPluginFactory");
    return m;
}

bool unloadModule(Module& m, const std::wstring& path, testhost::HostReport& report) {
    if (!m.handle) return false;
    const bool freed = FreeLibrary(m.handle) != 0;
    m = Module{};
    report.check(freed, "FreeLibrary");
    return report.check(GetModuleHandleW(path.c_str()) == nullptr,
                        "the library is unloaded after FreeLibrary");
}

// One short session as a DAW opens and closes a project: instance, processing, state, teardown.
void shortSession(IPluginFactory* factory, testhost::HostReport& report) {
    void* obj = nullptr;
    if (factory->createInstance(reinterpret_cast<const char*>(testhost::valdora::kClassId),
                                IComponent::iid.data, &obj) != kResultOk ||
        !obj) {
        report.check(false, "createInstance in the load loop");
        return;
    }
    auto* component = static_cast<IComponent*>(obj);
    void* p = nullptr;
    component->queryInterface(IAudioProcessor::iid.data, &p);
    auto* processor = static_cast<IAudioProcessor*>(p);
    bool ok = component->initialize(nullptr) == kResultOk && processor;
    if (ok) {
        ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
        ok = processor->setupProcessing(setup) == kResultOk && component->setActive(1) == kResultOk;
        testhost::AudioBus in(2, 64), out(2, 64);
        for (int i = 0; i < 4 && ok; ++i) {
            ProcessData data{};
            data.numSamples = 64;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in.buffers();
            data.outputs = &out.buffers();
            ok = processor->process(data) == kResultOk;
        }
        testhost::MemoryStream state;
        ok = ok && component->getState(&state) == kResultOk && component->setActive(0) == kResultOk;
        ok = ok && component->terminate() == kResultOk;
    }
    report.check(ok, "a short session in the load loop");
    if (processor) processor->release();
    report.equal(component->release(), 0, "the instance is released in the load loop");
}

// A host closing its last project and opening the next, a hundred times with the library loaded: the
// threads the plug-in starts end with its last instance.
void checkInstanceCycles(IPluginFactory* factory, testhost::HostReport& report) {
    report.begin("instance cycles");
    constexpr int kCycles = 100;
    int baseline = -1;
    for (int cycle = 0; cycle <= kCycles; ++cycle) {
        shortSession(factory, report);
        if (cycle == 0) baseline = testhost::processThreadCount();
    }
    report.check(baseline > 0, "threads can be counted");
    report.equal(testhost::processThreadCount(), baseline,
                 "threads after " + std::to_string(kCycles) + " terminate/initialise cycles");
}

void printSteadyCost(IPluginFactory* factory, testhost::HostReport& report) {
    const testhost::SteadyCost cost = testhost::measureSteadyCost(factory, report);
    if (cost.rounds == 0) return;
    std::printf("testhost: steady -10 dB 1 kHz sine at 48 kHz, 4:1, blocks of 256: %.0f ns per stereo sample "
                "(median of %d rounds of 1 s; fastest %.0f; thread CPU time %.0f)\n",
                cost.medianNs, cost.rounds, cost.fastestNs, cost.threadCpuNs);
    std::fflush(stdout);
}

// The watchdog's events: the run is over (manual reset), a step is over (auto reset).
struct WatchdogEvents {
    HANDLE runDone;
    HANDLE stepDone;
};

DWORD WINAPI watchdog(void* param) {
    const auto* events = static_cast<const WatchdogEvents*>(param);
    const HANDLE handles[2] = {events->runDone, events->stepDone};
    DWORD woke = WAIT_OBJECT_0 + 1;
    while (woke == WAIT_OBJECT_0 + 1)
        woke = WaitForMultipleObjects(2, handles, FALSE, kStepDeadlineMs);
    if (woke == WAIT_OBJECT_0) return 0;
    std::fputs("FAIL [watchdog] the run hangs (in the library or while it unloads)\n", stdout);
    std::fflush(stdout);
    // The loader lock may be held: end the process without running any more library code.
    TerminateProcess(GetCurrentProcess(), 3);
    return 1;
}

// What runs between InitDll and ExitDll in each cycle of a load loop.
struct LoadLoop {
    std::string name;
    int cycles;
    std::function<void(IPluginFactory*, testhost::HostReport&)> session;
    // The memory the runtime may keep per cycle (the plug-in keeps nothing).
    double bytesPerCycle = kRuntimeBytesPerCycle;
    // The semaphores the threads runtime's own key lock keeps per cycle once the library's thread-local
    // storage made its key (the runtime never destroys that lock); no other handle may stay.
    int runtimeSemaphoresPerCycle = 0;
};

// The handle types whose count grew from `before` to `after` by more than `allowed` names, with the growth
// ("Thread +1, Event +1").
std::string handleGrowth(const std::map<std::string, int>& before, const std::map<std::string, int>& after,
                         const std::map<std::string, int>& allowed) {
    std::string grown;
    for (const auto& [type, count] : after) {
        const auto was = before.find(type);
        const int growth = count - (was == before.end() ? 0 : was->second);
        const auto allowance = allowed.find(type);
        if (growth <= (allowance == allowed.end() ? 0 : allowance->second)) continue;
        if (!grown.empty()) grown += ", ";
        grown += type + " +" + std::to_string(growth);
    }
    return grown;
}

// Loads the library, runs the session, ends with ExitDll and unloads it, again and again: no thread and no
// handle of any type may stay behind, and no memory but what the runtime keeps per cycle.
void checkLoadLoop(const std::wstring& path, const LoadLoop& loop, HANDLE stepDone,
                   testhost::HostReport& report) {
    report.begin("load loop: " + loop.name);
    const ULONGLONG startMs = GetTickCount64();
    // One warm-up cycle lets the system start whatever threads it keeps for itself.
    int baseline = -1;
    std::map<std::string, int> baselineHandles;
    double baselineBytes = -1.0;
    for (int cycle = 0; cycle <= loop.cycles; ++cycle) {
        Module m = loadModule(path, report);
        if (!m.handle || !m.initDll || !m.exitDll || !m.getFactory) break;
        report.check(m.initDll(), "InitDll answers true");
        IPluginFactory* factory = m.getFactory();
        if (report.check(factory != nullptr, "GetPluginFactory in the load loop")) {
            loop.session(factory, report);
            factory->release();
        }
        report.check(m.exitDll(), "ExitDll answers true");
        if (!unloadModule(m, path, report)) break;
        SetEvent(stepDone);
        if (cycle == 0) {
            baseline = testhost::processThreadCount();
            baselineHandles = testhost::handleTypesOfThisProcess();
            baselineBytes = testhost::heapBytesOfThisProcess();
        }
    }
    const int after = testhost::processThreadCount();
    const std::map<std::string, int> handles = testhost::handleTypesOfThisProcess();
    const std::map<std::string, int> allowed{{"Semaphore", loop.runtimeSemaphoresPerCycle * loop.cycles}};
    const std::string grown = handleGrowth(baselineHandles, handles, allowed);
    const std::string growth = handleGrowth(baselineHandles, handles, {});
    const double bytesPerCycle = (testhost::heapBytesOfThisProcess() - baselineBytes) / loop.cycles;
    std::printf("testhost: %d load cycles (%s): %+d threads, handles %s, %+.0f heap bytes per cycle (at most "
                "%.0f per cycle), %.1f s\n",
                loop.cycles, loop.name.c_str(), after - baseline, growth.empty() ? "flat" : growth.c_str(),
                bytesPerCycle, loop.bytesPerCycle, static_cast<double>(GetTickCount64() - startMs) / 1000.0);
    std::fflush(stdout);
    const std::string cycles = std::to_string(loop.cycles) + " load cycles";
    report.check(baseline > 0 && after > 0, "threads can be counted");
    // A thread the system was still ending when the warm-up cycle was counted may be gone by now, so the
    // count may fall; a thread left behind by each cycle shows as one more per cycle.
    report.check(after <= baseline, "threads after " + cycles + " at most as after the first (" +
                                        std::to_string(after - baseline) + ")");
    report.check(!baselineHandles.empty() && baselineBytes > 0.0, "handles and memory can be counted");
    report.check(grown.empty(),
                 "handles of every type after " + cycles + " at most as after the first (" + grown + ")");
    report.check(bytesPerCycle <= loop.bytesPerCycle,
                 "heap bytes per load cycle at most what the runtime itself keeps (" +
                     std::to_string(static_cast<int64_t>(bytesPerCycle)) + ")");
}

// The short session a hundred times, a session with the editor opened and closed, then every lifecycle
// order hosts produce.
// The editor's loop may leave, besides what the runtime keeps for the host thread, the memory the
// runtime's thread-local storage and the shader compiler keep per load as measured without the plug-in:
// nothing of the plug-in's own.
std::vector<LoadLoop> loadLoops(testhost::EditorHost& editorHost, const OutsideShare& outside) {
    std::vector<LoadLoop> loops{{"short session", kLoadCycles, shortSession}};
    loops.push_back({"session with the editor", kEditorLoadCycles,
                     [&editorHost](IPluginFactory* factory, testhost::HostReport& report) {
                         testhost::editorSession(factory, report, editorHost);
                     },
                     kRuntimeBytesPerCycle + std::max(0.0, outside.threadLocalBytes) + outside.compilerBytes,
                     std::max(0, outside.threadLocalSemaphores)});
    for (const testhost::LifecycleOrder& order : testhost::hostLifecycleOrders())
        loops.push_back({order.name, kLifecycleOrderCycles, order.run});
    return loops;
}

// A crash inside the plug-in ends the run with a failure line instead of a debugger prompt.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    std::printf("FAIL [crash] unhandled exception 0x%08lX at %p\n",
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Every scenario, the editor checks, the instance cycles and the measurements, then the library's unload,
// with the watchdog told as each step ends.
void runSession(Module& m, const std::wstring& path, IPluginFactory* factory, const WatchdogEvents& events,
                testhost::HostReport& report, testhost::EditorHostWin32& editorHost) {
    testhost::runAllScenarios(factory, report);
    SetEvent(events.stepDone);
    if (factory) testhost::checkEditorView(factory, report, editorHost);
    report.check(!editorHost.sawDriverFile(), "no GUI driver in a host started without --gui-driver");
    SetEvent(events.stepDone);
    if (factory) testhost::checkEditorCycles(factory, report, editorHost);
    SetEvent(events.stepDone);
    if (factory) checkInstanceCycles(factory, report);
    SetEvent(events.stepDone);
    if (factory) printSteadyCost(factory, report);
    SetEvent(events.stepDone);
    if (factory) testhost::checkManyEditors(factory, report, editorHost);
    SetEvent(events.stepDone);
    if (factory) testhost::printIdleEditorCost(factory, report, editorHost);
    SetEvent(events.stepDone);
    if (factory) factory->release();
    report.begin("module");
    report.check(m.exitDll(), "ExitDll answers true");
    unloadModule(m, path, report);
    SetEvent(events.stepDone);
}

// What a load cycle leaves outside the plug-in, measured first, then every load loop. Each cycle loads
// the library afresh, so the loops need nothing of a session before them.
void runLoadLoops(const std::wstring& path, const WatchdogEvents& events, testhost::HostReport& report,
                  testhost::EditorHostWin32& editorHost) {
    const OutsideShare outside = measureOutsideShare(report);
    std::printf("testhost: the load loops run with %d system libraries held by the host\n",
                holdSystemLibraries());
    SetEvent(events.stepDone);
    for (const LoadLoop& loop : loadLoops(editorHost, outside))
        checkLoadLoop(path, loop, events.stepDone, report);
}

} // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    // "--steady-cost" measures only the DSP's steady cost, for runs that set it beside the native figure.
    // "--session" and "--load-loops" run the two halves of the whole run on their own (each in a process
    // of its own, so that they can run side by side); without either, one run does both in turn.
    const char* part = argc >= 3 ? argv[2] : "";
    const bool steadyCostOnly = std::strcmp(part, "--steady-cost") == 0;
    const bool session = argc < 3 || std::strcmp(part, "--session") == 0;
    const bool loadLoops = argc < 3 || std::strcmp(part, "--load-loops") == 0;
    if (argc < 2 || argc > 3 || !(steadyCostOnly || session || loadLoops)) {
        std::fputs("usage: testhost <bundle folder> [--steady-cost | --session | --load-loops]\n", stderr);
        return 2;
    }
    const std::wstring path = libraryPath(argv[1]);
    WatchdogEvents events{CreateEventW(nullptr, TRUE, FALSE, nullptr),
                          CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    HANDLE guard = CreateThread(nullptr, 0, watchdog, &events, 0, nullptr);
    testhost::HostReport report;
    testhost::EditorHostWin32 editorHost;

    bool loaded = true;
    if (steadyCostOnly || session) {
        report.begin("module");
        Module m = loadModule(path, report);
        editorHost.watchFaultsIn(m.handle);
        loaded = m.handle && m.initDll && m.exitDll && m.getFactory;
        if (loaded) {
            report.check(m.initDll(), "InitDll answers true");
            IPluginFactory* factory = m.getFactory();
            report.check(m.getFactory() == factory, "GetPluginFactory answers the same factory every time");
            if (steadyCostOnly) {
                if (factory) printSteadyCost(factory, report);
                if (factory) factory->release();
                report.check(m.exitDll(), "ExitDll answers true");
                unloadModule(m, path, report);
            } else {
                runSession(m, path, factory, events, report, editorHost);
            }
        }
    }
    if (loaded && loadLoops) runLoadLoops(path, events, report, editorHost);

    SetEvent(events.runDone);
    WaitForSingleObject(guard, INFINITE);
    CloseHandle(guard);
    CloseHandle(events.stepDone);
    CloseHandle(events.runDone);

    std::fputs(report.failureText().c_str(), stdout);
    std::printf("testhost: %s\n", report.summary().c_str());
    return report.failures() == 0 ? 0 : 1;
}
