// libFuzzer entry of the zip file system: the central directory, the local headers and the inflate;
// built in the shared clang build of the fuzzers (tools/fuzzers).
#include "ZipFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runZipArchive(data, size);
    return 0;
}
