// libFuzzer entry of the step grid's clipboard text and the note grid's editing commands; built in the
// shared clang build of the fuzzers (tools/fuzzers).
#include "GridFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runGridInput(data, size);
    return 0;
}
