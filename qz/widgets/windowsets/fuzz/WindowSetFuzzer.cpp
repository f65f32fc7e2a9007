// libFuzzer entry of the saved window layout file and the window sets' text form; built in the shared
// clang build of the fuzzers (tools/fuzzers). The readers' messages go to a logger without sinks.
#include "WindowSetFuzzing.h"

#include "qz/base/Logger.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static qz::Logger logger(jx::ImmutableString::fromLiteral("Fuzz"), qz::LogLevel::Trace);
    qz::setCurrentLogger(&logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qz::WindowRegistry kinds;
    static const bool registered = (qz::fuzzing::registerFuzzWindowKinds(kinds), true);
    (void)registered;
    qz::fuzzing::runWindowSetText(data, size, kinds);
    return 0;
}
