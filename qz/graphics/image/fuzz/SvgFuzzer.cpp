// libFuzzer entry of the SVG parser, rasterizer, pre-scans and bitmap loader; built in the shared clang
// build of the fuzzers (tools/fuzzers).
#include "SvgFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runSvgText(data, size);
    return 0;
}
