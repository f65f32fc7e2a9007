// libFuzzer entry of the SVG parser, rasterizer, pre-scans and bitmap loader; built by the separate clang
// project in this folder.
#include "SvgFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runSvgText(data, size);
    return 0;
}
