// Helpers shared by the FFT tests: random signals, the half-complex layout in double precision,
// an independent reference DFT, and the accuracy the single-precision transform is held to.
#pragma once

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace fft_test {

// Every size the FFT supports, 4 ... 131072.
inline std::vector<int> allSizes() {
    std::vector<int> sizes;
    for (int size = 4; size <= 131072; size *= 2)
        sizes.push_back(size);
    return sizes;
}

inline std::vector<float> randomSignal(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(size_t(count), 0.0f);
    for (float& v : values)
        v = dist(rng);
    return values;
}

// Packs bins 0 ... N/2 of a real signal's spectrum into the half-complex layout:
// f[k] = Re X_k, f[N/2 + k] = -Im X_k.
inline std::vector<double> toHalfComplex(const std::vector<std::complex<double>>& bins, int size) {
    std::vector<double> f(size_t(size), 0.0);
    for (int k = 0; k <= size / 2; ++k)
        f[size_t(k)] = bins[size_t(k)].real();
    for (int k = 1; k < size / 2; ++k)
        f[size_t(size / 2 + k)] = -bins[size_t(k)].imag();
    return f;
}

// cos and sin of 2 pi i / N for i = 0 ... N - 1, in double precision.
struct UnitCircle {
    std::vector<double> cosines;
    std::vector<double> sines;

    explicit UnitCircle(int size) {
        for (int i = 0; i < size; ++i) {
            const double angle = 2.0 * std::numbers::pi * i / size;
            cosines.push_back(std::cos(angle));
            sines.push_back(std::sin(angle));
        }
    }
};

// Direct O(N^2) DFT in double precision, X_k = sum x[j] e^(-2 pi i jk / N), returned in the
// half-complex layout. The twiddles come from one table indexed by jk mod N, so they are exact
// to double rounding.
inline std::vector<double> referenceForward(const std::vector<float>& x) {
    const int size = int(x.size());
    const UnitCircle circle(size);
    std::vector<std::complex<double>> bins(size_t(size / 2 + 1));
    for (int k = 0; k <= size / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int j = 0; j < size; ++j) {
            const size_t index = size_t((int64_t(j) * k) % size);
            re += x[size_t(j)] * circle.cosines[index];
            im -= x[size_t(j)] * circle.sines[index];
        }
        bins[size_t(k)] = {re, im};
    }
    return toHalfComplex(bins, size);
}

// N times the real signal whose half-complex spectrum is f, as a direct O(N^2) sum:
// x[j] = f[0] + (-1)^j f[N/2] + 2 sum_{k=1}^{N/2-1} (f[k] cos(2 pi jk/N) + f[N/2 + k] sin(2 pi jk/N)).
inline std::vector<double> referenceInverse(const std::vector<float>& f) {
    const int size = int(f.size());
    const int half = size / 2;
    const UnitCircle circle(size);
    std::vector<double> x(size_t(size), 0.0);
    for (int j = 0; j < size; ++j) {
        double sum = f[0] + ((j & 1) ? -f[size_t(half)] : f[size_t(half)]);
        for (int k = 1; k < half; ++k) {
            const size_t index = size_t((int64_t(j) * k) % size);
            // Re(X_k e^(+i angle)) with X_k = f[k] - i f[N/2 + k].
            sum += 2.0 * (f[size_t(k)] * circle.cosines[index] + f[size_t(half + k)] * circle.sines[index]);
        }
        x[size_t(j)] = sum;
    }
    return x;
}

// The largest deviation relative to the largest magnitude of the reference.
template <class Ours, class Reference>
double relativeError(const Ours& ours, const Reference& reference) {
    double largest = 0.0;
    double deviation = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        largest = std::max(largest, std::abs(double(reference[i])));
        deviation = std::max(deviation, std::abs(double(ours[i]) - double(reference[i])));
    }
    return largest > 0.0 ? deviation / largest : deviation;
}

// Accuracy the transform is held to, relative to the largest magnitude of the exact result. Every
// twiddle is a correctly rounded float (from the table, or from a rotation run in double precision),
// so the error grows like log2(N) roundings.
inline double forwardTolerance(int size) {
    return 0.5 * std::log2(double(size)) * FLT_EPSILON;
}

// The inverse runs the same passes backwards with the same twiddles.
inline double inverseTolerance(int size) {
    return forwardTolerance(size);
}

// A forward transform followed by the inverse adds both errors.
inline double roundTripTolerance(int size) {
    return 2.0 * forwardTolerance(size);
}

} // namespace fft_test
