// libFuzzer entry of the raster image decoders; built in the shared clang build of the fuzzers
// (tools/fuzzers).
#include "ImageFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runImageBytes(data, size);
    return 0;
}
