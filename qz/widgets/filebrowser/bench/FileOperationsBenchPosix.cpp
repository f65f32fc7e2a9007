// A peek of a 100 000-entry folder whose first listed entry is visible, against a full listing of the
// same folder in the same run. The peek's counters give its allocations per call beside those of just
// opening the listing and reading its first entry, which is all a peek should cost.
#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemIterator.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/FileSourceLoader.h"

#include "testsupport/AllocationHooks.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const qz::FilePath& bigPeekFolder() {
    static const qz::FilePath path = [] {
        qz::fileSystem().createDefaultMounts();
        const fs::path folder = fs::temp_directory_path() / ("qz_peek_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (int i = 0; i < 100000; ++i)
            std::ofstream(folder / ("entry" + std::to_string(i) + ".txt"));
        return qz::FilePath(folder.generic_string());
    }();
    return path;
}

void BM_PeekBigFolder(benchmark::State& state) {
    const qz::FilePath& folder = bigPeekFolder();
    const std::atomic<uint32_t> generation{1};
    const qz::ItemSourceFileBrowser::FileVisibility visibility{true, true, true};
    uint64_t peekAllocations = 0, iteratorAllocations = 0;
    for (auto _ : state) {
        qz::test::ScopedAllocationCounter counter;
        benchmark::DoNotOptimize(qz::FileSourceLoader::peekDirectory(folder, visibility, generation, 1));
        peekAllocations = counter.allocations();
    }
    {
        qz::test::ScopedAllocationCounter counter;
        qz::MountedDirectoryIterator it(folder);
        benchmark::DoNotOptimize(it.stat());
        iteratorAllocations = counter.allocations();
    }
    state.counters["allocs_peek"] = double(peekAllocations);
    state.counters["allocs_iterator"] = double(iteratorAllocations);
}

void BM_ListBigFolder(benchmark::State& state) {
    const qz::FilePath& folder = bigPeekFolder();
    const std::atomic<bool> cancelled{false};
    for (auto _ : state) {
        std::vector<qz::ItemNodeFileBrowser*> folders, files;
        qz::listFolderNodes(folder, {true, true, true}, cancelled, folders, files);
        benchmark::DoNotOptimize(files.size());
        for (auto* part : {&folders, &files})
            for (qz::ItemNodeFileBrowser* node : *part)
                qz::FileNodePool::destroyAndRelease(node);
    }
}

BENCHMARK(BM_PeekBigFolder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListBigFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
