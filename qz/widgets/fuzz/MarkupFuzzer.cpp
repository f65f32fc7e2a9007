// libFuzzer entry of the text markup parsers and the fuzzy matcher; built in the shared clang build of
// the fuzzers (tools/fuzzers).
#include "MarkupFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runMarkupText(data, size);
    return 0;
}
