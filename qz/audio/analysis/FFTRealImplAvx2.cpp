// The FFT engines' passes built a second time with AVX2 enabled (see qz/audio/analysis/CMakeLists.txt); FFT
// picks these engines where the processor has AVX2.
#define QZ_FFT_ISA Avx2
#define QZ_FFT_PASSES fft_real_impl_avx2
#include "qz/audio/analysis/FFTRealImpl.cpp"
