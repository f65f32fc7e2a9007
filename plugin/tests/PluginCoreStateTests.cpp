// State blob: the default blob byte for byte, round trips, refusals that change nothing, optional tail
// fields, clamping on load, the processor's own bytes, and a fuzz run over random and damaged blobs.
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using coretest::MockHost;
using coretest::recorder;
using Blob = std::vector<uint8_t>;
using valdora::kAttack;
using valdora::kMix;
using valdora::kRatio;
using valdora::kThreshold;

// The default state, written out by hand: little-endian "QZAS" (its last character first), format 1,
// state version 1, eight {id, plain} pairs, no processor bytes, trim 0, no MIDI learn, carried value -1.
const Blob kDefaultBlob = {
    0x53, 0x41, 0x5A, 0x51, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xC1, // Threshold -20
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // Ratio 1
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x40, // Attack 4
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // Release 1
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Makeup 0
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, // In 1
    0x07, 0x00, 0x00, 0x00, 0xCD, 0xCC, 0x4C, 0x41, // SC Filter 12.8
    0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x42, // Mix 100
    0x00, 0x00, 0x00, 0x00,                         // L
    0x00, 0x00, 0x00, 0x00,                         // trim
    0x00, 0x00, 0x00, 0x00,                         // M
    0xFF, 0xFF, 0xFF, 0xFF,                         // carried value
};

// Writes the low byte first whatever the machine's own byte order, so 11 becomes 0B 00 00 00. The
// blob must already hold at + 4 bytes; use appendU32 to make it grow.
void putU32(Blob& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
// Copies the float's bits instead of converting its value, so a NaN or an infinity reaches the
// blob as it is.
void putF32(Blob& b, size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(b, at, bits);
}
// The resize comes first, so the new field starts four bytes before the new end.
void appendU32(Blob& b, uint32_t v) {
    b.resize(b.size() + 4);
    putU32(b, b.size() - 4, v);
}

// Sizes the state, then writes it, which makes the core ask the processor for its size twice. A
// refused getState returns 0 and so yields an empty blob, which can't be mistaken for a saved
// state.
Blob stateOf(qza::PluginCore& core) {
    Blob blob(core.getStateSize());
    const size_t n = core.getState(blob.data(), blob.size());
    blob.resize(n);
    return blob;
}

// Gives each test a fresh core that is initialised but not started: saving and loading need no
// sample rate and no running audio.
class CoreState : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.initialized); }
    qza::PluginCore& core() { return host.core; }
    // The default blob up to and including the processor's (empty) bytes, then `tail`.
    static Blob defaultHead() { return Blob(kDefaultBlob.begin(), kDefaultBlob.begin() + 84); }

    MockHost host;
};

// The counter pins the calls to the processor: one from the getStateSize above it, then two from
// stateOf, which makes three.
TEST_F(CoreState, WritesTheDefaultBlobByteForByte) {
    ASSERT_EQ(core().getStateSize(), 96u);
    EXPECT_EQ(recorder(core()).prepareStateCalls, 1);
    EXPECT_EQ(stateOf(core()), kDefaultBlob);
    EXPECT_EQ(recorder(core()).prepareStateCalls, 3); // sizing, then writing sizes again
}

// The bytes are compared after the load, so a field that was read but written back differently
// shows up here.
TEST_F(CoreState, ReadingTheDefaultBlobBackReproducesIt) {
    ASSERT_TRUE(core().setState(kDefaultBlob.data(), kDefaultBlob.size()));
    EXPECT_EQ(stateOf(core()), kDefaultBlob);
}

// 95 is one byte short of the 96 the default state needs. The core refuses as a whole instead of
// writing what fits, and a null buffer is refused whatever size comes with it.
TEST_F(CoreState, RefusesATooSmallBufferOrNone) {
    Blob blob(95);
    EXPECT_EQ(core().getState(blob.data(), blob.size()), 0u);
    EXPECT_EQ(core().getState(nullptr, 1000), 0u);
}

// Values are set by index while the blob stores ids. The two differ from index 6 on: index 6 is
// stored as id 7 and index 7 as id 8. The comparisons are exact, so the numbers chosen must
// survive quantizing unchanged.
TEST_F(CoreState, RoundTripRestoresEveryValue) {
    qza::ParamStore& store = core().store();
    const float values[] = {-31.5f, 2.0f, 0.0f, 4.0f, 7.25f, 0.0f, 180.0f, 42.0f};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(store.setPlain(i, values[i]));
    core().setMidiLearnCC(kMix, 11);
    // Controller 0 is a real controller, so the map has to tell it from -1, which means none.
    core().setMidiLearnCC(kThreshold, 0);
    Blob saved = stateOf(core());
    // Two learned controllers add two {id, controller} entries of 8 bytes, which sit between M and
    // the carried value.
    ASSERT_EQ(saved.size(), 96u + 16u);
    // The processor has no bytes here, so the trim stays at offset 84. The carried value is found
    // from the end because the learn entries have moved it from 92 to 108.
    putF32(saved, 84, -1.5f);            // trim
    putU32(saved, saved.size() - 4, 77); // carried value
    ASSERT_TRUE(core().setState(saved.data(), saved.size()));

    MockHost other;
    ASSERT_TRUE(other.core.setState(saved.data(), saved.size()));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(other.core.store().plain(i), values[i]) << i;
        EXPECT_EQ(other.core.store().normalized(i), store.normalized(i)) << i;
    }
    EXPECT_EQ(other.core.getMidiLearnCC(kMix), 11);
    EXPECT_EQ(other.core.getMidiLearnCC(kThreshold), 0);
    EXPECT_EQ(other.core.outputTrimDb(), -1.5f);
    EXPECT_EQ(other.core.stateTag(), 77);
    // The second core must write the very bytes it was given, which also covers the order of the
    // learn entries.
    EXPECT_EQ(stateOf(other.core), saved);
}

// A refusal must leave parameters, learned controllers and tail fields alone. The state is moved
// away from its defaults first, so a refusal that reset the core would be noticed as well.
TEST_F(CoreState, RefusedBlobsChangeNothing) {
    core().store().setPlain(kThreshold, -7.0f);
    core().setMidiLearnCC(kRatio, 3);
    const Blob before = stateOf(core());

    Blob swappedMagic = kDefaultBlob;
    std::reverse(swappedMagic.begin(), swappedMagic.begin() + 4);
    Blob version2 = kDefaultBlob;
    // Byte 4 is the low byte of the format number, not the state version at byte 8, which the
    // processor gets to see.
    version2[4] = 2;
    Blob tooManyPairs = kDefaultBlob;
    // Nine pairs need 72 bytes after the 16-byte header, and the length field takes 4 more, so 92
    // in all. The blob is cut to 80.
    putU32(tooManyPairs, 12, 9);
    tooManyPairs.resize(80);
    Blob pairsPastTheEnd = kDefaultBlob;
    putU32(pairsPastTheEnd, 12, 11); // (96 - 20) / 8 = 9 fit at most
    Blob processorPastTheEnd = kDefaultBlob;
    putU32(processorPastTheEnd, 80, 13); // only 12 bytes follow
    Blob hugeCount = kDefaultBlob;
    // Sizes must not be worked out in 32 bits: 16 + 8 * 0xFFFFFFFF wraps to 8 there and would seem
    // to fit.
    putU32(hugeCount, 12, 0xFFFFFFFFu);
    Blob hugeProcessor = kDefaultBlob;
    // The same trap for the processor's length: 84 + 0xFFFFFFFF wraps to 83 in 32 bits, below the
    // 96 bytes present.
    putU32(hugeProcessor, 80, 0xFFFFFFFFu);
    // A blob whose early entries are fine but whose processor length is broken must not apply them.
    Blob goodValuesBadTail = kDefaultBlob;
    // Offset 20 is the value half of the first pair, which is Threshold. It is read before the
    // broken length at 80, so applying values while parsing would leave -33 behind.
    putF32(goodValuesBadTail, 20, -33.0f);
    putU32(goodValuesBadTail, 80, 100);

    struct Case {
        const char* what;
        Blob blob;
    };
    const Case cases[] = {
        {"15 bytes", Blob(kDefaultBlob.begin(), kDefaultBlob.begin() + 15)},
        {"19 bytes", Blob(kDefaultBlob.begin(), kDefaultBlob.begin() + 19)},
        {"empty", Blob()},
        {"swapped magic", swappedMagic},
        {"version 2", version2},
        {"9 pairs in 80 bytes", tooManyPairs},
        {"pairs past the end", pairsPastTheEnd},
        {"processor bytes past the end", processorPastTheEnd},
        {"huge count", hugeCount},
        {"huge processor length", hugeProcessor},
        {"good values, bad tail", goodValuesBadTail},
    };
    // The state is compared after each case, so a partial load is blamed on the blob that caused
    // it.
    for (const Case& c : cases) {
        EXPECT_FALSE(core().setState(c.blob.data(), c.blob.size())) << c.what;
        EXPECT_EQ(stateOf(core()), before) << c.what;
    }
    EXPECT_FALSE(core().setState(nullptr, 96));
    // The core finds all of these faults before it hands any bytes to the processor.
    EXPECT_EQ(recorder(core()).readStateCalls, 0);
}

// The processor is asked before the parameters are stored: its refusal comes with a valid blob,
// and Threshold must still be -20, not -33.
TEST_F(CoreState, ProcessorThatRefusesItsBytesChangesNothing) {
    recorder(core()).acceptState = false;
    Blob blob = kDefaultBlob;
    putF32(blob, 20, -33.0f);
    EXPECT_FALSE(core().setState(blob.data(), blob.size()));
    EXPECT_EQ(core().store().plain(kThreshold), -20.0f);
    EXPECT_EQ(recorder(core()).readStateCalls, 1);
}

// Out-of-range values don't make a blob invalid. They are brought to the nearest value the
// parameter can hold, and a NaN becomes the default.
TEST_F(CoreState, ClampsAndQuantizesLoadedValues) {
    Blob blob = kDefaultBlob;
    // Pair i starts at 16 + 8 * i and its value lies 4 bytes further, so Ratio at index 1 is at 24
    // + 4 and Mix at index 7 is at 72 + 4.
    putF32(blob, 16 + 4, std::numeric_limits<float>::quiet_NaN()); // Threshold
    putF32(blob, 24 + 4, 3.6f);                                    // Ratio
    putF32(blob, 32 + 4, 7.0f);                                    // Attack
    putF32(blob, 72 + 4, -5.0f);                                   // Mix
    ASSERT_TRUE(core().setState(blob.data(), blob.size()));
    EXPECT_EQ(core().store().plain(kThreshold), -20.0f);
    // 3.6 lies above Ratio's top value of 2, which is why the normalized value below is exactly 1.
    EXPECT_EQ(core().store().plain(kRatio), 2.0f);
    EXPECT_EQ(core().store().plain(kAttack), 5.0f);
    EXPECT_EQ(core().store().plain(kMix), 0.0f);
    EXPECT_EQ(core().store().normalized(kRatio), 1.0f);
}

TEST_F(CoreState, SkipsIdsItDoesNotKnow) {
    // A later build's blob: an extra id 6 and id 99 between known ones.
    Blob blob(kDefaultBlob.begin(), kDefaultBlob.begin() + 16);
    // The count covers the unknown ids too. They take up their 8 bytes like the others, and the
    // reader has to step over them to find id 8.
    putU32(blob, 12, 4);
    for (auto [id, value] : {std::pair<uint32_t, float>{6, 1.0f}, {1, 2.0f}, {99, 5.0f}, {8, 10.0f}}) {
        appendU32(blob, id);
        blob.resize(blob.size() + 4);
        putF32(blob, blob.size() - 4, value);
    }
    // With four pairs the blob ends at 16 + 32 + 4 = 52 bytes; the length field is required even
    // when the processor has no bytes.
    appendU32(blob, 0); // L
    ASSERT_TRUE(core().setState(blob.data(), blob.size()));
    EXPECT_EQ(core().store().plain(kRatio), 2.0f);
    EXPECT_EQ(core().store().plain(kMix), 10.0f);
    // Threshold isn't among the pairs. It had its default before the load and still has it
    // afterwards.
    EXPECT_EQ(core().store().plain(kThreshold), -20.0f);
}

// A missing trim or a missing learn map keeps what the core has, while a missing carried value
// goes back to -1. Setting all three first makes the difference visible.
TEST_F(CoreState, TreatsTheFieldsAfterTheProcessorAsOptional) {
    // First load a trim, a learned controller and a carried value.
    Blob full = kDefaultBlob;
    putF32(full, 84, -2.0f);
    putU32(full, 88, 1);
    // The entry goes in at 92, right behind M at 88, and pushes the carried value to 100. M must
    // say 1 or the entry would not count.
    full.insert(full.begin() + 92, {0x08, 0, 0, 0, 0x05, 0, 0, 0}); // Mix on controller 5
    putU32(full, full.size() - 4, 1234);
    ASSERT_TRUE(core().setState(full.data(), full.size()));
    ASSERT_EQ(core().getMidiLearnCC(kMix), 5);
    ASSERT_EQ(core().stateTag(), 1234);

    struct Case {
        const char* what;
        Blob blob;
        float trim;
        int32_t mixController;
    };
    Blob withTrim = defaultHead();
    appendU32(withTrim, 0); // trim 0
    Blob withEmptyLearn = withTrim;
    // M = 0 is not the same as no M: a count that is present replaces the map even when it is
    // empty.
    appendU32(withEmptyLearn, 0); // M = 0 clears the map
    Blob declaredMoreThanPresent = withTrim;
    appendU32(declaredMoreThanPresent, 5); // M = 5 but one entry
    // Five entries would take 40 bytes and 8 are there. The one complete entry is used and the
    // load still succeeds.
    declaredMoreThanPresent.insert(declaredMoreThanPresent.end(), {0x08, 0, 0, 0, 0x07, 0, 0, 0});
    Blob badController = withTrim;
    appendU32(badController, 1);
    badController.insert(badController.end(), {0x08, 0, 0, 0, 0xC8, 0, 0, 0}); // 200 clears

    const Case cases[] = {
        {"ends after the processor bytes", defaultHead(), -2.0f, 5},
        {"ends after the trim", withTrim, 0.0f, 5},
        {"empty MIDI learn", withEmptyLearn, 0.0f, -1},
        {"fewer entries than declared", declaredMoreThanPresent, 0.0f, 7},
        {"controller out of range", badController, 0.0f, -1},
    };
    for (const Case& c : cases) {
        // Reloading the full blob gives each case the same start: trim -2, Mix on controller 5,
        // carried value 1234.
        ASSERT_TRUE(core().setState(full.data(), full.size()));
        ASSERT_TRUE(core().setState(c.blob.data(), c.blob.size())) << c.what;
        EXPECT_EQ(core().outputTrimDb(), c.trim) << c.what;
        EXPECT_EQ(core().getMidiLearnCC(kMix), c.mixController) << c.what;
        EXPECT_EQ(core().stateTag(), -1) << c.what; // no carried value in any of them
    }
}

// A trim from a state is kept to -120 ... +24 dB; a non-finite one loads as 0.
TEST_F(CoreState, LoadsTheTrimWithinItsRange) {
    struct Case {
        float stored;
        float loaded;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values are clamped, so 24.01 gives 24 and -1e30 gives -120. Infinity gives 0 and not
    // 24, so the check for finite values has to come before the clamp.
    const Case cases[] = {{-6.5f, -6.5f},   {24.0f, 24.0f},  {-120.0f, -120.0f},
                          {1000.0f, 24.0f}, {24.01f, 24.0f}, {-1e30f, -120.0f},
                          {inf, 0.0f},      {-inf, 0.0f},    {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases) {
        Blob blob = kDefaultBlob;
        putF32(blob, 84, c.stored);
        ASSERT_TRUE(core().setState(blob.data(), blob.size())) << c.stored;
        EXPECT_EQ(core().outputTrimDb(), c.loaded) << c.stored;
    }
}

TEST_F(CoreState, CarriesTheProcessorsOwnBytes) {
    coretest::RecordingProcessor& dsp = recorder(core());
    dsp.state = {1, 2, 3, 4, 5};
    Blob blob = stateOf(core());
    // The 5 bytes go in at offset 84 and move all later fields: 96 + 5 = 101, with the trim now at
    // 89.
    ASSERT_EQ(blob.size(), 101u);
    EXPECT_EQ(blob[80], 5);
    EXPECT_EQ(Blob(blob.begin() + 84, blob.begin() + 89), (Blob{1, 2, 3, 4, 5}));

    // Cleared so that the bytes found after the load can only have come from the blob.
    dsp.state.clear();
    blob[8] = 3; // a state version the processor sees
    ASSERT_TRUE(core().setState(blob.data(), blob.size()));
    EXPECT_EQ(dsp.state, (Blob{1, 2, 3, 4, 5}));
    EXPECT_EQ(dsp.lastReadVersion, 3u);
}

TEST_F(CoreState, RefusesAProcessorThatWritesMoreThanItsRoom) {
    coretest::RecordingProcessor& dsp = recorder(core());
    core().setMidiLearnCC(kMix, 1);
    dsp.state = {9, 9, 9, 9};
    dsp.overWrite = true;
    // The buffer is 16 bytes longer than the size passed to getState. The 0xEE filling shows
    // whether a write ran past that size.
    Blob blob(core().getStateSize() + 16, 0xEE);
    const size_t size = core().getStateSize();
    EXPECT_EQ(core().getState(blob.data(), size), 0u);
    // Nothing beyond the capacity was touched.
    for (size_t i = size; i < blob.size(); ++i)
        ASSERT_EQ(blob[i], 0xEE) << i;
}

TEST_F(CoreState, RefusesToSizeAStateTooLargeToReadBack) {
    // The recorder is given a pointer to the size, so the value is static and outlives it. The
    // processor's part alone reaches the limit, and the fields around it push the blob past it.
    static const size_t huge = qza::PluginCore::kMaxStateBytes;
    recorder(core()).announcedSize = &huge;
    EXPECT_EQ(core().getStateSize(), 0u);
    Blob blob(200);
    EXPECT_EQ(core().getState(blob.data(), blob.size()), 0u);
}

TEST(PluginCoreState, LeavesNotSavedParametersOut) {
    // The specs are copied so that the flag doesn't touch the product's own table. The array and
    // the descriptor are declared before the host and so outlive it.
    qza::ParamSpec params[8];
    std::copy(valdora::getDescriptor()->params, valdora::getDescriptor()->params + 8, params);
    params[kRatio].flags |= qza::kParamNotSaved;
    qza::PluginDescriptor d = *valdora::getDescriptor();
    d.params = params;
    MockHost host(coretest::makeRecording, &d);
    ASSERT_TRUE(host.initialized);
    Blob blob = stateOf(host.core);
    // One 8-byte pair is gone: 96 - 8 = 88. The count at byte 12 says 7, so a reader doesn't look
    // for the missing one.
    ASSERT_EQ(blob.size(), 88u);
    EXPECT_EQ(blob[12], 7);
    EXPECT_EQ(blob[16 + 8], 2); // the second entry is Attack

    // A blob that does carry the not-saved parameter does not load it.
    host.core.store().setPlain(kRatio, 0.0f);
    // The default blob holds Ratio 1. The flag works on loading too, so Ratio stays at 0.
    ASSERT_TRUE(host.core.setState(kDefaultBlob.data(), kDefaultBlob.size()));
    EXPECT_EQ(host.core.store().plain(kRatio), 0.0f);
}

// Every plain value in the store is a value the store itself could produce.
bool storeIsSound(const qza::ParamStore& store) {
    // A value is sound when clamping and quantizing it gives it back unchanged.
    for (uint32_t i = 0; i < store.count(); ++i) {
        const float v = store.plain(int32_t(i));
        if (std::isnan(v) || store.clampAndQuantize(int32_t(i), v) != v) return false;
        const float n = store.normalized(int32_t(i));
        // Written as a negated range check so that a NaN fails it: both comparisons are then
        // false.
        if (!(n >= 0.0f && n <= 1.0f)) return false;
    }
    return true;
}

TEST(PluginCoreState, SurvivesRandomAndDamagedBlobsWithoutAPartialApply) {
    MockHost host;
    ASSERT_TRUE(host.initialized);
    qza::PluginCore& core = host.core;
    coretest::RecordingProcessor& dsp = recorder(core);
    // The fixed seed repeats the same sequence, so the round number in a failure message leads
    // back to the same blob.
    std::mt19937 rng(12345);
    auto byte = [&] { return uint8_t(rng() & 0xFF); };

    // A valid blob with MIDI learn and processor bytes as the seed for damage.
    core.setMidiLearnCC(kMix, 9);
    core.setMidiLearnCC(kAttack, 120);
    dsp.state = {7, 7, 7};
    // The seed is 96 + 3 + 2 * 8 = 115 bytes. Clearing the processor's bytes afterwards makes the
    // core's state differ from it.
    const Blob seed = stateOf(core);
    dsp.state.clear();

    int accepted = 0, refused = 0;
    for (int round = 0; round < 6000; ++round) {
        Blob blob;
        switch (round % 4) {
        case 0: // random bytes, sometimes with a valid header
            blob.resize(rng() % 200);
            for (auto& b : blob)
                b = byte();
            // The first 8 bytes hold the magic and the format. With them in place random data gets
            // past those checks and reaches the count and length checks.
            if (blob.size() >= 8 && rng() % 2) std::copy(seed.begin(), seed.begin() + 8, blob.begin());
            break;
        case 1: // truncated
            // The + 1 lets the length run from 0 up to the whole seed, so an undamaged blob can
            // turn up too.
            blob.assign(seed.begin(), seed.begin() + rng() % (seed.size() + 1));
            break;
        case 2: // a few bytes changed
            blob = seed;
            for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k)
                blob[rng() % blob.size()] = byte();
            break;
        default: // counts and lengths replaced
            blob = seed;
            // The offsets are those of the three counts in this seed: pairs at 12, processor
            // length at 80, and learn entries at 91, behind the 3 processor bytes and the trim.
            putU32(blob, std::vector<size_t>{12, 16 + 64, 16 + 64 + 4 + 3 + 4}[rng() % 3], uint32_t(rng()));
            if (rng() % 2) blob.resize(rng() % (blob.size() + 1));
            break;
        }
        // About one round in eight has a processor that refuses, so valid blobs meet a refusal as
        // well.
        dsp.acceptState = rng() % 8 != 0;

        // Taken in each round because accepted blobs change the state the next refusal has to
        // preserve.
        const Blob before = stateOf(core);
        if (core.setState(blob.data(), blob.size())) {
            ++accepted;
            // What a damaged but accepted blob should load isn't known, so the check is that the
            // values are legal.
            ASSERT_TRUE(storeIsSound(core.store())) << round;
            ASSERT_TRUE(std::isfinite(core.outputTrimDb())) << round;
        } else {
            ++refused;
            ASSERT_EQ(stateOf(core), before) << round;
        }
        // Start the next round from a known state now and then.
        if (round % 50 == 0) {
            // The flag may still be false from this round, and the reload would then be refused.
            dsp.acceptState = true;
            ASSERT_TRUE(core.setState(seed.data(), seed.size()));
        }
    }
    // Both floors keep the test meaningful: if nearly all blobs went one way, the other branch
    // would hardly be tested.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(refused, 500);
}

} // namespace
