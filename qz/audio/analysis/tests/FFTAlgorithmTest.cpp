// The engines against a plain, pass-by-pass scalar version of the same algorithm written here: the
// same tables, butterflies and oscillator recurrence (in double precision, rounded to float per
// twiddle), one pass at a time. The engines fuse passes and run four values at once, but every value
// must go through the same operations, so the two agree to the bit for every size.
#include "FFTTestSupport.h"
#include "qz/audio/analysis/FFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Works out of place and needs n passes' worth of arithmetic in two parts: a four-point pass with
// the bit-reversed reordering, then one pass for each length from 8 to size. The inverse runs
// these backwards. Both directions write to the work array and the oscillator, so one object can't
// run two transforms at once.
class PassByPassFFT {
public:
    // bits must be at least 2. Members initialise in declaration order, so size has to stay
    // declared before period and work, which are computed from it.
    explicit PassByPassFFT(int bits)
        : n(bits), size(1 << bits), period(std::min(size, 4096)), work(static_cast<size_t>(size)) {
        // Reverses the n - 2 low bits of g, one entry per group of four. With n = 5, g = 1 (001)
        // gives 4 (100) and g = 3 (011) gives 6 (110). With n = 2 the inner loop doesn't run and
        // the single entry is 0.
        for (int g = 0; g < std::max(1, size / 4); ++g) {
            int reversed = 0;
            for (int bit = 0; bit < n - 2; ++bit)
                reversed |= ((g >> bit) & 1) << (n - 3 - bit);
            bitReverse.push_back(reversed);
        }
        const double angleStep = 2.0 * std::numbers::pi / period;
        // A quarter period of cosines is enough, because twiddle() reads sines from the same table
        // backwards.
        for (int i = 0; i < period / 4; ++i)
            cosTable.push_back(float(std::cos(angleStep * i)));
        // Entry k is the rotation by 2 pi / length for length = 8192 << k: k = 0 gives (pi / 2) /
        // 2048 = 2 pi / 8192. Sizes up to 4096 get no entries.
        for (int k = 0; k + 13 <= n; ++k) {
            const double angle = (std::numbers::pi / 2) / (1024.0 * double(2 << k));
            stepCos.push_back(std::cos(angle));
            stepSin.push_back(std::sin(angle));
        }
    }

    void forward(float* f, const float* x) {
        if (n == 2) {
            f[0] = (x[0] + x[2]) + (x[1] + x[3]);
            f[1] = x[0] - x[2];
            f[2] = (x[0] + x[2]) - (x[1] + x[3]);
            f[3] = x[1] - x[3];
            return;
        }
        // The n - 2 passes that follow each switch arrays, so the starting array is chosen to make
        // the last one write f. With n = 5 the order is work, f, work, f. For even n this first
        // pass already writes f while x is still being read, so the two must not overlap.
        float* d = (n % 2 == 0) ? f : work.data();
        const int q = size / 4;
        for (int g = 0; g < q; ++g) {
            const int p = bitReverse[size_t(g)];
            const float u0 = x[p], u1 = x[p + q], u2 = x[p + 2 * q], u3 = x[p + 3 * q];
            const float a = u0 + u2, c = u1 + u3;
            d[4 * g] = a + c;
            d[4 * g + 1] = u0 - u2;
            d[4 * g + 2] = a - c;
            d[4 * g + 3] = u1 - u3;
        }
        for (int length = 8; length <= size; length *= 2) {
            const float* s = d;
            d = (d == f) ? work.data() : f;
            forwardPass(d, s, length);
        }
    }

    void inverse(const float* f, float* x) {
        if (n == 2) {
            const float a = f[0] + f[2], e = f[0] - f[2];
            x[0] = a + 2 * f[1];
            x[2] = a - 2 * f[1];
            x[1] = e + 2 * f[3];
            x[3] = e - 2 * f[3];
            return;
        }
        const float* s = f;
        // Passes alternate so that the last one, length 8, leaves its result in work: for n = 5
        // the order is work, x, work. The scatter below can then fill x without overwriting its
        // source, and f is never written.
        float* d = (n % 2 == 0) ? x : work.data();
        for (int length = size; length >= 8; length /= 2) {
            inversePass(d, s, length);
            s = d;
            d = (d == x) ? work.data() : x;
        }
        const int q = size / 4;
        for (int g = 0; g < q; ++g) {
            const int p = bitReverse[size_t(g)];
            // Gives four times the group's samples: 10, -2, -2, -2 has a = 8 and e = 12, which
            // yields 4, 8, 12, 16.
            const float a = s[4 * g] + s[4 * g + 2], e = s[4 * g] - s[4 * g + 2];
            x[p] = a + 2 * s[4 * g + 1];
            x[p + 2 * q] = a - 2 * s[4 * g + 1];
            x[p + q] = e + 2 * s[4 * g + 3];
            x[p + 3 * q] = e - 2 * s[4 * g + 3];
        }
    }

private:
    // The twiddle of j in a block of `length`, with the oscillator advanced one step per call.
    void twiddle(int length, int j, float& c, float& sn) {
        if (length == 8) {
            c = sn = 0.70710677f;
        } else if (length <= period) {
            const int stride = period / length;
            // With period 4096, length 16 and j = 1, the stride is 256: the cosine is entry 256
            // and the sine entry 1024 - 256 = 768. As j stays within 1 .. q - 1, neither index
            // leaves the table.
            c = cosTable[size_t(j * stride)];
            sn = cosTable[size_t(period / 4 - j * stride)];
        } else {
            const int k = std::countr_zero(unsigned(length)) - 13;
            // Both old values are saved because each new one needs both. The state stays in double
            // and only the returned copies are rounded, so float rounding never feeds back into
            // the recurrence. Callers must step j by one from 1 after a reset.
            const double oldCos = posCos, oldSin = posSin;
            posSin = stepCos[size_t(k)] * oldSin + stepSin[size_t(k)] * oldCos;
            posCos = stepCos[size_t(k)] * oldCos - stepSin[size_t(k)] * oldSin;
            c = float(posCos);
            sn = float(posSin);
        }
    }

    // One pass over every block of `length`: the butterflies of 0 and of q (scaled by `quarterScale`),
    // then `butterfly(d, s, h, q, j, c, sn)` for j = 1 .. q - 1 with the twiddle of j.
    template <typename Butterfly>
    void pass(float* dst, const float* src, int length, float quarterScale, Butterfly butterfly) {
        const int h = length / 2, q = length / 4;
        for (int b = 0; b < size; b += length) {
            const float* s = src + b;
            float* d = dst + b;
            d[0] = s[0] + s[h];
            d[h] = s[0] - s[h];
            // At j = q the places j and h - j coincide, so the inverse's sum s[j] + s[h - j]
            // becomes 2 s[q], while the forward pass just copies.
            d[q] = quarterScale * s[q];
            d[h + q] = quarterScale * s[h + q];
            // Restarting at angle 0 gives every block the same twiddles.
            posCos = 1.0;
            posSin = 0.0;
            for (int j = 1; j < q; ++j) {
                float c, sn;
                twiddle(length, j, c, sn);
                butterfly(d, s, h, q, j, c, sn);
            }
        }
    }

    void forwardPass(float* dst, const float* src, int length) {
        pass(dst, src, length, 1.0f,
             [length](float* d, const float* s, int h, int q, int j, float c, float sn) {
                 // Adding before multiplying rounds differently from the general formula below, so
                 // folding this case into it could change the last bit.
                 if (length == 8) {
                     // One multiplication per value: v = (s5 - s7) r and w = (s5 + s7) r.
                     const float v = (s[5] - s[7]) * c, w = (s[5] + s[7]) * c;
                     d[1] = s[1] + v;
                     d[3] = s[1] - v;
                     d[5] = w + s[3];
                     d[7] = w - s[3];
                     return;
                 }
                 // Multiplies the second half's value by c - i sn, with imaginary parts stored
                 // negated. For length 16 and j = 1 it reads places 1, 5, 9 and 13 and writes 1,
                 // 7, 9 and 15.
                 const float v = c * s[h + j] - sn * s[h + q + j];
                 const float w = c * s[h + q + j] + sn * s[h + j];
                 d[j] = s[j] + v;
                 d[h - j] = s[j] - v;
                 d[h + j] = w + s[q + j];
                 d[length - j] = w - s[q + j];
             });
    }

    void inversePass(float* dst, const float* src, int length) {
        pass(dst, src, length, 2.0f,
             [length](float* d, const float* s, int h, int q, int j, float c, float sn) {
                 if (length == 8) {
                     const float e = s[1] - s[3], g = s[5] + s[7];
                     d[1] = s[1] + s[3];
                     d[3] = s[5] - s[7];
                     d[5] = (g + e) * c;
                     d[7] = (g - e) * c;
                     return;
                 }
                 // Undoes the forward butterfly without halving, so each pass doubles the values;
                 // together with the four-point pass this makes the inverse N times the signal.
                 d[j] = s[j] + s[h - j];
                 d[q + j] = s[h + j] - s[length - j];
                 const float e = s[j] - s[h - j], g = s[h + j] + s[length - j];
                 d[h + j] = e * c + g * sn;
                 d[h + q + j] = g * c - e * sn;
             });
    }

    int n;
    int size;
    int period;
    std::vector<float> work;
    std::vector<int> bitReverse;
    std::vector<float> cosTable;
    std::vector<double> stepCos;
    std::vector<double> stepSin;
    double posCos = 1.0;
    double posSin = 0.0;
};

TEST(FFTAlgorithm, EnginesMatchThePassByPassVersionBitForBit) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        qz::dsp::FFT fft{uint32_t(size)};
        PassByPassFFT plain(std::countr_zero(unsigned(size)));
        const std::vector<float> x = fft_test::randomSignal(size, 900u + uint32_t(size));
        std::vector<float> ours(static_cast<size_t>(size));
        std::vector<float> expected(static_cast<size_t>(size));

        fft.forward(ours.data(), x.data());
        plain.forward(expected.data(), x.data());
        // Comparing bytes also tells +0 from -0, which a float comparison would not.
        EXPECT_EQ(0, std::memcmp(ours.data(), expected.data(), sizeof(float) * size_t(size))) << "forward";

        // Takes the random values as a spectrum instead of the forward result, so a mismatch there
        // can't carry over into this check.
        fft.inverse(x.data(), ours.data());
        plain.inverse(x.data(), expected.data());
        EXPECT_EQ(0, std::memcmp(ours.data(), expected.data(), sizeof(float) * size_t(size))) << "inverse";
    }
}

} // namespace
