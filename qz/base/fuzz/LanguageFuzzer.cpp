// libFuzzer entry of the language strings loader; built in the shared clang build of the fuzzers
// (tools/fuzzers).
#include "LanguageFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runLanguageFile(data, size);
    return 0;
}
