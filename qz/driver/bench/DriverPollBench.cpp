// The driver's idle poll, which every frame of a driven editor pays while no command waits, against its
// peer: one bare C runtime stat of a missing file.
#include "qz/core/bench/BenchToolkit.h"
#include "qz/driver/GUIDriver.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

namespace {

struct DrivenToolkit {
    DrivenToolkit() {
        toolkit.toolkit->setCommandLine(2, arguments);
        driver = qz::GUIDriver::start();
    }
    ~DrivenToolkit() { toolkit.toolkit->setCommandLine(0, nullptr); }
    char program[4] = "app";
    char driverSwitch[13] = "--gui-driver";
    char* arguments[2] = {program, driverSwitch};
    qzbench::Toolkit toolkit;
    qz::GUIDriver* driver = nullptr;
};

void BM_DriverIdlePoll(benchmark::State& state) {
    DrivenToolkit driven;
    if (!driven.driver) {
        state.SkipWithError("the driver did not start");
        return;
    }
    for (auto _ : state)
        driven.driver->poll();
}
BENCHMARK(BM_DriverIdlePoll);

void BM_StatOfAMissingFile(benchmark::State& state) {
    DrivenToolkit driven;
    if (!driven.driver) {
        state.SkipWithError("the driver did not start");
        return;
    }
    const std::string path = driven.driver->commandPath();
    for (auto _ : state) {
        struct stat info;
        benchmark::DoNotOptimize(::stat(path.c_str(), &info));
    }
}
BENCHMARK(BM_StatOfAMissingFile);

} // namespace
