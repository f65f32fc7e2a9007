// A spectrogram of a rising chirp, analysed by the processor's worker and coloured by the post program's
// CPU twin, against its golden image (native toolchain only: the levels come through the C library's
// transcendental functions).
#include "qz/audio/widgets/QZSpectrogram.h"

#include "qz/audio/widgets/tests/ChirpSource.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qz::testing {
namespace {

class SpectrogramGolden : public PaintedTreeFixture {
protected:
    void SetUp() override {
        startRenderer = &reference;
        PaintedTreeFixture::SetUp();
        attachToToolkit(reference);
        makeRoot({0, 0, 400, 300});
    }
    reference::ReferenceRenderer reference;
    ChirpSource source;
};

TEST_F(SpectrogramGolden, ARisingChirp) {
    auto* spectrogram = new QZSpectrogram;
    root->insertChildRelative(spectrogram, ChildRelation::Before, nullptr, 0);
    spectrogram->setRect({0, 0, 240, 160});
    spectrogram->rawPosition = true; // the window ends at the newest line, whatever the frame times
    spectrogram->smoothScroll = false;
    spectrogram->stereoDisplay = true;
    settleTree();
    spectrogram->setAudioSource(&source);
    root->layoutNow(); // primes
    // Four hops a frame, each frame waiting until the worker has analysed every complete window: the worker
    // never falls far enough behind to skip ahead, so the lines do not depend on its timing.
    const int64_t hop = int64_t(spectrogram->processor.interval.load() * 44100.0);
    ASSERT_EQ(hop, 256);
    int64_t lines = 0, lastStart = -1;
    while (source.written < 66150) {
        source.written = std::min<uint64_t>(source.written + 4 * uint64_t(hop), 66150);
        root->layoutNow();
        const int64_t delivered = int64_t(spectrogram->processor.sampleRate() > 0 ? source.written : 0);
        while (lastStart + hop < delivered - QZSpectrogram::kFFTSize)
            lastStart += hop, ++lines;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (spectrogram->processor.image.linesWritten.load() < lines &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(spectrogram->processor.image.linesWritten.load(), lines) << "at " << source.written;
    }
    ASSERT_GT(lines, 250) << "one line per 256 samples";
    root->layoutNow(); // uploads the last lines
    root->layoutNow(); // renders with the newest line placed
    const reference::FloatImage* image = reference.targetImage(spectrogram->postTarget);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(matchesGolden(image->toBytes(), uint16_t(image->width), uint16_t(image->height),
                              QZ_AUDIO_GOLDENS, "spectrogram-chirp.png"));
}

} // namespace
} // namespace qz::testing
