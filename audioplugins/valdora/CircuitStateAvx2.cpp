// The circuit solver built a second time with AVX2 and fused multiply-add enabled (see
// audioplugins/valdora/CMakeLists.txt); CircuitState picks it where the processor has both.
#define VALDORA_SOLVER_BUILD avx2
#define VALDORA_SOLVER_ISA Avx2
#include "audioplugins/valdora/CircuitState.cpp"
