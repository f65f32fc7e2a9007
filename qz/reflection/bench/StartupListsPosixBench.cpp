// The start-up cost of registering the toolkit's widget classes, which builds every class's property
// list, against its peer in the same start: creating and destroying one widget of every class just
// registered. The lists are built once per process, so every iteration runs in a fresh child process
// and reports the time the child measured.
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/bench/BenchToolkit.h"
#include "qz/reflection/WidgetClasses.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

struct StartupCosts {
    int64_t registerNs = -1;
    int64_t createNs = -1;
};

StartupCosts measureOnce() {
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

// One start in a child process; negative costs when the child could not report.
StartupCosts measureInChild() {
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
        const StartupCosts costs = measureOnce();
        const ssize_t written = write(fds[1], &costs, sizeof costs);
        _exit(written == ssize_t(sizeof costs) ? 0 : 1);
    }
    close(fds[1]);
    StartupCosts costs;
    if (read(fds[0], &costs, sizeof costs) != ssize_t(sizeof costs)) costs = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return costs;
}

void reportStartups(benchmark::State& state, int64_t StartupCosts::*part) {
    for (auto _ : state) {
        const StartupCosts costs = measureInChild();
        if (costs.*part < 0) {
            state.SkipWithError("the child process did not report");
            return;
        }
        state.SetIterationTime(double(costs.*part) * 1e-9);
    }
}

void BM_StartupRegisterAndBuildLists(benchmark::State& state) {
    reportStartups(state, &StartupCosts::registerNs);
}
BENCHMARK(BM_StartupRegisterAndBuildLists)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: one widget of every registered class, made and destroyed right after registration.
void BM_StartupOneWidgetPerClass(benchmark::State& state) {
    reportStartups(state, &StartupCosts::createNs);
}
BENCHMARK(BM_StartupOneWidgetPerClass)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
