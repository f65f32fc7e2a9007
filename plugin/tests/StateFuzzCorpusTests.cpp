// Replays the seed corpus of the state fuzzer through the same work the fuzzer does, on the product's
// plug-in object, so the ordinary build runs every seed under its own sanitizers. The well-formed seeds
// must load.
#include "plugin/fuzz/StateFuzzing.h"
#include "testsupport/FuzzCorpus.h"

#include "audioplugins/valdora/ValdoraDescriptor.h"
#include "audioplugins/valdora/ValdoraFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct StateFuzzPluginRelease {
    void operator()(qza::Vst3Plugin* p) const { p->release(); }
};

TEST(StateFuzzCorpus, EverySeedRunsCleanly) {
    std::unique_ptr<qza::Vst3Plugin, StateFuzzPluginRelease> plugin(
        new qza::Vst3Plugin(valdora::getDescriptor(), valdora::createProcessor));
    ASSERT_EQ(plugin->initialize(nullptr), Steinberg::kResultOk);
    const std::vector<qz::test::FuzzSeed> seeds = qz::test::readFuzzCorpus(QZA_STATE_FUZZ_CORPUS_DIR);
    EXPECT_GE(seeds.size(), 8u) << "the seed corpus is missing";
    for (const qz::test::FuzzSeed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        qza::fuzzing::runStateBlob(*plugin, seed.data(), seed.size());
    }
    // A whole blob behind a well-behaved stream loads.
    for (const char* name :
         {"seekable.bin", "pipe.bin", "host_prefix.bin", "short_reads.bin", "midi_learn.bin"}) {
        const auto seed =
            std::find_if(seeds.begin(), seeds.end(), [&](const auto& s) { return s.name == name; });
        ASSERT_NE(seed, seeds.end()) << name;
        std::vector<uint8_t> bytes;
        const std::unique_ptr<testhost::MemoryStream> stream =
            qza::fuzzing::makeStateStream(seed->data(), seed->size(), bytes);
        EXPECT_EQ(plugin->setState(stream.get()), Steinberg::kResultOk) << name;
    }
    EXPECT_EQ(plugin->terminate(), Steinberg::kResultOk);
}

} // namespace
