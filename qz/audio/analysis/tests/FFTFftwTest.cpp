// The FFT against FFTW in double precision for every size from 4 to 131072 points. FFTW exists
// natively only; the win64 build checks the same properties against FFTTestSupport's direct DFT.
#ifdef QZ_HAVE_FFTW

#include "FFTTestSupport.h"
#include "qz/audio/analysis/FFT.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

// Owns one FFTW double-precision plan and its arrays.
class FftwReference {
public:
    explicit FftwReference(int size)
        : size(size), real(fftw_alloc_real(size_t(size))), bins(fftw_alloc_complex(size_t(size / 2 + 1))),
          forwardPlan(fftw_plan_dft_r2c_1d(size, real, bins, FFTW_ESTIMATE)),
          inversePlan(fftw_plan_dft_c2r_1d(size, bins, real, FFTW_ESTIMATE)) {}
    ~FftwReference() {
        fftw_destroy_plan(inversePlan);
        fftw_destroy_plan(forwardPlan);
        fftw_free(bins);
        fftw_free(real);
    }
    FftwReference(const FftwReference&) = delete;
    FftwReference& operator=(const FftwReference&) = delete;

    // The spectrum of x in the half-complex layout.
    std::vector<double> forward(const std::vector<float>& x) {
        for (int j = 0; j < size; ++j)
            real[j] = x[size_t(j)];
        fftw_execute(forwardPlan);
        std::vector<std::complex<double>> spectrum(size_t(size / 2 + 1));
        for (int k = 0; k <= size / 2; ++k)
            spectrum[size_t(k)] = {bins[k][0], bins[k][1]};
        return fft_test::toHalfComplex(spectrum, size);
    }

    // N times the signal whose half-complex spectrum is f.
    std::vector<double> inverse(const std::vector<float>& f) {
        const int half = size / 2;
        bins[0][0] = f[0];
        bins[0][1] = 0.0;
        bins[half][0] = f[size_t(half)];
        bins[half][1] = 0.0;
        for (int k = 1; k < half; ++k) {
            bins[k][0] = f[size_t(k)];
            bins[k][1] = -f[size_t(half + k)];
        }
        fftw_execute(inversePlan); // c2r overwrites its input, which is refilled on every call
        return std::vector<double>(real, real + size);
    }

private:
    int size;
    double* real;
    fftw_complex* bins;
    fftw_plan forwardPlan;
    fftw_plan inversePlan;
};

TEST(FFTAgainstFftw, ForwardMatchesForEverySize) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FftwReference reference(size);
        qz::dsp::FFT fft{uint32_t(size)};
        for (uint32_t seed : {1u, 2u}) {
            const std::vector<float> x = fft_test::randomSignal(size, seed * 977u + uint32_t(size));
            std::vector<float> f(static_cast<size_t>(size));
            fft.forward(f.data(), x.data());
            EXPECT_LE(fft_test::relativeError(f, reference.forward(x)), fft_test::forwardTolerance(size));
        }
    }
}

TEST(FFTAgainstFftw, InverseMatchesForEverySize) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FftwReference reference(size);
        qz::dsp::FFT fft{uint32_t(size)};
        // Random values in every place, the real parts of bins 0 and N/2 included.
        const std::vector<float> f = fft_test::randomSignal(size, 31u + uint32_t(size));
        std::vector<float> x(static_cast<size_t>(size));
        fft.inverse(f.data(), x.data());
        EXPECT_LE(fft_test::relativeError(x, reference.inverse(f)), fft_test::inverseTolerance(size));
    }
}

} // namespace

#endif // QZ_HAVE_FFTW
