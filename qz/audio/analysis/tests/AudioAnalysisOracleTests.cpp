// The analysis checked against numpy and scipy (make_audio_analysis_cases.py): the windows against
// scipy.signal.windows, analyzer levels against numpy.fft.rfft of the same frames, correlation results of
// random periodic signals (the integer lag also against the argmax of scipy.signal.correlate), and plain and
// reassigned spectrogram lines of two chirps over noise.
#include "qz/audio/analysis/BlackmanWindow.h"
#include "qz/audio/analysis/OscilloscopeCorrelation.h"
#include "qz/audio/analysis/SpectrogramProcessor.h"
#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One record of the case file: its tag and its numbers, in file order.
struct OracleRecord {
    // The first word of the line; it selects how the remaining words are laid out.
    std::string tag;
    // Kept as text because some records mix words such as "reassigned" with numbers, and because
    // callers choose between double and float.
    std::vector<std::string> words;
    // A word that is not a number becomes 0 here, so records with text fields are read word by
    // word instead.
    std::vector<double> numbers() const {
        std::vector<double> out;
        out.reserve(words.size());
        for (const std::string& w : words)
            out.push_back(std::strtod(w.c_str(), nullptr));
        return out;
    }
    // Converts straight to float, without a detour through double that could round twice. The
    // argument skips leading header words and must not exceed the word count, or the unsigned
    // subtraction in reserve wraps.
    std::vector<float> floats(size_t from = 0) const {
        std::vector<float> out;
        out.reserve(words.size() - from);
        for (size_t i = from; i < words.size(); ++i)
            out.push_back(std::strtof(words[i].c_str(), nullptr));
        return out;
    }
};

// The file is parsed once, on the first call, and the records then stay unchanged until the
// program ends, so pointers and references to them remain valid. A file that cannot be opened
// gives an empty list, not an error; the tests notice through their checks on the list or on the
// number of cases.
const std::vector<OracleRecord>& oracleRecords() {
    static const std::vector<OracleRecord> records = [] {
        std::vector<OracleRecord> out;
        std::ifstream in(QZ_AUDIO_ANALYSIS_CASES);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            OracleRecord r;
            fields >> r.tag;
            // A blank line still adds a record, with an empty tag. Records found by their distance
            // from a head record therefore depend on the exact lines of the file.
            for (std::string w; fields >> w;)
                r.words.push_back(w);
            out.push_back(std::move(r));
        }
        return out;
    }();
    return records;
}

// Keeps file order, so the n-th record of one tag can be paired with the n-th of another. The
// pointers refer to the static list and need no owner.
std::vector<const OracleRecord*> oracleTagged(const std::string& tag) {
    std::vector<const OracleRecord*> out;
    for (const OracleRecord& r : oracleRecords())
        if (r.tag == tag) out.push_back(&r);
    return out;
}

// Each record holds the length n followed by the n reference values. Hann windows are read from a
// prepared correlation, since that is where the program builds them; Blackman windows come from
// the fill function directly.
TEST(AudioAnalysisOracle, WindowsMatchScipy) {
    ASSERT_FALSE(oracleRecords().empty()) << "the case file was not generated";
    int checked = 0;
    for (const char* kind : {"hann", "blackman"}) {
        for (const OracleRecord* r : oracleTagged(kind)) {
            const std::vector<double> values = r->numbers();
            const int32_t n = int32_t(values[0]);
            SCOPED_TRACE(testing::Message() << kind << " " << n);
            std::vector<float> ours(static_cast<size_t>(n));
            if (std::string(kind) == "hann") {
                if (n < 4) continue;
                auto correlation = std::make_unique<qz::OscilloscopeCorrelation>();
                correlation->prepare(n);
                if (correlation->size != n) continue; // the correlation takes powers of two only
                ours = correlation->window;
            } else {
                qz::fillBlackmanWindow(ours.data(), n);
            }
            // Number 0 of the record is the length, so sample i is compared with number i + 1.
            for (int32_t i = 0; i < n; ++i)
                ASSERT_NEAR(ours[size_t(i)], values[size_t(i) + 1], 2e-6) << i;
            ++checked;
        }
    }
    // Skipped Hann lengths are not counted, so the test fails if a change to prepare makes it
    // refuse a size it used to take.
    EXPECT_EQ(checked, 9);
}

// An input record is the FFT size and then the samples; the levels record with the same index has
// one leading number and then one level per bin, hence the offsets by one below.
TEST(AudioAnalysisOracle, AnalyzerLevelsMatchNumpy) {
    const std::vector<const OracleRecord*> inputs = oracleTagged("analyzer-input");
    const std::vector<const OracleRecord*> levels = oracleTagged("analyzer-levels");
    ASSERT_EQ(inputs.size(), 2u);
    ASSERT_EQ(levels.size(), inputs.size());
    for (size_t c = 0; c < inputs.size(); ++c) {
        const int32_t n = std::atoi(inputs[c]->words[0].c_str());
        SCOPED_TRACE(n);
        const std::vector<float> signal = inputs[c]->floats(1);
        const std::vector<double> expected = levels[c]->numbers();
        auto processor = std::make_unique<qz::SpectrumAnalyzerProcessor>();
        processor->setFFTSize(n);
        qz::AudioBlock block;
        // Both channels carry the same signal, so a single reference spectrum is enough.
        block.channel0 = signal.data();
        block.channel1 = signal.data();
        block.channelCount = 2;
        block.frameCount = uint32_t(signal.size());
        processor->process(block);
        qz::SpectrumAnalysisState state;
        // The whole signal went in as one block, and the first step must already publish a result
        // from it.
        ASSERT_TRUE(processor->analysisStep(state));
        const qz::SpectrumResult* result = processor->takeResult();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->levels.size() + 1, expected.size());
        int compared = 0;
        for (size_t k = 0; k < result->levels.size(); ++k) {
            const double want = expected[k + 1];
            // Levels at or below -100 are left out of the comparison.
            if (want <= -100.0) continue;
            ASSERT_NEAR(result->levels[k], want, 1e-3) << k;
            ++compared;
        }
        // Keeps the skip above from emptying the test: for n = 1024 at least 257 levels must have
        // been compared.
        EXPECT_GT(compared, n / 4);
    }
}

// The three record lists are joined by index: case i takes its parameters from the first and its
// two signals from the others.
TEST(AudioAnalysisOracle, CorrelationMatchesTheTranscriptionAndScipy) {
    const std::vector<const OracleRecord*> cases = oracleTagged("corr");
    const std::vector<const OracleRecord*> currents = oracleTagged("corr-current");
    const std::vector<const OracleRecord*> previouses = oracleTagged("corr-previous");
    ASSERT_EQ(cases.size(), 6u);
    ASSERT_EQ(currents.size(), cases.size());
    ASSERT_EQ(previouses.size(), cases.size());
    // One object runs through all cases, so whatever a previous size or signal leaves behind would
    // show up as a wrong result in the next.
    auto correlation = std::make_unique<qz::OscilloscopeCorrelation>();
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<double> c = cases[i]->numbers(); // n, f, lag, confidence, argmax, delay
        const int32_t n = int32_t(c[0]);
        SCOPED_TRACE(testing::Message() << "case " << i << " delay " << c[5]);
        correlation->prepare(n);
        ASSERT_EQ(correlation->size, n);
        const std::vector<float> current = currents[i]->floats();
        const std::vector<float> previous = previouses[i]->floats();
        const qz::CorrResult r =
            correlation->correlate(current.data(), previous.data(), n, n / 2, float(c[1]));
        EXPECT_NEAR(r.lag, c[2], 2e-3);
        EXPECT_NEAR(r.confidence, c[3], 2e-3);
        // The reference argmax is a whole number of samples while our lag has a fraction, so less
        // than one sample of distance is accepted: a lag of 41.6 agrees with 41 and with 42.
        EXPECT_LT(std::fabs(double(r.lag) - c[4]), 1.0) << "scipy's argmax " << c[4];
    }
}

// Feeds both chirps to a processor with an idle worker and drives its line steps one hop at a time.
TEST(AudioAnalysisOracle, SpectrogramLinesMatchNumpy) {
    // Walks the whole list by index, because a case is a run of neighbouring records: the head at
    // i, the two channels at i + 1 and i + 2, and the expected lines from i + 3 on.
    const std::vector<OracleRecord>& all = oracleRecords();
    int casesChecked = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].tag != "sgram-case") continue;
        const OracleRecord& head = all[i];
        const bool reassigned = head.words[0] == "reassigned";
        const int32_t n = std::atoi(head.words[1].c_str());
        const int32_t width = std::atoi(head.words[2].c_str());
        const int32_t hop = std::atoi(head.words[3].c_str());
        const bool logAxis = head.words[4] == "1";
        const int32_t lines = std::atoi(head.words[5].c_str());
        SCOPED_TRACE(testing::Message() << (reassigned ? "reassigned" : "plain")
                                        << (logAxis ? " log" : " linear") << " width " << width);
        const std::vector<float> ch0 = all[i + 1].floats();
        const std::vector<float> ch1 = all[i + 2].floats();

        auto processor = std::make_unique<qz::SpectrogramProcessor>();
        // Room for 64 lines of four bytes a point. The image is used as a ring, so longer runs
        // overwrite its rows.
        std::vector<uint8_t> pixels(size_t(width) * 64 * 4);
        processor->attachImage(pixels.data(), width, 64);
        processor->image.linesUploaded.store(std::numeric_limits<int64_t>::max());
        processor->setFFTSize(n);
        // The interval is in seconds, so the hop is converted at 44100 Hz.
        processor->interval = double(hop) / 44100.0;
        processor->logFrequency = logAxis;
        processor->reassign = reassigned;
        processor->acquireWorker();
        qz::SpectrogramLineState state;
        size_t fed = 0;
        // Passes on the samples from the last end up to the new one, in both channels, and moves
        // the mark. The block only points into the signals, which outlive the call.
        const auto feedUpTo = [&](size_t end) {
            qz::AudioBlock block;
            block.channel0 = ch0.data() + fed;
            block.channel1 = ch1.data() + fed;
            block.channelCount = 2;
            block.frameCount = uint32_t(end - fed);
            processor->process(block);
            fed = end;
        };
        // The first feed holds a full FFT frame and one hop more; after it each round adds a
        // single hop.
        feedUpTo(size_t(n + hop));
        std::vector<std::vector<uint16_t>> ours;
        while (true) {
            // Steps until one returns something other than 0, so each feed has to yield before the
            // next is given.
            while (processor->lineStep(state) == 0) {
            }
            const int64_t written = processor->image.linesWritten.load();
            while (int64_t(ours.size()) < written) {
                const uint8_t* line = pixels.data() + (ours.size() % 64) * size_t(width) * 4;
                std::vector<uint16_t> codes(size_t(width) * 2);
                // A point is four bytes, a 16-bit code for each channel with the high byte first:
                // bytes 0x12 0x34 give 0x1234. Index x therefore means point x / 2, channel x % 2.
                for (int32_t x = 0; x < width * 2; ++x)
                    codes[size_t(x)] = uint16_t(line[x * 2] << 8 | line[x * 2 + 1]);
                ours.push_back(std::move(codes));
            }
            // Stops when less than a whole hop is left; the remainder is never fed.
            if (fed + size_t(hop) > ch0.size()) break;
            feedUpTo(fed + size_t(hop));
        }
        processor->releaseWorker();
        processor->attachImage(nullptr, 0, 0);

        ASSERT_EQ(int32_t(ours.size()), lines);
        for (int32_t l = 0; l < lines; ++l) {
            const std::vector<double> expected = all[i + 3 + size_t(l)].numbers();
            ASSERT_EQ(expected.size(), size_t(width) * 2);
            // -1: energy that a single-precision rounding may move to a neighbouring point or line.
            for (size_t p = 0; p < expected.size(); ++p) {
                if (expected[p] < 0.0) continue;
                // The tolerance is one step of the 16-bit code.
                ASSERT_NEAR(double(ours[size_t(l)][p]), expected[p], 1.0)
                    << "line " << l << " point " << p / 2 << " channel " << p % 2;
            }
        }
        ++casesChecked;
    }
    // Guards against a case file without spectrogram cases, for which the loop would check
    // nothing.
    EXPECT_EQ(casesChecked, 5);
}

} // namespace
