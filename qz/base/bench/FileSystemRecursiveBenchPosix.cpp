// The recursive delete and copy against Debian's coreutils on twin trees: removeRecursive against
// `rm -r` on a generated tree of 10 000 files, copyRecursive against `cp -r` on a 200 MB tree. Each
// iteration builds its tree untimed. Run both in one invocation with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true to interleave the turns.
#include "qz/base/FileSystem.h"

#include "qz/base/PlatformFileSystem.h"

#include "jx/Hash.h"
#include "testsupport/BenchSmoke.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One folder per process holds the trees; it goes when the process ends, or every run would leave its 600 MB
// of copies behind.
struct BenchRoot {
    fs::path path = fs::temp_directory_path() / ("qz_recursive_bench_" + std::to_string(::getpid()));
    ~BenchRoot() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& benchRoot() {
    static const BenchRoot root;
    return root.path;
}

// A smoke run builds, deletes and copies each tree once.
const int kTreeIterations = qz::test::benchSmokeRun() ? 1 : 5;

// 10 000 small files in 100 folders of 100, two levels deep.
void buildManyFiles(const fs::path& top) {
    fs::remove_all(top);
    const std::string bytes(64, 'x');
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            const fs::path folder = top / ("d" + std::to_string(a)) / ("e" + std::to_string(b));
            fs::create_directories(folder);
            for (int f = 0; f < 100; ++f)
                std::ofstream(folder / ("file" + std::to_string(f) + ".txt"), std::ios::binary) << bytes;
        }
    }
}

// 200 files of 1 MB in 10 folders.
void buildBigFiles(const fs::path& top) {
    if (fs::exists(top / "done")) return;
    fs::remove_all(top);
    const std::string chunk(1 << 20, 'y');
    for (int a = 0; a < 10; ++a) {
        const fs::path folder = top / ("d" + std::to_string(a));
        fs::create_directories(folder);
        for (int f = 0; f < 20; ++f)
            std::ofstream(folder / ("big" + std::to_string(f) + ".bin"), std::ios::binary) << chunk;
    }
    std::ofstream(top / "done") << "";
}

bool runTool(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

qz::FileSystem& hostFiles() {
    static qz::FileSystem files;
    static const bool mounted =
        files.mount(std::make_unique<qz::PlatformFileSystem>("./"), jx::hashId("platform"));
    (void)mounted;
    return files;
}

void BM_DeleteTree_removeRecursive(benchmark::State& state) {
    const fs::path top = benchRoot() / "many_ours";
    for (auto _ : state) {
        state.PauseTiming();
        buildManyFiles(top);
        state.ResumeTiming();
        if (!hostFiles().removeRecursive(top.generic_string())) state.SkipWithError("removeRecursive failed");
    }
    state.counters["files"] = 10000;
}

void BM_DeleteTree_rm_r(benchmark::State& state) {
    const fs::path top = benchRoot() / "many_rm";
    for (auto _ : state) {
        state.PauseTiming();
        buildManyFiles(top);
        state.ResumeTiming();
        if (!runTool({"/bin/rm", "-r", top.string()})) state.SkipWithError("rm -r failed");
    }
    state.counters["files"] = 10000;
}

void BM_CopyTree_copyRecursive(benchmark::State& state) {
    const fs::path from = benchRoot() / "big";
    const fs::path to = benchRoot() / "big_ours";
    buildBigFiles(from);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
        if (!hostFiles().copyRecursive(from.generic_string(), to.generic_string(), false))
            state.SkipWithError("copyRecursive failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 200 * (1 << 20));
}

void BM_CopyTree_cp_r(benchmark::State& state) {
    const fs::path from = benchRoot() / "big";
    const fs::path to = benchRoot() / "big_cp";
    buildBigFiles(from);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
        if (!runTool({"/bin/cp", "-r", from.string(), to.string()})) state.SkipWithError("cp -r failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 200 * (1 << 20));
}

BENCHMARK(BM_DeleteTree_removeRecursive)->Unit(benchmark::kMillisecond)->Iterations(kTreeIterations);
BENCHMARK(BM_DeleteTree_rm_r)->Unit(benchmark::kMillisecond)->Iterations(kTreeIterations);
BENCHMARK(BM_CopyTree_copyRecursive)->Unit(benchmark::kMillisecond)->Iterations(kTreeIterations);
BENCHMARK(BM_CopyTree_cp_r)->Unit(benchmark::kMillisecond)->Iterations(kTreeIterations);

} // namespace
