// The start-up cost of registering the toolkit's widget classes, which builds every class's property
// list, against its peer in the same start: creating and destroying one widget of every class just
// registered. A process builds its lists once, and other benchmarks of this executable may have built
// them already, so each iteration starts this executable afresh as a probe that measures one start and
// hands the two times back through a pipe.
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/reflection/WidgetClasses.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr const char* kProbeVariable = "QZ_STARTUP_PROBE_FD";

struct StartupCosts {
    int64_t registerNs = -1;
    int64_t createNs = -1;
};

StartupCosts measureOneStart() {
    using Clock = std::chrono::steady_clock;
    qzbench::Toolkit toolkit;
    const Clock::time_point start = Clock::now();
    qz::registerBuiltinWidgetClasses();
    qz::registerExtendedWidgetClasses();
    const Clock::time_point registered = Clock::now();
    for (const qz::WidgetClassEntry& entry : qz::widgetClassRegistry()->records()) {
        std::unique_ptr<qz::QZWidget> widget(entry.create());
        benchmark::DoNotOptimize(widget.get());
    }
    const Clock::time_point created = Clock::now();
    StartupCosts costs;
    costs.registerNs = std::chrono::duration_cast<std::chrono::nanoseconds>(registered - start).count();
    costs.createNs = std::chrono::duration_cast<std::chrono::nanoseconds>(created - registered).count();
    return costs;
}

// Runs in the probe process only: measures, writes to the inherited pipe and ends the process.
void startupProbe(benchmark::State& state) {
    for (auto _ : state) {
    }
    const int fd = std::atoi(std::getenv(kProbeVariable));
    const StartupCosts costs = measureOneStart();
    const bool written = write(fd, &costs, sizeof costs) == ssize_t(sizeof costs);
    _exit(written ? 0 : 1);
}
// Registered only in a probe process, so it never shows among the real benchmarks.
[[maybe_unused]] const bool probeRegistered =
    std::getenv(kProbeVariable) && benchmark::RegisterBenchmark("StartupProbe", &startupProbe)->Iterations(1);

// One start in a fresh process; negative costs when the probe did not report.
StartupCosts measureInProbe() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        // The probe's own benchmark report is not this run's.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        setenv(kProbeVariable, std::to_string(fds[1]).c_str(), 1);
        execl("/proc/self/exe", "startup-probe", "--benchmark_filter=^StartupProbe/",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    StartupCosts costs;
    if (read(fds[0], &costs, sizeof costs) != ssize_t(sizeof costs)) costs = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return costs;
}

void reportStarts(benchmark::State& state, int64_t StartupCosts::*part) {
    for (auto _ : state) {
        const StartupCosts costs = measureInProbe();
        if (costs.*part < 0) {
            state.SkipWithError("the probe process did not report");
            return;
        }
        state.SetIterationTime(double(costs.*part) * 1e-9);
    }
}

void BM_StartupRegisterAndBuildLists(benchmark::State& state) {
    reportStarts(state, &StartupCosts::registerNs);
}
// A fixed count: every iteration is a process start.
BENCHMARK(BM_StartupRegisterAndBuildLists)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// The peer: one widget of every registered class, made and destroyed right after registration.
void BM_StartupOneWidgetPerClass(benchmark::State& state) {
    reportStarts(state, &StartupCosts::createNs);
}
BENCHMARK(BM_StartupOneWidgetPerClass)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace
