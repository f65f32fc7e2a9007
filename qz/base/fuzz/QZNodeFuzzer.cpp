// libFuzzer entry of the ".qzr" reader and writer; built in the shared clang build of the fuzzers
// (tools/fuzzers).
#include "QZNodeFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runQzrText(data, size);
    return 0;
}
