// File-system throughput: opening and reading a 1 MiB deflated zip entry (a fresh extraction each time)
// and a memory file, and path normalisation of typical and messy spellings.
#include "qz/base/FilePath.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/base/PlatformFileSystem.h"
#include "qz/base/ZipFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives the file's bytes, or an empty string when it can't be opened, so a caller can't tell a
// missing file from an empty one.
std::string readHost(const std::string& path) {
    qz::PlatformFileSystem host("./");
    auto file = host.openRead(path);
    if (!file) return std::string();
    std::string bytes(static_cast<size_t>(file->getSize()), '\0');
    // With an element size of 1 the count read is in bytes, so a short read trims the string to
    // what arrived.
    bytes.resize(static_cast<size_t>(file->read(bytes.data(), 1, bytes.size())));
    return bytes;
}

void BM_ZipOpenReadDeflatedMiB(benchmark::State& state) {
    const std::string archive = readHost(std::string(QZ_VFS_FIXTURE_DIR) + "/bench.zip");
    if (archive.empty()) {
        // SkipWithError only marks the run as failed; the return is what keeps the code below from
        // running without an archive.
        state.SkipWithError("bench.zip fixture missing");
        return;
    }
    qz::ZipFileSystem zip;
    // mount takes charge of a malloc buffer even when it fails, so the string's bytes are copied
    // into one and it is never freed here.
    void* owned = std::malloc(archive.size());
    std::memcpy(owned, archive.data(), archive.size());
    if (!zip.mount(qz::FilePath("/bench"), owned, owned, archive.size())) {
        state.SkipWithError("bench.zip does not mount");
        return;
    }
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        // The file closes at the end of each pass, which drops the last user of the decompressed
        // bytes and makes the next open inflate again.
        auto file = zip.openRead("/bench/mib.bin");
        benchmark::DoNotOptimize(file->read(buffer.data(), 1, buffer.size()));
    }
    // Counts decompressed bytes, 1048576 per pass, not the smaller amount read from the archive.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ZipOpenReadDeflatedMiB);

void BM_MemoryFileOpenRead(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<char> bytes(size, 'm');
    qz::MemoryFileSystem memory;
    // One-byte neighbours make the timed open find its path among 201 files rather than in a file
    // system holding one.
    for (int i = 0; i < 200; ++i)
        memory.addFile("/resources/other/file" + std::to_string(i) + ".css", bytes.data(), 1);
    memory.addFile("/resources/default_css/default.css", bytes.data(), bytes.size());
    std::vector<char> buffer(size);
    for (auto _ : state) {
        auto file = memory.openRead("/resources/default_css/default.css");
        benchmark::DoNotOptimize(file->read(buffer.data(), 1, buffer.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemoryFileOpenRead)->Arg(4096)->Arg(1 << 20);

void BM_PathNormalise(benchmark::State& state) {
    const std::vector<std::string> texts = {
        "/resources/default_css/default.css",
        "resources/fonts/./Roboto-Regular.ttf",
        "C:\\Users\\someone\\AppData\\Roaming\\Valdora\\layouts\\..\\settings.qzr",
        "/resources//default_css/../default_language/lng_en.qzr",
        "../../a/b/c/../../d/e/",
    };
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            qz::FilePath path(std::string_view(text.data(), text.size()));
            benchmark::DoNotOptimize(path.data());
            // Input length is counted, so the rate doesn't depend on how short the normalised path
            // becomes.
            bytes += static_cast<int64_t>(text.size());
        }
    }
    state.SetBytesProcessed(bytes);
    // Each path is an item: 10 passes over the 5 texts report 50.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_PathNormalise);

} // namespace
