// The mount an editor pays for when it opens after the last one closed: registering every embedded file,
// mounting the icon archive, loading the English texts, registering the fonts and loading the default
// sheet into the window's style context. Its peer copies the same embedded bytes once, which the
// registration avoids.
#include "audioplugins/valdora/resources/EmbeddedResources.h"

#include "qz/base/FileSystem.h"
#include "qz/base/Language.h"
#include "qz/core/ToolkitContext.h"
#include "qz/css/StyleContext.h"
#include "qz/text/FontRegistry.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<std::span<const qza::EmbeddedFile>> tables() {
    return {qz::css::defaultStyleSheetFiles(), qza::toolkitArchiveFiles(), qza::toolkitFontFiles(),
            qza::toolkitLanguageFiles(), qza::productFiles()};
}

void BM_MountEmbeddedResources(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        qz::fileSystem().unmountAll();
        qz::fileSystem().createDefaultMounts();
        qz::translations().clear();
        qz::FontRegistry fonts;
        auto styles = std::make_unique<qz::css::StyleContext>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(qza::mountEmbeddedResources(fonts, *styles));
        state.PauseTiming();
        styles.reset();
        state.ResumeTiming();
    }
    qz::fileSystem().unmountAll();
    qz::translations().clear();
}
BENCHMARK(BM_MountEmbeddedResources)->Unit(benchmark::kMicrosecond);

void BM_CopyEmbeddedBytes(benchmark::State& state) {
    uint64_t total = 0;
    for (const auto& table : tables())
        for (const qza::EmbeddedFile& file : table)
            total += file.size;
    std::vector<unsigned char> copy(total);
    for (auto _ : state) {
        unsigned char* out = copy.data();
        for (const auto& table : tables())
            for (const qza::EmbeddedFile& file : table) {
                std::memcpy(out, file.data, file.size);
                out += file.size;
            }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_CopyEmbeddedBytes)->Unit(benchmark::kMicrosecond);

} // namespace
