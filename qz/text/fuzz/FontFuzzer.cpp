// libFuzzer entry of the font file check, the TrueType renderer and the ligature table builder; built in
// the shared clang build of the fuzzers (tools/fuzzers).
#include "FontFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runFontFile(data, size);
    return 0;
}
