// libFuzzer entry of the ".qzr" reader and writer; built by the separate clang project in this folder.
#include "QZNodeFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::fuzzing::runQzrText(data, size);
    return 0;
}
